#include "engine/sql/sql_select.h"

#include <algorithm>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/query_context.h"
#include "engine/platform/codepage.h"
#include "engine/sql/ao/ao_group_by.h"
#include "engine/sql/ao/ao_join.h"
#include "engine/sql/ao/ao_table.h"
#include "engine/sql/ao/ao_table_expr.h"
#include "engine/sql/ao/ao_top_row_count.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_comparison.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_union.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

namespace {

using TT = TTokenType;

constexpr const char* kIntegerExpectedText = "Integer expected, but '%s' found at line %d, column %d";

std::string DatabaseNameOf(const ISDBQueryContext* query) {
  return query != nullptr ? query->QueryDatabaseName() : std::string();
}
bool InMemoryOf(const ISDBQueryContext* query) {
  return query != nullptr && query->QueryInMemory();
}

bool SameUpper(std::string_view a, std::string_view b) {
  return platform::UpperCaseA(a) == platform::UpperCaseA(b);
}

// Whether ORDER BY names a column that no plain item of the select list shows (a position
// always names one).  Unsure answers say yes: it costs the sorted copy, never a wrong result.
bool SortsByUnlistedColumn(const std::vector<TSDBSortSpecification>& sort,
                           const std::vector<TSDBSelectListItem>& items) {
  for (const TSDBSortSpecification& key : sort) {
    const bool digits = key.TableName.empty() && !key.ColumnName.empty() &&
                        std::all_of(key.ColumnName.begin(), key.ColumnName.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (digits) continue;
    const bool listed =
        std::any_of(items.begin(), items.end(), [&](const TSDBSelectListItem& item) {
          if (item.IsStar) return true;
          // An alias names its item's value, unless the name is qualified by a table.
          if (key.TableName.empty() && !item.Alias.empty())
            return SameUpper(item.Alias, key.ColumnName);
          return !item.IsExpression && SameUpper(item.ColumnName, key.ColumnName);
        });
    if (!listed) return true;
  }
  return false;
}

// Whether `node`, a conjunct of WHERE (an AND is looked into), is never true for a row whose
// `nullable` side is all NULL: a comparison =, <, <=, >, >= with a plain field of that side as
// an operand (a NULL operand makes those false; "<>" is true for NULL, so it does not count).
// The field must name a field of `nullable` and none of `other`.
bool RejectsNullSide(const TSDBExprNode* node, ISDBAO* nullable, ISDBAO* other) {
  if (node == nullptr) return false;
  if (node->OperatorCode == TSDBOperatorCode::kAnd &&
      dynamic_cast<const TSDBExprNodeBoolean*>(node) != nullptr) {
    for (const auto& operand : node->Operands)
      if (RejectsNullSide(operand.get(), nullable, other)) return true;
    return false;
  }
  const auto* comparison = dynamic_cast<const TSDBExprNodeComparison*>(node);
  if (comparison == nullptr || !comparison->KeepNullCodes ||
      comparison->Quantifier != TSDBQuantifier::kNone)
    return false;
  switch (comparison->OperatorCode) {
    case TSDBOperatorCode::kEqual:
    case TSDBOperatorCode::kGreater:
    case TSDBOperatorCode::kLess:
    case TSDBOperatorCode::kGreaterOrEqual:
    case TSDBOperatorCode::kLessOrEqual:
      break;
    default:
      return false;
  }
  for (const auto& operand : comparison->Operands) {
    const auto* field = dynamic_cast<const TSDBExprNodeField*>(operand.get());
    if (field != nullptr &&
        nullable->FindFields(field->FieldName, field->Qualifier, false, nullptr, true) == 1 &&
        other->FindFields(field->FieldName, field->Qualifier, false, nullptr, true) == 0)
      return true;
  }
  return false;
}

}  // namespace

TSDBSQLSelect::TSDBSQLSelect(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCursorCommand(lexer, query) {
  Parse();
}

TSDBSQLSelect::~TSDBSQLSelect() = default;

// --- Parsing ---------------------------------------------------------------------------------------

void TSDBSQLSelect::Parse() {
  if (AtEnd()) SdbRaise(Err::kSelectBlank);
  if (!AtWord(kSelect)) RaiseFound(Err::kSelectExpected, kSqlTokenExpectedText);
  ExpectNextToken({}, Err::kNone, nullptr);
  if (AtWord(kAll)) {
    ExpectNextToken({}, Err::kNone, nullptr);
  } else if (AtWord(kDistinct)) {
    distinct_ = true;
    ExpectNextToken({}, Err::kNone, nullptr);
  }
  if (AtWord(kTop)) {
    // The numbers are read as they stand: one beyond 32 bits is refused, never cut down.
    auto number = [this](Err code) {
      ExpectNextToken(token_sets::kInteger, code, kIntegerExpectedText);
      const std::string& digits = token_.Text;
      int64_t value = 0;
      for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) RaiseFound(code, kIntegerExpectedText);
      }
      return static_cast<int32_t>(value);
    };
    top_count_ = number(Err::kTopCountExpected);
    ExpectNextToken({}, Err::kNone, nullptr);
    if (AtType(TT::tktComma)) {
      top_start_ = number(Err::kTopStartExpected);
      ExpectNextToken({}, Err::kNone, nullptr);
    }
  }
  ParseSelectList();
  ParseInto();
  ParseFrom();
  if (AtWord(kWhere)) where_ = ParseConditionAfterWord();
  if (AtWord(kGroup)) {
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(kBy)) RaiseExpected(Err::kGroupByExpected, "BY");
    ExpectNextToken({}, Err::kNone, nullptr);
    ParseColumnList(group_fields_);
  }
  if (AtWord(kHaving)) having_ = ParseConditionAfterWord();
  ParseOrderBy();
  if (!select_all_) {
    const auto highest = static_cast<int32_t>(items_.size()) - 1;
    // In ON and WHERE a table's column comes before an alias of the same name; HAVING reads
    // the grouped result, where an alias names what the select list shows.
    for (const auto& table : tables_) ResolveOnAliases(*table, highest);
    if (where_) where_->ResolveSelectAliases(items_, highest, true);
    if (having_) having_->ResolveSelectAliases(items_, highest, false);
  }
}

