// Helpers shared by the typed value and definition tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/memory_stream.h"

namespace sdb::testing {

// Native code of the ESDBException `f` raises; 0 when it raises none.
inline int32_t RaisedCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBException& e) {
    return e.NativeError();
  }
  return 0;
}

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

// Thai (or any) text written in UTF-8 in the test source, as the engine's 8-bit text.
inline std::string Tis(const char* utf8) { return platform::Utf8ToCp874(utf8); }

}  // namespace sdb::testing
