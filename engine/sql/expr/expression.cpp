/*
 * Turns SQL text or locate keys into an expression tree, evaluates it, and moves parts of it to
 * where they can filter earlier. The entry points that make a tree set the root, binding connects
 * its field nodes to columns and buffers, and evaluation then asks the root for its value.
 * Push-down hands operands of a root AND to relational operators for good, while an index scan
 * borrows them: the nodes it replaces move to a side list and return to their old places
 * afterwards. Code that changes the tree for good drops the kept search plan.
 */
#include "engine/sql/expr/expression.h"

#include <algorithm>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_comparison.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expr_node_string_function.h"
#include "engine/sql/expr/expression_parser.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb {

namespace {

using C = TSDBOperatorCode;

ISDBSubqueryFactory* g_subquery_factory = nullptr;

// Both tests are needed: the code selects the operator, and AsBoolean confirms the node class
// whose operand list the callers edit directly.
bool IsAndNode(const TSDBExprNode* node) {
  return node != nullptr && node->OperatorCode == C::kAnd && node->AsBoolean() != nullptr;
}

// Comparisons, IS [NOT] NULL and BETWEEN: the conditions an index can serve.
bool IsScanCandidate(const TSDBExprNode* node) {
  if (node == nullptr) return false;
  if (node->AsComparison() != nullptr) return true;
  return node->AsBoolean() != nullptr &&
         (node->OperatorCode == C::kIsNull || node->OperatorCode == C::kIsNotNull ||
          node->OperatorCode == C::kBetween || node->OperatorCode == C::kLike);
}

// The result is null for a null cursor and for a cursor of another class, so an absent outer
// cursor passes through BindToCursor as null.
TSDBLocalCursor* LocalCursor(TSDBCursor* cursor) { return dynamic_cast<TSDBLocalCursor*>(cursor); }

// The cast is unchecked, so the node must be a field reference. ExtractJoinEqualities passes only
// operands of a node that IsJoinEquality accepted.
TSDBSelectListItem FieldItem(const TSDBExprNode* node) {
  const auto& field = static_cast<const TSDBExprNodeField&>(*node);
  TSDBSelectListItem item;
  item.TableName = field.Qualifier;
  item.ColumnName = field.FieldName;
  return item;
}

// The comparison of a locate: the field with a constant holding a copy of `value` (null: NULL).
std::unique_ptr<TSDBExprNode> LocateComparison(TSDBLocalCursor* cursor, std::string_view name,
                                               C code, const TSDBVariant* value,
                                               bool case_insensitive, bool partial) {
  auto field = std::make_unique<TSDBExprNodeField>(cursor, "", name);
  auto constant = std::make_unique<TSDBExprNodeConst>(true, false);
  // Without a value the constant stays as constructed, which is how a null key pointer comes to
  // mean NULL.
  if (value != nullptr) constant->Value.Assign(*value, true);
  return std::make_unique<TSDBExprNodeComparison>(code, case_insensitive, partial, false,
                                                  std::move(field), std::move(constant));
}

}  // namespace

void SetSubqueryFactory(ISDBSubqueryFactory* factory) { g_subquery_factory = factory; }

ISDBSubqueryFactory* SubqueryFactory() { return g_subquery_factory; }

// --- Construction --------------------------------------------------------------------------------

std::unique_ptr<TSDBExpression> TSDBExpression::CreateWithRoot(NodePtr root) {
  // Only the root is set. Cursor, Query and the option flags keep their defaults, because the
  // nodes already received their comparison options when they were made.
  auto expression = std::make_unique<TSDBExpression>();
  expression->Root = std::move(root);
  return expression;
}

TSDBExpression::~TSDBExpression() = default;

// The kept plan and the lists of taken nodes describe the tree being freed, so they go with it.
// Cursor, Query and the options survive, which is why ParseFilter and the Build methods set them
// again after calling this.
void TSDBExpression::Clear() {
  kept_plan_.reset();
  Root.reset();
  taken_.clear();
  order_.clear();
}

// --- Making the tree -----------------------------------------------------------------------------

