// TSDBExpression: one expression of the SQL engine, a tree of expression nodes (expr_node.h)
// under a single root, and everything the engine does with it as a whole: making it (parsing a
// condition or a value from a statement's lexer, parsing a cursor's filter text, building the
// comparisons of a locate), evaluating it, binding it to a cursor, to relational operators or
// to a record buffer, and moving its conditions closer to the data (into the operators of a
// join tree, into the key lists of a join, into index scan conditions).
//
// The storage engine sees it as an ISDBExpression (expression_interface.h): the table data
// evaluates a cursor's filter and a locate condition per record, and its index search takes
// comparisons out of the expression while an index range does their work, giving them back
// afterwards.
//
// Parsing.  A back-tracking recursive descent that looks at one token at a time: where several
// constructs may start alike it tries one alternative after the other from the same token, and
// raises a syntax error only once an alternative has committed itself (mostly after its leading
// keyword).  Errors name the current token's text (at the end of a command the last token's),
// line and column.  Within one parse, what a value rule gave at a token position is kept when
// an alternative lets it go, so that another alternative starting there takes it instead of
// parsing it again: nested values parse in linear work.  Every expression, condition, function
// argument, subquery and chain link (a OR b OR ..., a * b * ...) enters a nesting level of the
// lexer (lexer.h), so no text nests deeper than kMaxNestingDepth: Err::kNestingTooDeep.
// Notable rules of the grammar: a condition that begins with "(" is a condition in
// parentheses, so "(price * qty) > 100" is refused while "100 < (price * qty)" is not; NOT is
// taken once per factor; a string literal never enters arithmetic ("2 + 'x'" concatenates);
// '' is a NULL text; an integer literal below 2147483647 is an INTEGER, larger ones LARGEINT;
// parameter tokens give constants holding a copy of their value; nested ANDs are flattened.
//
// Subqueries are made by the installed ISDBSubqueryFactory; without one, and always in a filter
// text (whose lexer does not outlive the parse), a SELECT is refused at its token.
//
// Ownership: the expression owns its tree.  The lexer, the query and the cursor are borrowed
// and must outlive the expression's use of them.  Evaluation results belong to the nodes and
// stay valid until the next evaluation.  Nodes taken out for an index scan stay owned by the
// expression and go back where they were.
//
// Threads: an expression is used by one thread at a time; the storage engine evaluates filter
// and locate expressions under the table data's lock.  Nothing here takes a lock, but a
// subquery opens tables, whose locks come before a table's: a cursor asks MayRunQueries and
// takes them first.
//
// Errors (ESDBException): the parse errors named at each rule in expression_parser.cpp (the
// Err constants kBooleanExpected, kTruthValueExpected, kValueCloseExpected, ... through
// kMimeToBinCloseExpected), kConditionWithoutToken, kValueWithoutToken, kBlankSqlCommand,
// kLocateCountMismatch, kUnexpectedEndOfCommand, kUnexpectedToken, kNestingTooDeep,
// kFilterSubquery, kSubqueryUnavailable, kExpressionWithoutRoot, kNodeNotField,
// kIndexNoInvalid; the lexer's errors (a filter text); and those of the nodes (binding an
// unknown field: kFieldNotFound; evaluation; LASTAUTOINC's table).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/expr_node.h"
#include "engine/sql/expr/relational_operator.h"
#include "engine/sql/lexer.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

class TSDBExpressionParser;
class TSDBLocalCursor;
class ISDBQueryContext;

// Makes the subquery nodes of expressions (the SELECT side installs it).
class ISDBSubqueryFactory {
 public:
  virtual ~ISDBSubqueryFactory() = default;
  // A subquery node for the query expression whose SELECT is the lexer's current token; it
  // leaves the lexer after the query.  `one_column` and `one_row` are the result's
  // requirements (a scalar subquery needs both).
  virtual std::unique_ptr<TSDBExprNode> CreateSubquery(bool one_column, TSDBLexer& lexer,
                                                       ISDBQueryContext* query, bool one_row) = 0;
};

