// Export files in CSV: a value as an RFC 4180 field, and a file written whole or not at all.
// Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sdb::app {

// One value as a quoted field: enclosed in double quotes, a quote inside doubled, a line break
// kept inside the quotes; so a value cannot break its row.
std::string CsvField(std::string_view value);
// Writes `bytes` to `path` through the work file "<path>.tmp", made new (never written through
// a symbolic link in its place), and a rename; raises std::runtime_error with the clerk's
// message (kMsgCannotWriteFile: the file and why) when anything fails, the old file then
// unchanged.
void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes);

}  // namespace sdb::app
