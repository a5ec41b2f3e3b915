// Helpers shared by the typed value and definition tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb::testing {

// The whole content of a memory stream.
inline std::vector<uint8_t> StreamBytes(TSDBMemoryStream& stream) {
  const auto* p = static_cast<const uint8_t*>(stream.Memory());
  return std::vector<uint8_t>(p, p + stream.GetSize());
}

// A memory stream holding `bytes`, positioned at 0.
inline void FillStream(TSDBMemoryStream& stream, const std::vector<uint8_t>& bytes) {
  stream.SetSize(0);
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

// The stored form of a definition (anything with SaveToStream).
template <typename T>
std::vector<uint8_t> Saved(const T& def) {
  TSDBMemoryStream stream;
  def.SaveToStream(stream);
  return StreamBytes(stream);
}

// Loads a `T` from `bytes` (expecting every byte read) and answers its stored form again.
template <typename T>
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& bytes) {
  TSDBMemoryStream in;
  FillStream(in, bytes);
  T loaded;
  loaded.LoadFromStream(in);
  EXPECT_EQ(in.Position(), static_cast<int64_t>(bytes.size()));
  return Saved(loaded);
}

// Loads every proper prefix of `bytes` with `load` and expects the read code of the field
// that the cut falls into: `boundaries` lists (offset where a field starts, its read code) in
// order; a cut at or after a field's start and before the next one raises that field's code.
inline void ExpectCutCodes(const std::vector<uint8_t>& bytes,
                           const std::vector<std::pair<size_t, int32_t>>& boundaries,
                           const std::function<void(TStream&)>& load) {
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    int32_t expected = 0;
    for (const auto& [offset, code] : boundaries)
      if (offset <= cut) expected = code;
    TSDBMemoryStream stream;
    FillStream(stream, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    EXPECT_EQ(CodeOf([&] { load(stream); }), expected) << "input cut at byte " << cut;
  }
}

// Thai (or any) text written in UTF-8 in the test source, as the engine's 8-bit text.
inline std::string Tis(const char* utf8) { return platform::Utf8ToCp874(utf8); }

// The bytes of a value as a record buffer holds them.
template <typename T>
std::vector<uint8_t> Raw(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
// 8-bit text with its terminator.
inline std::vector<uint8_t> Str(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
// Wide text with its two-byte terminator.
inline std::vector<uint8_t> WStr(const std::u16string& s) {
  std::vector<uint8_t> b((s.size() + 1) * 2, 0);
  std::memcpy(b.data(), s.data(), s.size() * 2);
  return b;
}
// A DATETIME: day number, then time number.
inline std::vector<uint8_t> Stamp(int32_t date, int32_t time) {
  std::vector<uint8_t> b = Raw(date), t = Raw(time);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

}  // namespace sdb::testing
