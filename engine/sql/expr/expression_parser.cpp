/*
 * Turns the tokens of a TSDBExpression into a tree of expression nodes by recursive descent:
 * conditions at the top, values, literals and functions below. A rule returns an owned node, or
 * null when its construct is not there, and FirstOf then goes back and tries the next alternative.
 * Operands and value atoms read by a rule that fails are kept under their start position, so the
 * next rule that begins there need not parse them again. Once a construct is certain, mostly after
 * a function's name, a mismatch raises with the token's line and column instead of returning null.
 */
#include "engine/sql/expr/expression_parser.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expr_node_arithmetic.h"
#include "engine/sql/expr/expr_node_blob.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_case.h"
#include "engine/sql/expr/expr_node_cast.h"
#include "engine/sql/expr/expr_node_comparison.h"
#include "engine/sql/expr/expr_node_date_function.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expr_node_string_function.h"
#include "engine/sql/expr/expr_node_system.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/reserved_words.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

namespace {

using C = TSDBOperatorCode;
using TT = TTokenType;
using NodePtr = TSDBExpressionParser::NodePtr;

// The math functions DAV ... SQRT are consecutive reserved words, in the order of their
// operator codes (POWER among them).
static_assert(kSqrt - kDav == static_cast<int>(C::kSqrt) - static_cast<int>(C::kDav));
// MathFunction turns a word id into an operator code by its distance from kDav, so both lists must
// stay in step. The checks compare the distances of SQRT and POWER; the order of the words between
// them has to be kept by hand.
static_assert(kPower - kDav == static_cast<int>(C::kPower) - static_cast<int>(C::kDav));

// The quotes around the expected token belong to the format. A caller that offers two tokens
// closes and reopens them itself: ",' or 'IN" comes out as Token ',' or 'IN' expected.
constexpr std::string_view kExpectedFormat =
    "Token '%s' expected, but '%s' found at line %d, column %d";
constexpr std::string_view kArgumentFormat =
    "Argument expected for function '%s' at line %d, column %d";
constexpr std::string_view kStringArgumentFormat =
    "String argument expected for function '%s', but '%s' found at line %d, column %d";
constexpr std::string_view kDateFormatExpected =
    "Const DateFormat string expected, but '%s' found at line %d, column %d";

std::unique_ptr<TSDBExprNodeConst> NewConst() {
  return std::make_unique<TSDBExprNodeConst>(true, false);
}

// The comparison a word token names ("=", "<>", ">", "<", ">=", "<="); kNone for others.
C ComparisonCode(const TToken& token) {
  // Operators arrive as tktString tokens, the same type as plain names. A quoted '=' is a
  // tktQuotedString and so is not mistaken for an operator.
  if (token.TokenType != TT::tktString) return C::kNone;
  static constexpr std::pair<std::string_view, C> kOperators[] = {
      {"=", C::kEqual}, {"<>", C::kNotEqual},       {">", C::kGreater},
      {"<", C::kLess},  {">=", C::kGreaterOrEqual}, {"<=", C::kLessOrEqual},
  };
  for (const auto& [text, code] : kOperators)
    if (token.Text == text) return code;
  return C::kNone;
}

NodePtr Not(NodePtr node) {
  return std::make_unique<TSDBExprNodeBoolean>(C::kNot, true, false, std::move(node));
}

}  // namespace

// The parser only borrows the expression, which must outlive it. The current token, the lexer and
// the options all live in the expression, so Next and Restore move its position, not a private
// one.
TSDBExpressionParser::TSDBExpressionParser(TSDBExpression& expression) : e_(expression) {}

// --- Tokens ------------------------------------------------------------------------------------

const TToken& TSDBExpressionParser::Token() const { return e_.CurrentToken(); }

int32_t TSDBExpressionParser::Position() const { return e_.SavePosition(); }

void TSDBExpressionParser::Restore(int32_t position) { e_.RestorePosition(position); }

void TSDBExpressionParser::Next() { e_.NextToken(); }

bool TSDBExpressionParser::AtWord(uint16_t id) const { return IsReservedWord(Token(), id); }

bool TSDBExpressionParser::AtType(TTokenType type) const { return Token().TokenType == type; }

bool TSDBExpressionParser::AtOperator(std::string_view text) const {
  return Token().TokenType == TT::tktString && Token().Text == text;
}

// The raise helpers report whatever token is current. A caller whose rule has failed part of the
// way through restores the position first, so that the message points to where the missing piece
// should have begun.
void TSDBExpressionParser::RaiseExpected(Err code, std::string_view expected) const {
  SdbRaiseFmt(code, kExpectedFormat, {expected, Token().Text, Token().LineNum, Token().ColumnNum});
}

void TSDBExpressionParser::RaiseArgument(Err code, std::string_view function) const {
  SdbRaiseFmt(code, kArgumentFormat, {function, Token().LineNum, Token().ColumnNum});
}

void TSDBExpressionParser::RaiseFound(Err code, std::string_view format) const {
  SdbRaiseFmt(code, format, {Token().Text, Token().LineNum, Token().ColumnNum});
}

void TSDBExpressionParser::Expect(TTokenType type, Err code, std::string_view expected) const {
  if (!AtType(type)) RaiseExpected(code, expected);
}

// Steps over the function's name without looking at it: the caller must have recognised that word
// and still be standing on it.
void TSDBExpressionParser::OpenCall(Err code) {
  Next();
  Expect(TT::tktLeftParenthesis, code, "(");
  Next();
}

void TSDBExpressionParser::CloseCall(Err code) {
  Expect(TT::tktRightParenthesis, code, ")");
  Next();
}

// Runs a rule that has to match. A null result becomes an error here, so callers use the returned
// node without a check.
NodePtr TSDBExpressionParser::Argument(Alternative rule, Err code, std::string_view function) {
  const int32_t at = Position();
  NodePtr argument = (this->*rule)();
  if (!argument) {
    Restore(at);
    RaiseArgument(code, function);
  }
  return argument;
}

NodePtr TSDBExpressionParser::RequiredValue(Err code, std::string_view format) {
  const int32_t at = Position();
  NodePtr value = ValueExpression();
  if (!value) {
    Restore(at);
    RaiseFound(code, format);
  }
  return value;
}

// --- Kept results ------------------------------------------------------------------------------

TSDBExpressionParser::Kept& TSDBExpressionParser::At(int32_t position) {
  // kept_ is a window of slots whose first one stands for position kept_base_. If the first
  // request is 40, the base is 40 and 16 slots cover 40 to 55; a request for 56 doubles them to
  // 32; one for 38 then makes 34 slots, with the old entries moved up by 2. The returned reference
  // holds only until the next call, which may reallocate the vector.
  const int32_t at = position < 0 ? 0 : position;
  if (kept_.empty()) kept_base_ = at;
  if (at < kept_base_) {
    // A position before the first one kept: the entries move up behind the new first one.
    std::vector<Kept> moved(static_cast<size_t>(kept_base_ - at) + kept_.size());
    std::move(kept_.begin(), kept_.end(), moved.begin() + (kept_base_ - at));
    kept_ = std::move(moved);
    kept_base_ = at;
  }
  const auto index = static_cast<size_t>(at - kept_base_);
  if (index >= kept_.size()) kept_.resize(std::max({index + 1, kept_.size() * 2, size_t{16}}));
  return kept_[index];
}

