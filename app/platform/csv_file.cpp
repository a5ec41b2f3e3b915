#include "app/platform/csv_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace sdb::app {

std::string CsvField(std::string_view value) {
  std::string field = "\"";
  for (char ch : value) {
    if (ch == '"') field += '"';
    field += ch;
  }
  field += '"';
  return field;
}

void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  const auto fail = [&path]() { throw std::runtime_error("Cannot write file " + path.string()); };
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) fail();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      fail();
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    fail();
  }
}

}  // namespace sdb::app
