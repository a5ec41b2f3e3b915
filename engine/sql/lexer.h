// The SQL lexer: the text of one query cut into commands of tokens, before any parsing.
//
// Commands end at ";" (never a token).  Comments ("--" to the end of the line, "/*" to "*/")
// are removed as if they were not there: they close no token, so "a/*c*/b" is one word,
// while "a /*c*/ b" is two.  A command holds at least one token: ";;" or a text of comments
// makes none.  Every token carries its text, its 1-based line and column, and for parameter
// markers its own copy of the parameter's value: values travel inside their tokens and SQL
// text is never built from them.
//
// Token rules in short:
//   words      letters, digits and other characters up to white space or a character that
//              begins a token: > < = ( ) , / * : ? | always do; "." unless a number is open;
//              "+" and "-" after a word, or in a number unless they follow "E"/"e"; anything
//              but a digit after a lone ".".  A word keeps its case; upper-cased (ASCII) it is
//              looked up among the reserved words (reserved_words.h).
//   operators  + - * / = are one-character words; || <= <> >= take both characters.
//   numbers    a digit opens one (tktInt); with "." or an exponent it is a tktFloat; ".5" is
//              a float.  Inside a number only digits, ".", "E", "e", "+", "-" may follow.
//   quotes     '...' and "..." give tktQuotedString, [...] tktBracketedString, `...` a tktString
//              name; the quotes are dropped, a doubled closing quote stands for one, line
//              feeds count lines.  In backquotes a backslash takes the next character as it
//              is (a backquote still closes).  Bracketed and backquoted names are never
//              reserved words or parameters.  Quotes inside an open word or number are text.
//   markers    ":" and a name find the parameter of that name (ignoring case); "?" takes the
//              parameters in order over the whole text, and its text becomes "Param1",
//              "Param2", ...
//
// Errors (engine errors unless noted), all raised by the constructor, so no lexer survives:
//   Err::kLexMissingRightParenthesis     a command ends with "(" open, at its last "("
//   Err::kLexUnexpectedRightParenthesis  a command ends with more ")" than "(", at its last ")"
//   Err::kLexUnterminatedString          a quote, bracket or backquote runs to the end of the
//                                        text, at its opening character
//   Err::kLexUnterminatedComment         a "/*" runs to the end of the text, at the "/*"
//   Err::kLexInvalidNumericSymbol        a character that cannot stand in a number, at it
//   Err::kLexNumberOutOfRange            an integer above 9223372036854775807 or a float beyond
//                                        the range of a double, at the number
//   Err::kLexParameterNotFound           ":" and a name that the parameter list lacks
//   EListError (platform_error.h)        a "?" past the end of the parameter list
// The checks of the parentheses, quotes and comments run when the command ends, in that order.
//
// Nesting.  Everything parsed from one text shares the lexer's nesting depth: the parsers of
// expressions, subqueries and statements enter a level (TSDBNestingScope) for each construct
// that holds others and for each link of a chain that grows the tree by one level (a OR b OR
// ..., a * b * ...), so no text can make a parser recurse, or a tree grow, past
// kMaxNestingDepth levels: the level past it raises Err::kNestingTooDeep at its token.
//
// Thread safety: a lexer belongs to one statement and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/reserved_words.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

class TSDBSQLParams;

// The deepest nesting a parsed text may reach (see Nesting above).
inline constexpr int32_t kMaxNestingDepth = 1000;

enum class TTokenType : uint8_t {
  tktNone = 0,              // no token: past the end of a command
  tktString = 1,            // word: name, operator, or a name in backquotes
  tktQuotedString = 2,      // text in single or double quotes, quotes removed
  tktBracketedString = 3,   // name in square brackets, brackets removed
  tktInt = 4,               // integer literal (digits only)
  tktFloat = 5,             // number with a point or an exponent
  tktReservedWord = 6,      // a word of ReservedWords
  tktParameter = 7,         // ":name" (text: the name) or "?" (text: "Param" and its number)
  tktLeftParenthesis = 8,   // "("
  tktRightParenthesis = 9,  // ")"
  tktComma = 10,            // ","
  tktDot = 11,              // "."
};

// One token, copied by value between lexer and parsers.
struct TToken {
  TTokenType TokenType = TTokenType::tktNone;
  uint16_t ReservedWord = kNotReservedWord;  // id when a reserved word, else kNotReservedWord
  std::string Text;                          // code page 874, as the rules above give it
  // Parameter tokens: the value the parameter held when the text was tokenized (a copy that
  // later changes of the parameter list do not touch); none for other tokens.  Shared by the
  // copies of the token, never changed.
  std::shared_ptr<const TSDBVariant> ParamValue;
  // Parameter tokens: the 0-based position in the parameter list of the parameter the marker
  // found; -1 for other tokens.
  int32_t ParamIndex = -1;
  int32_t LineNum = 0;    // 1-based line of the first character
  int32_t ColumnNum = 0;  // 1-based column of the first character
};

// True when `token` is the reserved word `id`, or any reserved word when id is
// kNotReservedWord.
bool IsReservedWord(const TToken& token, uint16_t id);
// True when `token` is a word (tktString) that begins as a name does: with an ASCII letter,
// "_" or a character above 127.  Operator words ("+", "||", "<=", ...) never do.
bool IsPlainName(const TToken& token);