// The lookup that does not grow the table: a position outside the window gives null, as does an
// empty table.
const TSDBExpressionParser::Kept* TSDBExpressionParser::Find(int32_t position) const {
  const int32_t at = position < 0 ? 0 : position;
  if (at < kept_base_) return nullptr;
  const auto index = static_cast<size_t>(at - kept_base_);
  return index < kept_.size() ? &kept_[index] : nullptr;
}

// A null node is ignored rather than stored, so failures have to be recorded separately through
// MarkFailed. A node already kept for the same rule and start is replaced.
void TSDBExpressionParser::Keep(Rule rule, int32_t start, NodePtr node, int32_t end) {
  if (!node) return;
  Kept& kept = At(start);
  kept.node[static_cast<size_t>(rule)] = std::move(node);
  kept.end[static_cast<size_t>(rule)] = end;
}

// A node can belong to one tree only, so taking it empties the slot. The position jumps to the
// token after the node, as if it had just been parsed. If the taker then fails, it must keep the
// node again or the next rule will parse from scratch.
NodePtr TSDBExpressionParser::TakeKept(Rule rule, int32_t start) {
  if (start < 0) return nullptr;
  const Kept* found = Find(start);
  if (found == nullptr || !found->node[static_cast<size_t>(rule)]) return nullptr;
  Kept& kept = At(start);
  NodePtr node = std::move(kept.node[static_cast<size_t>(rule)]);
  Restore(kept.end[static_cast<size_t>(rule)]);
  return node;
}

// A failure is a flag, not a node, so it can be read any number of times, while a kept node can be
// taken once.
bool TSDBExpressionParser::Failed(Rule rule, int32_t start) const {
  const Kept* found = start < 0 ? nullptr : Find(start);
  return found != nullptr && found->failed[static_cast<size_t>(rule)];
}

void TSDBExpressionParser::MarkFailed(Rule rule, int32_t start) {
  if (start >= 0) At(start).failed[static_cast<size_t>(rule)] = true;
}

// --- Conditions --------------------------------------------------------------------------------

NodePtr TSDBExpressionParser::SearchCondition() {
  Count();
  TSDBNestingScope levels(*e_.Lexer);
  levels.Enter(Token());
  NodePtr node = BooleanTerm();
  // a OR b OR c is ((a OR b) OR c): every OR is one level more of the tree.
  while (node && AtWord(kOr)) {
    levels.Enter(Token());
    Next();
    NodePtr term = BooleanTerm();
    if (!term) return nullptr;
    node = std::make_unique<TSDBExprNodeBoolean>(C::kOr, true, false, std::move(node),
                                                 std::move(term));
  }
  return node;
}

// The short cut leaves the position alone when it returns null, so SearchCondition starts from the
// same token without a Restore.
NodePtr TSDBExpressionParser::Condition() {
  if (NodePtr comparison = ColumnParameterComparison()) return comparison;
  return SearchCondition();
}

// Handles a whole condition of the form name, operator, parameter by peeking at three tokens, and
// builds the comparison node directly instead of going down through all the rules. At the least
// doubt it returns null and the full rules decide.
NodePtr TSDBExpressionParser::ColumnParameterComparison() {
  // The rules that would parse it enter a few levels; near the limit they decide.
  if (e_.PartialCompare || e_.Lexer->NestingDepth() + 8 >= kMaxNestingDepth) return nullptr;
  const TSQLCommand* command = e_.Lexer->CurrentCommand();
  const int32_t start = Position();
  // All three tokens must be in the command: with 10 tokens, 7 is the last start that fits.
  if (command == nullptr || start < 0 || start + 3 > command->TokenCount()) return nullptr;
  const TToken* t = &command->Tokens[static_cast<size_t>(start)];
  // A plain word: never an operator, a reserved word, a qualifier or a function name.
  const TToken& name = t[0];
  if (!IsPlainName(name)) return nullptr;
  const C op = ComparisonCode(t[1]);
  if (op == C::kNone) return nullptr;
  // A value of a type the value rules take as one constant; NULL is the NULL rule's.
  const TToken& parameter = t[2];
  if (parameter.TokenType != TT::tktParameter || !parameter.ParamValue ||
      parameter.ParamValue->IsNull() ||
      !(IsNumericBaseType(parameter.ParamValue->Type()) ||
        IsStringType(parameter.ParamValue->Type())))
    return nullptr;
  // The parameter must be the last token or be followed by one that ends the condition. Anything
  // else, such as the plus in x = :p + 1 or an AND, means there is more to read, and the three
  // tokens alone would give a wrong tree.
  if (start + 3 < command->TokenCount()) {
    const TToken& after = t[3];
    const bool ends = after.TokenType == TT::tktRightParenthesis ||
                      IsReservedWord(after, kOrder) || IsReservedWord(after, kGroup) ||
                      IsReservedWord(after, kHaving) || IsReservedWord(after, kUnion) ||
                      IsReservedWord(after, kExcept) || IsReservedWord(after, kMinus) ||
                      IsReservedWord(after, kIntersect);
    if (!ends) return nullptr;
  }
  Count();
  auto constant = NewConst();
  constant->Value.Assign(*parameter.ParamValue, true);
  constant->ParamIndex = parameter.ParamIndex;
  // The partial flag can be a plain false because PartialCompare was ruled out at the top.
  auto node = std::make_unique<TSDBExprNodeComparison>(
      op, e_.CaseInsensitive, false, e_.KeepNullCodes,
      std::make_unique<TSDBExprNodeField>(e_.Cursor, "", name.Text), std::move(constant));
  // The tokens were only peeked at, so the position has to be moved past them by hand.
  Restore(start + 3);
  return node;
}

NodePtr TSDBExpressionParser::BooleanTerm() {
  Count();
  NodePtr factor = BooleanFactor();
  if (!factor || !AtWord(kAnd)) return factor;
  // Unlike OR, a run of ANDs makes one flat node: a AND b AND c is a single kAnd with three
  // operands, so its length adds no depth to the tree and enters no nesting levels. A lone factor
  // is returned unwrapped.
  auto node = std::make_unique<TSDBExprNodeBoolean>(C::kAnd, true, false, std::move(factor));
  while (AtWord(kAnd)) {
    Next();
    NodePtr next = BooleanFactor();
    if (!next) return nullptr;
    node->AddOperand(std::move(next));
  }
  return node;
}

// NOT binds looser than IS, because the IS suffix is read inside BooleanTest: NOT a = b IS TRUE
// means NOT ((a = b) IS TRUE). One NOT is read per factor.
NodePtr TSDBExpressionParser::BooleanFactor() {
  Count();
  const bool negated = AtWord(kNot);
  if (negated) Next();
  NodePtr test = BooleanTest();
  if (!test || !negated) return test;
  return Not(std::move(test));
}

NodePtr TSDBExpressionParser::BooleanTest() {
  Count();
  NodePtr atom = ConditionAtom();
  // This is where a missing condition becomes an error. BooleanTest raises instead of returning
  // null, so the operand missing after an AND, OR or NOT is reported here, with the token found in
  // its place.
  if (!atom)
    RaiseFound(Err::kBooleanExpected,
               "Boolean expression expected, but '%s' found at line %d, column %d");
  if (!AtWord(kIs)) return atom;
  e_.NextTokenChecked({TT::tktReservedWord}, false);
  const bool negated = AtWord(kNot);
  if (negated) e_.NextTokenChecked({TT::tktReservedWord}, false);
  // The truth tests are folded into existing nodes: IS TRUE and IS NOT FALSE leave the condition
  // as it is, IS FALSE and IS NOT TRUE wrap it in a NOT, and IS UNKNOWN becomes a null test on the
  // condition's result.
  if (AtWord(kTrue)) {
    if (negated) atom = Not(std::move(atom));
  } else if (AtWord(kFalse)) {
    if (!negated) atom = Not(std::move(atom));
  } else if (AtWord(kUnknown)) {
    atom = std::make_unique<TSDBExprNodeBoolean>(negated ? C::kIsNotNull : C::kIsNull, true, false,
                                                 std::move(atom));
  } else {
    RaiseExpected(Err::kTruthValueExpected, "TRUE, FALSE or UNKNOWN");
  }
  Next();
  return atom;
}