// The process-wide subquery factory (not owned); null until one is installed.  Set it at
// start-up, never concurrently with parsing.
void SetSubqueryFactory(ISDBSubqueryFactory* factory);
ISDBSubqueryFactory* SubqueryFactory();

class TSDBExpression : public ISDBExpression {
 public:
  using NodePtr = std::unique_ptr<TSDBExprNode>;

  // An empty expression: no root; CaseInsensitive and PartialCompare false, KeepNullCodes true.
  TSDBExpression() = default;
  // An expression owning `root` (a condition split off another expression).
  static std::unique_ptr<TSDBExpression> CreateWithRoot(NodePtr root);
  ~TSDBExpression() override;
  TSDBExpression(const TSDBExpression&) = delete;
  TSDBExpression& operator=(const TSDBExpression&) = delete;

  // Frees the tree; the root becomes none.
  void Clear();

  // --- Making the tree ---------------------------------------------------------------------
  // Each but ParseValue first frees a previous tree.
  //
  // A search condition from the lexer's current token (`query` may be null); nested ANDs are
  // flattened and, with a Cursor, the tree is prepared.  The lexer is left on the first token
  // after the condition.  No token at all: kConditionWithoutToken.
  void ParseCondition(ISDBQueryContext* query, TSDBLexer& lexer);
  // A value expression, on a new, empty expression.  A text that is no value leaves the root
  // empty without an error (IsEmpty); no token at all: kValueWithoutToken.  The caller sets
  // DatabaseName (LASTAUTOINC) from its query beforehand.
  void ParseValue(ISDBQueryContext* query, TSDBLexer& lexer);
  // A cursor's filter: the first command of `text` parsed as a condition over the cursor's
  // fields, with the case and partial options (a text constant ending in "*" compares a
  // prefix); subqueries are refused (kFilterSubquery).  What follows the condition is not read.
  // Raises kBlankSqlCommand for a text without a command and the lexer's errors.
  void ParseFilter(TSDBLocalCursor* cursor, std::string_view text, bool case_insensitive,
                   bool partial_compare);
  // The condition of a locate: "=" of each field named in `field_names` (separated by ";")
  // with the key value in the same place (a null pointer: NULL), one comparison or an AND of
  // them, NULL equal to NULL.  Different counts: kLocateCountMismatch.
  void BuildLocate(TSDBLocalCursor* cursor, std::string_view field_names,
                   const std::vector<const TSDBVariant*>& key_values, bool case_insensitive,
                   bool partial_compare);
  // One comparison of a field with a copy of `value` by `operator_code` (1 "=" to 6 "<="),
  // case-sensitive, NULL equal to NULL.
  void BuildFieldComparison(TSDBLocalCursor* cursor, std::string_view field_name,
                            TSDBOperatorCode operator_code, const TSDBVariant& value);

  // --- Token helpers of the parsers ----------------------------------------------------------
  // REQUIRES: Lexer set.
  void RefreshToken();  // CurrentToken := the lexer's current token
  bool NextToken();     // advances; false (type tktNone) past the end
  int32_t SavePosition() const;
  void RestorePosition(int32_t position);
  // Advances; past the end raises kUnexpectedEndOfCommand when `raise`; a token whose type is
  // not in `allowed` (empty: any) raises kUnexpectedToken when `raise`, else answers false.
  bool NextTokenChecked(std::initializer_list<TTokenType> allowed, bool raise);

  // --- Evaluation ------------------------------------------------------------------------------
  // The root's value (owned by the root; null without a root).  With keep_null false a NULL
  // result is overwritten in the node with false in the value's type (an INTEGER becomes 0):
  // only conditions are read so (GetAsBoolean), never a result column's value.
  TSDBVariant* GetValue(bool keep_null);
  // The condition's truth: NULL counts as false.  No root: kExpressionWithoutRoot.
  bool GetAsBoolean() override;
  bool IsAggregated() const;
  void ResetAggregates();
  void Accumulate();
  // The result column's advanced type, size and second size figure; 0 without a root.
  TSDBAdvancedFieldType GetDataType() const;
  int32_t GetDataSize() const;
  int32_t GetExtraSize() const;

