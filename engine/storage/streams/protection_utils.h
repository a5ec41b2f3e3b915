// Small shared routines of the cipher and hash classes: word rotation, buffer exclusive-or, the
// process-wide progress callback and the random fill used by the wipe action.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace sdb {

inline uint32_t RotateLeft32(uint32_t value, int bits) { return std::rotl(value, bits); }
inline uint32_t RotateRight32(uint32_t value, int bits) { return std::rotr(value, bits); }

// target[i] := a[i] xor b[i] for `size` bytes; any two of the buffers may be the same.
void XorBuffers(const void* a, const void* b, size_t size, void* target);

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