// An opening parenthesis at this point is read as a nested condition and is not offered to the
// predicates. They meet parentheses only further on, for example to the right of a comparison
// operator.
NodePtr TSDBExpressionParser::ConditionAtom() {
  Count();
  if (!AtType(TT::tktLeftParenthesis)) return Predicate();
  // Whatever stands at the end is taken as the closing parenthesis.
  Next();
  NodePtr condition = SearchCondition();
  Next();
  return condition;
}

// Six of the eight alternatives begin with the same operand. For x IN (1, 2), QuantifiedComparison
// parses x and puts it back, and the five rules after it pick it up from the kept results; without
// that, a long operand would be parsed six times over.
NodePtr TSDBExpressionParser::Predicate() {
  Count();
  return FirstOf({&TSDBExpressionParser::BooleanLiteral,
                  &TSDBExpressionParser::QuantifiedComparison, &TSDBExpressionParser::Comparison,
                  &TSDBExpressionParser::LikePredicate, &TSDBExpressionParser::NullPredicate,
                  &TSDBExpressionParser::BetweenPredicate, &TSDBExpressionParser::InPredicate,
                  &TSDBExpressionParser::ExistsPredicate});
}

// The first match wins, not the longest, so the order of a list is part of the grammar. An
// alternative may stop anywhere when it fails: the position is reset before each one and again
// after the last, and a null result therefore means that nothing was consumed.
NodePtr TSDBExpressionParser::FirstOf(std::initializer_list<Alternative> alternatives) {
  const int32_t start = Position();
  for (Alternative alternative : alternatives) {
    Restore(start);
    if (NodePtr node = (this->*alternative)()) return node;
  }
  Restore(start);
  return nullptr;
}

NodePtr TSDBExpressionParser::Operand() {
  Count();
  const int32_t start = Position();
  // Both outcomes are remembered. A kept node is handed over at once, and a start already known to
  // fail returns null without trying the three alternatives again for each predicate.
  if (NodePtr kept = TakeKept(Rule::kOperand, start)) return kept;
  if (Failed(Rule::kOperand, start)) return nullptr;
  NodePtr node = FirstOf({&TSDBExpressionParser::ScalarSubquery, &TSDBExpressionParser::NullLiteral,
                          &TSDBExpressionParser::ValueExpression});
  if (!node) MarkFailed(Rule::kOperand, start);
  return node;
}

NodePtr TSDBExpressionParser::ScalarSubquery() { return Subquery(true, true); }

TSDBOperatorCode TSDBExpressionParser::ComparisonOperator() {
  Count();
  const C code = ComparisonCode(Token());
  if (code != C::kNone) Next();
  return code;
}

TSDBExpressionParser::LeadingOperand::LeadingOperand(TSDBExpressionParser& parser)
    : parser_(parser), start_(parser.Position()) {
  // The operand is parsed on construction and its end noted at once, because the rule that owns
  // this object reads on from there.
  node_ = parser.Operand();
  end_ = parser.Position();
}

TSDBExpressionParser::LeadingOperand::~LeadingOperand() {
  // Any early return of a predicate rule ends here and gives the operand back for the next rule.
  // After Take there is nothing left to give back, so a rule should take its operand only when
  // nothing can make it fail any more.
  if (node_) parser_.Keep(Rule::kOperand, start_, std::move(node_), end_);
}

NodePtr TSDBExpressionParser::QuantifiedComparison() {
  Count();
  LeadingOperand left(*this);
  if (!left) return nullptr;
  const C op = ComparisonOperator();
  TSDBQuantifier quantifier = TSDBQuantifier::kNone;
  if (op != C::kNone) {
    // These words decide between this rule and Comparison. ANY and SOME are the same quantifier,
    // and without one of the three the rule gives up before it has taken the operand.
    if (AtWord(kAll))
      quantifier = TSDBQuantifier::kAll;
    else if (AtWord(kAny) || AtWord(kSome))
      quantifier = TSDBQuantifier::kAny;
  }
  if (quantifier == TSDBQuantifier::kNone) return nullptr;
  Next();
  // One column but any number of rows, since the quantifier compares the left side with the whole
  // result. ScalarSubquery asks for one row as well.
  NodePtr subquery = Subquery(true, false);
  if (!subquery) return nullptr;
  return std::make_unique<TSDBExprNodeComparison>(op, e_.CaseInsensitive, e_.PartialCompare,
                                                  e_.KeepNullCodes, left.Take(),
                                                  std::move(subquery), quantifier);
}

NodePtr TSDBExpressionParser::Comparison() {
  Count();
  LeadingOperand left(*this);
  if (!left) return nullptr;
  const C op = ComparisonOperator();
  NodePtr right = op != C::kNone ? Operand() : nullptr;
  if (!right) return nullptr;
  // Taken only now that both sides are there; a failure above leaves the left operand for
  // LikePredicate and the others.
  NodePtr left_node = left.Take();
  bool partial = false;
  if (e_.PartialCompare) {
    // Both sides are stripped in statements of their own. Written as one || expression, a mark on
    // the left would short-circuit the call and leave the asterisk in the right-hand text.
    const bool left_marked = StripPartialMark(left_node.get());
    const bool right_marked = StripPartialMark(right.get());
    partial = left_marked || right_marked;
  }
  return std::make_unique<TSDBExprNodeComparison>(op, e_.CaseInsensitive, partial, e_.KeepNullCodes,
                                                  std::move(left_node), std::move(right));
}

// In a partial comparison a trailing asterisk asks for a match on the beginning of the text. For
// name = 'Ab*' the constant becomes 'Ab' and the result is true; for 'Ab' nothing changes and the
// comparison stays whole. Only constants carry a mark, and one asterisk is removed at most, so
// 'Ab**' becomes 'Ab*'.
bool TSDBExpressionParser::StripPartialMark(TSDBExprNode* operand) const {
  auto* constant = dynamic_cast<TSDBExprNodeConst*>(operand);
  if (constant == nullptr || constant->Value.IsNull() || !constant->Value.IsString()) return false;
  TSDBVariant& value = constant->Value;
  // Wide text is handled in its own branch so that it stays wide and is not converted to narrow
  // text and back.
  if (value.IsWideString()) {
    std::u16string text = value.GetAsWideString();
    if (text.empty() || text.back() != u'*') return false;
    text.pop_back();
    value.Clear();
    value.SetAsWideString(text);
  } else {
    std::string text = value.GetAsString();
    if (text.empty() || text.back() != '*') return false;
    text.pop_back();
    value.Clear();
    value.SetAsString(text);
  }
  return true;
}

NodePtr TSDBExpressionParser::LikePredicate() {
  Count();
  LeadingOperand value(*this);
  if (!value) return nullptr;
  // NOT is consumed before it is known that LIKE follows. For x NOT IN (1) the rule returns null,
  // and FirstOf goes back to x, so BetweenPredicate and InPredicate see the NOT again.
  const bool negated = AtWord(kNot);
  if (negated) Next();
  if (!AtWord(kLike)) return nullptr;
  Next();
  NodePtr pattern = Operand();
  if (!pattern) return nullptr;
  // LIKE compares case-sensitively whatever the expression's case option says.
  return std::make_unique<TSDBExprNodeBoolean>(negated ? C::kNotLike : C::kLike, false, false,
                                               value.Take(), std::move(pattern));
}

