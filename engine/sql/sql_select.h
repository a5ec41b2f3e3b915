// TSDBSQLSelect: one query block, SELECT ... FROM ... [WHERE] [GROUP BY] [HAVING]
// [ORDER BY], parsed from the lexer and built into a tree of relational operators at each
// execution.
//
// Grammar, in the order the parser takes the clauses (errors by catalogue name):
//   SELECT (kSelectBlank for an empty command, kSelectExpected for another token)
//   [ALL | DISTINCT]
//   [TOP n [, m]]  n and m integers of at most 32 bits (kTopCountExpected, kTopStartExpected)
//   select list: items separated by ","; an item is "*", "t.*", or a value expression
//     (kSelectItemExpected) with an optional alias: AS name (kSelectAliasExpected), or a
//     word, quoted or bracketed name written directly after it.  "*" may stand beside other
//     items ("*, a + b AS s", "a, *"): no item is lost.
//   [INTO [MEMORY [IMMEDIATE]] [database "."] table]  (kIntoTableExpected,
//     kIntoDatabaseTableExpected)
//   FROM table references separated by "," (kFromExpected, kFromTableExpected,
//     kFromNextTableExpected, kFromFirstReference, kFromLaterReference); a reference is
//     "(" reference [")"] [alias] (kInnerTableExpected), a subquery, or [MEMORY]
//     [database "."] table [alias] [PASSWORD 'text'] (kPasswordExpected), followed by joins:
//     CROSS | NATURAL [INNER | LEFT | RIGHT | FULL] [OUTER] | INNER | LEFT [OUTER] | RIGHT
//     [OUTER] | FULL [OUTER], then JOIN (kJoinExpected) and a reference (kJoinTableExpected),
//     then ON condition or USING "(" names ")" (kUsingOpenExpected)
//   [WHERE condition] [GROUP BY columns (kGroupByExpected)] [HAVING condition] [ORDER BY ...]
// A rule that needs another token at the end of the command raises kCommandEndedEarly.
// References nest no deeper than the lexer's nesting limit (kNestingTooDeep).  WHERE and
// HAVING conditions resolve select-list aliases of plain columns.
//
// The operator tree (BuildOperatorTree): the FROM table's operator (or a FROM subquery's
// tree); a projection under the grouping when a computed item's alias is a GROUP BY column, or
// over a bare table with computed items; WHERE pushed down; the grouping operator with the
// select list and HAVING; TOP; the select list with DISTINCT on the top operator; ORDER BY;
// and, without a live result asked for, a projection over a bare table.  A condition that no
// operator can take raises kWhereNotApplicable / kHavingNotApplicable.  The select list's
// expressions move into the operators, so a statement builds its tree once.  A FROM list of
// several tables is joined left to right (TSDBAOJoin), each table on the equalities WHERE has
// between it and the tables before it, else as a cross join; a join reference becomes a join
// operator keyed by NATURAL, USING or its ON equalities.
//
// Ownership: the statement owns its select list, references and conditions; one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao/table_reference.h"
#include "engine/sql/sql_cursor_command.h"

namespace sdb {

class TSDBExpression;

class TSDBSQLSelect : public TSDBSQLCursorCommand {
 public:
  // Parses one query block from the current token (SELECT); parsing stops at the
  // first token no clause takes, which is left current.
  TSDBSQLSelect(TSDBLexer& lexer, ISDBQueryContext* query);
  ~TSDBSQLSelect() override;

  void Parse() override;
  bool AllConditionsApplied() override;
  std::unique_ptr<TSDBAO> BuildOperatorTree(ISDBQueryContext* query, bool request_live,
                                            const TSDBOuterReferences& outer) override;

  bool Distinct() const { return distinct_; }
  int32_t TopCount() const { return top_count_; }  // -1: no TOP
  int32_t TopStart() const { return top_start_; }  // -1: no second number
  bool SelectAll() const { return select_all_; }   // the list is "*" alone
  const std::vector<TSDBSelectListItem>& Items() const { return items_; }
  const std::vector<std::unique_ptr<TSDBTableReference>>& Tables() const { return tables_; }
  const TSDBExpression* Where() const { return where_.get(); }
  const TSDBFields& GroupFields() const { return group_fields_; }
  const TSDBExpression* Having() const { return having_.get(); }

 private:
  void ParseSelectList();
  // The current token is a bare column name (a plain word) that ends its item: followed by
  // ",", FROM, INTO or the end.  Such an item needs no value parse.
  bool AtPlainColumn() const;
  void ParseInto();
  void ParseFrom();
  // A reference and the joins after it, or none when the current token starts none.
  std::unique_ptr<TSDBTableReference> ParseTableReference();
  void ParseJoins(TSDBTableReference& reference);
  // A condition after WHERE, ON or HAVING, from the token after the word.
  std::unique_ptr<TSDBExpression> ParseConditionAfterWord();
  std::unique_ptr<TSDBAO> BuildReference(TSDBTableReference& reference, ISDBQueryContext* query,
                                         const TSDBOuterReferences& outer);
  // A reference as one input of a join: a FROM subquery shows only its select list.
  std::unique_ptr<TSDBAO> BuildJoinOperand(TSDBTableReference& reference,
                                           ISDBQueryContext* query,
                                           const TSDBOuterReferences& outer);
  // The join operator of a join reference, its keys from NATURAL, USING, ON (or its operand
  // joins' ON) and, for an inner join, WHERE.
  std::unique_ptr<TSDBAO> BuildJoin(TSDBTableReference& reference, ISDBQueryContext* query,
                                    const TSDBOuterReferences& outer);
  // What is left of the ON conditions goes to the operators of `tree` that can take it; what
  // none can raises kWhereNotApplicable.
  void CheckOnConditionsPlaced(TSDBTableReference& reference, TSDBAO& tree,
                               const TSDBOuterReferences& outer);
  void ResolveOnAliases(TSDBTableReference& reference, int32_t highest);

  bool distinct_ = false;
  int32_t top_count_ = -1;
  int32_t top_start_ = -1;
  bool select_all_ = false;
  std::vector<TSDBSelectListItem> items_;
  std::vector<std::unique_ptr<TSDBTableReference>> tables_;
  std::unique_ptr<TSDBExpression> where_;
  TSDBFields group_fields_;
  std::unique_ptr<TSDBExpression> having_;
  bool unplaced_subquery_condition_ = false;
};

}  // namespace sdb
