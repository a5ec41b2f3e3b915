// What the data-changing statements (INSERT, UPDATE, DELETE) share: storing a typed value into
// a field of a table component, the table components they open in the query's name, and the
// write lock and batch one statement holds on a table.
//
// Write lock and batch.  Outside a transaction of the table's session a statement that changes
// many rows takes the table's write lock (lock type 4, WriteLockTries: 2250 tries, a pause of
// 20 to 40 ms after each refused one, so a statement gives up after 45 to 90 seconds) and
// collects its changes in one batch of the cursor, applied when the statement succeeds and
// dropped when it fails: on a disk table the table is then as it was.  Inside a transaction
// neither happens: the changes belong to the transaction and go with its COMMIT or ROLLBACK.
// MEMORY and TEMP tables have neither transactions nor batches: the rows a failed statement
// changed before its failure stay changed (never half of one row: a row either posts whole or
// is cancelled).
//
// Errors (ESDBException, Err::): kAssignValueNull; kUpdateTableLocked / kInsertTableLocked
// (the code the statement names) when the write lock is refused; the fields' own errors
// (ESDBDatabaseError: a value out of a field's range, a text that is no value of its type).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/access/local_session.h"
#include "engine/access/opening_locks.h"
#include "engine/storage/core/error_codes.h"

namespace sdb {

class ISDBQueryContext;
class TSDBField;
class TSDBLocalCursor;
class TSDBTable;
class TSDBVariant;

// Stores `value` into `field` (in edit or insert state) by the field's data type: null clears
// it; integers and large integers as such; dates, times and date-times as date-times; BLOB and
// GRAPHIC fields get the value's bytes (a text value its text); MEMO and FORMATTEDMEMO fields
// the value's text (a stored terminating zero dropped, nothing at all storing NULL); other
// fields the value as the platform's variant.  No value at all (`value` null) raises
// Err::kAssignValueNull.
void AssignValueToField(const TSDBVariant* value, TSDBField& field);

// The tries of the write lock of INSERT ... SELECT, UPDATE and DELETE.  Process-wide; the
// program's are the defaults, tests shorten them.
struct TSDBWriteLockTries {
  int32_t Tries = 2250;
  int32_t SleepMs = 40;
};
void SetWriteLockTries(TSDBWriteLockTries tries);
TSDBWriteLockTries WriteLockTries();

// A closed table component of the query's owner on `table_name`, in the query's session: in
// the MEMORY database when `in_memory` or the query is in memory, else in the query's database.
std::unique_ptr<TSDBTable> MakeStatementTable(ISDBQueryContext* query,
                                              const std::string& table_name, bool in_memory);

// A closed table component of the query's owner on the same table, database and session as
// `table`: the second component through which UPDATE and DELETE change the rows of a result.
std::unique_ptr<TSDBTable> MakeTwinTable(ISDBQueryContext* query, const TSDBTable& table);

// The table component one prepared write statement changes, kept open from one run to the next
// while its session's transaction lasts.  Inside a transaction the statement's changes already
// hold the table's locks to the transaction's end, so the open, the definitions and the close
// of every run are all that keeping it saves; other sessions and processes see the table as
// they do while the transaction holds its locks.  The session closes the kept table before the
// transaction ends (commit or rollback), before it disconnects, and before one of its tables
// opens exclusively (TSDBLocalSession::KeepUntilTransactionEnd).
//
// A MEMORY table, which has no transactions, stays open from one run to the next where the
// statement asks for it (TNames::KeepInMemory: a prepared INSERT ... VALUES, run once a row): an
// open and a close per row would cost more than the row.  Its session (the one of the MEMORY
// database component) releases it as above: before one of its tables opens exclusively
// (TRUNCATE, DROP, ALTER, RENAME, an index made or dropped), and before it disconnects; the
// statement's processor releases it when it parses another text.  An exclusive open of a MEMORY
// table by another session of the same thread releases it too
// (TSDBLocalSession::ReleaseKeptTablesOfThisThread); one on another thread finds it open, as it
// finds any open dataset of that session on it.  Only where the MEMORY database component stays
// connected when the table closes (KeepConnection): the release must not end the session that
// releases it.  Other disk tables outside a transaction: each run opens and closes its own
// table as before.
class TSDBStatementTable final : public ISDBKeptTable {
 public:
  // Out of line: the table type is incomplete where statements are only owned.
  TSDBStatementTable();
  ~TSDBStatementTable() override;
  TSDBStatementTable(const TSDBStatementTable&) = delete;
  TSDBStatementTable& operator=(const TSDBStatementTable&) = delete;

