/*
 * Turns the text of a query into statement objects and runs them, with a shortcut that runs the
 * last statement again when nothing its parse relied on has changed. ExecuteAndOpen drives both
 * ways: KeptFits chooses the shortcut through ExecuteAgain or RunStatementAgain, and when that is
 * not open or declines, NewLexer supplies tokens, ParseCommand makes one statement per command and
 * a loop runs them. Statements read lexer_, so commands_ is emptied before lexer_ is replaced. The
 * flags kept_ and kept_statement_ mean something only together with the surviving command,
 * kept_param_shape_ and kept_query_key_, so they are set and dropped with care around every throw.
 */
#include "engine/sql/sql_processor.h"

#include <array>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/sql/sql_cursor_command.h"
#include "engine/sql/sql_union.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

namespace {

using TT = TTokenType;

// Indexed by the numeric value of TSDBStatementKind, so kStatementKindCount must grow with the
// enum. Entries start as null, which Make reads as not registered. No lock guards the array.
std::array<TSDBStatementFactory, kStatementKindCount> g_statements{};

constexpr const char* kObjectExpectedText =
    "Object type keyword expected, but '%s' found at line %d, column %d";

// The message must take its arguments in this order: token text, line, column.
[[noreturn]] void RaiseFound(Err code, const char* message, const TToken& token) {
  SdbRaiseFmt(code, message, {token.Text, token.LineNum, token.ColumnNum});
}

[[noreturn]] void RaiseEnd(Err code, const TToken& token) {
  SdbRaiseFmt(code, kUnexpectedEndText, {token.LineNum, token.ColumnNum});
}

// `words` serves only the error text. The factory gets the lexer exactly where ParseCommand left
// it, on the first or second word of the statement.
std::unique_ptr<TSDBSQLCommand> Make(TSDBStatementKind kind, std::string_view words,
                                     TSDBLexer& lexer, ISDBQueryContext* query) {
  TSDBStatementFactory factory = g_statements[static_cast<size_t>(kind)];
  if (factory == nullptr)
    SdbRaiseFmt(Err::kStatementNotSupported, "Statement '%s' is not supported", {words});
  return factory(lexer, query);
}

}  // namespace

// A second registration for the same kind silently replaces the first.
void TSDBSQLProcessor::RegisterStatement(TSDBStatementKind kind, TSDBStatementFactory factory) {
  g_statements[static_cast<size_t>(kind)] = factory;
}

// The live setting is sampled once, from the argument because query_ is initialised after
// RequestLive. Runs pass the RequestLive field, so a later change in the query itself is not seen.
TSDBSQLProcessor::TSDBSQLProcessor(ISDBQueryContext* query)
    : RequestLive(query != nullptr && query->QueryRequestLive()), query_(query) {}

TSDBSQLProcessor::~TSDBSQLProcessor() {
  // Statements read the lexer: they go first.
  commands_.clear();
  lexer_.reset();
  working_tables_.Clear();
}