NodePtr TSDBExpressionParser::NullPredicate() {
  Count();
  LeadingOperand value(*this);
  // Only IS NULL and IS NOT NULL match here. IS TRUE, IS FALSE and IS UNKNOWN are read by
  // BooleanTest, after a complete condition.
  if (!value || !AtWord(kIs)) return nullptr;
  Next();
  const bool negated = AtWord(kNot);
  if (negated) Next();
  if (!AtWord(kNull)) return nullptr;
  Next();
  return std::make_unique<TSDBExprNodeBoolean>(negated ? C::kIsNotNull : C::kIsNull, true, false,
                                               value.Take());
}

NodePtr TSDBExpressionParser::BetweenPredicate() {
  Count();
  LeadingOperand value(*this);
  if (!value) return nullptr;
  const bool negated = AtWord(kNot);
  if (negated) Next();
  if (!AtWord(kBetween)) return nullptr;
  Next();
  NodePtr low = Operand();
  // This AND belongs to the range and must be consumed here, before BooleanTerm can see it. In x
  // BETWEEN 1 AND 5 AND y = 2 the first AND separates the bounds and the second joins two
  // conditions.
  if (!low || !AtWord(kAnd)) return nullptr;
  Next();
  NodePtr high = Operand();
  if (!high) return nullptr;
  return std::make_unique<TSDBExprNodeBoolean>(negated ? C::kNotBetween : C::kBetween, true, false,
                                               value.Take(), std::move(low), std::move(high));
}

NodePtr TSDBExpressionParser::InPredicate() {
  Count();
  LeadingOperand value(*this);
  if (!value) return nullptr;
  const bool negated = AtWord(kNot);
  if (negated) Next();
  if (!AtWord(kIn)) return nullptr;
  Next();
  if (!AtType(TT::tktLeftParenthesis)) return nullptr;
  Next();
  const C code = negated ? C::kNotIn : C::kIn;
  if (AtWord(kSelect)) {
    NodePtr subquery = MakeSubquery(true, false);
    // The factory reads the query straight from the lexer, behind the expression's back, so the
    // current token has to be refreshed before it is looked at again.
    e_.RefreshToken();
    if (AtType(TT::tktRightParenthesis)) Next();
    return std::make_unique<TSDBExprNodeBoolean>(code, true, false, value.Take(),
                                                 std::move(subquery));
  }
  // Items follow each other with or without commas: x IN (1 2) is x IN (1, 2).
  std::vector<NodePtr> items;
  // Each pass must read an item, so an empty list and a comma right before the closing parenthesis
  // both fail the rule.
  for (;;) {
    NodePtr item = ValueExpression();
    if (!item) return nullptr;
    items.push_back(std::move(item));
    if (AtType(TT::tktComma)) {
      Next();
    } else if (AtType(TT::tktRightParenthesis)) {
      Next();
      break;
    }
  }
  // The items wait in a vector until the list is complete, because creating the node takes the
  // left operand, which has to stay available for as long as the list can still fail.
  auto node = std::make_unique<TSDBExprNodeBoolean>(code, true, false, value.Take());
  for (NodePtr& item : items) node->AddOperand(std::move(item));
  return node;
}

NodePtr TSDBExpressionParser::ExistsPredicate() {
  Count();
  // EXISTS has no left operand, so this rule neither uses nor touches the kept ones. The query may
  // return any number of columns and rows, hence the two false arguments below.
  if (!AtWord(kExists)) return nullptr;
  Next();
  while (AtType(TT::tktLeftParenthesis)) Next();
  NodePtr subquery = MakeSubquery(false, false);
  e_.RefreshToken();
  while (AtType(TT::tktRightParenthesis)) Next();
  return std::make_unique<TSDBExprNodeBoolean>(C::kExists, true, false, std::move(subquery));
}

NodePtr TSDBExpressionParser::Subquery(bool one_column, bool one_row) {
  Count();
  const int32_t start = Position();
  // The mark saves repeated scans of nested parentheses. For "(((1" starting at position 5, the
  // first attempt runs to 8 and marks 5 to 8; when ParenthesizedValue then works its way inwards,
  // the attempts at 6, 7 and 8 stop here instead of scanning the rest of the run again.
  const Kept* kept = start < 0 ? nullptr : Find(start);
  if (kept != nullptr && kept->no_subquery) return nullptr;
  // Parentheses need not balance: every "(" before SELECT and every ")" after the query goes.
  while (AtType(TT::tktLeftParenthesis)) Next();
  if (AtWord(kSelect)) {
    NodePtr node = MakeSubquery(one_column, one_row);
    e_.RefreshToken();
    while (AtType(TT::tktRightParenthesis)) Next();
    return node;
  }
  // From anywhere in this run of "(" the rule ends at the same token.
  for (int32_t p = start, stop = Position(); p >= 0 && p <= stop; ++p) At(p).no_subquery = true;
  Restore(start);
  return nullptr;
}

NodePtr TSDBExpressionParser::MakeSubquery(bool one_column, bool one_row) {
  // A filter's lexer goes with the parse, while a subquery parses its text again each time it
  // runs: a filter cannot hold one.
  if (!e_.subqueries_allowed_)
    RaiseFound(Err::kFilterSubquery,
               "Subquery not allowed in a filter: '%s' found at line %d, column %d");
  // The node type for subqueries is reached through a factory that may be absent, in which case
  // the query is refused with an error at its first token.
  ISDBSubqueryFactory* factory = SubqueryFactory();
  if (factory == nullptr)
    RaiseFound(Err::kSubqueryUnavailable,
               "Subqueries are not supported here: '%s' found at line %d, column %d");
  // The level stays entered while the factory parses the query with the same lexer, so the nesting
  // limit covers the outer expression and its subqueries together.
  TSDBNestingScope level(*e_.Lexer);
  level.Enter(Token());
  return factory->CreateSubquery(one_column, *e_.Lexer, e_.Query, one_row);
}

// --- Values ------------------------------------------------------------------------------------

NodePtr TSDBExpressionParser::ValueExpression() {
  Count();
  TSDBNestingScope level(*e_.Lexer);
  level.Enter(Token());
  // The order settles what a plus means. Two fields, a + b, match NumericExpression and are added;
  // in a + 'x' the text makes that rule fail, and StringExpression reads the same tokens as a
  // concatenation.
  return FirstOf({&TSDBExpressionParser::NumericExpression, &TSDBExpressionParser::StringExpression,
                  &TSDBExpressionParser::DateExpression, &TSDBExpressionParser::BooleanLiteral,
                  &TSDBExpressionParser::NullLiteral, &TSDBExpressionParser::MimeToBinFunction});
}

NodePtr TSDBExpressionParser::NumericExpression() {
  Count();
  TSDBNestingScope level(*e_.Lexer);
  level.Enter(Token());
  // The factors are kept apart until the whole expression is there, so that when it fails
  // (a text among them, or "||" after them) its value atoms go back to the kept results for
  // the string expression that will read them next.
  std::vector<Factor> factors;
  // The joint tells BuildNumeric how a factor attaches to what came before: 0 for the very first,
  // 't' for one that opens a new term, '*' or '/' for one that continues the current term.
  bool ok = Term(factors, 0);
  // The sign is not consumed here: the next term's first factor reads it.
  while (ok && (AtOperator("+") || AtOperator("-"))) ok = Term(factors, 't');
  // A "||" after a complete sum shows that its parts were operands of a concatenation, so the
  // factors are given up although they all parsed.
  if (!ok || AtOperator("||")) {
    KeepAtoms(factors);
    return nullptr;
  }
  return BuildNumeric(factors);
}

