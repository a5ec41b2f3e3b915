// TSDBRecordBitmap: the set of records a restricted cursor (range, filters or distinct fields)
// sees, one bit per position, so that counting, numbering and moving need not repeat the
// search.  TSDBIndexPositionCache: the key path of the last record a cursor reached through an
// index, so that the next move in index order need not look the record up again.
//
// Positions are either record numbers (storage order, TSDBTableData::RecordIDToRecordNo) or,
// when ByPosition is set, index positions: the virtual record number of the record's key path
// in the cursor's index (TSDBTableData::PathToNumber).  Index positions grow with the index
// order but leave gaps; they start at 1, so bit 0 of a position-keyed bitmap is never set, and
// the array grows when a larger number is set.
//
// Bit positions are 32-bit.  A record number or index position that does not fit (deep or wide
// indexes have virtual record numbers beyond 2^31) is refused when it would be set
// (Err::kBitmapPositionRange) rather than wrapped into a wrong bit; reading such a position answers
// as for any position beyond the array.
//
// Record numbers counted for the user (GetRecNo, GetRecordIDByRecNo, SetPathByRecNo) are
// 1-based ranks among the set bits.
//
// Few records in a large table (a one-key range among a million rows) are held as a sorted
// list of positions rather than an array as large as the highest record number, so that a
// build costs what it includes, not what the table holds; the array takes over once the list
// would be larger than it (or more than 1024 positions), and for SetAll.
//
// The bitmap belongs to its cursor and is used under the table data's lock; it never takes
// pages.  Complete: it holds every visible record as of Stamp (the record manager's change
// stamp when the bitmap was last reset for a build; -1 when never built).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/core/bits_array.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/scan_search.h"

namespace sdb {

class TSDBIndex;

class TSDBKeyPath;
class TSDBTableData;

// The search reaches the bitmap through its ISDBSearchBitmap (IsComplete, SetComplete,
// IsByPosition, IsStale, SetAll, Include, IncludeByPath, FindNext, FindNextByPath).
class TSDBRecordBitmap : public ISDBSearchBitmap {
 public:
  TSDBRecordBitmap* AsRecordBitmap() override { return this; }

  // Raises Err::kBitmapNilTable for a null table.  Empty, not complete, not by position, Stamp -1.
  explicit TSDBRecordBitmap(TSDBTableData* table_data);

  // Size of the bit array, clamped to the 32-bit range.
  void SetSize(int64_t n) override;
  bool IsComplete() const override { return complete_; }
  void SetComplete(bool complete) override { complete_ = complete; }
  bool IsByPosition() const override { return ByPosition; }
  // True when the table's record manager has another Stamp (or the table has none).
  bool IsStale() const override;
  int64_t Count() const {
    return dense_ ? Bits.SetCount() : static_cast<int64_t>(sparse_.size());
  }
  // Number of positions (the array's size).
  int64_t Size() const { return dense_ ? Bits.Size() : sparse_size_; }
  // Complete clear, size 0; ByPosition and Stamp stay.
  void Reset() override;
  // As a new bitmap of the same table is: Reset, not by position, Stamp -1.
  void Renew();
  // Every bit of the current size set.
  void SetAll() override;

  // Record-number keyed: the record's bit set or cleared.  Setting a bit beyond the array
  // grows it to at least number + 1 bits (doubling, so that a build setting ever larger
  // positions copies the array only a few times); clearing never grows it.  A position-keyed
  // bitmap is only Reset.
  void Include(const TSDBRecordID& record_id) override;
  void Exclude(const TSDBRecordID& record_id);
  // The same with bit positions (record numbers or index positions).  Raises
  // Err::kBitmapPositionRange for a position outside 0..2^31-2 on setting; clearing such a position
  // does nothing.
  void IncludeNumber(int64_t number);
  void ExcludeNumber(int64_t number);
  // False for a position outside the array.
  bool IsSetNumber(int64_t number) const;

  // The same with key paths of index `index_id`.
  void IncludeByPath(int32_t index_id, const TSDBKeyPath* path) override;
  void ExcludeByPath(int32_t index_id, const TSDBKeyPath* path);
  bool IsSetByPath(int32_t index_id, const TSDBKeyPath* path) const;