void TSDBExpression::ParseCondition(ISDBQueryContext* query, TSDBLexer& lexer) {
  Clear();
  Parse(query, lexer, Err::kConditionWithoutToken, &TSDBExpressionParser::Condition);
  // Flattening comes before preparing and before any push-down. ScanCandidates,
  // PushConditionsWithin and ExtractJoinEqualities look only at the direct operands of the root
  // AND, so a term left inside a nested AND would not be offered by itself.
  FlattenAnd();
  if (Cursor != nullptr && Root) Root->Prepare();
}

void TSDBExpression::ParseValue(ISDBQueryContext* query, TSDBLexer& lexer) {
  Parse(query, lexer, Err::kValueWithoutToken, &TSDBExpressionParser::ValueExpression);
}

void TSDBExpression::Parse(ISDBQueryContext* query, TSDBLexer& lexer, Err no_token,
                           NodePtr (TSDBExpressionParser::*rule)()) {
  Query = query;
  Lexer = &lexer;
  RefreshToken();
  // On this early exit the current token is already the expression's own copy, since PointAt
  // switches to it when the lexer has no token. The guard below is therefore not needed yet.
  if (CurrentToken().TokenType == TTokenType::tktNone)
    SdbRaiseFmt(no_token, "Unexpected end of SQL command found at line %d, column %d",
                {CurrentToken().LineNum, CurrentToken().ColumnNum});
  TSDBExpressionParser parser(*this);
  // The current token stops pointing into the lexer when the parse ends, however it ends.
  struct StepCount {
    // The destructor also runs when a rule raises, so the step count is recorded and the token
    // detached on errors too. The object is declared after the parser it refers to and so is
    // destroyed before it.
    TSDBExpression& e;
    const TSDBExpressionParser& parser;
    ~StepCount() {
      e.parse_steps_ = parser.Steps();
      e.KeepOwnToken();
    }
  } count{*this, parser};
  kept_plan_.reset();
  // If the rule raises, the assignment does not happen and Root keeps what it held before. After
  // ParseCondition, which clears first, that is no root.
  Root = (parser.*rule)();
}

void TSDBExpression::ParseFilter(TSDBLocalCursor* cursor, std::string_view text,
                                 bool case_insensitive, bool partial_compare) {
  Clear();
  // The cursor and both options are set before parsing because the parser gives them to the nodes
  // as it makes them, and ParseCondition prepares the tree only if it finds a cursor.
  Cursor = cursor;
  CaseInsensitive = case_insensitive;
  PartialCompare = partial_compare;
  TSDBLexer lexer{std::string(text), nullptr};
  if (lexer.GetCommandCount() == 0) SdbRaise(Err::kBlankSqlCommand);
  lexer.NextCommand();
  // The lexer goes when this call returns: nothing may keep it.
  struct Reset {
    // Declared after the lexer, so it runs while the lexer still exists, on success and on error
    // alike. Otherwise Lexer would point to a dead local, and a later parse of a statement would
    // still refuse subqueries.
    TSDBExpression& e;
    ~Reset() {
      e.Lexer = nullptr;
      e.subqueries_allowed_ = true;
    }
  } reset{*this};
  subqueries_allowed_ = false;
  ParseCondition(nullptr, lexer);
}