bool TSDBExpressionParser::Term(std::vector<Factor>& factors, char joint) {
  Count();
  if (!NumericFactor(factors, joint)) return false;
  // a * b / c is ((a * b) / c): each link is one level more of the tree.
  TSDBNestingScope chain(*e_.Lexer);
  while (AtOperator("*") || AtOperator("/")) {
    const char op = Token().Text[0];
    chain.Enter(Token());
    Next();
    if (!NumericFactor(factors, op)) return false;
  }
  return true;
}

bool TSDBExpressionParser::NumericFactor(std::vector<Factor>& factors, char joint) {
  Count();
  Factor factor;
  factor.joint = joint;
  if (AtOperator("+")) {
    Next();
  } else if (AtOperator("-")) {
    factor.negate = true;
    Next();
  }
  // The start is noted after the sign, since the kept results are looked up by where the atom
  // itself begins: for -x at position 4 the atom's start is 5. One sign is read per factor, also
  // after "*" or "/", as in a * -b.
  factor.start = Position();
  factor.atom = NumericAtom(factor.value_atom);
  if (!factor.atom) return false;
  factor.end = Position();
  factors.push_back(std::move(factor));
  return true;
}

NodePtr TSDBExpressionParser::NumericAtom(bool& value_atom) {
  Count();
  value_atom = false;
  const int32_t start = Position();
  if (NodePtr atom = ValueAtom()) {
    // String literals never enter arithmetic.
    const auto* constant = dynamic_cast<const TSDBExprNodeConst*>(atom.get());
    // Only bare constants are judged by type. A field, CASE or CAST passes here whatever it yields
    // when evaluated. Parentheses make no node of their own, so ('a') is refused just like 'a'.
    if (constant != nullptr && !IsNumericBaseType(constant->Value.Type())) {
      Keep(Rule::kValueAtom, start, std::move(atom), Position());
      Restore(start);
      return nullptr;
    }
    value_atom = true;
    return atom;
  }
  // Numeric functions come second and leave value_atom false, which keeps them out of the kept
  // value atoms.
  Restore(start);
  return NumericFunction();
}

void TSDBExpressionParser::KeepAtoms(std::vector<Factor>& factors) {
  // Only value atoms go back. A numeric function is dropped with its factor, since ValueAtom,
  // which takes the kept nodes, has no alternative that would read one.
  for (Factor& factor : factors)
    if (factor.value_atom) Keep(Rule::kValueAtom, factor.start, std::move(factor.atom), factor.end);
}

// Links the factors from left to right. For a - b * c / d the terms are a and (((-b) * c) / d),
// joined by one kAdd node. There is no subtraction node: a minus is a negation of the factor it
// precedes, made before any multiplication. The list must hold at least one factor, which a
// successful Term ensures.
NodePtr TSDBExpressionParser::BuildNumeric(std::vector<Factor>& factors) {
  std::vector<NodePtr> terms;
  NodePtr term;
  for (Factor& factor : factors) {
    NodePtr node = std::move(factor.atom);
    if (factor.negate)
      node = std::make_unique<TSDBExprNodeArithmetic>(C::kNegate, true, false, std::move(node));
    if (factor.joint == '*' || factor.joint == '/') {
      term =
          std::make_unique<TSDBExprNodeArithmetic>(factor.joint == '*' ? C::kMultiply : C::kDivide,
                                                   true, false, std::move(term), std::move(node));
    } else {
      // A pending term is complete once a factor opens a new one. At the very first factor there
      // is none yet.
      if (term) terms.push_back(std::move(term));
      term = std::move(node);
    }
  }
  terms.push_back(std::move(term));
  if (terms.size() == 1) return std::move(terms[0]);
  auto sum = std::make_unique<TSDBExprNodeArithmetic>(C::kAdd, true, false);
  for (NodePtr& t : terms) sum->AddOperand(std::move(t));
  return sum;
}

NodePtr TSDBExpressionParser::ValueAtom() {
  Count();
  const int32_t start = Position();
  if (NodePtr kept = TakeKept(Rule::kValueAtom, start)) return kept;
  if (Failed(Rule::kValueAtom, start)) return nullptr;
  // Two places in this order matter. CountAll comes before Aggregate, which would try to read the
  // star as an ordinary argument. ScalarSubquery comes before ParenthesizedValue because it also
  // takes the closing parentheses after the query, leaving none for CloseCall to find.
  NodePtr node =
      FirstOf({&TSDBExpressionParser::NumericLiteral, &TSDBExpressionParser::StringLiteral,
               &TSDBExpressionParser::FieldReference, &TSDBExpressionParser::CountAll,
               &TSDBExpressionParser::Aggregate, &TSDBExpressionParser::ScalarSubquery,
               &TSDBExpressionParser::CaseExpression, &TSDBExpressionParser::ParenthesizedValue,
               &TSDBExpressionParser::CastExpression});
  if (!node) MarkFailed(Rule::kValueAtom, start);
  return node;
}

// Returns the inner node itself, as the grouping already shows in the shape of the tree. Without a
// value inside, the rule just fails; once there is one, a missing closing parenthesis is an error.
NodePtr TSDBExpressionParser::ParenthesizedValue() {
  Count();
  if (!AtType(TT::tktLeftParenthesis)) return nullptr;
  Next();
  NodePtr value = ValueExpression();
  if (!value) return nullptr;
  CloseCall(Err::kValueCloseExpected);
  return value;
}

NodePtr TSDBExpressionParser::StringExpression() {
  Count();
  TSDBNestingScope level(*e_.Lexer);
  level.Enter(Token());
  // A string atom followed by "||" or "+" starts a concatenation; alone, it is the result.
  NodePtr atom = StringAtom();
  // A lone atom is returned as it is, whatever its kind, so a number or a field also passes where
  // a function asks for a string expression.
  if (!atom || !(AtOperator("||") || AtOperator("+"))) return atom;
  // All parts go into this one node: a || b || c is a concatenation with three operands, not two
  // nested ones.
  auto node =
      std::make_unique<TSDBExprNodeStringFunction>(C::kConcat, true, false, std::move(atom));
  while (AtOperator("||") || AtOperator("+")) {
    Next();
    // A missing atom ends nothing by itself: the loop looks at the token where it would have
    // begun (x + NULL is x, the NULL left to the caller).
    const int32_t at = Position();
    if (NodePtr next = StringAtom())
      node->AddOperand(std::move(next));
    else
      Restore(at);
  }
  return node;
}

NodePtr TSDBExpressionParser::StringAtom() {
  Count();
  return FirstOf({&TSDBExpressionParser::ValueAtom, &TSDBExpressionParser::StringFunction,
                  &TSDBExpressionParser::DateExpression});
}

