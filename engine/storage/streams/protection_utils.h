// Small shared routines of the cipher and hash classes: word rotation and byte order, buffer
// exclusive-or, the process-wide progress callback and the random fill used by the wipe action.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace sdb {

inline uint32_t RotateLeft32(uint32_t value, int bits) { return std::rotl(value, bits); }
inline uint32_t RotateRight32(uint32_t value, int bits) { return std::rotr(value, bits); }

// Reverses the byte order of one 32-bit word.
inline uint32_t SwapBytes32(uint32_t value) { return __builtin_bswap32(value); }

// Reverses the byte order of each of `count` words in place.
void SwapBytes32Array(uint32_t* words, size_t count);

// target[i] := a[i] xor b[i] for `size` bytes; any two of the buffers may be the same.
void XorBuffers(const void* a, const void* b, size_t size, void* target);

// Little- and big-endian 32-bit access to unaligned bytes.
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Progress reports of long protection runs (streams, files).  None is set by default; the
// callback is process-wide and meant to be set once at start-up.
using TProgressCallback = void (*)(const void* sender, int64_t current, int64_t maximum);
void SetProgressCallback(TProgressCallback callback);
void DoProgress(const void* sender, int64_t current, int64_t maximum);

// Fills `size` bytes with unpredictable bytes from the system's random source (getrandom).
// Falls back to a clock-seeded generator only when the system source fails.
void RandomFill(void* buffer, size_t size);

// Overwrites `size` bytes with `value` in a way the compiler may not drop as a dead store:
// used to clear key material.
void SecureFill(void* buffer, uint8_t value, size_t size);

}  // namespace sdb