void TSDBExpression::BuildLocate(TSDBLocalCursor* cursor, std::string_view field_names,
                                 const std::vector<const TSDBVariant*>& key_values,
                                 bool case_insensitive, bool partial_compare) {
  Clear();
  Cursor = cursor;
  KeepNullCodes = false;
  std::vector<std::string> names;
  SplitNameList(names, field_names);
  // Names and values pair up by position: "A;B" with two values gives A = first AND B = second.
  // The check must come before the loop, which indexes key_values by the position of the name.
  if (names.size() != key_values.size())
    SdbRaiseFmt(Err::kLocateCountMismatch,
                "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                {static_cast<int>(names.size()), static_cast<int>(key_values.size())});
  if (names.size() == 1) {
    Root = LocateComparison(cursor, names[0], C::kEqual, key_values[0], case_insensitive,
                            partial_compare);
  } else {
    // Two or more names share one flat AND, so each comparison is a direct operand that an index
    // scan can take on its own, and FlattenAnd is not needed here.
    auto all = std::make_unique<TSDBExprNodeBoolean>(C::kAnd, true, false);
    for (size_t i = 0; i < names.size(); ++i)
      all->AddOperand(LocateComparison(cursor, names[i], C::kEqual, key_values[i], case_insensitive,
                                       partial_compare));
    Root = std::move(all);
  }
  if (Cursor != nullptr) Root->Prepare();
}

void TSDBExpression::BuildFieldComparison(TSDBLocalCursor* cursor, std::string_view field_name,
                                          TSDBOperatorCode operator_code,
                                          const TSDBVariant& value) {
  Clear();
  Cursor = cursor;
  KeepNullCodes = false;
  Root = LocateComparison(cursor, field_name, operator_code, &value, false, false);
  if (Cursor != nullptr) Root->Prepare();
}

void TSDBExpression::FlattenAnd() {
  if (!IsAndNode(Root.get())) return;
  // The list is read again at every step: nested operands join its end and are examined in
  // their turn.
  auto& operands = Root->Operands;
  // The index advances only past operands that are not ANDs, since an erase brings the next
  // operand to the same position. With (a AND b) AND c the list [AND(a, b), c] becomes [c, a, b];
  // the order of terms can change, their conjunction does not.
  for (size_t i = 0; i < operands.size();) {
    if (!IsAndNode(operands[i].get())) {
      ++i;
      continue;
    }
    // The nested node is moved into a local first, because the erase and the appends shift or
    // reallocate the list it stood in.
    NodePtr nested = std::move(operands[i]);
    operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(i));
    for (NodePtr& operand : nested->Operands) operands.push_back(std::move(operand));
    nested->Operands.clear();
  }
}

// --- Token helpers -------------------------------------------------------------------------------

void TSDBExpression::PointAt(const TToken* found) {
  if (found != nullptr) {
    current_ = found;
    return;
  }
  // Past the end only the type changes: errors name the place of the last token read.
  KeepOwnToken();
  own_token_.TokenType = TTokenType::tktNone;
}

void TSDBExpression::KeepOwnToken() {
  // Copying happens only while the token still lies in the lexer. When the expression already uses
  // its own copy there is nothing to save, so repeated calls are harmless.
  if (current_ != &own_token_) own_token_ = *current_;
  current_ = &own_token_;
}

void TSDBExpression::RefreshToken() { PointAt(Lexer->PeekCurrentToken()); }

bool TSDBExpression::NextToken() {
  Lexer->MoveNext();
  RefreshToken();
  // PointAt selects own_token_ only when the lexer has no token left, so comparing addresses tells
  // whether the advance found one.
  return current_ != &own_token_;
}

int32_t TSDBExpression::SavePosition() const { return Lexer->GetPosition(); }

void TSDBExpression::RestorePosition(int32_t position) {
  // Moving the lexer leaves current_ at the token read before, so it must be refreshed. A parser
  // alternative that gives up relies on this pair to start the next one from the same token.
  Lexer->SetPositionOnly(position);
  RefreshToken();
}

bool TSDBExpression::NextTokenChecked(std::initializer_list<TTokenType> allowed, bool raise) {
  // The lexer has moved on even when the answer is false, so a caller that passes raise as false
  // and wants to try something else must restore a position it saved beforehand.
  if (!NextToken()) {
    if (raise)
      SdbRaiseFmt(Err::kUnexpectedEndOfCommand,
                  "Unexpected end of SQL command found at line %d, column %d",
                  {CurrentToken().LineNum, CurrentToken().ColumnNum});
    return false;
  }
  if (allowed.size() == 0 ||
      std::find(allowed.begin(), allowed.end(), CurrentToken().TokenType) != allowed.end())
    return true;
  if (raise)
    SdbRaiseFmt(Err::kUnexpectedToken, "Unexpected token '%s' found at line %d, column %d",
                {CurrentToken().Text, CurrentToken().LineNum, CurrentToken().ColumnNum});
  return false;
}

