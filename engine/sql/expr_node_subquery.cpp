#include "engine/sql/expr_node_subquery.h"

#include <atomic>
#include <string>
#include <utility>

#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/ao/ao.h"
#include "engine/sql/lexer.h"
#include "engine/sql/sql_union.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

namespace {

std::atomic<int64_t> g_runs{0};
std::atomic<int64_t> g_locates{0};

// The lexer's command and position, put back when the scope ends.
class LexerPlace {
 public:
  explicit LexerPlace(TSDBLexer& lexer)
      : lexer_(lexer), command_(lexer.GetCommandIndex()), position_(lexer.GetPosition()) {}
  ~LexerPlace() {
    DropFailure([&] {
      lexer_.SetCommandIndex(command_);
      lexer_.SetPositionOnly(position_);
    });
  }
  LexerPlace(const LexerPlace&) = delete;
  LexerPlace& operator=(const LexerPlace&) = delete;

 private:
  TSDBLexer& lexer_;
  int32_t command_;
  int32_t position_;
};

// The outer cursor's record buffer replaced by the record being tested, put back when the
// scope ends.
class BufferSwap {
 public:
  BufferSwap(TSDBLocalCursor* cursor, uint8_t* buffer) : cursor_(cursor) {
    if (cursor_ == nullptr || buffer == nullptr) {
      cursor_ = nullptr;
      return;
    }
    saved_ = cursor_->RecordBuffer;
    cursor_->RecordBuffer = buffer;
  }
  ~BufferSwap() {
    if (cursor_ != nullptr) cursor_->RecordBuffer = saved_;
  }
  BufferSwap(const BufferSwap&) = delete;
  BufferSwap& operator=(const BufferSwap&) = delete;

 private:
  TSDBLocalCursor* cursor_;
  uint8_t* saved_ = nullptr;
};

bool IsPlacementFailure(const ESDBException& e) {
  const Err code = e.Code();
  return code == Err::kWhereNotApplicable || code == Err::kHavingNotApplicable ||
         code == Err::kOperatorFieldNotFound;
}

}  // namespace

TSDBExprNodeSubquery::TSDBExprNodeSubquery(bool single_column, bool single_row,
                                           ISDBQueryContext* query, TSDBLexer& lexer)
    : TSDBExprNode(true, false),
      single_column_(single_column),
      single_row_(single_row),
      query_(query),
      lexer_(lexer),
      start_command_(lexer.GetCommandIndex()),
      start_position_(lexer.GetPosition()) {
  // Parsed once to find where the query ends; the lexer stays there.
  TSDBSQLUnion parsed(lexer_, query_);
}

TSDBExprNodeSubquery::~TSDBExprNodeSubquery() = default;

int64_t TSDBExprNodeSubquery::RunCount() { return g_runs.load(); }
int64_t TSDBExprNodeSubquery::LocateCount() { return g_locates.load(); }

std::unique_ptr<TSDBSQLUnion> TSDBExprNodeSubquery::Parse() {
  LexerPlace place(lexer_);
  lexer_.SetCommandIndex(start_command_);
  lexer_.SetPositionOnly(start_position_);
  return std::make_unique<TSDBSQLUnion>(lexer_, query_);
}

// --- Binding ------------------------------------------------------------------------------------

void TSDBExprNodeSubquery::BindToAO(ISDBAO* first, ISDBAO*, TSDBLocalCursor*) {
  outer_ao_ = first;
}

void TSDBExprNodeSubquery::BindToCursor(TSDBLocalCursor* cursor, ISDBAO*, TSDBLocalCursor*) {
  outer_cursor_ = cursor;
  outer_buffer_ = cursor != nullptr ? cursor->RecordBuffer : nullptr;
}

void TSDBExprNodeSubquery::SetRecordBuffer(uint8_t* buffer, bool) { outer_buffer_ = buffer; }

// --- Types and applicability ------------------------------------------------------------------

void TSDBExprNodeSubquery::DescribeFirstColumn(TSDBAdvancedFieldType* type, int32_t* size) {
  std::unique_ptr<TSDBSQLUnion> command = Parse();
  std::unique_ptr<TSDBAO> tree =
      command->BuildOperatorTree(query_, false, TSDBOuterReferences{outer_cursor_, outer_ao_});
  const int32_t field = tree->GetVisibleFieldIndex(0);
  if (type != nullptr) *type = tree->GetFieldDataType(field);
  if (size != nullptr) *size = tree->GetFieldSize(field);
}

TSDBAdvancedFieldType TSDBExprNodeSubquery::GetDataType() {
  TSDBAdvancedFieldType type = TSDBAdvancedFieldType::kUnknown;
  DescribeFirstColumn(&type, nullptr);
  return type;
}

int32_t TSDBExprNodeSubquery::GetDataSize() {
  int32_t size = 0;
  DescribeFirstColumn(nullptr, &size);
  return size;
}