// Reads the current token without consuming it, so a one-word statement starts on its own keyword.
// Only the query branch checks here that the command is used up; a registered statement has to
// check its own end.
std::unique_ptr<TSDBSQLCommand> TSDBSQLProcessor::ParseCommand(TSDBLexer& lexer,
                                                               ISDBQueryContext* query) {
  TToken token;
  if (!lexer.GetCurrentToken(token)) SdbRaise(Err::kBlankCommand);
  if (token.TokenType == TT::tktLeftParenthesis || IsReservedWord(token, kSelect)) {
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
  if (word(kInsert)) return Make(K::kInsert, "INSERT", lexer, query);
  if (word(kUpdate)) return Make(K::kUpdate, "UPDATE", lexer, query);
  if (word(kDelete)) return Make(K::kDelete, "DELETE", lexer, query);
  if (word(kTruncate)) return Make(K::kTruncate, "TRUNCATE", lexer, query);
  if (word(kStart)) return Make(K::kStartTransaction, "START", lexer, query);
  if (word(kCommit)) return Make(K::kCommit, "COMMIT", lexer, query);
  if (word(kRollback)) return Make(K::kRollback, "ROLLBACK", lexer, query);
  TToken next;
  if (word(kCreate)) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kCreateObjectMissing, token);
    if (IsReservedWord(next, kTable))
      return Make(K::kCreateTable, "CREATE TABLE", lexer, query);
    // The lexer stays on UNIQUE or INDEX, so the one factory for both forms can still tell them
    // apart.
    if (IsReservedWord(next, kUnique) ||
        IsReservedWord(next, kIndex))
      return Make(K::kCreateIndex, "CREATE INDEX", lexer, query);
    RaiseFound(Err::kCreateObjectExpected, kObjectExpectedText, next);
  }
  if (word(kDrop)) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kDropObjectMissing, token);
    if (IsReservedWord(next, kTable))
      return Make(K::kDropTable, "DROP TABLE", lexer, query);
    if (IsReservedWord(next, kIndex))
      return Make(K::kDropIndex, "DROP INDEX", lexer, query);
    RaiseFound(Err::kDropObjectExpected, kObjectExpectedText, next);
  }
  if (word(kAlter)) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kAlterObjectMissing, token);
    if (IsReservedWord(next, kTable))
      return Make(K::kAlterTable, "ALTER TABLE", lexer, query);
    RaiseFound(Err::kAlterObjectExpected, kObjectExpectedText, next);
  }
  if (word(kRename)) {
    if (!lexer.GetNextToken(next)) RaiseEnd(Err::kRenameObjectMissing, token);
    // The second read happens only after TABLE: both "RENAME a" and "RENAME TABLE a" leave the
    // lexer on a.
    if (IsReservedWord(next, kTable) && !lexer.GetNextToken(next))
      RaiseEnd(Err::kRenameObjectMissing, next);
    return Make(K::kRenameTable, "RENAME TABLE", lexer, query);
  }
  RaiseFound(Err::kStatementWordExpected, kSqlTokenExpectedText, token);
}

// Names are compared by position, because a "?" marker binds by position: the lists (a, b) and (b,
// a) do not match although they hold the same names. The count is compared first, which keeps the
// indexing in the loop within range.
bool TSDBSQLProcessor::TokensFitText() const {
  if (tokens_ == nullptr || tokens_->SQL() != sql_text_) return false;
  if (static_cast<size_t>(params_.GetCount()) != token_param_names_.size()) return false;
  for (int32_t i = 0; i < params_.GetCount(); ++i)
    if (params_.GetItem(i).Name() != token_param_names_[static_cast<size_t>(i)]) return false;
  return true;
}

std::unique_ptr<TSDBLexer> TSDBSQLProcessor::NewLexer() {
  if (TokensFitText()) return tokens_->CopyWithValues(&params_);
  // Dropped before the new cut: if StoredTokens throws, tokens_ stays null, TokensFitText answers
  // false and the next execution cuts again.
  tokens_.reset();
  token_param_names_.clear();
  // Never parsed itself, as statements may rewrite the tokens of the lexer they read: each
  // execution parses a copy with the values of the moment.
  tokens_ = TSDBLexer::StoredTokens(sql_text_, params_);
  for (int32_t i = 0; i < params_.GetCount(); ++i)
    token_param_names_.push_back(params_.GetItem(i).Name());
  return tokens_->CopyWithValues(&params_);
}

std::vector<std::pair<TSDBBaseFieldType, bool>> TSDBSQLProcessor::ParamShape() const {
  std::vector<std::pair<TSDBBaseFieldType, bool>> shape;
  shape.reserve(static_cast<size_t>(params_.GetCount()));
  for (int32_t i = 0; i < params_.GetCount(); ++i) {
    const TSDBSQLParam& param = params_.GetItem(i);
    shape.emplace_back(param.Type(), param.IsNull());
  }
  return shape;
}

// Without a query the key keeps its defaults, which is what the null branch of SameKeptQueryKey
// tests for. A member added to the key has to be handled in both methods.
void TSDBSQLProcessor::ReadKeptQueryKey(TKeptQueryKey& key) const {
  key = TKeptQueryKey();
  if (query_ == nullptr) return;
  const TSDBDatabase* database = query_->QueryDatabase();
  key.DatabaseName = query_->QueryDatabaseName();
  key.SessionName = query_->QuerySessionName();
  key.InMemory = query_->QueryInMemory();
  key.NoTempFiles = database != nullptr && database->DisableTempFiles;
}

