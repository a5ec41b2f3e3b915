// The grammar of expressions: the rules that TSDBExpression's parse entry points run over the
// tokens of a lexer.  One parser serves one parse and is then dropped.
//
// Rules return the node they made, or null when they do not apply (the caller puts the lexer
// back and tries its next alternative); a rule that has committed itself raises instead.  A
// rule that lets go of a value or an operand it parsed hands it to the parser's memory, keyed
// by the token position it started at, so that the next alternative starting there takes it
// instead of parsing it again; failures of the value rule and of the subquery rule are kept
// the same way.  Every construct that holds others enters a nesting level of the lexer
// (lexer.h).
//
// Errors: see expression.h; the codes of each rule are named where it raises them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/expr/expr_node.h"
#include "engine/sql/lexer.h"
#include "engine/storage/core/error_codes.h"

namespace sdb {

class TSDBExprNodeCase;
class TSDBExpression;

class TSDBExpressionParser {
 public:
  using NodePtr = std::unique_ptr<TSDBExprNode>;

  // REQUIRES: `expression` has its Lexer and CurrentToken set (parse entry points).
  explicit TSDBExpressionParser(TSDBExpression& expression);
  TSDBExpressionParser(const TSDBExpressionParser&) = delete;
  TSDBExpressionParser& operator=(const TSDBExpressionParser&) = delete;

  // A search condition; never null (a condition that is missing raises).
  NodePtr SearchCondition();
  // The same as the entry of a whole condition: a lone comparison of a column with a
  // parameter that ends the condition (see ColumnParameterComparison) is made at once, the
  // tree and the token after it as SearchCondition leaves them.
  NodePtr Condition();
  // A value expression, or null.
  NodePtr ValueExpression();

  int64_t Steps() const { return steps_; }

 private:
  // Rules whose results are kept by token position.
  enum class Rule : uint8_t { kValueAtom, kOperand };
  using Alternative = NodePtr (TSDBExpressionParser::*)();

  // The operand a predicate begins with: given back to the kept results when it goes out of
  // scope, unless the predicate took it.
  class LeadingOperand {
   public:
    explicit LeadingOperand(TSDBExpressionParser& parser);
    ~LeadingOperand();
    LeadingOperand(const LeadingOperand&) = delete;
    LeadingOperand& operator=(const LeadingOperand&) = delete;
    explicit operator bool() const { return node_ != nullptr; }
    NodePtr Take() { return std::move(node_); }

   private:
    TSDBExpressionParser& parser_;
    int32_t start_;
    NodePtr node_;
    int32_t end_ = 0;
  };

  // One numeric factor of a numeric expression before the tree is built.
  struct Factor {
    NodePtr atom;
    bool negate = false;
    char joint = 0;              // 0 the first factor, 't' the first of a later term, '*' or '/'
    int32_t start = 0, end = 0;  // token positions of the atom
    bool value_atom = false;     // the atom came from the value-atom rule
  };

  // --- Tokens --------------------------------------------------------------------------------
  const TToken& Token() const;
  int32_t Position() const;
  void Restore(int32_t position);
  void Next();
  bool AtWord(uint16_t id) const;
  bool AtType(TTokenType type) const;
  bool AtOperator(std::string_view text) const;  // a word token with this text
  [[noreturn]] void RaiseExpected(Err code, std::string_view expected) const;
  [[noreturn]] void RaiseArgument(Err code, std::string_view function) const;
  [[noreturn]] void RaiseFound(Err code, std::string_view format) const;  // '%s', line, column
  void Expect(TTokenType type, Err code, std::string_view expected) const;
  // A function's keyword and "(" (else `code`); its ")" (else `code`).
  void OpenCall(Err code);
  void CloseCall(Err code);
  // What `rule` gives from the current token; nothing raises `code` "Argument expected for
  // function" there.
  NodePtr Argument(Alternative rule, Err code, std::string_view function);
  // A value expression from the current token; nothing raises `code` with `format` there.
  NodePtr RequiredValue(Err code, std::string_view format);
  void Count() { ++steps_; }
  // The first alternative that gives a node, each tried from the same token; none: null, the
  // lexer back on that token.
  NodePtr FirstOf(std::initializer_list<Alternative> alternatives);