void TSDBSQLSelect::ResolveOnAliases(TSDBTableReference& reference, int32_t highest) {
  if (reference.Kind != TSDBTableReferenceKind::kJoin) return;
  ResolveOnAliases(*reference.Left, highest);
  ResolveOnAliases(*reference.Right, highest);
  if (reference.OnCondition) reference.OnCondition->ResolveSelectAliases(items_, highest, true);
}

bool TSDBSQLSelect::AtPlainColumn() const {
  if (!IsPlainName(token_)) return false;
  // The value parse enters two levels at the name; near the limit it decides.
  if (lexer_.NestingDepth() + 2 >= kMaxNestingDepth) return false;
  TToken next;
  if (!lexer_.LookAhead(next)) return true;
  return next.TokenType == TT::tktComma || IsReservedWord(next, kFrom) ||
         IsReservedWord(next, kInto);
}

void TSDBSQLSelect::ParseSelectList() {
  for (;;) {
    TSDBSelectListItem item;
    const TToken start = token_;
    if (AtType(TT::tktString) && token_.Text == "*") {
      item.IsStar = true;
      item.ColumnName = "*";
      GetNextToken();
    } else if (AtPlainColumn()) {
      // What the value parse makes of it: a field of no table, named as written.
      item.ColumnName = token_.Text;
      GetNextToken();
    } else {
      auto value = std::make_shared<TSDBExpression>();
      value->InMemory = InMemoryOf(query_);
      value->DatabaseName = DatabaseNameOf(query_);
      value->ParseValue(query_, lexer_);
      GetCurrentToken();
      if (value->IsEmpty())
        SdbRaiseFmt(Err::kSelectItemExpected,
                    "Expression expected, but '%s' found at line %d, column %d",
                    {start.Text, start.LineNum, start.ColumnNum});
      if (value->IsField()) {
        // A plain column keeps its names and drops the expression; "t.*" is a qualified star.
        value->GetFieldName(item.TableName, item.ColumnName);
        item.IsStar = item.ColumnName == "*";
      } else {
        item.IsExpression = true;
        item.Expression = std::move(value);
      }
      if (AtWord(kAs)) {
        ExpectNextToken(token_sets::kName, Err::kSelectAliasExpected, kPseudonymExpectedText);
        item.Alias = token_.Text;
        GetNextToken();
      } else if (!AtEnd() && token_sets::kName.Contains(token_.TokenType)) {
        item.Alias = token_.Text;
        GetNextToken();
      }
    }
    items_.push_back(std::move(item));
    if (!AtType(TT::tktComma)) break;
    ExpectNextToken({}, Err::kNone, nullptr);
  }
  select_all_ = items_.size() == 1 && items_[0].IsStar && items_[0].TableName.empty();
}