bool TSDBSQLProcessor::SameKeptQueryKey() const {
  const TKeptQueryKey& kept = kept_query_key_;
  if (query_ == nullptr)
    return kept.DatabaseName.empty() && kept.SessionName.empty() && !kept.InMemory &&
           !kept.NoTempFiles;
  const TSDBDatabase* database = query_->QueryDatabase();
  return query_->QueryInMemory() == kept.InMemory &&
         (database != nullptr && database->DisableTempFiles) == kept.NoTempFiles &&
         query_->QueryDatabaseName() == kept.DatabaseName &&
         query_->QuerySessionName() == kept.SessionName;
}

// With an INTEGER parameter of 5 kept, a new value of 7 fits, while NULL or another type does not.
// The test for exactly one command is also what lets both rerun methods use commands_.front()
// unchecked.
bool TSDBSQLProcessor::KeptFits() const {
  if ((!kept_ && !kept_statement_) || commands_.size() != 1 || !TokensFitText()) return false;
  if (!SameKeptQueryKey()) return false;
  if (static_cast<size_t>(params_.GetCount()) != kept_param_shape_.size()) return false;
  for (int32_t i = 0; i < params_.GetCount(); ++i) {
    const TSDBSQLParam& param = params_.GetItem(i);
    const auto& kept = kept_param_shape_[static_cast<size_t>(i)];
    if (param.Type() != kept.first || param.IsNull() != kept.second) return false;
  }
  return true;
}

TSDBLocalCursor* TSDBSQLProcessor::ExecuteAgain(bool* ran) {
  *ran = false;
  // The cast needs no check because kept_ is set only after a dynamic_cast to this type succeeded
  // on the same command.
  auto* command = static_cast<TSDBSQLCursorCommand*>(commands_.front().get());
  rows_affected_ = 0;
  TSDBExecuteResult run;
  try {
    *ran = command->ExecuteAgain({.Query = query_, .RequestLive = RequestLive}, params_, &run);
  } catch (...) {
    // The exception goes to the caller instead of falling back to a parse; clearing the flag makes
    // the next execution start from the text.
    kept_ = false;
    working_tables_.Clear();
    throw;
  }
  // The flag is left alone on a refusal: ExecuteAndOpen clears it before it parses.
  if (!*ran) return nullptr;
  read_only_ = run.ReadOnly;
  rows_affected_ = command->RowsAffected();
  working_tables_.Clear();
  TSDBLocalCursor* result = command->GetResultCursor();
  if (result != nullptr) result->First();
  return result;
}

TSDBLocalCursor* TSDBSQLProcessor::RunStatementAgain(bool* ran) {
  *ran = false;
  TSDBSQLCommand& command = *commands_.front();
  // First of two ways to decline: the new values cannot be put in place, and nothing has run yet.
  // The second is RunAgain leaving *ran false.
  if (!command.RefillParameters(params_)) return nullptr;
  rows_affected_ = 0;
  TSDBExecuteResult run;
  try {
    // A run is a kept one from here: its error is the kept statement's.
    ran_kept_ = true;
    *ran = command.RunAgain({.Query = query_, .RequestLive = RequestLive}, params_, &run);
  } catch (...) {
    kept_statement_ = false;
    working_tables_.Clear();
    throw;
  }
  if (!*ran) {
    // Takes back the mark set before the run, since the caller now parses the text and that
    // execution is not a kept one.
    ran_kept_ = false;
    return nullptr;
  }
  read_only_ = run.ReadOnly;
  rows_affected_ = command.RowsAffected();
  working_tables_.Clear();
  TSDBLocalCursor* result = command.GetResultCursor();
  if (result != nullptr) result->First();
  return result;
}

