// Bit access in raw byte buffers.
//
// Bit n of a buffer is bit n mod 8 (least significant first) of byte n div 8.  Record buffers
// keep their null flags this way: one bit per field, set = NULL.
#pragma once

#include <cassert>
#include <cstdint>

namespace sdb {

// REQUIRES: n >= 0 and the buffer holds at least n / 8 + 1 bytes.
inline bool GetBitInBuffer(int32_t n, const void* buffer) {
  assert(n >= 0);
  return (static_cast<const uint8_t*>(buffer)[n >> 3] >> (n & 7)) & 1;
}

// Sets (value true) or clears bit n.  REQUIRES: as GetBitInBuffer.
inline void SetBitInBuffer(bool value, int32_t n, void* buffer) {
  assert(n >= 0);
  uint8_t& byte = static_cast<uint8_t*>(buffer)[n >> 3];
  const uint8_t mask = static_cast<uint8_t>(1u << (n & 7));
  if (value)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

}  // namespace sdb
