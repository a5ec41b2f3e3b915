// Sort keys of 8-bit texts in the engine's order, for sorting many texts by their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sdb::platform {

// The order of CompareStringZ (text, size, ...) for a text of printable ASCII as bytes: appends
// to `key` bytes that memcmp orders as the comparison orders the texts, equal exactly when the
// texts compare equal, and never a proper prefix of another text's (so keys of several fields
// may be joined one after another).  False, with `key` unchanged, when the text is not all
// printable ASCII or the engine's order has no such form.  Valid while the locale stays.
bool AppendAsciiSortKey(const char* text, size_t size, bool ignore_case,
                        std::vector<uint8_t>& key);

// AppendAsciiSortKey for many texts: the calling thread's order is looked up once, when the
// maker is made, and each text's key is made in one pass over its bytes.  Valid while the
// locale stays.
class AsciiSortKeyMaker {
 public:
  AsciiSortKeyMaker();
  // As AppendAsciiSortKey (`size` the text's place: it ends at its first zero byte, or
  // SIZE_MAX for a zero-ended text).
  bool Append(const char* text, size_t size, bool ignore_case, std::vector<uint8_t>& key) const {
    if (primary_ == nullptr) return false;
    if (size == SIZE_MAX) size = std::strlen(text);
    const size_t start = key.size();
    key.resize(start + MostBytes(size));
    const size_t made = Make(text, size, ignore_case, key.data() + start);
    key.resize(made == SIZE_MAX ? start : start + made);
    return made != SIZE_MAX;
  }
  // The most bytes Make writes for a text in a place of `size` bytes.
  static size_t MostBytes(size_t size) { return 2 * size + 1; }
  // The key of the text in `size` bytes at `text` written at `out` (room for MostBytes(size)):
  // how many bytes it took, or SIZE_MAX where the text has no key (what `out` then holds is
  // no key).
  size_t Make(const char* text, size_t size, bool ignore_case, uint8_t* out) const {
    if (primary_ == nullptr) return SIZE_MAX;
    size_t length = 0;
    for (; length < size; ++length) {
      const auto c = static_cast<unsigned char>(text[length]);
      if (c == 0) break;
      // Every printable character has a rank of at least 1; anything else has none.
      const uint8_t rank = c < 128 ? primary_[c] : 0;
      if (rank == 0) return SIZE_MAX;
      out[length] = rank;
    }
    // The primary ranks, an end below every rank (a shorter text whose ranks begin the
    // other's comes first), then the case ranks: texts whose primaries and lengths tie are
    // told apart by the first case difference, as the comparison does.
    out[length] = 0;
    if (ignore_case) return length + 1;
    for (size_t i = 0; i < length; ++i)
      out[length + 1 + i] = tertiary_[static_cast<unsigned char>(text[i])];
    return 2 * length + 1;
  }

 private:
  const uint8_t* primary_ = nullptr;  // 128 ranks each; null: no key can be made
  const uint8_t* tertiary_ = nullptr;
};

}  // namespace sdb::platform
