// TSDBExprNodeSubquery: a nested query expression inside an expression, as a value (a scalar
// subquery), as EXISTS, as IN and as a quantified comparison (ANY, SOME, ALL).
//
// The node keeps no parsed statement between runs: at creation it remembers where its query
// starts in the statement's lexer (command and token), parses it once to find its end (the
// lexer is left after it) and lets the parse go.  Every run parses the tokens again from that
// start into a TSDBSQLUnion and executes it; the tokens carry their parameter values, so no SQL
// text is ever made from values.  The lexer's own command and position are put back after
// every parse.
//
// Correlation: a subquery reads its enclosing query's current row through the outer operator
// (BindToAO) or the outer cursor (BindToCursor) it is bound with.  When bound to a cursor, the
// record the cursor's filter is testing (SetRecordBuffer) is swapped in as the cursor's record
// buffer for the run, and the cursor's own buffer is put back on every path.  The
// applicability check (CanEvaluateIn) builds the subquery's tree with the outer context given
// and, when that works, once more without any: a subquery that needs no outer row is
// uncorrelated and runs once, its result kept until the node goes; its IN answer for a value
// equal to the last one tested is taken from a cache.  A correlated
// subquery runs for every answer and frees its command and working tables right after it.
//
// Answers: the value of the first column of the first row; Exists: the result has a row; In:
// a locate of the value in the first column (case-sensitive; a NULL value is in no result, as
// it is in no list of values and matches no join key); Compare: the
// operator mirrored (the column on the left) and tried on the first column's values, texts
// case-sensitive: ANY is whether one satisfies it, ALL whether every one does.  A NULL on
// either side satisfies nothing, so ANY passes over NULL rows and ALL fails on them.  Over no
// rows ANY and ALL are both false.
//
// Ownership: the lexer and the query context are borrowed and must outlive the node (the
// statement's lexer does); outer cursors and operators are borrowed for the node's binding.
// One thread.
//
// Errors (ESDBException, Err::): kSubqueryFieldCount when a single-column subquery gives
// another number of columns, kSubqueryNoRows and kSubqueryManyRows when a scalar subquery has
// no row or more than one; errors of parsing and running the query pass through.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class ISDBQueryContext;
class TSDBLexer;
class TSDBSQLUnion;
class TSDBTable;

class TSDBExprNodeSubquery : public TSDBExprNode, public ISDBSubquery {
 public:
  // The query starts at the lexer's current token (SELECT); the lexer is left after it.
  // `single_column`: the result must have one column; `single_row`: exactly one row.
  TSDBExprNodeSubquery(bool single_column, bool single_row, ISDBQueryContext* query,
                       TSDBLexer& lexer);
  ~TSDBExprNodeSubquery() override;

  TSDBVariant& GetValue() override;
  void BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) override;
  void BindToCursor(TSDBLocalCursor* cursor, ISDBAO* op, TSDBLocalCursor* outer_cursor) override;
  void SetRecordBuffer(uint8_t* buffer, bool outer) override;
  // The first result column's type and size, from the query's tree built without running it.
  TSDBAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor) override;

  ISDBSubquery* AsSubquery() override { return this; }
  bool Exists() override;
  TSDBTruth In(const TSDBVariant& value) override;
  bool Compare(TSDBOperatorCode op, bool all, const TSDBVariant& value) override;

  // Whether the subquery runs again for every answer (until the applicability check clears it).
  bool Correlated() const { return reexecute_; }

  // Process-wide counts of subquery runs and of IN locates, for tests.
  static int64_t RunCount();
  static int64_t LocateCount();

 private:
  // A new command parsed from the query's start (the lexer's place is kept).
  std::unique_ptr<TSDBSQLUnion> Parse();
  // The first visible result field's type and size of the query's tree.
  void DescribeFirstColumn(TSDBAdvancedFieldType* type, int32_t* size);
  // Whether the query's conditions can all be placed with the given outer context.
  bool Applicable(ISDBAO* op, TSDBLocalCursor* cursor);
  // Makes sure a result is there (runs the query when correlated or not yet run) and checks
  // the column and row requirements.
  TSDBTable& Run();
  // After an answer: a correlated run's command and working tables go.
  void Done();

  bool single_column_;
  bool single_row_;
  ISDBQueryContext* query_;
  TSDBLexer& lexer_;
  int32_t start_command_;
  int32_t start_position_;
  TSDBLocalCursor* outer_cursor_ = nullptr;
  uint8_t* outer_buffer_ = nullptr;
  ISDBAO* outer_ao_ = nullptr;
  std::unique_ptr<TSDBSQLUnion> command_;
  TSDBVariant last_tested_;
  bool in_answer_ = false;
  bool in_answer_valid_ = false;
  // Whether the result's first column holds a NULL, once asked (-1: not yet) for this result.
  int8_t holds_null_ = -1;
  bool reexecute_ = true;
};

}  // namespace sdb