// --- Evaluation ----------------------------------------------------------------------------------

TSDBVariant* TSDBExpression::GetValue(bool keep_null) {
  if (!Root) return nullptr;
  TSDBVariant& value = Root->GetValue();
  // This writes into the node's own value, so the NULL is lost to whoever reads that value before
  // the next evaluation.
  if (!keep_null && value.IsNull()) value.SetAsBoolean(false);
  return &value;
}

bool TSDBExpression::GetAsBoolean() {
  // A comparison that yields NULL therefore rejects the record just as false does. Null is
  // returned only for a missing root, which is an error here rather than a condition that accepts
  // everything.
  TSDBVariant* value = GetValue(false);
  if (value == nullptr) SdbRaise(Err::kExpressionWithoutRoot);
  return value->GetAsBoolean();
}

bool TSDBExpression::IsAggregated() const { return Root && Root->IsAggregated(); }

void TSDBExpression::ResetAggregates() {
  if (Root) Root->ResetAggregate();
}

void TSDBExpression::Accumulate() {
  if (Root) Root->Accumulate();
}

TSDBAdvancedFieldType TSDBExpression::GetDataType() const {
  return Root ? Root->GetDataType() : TSDBAdvancedFieldType::kUnknown;
}

int32_t TSDBExpression::GetDataSize() const { return Root ? Root->GetDataSize() : 0; }

int32_t TSDBExpression::GetExtraSize() const { return Root ? Root->GetExtraSize() : 0; }

// --- Binding -------------------------------------------------------------------------------------

void TSDBExpression::BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) {
  if (!Root) return;
  // Binding comes before preparing, because the nodes' types can depend on the fields they are
  // bound to. SetRecordBuffer relies on this having been done.
  Root->BindToAO(first, second, cursor);
  Root->Prepare();
}

void TSDBExpression::BindToCursor(TSDBCursor& cursor, ISDBAO* op, TSDBCursor* outer_cursor) {
  if (!Root) return;
  Root->BindToCursor(LocalCursor(&cursor), op, LocalCursor(outer_cursor));
  Root->Prepare();
}

void TSDBExpression::RefreshBinding(uint8_t* buffer) {
  if (!Root) return;
  // Only references to the inner row are switched, as the outer flag is false; those to an
  // enclosing query keep the buffer they have.
  Root->SetRecordBuffer(buffer, false);
  Root->Prepare();
}

void TSDBExpression::SetRecordBuffer(uint8_t* buffer, bool outer) {
  // Called for every record a search reads; a buffer changes no type, so the tree (prepared
  // when it was bound) is not prepared again.
  if (Root) Root->SetRecordBuffer(buffer, outer);
}

void TSDBExpression::SetRecordBuffer(const uint8_t* buffer) {
  // Field nodes only read the buffer.
  SetRecordBuffer(const_cast<uint8_t*>(buffer), false);
}

// --- Inspection ----------------------------------------------------------------------------------

bool TSDBExpression::IsEmpty() const {
  // The class test matters because constants and field references also have no operands, yet are
  // complete expressions. Only an operator node left without operands, such as an AND whose terms
  // were all taken by a scan, counts as empty.
  return !Root || (Root->Operands.empty() &&
                   dynamic_cast<const TSDBExprNodeBoolean*>(Root.get()) != nullptr);
}

namespace {
bool HasSubquery(const TSDBExprNode* node) {
  if (node == nullptr) return false;
  if (node->AsSubquery() != nullptr) return true;
  for (const auto& operand : node->Operands)
    if (HasSubquery(operand.get())) return true;
  return false;
}
}  // namespace

bool TSDBExpression::MayRunQueries() const { return HasSubquery(Root.get()); }

bool TSDBExpression::IsField() const {
  return dynamic_cast<const TSDBExprNodeField*>(Root.get()) != nullptr;
}