void TSDBSQLSelect::ParseInto() {
  if (!AtWord(kInto)) return;
  ExpectNextToken(token_sets::kNameOrWord, Err::kIntoTableExpected, kTableNameExpectedText);
  if (AtWord(kMemory)) {
    in_memory_ = true;
    ExpectNextToken(token_sets::kNameOrWord, Err::kIntoTableExpected, kTableNameExpectedText);
    if (AtWord(kImmediate)) {
      immediate_ = true;
      ExpectNextToken(token_sets::kNameOrWord, Err::kIntoTableExpected, kTableNameExpectedText);
    }
  }
  into_table_ = token_.Text;
  GetNextToken();
  if (AtType(TT::tktDot)) {
    into_database_ = std::move(into_table_);
    ExpectNextToken(token_sets::kName, Err::kIntoDatabaseTableExpected, kTableNameExpectedText);
    into_table_ = token_.Text;
    GetNextToken();
  }
}

void TSDBSQLSelect::ParseFrom() {
  if (!AtWord(kFrom)) RaiseExpected(Err::kFromExpected, "FROM");
  ExpectNextToken(token_sets::kTableStart, Err::kFromTableExpected, kTableNameExpectedText);
  std::unique_ptr<TSDBTableReference> first = ParseTableReference();
  if (!first) RaiseFound(Err::kFromFirstReference, kTableNameExpectedText);
  tables_.push_back(std::move(first));
  while (AtType(TT::tktComma)) {
    ExpectNextToken(token_sets::kTableStart, Err::kFromNextTableExpected, kTableNameExpectedText);
    std::unique_ptr<TSDBTableReference> next = ParseTableReference();
    if (!next) RaiseFound(Err::kFromLaterReference, kTableNameExpectedText);
    tables_.push_back(std::move(next));
  }
}

std::unique_ptr<TSDBTableReference> TSDBSQLSelect::ParseTableReference() {
  // Each nested reference (and each join it carries) is one nesting level of the text.
  TSDBNestingScope level(lexer_);
  level.Enter(token_);
  std::unique_ptr<TSDBTableReference> reference;
  if (AtType(TT::tktLeftParenthesis)) {
    ExpectNextToken({}, Err::kNone, nullptr);
    reference = ParseTableReference();
    if (!reference) RaiseFound(Err::kInnerTableExpected, kFieldNameExpectedText);
    if (AtType(TT::tktRightParenthesis)) GetNextToken();
    std::string alias;
    if (ParseAlias(alias)) reference->Alias = std::move(alias);
  } else if (AtWord(kSelect)) {
    reference = std::make_unique<TSDBTableReference>();
    reference->SetSubquery(lexer_, query_);
    GetCurrentToken();
  } else if (!AtEnd() && token_sets::kNameOrWord.Contains(token_.TokenType)) {
    reference = std::make_unique<TSDBTableReference>();
    if (AtWord(kMemory)) {
      reference->InMemory = true;
      ExpectNextToken(token_sets::kNameOrWord, Err::kFromTableExpected, kTableNameExpectedText);
    } else {
      reference->InMemory = InMemoryOf(query_);
    }
    reference->TableName = token_.Text;
    if (GetNextToken()) {
      if (AtType(TT::tktDot)) {
        reference->DatabaseName = std::move(reference->TableName);
        ExpectNextToken({}, Err::kNone, nullptr);
        reference->TableName = token_.Text;
        GetNextToken();
      }
      ParseAlias(reference->Alias);
      if (AtWord(kPassword)) {
        ExpectNextToken(token_sets::kQuoted, Err::kPasswordExpected,
                        "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' "
                        "found at line %d, column %d");
        reference->Password = token_.Text;
        GetNextToken();
      }
    }
  } else {
    return nullptr;
  }
  ParseJoins(*reference);
  return reference;
}

