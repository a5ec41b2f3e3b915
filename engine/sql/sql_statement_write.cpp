/*
 * Helpers for statements that write rows: they convert values into fields, make the table
 * component a statement opens, and guard the write with a lock and a batch. TSDBStatementTable
 * holds one table between runs. Kept offers the open one again, and otherwise a newly made table
 * can be swapped for the closed one by TakeClosed before OpenMade opens it. RunEnded then decides
 * whether the table stays open, registered with its session, or is closed and set aside.
 * TSDBStatementWriteScope takes the lock and batch outside a transaction only, and needs Commit
 * before it is destroyed, or the batch is cancelled.
 */
#include "engine/sql/sql_statement_write.h"

#include <string>
#include <string_view>

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/field.h"
#include "engine/access/local_cursor.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/access/value.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/ole_variant.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/base_session.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

// One setting shared by all statements; a write scope copies it when it is constructed, so a
// change reaches only scopes made later.
TSDBWriteLockTries g_write_lock_tries;

// The bytes a large value holds: a text value its text, any other its data as it stands.
std::string ValueBytes(const TSDBVariant& value) {
  if (value.IsString() || value.IsWideString()) return value.GetAsString();
  // The explicit length keeps zero bytes inside the data, which a C string would cut at.
  return std::string(static_cast<const char*>(value.Data()), static_cast<size_t>(value.Size()));
}

// Integer tags share one member and so do the real ones, currency included. Empty and null both
// give a default-constructed value, and an unlisted tag falls back to its text.
TSDBValue FromOleVariant(const OleVariant& v) {
  switch (v.vt) {
    case OleVariant::varSmallint:
    case OleVariant::varInteger:
    case OleVariant::varShortInt:
    case OleVariant::varByte:
    case OleVariant::varWord:
    case OleVariant::varLongWord:
    case OleVariant::varInt64:
      return TSDBValue(v.int_value);
    case OleVariant::varSingle:
    case OleVariant::varDouble:
    case OleVariant::varCurrency:
      return TSDBValue(v.real_value);
    case OleVariant::varDate:
      return TSDBValue::DateTime(v.real_value);
    case OleVariant::varOleStr:
      return TSDBValue(v.wide_value);
    case OleVariant::varBoolean:
      return TSDBValue(v.bool_value);
    case OleVariant::varEmpty:
    case OleVariant::varNull:
      return TSDBValue();
    default:
      return TSDBValue(v.text_value);
  }
}

}  // namespace

// The field's type decides first, and only types without a case of their own reach the second
// switch, on the value's type. NULL is handled before either, so no getter below is asked to
// convert one.
void AssignValueToField(const TSDBVariant* value, TSDBField& field) {
  if (value == nullptr) SdbRaise(Err::kAssignValueNull);
  if (value->IsNull()) {
    field.Clear();
    return;
  }
  switch (field.DataType()) {
    case TFieldType::ftInteger:
      field.SetAsInteger(value->GetAsInteger());
      return;
    case TFieldType::ftDate:
      field.SetAsDateTime(value->GetAsDate());
      return;
    case TFieldType::ftTime:
      field.SetAsDateTime(value->GetAsTime());
      return;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      field.SetAsDateTime(value->GetAsDateTime());
      return;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
      field.SetAsString(ValueBytes(*value));
      return;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: {
      // A value read from a memo may carry the terminating zero it was stored with; an empty
      // text is NULL (never a length below zero).
      std::string text = ValueBytes(*value);
      // Only one zero is removed: "ab\0" is stored as "ab", while a lone "\0" becomes empty and
      // clears the field.
      if (!text.empty() && text.back() == '\0') text.pop_back();
      if (text.empty())
        field.Clear();
      else
        field.SetAsString(text);
      return;
    }
    case TFieldType::ftLargeint:
      field.SetAsLargeInt(value->GetAsLargeInt());
      return;
    default:
      break;
  }
  // A text or a double goes to the field as the general way below would hand it over, without
  // the two intermediate copies of it.
  switch (value->Type()) {
    case BT::kString:
      field.SetAsString(value->StringView());
      return;
    case BT::kChar:
      field.SetAsString(value->GetAsString());
      return;
    case BT::kFloat:
      field.SetAsFloat(value->GetAsDouble());
      return;
    default:
      field.SetValue(FromOleVariant(value->GetAsVariant()));
  }
}