bool TSDBExpression::ScanCandidateOnField(
    const std::function<bool(std::string_view)>& leads) const {
  // The planner asks about the same candidates that the extraction uses, so a field inside an OR
  // or in a computed operand does not count. For qty * 2 = 10 the operand is a product, not a
  // field, and the answer is false.
  for (const TSDBExprNode* candidate : ScanCandidates())
    for (const auto& operand : candidate->Operands)
      if (const auto* field = dynamic_cast<const TSDBExprNodeField*>(operand.get());
          field != nullptr && leads(field->FieldName))
        return true;
  return false;
}

void TSDBExpression::GetFieldName(std::string& qualifier, std::string& name) const {
  const auto* field = dynamic_cast<const TSDBExprNodeField*>(Root.get());
  if (field == nullptr) SdbRaise(Err::kNodeNotField);
  qualifier = field->Qualifier;
  name = field->FieldName;
}

void TSDBExpression::ResolveSelectAliases(const std::vector<TSDBSelectListItem>& items,
                                          int32_t highest_index, bool columns_first) {
  if (Root) Root->ResolveSelectAliases(items, highest_index, columns_first);
}

namespace {
void SettleAliases(TSDBExprNode* node, std::initializer_list<ISDBAO*> scopes, bool mark) {
  if (node == nullptr) return;
  if (TSDBExprNodeField* field = node->AsField(); field != nullptr && field->HasAliasTarget) {
    // The note is cleared whichever way the name is settled, so a second call does not decide it
    // again against other scopes.
    field->HasAliasTarget = false;
    bool column = false;
    // The lookup is by bare name, and one scope that has the column is enough. For SELECT price AS
    // p, a condition on p keeps p if a scope has a column p; otherwise the reference is rewritten
    // to price with its qualifier.
    for (ISDBAO* scope : scopes)
      if (scope != nullptr && scope->FindFields(field->FieldName, "", false, nullptr, true) > 0)
        column = true;
    if (column) {
      field->ReadsInputColumn = mark;
    } else if (!field->AliasFieldName.empty()) {
      field->FieldName = field->AliasFieldName;
      field->Qualifier = field->AliasQualifier;
    }
  }
  for (const auto& operand : node->Operands) SettleAliases(operand.get(), scopes, mark);
}
}  // namespace

void TSDBExpression::SettleSelectAliases(std::initializer_list<ISDBAO*> scopes,
                                         bool input_columns) {
  SettleAliases(Root.get(), scopes, input_columns);
}

// --- Push-down to operators ----------------------------------------------------------------------

namespace {
// Whether `node` reads, as a column of the enclosing query's row (an outer reference as its
// last CanEvaluateIn left it), a column that `scope`, the query's own tables, has: the query's
// own column of that name and qualifier hides the enclosing query's.
bool ReadsOwnColumnAsOuter(TSDBExprNode* node, ISDBAO* scope) {
  // IsOuter is a by-product of CanEvaluateIn, so the answer holds only for the operator that was
  // tested last.
  if (const TSDBExprNodeField* field = node->AsField();
      field != nullptr && field->IsOuter &&
      scope->FindFields(field->FieldName, field->Qualifier, false, nullptr, true) > 0)
    return true;
  for (const auto& operand : node->Operands)
    if (ReadsOwnColumnAsOuter(operand.get(), scope)) return true;
  return false;
}

// Whether `node` names, unqualified and outside an aggregate, one of `names`.
bool NamesOutsideAggregates(TSDBExprNode* node, const std::vector<std::string>& names) {
  // The search stops at an aggregate because its argument is read from the input rows, where a
  // select alias does not apply. With the shown name total, total > 5 matches and SUM(total) > 5
  // does not. Names are compared without regard to case.
  if (dynamic_cast<TSDBExprNodeAggregated*>(node) != nullptr) return false;
  if (const TSDBExprNodeField* field = node->AsField();
      field != nullptr && field->Qualifier.empty()) {
    for (const std::string& name : names)
      if (platform::UpperCaseA(name) == platform::UpperCaseA(field->FieldName)) return true;
  }
  for (const auto& operand : node->Operands)
    if (NamesOutsideAggregates(operand.get(), names)) return true;
  return false;
}
}  // namespace