  // Number of set bits at positions up to and including the record's (its 1-based rank when
  // its bit is set); 0 before every set bit.
  int64_t GetRecNo(const TSDBRecordID& record_id) const;
  int64_t GetRecNoByPath(int32_t index_id, const TSDBKeyPath* path) const;
  int64_t GetRecNoByNumber(int64_t number) const;
  // The position of the rec_no-th set bit (1-based).  Raises Err::kSetBitNoInvalid (the bit
  // array's) for rec_no outside 1..Count.
  int64_t GetNumberByRecNo(int64_t rec_no) const;
  // The same turned into a record id / a key path of index `index_id`.
  void GetRecordIDByRecNo(TSDBRecordID& record_id, int64_t rec_no) const;
  void SetPathByRecNo(int32_t index_id, TSDBKeyPath* path, int64_t rec_no) const;

  // The next set bit after (forward) or before the from position; with `first` the first
  // (forward) or last set bit.  False when there is none.
  bool FindNextNumber(bool first, bool forward, int64_t from, int64_t& number) const;
  bool FindNext(bool first, bool forward, const TSDBRecordID& from_record_id,
                TSDBRecordID& record_id) override;
  // `from_path` is ignored (may be null) when `first` is set.
  bool FindNextByPath(bool first, bool forward, const TSDBKeyPath* from_path, TSDBKeyPath* path,
                      int32_t index_id) override;

  TSDBBitsArray Bits;          // owned; the bits once the array holds them (IsDense)
  TSDBTableData* TableData;    // not owned
  bool ByPosition = false;     // bits are index positions rather than record numbers
  int32_t Stamp = -1;          // record manager's Stamp at the last reset for a build

  // Largest position a bit can have.
  static constexpr int64_t kMaxNumber = INT32_MAX - 1;

  // True once the bits are in the array (Bits), false while they are a list of positions.
  bool IsDense() const { return dense_; }

 private:
  // Moves the listed positions into the array.
  void MakeDense();
  // Most positions listed before the array takes over.
  int64_t SparseLimit() const;

  bool complete_ = false;  // holds every visible record as of Stamp
  bool dense_ = false;
  int64_t sparse_size_ = 0;       // the size while not dense
  std::vector<int32_t> sparse_;  // the set positions, ascending, while not dense
};

class TSDBIndexPositionCache : public ISDBIndexPositionCache {
 public:
  TSDBIndexPositionCache* AsPositionCache() override { return this; }

  // An empty key path, IndexID and Stamp -1.
  TSDBIndexPositionCache();
  ~TSDBIndexPositionCache() override;
  TSDBIndexPositionCache(const TSDBIndexPositionCache&) = delete;
  TSDBIndexPositionCache& operator=(const TSDBIndexPositionCache&) = delete;

  // True when the cache holds the path of `record_id` in index `index_id` at `stamp`, and
  // `index` (the index object, when the caller has it) is the one the path was taken in with
  // its change marks unmoved: on a database file another session's commit moves pages without
  // moving this session's stamp.
  bool Matches(int32_t index_id, const TSDBRecordID& record_id, int32_t stamp,
               const TSDBIndex* index) const;
  // The two halves of Matches: the path is of `record_id` in index `index_id` at `stamp`; the
  // change marks taken with it are these.
  bool SamePlace(int32_t index_id, const TSDBRecordID& record_id, int32_t stamp) const {
    return IndexID == index_id && Stamp == stamp && PageNo == record_id.PageNo &&
           RecordNo == static_cast<int32_t>(record_id.RecordNo);
  }
  bool SameMarks(uint64_t serial, uint64_t version, uint64_t epoch) const {
    return MarkSerial == serial && MarkVersion == version && MarkEpoch == epoch;
  }
  // Takes the index id, stamp, record id, a copy of `path` and `index`'s change marks.
  void Store(int32_t index_id, const TSDBRecordID& record_id, int32_t stamp,
             const TSDBKeyPath& path, const TSDBIndex* index);
  // Back to empty (IndexID and Stamp -1, no leaf held).
  void Clear();
  // As a new cache is: Clear, an empty key path, no change marks.
  void Renew();

  std::unique_ptr<TSDBKeyPath> KeyPath;  // owned
  int32_t IndexID = -1;
  int32_t PageNo = 0;
  int32_t RecordNo = 0;
  int32_t Stamp = -1;
  // The index's change marks when the path was taken (Marked: it has them).
  bool Marked = false;
  uint64_t MarkSerial = 0, MarkVersion = 0, MarkEpoch = 0;

  // The record ids of the whole leaf the path ends in, read when a walk stepped within the
  // index: the next steps inside that leaf read no page (TSDBIndex::StepInHeldLeaf).
  TSDBHeldLeafIds Leaf;
};

}  // namespace sdb
