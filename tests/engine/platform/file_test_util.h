// A private folder for the files of one test, removed with everything in it afterwards.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/platform/file.h"

namespace sdb::platform {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string templ = TemporaryFolder() + "/sdb_platform_test_XXXXXX";
    // mkdtemp writes the generated name over the X's in place, so it needs a writable buffer that
    // ends in a null byte.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // If mkdtemp fails, path_ stays empty.
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
  }
  ~ScratchFolder() {
    // Entries() finishes reading the folder before the first unlink, and rmdir removes only an
    // empty folder, so the files go first.
    for (const std::string& entry : Entries()) ::unlink((path_ + "/" + entry).c_str());
    ::rmdir(path_.c_str());
  }
  // A copy would hold the same path, and whichever object died first would delete the other's
  // files.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Names in the folder, without "." and "..".
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // A folder that cannot be opened, as with an empty path_, gives an empty list.
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    return names;
  }

 private:
  std::string path_;
};

}  // namespace sdb::platform