void TSDBSQLSelect::ParseJoins(TSDBTableReference& reference) {
  while (AtType(TT::tktReservedWord)) {
    TSDBJoinType join_type = TSDBJoinType::kInner;
    bool natural = false;
    bool join_word = true;
    auto after = [this](Err code) {
      ExpectNextToken(token_sets::kReservedWord, code, kUnexpectedTokenText);
    };
    // LEFT, RIGHT or FULL (also after NATURAL): the join type, then an optional OUTER.
    auto outer_join = [&] {
      if (AtWord(kLeft)) {
        join_type = TSDBJoinType::kLeft;
        after(Err::kLeftWordExpected);
      } else if (AtWord(kRight)) {
        join_type = TSDBJoinType::kRight;
        after(Err::kRightWordExpected);
      } else if (AtWord(kFull)) {
        join_type = TSDBJoinType::kFull;
        after(Err::kFullWordExpected);
      } else {
        return false;
      }
      if (AtWord(kOuter)) after(Err::kOuterWordExpected);
      return true;
    };
    if (AtWord(kCross)) {
      join_type = TSDBJoinType::kCross;
      after(Err::kCrossWordExpected);
    } else if (AtWord(kNatural)) {
      natural = true;
      after(Err::kNaturalWordExpected);
      if (AtWord(kInner))
        after(Err::kInnerWordExpected);
      else
        outer_join();
    } else if (AtWord(kInner)) {
      after(Err::kInnerWordExpected);
    } else {
      join_word = outer_join();
    }
    if (!join_word && !AtWord(kJoin)) return;
    if (!AtWord(kJoin)) RaiseExpected(Err::kJoinExpected, "JOIN");
    ExpectNextToken({}, Err::kNone, nullptr);
    std::unique_ptr<TSDBTableReference> right = ParseTableReference();
    if (!right) RaiseFound(Err::kJoinTableExpected, kTableNameExpectedText);
    std::unique_ptr<TSDBExpression> on;
    std::vector<std::string> using_columns;
    if (AtWord(kOn)) {
      on = ParseConditionAfterWord();
    } else if (AtWord(kUsing)) {
      if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
      if (!AtType(TT::tktLeftParenthesis)) RaiseExpected(Err::kUsingOpenExpected, "(");
      ExpectNextToken({}, Err::kNone, nullptr);
      ParseNameList(using_columns);
      if (AtType(TT::tktRightParenthesis)) GetNextToken();
    }
    reference.MakeJoin(std::move(right), join_type, std::move(on), std::move(using_columns),
                       natural);
  }
}

std::unique_ptr<TSDBExpression> TSDBSQLSelect::ParseConditionAfterWord() {
  ExpectNextToken({}, Err::kNone, nullptr);
  auto condition = std::make_unique<TSDBExpression>();
  condition->InMemory = InMemoryOf(query_);
  condition->DatabaseName = DatabaseNameOf(query_);
  condition->ParseCondition(query_, lexer_);
  GetCurrentToken();
  return condition;
}

// --- Operator tree ---------------------------------------------------------------------------------

bool TSDBSQLSelect::AllConditionsApplied() {
  return !unplaced_subquery_condition_ && (!where_ || where_->IsEmpty()) &&
         (!having_ || having_->IsEmpty());
}

std::unique_ptr<TSDBAO> TSDBSQLSelect::BuildReference(TSDBTableReference& reference,
                                                      ISDBQueryContext* query,
                                                      const TSDBOuterReferences& outer) {
  switch (reference.Kind) {
    case TSDBTableReferenceKind::kBaseTable: {
      TSDBDatabase* database = query != nullptr ? query->QueryDatabase() : nullptr;
      return std::make_unique<TSDBAOTable>(
          reference.TableName, reference.Alias, DatabaseNameOf(query), reference.DatabaseName,
          query != nullptr ? query->QuerySessionName() : std::string(),
          database != nullptr && database->DisableTempFiles,
          reference.InMemory || InMemoryOf(query), reference.Password,
          query != nullptr ? query->QueryOwner() : nullptr);
    }
    case TSDBTableReferenceKind::kSubquery: {
      std::unique_ptr<TSDBAO> tree = reference.Subquery->BuildOperatorTree(query, true, outer);
      tree->SetAlias(reference.Alias);
      if (!reference.Subquery->AllConditionsApplied()) unplaced_subquery_condition_ = true;
      return tree;
    }
    case TSDBTableReferenceKind::kJoin:
      break;
  }
  return BuildJoin(reference, query, outer);
}

