/*
 * Keeps one current token in step with the lexer and builds the shared pieces of statement parsing
 * on it. The list and alias parsers expect their first token to be current already and leave the
 * token after their text current, so they can be called one after another. Failures leave through
 * the Raise functions, which take text and position from the current token.
 */
#include "engine/sql/sql_command.h"

#include <utility>

#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_params.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

TSDBSQLCommand::TSDBSQLCommand(TSDBLexer& lexer, ISDBQueryContext* query)
    : lexer_(lexer), query_(query) {
  GetCurrentToken();
}

TSDBSQLCommand::~TSDBSQLCommand() = default;

bool TSDBSQLCommand::RefillParamConstants(const std::vector<TSDBExprNodeConst*>& constants,
                                          const TSDBSQLParams& params) {
  // Every index is checked before any value is assigned. With two parameters and indexes 0 and 2,
  // the second constant fails here while the first still holds its old value. Only the upper bound
  // is tested, so indexes must not be negative.
  for (const TSDBExprNodeConst* constant : constants)
    if (constant->ParamIndex >= params.GetCount()) return false;
  for (TSDBExprNodeConst* constant : constants)
    constant->Value.Assign(params.GetItem(constant->ParamIndex), true);
  return true;
}

bool TSDBSQLCommand::GetCurrentToken() { return lexer_.GetCurrentToken(token_); }

bool TSDBSQLCommand::GetNextToken() { return lexer_.GetNextToken(token_); }

bool TSDBSQLCommand::AtKeyword(const char* upper_word) const {
  // Quoted and bracketed tokens never match, so a name written in brackets stays a name even when
  // it spells a keyword.
  return (AtType(TTokenType::tktReservedWord) || AtType(TTokenType::tktString)) &&
         SameNameIgnoreCase(token_.Text, upper_word);
}

void TSDBSQLCommand::RaiseFound(Err code, const char* message) const {
  SdbRaiseFmt(code, message, {token_.Text, token_.LineNum, token_.ColumnNum});
}

void TSDBSQLCommand::RaiseExpected(Err code, std::string_view expected) const {
  SdbRaiseFmt(code, kTokenExpectedText,
              {std::string(expected), token_.Text, token_.LineNum, token_.ColumnNum});
}

void TSDBSQLCommand::RaiseEnd(Err code) const {
  SdbRaiseFmt(code, kUnexpectedEndText, {token_.LineNum, token_.ColumnNum});
}

void TSDBSQLCommand::ExpectNextToken(TTokenSet types, Err code, const char* message) {
  if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
  if (!types.Empty() && !types.Contains(token_.TokenType)) RaiseFound(code, message);
}

void TSDBSQLCommand::ParseNameList(std::vector<std::string>& names) {
  if (AtEnd() || !token_sets::kName.Contains(token_.TokenType))
    RaiseFound(Err::kNameListNameExpected, kFieldNameExpectedText);
  for (;;) {
    names.push_back(token_.Text);
    // The result is ignored because a command may end after a name. For "a, b" the comma leads on
    // to b, while "a," raises kCommandEndedEarly.
    GetNextToken();
    if (!AtType(TTokenType::tktComma)) return;
    ExpectNextToken(token_sets::kName, Err::kNameListUnexpectedToken, kUnexpectedTokenText);
  }
}

void TSDBSQLCommand::ParseColumnList(TSDBFields& fields) {
  for (;;) {
    // Copied because parsing the value moves the lexer on, and the error must point at where the
    // value began.
    const TToken start = token_;
    TSDBExpression value;
    value.ParseValue(query_, lexer_);
    // ParseValue reads from the lexer directly, so token_ is stale until it is loaded again.
    GetCurrentToken();
    if (value.IsEmpty() || !value.IsField())
      SdbRaiseFmt(Err::kColumnListFieldExpected, kFieldNameExpectedText,
                  {start.Text, start.LineNum, start.ColumnNum});
    TSDBSelectListItem item;
    value.GetFieldName(item.TableName, item.ColumnName);
    fields.Add(item);
    if (!AtType(TTokenType::tktComma)) return;
    ExpectNextToken(token_sets::kNameOrWord, Err::kColumnListUnexpectedToken,
                    kUnexpectedTokenText);
  }
}

bool TSDBSQLCommand::ParseAlias(std::string& alias) {
  if (AtWord(kAs)) {
    ExpectNextToken(token_sets::kName, Err::kAliasExpected, kPseudonymExpectedText);
  } else if (!AtType(TTokenType::tktString) && !AtType(TTokenType::tktBracketedString)) {
    // Nothing has been consumed here. A reserved word such as FROM or a quoted string is no alias
    // without AS.
    return false;
  }
  alias = token_.Text;
  GetNextToken();
  return true;
}

}  // namespace sdb
