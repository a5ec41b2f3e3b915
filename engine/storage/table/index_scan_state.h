// TSDBIndexScanState: the position of one range scan over an index (TSDBIndex::ScanNext).
// The index makes it (CreateScanState) and the caller owns it, with both paths; the search
// reads CurrentPath to learn the index position of the entry the last step returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/core/recycled_blocks.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/table/record_id.h"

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

  // The record ids of a run of entries of the leaf the scan stands in, read from the leaf
  // with the entry the scan came to: the next steps inside that run read no page.  They hold
  // while the session, the index's change marks and the page manager's stable stretch are
  // those they were read under (TSDBBTreeRecordIndex::ReadScanRecordID).
  struct LeafRun {
    int32_t PageNo = -1;
    int32_t FirstEntry = 0;  // the leaf's entry of Ids[0]
    int32_t SessionID = 0;
    uint64_t Version = 0;
    uint64_t Epoch = 0;
    uint64_t Stretch = 0;    // TSDBPageManager::ContentMarks
    std::vector<TSDBRecordID> Ids;
  };
  LeafRun Leaf;
};

}  // namespace sdb