bool TSDBExprNodeSubquery::Applicable(ISDBAO* op, TSDBLocalCursor* cursor) {
  std::unique_ptr<TSDBSQLUnion> command = Parse();
  try {
    command->BuildOperatorTree(query_, false, TSDBOuterReferences{cursor, op});
  } catch (const ESDBException& e) {
    // A condition that found its columns nowhere: not with this context.
    if (IsPlacementFailure(e)) return false;
    throw;
  }
  return command->AllConditionsApplied();
}

bool TSDBExprNodeSubquery::CanEvaluateIn(ISDBAO* op, ISDBAO*, TSDBLocalCursor* cursor) {
  if (!Applicable(op, cursor)) return false;
  // Placed without any outer row as well: the result is the same for every row.
  if (reexecute_ && Applicable(nullptr, nullptr)) reexecute_ = false;
  return true;
}

// --- Running ------------------------------------------------------------------------------------

TSDBTable& TSDBExprNodeSubquery::Run() {
  if (reexecute_ || !command_) {
    command_.reset();
    std::unique_ptr<TSDBSQLUnion> command = Parse();
    {
      BufferSwap swap(reexecute_ ? outer_cursor_ : nullptr, outer_buffer_);
      command->Execute({.Query = query_, .Outer = {outer_cursor_, outer_ao_}});
    }
    ++g_runs;
    command_ = std::move(command);
    in_answer_valid_ = false;
    holds_null_ = -1;
  }
  TSDBTable& result = *command_->GetResultTable();
  if (single_column_ && result.FieldCount() != 1)
    SdbRaiseFmt(Err::kSubqueryFieldCount,
                "Subquery must have only one result field, but subquery's FieldCount=%d",
                {result.FieldCount()});
  if (single_row_) {
    const int64_t rows = result.RecordCount();
    if (rows == 0) SdbRaise(Err::kSubqueryNoRows);
    if (rows > 1) SdbRaise(Err::kSubqueryManyRows);
  }
  return result;
}

void TSDBExprNodeSubquery::Done() {
  if (reexecute_) command_.reset();
}

TSDBVariant& TSDBExprNodeSubquery::GetValue() {
  TScopeExit done([this] { Done(); });
  TSDBTable& result = Run();
  Value.Clear();
  result.First();
  if (!result.Eof()) {
    TSDBVariant first;
    result.GetFieldValue(first, 0, false);
    Value.Assign(first, true);
  }
  return Value;
}

bool TSDBExprNodeSubquery::Exists() {
  TScopeExit done([this] { Done(); });
  return Run().RecordCount() > 0;
}

TSDBTruth TSDBExprNodeSubquery::In(const TSDBVariant& value) {
  TScopeExit done([this] { Done(); });
  TSDBTable& result = Run();
  if (result.RecordCount() == 0) return TSDBTruth::kFalse;
  // A NULL is not known to equal, nor to differ from, any row's value.
  if (value.IsNull()) return TSDBTruth::kUnknown;
  const std::string name = result.Fields(0).FieldName();
  const bool cached = !reexecute_ && in_answer_valid_ &&
                      last_tested_.Compare(value, false, false, false) == kCompareEqual;
  bool found = in_answer_;
  if (!cached) {
    ++g_locates;
    found = result.Cursor()->Locate(name, {&value}, false, false);
    if (!reexecute_) {
      last_tested_.Assign(value, true);
      in_answer_ = found;
      in_answer_valid_ = true;
    }
  }
  if (found) return TSDBTruth::kTrue;
  // A value no row holds is absent only when no row holds NULL (a NULL row may stand for it);
  // a locate of NULL finds a NULL row.
  if (holds_null_ < 0) {
    TSDBVariant null_value;
    holds_null_ = result.Cursor()->Locate(name, {&null_value}, false, false) ? 1 : 0;
  }
  return holds_null_ == 1 ? TSDBTruth::kUnknown : TSDBTruth::kFalse;
}

bool TSDBExprNodeSubquery::Compare(TSDBOperatorCode op, bool all, const TSDBVariant& value) {
  TScopeExit done([this] { Done(); });
  TSDBTable& result = Run();
  if (result.RecordCount() == 0 || value.IsNull()) return false;
  // The column stands on the left.  A NULL on either side satisfies no comparison, so ANY
  // skips NULL rows and ALL fails on them (a locate would sort NULL below every value).
  const TSDBOperatorCode column_op = MirrorComparison(op);
  TSDBVariant column;
  for (result.First(); !result.Eof(); result.Next()) {
    result.GetFieldValue(column, 0, false);
    const bool holds =
        !column.IsNull() && ComparisonHolds(column_op, column.Compare(value, false, false, false));
    if (holds && !all) return true;
    if (!holds && all) return false;
  }
  return all;
}

}  // namespace sdb
