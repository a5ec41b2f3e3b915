// Sort keys of 8-bit texts in the engine's order, for sorting many texts by their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdb::platform {

// The order of CompareStringZ (text, size, ...) for a text of printable ASCII as bytes: appends
// to `key` bytes that memcmp orders as the comparison orders the texts, equal exactly when the
// texts compare equal, and never a proper prefix of another text's (so keys of several fields
// may be joined one after another).  False, with `key` unchanged, when the text is not all
// printable ASCII or the engine's order has no such form.  Valid while the locale stays.
bool AppendAsciiSortKey(const char* text, size_t size, bool ignore_case,
                        std::vector<uint8_t>& key);

}  // namespace sdb::platform
