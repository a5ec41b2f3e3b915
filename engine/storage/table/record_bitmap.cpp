/*
 * Keeps a set of numbered positions as a sorted list or a bit array and answers membership, rank
 * and neighbour questions from whichever is in use. dense_ tells which: MakeDense turns the list
 * into the array, and Reset goes back to an empty list. The methods taking record ids or key paths
 * get a number from TableData and pass it to the ones taking numbers, where ranges are checked and
 * the form is chosen. Stamp is compared here but not taken from the record manager, which is left
 * to the builder.
 */
#include "engine/storage/table/record_bitmap.h"

#include <algorithm>
#include <iterator>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

// One more than the highest position, which makes it INT32_MAX, so a size still fits the int32_t
// casts below.
constexpr int64_t kMaxSize = TSDBRecordBitmap::kMaxNumber + 1;

[[noreturn]] void RaiseOutOfRange(int64_t number) {
  SdbRaiseFmt(Err::kBitmapPositionRange, "Record position %d is beyond the record bitmap's range",
              {number});
}

}  // namespace

TSDBRecordBitmap::TSDBRecordBitmap(TSDBTableData* table_data) : TableData(table_data) {
  if (table_data == nullptr) SdbRaise(Err::kBitmapNilTable);
}

void TSDBRecordBitmap::SetSize(int64_t n) {
  n = std::clamp<int64_t>(n, 0, kMaxSize);
  if (dense_) {
    Bits.SetSize(static_cast<int32_t>(n));
    return;
  }
  sparse_size_ = n;
  // Shrinking drops the listed positions at or past the new size, as Count takes the list's length
  // without looking at the size.
  sparse_.erase(std::lower_bound(sparse_.begin(), sparse_.end(), n), sparse_.end());
}

// With 10,000 positions the limit is 312: a 313th entry would bring the list to 1,252 bytes
// against 1,250 for the array. The limit is 64 up to a size of 2,048 and stays at 1,024 from
// 32,768 on.
int64_t TSDBRecordBitmap::SparseLimit() const {
  // Four bytes a listed position against one bit a position in the array.
  return std::clamp<int64_t>(Size() / 32, 64, 1024);
}

void TSDBRecordBitmap::MakeDense() {
  if (dense_) return;
  Bits.SetSize(static_cast<int32_t>(sparse_size_));
  for (int32_t number : sparse_) Bits.SetBit(number, true);
  dense_ = true;
  sparse_.clear();
  sparse_.shrink_to_fit();
  sparse_size_ = 0;
}

bool TSDBRecordBitmap::IsStale() const {
  const TSDBBaseRecordManager* records = TableData->GetRecordManager();
  return records == nullptr || records->Stamp() != Stamp;
}

void TSDBRecordBitmap::Reset() {
  complete_ = false;
  Bits.SetSize(0);
  dense_ = false;
  sparse_.clear();
  sparse_size_ = 0;
}

void TSDBRecordBitmap::Renew() {
  Reset();
  ByPosition = false;
  Stamp = -1;
}

void TSDBRecordBitmap::SetAll() {
  // MakeDense carries the size over, and that size alone decides how many bits get set: after
  // Reset it is 0, so SetSize has to come first.
  MakeDense();
  Bits.SetAll();
}

void TSDBRecordBitmap::Include(const TSDBRecordID& record_id) {
  if (ByPosition) {
    Reset();  // a record id tells no index position
    return;
  }
  IncludeNumber(TableData->RecordIDToRecordNo(record_id));
}

void TSDBRecordBitmap::Exclude(const TSDBRecordID& record_id) {
  // Emptying the set also drops the complete flag, so it cannot pass for a full set while this
  // record is wrong in it.
  if (ByPosition) {
    Reset();
    return;
  }
  ExcludeNumber(TableData->RecordIDToRecordNo(record_id));
}

void TSDBRecordBitmap::IncludeNumber(int64_t number) {
  // Refused before anything is changed; this also catches the INT64_MAX that PathToNumber gives
  // for a position past every bitmap.
  if (number < 0 || number > kMaxNumber) RaiseOutOfRange(number);
  const int64_t size = Size();
  // From size 100, position 100 grows the set to 200 and position 500 to 501.
  if (number >= size) {
    // Grow geometrically: index positions arrive in increasing order during a build, and
    // growing byte by byte would copy the array again and again.  The extra bits are clear.
    SetSize(std::max(number + 1, std::min(size * 2, kMaxSize)));
  }
  const auto n = static_cast<int32_t>(number);
  if (dense_) {
    Bits.SetBit(n, true);
    return;
  }
  // Positions mostly arrive in increasing order (a walk in storage or index order).
  if (sparse_.empty() || sparse_.back() < n) {
    sparse_.push_back(n);
  } else {
    const auto it = std::lower_bound(sparse_.begin(), sparse_.end(), n);
    // `it` cannot be the end here, since the last entry is at least n; a position already listed
    // is not added twice.
    if (*it == n) return;
    sparse_.insert(it, n);
  }
  if (static_cast<int64_t>(sparse_.size()) > SparseLimit()) MakeDense();
}

void TSDBRecordBitmap::ExcludeNumber(int64_t number) {
  if (number < 0 || number >= Size()) return;
  const auto n = static_cast<int32_t>(number);
  if (dense_) {
    Bits.SetBit(n, false);
    return;
  }
  const auto it = std::lower_bound(sparse_.begin(), sparse_.end(), n);
  if (it != sparse_.end() && *it == n) sparse_.erase(it);
}

