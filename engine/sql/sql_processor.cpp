#include "engine/sql/sql_processor.h"

#include <array>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/query_context.h"
#include "engine/sql/sql_union.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

using TT = TTokenType;

std::array<TSDBStatementFactory, kStatementKindCount> g_statements{};

constexpr const char* kObjectExpectedText =
    "Object type keyword expected, but '%s' found at line %d, column %d";

[[noreturn]] void RaiseFound(Err code, const char* message, const TToken& token) {
  SdbRaiseFmt(code, message, {token.Text, token.LineNum, token.ColumnNum});
}

[[noreturn]] void RaiseEnd(Err code, const TToken& token) {
  SdbRaiseFmt(code, kUnexpectedEndText, {token.LineNum, token.ColumnNum});
}

std::unique_ptr<TSDBSQLCommand> Make(TSDBStatementKind kind, std::string_view words,
                                     TSDBLexer& lexer, ISDBQueryContext* query) {
  TSDBStatementFactory factory = g_statements[static_cast<size_t>(kind)];
  if (factory == nullptr)
    SdbRaiseFmt(Err::kStatementNotSupported, "Statement '%s' is not supported", {words});
  return factory(lexer, query);
}

}  // namespace

void TSDBSQLProcessor::RegisterStatement(TSDBStatementKind kind, TSDBStatementFactory factory) {
  g_statements[static_cast<size_t>(kind)] = factory;
}

TSDBSQLProcessor::TSDBSQLProcessor(ISDBQueryContext* query)
    : RequestLive(query != nullptr && query->QueryRequestLive()), query_(query) {}

TSDBSQLProcessor::~TSDBSQLProcessor() {
  // Statements read the lexer: they go first.
  commands_.clear();
  lexer_.reset();
}

std::unique_ptr<TSDBSQLCommand> TSDBSQLProcessor::ParseCommand(TSDBLexer& lexer,
                                                               ISDBQueryContext* query) {
  TToken token;
  if (!lexer.GetCurrentToken(token)) SdbRaise(Err::kBlankCommand, "Blank SQL command");
  if (token.TokenType == TT::tktLeftParenthesis || IsReservedWord(token, ReservedWordId("SELECT"))) {
    auto statement = std::make_unique<TSDBSQLUnion>(lexer, query);
    TToken rest;
    if (lexer.GetCurrentToken(rest))
      RaiseFound(Err::kEndOfCommandExpected,
                 "End of SQL command expected, but '%s' found at line %d, column %d", rest);
    return statement;
  }
  if (token.TokenType != TT::tktReservedWord)
    RaiseFound(Err::kStatementTokenExpected, kSqlTokenExpectedText, token);
  using K = TSDBStatementKind;
  auto word = [&](uint16_t id) { return IsReservedWord(token, id); };
  if (word(ReservedWordId("INSERT"))) return Make(K::kInsert, "INSERT", lexer, query);
  if (word(ReservedWordId("UPDATE"))) return Make(K::kUpdate, "UPDATE", lexer, query);
  if (word(ReservedWordId("DELETE"))) return Make(K::kDelete, "DELETE", lexer, query);
  if (word(ReservedWordId("TRUNCATE"))) return Make(K::kTruncate, "TRUNCATE", lexer, query);
  if (word(ReservedWordId("START"))) return Make(K::kStartTransaction, "START", lexer, query);
  if (word(ReservedWordId("COMMIT"))) return Make(K::kCommit, "COMMIT", lexer, query);
  if (word(ReservedWordId("ROLLBACK"))) return Make(K::kRollback, "ROLLBACK", lexer, query);
  TToken next;
  if (word(ReservedWordId("CREATE"))) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kCreateObjectMissing, token);
    if (IsReservedWord(next, ReservedWordId("TABLE")))
      return Make(K::kCreateTable, "CREATE TABLE", lexer, query);
    if (IsReservedWord(next, ReservedWordId("UNIQUE")) ||
        IsReservedWord(next, ReservedWordId("INDEX")))
      return Make(K::kCreateIndex, "CREATE INDEX", lexer, query);
    RaiseFound(Err::kCreateObjectExpected, kObjectExpectedText, next);
  }
  if (word(ReservedWordId("DROP"))) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kDropObjectMissing, token);
    if (IsReservedWord(next, ReservedWordId("TABLE")))
      return Make(K::kDropTable, "DROP TABLE", lexer, query);
    if (IsReservedWord(next, ReservedWordId("INDEX")))
      return Make(K::kDropIndex, "DROP INDEX", lexer, query);
    RaiseFound(Err::kDropObjectExpected, kObjectExpectedText, next);
  }
  if (word(ReservedWordId("ALTER"))) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kAlterObjectMissing, token);
    if (IsReservedWord(next, ReservedWordId("TABLE")))
      return Make(K::kAlterTable, "ALTER TABLE", lexer, query);
    RaiseFound(Err::kAlterObjectExpected, kObjectExpectedText, next);
  }
  if (word(ReservedWordId("RENAME"))) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kRenameObjectMissing, token);
    if (IsReservedWord(next, ReservedWordId("TABLE")) && !lexer.GetNextToken(next))
      RaiseEnd(Err::kRenameObjectMissing, next);
    return Make(K::kRenameTable, "RENAME TABLE", lexer, query);
  }
  RaiseFound(Err::kStatementWordExpected, kSqlTokenExpectedText, token);
}

TSDBLocalCursor* TSDBSQLProcessor::ExecuteAndOpen() {
  rows_affected_ = 0;
  commands_.clear();
  lexer_.reset();
  lexer_ = std::make_unique<TSDBLexer>(sql_text_, &params_);
  if (lexer_->GetCommandCount() == 0) SdbRaise(Err::kBlankText, "Blank SQL command");
  while (lexer_->NextCommand()) commands_.push_back(ParseCommand(*lexer_, query_));
  if (commands_.empty()) return nullptr;
  for (size_t i = 0; i < commands_.size(); ++i) {
    bool read_only = true;
    commands_[i]->Execute(query_, true, RequestLive, read_only, TSDBOuterReferences{});
    read_only_ = read_only;
    rows_affected_ += commands_[i]->RowsAffected();
    if (i + 1 < commands_.size()) commands_[i].reset();
  }
  TSDBLocalCursor* result = commands_.back()->GetResultCursor();
  if (result != nullptr) result->First();
  return result;
}

}  // namespace sdb