  // --- Kept results --------------------------------------------------------------------------
  void Keep(Rule rule, int32_t start, NodePtr node, int32_t end);
  NodePtr TakeKept(Rule rule, int32_t start);  // moves the lexer past it when found
  bool Failed(Rule rule, int32_t start) const;
  void MarkFailed(Rule rule, int32_t start);

  // --- Conditions --------------------------------------------------------------------------
  NodePtr BooleanTerm();
  NodePtr BooleanFactor();
  NodePtr BooleanTest();
  NodePtr ConditionAtom();
  NodePtr Predicate();
  NodePtr Operand();
  NodePtr QuantifiedComparison();
  NodePtr Comparison();
  NodePtr LikePredicate();
  NodePtr NullPredicate();
  NodePtr BetweenPredicate();
  NodePtr InPredicate();
  NodePtr ExistsPredicate();
  TSDBOperatorCode ComparisonOperator();
  NodePtr Subquery(bool one_column, bool one_row);
  NodePtr ScalarSubquery();  // one column, one row
  NodePtr MakeSubquery(bool one_column, bool one_row);
  // `name op :parameter` with a plain column name, a comparison operator and a parameter
  // holding a number or a text, followed by the end of the command, ")" or a word that ends a
  // condition in a statement (ORDER, GROUP, HAVING, UNION, EXCEPT, MINUS, INTERSECT), away
  // from the nesting limit and outside a filter's partial compare; null otherwise, the lexer
  // where it was.
  NodePtr ColumnParameterComparison();
  // The partial-mark rule of a comparison in a filter: true when an operand lost its "*".
  bool StripPartialMark(TSDBExprNode* operand) const;

  // --- Values ------------------------------------------------------------------------------
  NodePtr NumericExpression();
  bool Term(std::vector<Factor>& factors, char joint);
  bool NumericFactor(std::vector<Factor>& factors, char joint);
  NodePtr NumericAtom(bool& value_atom);
  NodePtr ValueAtom();
  NodePtr ParenthesizedValue();
  NodePtr StringExpression();
  NodePtr StringAtom();
  NodePtr DateExpression();
  // Gives the value atoms of a numeric expression that failed back to the kept results.
  void KeepAtoms(std::vector<Factor>& factors);
  static NodePtr BuildNumeric(std::vector<Factor>& factors);

  // --- Literals and references ---------------------------------------------------------------
  NodePtr NumericLiteral();
  NodePtr StringLiteral();
  NodePtr BooleanLiteral();
  NodePtr NullLiteral();
  NodePtr FieldReference();
  NodePtr ParameterConstant() const;  // a constant holding a copy of the parameter's value

  // --- Aggregates, functions, CASE and CAST ---------------------------------------------------
  NodePtr CountAll();
  NodePtr Aggregate();
  NodePtr NumericFunction();
  NodePtr PositionFunction();
  NodePtr LengthFunction();
  NodePtr LastAutoincFunction();
  NodePtr MathFunction();
  NodePtr PowerFunction();
  NodePtr StringFunction();
  NodePtr TextFunction();
  NodePtr SubstringFunction();
  NodePtr ToStringFunction();
  NodePtr ToDateFunction();
  // The quoted date-format text of TOSTRING or TODATE (else `format_code`), then ")" (else
  // `close_code`).
  std::string FormatAndClose(Err format_code, Err close_code);
  NodePtr MimeToBinFunction();
  NodePtr CaseExpression();
  NodePtr SimpleCase();
  NodePtr SearchedCase();
  // The optional ELSE value and the END of a CASE.
  void CaseEnd(TSDBExprNodeCase& node, Err else_code, Err end_code);
  NodePtr CastExpression();

  // What the parser keeps for one token position.
  struct Kept {
    NodePtr node[2];     // by Rule: a result given back, and
    int32_t end[2]{};    // the position after it
    bool failed[2]{};    // by Rule: the rule gives nothing from here
    bool no_subquery = false;  // the subquery rule gives nothing from here
  };
  // The entry of `position`, made when missing (positions are those of the parse's tokens).
  Kept& At(int32_t position);
  const Kept* Find(int32_t position) const;

  TSDBExpression& e_;
  int64_t steps_ = 0;
  // By token position from kept_base_: few positions and O(1) each, where a tree of nodes
  // costs an allocation per entry.  An expression reads a few tokens of a long command, so the
  // list starts at the first position kept and grows as positions are kept.
  std::vector<Kept> kept_;
  int32_t kept_base_ = 0;
};

}  // namespace sdb
