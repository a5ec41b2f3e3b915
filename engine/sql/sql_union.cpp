/*
 * Parses a query expression into a tree of nodes and turns that tree into the operators that
 * produce its rows. Each precedence level has its own parsing method, and ParseSetOperation joins
 * what they return by rewriting the current node in place. The constructor parses, so root_ is set
 * before AllConditionsApplied or BuildOperatorTree walks the tree. Both walks recurse to the
 * SELECT terms and combine their answers on the way up.
 */
#include "engine/sql/sql_union.h"

#include <utility>

#include "engine/sql/ao/ao_union.h"
#include "engine/sql/sql_select.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

namespace {

using TT = TTokenType;

}  // namespace

// Defined here because the header only declares TSDBSQLSelect, and the unique_ptr to it needs the
// complete type.
TSDBQueryExprNode::TSDBQueryExprNode() = default;

TSDBQueryExprNode::~TSDBQueryExprNode() {
  // Operands are freed one after the other rather than by recursion: a long chain of set
  // operations is a deep tree.
  std::vector<std::unique_ptr<TSDBQueryExprNode>> pending;
  if (Left) pending.push_back(std::move(Left));
  if (Right) pending.push_back(std::move(Right));
  while (!pending.empty()) {
    // The node is freed at the end of this pass with both children already moved out, so its own
    // destructor finds nothing to collect and the call depth stays constant.
    std::unique_ptr<TSDBQueryExprNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->Left) pending.push_back(std::move(node->Left));
    if (node->Right) pending.push_back(std::move(node->Right));
  }
}

// The node object stays where it is and its old content moves into a new left child. With "a UNION
// b" in the node, adding EXCEPT c leaves an EXCEPT node whose left is the UNION of a and b and
// whose right is c. The old fields have to be moved out before the new ones are stored over them.
void TSDBQueryExprNode::MakeSetNode(TSDBQueryExprKind kind,
                                    std::unique_ptr<TSDBQueryExprNode> right,
                                    std::vector<std::string> columns, bool corresponding,
                                    bool all) {
  auto left = std::make_unique<TSDBQueryExprNode>();
  left->Kind = Kind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->CorrespondingColumns = std::move(CorrespondingColumns);
  left->Select = std::move(Select);
  Kind = kind;
  Left = std::move(left);
  Right = std::move(right);
  All = all;
  Corresponding = corresponding;
  CorrespondingColumns = std::move(columns);
}

