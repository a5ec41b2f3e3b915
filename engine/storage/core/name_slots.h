// Names looked up without regard to case (SameNameIgnoreCase) through a table of their hashes
// (NameHashIgnoreCase): open addressing over slots that hold a position + 1 (0: free), at most
// half full so that a search meets a free slot soon.  The caller keeps the slots, each
// position's hash and its name; a list checked or searched name by name costs about one
// comparison a name, not one for each name of the list.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/storage/core/meta_object_def.h"

namespace sdb {

// Slots for `names` names: a power of two, at least 16 and at least twice the names.
inline size_t NameSlotCount(size_t names) {
  size_t size = 16;
  while (size < names * 2) size *= 2;
  return size;
}

// Whether a position held in `slots` has a name like `name` (whose hash is `hash`); `at` is
// then its slot, else the free slot where `name` goes.  `name_at(position)` gives a held
// position's name, `hashes[position]` its hash.
template <class NameAt>
bool FindNameSlot(std::span<const int32_t> slots, const uint32_t* hashes, NameAt name_at,
                  std::string_view name, uint32_t hash, size_t& at) {
  const size_t mask = slots.size() - 1;
  for (at = hash & mask; slots[at] != 0; at = (at + 1) & mask) {
    const auto position = static_cast<size_t>(slots[at] - 1);
    if (hashes[position] == hash && SameNameIgnoreCase(name_at(position), name)) return true;
  }
  return false;
}

}  // namespace sdb
