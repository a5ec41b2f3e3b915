// TSDBKeyPath: a position inside a B-tree — the page and entry taken at every level from the
// root (level 0) to a leaf — and its readings as a fraction of the tree and as a number.
//
// At most kMaxLevels levels; Push beyond them raises Err::kKeyPathInvalid instead of writing past
// the array.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace sdb {

class TSDBKeyPath {
 public:
  static constexpr int32_t kMaxLevels = 32;

  struct Level {
    int32_t PageNo = -1;
    int32_t EntryNo = 0;
    int32_t EntryCount = 0;
  };

  TSDBKeyPath() = default;
  // A copy holds the recorded levels (0 .. Depth - 1), Depth and LevelNo: levels beyond Depth
  // mean nothing, and a path is copied on every step of a walk.
  TSDBKeyPath(const TSDBKeyPath& other) { CopyFrom(other); }
  TSDBKeyPath& operator=(const TSDBKeyPath& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  void Clear() { Depth = 0; LevelNo = 0; }
  void Assign(const TSDBKeyPath& source) { *this = source; }
  // Writes the level at LevelNo, then LevelNo and Depth + 1.
  void Push(int32_t page_no, int32_t entry_no, int32_t entry_count);
  void Pop() { --LevelNo; --Depth; }
  void LevelUp() { --LevelNo; }
  void LevelDown() { ++LevelNo; }
  // The page at LevelNo; Err::kKeyPathInvalid when LevelNo names no recorded level (a page that
  // took itself for a child of another: damaged pages).
  int32_t CurrentPageNo() const;
  bool ContainsPage(int32_t page_no) const;
  // -1, 0, 1 by the first differing entry number from the root; Err::kKeyPathInvalid for different
  // depths, Err::kKeyPathPagesDiffer for different pages at a level ("Invalid index key path").
  int Compare(const TSDBKeyPath& other) const;
  // The leaf entry's position as a fraction of the tree, in [0, 1).
  double GetRelativePosition() const;
  // The path as a base-(entries_per_page + 1) number with digits EntryNo + 1, root first.
  // Deep or wide trees pass every integer width: such a number saturates at INT64_MAX
  // instead of wrapping onto another entry's number.
  int64_t GetVirtualRecNo(int32_t entries_per_page) const;
  // The inverse (number >= 1): entry numbers only; page numbers -1, counts 0.  Raises
  // Err::kKeyPathInvalid when entries_per_page is below 1 or the number has more than kMaxLevels
  // digits.
  void SetFromVirtualRecNo(int64_t number, int32_t entries_per_page);

  Level& At(int32_t level) { return Entries[static_cast<size_t>(level)]; }
  const Level& At(int32_t level) const { return Entries[static_cast<size_t>(level)]; }

  std::array<Level, kMaxLevels> Entries{};
  int32_t Depth = 0;    // recorded levels
  int32_t LevelNo = 0;  // the level insert, split and merge work on

 private:
  void CopyFrom(const TSDBKeyPath& other) {
    const int32_t depth = std::clamp(other.Depth, 0, kMaxLevels);
    std::copy_n(other.Entries.begin(), depth, Entries.begin());
    Depth = other.Depth;
    LevelNo = other.LevelNo;
  }
};


}  // namespace sdb
