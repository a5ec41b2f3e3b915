// Helpers shared by the stream tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/memory_stream.h"

namespace sdb::testing {

// Native code and message of the ESDBException `f` raises; code 0 when it raises none.
struct Raised {
  int32_t code = 0;
  std::string message;
};
inline Raised RaisedBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBException& e) {
    return {e.NativeError(), e.Message()};
  }
  return {};
}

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

}  // namespace sdb::testing