void SetWriteLockTries(TSDBWriteLockTries tries) { g_write_lock_tries = tries; }

TSDBWriteLockTries WriteLockTries() { return g_write_lock_tries; }

// Returns the table unopened. A query that is itself in memory overrides a false in_memory, and a
// table in memory gets no database name here.
std::unique_ptr<TSDBTable> MakeStatementTable(ISDBQueryContext* query,
                                              const std::string& table_name, bool in_memory) {
  auto table = std::make_unique<TSDBTable>(query != nullptr ? query->QueryOwner() : nullptr);
  table->SetSessionName(query != nullptr ? query->QuerySessionName() : std::string());
  if (in_memory || (query != nullptr && query->QueryInMemory()))
    table->SetInMemory(true);
  else
    table->SetDatabaseName(query != nullptr ? query->QueryDatabaseName() : std::string());
  table->SetTableName(table_name);
  return table;
}

// Names and the temp file setting are copied from the table, not the query, which supplies only
// the owner.
std::unique_ptr<TSDBTable> MakeTwinTable(ISDBQueryContext* query, const TSDBTable& table) {
  auto twin = std::make_unique<TSDBTable>(query != nullptr ? query->QueryOwner() : nullptr);
  twin->SetSessionName(table.SessionName());
  if (table.InMemory())
    twin->SetInMemory(true);
  else
    twin->SetDatabaseName(table.DatabaseName());
  twin->SetTableName(table.TableName());
  twin->DisableTempFiles = table.DisableTempFiles;
  return twin;
}

TSDBStatementTable::TSDBStatementTable() = default;

TSDBStatementTable::~TSDBStatementTable() { Close(); }

// Returns the open table if the next run can use it as it stands, else null, without closing
// anything. The holder still owns the result.
TSDBTable* TSDBStatementTable::Kept(const TNames& names) const {
  if (session_ == nullptr || !table_ || !table_->Active() || table_->Database() == nullptr ||
      table_->Database()->LocalSession() != session_ || table_->InMemory() != names.InMemory)
    return nullptr;
  // A disk table is reusable only while the session is in a transaction and the database name
  // matches; a memory table needs only KeepInMemory.
  if (names.InMemory ? !names.KeepInMemory
                     : !session_->InTransaction || table_->DatabaseName() != names.Database)
    return nullptr;
  if (table_->TableName() != names.Table || table_->SessionName() != names.Session) return nullptr;
  return table_.get();
}

void TSDBStatementTable::TakeClosed() noexcept {
  // Moved out first, so a closed table that does not match the newly made one is destroyed on
  // return instead of lingering for a later run.
  std::unique_ptr<TSDBTable> closed = std::move(closed_);
  if (!closed || closed->Active() || !table_) return;
  const TSDBTable& made = *table_;
  if (closed->Owner() != made.Owner() || closed->TableName() != made.TableName() ||
      closed->SessionName() != made.SessionName() || closed->InMemory() != made.InMemory() ||
      closed->DatabaseName() != made.DatabaseName() ||
      closed->DisableTempFiles != made.DisableTempFiles)
    return;
  table_ = std::move(closed);
}

void TSDBStatementTable::OpenMade() {
  try {
    table_->Open();
  } catch (...) {
    // A table that failed to open is dropped, so no later call finds it in table_.
    table_.reset();
    throw;
  }
}

