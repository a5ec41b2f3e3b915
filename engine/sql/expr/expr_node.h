// TSDBExprNode: the base of every node of an expression tree, and the constant node.
//
// A node owns its operands (in order) and one result value.  Every evaluation overwrites that
// value in place and returns it: results are borrowed, valid until the next evaluation of the
// same node (a field's value may even point into the record buffer it was read from), so a
// caller that keeps one copies it.
//
// The virtual operations, with the behaviour of this base:
//   Prepare                one-time adjustments once bound; walks the operands
//   GetValue               abstract
//   IsAggregated           whether an aggregate is in the subtree
//   ResetAggregate         walks the operands
//   Accumulate             walks the operands
//   BindToAO               walks the operands
//   BindToCursor           walks the operands
//   SetRecordBuffer        walks the operands
//   GetDataType            the operands' types combined (CommonAdvancedType, no date
//                          preference); no type raises kCannotDetermineType
//   GetDataSize            the sum of the operands' sizes for a text-typed +, || or CAST
//   GetExtraSize           0
//   CanEvaluateIn          every operand can
//   CanUseIndex            false
//   AddScanCondition       nothing
//   ExtendScanCondition    nothing
//   IsJoinEquality         false
//   ResolveSelectAliases   walks the operands
// The walks recurse once per level: the parser bounds the depth of what it builds.  Freeing a
// tree does not recurse, so a tree of any depth can be freed.
//
// Each node class REQUIRES the operands its operator code takes (the parser makes them so).
// A tree belongs to one thread at a time.  Cursors and operators handed to the binding slots
// are borrowed and must outlive their use by the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/expr/operator_codes.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb {

class ISDBAO;
class ISDBExpression;
class ISDBSubquery;
class TSDBExprNodeBoolean;
class TSDBExprNodeComparison;
class TSDBExprNodeConst;
class TSDBExprNodeField;
class TSDBIndexDef;
class TSDBLocalCursor;
class TSDBScanSearchCondition;
class TSDBScanSearchConditionArray;
struct TSDBSelectListItem;

class TSDBExprNode {
 public:
  // Parser-made nodes get case_insensitive true and partial_compare false unless a rule of the
  // parser says otherwise.
  TSDBExprNode(bool case_insensitive, bool partial_compare);
  TSDBExprNode(TSDBOperatorCode code, bool case_insensitive, bool partial_compare);
  // Null operands are not appended.
  TSDBExprNode(TSDBOperatorCode code, bool case_insensitive, bool partial_compare,
               std::unique_ptr<TSDBExprNode> first, std::unique_ptr<TSDBExprNode> second = nullptr,
               std::unique_ptr<TSDBExprNode> third = nullptr);
  // Frees the whole subtree without recursion.
  virtual ~TSDBExprNode();
  TSDBExprNode(const TSDBExprNode&) = delete;
  TSDBExprNode& operator=(const TSDBExprNode&) = delete;