std::unique_ptr<TSDBAO> TSDBSQLSelect::BuildJoinOperand(TSDBTableReference& reference,
                                                        ISDBQueryContext* query,
                                                        const TSDBOuterReferences& outer) {
  std::unique_ptr<TSDBAO> op = BuildReference(reference, query, outer);
  if (reference.Kind == TSDBTableReferenceKind::kSubquery && op->HasProjection()) {
    // A join reads every field of its inputs: a FROM subquery joins as the columns it shows,
    // under its alias.
    op = std::make_unique<TSDBAOTableExpr>(std::move(op));
    op->SetAlias(reference.Alias);
  }
  return op;
}

std::unique_ptr<TSDBAO> TSDBSQLSelect::BuildJoin(TSDBTableReference& reference,
                                                 ISDBQueryContext* query,
                                                 const TSDBOuterReferences& outer) {
  std::unique_ptr<TSDBAO> left = BuildJoinOperand(*reference.Left, query, outer);
  std::unique_ptr<TSDBAO> right = BuildJoinOperand(*reference.Right, query, outer);
  // An alias in ON names the item's column only where neither operand has the name.
  if (reference.OnCondition)
    reference.OnCondition->SettleSelectAliases({left.get(), right.get()}, true);
  TSDBJoinType type = reference.JoinType;
  // A left (right) join whose WHERE rejects every row with the right (left) side NULL gives
  // the rows of an inner join: it is planned as one, so that the WHERE's conditions on that
  // side restrict its reading and the other side is read only where it has partners.
  if (where_ && ((type == TSDBJoinType::kLeft &&
                  RejectsNullSide(where_->Root.get(), right.get(), left.get())) ||
                 (type == TSDBJoinType::kRight &&
                  RejectsNullSide(where_->Root.get(), left.get(), right.get()))))
    type = TSDBJoinType::kInner;
  const bool outer_join = type == TSDBJoinType::kLeft || type == TSDBJoinType::kRight ||
                          type == TSDBJoinType::kFull;
  std::vector<TSDBSelectListItem> left_keys, right_keys;
  if (!reference.Natural && type != TSDBJoinType::kCross) {
    if (!reference.UsingColumns.empty()) {
      // Each name of USING on either side, named by that side's table (or alias).
      auto side = [](const TSDBTableReference& operand, const std::string& name) {
        TSDBSelectListItem item;
        if (operand.Kind != TSDBTableReferenceKind::kJoin)
          item.TableName = operand.Alias.empty() ? operand.TableName : operand.Alias;
        item.ColumnName = name;
        return item;
      };
      for (const std::string& name : reference.UsingColumns) {
        left_keys.push_back(side(*reference.Left, name));
        right_keys.push_back(side(*reference.Right, name));
      }
    } else if (reference.OnCondition && !reference.OnCondition->IsEmpty()) {
      reference.OnCondition->ExtractJoinEqualities(left.get(), right.get(), left_keys, right_keys);
    } else {
      // A join without ON takes its keys from what its operand joins left of their ON.
      for (TSDBTableReference* operand : {reference.Left.get(), reference.Right.get()})
        if (operand->Kind == TSDBTableReferenceKind::kJoin && operand->OnCondition)
          operand->OnCondition->ExtractJoinEqualities(left.get(), right.get(), left_keys,
                                                      right_keys);
    }
    if (!outer_join && where_)
      where_->ExtractJoinEqualities(left.get(), right.get(), left_keys, right_keys);
  }
  std::unique_ptr<TSDBExpression> remainder;
  if (outer_join && reference.OnCondition && !reference.OnCondition->IsEmpty())
    remainder = std::move(reference.OnCondition);
  TSDBFields left_list, right_list;
  for (const TSDBSelectListItem& item : left_keys) left_list.Add(item);
  for (const TSDBSelectListItem& item : right_keys) right_list.Add(item);
  auto join = std::make_unique<TSDBAOJoin>(std::move(left), std::move(right), type,
                                           reference.Natural, &left_list, &right_list,
                                           std::move(remainder));
  // The ON condition of an inner or cross join, and what the operand joins left of theirs,
  // go where they can be evaluated, as a WHERE condition would.
  for (TSDBTableReference* node : {&reference, reference.Left.get(), reference.Right.get()})
    if (node->Kind == TSDBTableReferenceKind::kJoin && node->OnCondition &&
        !node->OnCondition->IsEmpty())
      node->OnCondition->PushConditionsToJoins(join.get(), outer.AO, outer.Cursor);
  return join;
}

