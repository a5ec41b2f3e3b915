// TSDBSQLUnion: a query expression, the statement object of every query (a single SELECT is
// a query expression of one term), and of the subqueries of FROM clauses and conditions.
//
// The expression is kept as a tree of TSDBQueryExprNode.  Grammar (left-associative,
// INTERSECT binding tighter than UNION, EXCEPT and MINUS, which are one operation):
//   expression := term { (UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING [BY "(" names [")"]]]
//                        term }
//   term       := operand { INTERSECT [ALL] [CORRESPONDING [BY ...]] operand }
//   operand    := "(" expression [")"] | a SELECT
// followed by an optional ORDER BY for the whole statement.  A SELECT parses its own ORDER
// BY, so an ORDER BY after the last SELECT of "a UNION b ORDER BY x" belongs to b; only one
// that follows a closing parenthesis (or a lone SELECT's own) is the statement's and sorts the
// whole result.  The INTO of a lone SELECT becomes the statement's; those of the terms of a
// set operation are not used.  Parentheses, operands and set operators each take a nesting
// level of the lexer, so an expression is at most kMaxNestingDepth deep.
//
// The operator tree: a SELECT's own tree, or for a set operation both operands' trees (asked
// for live results: a bare table is read in place) under a TSDBAOUnion; then the statement's
// ORDER BY.  The set operator opens its inputs only when the statement opens the tree, after
// the read locks are taken.
//
// Errors (ESDBException, Err::): kQueryExpressionSelectExpected for an operand that does not
// start with SELECT or "("; kCorrespondingOpenExpected for CORRESPONDING BY without "(";
// kNestingTooDeep; those of TSDBSQLSelect, of ORDER BY and of TSDBAOUnion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_cursor_command.h"

namespace sdb {

class TSDBSQLSelect;

enum class TSDBQueryExprKind : uint8_t { kSelect = 0, kUnion = 1, kExcept = 2, kIntersect = 3 };

// One node of a query expression: a SELECT term, or a set operation of two operands.
class TSDBQueryExprNode {
 public:
  TSDBQueryExprNode();
  ~TSDBQueryExprNode();
  TSDBQueryExprNode(const TSDBQueryExprNode&) = delete;
  TSDBQueryExprNode& operator=(const TSDBQueryExprNode&) = delete;

  TSDBQueryExprKind Kind = TSDBQueryExprKind::kSelect;
  std::unique_ptr<TSDBQueryExprNode> Left;
  std::unique_ptr<TSDBQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::vector<std::string> CorrespondingColumns;
  std::unique_ptr<TSDBSQLSelect> Select;  // kind kSelect

  // The node becomes a set operation of `kind` whose left operand is what the node was and
  // whose right operand is `right`.
  void MakeSetNode(TSDBQueryExprKind kind, std::unique_ptr<TSDBQueryExprNode> right,
                   std::vector<std::string> columns, bool corresponding, bool all);
};

class TSDBSQLUnion : public TSDBSQLCursorCommand {
 public:
  // Parses a query expression from the current token, then an optional ORDER BY.
  TSDBSQLUnion(TSDBLexer& lexer, ISDBQueryContext* query);
  ~TSDBSQLUnion() override;

  void Parse() override;
  bool AllConditionsApplied() override;
  std::unique_ptr<TSDBAO> BuildOperatorTree(ISDBQueryContext* query, bool request_live,
                                            const TSDBOuterReferences& outer) override;

  const TSDBQueryExprNode& Root() const { return *root_; }

 private:
  std::unique_ptr<TSDBQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TSDBQueryExprNode> ParseTerm();
  std::unique_ptr<TSDBQueryExprNode> ParseOperand();
  // After a set operator: [ALL] [CORRESPONDING [BY "(" names [")"]]], then `operand` parses
  // the right operand and `node` becomes the operation.
  void ParseSetOperation(std::unique_ptr<TSDBQueryExprNode>& node, TSDBQueryExprKind kind,
                         std::unique_ptr<TSDBQueryExprNode> (TSDBSQLUnion::*operand)());
  static bool AllConditionsApplied(const TSDBQueryExprNode& node);
  std::unique_ptr<TSDBAO> BuildNode(TSDBQueryExprNode& node, ISDBQueryContext* query,
                                    bool request_live, const TSDBOuterReferences& outer);

  std::unique_ptr<TSDBQueryExprNode> root_;
};

}  // namespace sdb
