/*
 * Changes a table reference node in place into a join or a subquery. A join moves the node's
 * present contents into a new left child, so repeated joins on one node grow a left-deep tree: a,
 * then b, then c gives ((a, b), c), with the caller still holding the root.
 */
#include "engine/sql/ao/table_reference.h"

#include <utility>

#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_union.h"

namespace sdb {

TSDBTableReference::TSDBTableReference() = default;

TSDBTableReference::~TSDBTableReference() = default;

void TSDBTableReference::MakeJoin(std::unique_ptr<TSDBTableReference> right,
                                  TSDBJoinType join_type, std::unique_ptr<TSDBExpression> on,
                                  std::vector<std::string> using_columns, bool natural) {
  auto left = std::make_unique<TSDBTableReference>();
  left->Kind = Kind;
  left->DatabaseName = std::move(DatabaseName);
  left->TableName = std::move(TableName);
  left->Alias = std::move(Alias);
  left->Password = std::move(Password);
  left->InMemory = InMemory;
  left->Natural = Natural;
  left->JoinType = JoinType;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->UsingColumns = std::move(UsingColumns);
  left->OnCondition = std::move(OnCondition);
  left->Subquery = std::move(Subquery);
  // A moved-from std::string has an unspecified value, so each is cleared; the moved unique_ptrs
  // are already null, which leaves the join node without a Subquery.
  DatabaseName.clear();
  TableName.clear();
  Alias.clear();
  Password.clear();
  InMemory = false;
  Kind = TSDBTableReferenceKind::kJoin;
  Left = std::move(left);
  Right = std::move(right);
  JoinType = join_type;
  Natural = natural;
  UsingColumns = std::move(using_columns);
  OnCondition = std::move(on);
}

void TSDBTableReference::SetSubquery(TSDBLexer& lexer, ISDBQueryContext* query) {
  Kind = TSDBTableReferenceKind::kSubquery;
  Subquery = std::make_unique<TSDBSQLUnion>(lexer, query);
}

}  // namespace sdb
