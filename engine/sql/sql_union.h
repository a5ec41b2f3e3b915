// TSDBSQLUnion: a query expression, the statement object of every query (a single SELECT is
// a query expression of one term), and of the subqueries of FROM clauses.
//
// The expression is kept as a tree of TSDBQueryExprNode; this build knows its one-term form:
// a query specification, or a query expression in parentheses ("(SELECT ...)", nested as deep
// as the lexer's nesting limit allows), followed by an optional ORDER BY for the whole
// statement.  A SELECT parses its own ORDER BY, so an ORDER BY after a closing parenthesis, or
// a second one after a lone SELECT's, is the statement's and decides the order.  The INTO of a
// lone SELECT becomes the statement's.  Set operators (UNION, EXCEPT, MINUS, INTERSECT) are
// left unparsed: the caller finds them where the expression ends.
//
// Errors (ESDBException, Err::): kQueryExpressionSelectExpected for an operand that does not
// start with SELECT or "("; kNestingTooDeep; those of TSDBSQLSelect and of ORDER BY.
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
  std::unique_ptr<TSDBQueryExprNode> ParseOperand();
  std::unique_ptr<TSDBAO> BuildNode(TSDBQueryExprNode& node, ISDBQueryContext* query,
                                    bool request_live, const TSDBOuterReferences& outer);

  std::unique_ptr<TSDBQueryExprNode> root_;
};

}  // namespace sdb