void TSDBExpression::PushConditionsToJoins(ISDBAO* op, ISDBAO* outer_op,
                                           TSDBLocalCursor* outer_cursor) {
  PushConditionsWithin(op, op, outer_op, outer_cursor);
}

void TSDBExpression::PushHavingConditions(ISDBAO* group, const std::vector<std::string>& shown,
                                          ISDBAO* outer_op, TSDBLocalCursor* outer_cursor) {
  // The grouping is both the starting operator and the scope, so the shown names hold a term back
  // from the operators below but not from the grouping itself.
  PushConditionsWithin(group, group, outer_op, outer_cursor, &shown);
}

void TSDBExpression::PushConditionsWithin(ISDBAO* op, ISDBAO* scope, ISDBAO* outer_op,
                                          TSDBLocalCursor* outer_cursor,
                                          const std::vector<std::string>* top_names) {
  // Operators without a left or right input give null here, which ends the recursion.
  if (op == nullptr) return;
  kept_plan_.reset();  // the tree changes
  // The inputs first, so a condition settles at the deepest operator that can evaluate it;
  // nothing crosses into the inputs of an outer join, nor of a FROM subquery's result.
  if (!op->IsOuterJoin() && !op->ShowsSubqueryResult()) {
    PushConditionsWithin(op->LeftChild(), scope, outer_op, outer_cursor, top_names);
    PushConditionsWithin(op->RightChild(), scope, outer_op, outer_cursor, top_names);
  }
  if (!Root) return;
  // Below the top, a condition naming a column of another input of the query waits for the
  // operator that has both: that column is never the enclosing query's of the same name.
  const bool may_shadow = op != scope && (outer_op != nullptr || outer_cursor != nullptr);
  auto evaluable = [&](TSDBExprNode* node) {
    // CanEvaluateIn must run first, since ReadsOwnColumnAsOuter reads the outer flags it leaves on
    // the nodes.
    return node->CanEvaluateIn(op, outer_op, outer_cursor) &&
           !(may_shadow && ReadsOwnColumnAsOuter(node, scope)) &&
           !(op != scope && top_names != nullptr && NamesOutsideAggregates(node, *top_names));
  };
  NodePtr condition;
  if (IsAndNode(Root.get())) {
    auto& operands = Root->Operands;
    for (size_t i = 0; i < operands.size();) {
      if (!evaluable(operands[i].get())) {
        ++i;
        continue;
      }
      NodePtr taken = std::move(operands[i]);
      operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(i));
      // The first term stands alone, the second wraps both in an AND, and later ones join that
      // AND: a, then AND(a, b), then AND(a, b, c). The operator so receives one flat condition in
      // a single SetCondition call.
      if (!condition)
        condition = std::move(taken);
      else if (IsAndNode(condition.get()))
        condition->AddOperand(std::move(taken));
      else
        condition = std::make_unique<TSDBExprNodeBoolean>(C::kAnd, true, false,
                                                          std::move(condition), std::move(taken));
    }
  } else if (evaluable(Root.get())) {
    condition = std::move(Root);
  }
  if (condition) op->SetCondition(CreateWithRoot(std::move(condition)));
  // Once every term has moved, the bare AND is dropped, so callers and the operators still to come
  // see no root instead of an empty condition.
  if (Root && IsEmpty()) Root.reset();
}