  // Which table a run wants: its names as MakeStatementTable / MakeTwinTable give them.
  struct TNames {
    std::string Session;
    std::string Database;
    std::string Table;
    bool InMemory = false;
    // A MEMORY table may stay open after the run (see above).
    bool KeepInMemory = false;
  };
  // The kept table when it is the one `names` name and still open; else `make()` opened (any
  // kept table closed first).  A component the last run closed serves instead of the one made
  // when it was made alike (the same owner, session, database and table): its open takes the
  // definition lists it kept where the table still has them, without converting them anew.
  template <class Make>
  TSDBTable& Open(const TNames& names, Make make) {
    keep_in_memory_ = names.InMemory && names.KeepInMemory;
    if (TSDBTable* kept = Kept(names)) return *kept;
    CloseOpen();
    table_ = make();
    TakeClosed();
    OpenMade();
    return *table_;
  }
  // The run ended: inside a transaction of a disk table, and for a MEMORY table the run asked
  // to keep, the table stays open for the next run; otherwise it closes (the component kept
  // closed for the next run).
  void RunEnded();
  // A MEMORY table kept open closes (the component kept closed).  Must not raise.
  void ReleaseMemoryTable() noexcept;
  // The run failed: the table closes (a kept one is forgotten, and so is a closed one).  Must
  // not raise.
  void Close() noexcept;

  void ReleaseKept() noexcept override;

 private:
  TSDBTable* Kept(const TNames& names) const;
  // The open table closes (a kept one is forgotten); the closed component stays.
  void CloseOpen() noexcept;
  // The table closes and goes (a kept one is forgotten); handed back when it closed cleanly,
  // a component another run may take again.
  std::unique_ptr<TSDBTable> CloseTable() noexcept;
  // table_, just made, becomes the closed component of the last run where that was made alike.
  void TakeClosed() noexcept;
  void OpenMade();

  std::unique_ptr<TSDBTable> table_;
  // The component the last run closed (held closed: no table, lock or database use).
  std::unique_ptr<TSDBTable> closed_;
  TSDBLocalSession* session_ = nullptr;  // the session keeping it; null while not kept
  bool keep_in_memory_ = false;          // the last run asked to keep its MEMORY table
};

// One run of a write statement on the table `names` name: the statement's kept table when it
// has one (`kept_table` may be null: a table of the run's own), else the one `make()` opens.
// `change(table)` does the run's work; a failed run closes the table, a finished one keeps it
// while the transaction lasts (RunEnded).
template <class Make, class Change>
void RunOnStatementTable(TSDBStatementTable* kept_table, const TSDBStatementTable::TNames& names,
                         Make make, Change change) {
  TSDBStatementTable own;
  TSDBStatementTable& kept = kept_table != nullptr ? *kept_table : own;
  TSDBTable& table = kept.Open(names, std::move(make));
  try {
    change(table);
  } catch (...) {
    kept.Close();
    throw;
  }
  kept.RunEnded();
}

// Whether the session of `cursor` is in a transaction.
bool CursorInTransaction(const TSDBLocalCursor& cursor);

// The write lock and batch of one statement (see the header comment).  Made before the first
// change; Commit applies the batch; the end cancels a batch that was not committed, ends it
// and gives the write lock back, errors of that ignored.  Both cursors (the one locked and the
// one that collects the batch) belong to open tables that outlive the scope.
class TSDBStatementWriteScope {
 public:
  // Outside a transaction of `lock_cursor`'s session: the write lock on `lock_cursor`
  // (`locked_code` "Table is locked" when refused), then a batch on `batch_cursor`.
  TSDBStatementWriteScope(TSDBLocalCursor& lock_cursor, TSDBLocalCursor& batch_cursor,
                          Err locked_code);
  ~TSDBStatementWriteScope();
  TSDBStatementWriteScope(const TSDBStatementWriteScope&) = delete;
  TSDBStatementWriteScope& operator=(const TSDBStatementWriteScope&) = delete;

  // Applies the batch (nothing inside a transaction).
  void Commit();
  bool InTransaction() const { return in_transaction_; }

 private:
  TSDBLocalCursor& lock_cursor_;
  TSDBLocalCursor& batch_cursor_;
  bool in_transaction_;
  bool committed_ = false;
};

// Holds the lock of a cursor's table object (TSDBLocalCursor::Lock) for its life, after the
// locks that opening a table takes: a statement evaluates its conditions and values under it,
// and a subquery among them opens tables (opening_locks.h).
class TSDBTableObjectLock {
 public:
  explicit TSDBTableObjectLock(TSDBLocalCursor& cursor);
  ~TSDBTableObjectLock();
  TSDBTableObjectLock(const TSDBTableObjectLock&) = delete;
  TSDBTableObjectLock& operator=(const TSDBTableObjectLock&) = delete;

 private:
  TSDBOpeningLocks opening_;  // taken before the table object's lock, released after it
  TSDBLocalCursor& cursor_;
};

}  // namespace sdb
