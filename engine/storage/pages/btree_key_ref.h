// TSDBBTreeKeyRef: what a B-tree knows of its keys — their stored size and the size of the
// reference a leaf entry carries.  The key layouts and their comparisons (record keys, page
// keys) derive from it.
#pragma once

#include <cstdint>

namespace sdb {

class TSDBBTreeKeyRef {
 public:
  virtual ~TSDBBTreeKeyRef() = default;

  int32_t KeySize = 0;      // bytes of a stored key
  int32_t FullKeySize = 0;  // bytes of a full (unprefixed) key
  uint16_t RefSize = 0;     // bytes after a leaf entry's key: 6 (record id) or 2 (page index)
  int32_t ColumnCount = 0;  // leading columns that comparisons use
};

}  // namespace sdb
