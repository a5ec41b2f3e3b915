// TSDBIndexScanState: the position of one range scan over an index (TSDBIndex::ScanNext).
// The index makes it (CreateScanState) and the caller owns it, with both paths; the search
// reads CurrentPath to learn the index position of the entry the last step returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/storage/core/recycled_blocks.h"
#include "engine/storage/pages/key_path.h"

namespace sdb {

class TSDBIndexScanState {
 public:
  virtual ~TSDBIndexScanState() = default;

  // Every lookup and range scan makes one (with both paths inside): its memory is recycled.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TSDBIndexScanState>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBIndexScanState>::Release(p, size);
  }

  bool Forward = false;                     // direction, fixed by the first step
  bool Started = false;                     // a first step has been taken
  std::optional<TSDBKeyPath> EndPath;       // last entry of the range, none for an open end
  bool EndPending = false;                  // EndPath not placed yet: the first step needed none
  std::optional<TSDBKeyPath> CurrentPath;   // entry of the last step
};

}  // namespace sdb