int32_t TSDBExpression::ExtractJoinEqualities(ISDBAO* left, ISDBAO* right,
                                              std::vector<TSDBSelectListItem>& left_fields,
                                              std::vector<TSDBSelectListItem>& right_fields) {
  if (!Root) return 0;
  kept_plan_.reset();  // the tree may change
  auto take = [&](const TSDBExprNode* equality) {
    // The fields are copied out before the caller erases the node, which frees it. Both lists grow
    // together, so equal positions in them form one key pair.
    left_fields.push_back(FieldItem(equality->Operand(0)));
    right_fields.push_back(FieldItem(equality->Operand(1)));
  };
  if (IsAndNode(Root.get())) {
    int32_t count = 0;
    auto& operands = Root->Operands;
    for (size_t i = 0; i < operands.size();) {
      if (!operands[i]->IsJoinEquality(left, right)) {
        ++i;
        continue;
      }
      take(operands[i].get());
      ++count;
      operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // These equalities never come back, so the emptied AND can go. RemoveAppliedScanConditions
    // must keep its AND, as its operands return.
    if (Root->Operands.empty()) Root.reset();
    return count;
  }
  if (dynamic_cast<const TSDBExprNodeComparison*>(Root.get()) != nullptr &&
      Root->OperatorCode == C::kEqual && Root->IsJoinEquality(left, right)) {
    take(Root.get());
    Root.reset();
    return 1;
  }
  return 0;
}

// --- Push-down to index scans --------------------------------------------------------------------

std::vector<TSDBExprNode*> TSDBExpression::ScanCandidates() const {
  std::vector<TSDBExprNode*> candidates;
  if (!Root) return candidates;
  // Only the root and the operands of a root AND: the nodes a scan takes out must be where
  // RemoveAppliedScanConditions can find them.
  if (IsAndNode(Root.get())) {
    for (const NodePtr& operand : Root->Operands)
      if (IsScanCandidate(operand.get())) candidates.push_back(operand.get());
  } else if (IsScanCandidate(Root.get())) {
    candidates.push_back(Root.get());
  }
  return candidates;
}

void TSDBExpression::ExtractScanSearchConditions(const TSDBIndexDefs& index_defs,
                                                 TSDBScanSearchConditionArray& conditions,
                                                 int32_t session_id) {
  // Each candidate is tried against each index as the start of a key, with no key fields yet and
  // no comparison chosen. One candidate can so add conditions for several indexes, and the search
  // chooses among them later.
  for (TSDBExprNode* candidate : ScanCandidates()) {
    for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
      const TSDBIndexDef& def = *index_defs.GetItem(i);
      if (candidate->CanUseIndex(0, scNone, session_id, def))
        candidate->AddScanCondition(conditions, def, this);
    }
  }
}

bool TSDBExpression::CanUseIndexForCondition(TSDBScanSearchCondition& condition,
                                             const TSDBIndexDef& index_def) {
  // KeyFieldCount is also the position of the next index column to serve. On a two-column index a
  // condition with one key field can still grow, and one with two cannot.
  if (condition.KeyFieldCount >= index_def.GetColumnCount()) return false;
  for (TSDBExprNode* candidate : ScanCandidates()) {
    // The first candidate that fits extends the condition and ends the call, so when two fit the
    // same column the one written earlier wins.
    if (candidate->CanUseIndex(condition.KeyFieldCount, condition.Comparison, -1, index_def)) {
      candidate->ExtendScanCondition(condition, index_def, this);
      return true;
    }
  }
  return false;
}