TSDBSQLUnion::TSDBSQLUnion(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCursorCommand(lexer, query) {
  Parse();
}

TSDBSQLUnion::~TSDBSQLUnion() = default;

void TSDBSQLUnion::Parse() {
  root_ = ParseQueryExpression();
  ParseOrderBy();
  // Parentheses leave no node of their own, so a parenthesized single SELECT takes this branch
  // too.
  if (root_->Kind == TSDBQueryExprKind::kSelect) {
    const TSDBSQLSelect& select = *root_->Select;
    into_table_ = select.IntoTable();
    into_database_ = select.IntoDatabase();
    in_memory_ = select.InMemory();
    immediate_ = select.Immediate();
  }
}

// Terms are read whole before UNION or EXCEPT joins them: "a UNION b INTERSECT c" becomes UNION(a,
// INTERSECT(b, c)), and "a EXCEPT b EXCEPT c" becomes EXCEPT(EXCEPT(a, b), c).
std::unique_ptr<TSDBQueryExprNode> TSDBSQLUnion::ParseQueryExpression() {
  TSDBNestingScope levels(lexer_);
  std::unique_ptr<TSDBQueryExprNode> node = ParseTerm();
  while (AtWord(kUnion) || AtWord(kExcept) || AtWord(kMinus)) {
    // The loop itself does not recurse, but each operator makes the tree one node deeper on the
    // left, and BuildNode and AllConditionsApplied recurse down it.
    levels.Enter(token_);
    const TSDBQueryExprKind kind =
        AtWord(kUnion) ? TSDBQueryExprKind::kUnion : TSDBQueryExprKind::kExcept;
    ParseSetOperation(node, kind, &TSDBSQLUnion::ParseTerm);
  }
  return node;
}

std::unique_ptr<TSDBQueryExprNode> TSDBSQLUnion::ParseTerm() {
  TSDBNestingScope levels(lexer_);
  std::unique_ptr<TSDBQueryExprNode> node = ParseOperand();
  while (AtWord(kIntersect)) {
    levels.Enter(token_);
    ParseSetOperation(node, TSDBQueryExprKind::kIntersect, &TSDBSQLUnion::ParseOperand);
  }
  return node;
}

// Starts with the operator as the current token. `operand` parses only the next tighter level;
// further operators of the same level are left to the caller's loop, which makes them
// left-associative.
void TSDBSQLUnion::ParseSetOperation(std::unique_ptr<TSDBQueryExprNode>& node,
                                     TSDBQueryExprKind kind,
                                     std::unique_ptr<TSDBQueryExprNode> (TSDBSQLUnion::*operand)()) {
  ExpectNextToken({}, Err::kNone, nullptr);
  const bool all = AtWord(kAll);
  if (all) ExpectNextToken({}, Err::kNone, nullptr);
  const bool corresponding = AtWord(kCorresponding);
  std::vector<std::string> columns;
  if (corresponding) {
    ExpectNextToken({}, Err::kNone, nullptr);
    if (AtWord(kBy)) {
      ExpectNextToken({}, Err::kNone, nullptr);
      if (!AtType(TT::tktLeftParenthesis)) RaiseExpected(Err::kCorrespondingOpenExpected, "(");
      ExpectNextToken({}, Err::kNone, nullptr);
      ParseNameList(columns);
      if (AtType(TT::tktRightParenthesis)) ExpectNextToken({}, Err::kNone, nullptr);
    }
  }
  // The right operand is parsed before MakeSetNode runs, so `node` is still the old left operand
  // if that parse raises.
  node->MakeSetNode(kind, (this->*operand)(), std::move(columns), corresponding, all);
}

std::unique_ptr<TSDBQueryExprNode> TSDBSQLUnion::ParseOperand() {
  TSDBNestingScope level(lexer_);
  level.Enter(token_);
  if (AtType(TTokenType::tktLeftParenthesis)) {
    ExpectNextToken({}, Err::kNone, nullptr);
    std::unique_ptr<TSDBQueryExprNode> node = ParseQueryExpression();
    // GetNextToken may find the end here, since a command can finish with the parenthesis.
    if (AtType(TTokenType::tktRightParenthesis)) GetNextToken();
    return node;
  }
  if (!AtWord(kSelect))
    RaiseExpected(Err::kQueryExpressionSelectExpected, "SELECT");
  auto node = std::make_unique<TSDBQueryExprNode>();
  node->Select = std::make_unique<TSDBSQLSelect>(lexer_, query_);
  // The SELECT has advanced the shared lexer by itself; token_ must be reloaded for the callers to
  // see the set operator, parenthesis or ORDER BY that follows.
  GetCurrentToken();
  return node;
}

bool TSDBSQLUnion::AllConditionsApplied() { return AllConditionsApplied(*root_); }

// False as soon as one SELECT answers false; the right operand is then not asked.
bool TSDBSQLUnion::AllConditionsApplied(const TSDBQueryExprNode& node) {
  if (node.Kind == TSDBQueryExprKind::kSelect) return node.Select->AllConditionsApplied();
  return AllConditionsApplied(*node.Left) && AllConditionsApplied(*node.Right);
}

// `request_live` reaches only a root that is a single SELECT, because operands of a set operation
// are always asked for live results. Left and right keep their order, which matters for EXCEPT.
std::unique_ptr<TSDBAO> TSDBSQLUnion::BuildNode(TSDBQueryExprNode& node, ISDBQueryContext* query,
                                                bool request_live,
                                                const TSDBOuterReferences& outer) {
  if (node.Kind == TSDBQueryExprKind::kSelect)
    return node.Select->BuildOperatorTree(query, request_live, outer);
  std::unique_ptr<TSDBAO> left = BuildNode(*node.Left, query, true, outer);
  std::unique_ptr<TSDBAO> right = BuildNode(*node.Right, query, true, outer);
  const TSDBSetOperation operation = node.Kind == TSDBQueryExprKind::kUnion
                                         ? TSDBSetOperation::kUnion
                                     : node.Kind == TSDBQueryExprKind::kExcept
                                         ? TSDBSetOperation::kExcept
                                         : TSDBSetOperation::kIntersect;
  TSDBFields columns;
  for (const std::string& name : node.CorrespondingColumns) {
    TSDBSelectListItem item;
    item.ColumnName = name;
    columns.Add(item);
  }
  // The list is passed only for CORRESPONDING BY with names. Plain CORRESPONDING passes its flag
  // with a null list, and without the word the flag is false as well.
  const bool by_list = node.Corresponding && !node.CorrespondingColumns.empty();
  return std::make_unique<TSDBAOUnion>(std::move(left), std::move(right), operation,
                                       node.Corresponding, !node.All,
                                       by_list ? &columns : nullptr);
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