  // --- Virtual operations ---------------------------------------------------------------------
  virtual void Prepare();
  virtual TSDBVariant& GetValue() = 0;
  virtual bool IsAggregated();
  virtual void ResetAggregate();
  virtual void Accumulate();
  // Binds field references to result fields of `first` (then `second`); `cursor` is an outer
  // cursor for correlated references.
  virtual void BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor);
  // Binds field references to `cursor` (then `outer_cursor`); `op` serves outer references.
  virtual void BindToCursor(TSDBLocalCursor* cursor, ISDBAO* op, TSDBLocalCursor* outer_cursor);
  // Field references whose outer flag equals `outer` read from `buffer` from now on.
  virtual void SetRecordBuffer(uint8_t* buffer, bool outer);
  virtual TSDBAdvancedFieldType GetDataType();
  virtual int32_t GetDataSize();
  virtual int32_t GetExtraSize();
  // Whether every field the subtree reads is available in `op` (or, as an outer reference, in
  // `second` or `cursor`).  Field nodes record which of their references are outer.
  virtual bool CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor);
  // Index push-down (driven by the expression's search hooks): whether this node can bound
  // column `column_position` of `index_def`, after conditions of kind `previous_condition`
  // (a scan comparison code; 1 = equality) on the columns before it.
  virtual bool CanUseIndex(int32_t column_position, TSDBScanComparison previous_condition, int32_t session_id,
                           const TSDBIndexDef& index_def);
  // Adds to `conditions` a condition on the first column of `index_def` from this node.
  virtual void AddScanCondition(TSDBScanSearchConditionArray& conditions,
                                const TSDBIndexDef& index_def, ISDBExpression* expression);
  // Adds this node's key value for the next column to `condition`.
  virtual void ExtendScanCondition(TSDBScanSearchCondition& condition,
                                   const TSDBIndexDef& index_def, ISDBExpression* expression);
  // Whether this node is an equality of a field of one join input with one of the other.
  virtual bool IsJoinEquality(ISDBAO* first, ISDBAO* second);
  // Unqualified field references naming the alias of a plain column among items
  // 0..highest_index are rewritten to name that column; with `columns_first` they only note
  // it, to be taken where the tables have no column of the name (TSDBExpression::
  // SettleSelectAliases).  A qualified name is a table's and never an alias.
  virtual void ResolveSelectAliases(const std::vector<TSDBSelectListItem>& items,
                                    int32_t highest_index, bool columns_first);

  // The node as a field reference or a constant, else null: what the searches and the
  // preparations of every run ask of each operand, answered without a cast.
  virtual TSDBExprNodeField* AsField() { return nullptr; }
  virtual TSDBExprNodeConst* AsConst() { return nullptr; }
  // The node as a comparison or a boolean node (AND, OR, NOT, IN, LIKE, BETWEEN, IS NULL,
  // EXISTS), else null: asked of the WHERE's nodes when a kept search plan is checked and
  // refilled at every run.
  virtual TSDBExprNodeComparison* AsComparison() { return nullptr; }
  virtual TSDBExprNodeBoolean* AsBoolean() { return nullptr; }
  const TSDBExprNodeComparison* AsComparison() const {
    return const_cast<TSDBExprNode*>(this)->AsComparison();
  }
  const TSDBExprNodeBoolean* AsBoolean() const {
    return const_cast<TSDBExprNode*>(this)->AsBoolean();
  }
  // The node as a subquery, else null.  Every node that is an ISDBSubquery answers itself:
  // asked of each node of a condition at every run (TSDBExpression::MayRunQueries), where a
  // cast across to the interface costs a walk of the class hierarchy.
  virtual ISDBSubquery* AsSubquery() { return nullptr; }
  const ISDBSubquery* AsSubquery() const {
    return const_cast<TSDBExprNode*>(this)->AsSubquery();
  }
  const TSDBExprNodeField* AsField() const { return const_cast<TSDBExprNode*>(this)->AsField(); }
  const TSDBExprNodeConst* AsConst() const { return const_cast<TSDBExprNode*>(this)->AsConst(); }

  // --- Helpers --------------------------------------------------------------------------------
  // A field node that is not an outer reference.
  static bool IsOwnField(const TSDBExprNode* node);
  // A constant, or a field node that is an outer reference (a value fixed for one scan).
  static bool IsValueOperand(const TSDBExprNode* node);
  // Writes (a copy of) `value` into condition.KeyBuffer as table field `field_no` of
  // `cursor`'s record layout (NULL sets the field's null flag), counts the key field, and, when
  // `record` is set, records this node and `expression` as the test the key stands for.  A key
  // that does not fit raises the cursor's "Buffer size exceeded".
  // Every key value written here also names this node in condition.KeyNodes.
  void AddKeyValue(const TSDBVariant& value, TSDBLocalCursor& cursor,
                   TSDBScanSearchCondition& condition, ISDBExpression* expression, int32_t field_no,
                   bool record = true);
  // The writing and counting of AddKeyValue alone.
  static void WriteKeyValue(const TSDBVariant& value, TSDBLocalCursor& cursor,
                            TSDBScanSearchCondition& condition, int32_t field_no);

  // Prepares `condition` as an index condition on `index_def` derived from this expression:
  // `comparison`, an empty key in a new record buffer of `cursor` (the condition frees it),
  // no key field yet.
  static void InitScanCondition(TSDBScanSearchCondition& condition, TSDBLocalCursor& cursor,
                                const TSDBIndexDef& index_def, TSDBScanComparison comparison);

  int32_t OperandCount() const { return static_cast<int32_t>(Operands.size()); }
  // REQUIRES: 0 <= index < OperandCount().
  TSDBExprNode* Operand(int32_t index) const { return Operands[static_cast<size_t>(index)].get(); }
  // Appends (and takes) an operand.
  TSDBExprNode* AddOperand(std::unique_ptr<TSDBExprNode> node);

  // The operands in order (owned).  The expression's push-down takes nodes out of and puts
  // them back into the root's list.
  std::vector<std::unique_ptr<TSDBExprNode>> Operands;
  TSDBOperatorCode OperatorCode = TSDBOperatorCode::kNone;
  // The result of the last evaluation (untyped NULL until then).
  TSDBVariant Value;
  bool CaseInsensitive = true;  // text comparisons of this node ignore case
  bool PartialCompare = false;  // text comparisons look only as far as the shorter text
};

// A literal or parameter value; whoever makes it sets its Value.
class TSDBExprNodeConst : public TSDBExprNode {
 public:
  using TSDBExprNode::TSDBExprNode;

  TSDBVariant& GetValue() override { return Value; }
  TSDBExprNodeConst* AsConst() override { return this; }
  // The advanced type of the value's base type (an 8-bit text is STRING).
  TSDBAdvancedFieldType GetDataType() override;
  // Text: its bytes without the terminator (so a wide text counts two per character); 0 for
  // NULL and other types.
  int32_t GetDataSize() override;
  bool CanEvaluateIn(ISDBAO*, ISDBAO*, TSDBLocalCursor*) override { return true; }

  // The parameter (by position in the statement's list) whose value this constant holds a
  // copy of; -1 for a literal.  A kept statement puts the next run's value here.
  int32_t ParamIndex = -1;
};

// A condition's answer: it holds, it fails, or it is not known (SQL's NULL truth value).
enum class TSDBTruth : uint8_t { kFalse, kTrue, kUnknown };

// The subquery node's answers that conditions use: EXISTS, IN and quantified comparisons.
class ISDBSubquery {
 public:
  virtual ~ISDBSubquery() = default;
  // True when the subquery yields at least one row.
  virtual bool Exists() = 0;
  // Whether `value` occurs in the first column of the result: true when a row holds it; false
  // when the result has no row, or when no row holds it and none holds NULL; unknown for a NULL
  // `value` over a result with rows, and for a value no row holds where a row holds NULL (that
  // row's value may be any), so that NOT IN holds only for a value known to be absent.
  virtual TSDBTruth In(const TSDBVariant& value) = 0;
  // `value` compared by comparison `op` with ANY (all false) or ALL (all true) of the first
  // column's values.
  virtual bool Compare(TSDBOperatorCode op, bool all, const TSDBVariant& value) = 0;
};

}  // namespace sdb
