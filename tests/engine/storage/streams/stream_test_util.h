// Helpers shared by the stream tests.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/memory_stream.h"

namespace sdb::testing {

// `n` bytes of a pattern that tells every offset apart within 251 bytes.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + seed) % 251);
  return v;
}

// The whole content of a stream, read from 0; the position is restored.
inline std::vector<uint8_t> ContentOf(TStream& s) {
  const int64_t position = s.Position();
  std::vector<uint8_t> v(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  if (!v.empty()) s.ReadBuffer(v.data(), static_cast<int32_t>(v.size()));
  s.SetPosition(position);
  return v;
}

inline void Fill(TStream& s, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A memory stream that moves at most `limit` bytes per Read or Write and can refuse to move
// its position: the short transfers real streams report when a device fails.
class LimitedStream : public TSDBMemoryStream {
 public:
  int32_t read_limit = INT32_MAX;
  int32_t write_limit = INT32_MAX;
  bool seek_stuck = false;

  int32_t Read(void* buffer, int32_t count) override {
    return TSDBMemoryStream::Read(buffer, std::min(count, read_limit));
  }
  int32_t Write(const void* buffer, int32_t count) override {
    return TSDBMemoryStream::Write(buffer, std::min(count, write_limit));
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (seek_stuck && !(offset == 0 && origin == TSeekOrigin::soCurrent))
      return TSDBMemoryStream::Seek(0, TSeekOrigin::soCurrent);
    return TSDBMemoryStream::Seek(offset, origin);
  }
};

// Random writes, reads, seeks (also beyond the end) and resizes on `s`, checked after every
// step against a plain byte vector.  `s` starts empty.
inline void CheckAgainstReference(TStream& s, uint32_t seed, int steps) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> model;
  int64_t position = 0;
  for (int step = 0; step < steps; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 5) {  // write
      const int32_t n = static_cast<int32_t>(rng() % 300) + 1;
      const auto bytes = Pattern(static_cast<size_t>(n), static_cast<uint8_t>(step));
      ASSERT_EQ(s.Write(bytes.data(), n), n);
      if (position + n > static_cast<int64_t>(model.size())) model.resize(position + n, 0);
      std::copy(bytes.begin(), bytes.end(), model.begin() + position);
      position += n;
    } else if (op < 7) {  // read
      const int32_t n = static_cast<int32_t>(rng() % 300);
      std::vector<uint8_t> got(static_cast<size_t>(n));
      const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(model.size()) - position);
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(n, left));
      ASSERT_EQ(s.Read(got.data(), n), want);
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + want, model.begin() + position));
      position += want;
    } else if (op < 9) {  // seek, possibly beyond the end
      position = static_cast<int64_t>(rng() % (model.size() + 50));
      ASSERT_EQ(s.Seek(position, TSeekOrigin::soBeginning), position);
    } else {  // resize
      const int64_t n = (rng() % 8 == 0) ? 0 : static_cast<int64_t>(rng() % (model.size() + 200));
      s.SetSize(n);
      model.resize(static_cast<size_t>(n), 0);
      position = std::min<int64_t>(position, n);
    }
    ASSERT_EQ(s.Size(), static_cast<int64_t>(model.size())) << "step " << step;
    ASSERT_EQ(s.Position(), position) << "step " << step;
  }
  EXPECT_EQ(ContentOf(s), model);
}

// Points TMPDIR at a fresh folder of its own for its lifetime, so a test can see every
// temporary file the engine makes.  The folder is removed at the end (with anything left).
class PrivateTempFolder {
 public:
  PrivateTempFolder() {
    if (const char* old = getenv("TMPDIR")) old_ = old, had_old_ = true;
    char templ[] = "/tmp/sdb-streams-XXXXXX";
    path_ = mkdtemp(templ);
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~PrivateTempFolder() {
    for (const auto& name : Entries()) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
    if (had_old_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  const std::string& Path() const { return path_; }
  // Names in the folder, "." and ".." left out.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }

 private:
  std::string path_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace sdb::testing