NodePtr TSDBExpressionParser::DateExpression() {
  Count();
  C code = C::kNone;
  // Three spellings share one operator code; the current time and the current date have their own.
  if (AtWord(kNow) || AtWord(kSysDate) || AtWord(kCurrentTimestamp))
    code = C::kNow;
  else if (AtWord(kCurrentTime))
    code = C::kCurrentTime;
  else if (AtWord(kCurrentDate))
    code = C::kCurrentDate;
  if (code != C::kNone) {
    Next();
    return std::make_unique<TSDBExprNodeDateFunction>(code);
  }
  if (AtWord(kToDate)) return ToDateFunction();
  // Date and time parameters are accepted here and not by the literal rules, so ValueAtom does not
  // match them and they cannot become factors in arithmetic.
  if (AtType(TT::tktParameter) && Token().ParamValue &&
      IsDateTimeBaseType(Token().ParamValue->Type())) {
    NodePtr constant = ParameterConstant();
    Next();
    return constant;
  }
  return nullptr;
}

// --- Literals and references -------------------------------------------------------------------

NodePtr TSDBExpressionParser::ParameterConstant() const {
  // Reads the current token without moving on. Callers must have checked that ParamValue is set,
  // since it is dereferenced here, and must call Next themselves.
  auto constant = NewConst();
  constant->Value.Assign(*Token().ParamValue, true);
  constant->ParamIndex = Token().ParamIndex;
  return constant;
}

NodePtr TSDBExpressionParser::NumericLiteral() {
  Count();
  if (AtType(TT::tktInt)) {
    auto constant = NewConst();
    // The value is typed before the text goes in, so that the digits are read as a large integer
    // first and narrowed afterwards. 2147483646 ends up as an INTEGER, while 2147483647 keeps the
    // larger type.
    constant->Value.Clear(TSDBBaseFieldType::kLargeInt);
    constant->Value.SetAsString(Token().Text);
    // The literal has no sign (a minus is a negation node): below 2^31 - 1 it is an INTEGER.
    if (constant->Value.GetAsLargeInt() < 2147483647)
      constant->Value.CastTo(TSDBBaseFieldType::kInteger);
    Next();
    return constant;
  }
  if (AtType(TT::tktFloat)) {
    auto constant = NewConst();
    constant->Value.Clear(TSDBBaseFieldType::kFloat);
    constant->Value.SetAsString(Token().Text);
    Next();
    return constant;
  }
  if (AtType(TT::tktParameter) && Token().ParamValue &&
      IsNumericBaseType(Token().ParamValue->Type())) {
    NodePtr constant = ParameterConstant();
    Next();
    return constant;
  }
  return nullptr;
}

NodePtr TSDBExpressionParser::StringLiteral() {
  Count();
  if (AtType(TT::tktQuotedString)) {
    auto constant = NewConst();
    constant->Value.Clear(TSDBBaseFieldType::kString);
    constant->Value.SetAsString(Token().Text);  // '' stays a NULL text
    Next();
    return constant;
  }
  // Blob parameters count as text here. Like string constants they are value atoms that
  // NumericAtom refuses and keeps for the string expression.
  if (AtType(TT::tktParameter) && Token().ParamValue &&
      (IsStringType(Token().ParamValue->Type()) || IsBlobBaseType(Token().ParamValue->Type()))) {
    NodePtr constant = ParameterConstant();
    Next();
    return constant;
  }
  return nullptr;
}

NodePtr TSDBExpressionParser::BooleanLiteral() {
  Count();
  if (AtWord(kTrue) || AtWord(kFalse)) {
    auto constant = NewConst();
    constant->Value.SetAsBoolean(AtWord(kTrue));
    Next();
    return constant;
  }
  // Predicate tries this rule first, so a logical parameter can stand as a whole condition by
  // itself.
  if (AtType(TT::tktParameter) && Token().ParamValue &&
      Token().ParamValue->Type() == TSDBBaseFieldType::kLogical) {
    NodePtr constant = ParameterConstant();
    Next();
    return constant;
  }
  return nullptr;
}

NodePtr TSDBExpressionParser::NullLiteral() {
  Count();
  const bool null_parameter =
      AtType(TT::tktParameter) && Token().ParamValue && Token().ParamValue->IsNull();
  if (!AtWord(kNull) && !null_parameter) return nullptr;
  auto constant = NewConst();
  // A NULL has no type of its own and gets INTEGER. Operand tries this rule before
  // ValueExpression, so there a NULL parameter of any declared type ends up as this same constant.
  constant->Value.Clear(TSDBBaseFieldType::kInteger);
  Next();
  return constant;
}

NodePtr TSDBExpressionParser::FieldReference() {
  Count();
  const TTokenType type = Token().TokenType;
  if (type != TT::tktString && type != TT::tktBracketedString && type != TT::tktReservedWord)
    return nullptr;
  // A reserved word names a field only after a qualifier or in brackets or backquotes.
  const bool reserved = type == TT::tktReservedWord;
  // The reserved flag describes the first token only: t.Order is a field, because the word after
  // the dot is taken as it stands, but neither Order alone nor Order.x is. The text is copied
  // because Next changes the current token.
  std::string name = Token().Text;
  std::string qualifier;
  Next();
  if (AtType(TT::tktDot)) {
    qualifier = std::move(name);
    Next();
    name = Token().Text;
    Next();
  }
  // A name followed by "(" is a function, never a field.
  if (reserved || AtType(TT::tktLeftParenthesis)) return nullptr;
  return std::make_unique<TSDBExprNodeField>(e_.Cursor, qualifier, name);
}

// --- Aggregates --------------------------------------------------------------------------------

NodePtr TSDBExpressionParser::CountAll() {
  // Gives up quietly until the star has been seen, so that COUNT(x) is left to Aggregate. From the
  // star on, a missing parenthesis raises.
  Count();
  if (!AtWord(kCount)) return nullptr;
  Next();
  if (!AtType(TT::tktLeftParenthesis)) return nullptr;
  Next();
  if (!AtOperator("*")) return nullptr;
  Next();
  CloseCall(Err::kCountAllCloseExpected);
  // There is nothing to evaluate per row, so the node gets a null argument.
  return std::make_unique<TSDBExprNodeAggregated>(C::kCountAll, true, false, nullptr);
}

NodePtr TSDBExpressionParser::Aggregate() {
  Count();
  C code = C::kNone;
  if (AtWord(kCount))
    code = C::kCount;
  else if (AtWord(kAvg))
    code = C::kAvg;
  else if (AtWord(kMax))
    code = C::kMax;
  else if (AtWord(kMin))
    code = C::kMin;
  else if (AtWord(kSum))
    code = C::kSum;
  else
    return nullptr;
  Next();
  // DISTINCT stands before the parenthesis: COUNT DISTINCT (x).
  const bool distinct = AtWord(kDistinct);
  if (distinct) Next();
  // From here on every mismatch raises: after the name of an aggregate no other rule is given the
  // tokens.
  Expect(TT::tktLeftParenthesis, Err::kAggregateOpenExpected, "(");
  Next();
  NodePtr argument =
      Argument(&TSDBExpressionParser::ValueExpression, Err::kAggregateArgument, OperatorName(code));
  CloseCall(Err::kAggregateCloseExpected);
  return std::make_unique<TSDBExprNodeAggregated>(code, true, false, std::move(argument), distinct);
}

// --- Functions ---------------------------------------------------------------------------------

NodePtr TSDBExpressionParser::NumericFunction() {
  Count();
  if (AtWord(kPosition) || AtWord(kPos)) return PositionFunction();
  if (AtWord(kLength)) return LengthFunction();
  if (AtWord(kLastAutoinc)) return LastAutoincFunction();
  if (AtWord(kRowNum)) {
    Next();
    return std::make_unique<TSDBExprNodeSystem>(C::kRowNum, false, "", "", "");
  }
  // POWER lies between DAV and SQRT in the word list, so it must be tested before the range check
  // below; MathFunction would read one argument and then trip over the comma.
  if (AtWord(kPower)) return PowerFunction();
  if (AtType(TT::tktReservedWord) && Token().ReservedWord >= kDav && Token().ReservedWord <= kSqrt)
    return MathFunction();
  return nullptr;
}