void TSDBExpression::RemoveAppliedScanConditions(TSDBScanSearchConditionArray& conditions,
                                                 int32_t first, int32_t second) {
  // The two conditions are one set of nodes: a node recorded twice is taken out once.
  std::vector<TSDBExprNode*>& nodes = removing_;
  nodes.clear();
  for (int32_t index : {first, second}) {
    // An index outside the array means that there is no such condition and is skipped, so a caller
    // can pass a single condition.
    if (index < 0 || index >= conditions.Count()) continue;
    const TSDBScanSearchCondition& condition = conditions[index];
    const size_t n = std::min(condition.ReplacedNodes.size(), condition.ReplacedNodeOwners.size());
    for (size_t k = 0; k < n; ++k) {
      // Conditions can hold nodes of several expressions. Each expression removes only its own,
      // since it could not find the others in its tree.
      if (condition.ReplacedNodeOwners[k] != this) continue;
      TSDBExprNode* node = condition.ReplacedNodes[k];
      if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
  }
  for (TSDBExprNode* node : nodes) {
    // A node taken by an earlier call is already out of the tree. Without this test the search
    // below would miss it and raise.
    const bool out = std::any_of(taken_.begin(), taken_.end(),
                                 [node](const NodePtr& t) { return t.get() == node; });
    if (out) continue;
    if (Root.get() == node) {
      taken_.push_back(std::move(Root));
      continue;
    }
    if (!Root) SdbRaise(Err::kIndexNoInvalid);
    auto& operands = Root->Operands;
    auto it = std::find_if(operands.begin(), operands.end(),
                           [node](const NodePtr& operand) { return operand.get() == node; });
    if (it == operands.end()) SdbRaise(Err::kIndexNoInvalid);
    // The order is recorded only before the first removal. Taken later, the snapshot would lack
    // the nodes already out, and their places would be lost.
    if (taken_.empty()) {
      order_.clear();
      for (const NodePtr& operand : operands) order_.push_back(operand.get());
    }
    // Moving the owning pointer keeps the node at the same address, so the raw pointers in the
    // scan conditions stay valid while it is out. The AND remains as root even with no operands
    // left, ready for AddConditionNode to refill.
    taken_.push_back(std::move(*it));
    operands.erase(it);
  }
}

bool TSDBExpression::ScanValueShape(std::vector<uintptr_t>& shape) {
  shape.clear();
  if (!Root) return true;
  // The candidates as ScanCandidates lists them, without making the list.
  auto append = [&shape](TSDBExprNode* node) {
    // A node that no index can serve does not influence the plan, so it adds nothing to the shape
    // and does not prevent keeping one.
    if (!IsScanCandidate(node)) return true;
    if (auto* like = node->AsBoolean(); like != nullptr && node->OperatorCode == C::kLike) {
      like->AppendLikeScanShape(shape);
      return true;
    }
    const TSDBExprNodeComparison* comparison = node->AsComparison();
    // False means that no plan can be kept. The shape may be partly filled by then and must not be
    // used.
    if (comparison == nullptr) return false;  // IS NULL, BETWEEN: their own rules
    comparison->AppendScanValueShape(shape);
    return true;
  };
  if (!IsAndNode(Root.get())) return append(Root.get());
  for (const NodePtr& operand : Root->Operands)
    if (!append(operand.get())) return false;
  return true;
}

void TSDBExpression::RefillScanKey(TSDBScanSearchCondition& condition,
                                   const TSDBIndexDef& index_def) {
  // Every key node is a comparison or a LIKE: ScanValueShape keeps no plan for other
  // candidates.
  for (TSDBExprNode* node : condition.KeyNodes) {
    if (TSDBExprNodeBoolean* like = node->AsBoolean(); like != nullptr)
      like->RefillLikeKey(condition, index_def);
    else
      static_cast<TSDBExprNodeComparison*>(node)->RefillKeyValue(condition);
  }
}

void TSDBExpression::AddConditionNode(TSDBExprNode* node) {
  auto out = std::find_if(taken_.begin(), taken_.end(),
                          [node](const NodePtr& t) { return t.get() == node; });
  // A node that is not among those taken out, for instance one already returned, is ignored, so
  // giving it back twice does no harm.
  if (out == taken_.end()) return;
  NodePtr given = std::move(*out);
  taken_.erase(out);
  // Without a root the node was the whole condition and becomes the root again. No order was
  // recorded in that case.
  if (!Root) {
    Root = std::move(given);
  } else {
    // Back in its place: before the first operand that stood after it.
    auto rank = [this](const TSDBExprNode* n) {
      return std::find(order_.begin(), order_.end(), n) - order_.begin();
    };
    const auto own = rank(given.get());
    auto& operands = Root->Operands;
    // Nodes may return in any sequence. With order [a, b, c] and b and c out, c comes back first
    // after a, as nothing ranks above it; b, with rank 1, then goes before c, which has rank 2,
    // restoring [a, b, c].
    auto at = std::find_if(operands.begin(), operands.end(),
                           [&](const NodePtr& operand) { return rank(operand.get()) > own; });
    operands.insert(at, std::move(given));
  }
  // With every node back the snapshot is useless, and the next removal records a fresh one.
  if (taken_.empty()) order_.clear();
}

}  // namespace sdb