// One command: its tokens and the 0-based position of the current one.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t Position = 0;

  int32_t TokenCount() const { return static_cast<int32_t>(Tokens.size()); }
};

class TSDBLexer {
 public:
  // An empty lexer: no command (statements that build their own commands start from it).
  TSDBLexer() = default;
  // Tokenizes `sql` at once, resolving parameter markers against `params` (borrowed for the
  // constructor only; none acts as an empty list).  Raises the errors listed above.
  // Afterwards no command is current and every command stands at position 0.
  TSDBLexer(std::string sql, const TSDBSQLParams* params);
  TSDBLexer(const TSDBLexer&) = delete;
  TSDBLexer& operator=(const TSDBLexer&) = delete;

  // A new lexer over the same text and tokens as this one was cut into (its commands as they
  // stand now, each back at position 0, no command current), each parameter token holding a
  // fresh copy of the value at its ParamIndex in `params` (none: no value, for a copy that
  // only keeps the tokens and is never parsed).  When this lexer's tokens are as its
  // constructor left them and `params` has the names, in the same order, of the list it was
  // cut with (the values and their types may differ), the copy is exactly the lexer the
  // constructor would make from the text and `params`, without cutting the text again.
  // EListError when a parameter token's position lies outside `params`.
  std::unique_ptr<TSDBLexer> CopyWithValues(const TSDBSQLParams* params) const;

  // The tokens `sql` is cut into against the names of `params`, without values (as
  // CopyWithValues(nullptr) gives them), taken from the process's store of texts cut before
  // when it holds the text with the same names in the same order; else cut now (raising what
  // the constructor raises, and storing nothing then) and stored.  A window opened again, or
  // another window running the same statements, does not cut them again.  What it gives is
  // never changed and may be shared between threads; the store is bounded and safe from any
  // thread.
  static std::shared_ptr<const TSDBLexer> StoredTokens(const std::string& sql,
                                                       const TSDBSQLParams& params);
  // Texts the constructor has cut in this process.
  static uint64_t TextsCutInProcess();

  const std::string& SQL() const { return sql_; }
  int32_t GetCommandCount() const { return static_cast<int32_t>(commands_.size()); }
  const TSQLCommand& GetCommand(int32_t index) const;  // EListError outside 0..count-1

  // Commands move forward only through NextCommand: false, changing nothing, when none is
  // left.  The first call selects command 0.
  bool NextCommand();
  // The current command's index: -1 before the first NextCommand.  Setting it (-1 to
  // count-1, else EListError) lets a subquery parse its text again from where it began,
  // together with SetPositionOnly.
  int32_t GetCommandIndex() const { return current_; }
  void SetCommandIndex(int32_t index);
  // The current command, or none before the first NextCommand.  Statements that rewrite
  // their own tokens change it in place.
  TSQLCommand* CurrentCommand();

  // The token at the current position of the current command.  False past the last token
  // (or with no current command): then only TokenType is set, to tktNone, and the other
  // fields of `token` keep what they held.
  bool GetCurrentToken(TToken& token) const;
  // The same without a copy: the token itself, or none past the last token (or with no
  // current command).  Valid while no token is added to or removed from its command.
  const TToken* PeekCurrentToken() const { return TokenAt(GetPosition()); }
  // Advances the position by one (also past the end) and reads the token there.
  bool GetNextToken(TToken& token);
  // Advances the position by one (also past the end) without reading.
  void MoveNext();
  // The token after the current one, without moving.
  bool LookAhead(TToken& token) const;
  // The current position, 0 when no command is current.
  int32_t GetPosition() const;
  // Sets the position (any value; no command current: ignored) and reads the token there.
  bool SetPosition(int32_t position, TToken& token);
  // Sets the position; true when a token stands there.
  bool SetPositionOnly(int32_t position);

  // Appends an empty command and makes it current.
  void AddCommand();
  // Appends a copy of `token` (its parameter value shared) to the current command and moves
  // the position onto it.  EListError when no command is current.
  void AddToken(const TToken& token);

  // One nesting level more; past kMaxNestingDepth raises Err::kNestingTooDeep "Expression
  // nested too deeply at '%s', line %d, column %d" with `token` (the level is not entered).
  // Parsers pair it with LeaveNesting through TSDBNestingScope.
  void EnterNesting(const TToken& token);
  void LeaveNesting() { --nesting_depth_; }
  int32_t NestingDepth() const { return nesting_depth_; }

 private:
  const TToken* TokenAt(int32_t position) const;

  std::string sql_;
  std::vector<TSQLCommand> commands_;
  int32_t current_ = -1;
  int32_t nesting_depth_ = 0;
};

// The nesting levels one parser frame entered; it leaves them all when it ends, also when an
// error flies.
class TSDBNestingScope {
 public:
  explicit TSDBNestingScope(TSDBLexer& lexer) : lexer_(lexer) {}
  ~TSDBNestingScope() {
    for (; entered_ > 0; --entered_) lexer_.LeaveNesting();
  }
  TSDBNestingScope(const TSDBNestingScope&) = delete;
  TSDBNestingScope& operator=(const TSDBNestingScope&) = delete;

  // One level more, at `token` (raises as TSDBLexer::EnterNesting).
  void Enter(const TToken& token) {
    lexer_.EnterNesting(token);
    ++entered_;
  }

 private:
  TSDBLexer& lexer_;
  int32_t entered_ = 0;
};

}  // namespace sdb
