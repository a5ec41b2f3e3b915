// What expressions need of a relational operator (the operator base TSDBAO implements it):
// finding result fields by name, their values in the current row, and their column
// descriptions; and, for pushing the conditions of a WHERE clause down a tree of operators,
// the operator's inputs, whether it is an outer join, and taking a condition.  Field nodes
// bind to an operator's result fields; aggregates ask whether the operator groups; the
// join-key extraction counts where a name resolves.
//
// Operators and the nodes bound to them belong to one query on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/field_types.h"

namespace sdb {

class TSDBExpression;
class TSDBVariant;

class ISDBAO {
 public:
  virtual ~ISDBAO() = default;

  // The number of result fields matching `name` (case-insensitive; "*" for all) and
  // `qualifier` (a table name or alias; empty for none), their positions appended to
  // `positions` when given.  With `unhide` and not `keep_hidden` the matches stop being hidden.
  virtual int32_t FindFields(std::string_view name, std::string_view qualifier, bool unhide,
                             std::vector<int32_t>* positions, bool keep_hidden) = 0;
  // The value of result field `field_no` in the current row into `value`: set, or NULL on every
  // way out that sets nothing (an error included).  The value's own buffer may take the bytes.
  // Raises the operator's invalid-field-number error for a bad number, and its hidden-field
  // error for a hidden field unless `allow_hidden`.
  virtual void GetFieldValue(TSDBVariant& value, int32_t field_no, bool allow_hidden) = 0;
  // The result field's advanced type, size and second size figure; a bad number raises the
  // operator's invalid-field-number error.
  virtual TSDBAdvancedFieldType GetFieldDataType(int32_t field_no) = 0;
  virtual int32_t GetFieldSize(int32_t field_no) = 0;
  virtual int32_t GetFieldPrecision(int32_t field_no) = 0;
  // True for a grouping operator, the only one that evaluates aggregates.
  virtual bool IsGroupBy() const = 0;
  // While `on`, a name looked up here reads the input's column of that name before a value
  // the operator's select list shows under it: a grouping's aggregate arguments are read so
  // (SUM(amt) sums the column amt, also where the result shows the sum as amt).  Answers the
  // setting it replaces, for the caller to put back.
  virtual bool ReadInputColumnsFirst(bool on) {
    (void)on;
    return false;
  }

  // The operator's inputs; null for a base-table operator (and for the right input of an
  // operator with one input).
  virtual ISDBAO* LeftChild() = 0;
  virtual ISDBAO* RightChild() = 0;
  // True for a LEFT, RIGHT or FULL join: a condition above it must not move into its inputs.
  virtual bool IsOuterJoin() const = 0;
  // True for a FROM subquery's result read from outside: its names are the ones its select
  // list shows, so a condition over them must not move into its inputs, where a name may be
  // another column's (an alias, a sum).
  virtual bool ShowsSubqueryResult() const { return false; }
  // The part of a WHERE (or HAVING) condition this operator applies to its rows; the operator
  // owns it from now on.  A condition it held already stays beside it: rows must pass both
  // (a WHERE pushed onto a FROM subquery's top keeps the subquery's own).
  virtual void SetCondition(std::unique_ptr<TSDBExpression> condition) = 0;
};

// One item of a select list, or of another list of fields handed to operators (GROUP BY).
// A copy shares the item's expression: the SELECT parser makes it, and the operator that
// computes the item takes it over (BuildResultFields), leaving the item a plain reference to
// the field it made.
struct TSDBSelectListItem {
  std::string TableName;      // qualifier written before the column; empty when none
  bool IsStar = false;        // "*" or "t.*"
  std::string ColumnName;     // the column of a plain item
  bool IsExpression = false;  // a computed item
  std::string Alias;          // the name given with AS; empty when none
  std::shared_ptr<TSDBExpression> Expression = nullptr;  // a computed item's; none when plain
};

}  // namespace sdb