void TSDBStatementTable::RunEnded() {
  if (!table_) return;
  TSDBDatabase* database = table_->Database();
  TSDBLocalSession* session = database != nullptr ? database->LocalSession() : nullptr;
  // A MEMORY table only where its database component stays connected when the table closes:
  // the release must not end the session that releases it.
  const bool keep =
      table_->InMemory()
          ? keep_in_memory_ && database != nullptr && database->KeepConnection()
          : session != nullptr && session->InTransaction && session->DiskDatabase() != nullptr;
  if (table_->Active() && session != nullptr && keep) {
    // Registration happens once per session: a second run in the same transaction finds session_
    // already equal and skips it. After a change of session the old one must forget this holder
    // first.
    if (session_ != session) {
      if (session_ != nullptr) session_->ForgetKept(*this);
      session_ = session;
      session_->KeepUntilTransactionEnd(*this);
    }
    return;
  }
  if (std::unique_ptr<TSDBTable> closed = CloseTable()) closed_ = std::move(closed);
}

// Hands back the table only if it really closed. When Close throws, closed stays false and the
// component is destroyed here, so it is never reused.
std::unique_ptr<TSDBTable> TSDBStatementTable::CloseTable() noexcept {
  if (session_ != nullptr) {
    session_->ForgetKept(*this);
    session_ = nullptr;
  }
  if (!table_) return nullptr;
  bool closed = false;
  DropFailure([&] {
    table_->Close();
    closed = !table_->Active();
  });
  std::unique_ptr<TSDBTable> table = std::move(table_);
  if (!closed) return nullptr;
  return table;
}

void TSDBStatementTable::CloseOpen() noexcept { CloseTable(); }

void TSDBStatementTable::ReleaseMemoryTable() noexcept {
  if (!table_ || !table_->InMemory()) return;
  if (std::unique_ptr<TSDBTable> closed = CloseTable()) closed_ = std::move(closed);
}

void TSDBStatementTable::Close() noexcept {
  closed_.reset();
  CloseOpen();
}

// Clearing session_ first makes CloseTable skip ForgetKept, so the session is not called back
// while it is releasing. The closed table is discarded, not set aside.
void TSDBStatementTable::ReleaseKept() noexcept {
  // The session keeping the table lets go of it itself.
  session_ = nullptr;
  CloseTable();
}

bool CursorInTransaction(const TSDBLocalCursor& cursor) {
  return cursor.Session != nullptr && cursor.Session->InTransaction;
}

// The transaction state is read once and stored, so the destructor undoes exactly what was done
// here even if the transaction ends in between.
TSDBStatementWriteScope::TSDBStatementWriteScope(TSDBLocalCursor& lock_cursor,
                                                 TSDBLocalCursor& batch_cursor, Err locked_code)
    : lock_cursor_(lock_cursor),
      batch_cursor_(batch_cursor),
      in_transaction_(CursorInTransaction(lock_cursor)) {
  if (in_transaction_) return;
  const TSDBWriteLockTries tries = g_write_lock_tries;
  if (!lock_cursor_.LockTable(TSDBTableLockType::kWrite, tries.Tries, tries.SleepMs))
    SdbRaise(locked_code, "Table is locked");
  try {
    batch_cursor_.BeginBatch();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the lock has to be released here.
    lock_cursor_.UnlockTable(TSDBTableLockType::kWrite, true);
    throw;
  }
}

TSDBStatementWriteScope::~TSDBStatementWriteScope() {
  if (in_transaction_) return;
  // Each step has its own guard so that a failed cancel cannot skip the unlock, which comes last
  // to keep the table locked until the batch is over.
  DropFailure([&] {
    if (!committed_) batch_cursor_.CancelBatch();
  });
  DropFailure([&] {
    // Ending a batch that is already over does nothing.
    batch_cursor_.EndBatch();
  });
  DropFailure([&] { lock_cursor_.UnlockTable(TSDBTableLockType::kWrite, true); });
}

void TSDBStatementWriteScope::Commit() {
  if (in_transaction_) return;
  batch_cursor_.EndBatch();
  // Set only after EndBatch returns; if that throws, the destructor still cancels the batch.
  committed_ = true;
}

TSDBTableObjectLock::TSDBTableObjectLock(TSDBLocalCursor& cursor) : cursor_(cursor) {
  cursor_.Lock();
}

TSDBTableObjectLock::~TSDBTableObjectLock() {
  DropFailure([&] { cursor_.Unlock(); });
}

}  // namespace sdb