NodePtr TSDBExpressionParser::PositionFunction() {
  Count();
  OpenCall(Err::kPosOpenExpected);
  NodePtr sought = Argument(&TSDBExpressionParser::StringExpression, Err::kPosArgument, "POS");
  // Both the call form POS('b', x) and the SQL form POSITION('b' IN x) are accepted. The sought
  // text comes first in either, and a string expression stops at IN by itself.
  if (!AtType(TT::tktComma) && !AtWord(kIn)) RaiseExpected(Err::kPosSeparatorExpected, ",' or 'IN");
  Next();
  NodePtr text = Argument(&TSDBExpressionParser::StringExpression, Err::kPosSecondArgument, "POS");
  CloseCall(Err::kPosCloseExpected);
  return std::make_unique<TSDBExprNodeStringFunction>(C::kPos, true, false, std::move(sought),
                                                      std::move(text));
}

NodePtr TSDBExpressionParser::LengthFunction() {
  Count();
  OpenCall(Err::kLengthOpenExpected);
  NodePtr text = Argument(&TSDBExpressionParser::StringExpression, Err::kLengthArgument, "LENGTH");
  CloseCall(Err::kLengthCloseExpected);
  return std::make_unique<TSDBExprNodeStringFunction>(C::kLength, true, false, std::move(text));
}

NodePtr TSDBExpressionParser::LastAutoincFunction() {
  Count();
  OpenCall(Err::kLastAutoincOpenExpected);
  // The table and field names are taken as raw token text without a check of the token type. The
  // table may be followed by the word MEMORY, which marks it as an in-memory table even if the
  // expression as a whole is not set to InMemory.
  const std::string table = Token().Text;
  Next();
  const bool memory = AtWord(kMemory);
  if (memory) Next();
  Expect(TT::tktComma, Err::kLastAutoincCommaExpected, ",");
  Next();
  const std::string field = Token().Text;
  Next();
  CloseCall(Err::kLastAutoincCloseExpected);
  // The session stays null when there is no cursor or when its session is not a local one; the
  // node is created all the same.
  TSDBLocalSession* session =
      e_.Cursor != nullptr ? dynamic_cast<TSDBLocalSession*>(e_.Cursor->Session) : nullptr;
  return std::make_unique<TSDBExprNodeSystem>(C::kLastAutoinc, e_.InMemory || memory, field, table,
                                              e_.DatabaseName, session, e_.Query);
}

NodePtr TSDBExpressionParser::MathFunction() {
  Count();
  // The word id must be read before OpenCall moves past it. Its distance from kDav is added to the
  // operator code of DAV, so the word right after DAV gets the code right after C::kDav.
  const uint16_t id = Token().ReservedWord;
  const auto code = static_cast<C>(static_cast<int>(C::kDav) + (id - kDav));
  const std::string_view name = ReservedWords[id];
  OpenCall(Err::kMathFunctionOpenExpected);
  NodePtr argument =
      Argument(&TSDBExpressionParser::NumericExpression, Err::kMathFunctionArgument, name);
  CloseCall(Err::kMathFunctionCloseExpected);
  return std::make_unique<TSDBExprNodeArithmetic>(code, true, false, std::move(argument));
}

NodePtr TSDBExpressionParser::PowerFunction() {
  Count();
  OpenCall(Err::kPowerOpenExpected);
  NodePtr base =
      Argument(&TSDBExpressionParser::NumericExpression, Err::kPowerBaseExpected, "POWER");
  if (!AtType(TT::tktComma))
    SdbRaiseFmt(Err::kPowerCommaExpected,
                "comma (\",\") expected but not found at line %d, column %d",
                {Token().LineNum, Token().ColumnNum});
  Next();
  NodePtr exponent =
      Argument(&TSDBExpressionParser::NumericExpression, Err::kPowerExponentExpected, "POWER");
  CloseCall(Err::kPowerCloseExpected);
  return std::make_unique<TSDBExprNodeArithmetic>(C::kPower, true, false, std::move(base),
                                                  std::move(exponent));
}

NodePtr TSDBExpressionParser::StringFunction() {
  Count();
  if (AtWord(kUpper) || AtWord(kLower) || AtWord(kTrim) || AtWord(kLTrim) || AtWord(kRTrim))
    return TextFunction();
  if (AtWord(kSubstring)) return SubstringFunction();
  if (AtWord(kToString)) return ToStringFunction();
  return nullptr;
}

NodePtr TSDBExpressionParser::TextFunction() {
  Count();
  const C code = AtWord(kUpper)   ? C::kUpper
                 : AtWord(kLower) ? C::kLower
                 : AtWord(kTrim)  ? C::kTrim
                 : AtWord(kLTrim) ? C::kLTrim
                                  : C::kRTrim;
  OpenCall(Err::kTextFunctionOpenExpected);
  const int32_t at = Position();
  NodePtr text = StringExpression();
  // A missing argument is not reported yet: UPPER() passes the parenthesis check below and then
  // raises the argument error, while any other token in place of the argument raises the
  // parenthesis error first.
  if (!text) Restore(at);
  // The argument is checked after the closing parenthesis.
  Expect(TT::tktRightParenthesis, Err::kTextFunctionCloseExpected, ")");
  if (!text)
    SdbRaiseFmt(Err::kTextFunctionArgument, kStringArgumentFormat,
                {OperatorName(code), Token().Text, Token().LineNum, Token().ColumnNum});
  Next();
  return std::make_unique<TSDBExprNodeStringFunction>(code, true, false, std::move(text));
}

NodePtr TSDBExpressionParser::SubstringFunction() {
  Count();
  const std::string_view name = OperatorName(C::kSubstring);
  OpenCall(Err::kSubstringOpenExpected);
  NodePtr text = Argument(&TSDBExpressionParser::StringExpression, Err::kSubstringArgument, name);
  if (!AtType(TT::tktComma) && !AtWord(kFrom))
    RaiseExpected(Err::kSubstringSeparatorExpected, ",' or 'from");
  Next();
  NodePtr start =
      Argument(&TSDBExpressionParser::NumericExpression, Err::kSubstringStartExpected, name);
  // Stays null in the two-operand form, and the node is given that null as its third operand. The
  // separators can be mixed: SUBSTRING(s, 2, 3) and SUBSTRING(s FROM 2 FOR 3) build the same tree.
  NodePtr length;
  if (!AtType(TT::tktRightParenthesis)) {
    if (!AtType(TT::tktComma) && !AtWord(kFor))
      RaiseExpected(Err::kSubstringLengthSeparatorExpected, ")' or ',' or 'FOR");
    Next();
    // Nothing that parses after FOR leaves the two-operand form.
    const int32_t at = Position();
    length = NumericExpression();
    if (!length) Restore(at);
  }
  CloseCall(Err::kSubstringCloseExpected);
  return std::make_unique<TSDBExprNodeStringFunction>(C::kSubstring, true, false, std::move(text),
                                                      std::move(start), std::move(length));
}

