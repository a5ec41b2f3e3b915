/*
 * Maintains the conditions of one search and the memory of their keys. A search first adds its
 * expressions and bounds, then PrepareIndexes lets the expressions contribute and widen index
 * conditions. Once a scan is chosen, the unused derived conditions are dropped, and the tests the
 * scan covers are taken out of the expressions while it runs and put back afterwards. The chosen
 * conditions are named by position, so every removal has to adjust those positions.
 */
#include "engine/storage/table/scan_condition.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/storage/core/index_def.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/expression_interface.h"

namespace sdb {

// A shared key is only forgotten, not freed. KeyBufferSize keeps its old value, so test KeyBuffer
// to learn whether there is a key.
void TSDBScanSearchCondition::FreeKey() {
  if (KeyBuffer != nullptr && !KeyShared) MemoryManager().FreeAndNillMem(KeyBuffer);
  KeyBuffer = nullptr;
}

// The old key is freed before the copy, so `key` must not point into this condition's own buffer.
// A null key still records `size`.
void TSDBScanSearchCondition::SetKey(const uint8_t* key, int32_t size) {
  FreeKey();
  // Cleared only after FreeKey, which needs the old value: clearing it earlier would free a buffer
  // that belongs to someone else.
  KeyShared = false;
  KeyBufferSize = size;
  if (key == nullptr || size <= 0) return;
  KeyBuffer = static_cast<uint8_t*>(MemoryManager().GetMem(size));
  std::memcpy(KeyBuffer, key, static_cast<size_t>(size));
}

void TSDBScanSearchCondition::Assign(const TSDBScanSearchCondition& source) {
  // Without this test, SetKey would free the very key it is about to copy.
  if (&source == this) return;
  Comparison = source.Comparison;
  SetKey(source.KeyBuffer, source.KeyBufferSize);
  KeyBufferSize = source.KeyBufferSize;
  KeyFieldCount = source.KeyFieldCount;
  IndexID = source.IndexID;
  Expression = source.Expression;
  FromExpression = source.FromExpression;
  ReplacedNodes = source.ReplacedNodes;
  ReplacedNodeOwners = source.ReplacedNodeOwners;
  KeyNodes = source.KeyNodes;
}

void TSDBScanSearchConditionArray::Delete(int32_t index) {
  if (index < 0 || index >= Count())
    SdbRaiseFmt(Err::kConditionItemInvalid, "Invalid item number - ItemNo = %d, ItemCount = %d",
                {index, Count()});
  if (Items[static_cast<size_t>(index)] == nullptr) SdbRaise(Err::kSearchItemMissing);
  // Erasing destroys the condition and with it an owned key. Later conditions move down one
  // position, but the objects stay where they are in memory.
  Items.erase(Items.begin() + index);
}

void TSDBScanSearchConditionArray::AddExpression(ISDBExpression* expression) {
  auto condition = std::make_unique<TSDBScanSearchCondition>();
  condition->Expression = expression;
  Items.push_back(std::move(condition));
}

// `condition` must not be null, as it is read before it is stored.
void TSDBScanSearchConditionArray::AddOwned(std::unique_ptr<TSDBScanSearchCondition> condition) {
  if (condition->Expression == nullptr && condition->IndexID == -1)
    SdbRaiseFmt(Err::kScanConditionInvalid, "Invalid scan condition - indexID = %d, count = %d",
                {condition->IndexID, Count()});
  Items.push_back(std::move(condition));
}

void TSDBScanSearchConditionArray::AddCondition(const TSDBScanSearchCondition& condition) {
  if (condition.Expression == nullptr && condition.IndexID == -1)
    SdbRaiseFmt(Err::kScanConditionInvalid, "Invalid scan condition - indexID = %d, count = %d",
                {condition.IndexID, Count()});
  auto copy = std::make_unique<TSDBScanSearchCondition>();
  // Assign gives the copy its own key even when the given condition only borrows one, so a
  // temporary bound over a cursor's buffer can be passed in.
  copy->Assign(condition);
  Items.push_back(std::move(copy));
}

void TSDBScanSearchConditionArray::PrepareIndexes(const TSDBIndexDefs& index_defs,
                                                  int32_t session_id) {
  // The expressions append conditions while we walk, so walk the original count only.
  std::vector<ISDBExpression*> expressions;
  for (const auto& item : Items)
    if (item->Expression != nullptr) expressions.push_back(item->Expression);
  for (ISDBExpression* expression : expressions)
    expression->ExtractScanSearchConditions(index_defs, *this, session_id);
  // Only expressions can extend a key, so without them the index conditions stay as they are.
  if (expressions.empty()) return;

  // This walk uses the live count, so it also reaches the conditions the expressions have just
  // appended.
  for (int32_t i = 0; i < Count(); ++i) {
    TSDBScanSearchCondition& condition = (*this)[i];
    if (condition.Expression != nullptr) continue;
    const auto* def = static_cast<const TSDBIndexDef*>(index_defs.GetDefByObjectID(condition.IndexID));
    if (def == nullptr || def->GetColumnCount() < 2) continue;
    // Each extension adds one key column, so a well-behaved expression stops after at most
    // the index's column count; the bound keeps a faulty one from looping for ever.
    int32_t extensions = 0;
    bool extended = true;
    while (extended && extensions < def->GetColumnCount()) {
      extended = false;
      for (ISDBExpression* expression : expressions) {
        if (expression->CanUseIndexForCondition(condition, *def)) {
          extended = true;
          ++extensions;
          // Starts over from the first expression, because one that had nothing to add may fit
          // now: on an index (a, b, c), a second expression supplying b opens c to the first.
          break;
        }
      }
    }
  }
}

void TSDBScanSearchConditionArray::RemoveUnusedConditions(int32_t& first, int32_t& second) {
  int32_t i = 0;
  while (i < Count()) {
    // Conditions not derived from an expression stay even when unused, since no expression repeats
    // their test.
    if (i != first && i != second && (*this)[i].FromExpression != 0) {
      Delete(i);
      // Positions behind the gap move down: with first = 2 and second = 3, deleting 0 leaves 1 and
      // 2. A value of -1 is never greater than i and stays. The index i is not advanced, as the
      // next condition now sits there.
      if (first > i) --first;
      if (second > i) --second;
    } else {
      ++i;
    }
  }
}

// Changes the expressions themselves, so each call needs a matching RestoreExpressions with the
// same positions before the array is rearranged.
void TSDBScanSearchConditionArray::ApplyToExpressions(int32_t first, int32_t second) {
  for (int32_t i = 0; i < Count(); ++i) {
    ISDBExpression* expression = (*this)[i].Expression;
    if (expression != nullptr) expression->RemoveAppliedScanConditions(*this, first, second);
  }
}

void TSDBScanSearchConditionArray::RestoreExpressions(int32_t first, int32_t second) {
  auto& given = given_back_;
  given.clear();
  for (int32_t index : {first, second}) {
    if (index < 0 || index >= Count()) continue;
    if (index == second && first == second) break;
    const TSDBScanSearchCondition& condition = (*this)[index];
    // Nodes and owners are paired by position; the shorter list sets the limit.
    const size_t n = std::min(condition.ReplacedNodes.size(), condition.ReplacedNodeOwners.size());
    for (size_t k = 0; k < n; ++k) {
      const std::pair<ISDBExpression*, TSDBExprNode*> entry{condition.ReplacedNodeOwners[k],
                                                            condition.ReplacedNodes[k]};
      if (entry.first == nullptr) continue;
      // The same node can be recorded in both conditions, for instance when one test supplied both
      // bounds; adding it twice would duplicate that test.
      if (std::find(given.begin(), given.end(), entry) != given.end()) continue;
      given.push_back(entry);
      entry.first->AddConditionNode(entry.second);
    }
  }
}

}  // namespace sdb