void TSDBSQLSelect::CheckOnConditionsPlaced(TSDBTableReference& reference, TSDBAO& tree,
                                            const TSDBOuterReferences& outer) {
  if (reference.Kind != TSDBTableReferenceKind::kJoin) return;
  CheckOnConditionsPlaced(*reference.Left, tree, outer);
  CheckOnConditionsPlaced(*reference.Right, tree, outer);
  TSDBExpression* on = reference.OnCondition.get();
  if (on == nullptr || on->IsEmpty()) return;
  on->PushConditionsToJoins(&tree, outer.AO, outer.Cursor);
  if (!on->IsEmpty()) SdbRaise(Err::kWhereNotApplicable);
}

std::unique_ptr<TSDBAO> TSDBSQLSelect::BuildOperatorTree(ISDBQueryContext* query,
                                                         bool request_live,
                                                         const TSDBOuterReferences& outer) {
  query_context_ = query;
  unplaced_subquery_condition_ = false;
  const auto highest = static_cast<int32_t>(items_.size()) - 1;
  // 1. The FROM tree: the first item, joined with each further one, on the equalities of
  // WHERE between the two (else a cross join).
  std::unique_ptr<TSDBAO> tree;
  if (tables_.size() == 1) {
    tree = BuildReference(*tables_.front(), query, outer);
  } else {
    tree = BuildJoinOperand(*tables_.front(), query, outer);
    for (size_t i = 1; i < tables_.size(); ++i) {
      std::unique_ptr<TSDBAO> item = BuildJoinOperand(*tables_[i], query, outer);
      std::vector<TSDBSelectListItem> left_keys, right_keys;
      const int32_t pairs =
          where_ ? where_->ExtractJoinEqualities(tree.get(), item.get(), left_keys, right_keys)
                 : 0;
      TSDBFields left_list, right_list;
      for (const TSDBSelectListItem& key : left_keys) left_list.Add(key);
      for (const TSDBSelectListItem& key : right_keys) right_list.Add(key);
      tree = std::make_unique<TSDBAOJoin>(std::move(tree), std::move(item),
                                          pairs > 0 ? TSDBJoinType::kInner : TSDBJoinType::kCross,
                                          false, &left_list, &right_list, nullptr);
    }
  }
  // An alias in WHERE names the item's column only where no table has the name.
  if (where_) where_->SettleSelectAliases({tree.get()}, !tree->HasProjection());
  for (const auto& table : tables_) CheckOnConditionsPlaced(*table, *tree, outer);
  // 2, 3. Grouping.
  const bool has_star =
      std::any_of(items_.begin(), items_.end(), [](const TSDBSelectListItem& i) { return i.IsStar; });
  auto computed = [](const TSDBSelectListItem& item, bool aggregated) {
    return item.IsExpression && item.Expression && item.Expression->IsAggregated() == aggregated;
  };
  const bool grouping =
      group_fields_.Count() > 0 ||
      (!has_star && std::any_of(items_.begin(), items_.end(),
                                [&](const TSDBSelectListItem& i) { return computed(i, true); }));
  // 4. Computed items that are no aggregates get a projection of their own.
  if (grouping || tree->IsBaseTable()) {
    if (std::any_of(items_.begin(), items_.end(),
                    [&](const TSDBSelectListItem& i) { return computed(i, false); })) {
      if (grouping) {
        // GROUP BY a name that only a computed item has (its alias, no column of the input)
        // groups by that item's value, which an operator below then computes.  A name the
        // input has is that column, whatever an item shows under it (n * 10 AS n): the item
        // is computed as written, by the grouping.
        const bool alias_grouped = std::any_of(
            items_.begin(), items_.end(), [&](const TSDBSelectListItem& item) {
              if (!computed(item, false) || item.Alias.empty()) return false;
              for (const TSDBSelectListItem& group : group_fields_.List())
                if (group.TableName.empty() && SameUpper(item.Alias, group.ColumnName) &&
                    tree->FindFields(group.ColumnName, "", false, nullptr, true) == 0)
                  return true;
              return false;
            });
        if (alias_grouped) {
          tree = std::make_unique<TSDBAOTableExpr>(std::move(tree));
          tree->BuildResultFields(&items_, highest, false);
        }
      } else {
        tree = std::make_unique<TSDBAOTableExpr>(std::move(tree));
      }
    }
  }
  // 5. WHERE to the deepest operators that can take it.
  if (where_) where_->PushConditionsToJoins(tree.get(), outer.AO, outer.Cursor);
  // 6. Grouping; its select list is applied at once, so that TOP above it shows the same
  // columns.
  TSDBAO* group = nullptr;
  if (grouping) {
    tree = std::make_unique<TSDBAOGroupBy>(std::move(tree), &group_fields_, &items_, highest);
    group = tree.get();
    tree->BuildResultFields(&items_, highest, false);
    if (having_) {
      // A name the grouped result shows under an alias is that result column in HAVING: the
      // term is tested on the group rows, never on the input's column of the same name.
      std::vector<std::string> shown;
      for (const TSDBSelectListItem& item : items_)
        if (!item.Alias.empty()) shown.push_back(item.Alias);
      having_->PushHavingConditions(tree.get(), shown, outer.AO, outer.Cursor);
    }
  }
  // 7. TOP.
  if (top_count_ >= 0) {
    tree = std::make_unique<TSDBAOSQLTopRowCount>(std::move(tree));
    tree->SetTopRowCount(top_start_, top_count_);
  }
  // 8, 9. The select list on the top operator.
  bool distinct_copy = false;
  if (tree.get() == group) {
    if (distinct_) {
      std::string names;
      for (int32_t n = 0; n < tree->ResultFieldCount(); ++n)
        names += (names.empty() ? "" : ";") + tree->Field(tree->GetVisibleFieldIndex(n)).Name;
      tree->SetDistinct(names);
    }
  } else if (group != nullptr && tree->LeftChild() == group) {
    // TOP right above the grouping: the grouping's select list stands; naming its items
    // again here would find the table's columns that share an alias's name.
    TSDBAO& top = *tree;
    top.ShowVisibleFieldsOf(*group);
    if (distinct_) {
      std::string names;
      for (int32_t n = 0; n < top.ResultFieldCount(); ++n)
        names += (names.empty() ? "" : ";") + top.Field(top.GetVisibleFieldIndex(n)).Name;
      top.SetDistinct(names);
    }
  } else {
    // DISTINCT ordered by a column the list does not show: a copy keeps one row per shown
    // value, each value's first row in the sort's order (the rows below are read in that
    // order), and sorts those rows.  A table's own distinct index would key on the sort
    // column too, one row per pair; a join would keep each value's first row as joined.
    distinct_copy = distinct_ && top_count_ < 0 && SortsByUnlistedColumn(sort_, items_);
    if (tree->HasProjection() || distinct_copy)
      tree = std::make_unique<TSDBAOTableExpr>(std::move(tree));
    tree->BuildResultFields(&items_, highest, distinct_);
  }
  // 10. HAVING once the select list's fields exist.
  if (grouping && having_) {
    having_->PushConditionsToJoins(tree.get(), outer.AO, outer.Cursor);
    if (!having_->IsEmpty()) SdbRaise(Err::kHavingNotApplicable);
  }
  // 11. ORDER BY.
  ApplySortOrder(*tree);
  if (distinct_copy) tree->SortInputAlike();
  // 12. WHERE again.
  if (where_) {
    where_->PushConditionsToJoins(tree.get(), outer.AO, outer.Cursor);
    if (!where_->IsEmpty()) SdbRaise(Err::kWhereNotApplicable);
  }
  // 13. A result that need not be live is a copy of the table's rows (the table's own
  // DISTINCT index has made them distinct already).  An order no index of the table gives is
  // the copy's: it sorts the rows selected, not every row of the table.  Rows copied INTO a
  // table are written in the order sorted, so that sort stays where it was.
  if (!request_live && tree->IsBaseTable()) {
    TSDBAO& table = *tree;
    tree = std::make_unique<TSDBAOTableExpr>(std::move(tree));
    tree->ShowAllFields();
    if (into_table_.empty()) table.MoveSortToSelectedRows(*tree);
  }
  return tree;
}

}  // namespace sdb
