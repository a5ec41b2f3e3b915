// The seams through which the storage engine reaches the SQL side's expressions: a condition
// that the table data evaluates against record buffers (a cursor's filter, a locate
// condition), and the builder that makes such conditions from filter texts, locate key values
// and single field comparisons.  The expression engine implements both and installs its
// builder at start-up; tests install fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sdb {

class ISDBAO;
class ISDBKeptSearch;
class TSDBCursor;
class TSDBExprNode;
class TSDBIndexDef;
class TSDBIndexDefs;
class TSDBScanSearchCondition;
class TSDBScanSearchConditionArray;
class TSDBVariant;

// A condition over one record.  Used under the lock of the table data it is evaluated for.
class ISDBExpression {
 public:
  virtual ~ISDBExpression() = default;

  // Binds field references to the cursor's fields.  `op` (a relational operator of the SQL
  // side) and `outer_cursor` serve references to an enclosing query (a correlated subquery);
  // both may be null and are passed through unchanged from TSDBCursor::SetFilter.
  virtual void BindToCursor(TSDBCursor& cursor, ISDBAO* op, TSDBCursor* outer_cursor) = 0;
  // The record the next evaluation reads (record-buffer layout of the bound cursor; borrowed).
  virtual void SetRecordBuffer(const uint8_t* buffer) = 0;
  // The condition's truth for the current record buffer (NULL counts as false).
  virtual bool GetAsBoolean() = 0;
  // True when the expression has no condition at all (every record passes).
  virtual bool IsEmpty() const = 0;
  // True when evaluating it may run another query (a subquery), which opens tables: the
  // cursor then takes the locks that opening takes before its table's (opening_locks.h).
  virtual bool MayRunQueries() const { return false; }

  // --- Index push-down, used by the search of the table data -------------------------------
  // The bodies here offer nothing: an expression that cannot serve an index keeps them.
  //
  // Adds to `conditions` the index conditions this expression's comparisons offer for the
  // indexes `index_defs` (one per usable comparison and index, FromExpression set, each
  // recording the node it came from and this expression as its owner).  A condition whose
  // index range can hold records the recorded nodes reject must not record them (they then
  // stay in the expression and are still tested per record).
  virtual void ExtractScanSearchConditions(const TSDBIndexDefs& /*index_defs*/,
                                           TSDBScanSearchConditionArray& /*conditions*/,
                                           int32_t /*session_id*/) {}
  // Adds the key value of the next index column (position condition.KeyFieldCount of
  // `index_def`) to `condition` from one of this expression's comparisons; true when it did.
  // False once KeyFieldCount reaches the index's column count.
  virtual bool CanUseIndexForCondition(TSDBScanSearchCondition& /*condition*/,
                                       const TSDBIndexDef& /*index_def*/) {
    return false;
  }
  // Takes out of this expression (without freeing them) the nodes it owns that conditions
  // `first` and `second` of `conditions` recorded; the two are taken as a set, so a node
  // recorded twice is taken once.  Raises Err::kIndexNoInvalid "Invalid index No (IndexOf)" for
  // a recorded node that is neither the root nor one of its direct operands.
  virtual void RemoveAppliedScanConditions(TSDBScanSearchConditionArray& /*conditions*/,
                                           int32_t /*first*/, int32_t /*second*/) {}
  // Gives back a node taken out by RemoveAppliedScanConditions: it goes back where it was
  // (the root, or its place among the root's operands), so that the expression reads as before
  // the search.  A node that is not out (given back twice, or never taken) is left alone.
  virtual void AddConditionNode(TSDBExprNode* /*node*/) {}

  // --- A search plan kept with the expression ----------------------------------------------
  // A statement run again with new values only searches with the same expression over the
  // same indexes: the search keeps its plan here (VisitSearchMatches), and the next search
  // refills the keys instead of planning again while nothing the plan rests on has changed.
  //
  // The slot for the plan (it goes with the expression); null: nothing may be kept.
  virtual std::unique_ptr<ISDBKeptSearch>* KeptPlanSlot() { return nullptr; }
  // Replaces `shape` by what this expression's push-down (ExtractScanSearchConditions,
  // CanUseIndexForCondition) rests on besides the index definitions and the session: its
  // candidate nodes and the facts of their current values that decide which conditions they
  // offer.  Two equal shapes over the same definitions give the same conditions, recording the
  // same nodes, with only other key values.  False: the push-down rests on more (nothing kept).
  virtual bool ScanValueShape(std::vector<uintptr_t>& /*shape*/) { return false; }
  // Writes the key of `condition`, an index condition this expression offered (KeyNodes) for
  // `index_def`, again from the nodes' current values as the push-down writes it; the caller
  // has zeroed the key and set KeyFieldCount to 0.
  virtual void RefillScanKey(TSDBScanSearchCondition& /*condition*/,
                             const TSDBIndexDef& /*index_def*/) {}
};

// Makes conditions for a cursor.  Each result is bound to the cursor and owned by the caller.
class ISDBExpressionBuilder {
 public:
  virtual ~ISDBExpressionBuilder() = default;

  // A filter text, with the dataset's case-insensitive and partial-compare options.
  virtual std::unique_ptr<ISDBExpression> ParseFilter(TSDBCursor& cursor, std::string_view text,
                                                      bool case_insensitive,
                                                      bool partial_compare) = 0;
  // Equality of the fields named in `field_names` (separated by ";") with the key values in
  // order.
  virtual std::unique_ptr<ISDBExpression> BuildLocate(
      TSDBCursor& cursor, std::string_view field_names,
      const std::vector<const TSDBVariant*>& key_values, bool case_insensitive,
      bool partial_key) = 0;
  // One comparison of a field with a value by an operator code of the expression parser;
  // case-sensitive, no partial compare.
  virtual std::unique_ptr<ISDBExpression> BuildFieldComparison(TSDBCursor& cursor,
                                                               std::string_view field_name,
                                                               int32_t operator_code,
                                                               const TSDBVariant& value) = 0;
};

// The process-wide builder; null until the expression engine (or a test) installs one.  The
// builder is not owned.  Set it before any cursor filters or locates, never concurrently.
void SetExpressionBuilder(ISDBExpressionBuilder* builder);
// The installed builder; raises EAbstractError when none is installed.
ISDBExpressionBuilder& ExpressionBuilder();

}  // namespace sdb
