// Scan conditions: what restricts one search of a table, as bounds on indexes or as whole
// expressions evaluated per record.
//
// An index condition compares the leading KeyFieldCount columns of index IndexID with a key
// laid out as a record buffer (the index columns' fields at their buffer offsets).  Comparison
// codes follow the index's key order: a lower bound is greater (3) or greater-or-equal (5), an
// upper bound less (2) or less-or-equal (4).  An expression condition (Expression set) stands
// for a whole boolean expression evaluated against each candidate record.
//
// A condition derived from an expression (FromExpression) records the expression nodes it took
// its key values from (ReplacedNodes, with the expression owning each in ReplacedNodeOwners),
// so that while it drives a scan those tests can be taken out of the per-record expression and
// be given back afterwards.
//
// Arrays and their conditions belong to one search and are used under the table's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/storage/pages/btree_page_controller.h"

namespace sdb {

class ISDBExpression;
class TSDBExprNode;
class TSDBIndexDefs;

// Comparison codes of a scan condition are the B-tree's condition codes, which the index
// positions by (btree_page_controller.h): scNone 0 (never holds here), scEqual 1, scLess 2,
// scGreater 3, scLessOrEqual 4, scGreaterOrEqual 5.  One set of names, so that code which
// works with both conditions and B-tree pages can see both.
using TSDBScanComparison = TSDBScanCondition;

class TSDBScanSearchCondition {
 public:
  // `key_shared`: KeyBuffer will belong to someone else and is never freed here.
  explicit TSDBScanSearchCondition(bool key_shared = false) : KeyShared(key_shared) {}
  ~TSDBScanSearchCondition() { FreeKey(); }
  TSDBScanSearchCondition(const TSDBScanSearchCondition&) = delete;
  TSDBScanSearchCondition& operator=(const TSDBScanSearchCondition&) = delete;

  // Gives KeyBuffer back to the memory manager unless it is shared; KeyBuffer becomes null.
  void FreeKey();
  // Copies everything but KeyShared; the copy owns a new key of KeyBufferSize bytes (or none)
  // and the same node entries (the nodes themselves are not copied).
  void Assign(const TSDBScanSearchCondition& source);
  // An owned copy of `size` bytes of `key` as KeyBuffer (the previous key freed first).
  void SetKey(const uint8_t* key, int32_t size);

  bool IsExpressionCondition() const { return Expression != nullptr; }
  bool IsIndexCondition() const { return Expression == nullptr; }

  bool KeyShared = false;
  ISDBExpression* Expression = nullptr;  // expression condition: evaluated per record (borrowed)
  TSDBScanComparison Comparison = scNone;
  uint8_t* KeyBuffer = nullptr;          // key in record layout
  int32_t KeyBufferSize = 0;
  int32_t KeyFieldCount = 0;  // leading index columns the key compares
  int32_t IndexID = -1;       // object id of the index, -1 none
  bool FromExpression = false;  // derived from an expression that still holds its test
  std::vector<TSDBExprNode*> ReplacedNodes;          // nodes this condition took over
  std::vector<ISDBExpression*> ReplacedNodeOwners;   // the expression of each node
  // The node each key column's value came from (recorded or not), in column order: a kept
  // plan writes the keys again from them (ISDBExpression::RefillScanKey).
  std::vector<TSDBExprNode*> KeyNodes;
};

class TSDBScanSearchConditionArray {
 public:
  TSDBScanSearchConditionArray() = default;
  TSDBScanSearchConditionArray(const TSDBScanSearchConditionArray&) = delete;
  TSDBScanSearchConditionArray& operator=(const TSDBScanSearchConditionArray&) = delete;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // REQUIRES: 0 <= index < Count().
  TSDBScanSearchCondition& operator[](int32_t index) const {
    return *Items[static_cast<size_t>(index)];
  }

  // Frees condition `index` and closes the gap.  Raises Err::kConditionItemInvalid for an index
  // outside 0..Count()-1, Err::kSearchItemMissing for an empty slot.
  void Delete(int32_t index);
  // Appends an expression condition (no key, index -1) for `expression` (borrowed).
  void AddExpression(ISDBExpression* expression);
  // Appends a copy of `condition`.  A condition with neither an expression nor an index raises
  // Err::kScanConditionInvalid.
  void AddCondition(const TSDBScanSearchCondition& condition);
  // Appends `condition` itself (same check as AddCondition).
  void AddOwned(std::unique_ptr<TSDBScanSearchCondition> condition);

  // Lets every expression condition's expression add the index conditions it can offer for
  // `index_defs`; then offers the expressions each index condition on an index of two or more
  // columns, again from the first expression after each one that extended it, until a whole
  // pass extends nothing, so conditions on the following key columns join it.
  void PrepareIndexes(const TSDBIndexDefs& index_defs, int32_t session_id);
  // Deletes every FromExpression condition except `first` and `second` (-1: none); both are
  // updated to keep naming the same conditions.
  void RemoveUnusedConditions(int32_t& first, int32_t& second);
  // Every expression condition's expression gives up the nodes conditions `first` and
  // `second` test, so the index scan is not repeated per record.
  void ApplyToExpressions(int32_t first, int32_t second);
  // Gives the nodes recorded in conditions `first` and `second` back to their expressions; a
  // node recorded twice (both conditions, or i == j) is given back once.
  void RestoreExpressions(int32_t first, int32_t second);

  std::vector<std::unique_ptr<TSDBScanSearchCondition>> Items;  // owned

 private:
  // RestoreExpressions' list of the nodes given back, kept with its room: a kept plan's
  // conditions give their nodes back at every run.
  std::vector<std::pair<ISDBExpression*, TSDBExprNode*>> given_back_;
};

}  // namespace sdb
