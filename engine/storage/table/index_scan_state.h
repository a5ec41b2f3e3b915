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

// The record ids of a run of entries of one index leaf, read from the leaf at once so that the
// steps of a scan or walk inside the run read no page.  They hold while the session, the index
// object (Serial), its change counter (Version) and the page manager's content marks (Epoch,
// Stretch: TSDBPageManager::ContentMarks) are those they were read under.  PageNo -1: none held.
struct TSDBHeldLeafIds {
  int32_t PageNo = -1;
  int32_t FirstEntry = 0;  // the leaf's entry of Ids[0]
  int32_t SessionID = 0;
  uint64_t Serial = 0;
  uint64_t Version = 0;
  uint64_t Epoch = 0;
  uint64_t Stretch = 0;
  std::vector<TSDBRecordID> Ids;

  // The record id of entry `entry` of leaf `page_no`, where the run holds it under these
  // marks; nullptr where it does not.
  const TSDBRecordID* Holds(int32_t page_no, int32_t entry, int32_t session_id, uint64_t serial,
                            uint64_t version, uint64_t epoch, uint64_t stretch) const {
    if (PageNo == -1 || PageNo != page_no || SessionID != session_id || Serial != serial ||
        Version != version || Epoch != epoch || Stretch != stretch || entry < FirstEntry ||
        entry - FirstEntry >= static_cast<int32_t>(Ids.size()))
      return nullptr;
    return &Ids[static_cast<size_t>(entry - FirstEntry)];
  }
};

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

  // A run of entries of the leaf the scan stands in, from the entry the scan came to on
  // (TSDBBTreeRecordIndex::ReadScanRecordID).
  TSDBHeldLeafIds Leaf;
};

}  // namespace sdb