  // --- Binding (BindToAO and BindToCursor prepare the tree afterwards) ------------------------
  // Field references look their names up in `first`, then in `second`; `cursor` serves outer
  // references.
  void BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor);
  // Field references bind to `cursor` (a local cursor), `op` and `outer_cursor` serving
  // references to an enclosing query.
  void BindToCursor(TSDBCursor& cursor, ISDBAO* op, TSDBCursor* outer_cursor) override;
  // After a BindToCursor to the same cursor whose fields have not changed since: the field
  // references read from `buffer` (the cursor's record buffer) and the tree is prepared again
  // (its constants may hold new values), as the binding would leave them.
  void RefreshBinding(uint8_t* buffer);
  // Field references whose outer flag equals `outer` read from `buffer` (borrowed).  Runs for
  // every record a search reads: a buffer changes no type, so nothing is prepared again.
  void SetRecordBuffer(uint8_t* buffer, bool outer);
  void SetRecordBuffer(const uint8_t* buffer) override;

  // --- Inspection --------------------------------------------------------------------------
  // No root, or a root condition whose operands were all taken away.
  bool IsEmpty() const override;
  // A subquery node anywhere in the tree.
  bool MayRunQueries() const override;
  bool IsField() const;
  // Whether one of the nodes an index scan may take (see ExtractScanSearchConditions) has a
  // plain field reference for an operand whose name `leads` accepts: read before binding, by
  // names only, so a planner can tell a condition some index might serve from one no index
  // can (a comparison of computed values).
  bool ScanCandidateOnField(const std::function<bool(std::string_view)>& leads) const;
  // Raises kNodeNotField unless the root is a field reference.
  void GetFieldName(std::string& qualifier, std::string& name) const;
  // Unqualified references naming the alias of a plain column among items 0..highest_index
  // name that column; with `columns_first` (ON and WHERE) only where SettleSelectAliases
  // then finds no column of the name as written.
  void ResolveSelectAliases(const std::vector<TSDBSelectListItem>& items, int32_t highest_index,
                            bool columns_first);
  // The references ResolveSelectAliases noted with `columns_first`: a name that no operator
  // of `scopes` has as a column is the select item's column; one they have stays theirs, and
  // with `input_columns` is looked up as the input's column before what a select list built
  // later on the same operator shows under it.  Without it (a FROM subquery's operator,
  // whose shown names are its columns) it is looked up as any name.
  void SettleSelectAliases(std::initializer_list<ISDBAO*> scopes, bool input_columns);

  // --- Push-down ---------------------------------------------------------------------------
  // Hands every operator of the tree under `op` the conditions it can evaluate, the deepest
  // first, never into the inputs of an outer join; `outer_op` and `outer_cursor` count as
  // available (references to an enclosing query), but only for columns the tree under `op`
  // does not have itself.  What moves leaves this expression.
  void PushConditionsToJoins(ISDBAO* op, ISDBAO* outer_op, TSDBLocalCursor* outer_cursor);
  // PushConditionsToJoins for HAVING over the grouping `group`: a term that names, unqualified
  // and outside an aggregate, a column the grouping's result shows under a name of `shown`
  // (its select list's aliases) stays at the grouping, where the name reads that column; it
  // never filters the input's rows by an input column of the same name.
  void PushHavingConditions(ISDBAO* group, const std::vector<std::string>& shown, ISDBAO* outer_op,
                            TSDBLocalCursor* outer_cursor);
  // Takes out (and frees) the equalities between a field of `left` and one of `right`,
  // appending their fields to `left_fields` and `right_fields` in the order written; answers
  // how many.  Raises kJoinLeftFieldAmbiguous / kJoinRightFieldAmbiguous.
  int32_t ExtractJoinEqualities(ISDBAO* left, ISDBAO* right,
                                std::vector<TSDBSelectListItem>& left_fields,
                                std::vector<TSDBSelectListItem>& right_fields);
  // The index hooks of ISDBExpression.  Candidates are the root, or the operands of a root AND:
  // comparisons and IS [NOT] NULL.
  void ExtractScanSearchConditions(const TSDBIndexDefs& index_defs,
                                   TSDBScanSearchConditionArray& conditions,
                                   int32_t session_id) override;
  bool CanUseIndexForCondition(TSDBScanSearchCondition& condition,
                               const TSDBIndexDef& index_def) override;
  void RemoveAppliedScanConditions(TSDBScanSearchConditionArray& conditions, int32_t first,
                                   int32_t second) override;
  void AddConditionNode(TSDBExprNode* node) override;
  // A plan is kept for an expression whose candidates are all comparisons.
  std::unique_ptr<ISDBKeptSearch>* KeptPlanSlot() override { return &kept_plan_; }
  bool ScanValueShape(std::vector<uintptr_t>& shape) override;
  void RefillScanKey(TSDBScanSearchCondition& condition, const TSDBIndexDef& index_def) override;

  // Rule invocations of the last parse: what a parse cost, for tests and diagnostics.
  int64_t ParseSteps() const { return parse_steps_; }

  // --- State ---------------------------------------------------------------------------------
  TSDBLexer* Lexer = nullptr;         // the lexer being read (parse entry points; borrowed)
  // The lexer's current token (the token in the lexer, not a copy: the lexer's command must
  // not gain or lose tokens while it is read).  Past the last token: type tktNone, the text and
  // place those of the last token read.
  const TToken& CurrentToken() const { return *current_; }
  TSDBLocalCursor* Cursor = nullptr;  // unqualified names refer to its fields (borrowed)
  ISDBQueryContext* Query = nullptr;  // the statement's query, handed to subqueries (borrowed)
  NodePtr Root;
  bool CaseInsensitive = false;  // comparisons made by the parser ignore case
  bool PartialCompare = false;   // a text constant ending in "*" compares a prefix
  bool KeepNullCodes = true;     // comparisons: NULL is unknown (false); else NULL sorts first
  bool InMemory = false;         // LASTAUTOINC looks for an in-memory table
  std::string DatabaseName;      // LASTAUTOINC's database

 private:
  friend class TSDBExpressionParser;

  // Keeps query and lexer; Root := what the parser's `rule` gives from the lexer's current
  // token (none: `no_token`).
  void Parse(ISDBQueryContext* query, TSDBLexer& lexer, Err no_token,
             NodePtr (TSDBExpressionParser::*rule)());
  // Makes `found` (a token in the lexer, or none past the end) the current token.
  void PointAt(const TToken* found);
  // The current token stops pointing into the lexer (which may go).
  void KeepOwnToken();
  // Replaces nested AND operands of a root AND by their own operands, at the end of the list.
  void FlattenAnd();
  // Candidates of the index hooks, in order.
  std::vector<TSDBExprNode*> ScanCandidates() const;
  // PushConditionsToJoins at `op`, an operator of the tree under `scope` (the call's top): a
  // column `scope` has is never taken for the enclosing query's below the top.
  // `top_names`: names that only `scope` resolves (PushHavingConditions); null for none.
  void PushConditionsWithin(ISDBAO* op, ISDBAO* scope, ISDBAO* outer_op,
                            TSDBLocalCursor* outer_cursor,
                            const std::vector<std::string>* top_names = nullptr);

  bool subqueries_allowed_ = true;  // false while a filter text is parsed
  // The current token: a token of the lexer, or own_token_.
  TToken own_token_;
  const TToken* current_ = &own_token_;
  int64_t parse_steps_ = 0;
  // Nodes taken out by RemoveAppliedScanConditions, and the root's operands as they stood
  // before the first of them went (to put each back in its place).
  std::vector<NodePtr> taken_;
  std::vector<const TSDBExprNode*> order_;
  // RemoveAppliedScanConditions' list of the nodes to take out, kept with its room.
  std::vector<TSDBExprNode*> removing_;
  // A search's plan kept for the next search with this expression (KeptPlanSlot).
  std::unique_ptr<ISDBKeptSearch> kept_plan_;
};

}  // namespace sdb
