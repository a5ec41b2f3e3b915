// Helpers shared by the fuzz targets.
//
// A damaged or hostile stored form may make the engine refuse it, and must do so with an
// engine error: ESDBException, or the stream errors and the text-format error of the
// streams layer.  Anything else that escapes (another exception, a crash, a sanitizer
// report, a hang, an allocation beyond libFuzzer's limit) is a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/streams/string_format.h"

namespace sdb::fuzz {

// Stops the run so that libFuzzer (or the replay test) reports the input.
[[noreturn]] inline void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FINDING: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Runs `step`: true when an engine error refused it, false when it ran through; anything else
// thrown is a finding.
template <class Step>
bool Refused(Step&& step) {
  try {
    step();
    return false;
  } catch (const ESDBException&) {
  } catch (const std::exception& e) {
    Finding("an error that is not an engine error", e.what());
  } catch (...) {
    Finding("an error that is not an engine error", "(not a std::exception)");
  }
  return true;
}

// The fuzzer's bytes, taken from the front as small numbers and from wherever as the rest.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Left() const { return size_ - at_; }
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T Number() {
    T v{};
    uint8_t raw[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i) raw[i] = Byte();
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
  // Up to `n` bytes (fewer at the end).
  std::vector<uint8_t> Bytes(size_t n) {
    if (n > Left()) n = Left();
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }
  std::vector<uint8_t> Rest() { return Bytes(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A memory stream holding `bytes`, positioned at its start.
inline void Fill(TSDBMemoryStream& stream, const void* bytes, size_t size) {
  if (size > 0) stream.WriteBuffer(bytes, static_cast<int32_t>(size));
  stream.SetPosition(0);
}

// The whole content of a stream.
inline std::vector<uint8_t> Content(TStream& stream) {
  std::vector<uint8_t> out(static_cast<size_t>(stream.Size()));
  const int64_t keep = stream.Position();
  stream.SetPosition(0);
  if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  stream.SetPosition(keep);
  return out;
}

}  // namespace sdb::fuzz
