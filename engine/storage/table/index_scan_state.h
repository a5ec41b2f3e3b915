// TSDBIndexScanState: the position of one range scan over an index (TSDBIndex::ScanNext).
// The index makes it (CreateScanState) and frees it and both paths (FreeScanState); the search
// reads CurrentPath to learn the index position of the entry the last step returned.
#pragma once

#include <cstdint>

namespace sdb {

class TSDBKeyPath;

class TSDBIndexScanState {
 public:
  virtual ~TSDBIndexScanState() = default;

  bool Forward = false;                 // direction, fixed by the first step
  bool Started = false;                 // a first step has been taken
  TSDBKeyPath* EndPath = nullptr;       // last entry of the range, null for an open end
  bool EndPending = false;              // EndPath not placed yet: the first step needed none
  TSDBKeyPath* CurrentPath = nullptr;   // entry of the last step
};

}  // namespace sdb
