// Switching the C library's locale in a test: a Thai locale, and one whose decimal separator is
// ",", so that texts made under them can be compared with those made under "C".
//
// A locale the machine lacks is compiled once with localedef into a folder under the temporary
// directory (found through LOCPATH); when that is not possible the test is skipped.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sdb::app::testing {

// Sets LC_ALL to `name` ("th_TH.UTF-8"); false when the locale cannot be had.
inline bool UseLocale(const std::string& name) {
  // The C library remembers a locale it did not find under a path: look in the system's
  // locales first, and in the folder only once the locale is there.
  unsetenv("LOCPATH");
  if (std::setlocale(LC_ALL, name.c_str()) != nullptr) return true;
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("sdb_test_locales_" + std::to_string(getuid()));
  const std::string source = name.substr(0, name.find('.'));
  std::error_code ec;
  if (!fs::exists(folder / name, ec)) {
    // Made beside the folder and renamed, so a second test program never reads half of it.
    fs::create_directories(folder, ec);
    const fs::path part = folder / (name + ".part" + std::to_string(getpid()));
    const std::string command = "localedef -i " + source + " -f UTF-8 '" + part.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) fs::rename(part, folder / name, ec);
    fs::remove_all(part, ec);
  }
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

// LC_ALL back to "C" at the end of a scope.
struct TScopedCLocale {
  ~TScopedCLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
};

}  // namespace sdb::app::testing
