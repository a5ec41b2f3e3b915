// TSDBSQLCommand: the base of every SQL statement, with the token cursor over the lexer and the
// parsing operations the statement parsers share.
//
// A statement is made from the lexer's current command (the processor's dispatch leaves the
// lexer on the statement's first token, or on its second for two-word starts); the subclass's
// constructor calls Parse, so making a statement parses it.  Executing it (Execute) runs it
// for a query; a statement with a result set hands out its result table and that table's
// engine cursor, which stay valid while the statement lives.
//
// Parse errors are ESDBException with the offending token's text, line and column, or, for
// "Unexpected end of SQL command found at line %d, column %d", the line and column of the last
// token read.
//
// Ownership: the lexer and the query are borrowed and must outlive the statement.  One thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/ao/ao.h"
#include "engine/sql/lexer.h"
#include "engine/storage/core/error_codes.h"

namespace sdb {

class ISDBQueryContext;
class TSDBLocalCursor;
class TSDBTable;

// A set of token types.
class TTokenSet {
 public:
  constexpr TTokenSet() = default;
  constexpr TTokenSet(std::initializer_list<TTokenType> types) {
    for (TTokenType type : types) bits_ |= Bit(type);
  }
  constexpr bool Contains(TTokenType type) const { return (bits_ & Bit(type)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TTokenSet operator|(TTokenSet other) const {
    TTokenSet set;
    set.bits_ = bits_ | other.bits_;
    return set;
  }

 private:
  static constexpr uint32_t Bit(TTokenType type) { return 1u << static_cast<uint32_t>(type); }
  uint32_t bits_ = 0;
};

// The token-type sets of the statement parsers.
namespace token_sets {
inline constexpr TTokenSet kName{TTokenType::tktString, TTokenType::tktQuotedString,
                                 TTokenType::tktBracketedString};
inline constexpr TTokenSet kNameOrWord = kName | TTokenSet{TTokenType::tktReservedWord};
inline constexpr TTokenSet kTableStart = kNameOrWord | TTokenSet{TTokenType::tktLeftParenthesis};
inline constexpr TTokenSet kSortKey = kNameOrWord | TTokenSet{TTokenType::tktInt};
inline constexpr TTokenSet kFieldType{TTokenType::tktString, TTokenType::tktBracketedString,
                                      TTokenType::tktReservedWord};
inline constexpr TTokenSet kReservedWord{TTokenType::tktReservedWord};
inline constexpr TTokenSet kQuoted{TTokenType::tktQuotedString};
inline constexpr TTokenSet kInteger{TTokenType::tktInt};
inline constexpr TTokenSet kOpen{TTokenType::tktLeftParenthesis};
inline constexpr TTokenSet kClose{TTokenType::tktRightParenthesis};
inline constexpr TTokenSet kCloseOrComma{TTokenType::tktRightParenthesis, TTokenType::tktComma};
inline constexpr TTokenSet kValueList =
    kNameOrWord | TTokenSet{TTokenType::tktRightParenthesis, TTokenType::tktComma};
}  // namespace token_sets

// Message forms of the parse errors.
inline constexpr const char* kUnexpectedEndText =
    "Unexpected end of SQL command found at line %d, column %d";
inline constexpr const char* kUnexpectedTokenText =
    "Unexpected token '%s' found at line %d, column %d";
inline constexpr const char* kTokenExpectedText =
    "Token '%s' expected, but '%s' found at line %d, column %d";
inline constexpr const char* kFieldNameExpectedText =
    "Field name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kTableNameExpectedText =
    "Table name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kPseudonymExpectedText =
    "Field pseudonym expected, but '%s' found at line %d, column %d";
inline constexpr const char* kSqlTokenExpectedText =
    "SQL token expected, but '%s' found at line %d, column %d";

// What a statement's execution is asked for.
struct TSDBExecuteRequest {
  ISDBQueryContext* Query = nullptr;  // the query the statement runs for (borrowed)
  bool Open = true;                   // the caller wants the result opened
  bool RequestLive = false;           // an editable result is asked for
  TSDBOuterReferences Outer{};        // the enclosing query's row, for a subquery (see ao.h)
};

// What a statement's execution answers.
struct TSDBExecuteResult {
  bool ReadOnly = true;  // the result may not be edited (only a live SELECT result may be)
};

class TSDBExprNodeConst;
class TSDBSQLParams;
class TSDBStatementTable;

class TSDBSQLCommand {
 public:
  TSDBSQLCommand(TSDBLexer& lexer, ISDBQueryContext* query);
  virtual ~TSDBSQLCommand();
  TSDBSQLCommand(const TSDBSQLCommand&) = delete;
  TSDBSQLCommand& operator=(const TSDBSQLCommand&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // Reads the statement from the lexer (the constructor of each statement class calls it).
  virtual void Parse() = 0;
  // Runs the statement as `request` asks; answers whether its result may be edited.
  virtual TSDBExecuteResult Execute(const TSDBExecuteRequest& request) = 0;
  // The engine cursor of the result, and the table component holding it; none here.
  virtual TSDBLocalCursor* GetResultCursor() { return nullptr; }
  virtual TSDBTable* GetResultTable() { return nullptr; }
  // Running the statement as parsed again (the processor's kept statement): whether, after a
  // run that succeeded, Execute may run it again for the next execution of the same text with
  // parameters of the same types and nullness once their new values are in its constants.
  // That holds where the parse read nothing of the values but their types and nullness, read
  // nothing of the database, and Execute leaves what was parsed as it was; exactly
  // `parameter_values` constants must hold parameter values (each the copy of one parameter
  // token's value, nothing derived from it).  None here.
  virtual bool CanRunAgain(int32_t parameter_values) {
    (void)parameter_values;
    return false;
  }
  // Puts the values of `params` into the constants CanRunAgain found; false, having changed
  // nothing, when one names a parameter `params` lacks.
  virtual bool RefillParameters(const TSDBSQLParams& params) {
    (void)params;
    return false;
  }
  // RefillParameters for a statement whose kept parameter values are `constants`.
  static bool RefillParamConstants(const std::vector<TSDBExprNodeConst*>& constants,
                                   const TSDBSQLParams& params);
  // Runs the statement again after RefillParameters, with `params` the values it took: false,
  // having done nothing the caller can see, when the statement cannot serve this run as
  // parsed (then the caller parses the text afresh, so every error is that run's).  Here:
  // Execute.
  virtual bool RunAgain(const TSDBExecuteRequest& request, const TSDBSQLParams& params,
                        TSDBExecuteResult* result) {
    (void)params;
    *result = Execute(request);
    return true;
  }

  // Set by Execute.
  int32_t RowsAffected() const { return rows_affected_; }
  // The MEMORY word of the statements that take one.
  bool InMemory() const { return in_memory_; }
  // Where a data-changing statement keeps the table it changes from one execution of its text
  // to the next (the processor's, see TSDBStatementTable); without one each run has its own.
  void SetStatementTable(TSDBStatementTable* table) { statement_table_ = table; }

  // --- Shared parsing operations -------------------------------------------------------------
  // The token at the lexer position into the current token; false at the end.
  bool GetCurrentToken();
  // One token on; false at the end.
  bool GetNextToken();
  // One token on: at the end of the command raises kCommandEndedEarly; a token whose type is
  // not in `types` (when not empty) raises `code` with `message` (a form with the token's
  // text, line and column).
  void ExpectNextToken(TTokenSet types, Err code, const char* message);
  // One or more names separated by ","; a name is a word, quoted or bracketed.
  void ParseNameList(std::vector<std::string>& names);
  // One or more plain column references ([table "."] column) separated by ",", each added
  // to `fields` as an item with table and column name.
  void ParseColumnList(TSDBFields& fields);
  // An alias: AS and a name (else kAliasExpected), or directly a word or bracketed name.
  // True when one was read; the token after it is then current.
  bool ParseAlias(std::string& alias);

  const TToken& CurrentToken() const { return token_; }
  TSDBLexer& Lexer() const { return lexer_; }
  ISDBQueryContext* Query() const { return query_; }

 protected:
  // Raise sites naming the current token (the last one read at the end of the command).
  [[noreturn]] void RaiseFound(Err code, const char* message) const;
  [[noreturn]] void RaiseExpected(Err code, std::string_view expected) const;
  [[noreturn]] void RaiseEnd(Err code) const;
  bool AtWord(uint16_t id) const { return IsReservedWord(token_, id); }
  bool AtType(TTokenType type) const { return token_.TokenType == type; }
  // The current token is the word `upper_word` (upper case), reserved or plain, in any letters.
  bool AtKeyword(const char* upper_word) const;
  bool AtEnd() const { return token_.TokenType == TTokenType::tktNone; }

  TSDBLexer& lexer_;
  TToken token_;
  ISDBQueryContext* query_;
  int32_t rows_affected_ = 0;
  bool in_memory_ = false;
  TSDBStatementTable* statement_table_ = nullptr;
};

}  // namespace sdb
