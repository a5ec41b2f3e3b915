// TSDBTableReference: one item of a FROM clause, or a join of two of them.
//
// A base table (with an optional database file before it, an alias and a password), a join
// node (left and right references, join type, NATURAL, USING columns or ON condition), or a
// subquery (a query expression, which parses itself).  Joins nest to the left in the order
// written: MakeJoin turns a reference into a join node whose left operand is a copy of what it
// was.
//
// Ownership: a reference owns its operands, its USING list, its ON condition and its subquery.
// One thread.
//
// Declared beside the join operator that reads it; implemented beside the statements
// (engine/sql/table_reference.cpp), which own the subquery's parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdb {

class ISDBQueryContext;
class TSDBExpression;
class TSDBLexer;
class TSDBSQLUnion;

enum class TSDBTableReferenceKind : uint8_t { kBaseTable = 0, kJoin = 1, kSubquery = 2 };

enum class TSDBJoinType : uint8_t { kCross = 0, kInner = 1, kLeft = 2, kRight = 3, kFull = 4 };

class TSDBTableReference {
 public:
  TSDBTableReference();
  ~TSDBTableReference();
  TSDBTableReference(const TSDBTableReference&) = delete;
  TSDBTableReference& operator=(const TSDBTableReference&) = delete;

  // This reference becomes a join node: its former content (operands and subquery included)
  // moves into a new left operand; `right`, the join type, `on` and `using_columns` are taken.
  void MakeJoin(std::unique_ptr<TSDBTableReference> right, TSDBJoinType join_type,
                std::unique_ptr<TSDBExpression> on, std::vector<std::string> using_columns,
                bool natural);
  // This reference becomes a subquery parsed from the lexer's current token (SELECT or "(").
  void SetSubquery(TSDBLexer& lexer, ISDBQueryContext* query);

  TSDBTableReferenceKind Kind = TSDBTableReferenceKind::kBaseTable;
  std::string DatabaseName;  // a database file named before ".", else empty
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
  bool Natural = false;
  TSDBJoinType JoinType = TSDBJoinType::kCross;
  std::unique_ptr<TSDBTableReference> Left;
  std::unique_ptr<TSDBTableReference> Right;
  std::vector<std::string> UsingColumns;
  std::unique_ptr<TSDBExpression> OnCondition;
  std::unique_ptr<TSDBSQLUnion> Subquery;
};

}  // namespace sdb