NodePtr TSDBExpressionParser::ToStringFunction() {
  Count();
  OpenCall(Err::kToStringOpenExpected);
  NodePtr value = Argument(&TSDBExpressionParser::ValueExpression, Err::kToStringArgument,
                           OperatorName(C::kToString));
  if (!AtType(TT::tktComma) && !AtWord(kFrom)) RaiseExpected(Err::kToStringCommaExpected, ",");
  Next();
  // The format is settled at parse time and passed to the node as plain text, while the value
  // remains a node that is evaluated later.
  const std::string format =
      FormatAndClose(Err::kToStringFormatExpected, Err::kToStringCloseExpected);
  return std::make_unique<TSDBExprNodeDateFunction>(C::kToString, format, std::move(value));
}

// Only a quoted literal will do as a format, not a parameter or an expression. The text is copied
// before Next replaces the token.
std::string TSDBExpressionParser::FormatAndClose(Err format_code, Err close_code) {
  if (!AtType(TT::tktQuotedString)) RaiseFound(format_code, kDateFormatExpected);
  std::string format = Token().Text;
  Next();
  CloseCall(close_code);
  return format;
}

NodePtr TSDBExpressionParser::ToDateFunction() {
  Count();
  OpenCall(Err::kToDateOpenExpected);
  NodePtr text = Argument(&TSDBExpressionParser::StringExpression, Err::kToDateArgument, "ToDate");
  // A comma is the only separator here, whereas ToStringFunction also takes FROM.
  Expect(TT::tktComma, Err::kToDateCommaExpected, ",");
  Next();
  const std::string format = FormatAndClose(Err::kToDateFormatExpected, Err::kToDateCloseExpected);
  return std::make_unique<TSDBExprNodeDateFunction>(C::kToDate, format, std::move(text));
}

NodePtr TSDBExpressionParser::MimeToBinFunction() {
  Count();
  // As this rule is an alternative of ValueExpression and not of StringAtom, its result stands
  // alone as a value and cannot be part of a concatenation.
  if (!AtWord(kMimeToBin)) return nullptr;
  OpenCall(Err::kMimeToBinOpenExpected);
  if (!AtType(TT::tktQuotedString))
    SdbRaiseFmt(Err::kMimeToBinArgument, kStringArgumentFormat,
                {"MimeToBin()", Token().Text, Token().LineNum, Token().ColumnNum});
  auto text = NewConst();
  text->Value.Clear(TSDBBaseFieldType::kString);
  text->Value.SetAsString(Token().Text);
  Next();
  CloseCall(Err::kMimeToBinCloseExpected);
  return std::make_unique<TSDBExprNodeBlob>(C::kMimeToBin, true, false, std::move(text));
}

// --- CASE and CAST -----------------------------------------------------------------------------

NodePtr TSDBExpressionParser::CaseExpression() {
  Count();
  if (!AtWord(kCase)) return nullptr;
  Next();
  // The word after CASE picks the form: WHEN starts a list of conditions, anything else is the
  // input that each WHEN value belongs to.
  return AtWord(kWhen) ? SearchedCase() : SimpleCase();
}

NodePtr TSDBExpressionParser::SimpleCase() {
  Count();
  auto node = std::make_unique<TSDBExprNodeCase>(true, false);
  constexpr std::string_view kWhenValue =
      "When Expression for CASE function expected, but '%s' found at line %d, column %d";
  node->SetInput(
      RequiredValue(Err::kCaseInputExpected,
                    "Input expression for CASE function expected, but '%s' found at line "
                    "%d, column %d"));
  // The loop below would accept a CASE without a single branch, so the first WHEN is required
  // here.
  if (!AtWord(kWhen)) RaiseExpected(Err::kCaseWhenExpected, "WHEN");
  while (AtWord(kWhen)) {
    Next();
    node->AddWhen(RequiredValue(Err::kCaseWhenValueExpected, kWhenValue));
    if (!AtWord(kThen)) RaiseExpected(Err::kCaseThenExpected, "THEN");
    Next();
    node->AddThen(RequiredValue(Err::kCaseWhenValueExpected, kWhenValue));
  }
  CaseEnd(*node, Err::kCaseElseValueExpected, Err::kCaseEndExpected);
  return node;
}

// Shared by both forms, which pass in their own error codes. ELSE is optional and leaves the node
// without an else value when absent; END is required.
void TSDBExpressionParser::CaseEnd(TSDBExprNodeCase& node, Err else_code, Err end_code) {
  if (AtWord(kElse)) {
    Next();
    node.SetElse(RequiredValue(else_code,
                               "'Else Result Expression' for CASE function expected, but '%s' "
                               "found at line %d, column %d"));
  }
  if (!AtWord(kEnd)) RaiseExpected(end_code, "END");
  Next();
}

NodePtr TSDBExpressionParser::SearchedCase() {
  Count();
  auto node = std::make_unique<TSDBExprNodeCase>(true, false);
  if (!AtWord(kWhen)) RaiseExpected(Err::kCaseSearchWhenExpected, "WHEN");
  while (AtWord(kWhen)) {
    // The branch is added in two steps, condition then result, so each AddWhen is paired with the
    // AddThen that follows it. The condition ends at THEN, which is neither AND nor OR.
    Next();
    // The condition raises its own errors first.
    NodePtr condition = SearchCondition();
    if (!condition)
      RaiseFound(Err::kCaseConditionExpected,
                 "Search Condition for CASE function expected, but '%s' found at line %d, "
                 "column %d");
    node->AddWhen(std::move(condition));
    if (!AtWord(kThen)) RaiseExpected(Err::kCaseSearchThenExpected, "THEN");
    Next();
    node->AddThen(
        RequiredValue(Err::kCaseSearchResultExpected,
                      "When Expression for CASE function expected, but '%s' found at line "
                      "%d, column %d"));
  }
  CaseEnd(*node, Err::kCaseSearchElseExpected, Err::kCaseSearchEndExpected);
  return node;
}

NodePtr TSDBExpressionParser::CastExpression() {
  Count();
  if (!AtWord(kCast)) return nullptr;
  Next();
  if (!AtType(TT::tktLeftParenthesis)) return nullptr;
  Next();
  const int32_t start = Position();
  // NULL is tried on its own first, and the token after it is then skipped unseen. Any other
  // operand goes through ValueExpression, and the separator after it is skipped only if it is a
  // comma or AS.
  NodePtr operand = NullLiteral();
  if (operand) {
    Next();  // AS or ",", whatever it is
  } else {
    Restore(start);
    operand = ValueExpression();
    if (!operand) return nullptr;
    if (AtType(TT::tktComma) || AtWord(kAs)) Next();
  }
  const TSDBAdvancedFieldType type = FindSQLTypeByName(Token().Text);
  const int code = static_cast<int>(type);
  // Only these two ranges of type codes can be cast to; 0, the codes 29 to 32 between the ranges
  // and anything above 35 are refused.
  if (!((code >= 1 && code <= 28) || (code >= 33 && code <= 35)))
    SdbRaiseFmt(Err::kCastTypeInvalid, "Cannot convert an expression to specified type: '%s'",
                {AdvancedFieldTypeName(type)});
  Next();
  NodePtr size;
  if (AtType(TT::tktLeftParenthesis)) {
    Next();
    const int32_t at = Position();
    size = NumericExpression();
    if (!size) Restore(at);
    Next();  // the size's closing parenthesis, unchecked
    // This is already the parenthesis that closes CAST: in CAST(x AS VARCHAR(20)) the Next above
    // has skipped the one after 20. CloseCall checks the same token again and moves past it.
    Expect(TT::tktRightParenthesis, Err::kCastSizeCloseExpected, ")");
  }
  CloseCall(Err::kCastCloseExpected);
  return std::make_unique<TSDBExprNodeCast>(std::move(operand), type, std::move(size));
}

}  // namespace sdb
