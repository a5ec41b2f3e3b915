// The engine's PPM coder (compression algorithm 3, "PPM"): prediction by partial matching,
// variant G, with information inheritance, secondary escape estimation, a sub-allocator of
// 12-byte units and a carry-less range coder.
//
// Coded buffer: a 4-byte little-endian header word, then the range coder's bytes.
//   bits 0-3   model order - 1        (orders 1..16)
//   bits 4-11  model memory in MB - 1 (1..256 MB)
//   bits 12-31 6, the variant letter "G" counted from "A"
// The data end with an end-of-data symbol (an escape through every context down to the
// root), then the 4 flushed bytes of the coder.
//
// Output is deterministic: the same input, order and memory always give the same bytes.
// When the model memory is used up the model restarts from its initial state.
//
// Thread safety: each call builds its own model in its own memory block, taken at the start of
// the call and released at its end, so calls from several threads never share state.
#pragma once

#include <cstdint>

namespace sdb {

// What happened inside one coding call (for tests and diagnostics).
struct PPMCodingStats {
  int restarts = 0;  // times the model memory ran out and the model started over
  int glues = 0;     // times free units were joined to serve a larger request
  bool output_full = false;  // decoding failed because the data need more than out_capacity
};

// Model order and memory (MB) of compression modes 1..9; false for any other mode.
//   mode   1  2  3   4   5   6   7    8    9
//   order  2  3  4   5   7   8  10   13   16
//   MB     2  3  7  16  22  25  40  100  100
bool PPMModeParameters(int mode, int& order, int& memory_mb);

// Codes `in_length` bytes of `in` into `out` (room for `out_capacity` bytes), header
// included.  Returns the bytes written, or 0 when the parameters are out of range, the model
// memory cannot be had, or the coded data would not fit in `out_capacity` (nothing is ever
// written beyond it).
int32_t PPMCompressBuffer(const uint8_t* in, int32_t in_length, uint8_t* out, int32_t out_capacity,
                          int order, int memory_mb, PPMCodingStats* stats = nullptr);

// Decodes a coded buffer into `out` (room for `out_capacity` bytes, the expected size).
// Returns the bytes decoded, or 0 for a header of another variant, model memory that cannot be
// had, data that would decode to more than `out_capacity` bytes, or a coder state that no
// encoder can produce.  Input that ends early is read as 0xFF bytes, so a damaged buffer may
// decode to wrong data of a plausible length: callers check length and CRC.  A buffer whose
// decoding needs more than 4 such bytes is cut short and gives 0: the fill alone would
// decode without end, up to any `out_capacity`.  `stats` (may be null) tells, among other
// things, whether a 0 came from a full output (more room might decode it).
int32_t PPMDecompressBuffer(const uint8_t* in, int32_t in_length, uint8_t* out,
                            int32_t out_capacity, PPMCodingStats* stats = nullptr);

}  // namespace sdb