bool TSDBRecordBitmap::IsSetNumber(int64_t number) const {
  if (number < 0 || number >= Size()) return false;
  const auto n = static_cast<int32_t>(number);
  if (dense_) return Bits.GetBit(n);
  return std::binary_search(sparse_.begin(), sparse_.end(), n);
}

void TSDBRecordBitmap::IncludeByPath(int32_t index_id, const TSDBKeyPath* path) {
  IncludeNumber(TableData->PathToNumber(index_id, path));
}

void TSDBRecordBitmap::ExcludeByPath(int32_t index_id, const TSDBKeyPath* path) {
  ExcludeNumber(TableData->PathToNumber(index_id, path));
}

bool TSDBRecordBitmap::IsSetByPath(int32_t index_id, const TSDBKeyPath* path) const {
  return IsSetNumber(TableData->PathToNumber(index_id, path));
}

int64_t TSDBRecordBitmap::GetRecNoByNumber(int64_t number) const {
  if (number < 0 || Size() == 0) return 0;
  // Past the end all set bits count. Answering before the cast matters, since a saturated number
  // would not fit int32_t.
  if (number >= Size()) return Count();
  const auto n = static_cast<int32_t>(number);
  if (!dense_) return std::upper_bound(sparse_.begin(), sparse_.end(), n) - sparse_.begin();
  return int64_t{Bits.GetSetBitsBefore(n)} + 1;
}

int64_t TSDBRecordBitmap::GetRecNo(const TSDBRecordID& record_id) const {
  return GetRecNoByNumber(TableData->RecordIDToRecordNo(record_id));
}

int64_t TSDBRecordBitmap::GetRecNoByPath(int32_t index_id, const TSDBKeyPath* path) const {
  return GetRecNoByNumber(TableData->PathToNumber(index_id, path));
}

int64_t TSDBRecordBitmap::GetNumberByRecNo(int64_t rec_no) const {
  if (rec_no < 1 || rec_no > Count())
    SdbRaiseFmt(Err::kSetBitNoInvalid, "Invalid bit no = %d, number of bits = %d",
                {rec_no - 1, Count()});
  // Ranks start at 1 and the list at 0: with positions 4, 9 and 20 listed, rec_no 2 reads
  // sparse_[1] and gives 9.
  if (!dense_) return sparse_[static_cast<size_t>(rec_no - 1)];
  return Bits.GetBitNoOfSetBit(static_cast<int32_t>(rec_no - 1));
}

void TSDBRecordBitmap::GetRecordIDByRecNo(TSDBRecordID& record_id, int64_t rec_no) const {
  TableData->RecordNoToRecordID(record_id, GetNumberByRecNo(rec_no));
}

void TSDBRecordBitmap::SetPathByRecNo(int32_t index_id, TSDBKeyPath* path, int64_t rec_no) const {
  TableData->NumberToPath(index_id, path, GetNumberByRecNo(rec_no));
}

// Both forms must give the same answers, because a set can change form between two moves. `from`
// need not be a set position: with 4, 9 and 20 set, 10 leads forward to 20 and backward to 9.
bool TSDBRecordBitmap::FindNextNumber(bool first, bool forward, int64_t from,
                                      int64_t& number) const {
  const int64_t size = Size();
  if (!dense_) {
    // As the array's search: from the first or last set position, else after (before) `from`.
    if (sparse_.empty()) return false;
    if (first) {
      number = forward ? sparse_.front() : sparse_.back();
      return true;
    }
    if (forward) {
      if (from >= size - 1) return false;
      const auto it = std::upper_bound(sparse_.begin(), sparse_.end(), std::max<int64_t>(from, -1));
      if (it == sparse_.end()) return false;
      number = *it;
      return true;
    }
    if (from <= 0) return false;
    const auto it = std::lower_bound(sparse_.begin(), sparse_.end(), std::min(from, size));
    if (it == sparse_.begin()) return false;
    number = *std::prev(it);
    return true;
  }
  int32_t found = 0;
  if (first) {
    if (!Bits.FindNext(true, forward, 0, found)) return false;
  } else if (forward) {
    if (from >= size - 1) return false;
    if (!Bits.FindNext(false, true, static_cast<int32_t>(std::max<int64_t>(from, -1)), found))
      return false;
  } else {
    if (from <= 0) return false;
    // `from` may lie past the end, as a saturated path does; cutting it to the size starts the
    // search behind the last bit and keeps the cast in range.
    if (!Bits.FindNext(false, false, static_cast<int32_t>(std::min(from, size)), found))
      return false;
  }
  number = found;
  return true;
}

bool TSDBRecordBitmap::FindNext(bool first, bool forward, const TSDBRecordID& from_record_id,
                                TSDBRecordID& record_id) {
  const int64_t from = first ? 0 : TableData->RecordIDToRecordNo(from_record_id);
  int64_t number = 0;
  if (!FindNextNumber(first, forward, from, number)) return false;
  TableData->RecordNoToRecordID(record_id, number);
  return true;
}

bool TSDBRecordBitmap::FindNextByPath(bool first, bool forward, const TSDBKeyPath* from_path,
                                      TSDBKeyPath* path, int32_t index_id) {
  // `index_id` must be the index whose positions were set, as its entries per page decide the
  // numbering.
  const int64_t from = first ? 0 : TableData->PathToNumber(index_id, from_path);
  int64_t number = 0;
  if (!FindNextNumber(first, forward, from, number)) return false;
  TableData->NumberToPath(index_id, path, number);
  return true;
}

}  // namespace sdb
