#include "engine/sql/sql_union.h"

#include <utility>

#include "engine/sql/sql_select.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBQueryExprNode::TSDBQueryExprNode() = default;

TSDBQueryExprNode::~TSDBQueryExprNode() = default;

TSDBSQLUnion::TSDBSQLUnion(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCursorCommand(lexer, query) {
  Parse();
}

TSDBSQLUnion::~TSDBSQLUnion() = default;

void TSDBSQLUnion::Parse() {
  root_ = ParseQueryExpression();
  ParseOrderBy();
  if (root_->Kind == TSDBQueryExprKind::kSelect) {
    const TSDBSQLSelect& select = *root_->Select;
    into_table_ = select.IntoTable();
    into_database_ = select.IntoDatabase();
    in_memory_ = select.InMemory();
    immediate_ = select.Immediate();
  }
}

std::unique_ptr<TSDBQueryExprNode> TSDBSQLUnion::ParseQueryExpression() { return ParseOperand(); }

std::unique_ptr<TSDBQueryExprNode> TSDBSQLUnion::ParseOperand() {
  TSDBNestingScope level(lexer_);
  level.Enter(token_);
  if (AtType(TTokenType::tktLeftParenthesis)) {
    ExpectNextToken({}, Err::kNone, nullptr);
    std::unique_ptr<TSDBQueryExprNode> node = ParseQueryExpression();
    if (AtType(TTokenType::tktRightParenthesis)) GetNextToken();
    return node;
  }
  if (!AtWord(ReservedWordId("SELECT")))
    RaiseExpected(Err::kQueryExpressionSelectExpected, "SELECT");
  auto node = std::make_unique<TSDBQueryExprNode>();
  node->Select = std::make_unique<TSDBSQLSelect>(lexer_, query_);
  GetCurrentToken();
  return node;
}

bool TSDBSQLUnion::AllConditionsApplied() {
  return root_->Kind != TSDBQueryExprKind::kSelect || root_->Select->AllConditionsApplied();
}

std::unique_ptr<TSDBAO> TSDBSQLUnion::BuildNode(TSDBQueryExprNode& node, ISDBQueryContext* query,
                                                bool request_live,
                                                const TSDBOuterReferences& outer) {
  return node.Select->BuildOperatorTree(query, request_live, outer);
}

std::unique_ptr<TSDBAO> TSDBSQLUnion::BuildOperatorTree(ISDBQueryContext* query,
                                                        bool request_live,
                                                        const TSDBOuterReferences& outer) {
  query_context_ = query;
  std::unique_ptr<TSDBAO> tree = BuildNode(*root_, query, request_live, outer);
  ApplySortOrder(*tree);
  return tree;
}

}  // namespace sdb