TSDBLocalCursor* TSDBSQLProcessor::ExecuteAndOpen() {
  ran_kept_ = false;
  if (KeptFits()) {
    bool ran = false;
    TSDBLocalCursor* result = kept_ ? ExecuteAgain(&ran) : RunStatementAgain(&ran);
    if (ran) {
      ran_kept_ = true;
      return result;
    }
  }
  // Cleared ahead of the parse, so that a failure below cannot leave a flag describing a command
  // that is gone.
  kept_ = false;
  kept_statement_ = false;
  rows_affected_ = 0;
  // A MEMORY table the last statement kept open is not held for a text that may not write it.
  for (const std::unique_ptr<TSDBStatementTable>& table : statement_tables_)
    table->ReleaseMemoryTable();
  // The last execution's working tables go to the pool for this one.
  commands_.clear();
  lexer_.reset();
  TSDBLocalCursor* result = nullptr;
  // A union of joins is kept from the second run of its text on: the first leaves its tables'
  // components to the pool, where the other statements of its window find them.
  const bool ran_before = TokensFitText();
  try {
    // This makes tokens_ match the text, so ran_before had to be read earlier; taken after this
    // call it would be true on a first run too.
    lexer_ = NewLexer();
    if (lexer_->GetCommandCount() == 0) SdbRaise(Err::kBlankText);
    while (lexer_->NextCommand()) {
      commands_.push_back(ParseCommand(*lexer_, query_));
      if (auto* cursor_command = dynamic_cast<TSDBSQLCursorCommand*>(commands_.back().get()))
        cursor_command->SetWorkingTablePool(&working_tables_);
      // The list grows by position and never shrinks here: after a text of three commands, a text
      // of one uses entry 0 and the other two remain for later.
      if (statement_tables_.size() < commands_.size())
        statement_tables_.push_back(std::make_unique<TSDBStatementTable>());
      commands_.back()->SetStatementTable(statement_tables_[commands_.size() - 1].get());
    }
    // A lone query may keep its tree for the next run of the same text (see Kept trees), a
    // lone data-changing statement itself (see Kept statements).
    TSDBSQLCursorCommand* lone = nullptr;
    // Counts parameter tokens that carry a non-null value, not parameters: a parameter named twice
    // in the text counts as 2 when it holds 5 and as 0 when it is NULL.
    int32_t values = 0;
    if (commands_.size() == 1) {
      for (const TToken& token : lexer_->GetCommand(0).Tokens)
        if (token.TokenType == TTokenType::tktParameter && token.ParamValue &&
            !token.ParamValue->IsNull())
          ++values;
      lone = dynamic_cast<TSDBSQLCursorCommand*>(commands_.front().get());
      // Asked before Execute; whether the tree was really kept is read from TreeKept after the
      // run.
      if (lone != nullptr) lone->KeepTreeFor(values, ran_before);
    }
    for (size_t i = 0; i < commands_.size(); ++i) {
      // Each command overwrites read_only_, so the last one decides, while affected rows add up: 3
      // and then 2 give 5.
      read_only_ = commands_[i]->Execute({.Query = query_, .RequestLive = RequestLive}).ReadOnly;
      rows_affected_ += commands_[i]->RowsAffected();
      // Earlier commands are freed as soon as they have run, but their slots stay as null so that
      // positions and CommandCount hold. The last one must live on, as it owns the result cursor.
      if (i + 1 < commands_.size()) commands_[i].reset();
    }
    if (!commands_.empty()) result = commands_.back()->GetResultCursor();
    // `lone` is also null for a text of several commands, which is why the second branch tests the
    // size again.
    if (lone != nullptr && lone->TreeKept()) {
      kept_ = true;
    } else if (lone == nullptr && commands_.size() == 1 &&
               commands_.front()->CanRunAgain(values)) {
      kept_statement_ = true;
    }
    if (kept_ || kept_statement_) {
      // Recorded only after a successful run, as the state KeptFits compares the next execution
      // with.
      kept_param_shape_ = ParamShape();
      ReadKeptQueryKey(kept_query_key_);
    }
  } catch (...) {
    // A flag may already be set if recording the shape or key threw, so both are dropped: a
    // command must not count as kept beside an older shape.
    kept_ = false;
    kept_statement_ = false;
    working_tables_.Clear();
    throw;
  }
  // What this execution did not use again.
  working_tables_.Clear();
  if (result != nullptr) result->First();
  return result;
}

}  // namespace sdb
