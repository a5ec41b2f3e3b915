// One process's two managers of the same database file: `mapped_` through the program's file
// system, which may read through a view of the file, and `read_` through a stand-in that cannot
// map and so reads as before.  Parameterised by where the database starts in its file, so that
// pages and header fields fall across memory page boundaries.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb::testing {

// The file's size, -1 when there is none.
inline int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// A database with system files; with `prefix` > 0 the same bytes after `prefix` bytes of
// other data, as a database embedded in another file.
inline std::string MakeDatabase(const platform::ScratchFolder& folder, int64_t prefix) {
  const std::string source = folder / "source.sdb";
  CreateSystemDatabase(source, 4);
  if (prefix == 0) return source;
  std::ifstream in(source, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  const std::string path = folder / "embedded.sdb";
  std::ofstream out(path, std::ios::binary);
  out << std::string(static_cast<size_t>(prefix), 'Z');
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Both managers open on a database starting at the parameter's offset; sleeps scaled down so
// that another process's lock waits pass quickly.
class MappedAndReadPair : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override {
    saved_scale_ = platform::SleepScale();
    platform::SetSleepScale(0.001);
    path_ = MakeDatabase(folder_, GetParam());
    mapped_.Open(path_);
    read_.Open(path_);
  }
  void TearDown() override { platform::SetSleepScale(saved_scale_); }

  platform::ScratchFolder folder_;
  std::string path_;
  double saved_scale_ = 1.0;
  FaultFileSystem plain_;
  SystemDatabase mapped_;
  SystemDatabase read_{plain_};
};

}  // namespace sdb::testing
