/*
 * Records a position from the root down and turns it into an order, a fraction or a single number.
 * Push appends levels, and the readings walk them from level 0 to Depth - 1, so the root weighs
 * most. The two number conversions match only when given the same entries_per_page.
 */
#include "engine/storage/pages/key_path.h"

#include <cstdint>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

void TSDBKeyPath::Push(int32_t page_no, int32_t entry_no, int32_t entry_count) {
  if (LevelNo < 0 || LevelNo >= kMaxLevels) SdbRaise(Err::kKeyPathInvalid);
  Entries[static_cast<size_t>(LevelNo)] = Level{page_no, entry_no, entry_count};
  ++LevelNo;
  ++Depth;
}

int32_t TSDBKeyPath::CurrentPageNo() const {
  // In a path built by Push alone LevelNo equals Depth, so this raises until LevelUp is called.
  if (LevelNo < 0 || LevelNo >= Depth) SdbRaise(Err::kKeyPathInvalid);
  return Entries[static_cast<size_t>(LevelNo)].PageNo;
}

bool TSDBKeyPath::ContainsPage(int32_t page_no) const {
  for (int32_t i = 0; i < Depth; ++i)
    if (At(i).PageNo == page_no) return true;
  return false;
}

int TSDBKeyPath::Compare(const TSDBKeyPath& other) const {
  if (Depth != other.Depth) SdbRaise(Err::kKeyPathInvalid);
  for (int32_t i = 0; i < Depth; ++i) {
    if (At(i).PageNo != other.At(i).PageNo) SdbRaise(Err::kKeyPathPagesDiffer);
    // Returning at the first difference matters: different entries lead to different child pages,
    // which the check above would reject one level down.
    if (At(i).EntryNo != other.At(i).EntryNo) return At(i).EntryNo < other.At(i).EntryNo ? -1 : 1;
  }
  return 0;
}

double TSDBKeyPath::GetRelativePosition() const {
  // Mixed radix: numerator and denominator as exact integers, divided at the end.  Counts
  // beyond 64 bits (deep trees of wide pages) fall back to floating point.
  long double numerator = 0, denominator = 1;
  for (int32_t k = 0; k < Depth; ++k) {
    const int32_t count = At(k).EntryCount > 0 ? At(k).EntryCount : 1;
    // Entry 1 of 4, then entry 2 of 5: (1 * 5 + 2) / 20 = 0.35.
    numerator = numerator * count + At(k).EntryNo;
    denominator *= count;
  }
  return Depth == 0 ? 0.0 : static_cast<double>(numerator / denominator);
}

int64_t TSDBKeyPath::GetVirtualRecNo(int32_t entries_per_page) const {
  const int64_t base = static_cast<int64_t>(entries_per_page) + 1;
  int64_t number = 0;
  for (int32_t k = 0; k < Depth; ++k) {
    // The added 1 keeps entry 0 from vanishing as a leading zero: entries 0 and 2 at 9 per page
    // give 13.
    const int64_t digit = int64_t{At(k).EntryNo} + 1;
    if (number > (INT64_MAX - digit) / base) return INT64_MAX;
    number = number * base + digit;
  }
  return number;
}

void TSDBKeyPath::SetFromVirtualRecNo(int64_t number, int32_t entries_per_page) {
  // Fewer than one entry per page gives no base to read digits by (and would never end).
  if (entries_per_page < 1) SdbRaise(Err::kKeyPathInvalid);
  Clear();
  const int64_t base = static_cast<int64_t>(entries_per_page) + 1;
  int32_t digits = 0;
  for (int64_t n = number; n > 0; n /= base) ++digits;
  if (digits > kMaxLevels) SdbRaise(Err::kKeyPathInvalid);
  Depth = digits;
  LevelNo = digits;
  for (int32_t k = digits - 1; k >= 0; --k) {
    // The lowest digit is the leaf's, so levels fill backwards: 13 in base 10 gives entry 2, then
    // entry 0.
    At(k) = Level{-1, static_cast<int32_t>(number % base) - 1, 0};
    number /= base;
  }
}

}  // namespace sdb
