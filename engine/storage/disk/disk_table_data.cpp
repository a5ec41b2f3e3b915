#include "engine/storage/disk/disk_table_data.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/disk/disk_blob_manager.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/disk_record_manager.h"
#include "engine/storage/disk/flag_scope.h"
#include "engine/storage/disk/internal_file.h"
#include "engine/storage/disk/table_lock_manager.h"
#include "engine/storage/disk/table_locks_file.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/pages/temporary_page_manager.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/btree_record_index.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

namespace {

constexpr int32_t kSystemSession = internal_file::kSystemSession;
constexpr uint8_t kMetadataCompressionMode = 1;

bool CursorInTransaction(const TSDBCursor* cursor) {
  return cursor != nullptr && cursor->Session != nullptr && cursor->Session->InTransaction;
}

// A table lock of a session for a scope (the read lock of one read).
class HeldTableLock {
 public:
  HeldTableLock(ISDBDiskTable& table, int32_t session_id, TSDBTableLockType type)
      : table_(table), session_id_(session_id), type_(type) {}
  ~HeldTableLock() {
    // The lock stays listed and goes with the session's slot at the latest.
    DropFailure([&] { (void)table_.UnlockTable(session_id_, type_, false); });
  }
  HeldTableLock(const HeldTableLock&) = delete;
  HeldTableLock& operator=(const HeldTableLock&) = delete;

 private:
  ISDBDiskTable& table_;
  int32_t session_id_;
  TSDBTableLockType type_;
};

}  // namespace

// The database's tables lock for a scope, unless the table's flag says that the operation
// around this one holds it already.  Release lets it go and raises kCannotUnlockTables when it
// was not held; the destructor lets it go silently (after an error).
class TSDBDiskTableData::TablesLockScope {
 public:
  TablesLockScope(TSDBDiskDatabaseData& database, bool already_held)
      : database_(database), held_(!already_held) {
    if (held_) database_.LockTables();
  }
  ~TablesLockScope() {
    if (!held_) return;
    DropFailure([&] { database_.UnlockTables(); });
  }
  TablesLockScope(const TablesLockScope&) = delete;
  TablesLockScope& operator=(const TablesLockScope&) = delete;
  void Release() {
    if (!held_) return;
    held_ = false;
    database_.UnlockTables();
  }

 private:
  TSDBDiskDatabaseData& database_;
  bool held_;
};

// The stable span of one read under the session's read lock (TSDBStableSpan): no other
// process commits a page of the table while the lock is held, so a page checked once in the
// read is not asked for again.  When the lock manager shows the read lock the table's last read
// ran under still held, unbroken (a statement holds it around its reads), the read resumes that
// read's stretch: its checks still hold.  Begun after the read lock is had, ended before it
// goes.  A transaction-write or write lock keeps the pages as well (a commit of the table by
// another process needs the write lock either keeps out): while the session holds one, reads
// and changes alike run under its serial (KeepingSerial), and a transaction's statements go on
// with one stretch.
class TSDBDiskTableData::ReadSpan {
 public:
  ReadSpan(TSDBDiskTableData& table, int32_t session_id)
      : ReadSpan(table, table.KeepingSerial(session_id)) {}
  // `serial`: the serial of a lock the session holds on the table that keeps its pages
  // (KeepingSerial, ReadLockSerial).
  ReadSpan(TSDBDiskTableData& table, uint64_t serial) : table_(table), serial_(serial) {
    const bool unbroken = serial_ != 0 && serial_ == table.resume_serial_;
    table.DiskPages().BeginStableSpan(&table, unbroken ? table.resume_stretch_ : 0,
                                      unbroken ? table.resume_stamp_ : 0);
  }
  ~ReadSpan() {
    const uint64_t stamp = table_.DiskPages().StableSpanStamp();
    const uint64_t ended = table_.DiskPages().EndStableSpan();
    table_.resume_stretch_ = ended;
    table_.resume_serial_ = ended != 0 ? serial_ : 0;
    table_.resume_stamp_ = ended != 0 ? stamp : 0;
  }
  ReadSpan(const ReadSpan&) = delete;
  ReadSpan& operator=(const ReadSpan&) = delete;

 private:
  TSDBDiskTableData& table_;
  uint64_t serial_ = 0;
};

TSDBDiskTableData::TSDBDiskTableData(TSDBDiskDatabaseData* database)
    : TSDBTableData(database), disk_database_(database) {
  PageManager = &DiskPages();
}

TSDBDiskTableData::~TSDBDiskTableData() {
  platform::CriticalSectionGuard lock(CriticalSection());
  ReleaseTable();
}

TSDBDiskPageManager& TSDBDiskTableData::DiskPages() const { return disk_database_->DiskPages(); }

bool TSDBDiskTableData::SharedAccess() const { return disk_database_->UsesFileLocks(); }

bool TSDBDiskTableData::IsOpen() const {
  return metadata_file_ != nullptr && state_file_ != nullptr && lock_file_ != nullptr;
}

TSDBDiskRecordManager* TSDBDiskTableData::Records() const {
  return static_cast<TSDBDiskRecordManager*>(RecordManager.get());
}

int32_t TSDBDiskTableData::StateFilePage() const {
  return state_file_ ? state_file_->FirstPage() : -1;
}

TSDBDiskTableData::CursorLocks::iterator TSDBDiskTableData::FindCursorLock(
    const TSDBCursor* cursor) {
  return std::find_if(cursor_locks_.begin(), cursor_locks_.end(),
                      [cursor](const auto& entry) { return entry.first == cursor; });
}

void TSDBDiskTableData::SetCursorLock(const TSDBCursor* cursor, TSDBTableLockType type) {
  if (auto held = FindCursorLock(cursor); held != cursor_locks_.end())
    held->second = type;
  else
    cursor_locks_.emplace_back(cursor, type);
}

bool TSDBDiskTableData::OpenExclusively() const {
  for (const auto& [cursor, type] : cursor_locks_)
    if (type == TSDBTableLockType::kExclusive) return true;
  return false;
}

// --- Managers and files --------------------------------------------------------------------------

void TSDBDiskTableData::CreateRecordManager() {
  if (!FieldManager || FieldManager->FieldDefs.GetCount() == 0)
    SdbRaise(Err::kDiskRecordManagerNoFields);
  blob_manager_.reset();  // it borrows the record manager
  RecordManager.reset();
  auto records = std::make_unique<TSDBDiskRecordManager>(&DiskPages(), table_id_,
                                                         FieldManager.get(), disk_database_);
  const TSDBFieldDefs& fields = FieldManager->FieldDefs;
  records->SetRecordSizes(GetRecordSize(), fields.GetStoredRecordSize(), fields.GetCount());
  RecordManager = std::move(records);
}

void TSDBDiskTableData::SetFieldDefs(TSDBFieldDefs& defs) {
  FieldManager = std::make_unique<TSDBBaseFieldManager>(this);
  TSDBTableData::SetFieldDefs(defs);
}

void TSDBDiskTableData::SetIndexDefs(TSDBIndexDefs& defs) {
  // Index objects go before the pages they were opened on.
  IndexManager.reset();
  temp_pages_ = std::make_unique<TSDBTemporaryPageManager>(DisableTempFiles);
  temp_pages_->UseOwnerLock(CriticalSection());
  IndexManager = std::make_unique<TSDBBaseIndexManager>(this, temp_pages_.get());
  IndexManager->PageManager = &DiskPages();
  TSDBTableData::SetIndexDefs(defs);
}

void TSDBDiskTableData::SetConstraintDefs(TSDBConstraintDefs& defs) {
  defs.CheckTypes(Err::kMemoryConstraintType);
  ConstraintManager = std::make_unique<TSDBBaseConstraintManager>(this);
  TSDBTableData::SetConstraintDefs(defs);
}

void TSDBDiskTableData::MakeManagers() {
  FieldManager = std::make_unique<TSDBBaseFieldManager>(this);
  temp_pages_ = std::make_unique<TSDBTemporaryPageManager>(DisableTempFiles);
  temp_pages_->UseOwnerLock(CriticalSection());
  IndexManager = std::make_unique<TSDBBaseIndexManager>(this, temp_pages_.get());
  IndexManager->PageManager = &DiskPages();
  ConstraintManager = std::make_unique<TSDBBaseConstraintManager>(this);
  RecordManager = std::make_unique<TSDBDiskRecordManager>(&DiskPages(), table_id_,
                                                          FieldManager.get(), disk_database_);
  blob_manager_ =
      std::make_unique<TSDBDiskBlobManager>(&DiskPages(), FieldManager.get(), Records());
}

void TSDBDiskTableData::ReleaseTable() {
  // Borrowers first: the large values borrow the record and field managers, index objects the
  // pages of the temporary page manager.
  blob_manager_.reset();
  IndexManager.reset();
  temp_pages_.reset();
  ConstraintManager.reset();
  RecordManager.reset();
  FieldManager.reset();
  DefinitionsChanged();
  CloseInternalFiles();
  cursor_locks_.clear();
  kept_stamp_ = 0;
  kept_serial_ = 0;
}

void TSDBDiskTableData::CreateInternalFiles() {
  TSDBDiskPageManager& pages = DiskPages();
  lock_file_ = std::make_unique<TSDBTableLocksFile>(pages);
  lock_file_->CreateFile(disk_database_->MaxConnections());
  metadata_file_ = std::make_unique<TSDBInternalDBTransactedAccessFile>(pages, ptTableMetaData);
  metadata_file_->CreateFile(kSystemSession);
  state_file_ = std::make_unique<TSDBInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
  state_file_->CreateFile(kSystemSession);
}

void TSDBDiskTableData::DropInternalFiles() {
  if (lock_file_ && lock_file_->IsOpen()) lock_file_->DeleteFile();
  if (metadata_file_ && metadata_file_->IsOpen()) metadata_file_->DeleteFile(kSystemSession);
  if (state_file_ && state_file_->IsOpen()) state_file_->DeleteFile(kSystemSession);
}

void TSDBDiskTableData::OpenInternalFiles(const TSDBTableEntryPages& entry) {
  TSDBDiskPageManager& pages = DiskPages();
  try {
    lock_file_ = std::make_unique<TSDBTableLocksFile>(pages);
    try {
      lock_file_->OpenFile(entry.LocksFilePage);
    } catch (const std::exception&) {
      // A repair holding the file alone takes no table lock: it reads the table without the
      // lock file (left closed) rather than leave the table out.
      if (SharedAccess() || !disk_database_->GetSalvageReads()) throw;
      lock_file_ = std::make_unique<TSDBTableLocksFile>(pages);
    }
    metadata_file_ = std::make_unique<TSDBInternalDBTransactedAccessFile>(pages, ptTableMetaData);
    metadata_file_->OpenFile(entry.MetadataFilePage);
    state_file_ = std::make_unique<TSDBInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
    state_file_->OpenFile(entry.MostUpdatedFilePage);
  } catch (...) {
    CloseInternalFiles();
    throw;
  }
}

void TSDBDiskTableData::CloseInternalFiles() {
  lock_file_.reset();
  metadata_file_.reset();
  state_file_.reset();
}

// --- Metadata and state --------------------------------------------------------------------------

void TSDBDiskTableData::LoadMetadata(int32_t session_id) {
  if (!metadata_file_) SdbRaise(Err::kTableFilesClosed);
  const int32_t size = metadata_file_->GetUncompressedSize(session_id);
  if (size < 0) SdbRaise(Err::kTableFileDecompression);
  MemBlock bytes(std::max(size, 1), /*zero=*/true);
  metadata_file_->ReadFile(session_id, bytes.data(), size);
  TSDBMemoryStream stream;
  if (size > 0) stream.Write(bytes.data(), size);
  stream.SetPosition(0);
  FieldManager->LoadFromStream(stream);
  IndexManager->LoadFromStream(stream);
  ConstraintManager->LoadFromStream(stream);
  Records()->LoadFromStream(stream);
  blob_manager_->LoadFromStream(stream);
}

void TSDBDiskTableData::SaveMetadata(int32_t session_id) {
  if (!metadata_file_) SdbRaise(Err::kTableFilesClosed);
  TSDBMemoryStream stream;
  FieldManager->SaveToStream(stream);
  IndexManager->SaveToStream(stream);
  ConstraintManager->SaveToStream(stream);
  Records()->SaveToStream(stream);
  blob_manager_->SaveToStream(stream);
  metadata_file_->WriteFile(session_id, stream.Memory(), kMetadataCompressionMode, kCompAlgZlib,
                            static_cast<int32_t>(stream.Size()));
}

void TSDBDiskTableData::ReadTableState(int32_t session_id) {
  platform::CriticalSectionGuard lock(CriticalSection());
  state_serial_ = 0;
  if (!state_file_ || !FieldManager || !RecordManager) SdbRaise(Err::kTableFilesClosed);
  // One fetch of the state page: this runs before every move of a multi-user cursor.  Inside
  // the table's own span when one is open; else under a lock that keeps the table's pages (a
  // change's re-read of the state) inside a span of its own.  Without such a lock, inside
  // another table's span, the page is read in a span of no lock: that table's lock does not
  // keep it, and the page is neither trusted nor marked under it.
  std::optional<ReadSpan> kept;
  std::optional<TSDBStableSpan> unkept;
  if (SharedAccess() && lock_file_ && !DiskPages().InStableSpanOf(this)) {
    if (const uint64_t serial = KeepingSerial(session_id); serial != 0)
      kept.emplace(*this, serial);
    else if (DiskPages().InStableSpan())
      unkept.emplace(DiskPages(), nullptr);
  }
  const int32_t max_size = table_state::BufferSize(FieldManager->FieldDefs.GetCount());
  try {
    std::optional<std::vector<uint8_t>> read = state_file_->ReadAll(session_id, max_size);
    if (!read) SdbRaise(Err::kTableStateInvalid);
    std::vector<uint8_t>& block = *read;
    const int32_t size = static_cast<int32_t>(block.size());
    block.resize(std::max<size_t>(block.size(), 1));
    int32_t offset = 0;
    FieldManager->LoadAutoincValues(block.data(), size, offset);
    Records()->ReadState(block.data(), size, offset);
  } catch (const std::exception& e) {
    // A repair holding the file alone reads the records its record pages hold without the
    // counts of the state.
    if (SharedAccess() || !disk_database_->GetSalvageReads()) throw;
    Records()->RecountForSalvage(session_id);
    disk_database_->NoteUnreadable(
        StateFilePage(), SdbFormat("its state cannot be read (%s): its records are read from "
                                   "its record pages without their count",
                                   {std::string(e.what())}));
  }
}

void TSDBDiskTableData::WriteTableState(int32_t session_id) {
  platform::CriticalSectionGuard lock(CriticalSection());
  state_serial_ = 0;
  if (!state_file_ || !FieldManager || !RecordManager) SdbRaise(Err::kTableFilesClosed);
  const int32_t fields = FieldManager->FieldDefs.GetCount();
  const int32_t size =
      table_state::BlockSize(static_cast<int32_t>(FieldManager->AutoincValues.size()));
  if (size > table_state::BufferSize(fields)) SdbRaise(Err::kTableStateInvalid);
  MemBlock block(table_state::BufferSize(fields), /*zero=*/true);
  int32_t offset = 0;
  FieldManager->SaveAutoincValues(block.data(), offset);
  Records()->WriteState(block.data(), offset);
  state_file_->WriteFile(session_id, block.data(), 0, kCompAlgNone, offset);
}

void TSDBDiskTableData::ReloadTableState(int32_t session_id) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!IsOpen() || !FieldManager || !RecordManager) return;
  // The rollback may have taken back records of this table.  Whether it did cannot be told
  // from the Stamp (it goes back with the records, and another process may commit as soon as
  // the locks go), so what was built from the records since is built again at its next use.
  RecordsTakenBack();
  ReadTableState(session_id);
}

// --- Changes applied and dropped -----------------------------------------------------------------

void TSDBDiskTableData::ApplyChanges(int32_t session_id, bool in_transaction) {
  platform::CriticalSectionGuard lock(CriticalSection());
  state_serial_ = 0;
  TSDBTableData::ApplyChanges(session_id, in_transaction);
  if (temp_pages_) temp_pages_->ApplyChanges(session_id);
}

void TSDBDiskTableData::CancelChanges(int32_t session_id, bool in_transaction) {
  platform::CriticalSectionGuard lock(CriticalSection());
  state_serial_ = 0;
  TSDBTableData::CancelChanges(session_id, in_transaction);
  if (temp_pages_) temp_pages_->CancelChanges(session_id);
}

void TSDBDiskTableData::DropFailedChange(TSDBCursor* cursor) {
  const int32_t session_id = SessionIDOf(cursor);
  DropFailure([&] { CancelChanges(session_id, false); });
  DropFailure([&] { if (IsOpen()) ReadTableState(session_id); });
}

void TSDBDiskTableData::ApplyChange(TSDBCursor* cursor) {
  if (cursor != nullptr && cursor->InBatch) return;
  const bool in_transaction = CursorInTransaction(cursor);
  try {
    ApplyChanges(SessionIDOf(cursor), in_transaction);
  } catch (...) {
    if (!in_transaction) DropFailedChange(cursor);
    throw;
  }
}

// --- Creation, drop, empty, rename ---------------------------------------------------------------

void TSDBDiskTableData::CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                                    const TSDBIndexDefs* index_defs,
                                    const TSDBConstraintDefs* constraint_defs) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (field_defs == nullptr || field_defs->GetCount() == 0) SdbRaise(Err::kDiskCreateNoFields);
  if (cursor != nullptr) {
    TableName = cursor->TableName;
    DisableTempFiles = cursor->DisableTempFiles;
  }
  ReleaseTable();
  table_id_ = Database->GetNextObjectID();
  TablesLockScope tables(DiskDatabase(), tables_lock_held_);
  TSDBDiskPageManager& pages = DiskPages();
  try {
    CreateInternalFiles();
    SetDefinitionCopies(*field_defs, index_defs, constraint_defs);
    blob_manager_ =
        std::make_unique<TSDBDiskBlobManager>(&pages, FieldManager.get(), Records());
    WriteTableState(kSystemSession);
    Records()->CreatePageIndex();
    if (FieldManager->HasBlobFields()) blob_manager_->CreatePageIndex();
    // Without a cursor the indexes are made empty for session -2: a new table has no record
    // to read, and its pages must be written with the rest of the table.
    IndexManager->CreateAllIndexes(nullptr);
    SaveMetadata(kSystemSession);
    DiskDatabase().AddTableEntry(table_id_, TableName, lock_file_->GetLockID(),
                                 state_file_->FirstPage(), metadata_file_->FirstPage());
    ReleaseTable();
    pages.ApplyChanges(kSystemSession);
  } catch (...) {
    // Every page the attempt took goes back: pages added are freed again, nothing reaches the
    // file.
    DropFailure([&] { pages.CancelChanges(kSystemSession); });
    ReleaseTable();
    throw;
  }
  tables.Release();
}

void TSDBDiskTableData::DeleteTable(TSDBCursor* cursor, bool closing) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (cursor == nullptr) SdbRaise(Err::kNilPointer);
  TSDBTableData::DeleteTable(cursor, closing);
  TablesLockScope tables(DiskDatabase(), tables_lock_held_);
  TSDBFlagScope held(tables_lock_held_, true);
  TSDBFlagScope exclusive(cursor->Exclusive, true);
  TSDBDiskPageManager& pages = DiskPages();
  OpenTable(cursor);
  std::exception_ptr failure;
  try {
    DeleteAllIndexes(nullptr);
    blob_manager_->DropAllBlobs(kSystemSession);
    Records()->DropAllRecords(kSystemSession);
    // No lock of the table may outlive its lock file: the exclusive lock of the drop, and any
    // edit or record lock this process still held on it.
    if (auto held = FindCursorLock(cursor); held != cursor_locks_.end()) cursor_locks_.erase(held);
    if (SharedAccess()) (void)DiskDatabase().LockManager().ReleaseTableLocks(*lock_file_);
    DropInternalFiles();
    CloseInternalFiles();
  } catch (...) {
    failure = std::current_exception();
  }
  // The table leaves the list whatever became of its pages.
  try {
    CloseTable(cursor);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    DiskDatabase().DeleteTableEntry(TableName);
    pages.ApplyChanges(kSystemSession);
  } catch (...) {
    DropFailure([&] { pages.CancelChanges(kSystemSession); });
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  tables.Release();
}

void TSDBDiskTableData::EmptyTable(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (cursor == nullptr) SdbRaise(Err::kNilPointer);
  TSDBFlagScope exclusive(cursor->Exclusive, true);
  OpenTable(cursor);
  try {
    const int32_t session_id = SessionIDOf(cursor);
    TSDBTableData::EmptyTable(cursor);
    blob_manager_->DeleteAllBlobs(session_id);
    RecordManager->DeleteAllRecords(session_id);
    WriteTableState(session_id);
    ApplyChange(cursor);
  } catch (...) {
    DropFailure([&] { CloseTable(cursor); });
    throw;
  }
  CloseTable(cursor);
}

void TSDBDiskTableData::RenameTable(std::string_view new_name, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (cursor == nullptr) SdbRaise(Err::kNilPointer);
  if (!Cursors.empty())
    SdbRaiseFmt(Err::kRenameTableInUse,
                "Cannot rename table '%s'. Table is open by another dataset", {TableName});
  TablesLockScope tables(DiskDatabase(), tables_lock_held_);
  {
    TSDBFlagScope exclusive(cursor->Exclusive, true);
    TSDBFlagScope held(tables_lock_held_, true);
    // Opening exclusively proves that no other cursor or process has the table open.
    OpenTable(cursor);
    CloseTable(cursor);
  }
  try {
    DiskDatabase().RenameTableEntry(TableName, new_name);
    DiskPages().ApplyChanges(kSystemSession);
  } catch (...) {
    DropFailure([&] { DiskPages().CancelChanges(kSystemSession); });
    throw;
  }
  tables.Release();
}

void TSDBDiskTableData::ExchangeTable(TSDBTableData& other_table, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  auto* other = dynamic_cast<TSDBDiskTableData*>(&other_table);
  if (cursor == nullptr || other == nullptr || other == this ||
      &other->DiskDatabase() != &DiskDatabase())
    SdbRaise(Err::kNilPointer);
  for (const TSDBDiskTableData* table : std::initializer_list<const TSDBDiskTableData*>{this, other})
    if (!table->Cursors.empty())
      SdbRaiseFmt(Err::kRenameTableInUse,
                  "Cannot rename table '%s'. Table is open by another dataset", {table->TableName});
  TablesLockScope tables(DiskDatabase(), tables_lock_held_);
  {
    TSDBFlagScope exclusive(cursor->Exclusive, true);
    TSDBFlagScope held(tables_lock_held_, true);
    TSDBFlagScope other_held(other->tables_lock_held_, true);
    // Opening exclusively proves that no other cursor or process has either table open; the
    // tables lock keeps them out until the names are exchanged.
    OpenTable(cursor);
    CloseTable(cursor);
    other->OpenTable(cursor);
    other->CloseTable(cursor);
  }
  try {
    DiskDatabase().ExchangeTableEntries(TableName, other->TableName);
    DiskPages().ApplyChanges(kSystemSession);
  } catch (...) {
    DropFailure([&] { DiskPages().CancelChanges(kSystemSession); });
    throw;
  }
  std::swap(TableName, other->TableName);
  tables.Release();
}

// --- Open and close ------------------------------------------------------------------------------

void TSDBDiskTableData::LoadTable(TSDBCursor* cursor) {
  ReleaseTable();
  DisableTempFiles = cursor->DisableTempFiles;
  // The caller holds the tables lock, which every change of the table list takes.
  const TSDBTableEntryPages entry = [&] {
    TSDBStableSpan stable(DiskPages(), &DiskDatabase());
    return DiskDatabase().FindTableEntry(TableName);
  }();
  const int32_t session_id = SessionIDOf(cursor);
  try {
    table_id_ = entry.TableID;
    OpenInternalFiles(entry);
    MakeManagers();
    LoadMetadata(session_id);
    Records()->SetRecordSizes(GetRecordSize(), FieldManager->FieldDefs.GetStoredRecordSize(),
                              FieldManager->FieldDefs.GetCount());
    ReadTableState(session_id);
  } catch (...) {
    ReleaseTable();
    throw;
  }
}

bool TSDBDiskTableData::KeptUnder(uint64_t stamp) const {
  // This process's own commits wrote the table, if at all, through this object (a table open
  // across such a commit goes on unloaded as well); a drop, rename or restructure of it opens
  // it exclusively, which never leaves it kept.
  return kept_stamp_ != 0 && DiskPages().OnlyOwnCommitsBetween(kept_stamp_, stamp);
}

bool TSDBDiskTableData::StampUnchanged() {
  uint64_t stamp = 0;
  try {
    return kept_stamp_ != 0 && DiskPages().ReadStorageStamp(stamp) && KeptUnder(stamp);
  } catch (const ESDBException&) {
    return false;
  }
}

bool TSDBDiskTableData::StampUnchangedUnderLock(TSDBCursor* cursor) {
  if (!cursor->OpenReadLockHeld || DiskPages().InStableSpan()) return StampUnchanged();
  // The stamp read for a read span under the read lock the open took: the reads that follow
  // under that lock resume the span and need not read it again.
  ReadSpan span(*this, SessionIDOf(cursor));
  return KeptUnder(DiskPages().StableSpanStamp());
}

bool TSDBDiskTableData::OpenKept(TSDBCursor* cursor) {
  if (kept_stamp_ == 0 || !Cursors.empty() || !IsOpen()) return false;
  // Nothing was written since the last cursor closed: the list entry, the files and the
  // definitions are as they were loaded.  Checked before the lock (a dropped table's lock
  // file pages may be another's by now) and again once it is held, so that no drop or change
  // of the table can have slipped in between.
  if (!StampUnchanged()) return false;
  const int32_t session_id = SessionIDOf(cursor);
  const TSDBTableLockType type =
      cursor->Exclusive ? TSDBTableLockType::kExclusive : TSDBTableLockType::kOpen;
  Cursors.push_back(cursor);
  bool locked = false;
  try {
    // One try: a table held exclusively by another opener takes the full path and its waits.
    locked = LockForOpen(cursor, type, 1);
    if (locked && !StampUnchangedUnderLock(cursor)) {
      (void)UnlockTable(session_id, type, false);
      ReleaseOpenReadLock(cursor);
      locked = false;
    }
  } catch (...) {
    DropFailure([&] { ReleaseOpenReadLock(cursor); });
    locked = false;
  }
  if (!locked) {
    TSDBTableData::CloseTable(cursor);
    return false;
  }
  SetCursorLock(cursor, type);
  // The state in memory was read under the lock the kept stamp was read under, and nothing
  // has changed it since (a change, commit or rollback clears state_serial_); no other
  // process has committed since that stamp: it is the table's state now, as this session
  // sees it, and the reads under the read lock this open took need not fetch it again.
  if (state_serial_ != 0 && state_serial_ == kept_serial_ && state_session_ == session_id &&
      lock_file_ && cursor->OpenReadLockHeld)
    state_serial_ = DiskDatabase().LockManager().ReadLockSerial(session_id, *lock_file_);
  kept_stamp_ = 0;
  kept_serial_ = 0;
  return true;
}

void TSDBDiskTableData::OpenTable(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!Cursors.empty() && cursor->Exclusive && !OpenExclusively())
    SdbRaiseFmt(Err::kOpenExclusiveInProcess,
                "Cannot access table '%s' in exclusive mode. Probably the table is open by "
                "another cursors",
                {TableName});
  if (OpenKept(cursor)) return;
  // Whatever was kept is loaded afresh.
  if (Cursors.empty()) ReleaseTable();
  const bool first = Cursors.empty() || !IsOpen();
  const TSDBTableLockType type =
      cursor->Exclusive ? TSDBTableLockType::kExclusive : TSDBTableLockType::kOpen;
  // The tables lock keeps the table list still while a table is found and loaded and its open
  // lock taken.  A table loaded already whose open the session's own locks grant in this
  // process reads nothing and locks no byte: the lock that grants it keeps every other process
  // from dropping, renaming or changing the table meanwhile.
  TablesLockScope tables(DiskDatabase(),
                         tables_lock_held_ || (!first && OpenGrantedInProcess(cursor, type)));
  if (first) LoadTable(cursor);
  Cursors.push_back(cursor);
  bool locked = false;
  try {
    locked = LockForOpen(cursor, type, kOpenLockTries);
  } catch (...) {
    TSDBTableData::CloseTable(cursor);
    if (Cursors.empty()) ReleaseTable();
    throw;
  }
  if (!locked) {
    TSDBTableData::CloseTable(cursor);
    if (Cursors.empty()) ReleaseTable();
    if (type == TSDBTableLockType::kExclusive)
      SdbRaiseFmt(Err::kOpenExclusiveLocked,
                  "Cannot access table '%s' in exclusive mode. Probably the table is open by "
                  "another user",
                  {TableName});
    SdbRaiseFmt(Err::kOpenTableLocked, "Cannot open table '%s'. Table is locked", {TableName});
  }
  SetCursorLock(cursor, type);
  tables.Release();
}

bool TSDBDiskTableData::OpenGrantedInProcess(TSDBCursor* cursor, TSDBTableLockType type) {
  if (type != TSDBTableLockType::kOpen || !SharedAccess() || !lock_file_) return false;
  TSDBDatabaseTableLockManager& locks = DiskDatabase().LockManager();
  const int32_t session_id = SessionIDOf(cursor);
  return locks.GrantedInProcess(session_id, TSDBTableLockType::kOpen, *lock_file_) &&
         (!cursor->ReadLockWithOpen ||
          locks.GrantedInProcess(session_id, TSDBTableLockType::kRead, *lock_file_));
}

bool TSDBDiskTableData::LockForOpen(TSDBCursor* cursor, TSDBTableLockType type, int32_t tries) {
  const int32_t session_id = SessionIDOf(cursor);
  cursor->OpenReadLockHeld = false;
  if (type == TSDBTableLockType::kOpen && cursor->ReadLockWithOpen && SharedAccess() &&
      LockTable(session_id, TSDBTableLockType::kRead, 1, 0))
    cursor->OpenReadLockHeld = true;
  bool locked = false;
  try {
    locked = LockTable(session_id, type, tries, kOpenLockSleepMs);
  } catch (...) {
    DropFailure([&] { ReleaseOpenReadLock(cursor); });
    throw;
  }
  if (!locked) ReleaseOpenReadLock(cursor);
  return locked;
}

void TSDBDiskTableData::ReleaseOpenReadLock(TSDBCursor* cursor) {
  if (!cursor->OpenReadLockHeld) return;
  cursor->OpenReadLockHeld = false;
  if (lock_file_ && lock_file_->IsOpen())
    (void)UnlockTable(SessionIDOf(cursor), TSDBTableLockType::kRead, true);
}

void TSDBDiskTableData::ReleaseCursorLock(TSDBCursor* cursor) {
  auto it = FindCursorLock(cursor);
  if (it == cursor_locks_.end()) return;
  const TSDBTableLockType type = it->second;
  cursor_locks_.erase(it);
  if (!lock_file_ || !lock_file_->IsOpen()) return;
  const int32_t session_id = SessionIDOf(cursor);
  // Open locks of the session's other cursors that the exclusive lock covered hold no byte of
  // their own: they take one once the exclusive lock goes, or other processes would not see
  // that the table is still open.
  int32_t covered = 0;
  if (type == TSDBTableLockType::kExclusive && SharedAccess())
    for (const auto& [other, other_type] : cursor_locks_)
      if (other_type == TSDBTableLockType::kOpen && SessionIDOf(other) == session_id) ++covered;
  for (int32_t i = 0; i < covered; ++i)
    (void)UnlockTable(session_id, TSDBTableLockType::kOpen, false);
  (void)UnlockTable(session_id, type, false);
  for (int32_t i = 0; i < covered; ++i)
    if (!LockTable(session_id, TSDBTableLockType::kOpen, kOpenLockTries, kOpenLockSleepMs))
      SdbRaiseFmt(Err::kOpenTableLocked, "Cannot open table '%s'. Table is locked", {TableName});
}

void TSDBDiskTableData::CloseTable(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  const bool listed = std::find(Cursors.begin(), Cursors.end(), cursor) != Cursors.end();
  std::exception_ptr failure;
  // The last cursor of an ordinary open leaves the table loaded, stamped while its open lock
  // still keeps every other process from changing the table's definitions.
  uint64_t keep_stamp = 0;
  const auto held = FindCursorLock(cursor);
  if (listed && Cursors.size() == 1 && held != cursor_locks_.end() &&
      held->second == TSDBTableLockType::kOpen && !tables_lock_held_ && IsOpen()) {
    // The stamp of the table's last read serves: it was read while an open lock of this
    // process kept the definitions as they are (an older stamp can only fail to match).
    keep_stamp = resume_stamp_;
    kept_serial_ = keep_stamp != 0 ? resume_serial_ : 0;
    try {
      if (keep_stamp == 0 && !DiskPages().ReadStorageStamp(keep_stamp)) keep_stamp = 0;
    } catch (const ESDBException&) {
      keep_stamp = 0;
    }
  }
  if (listed) {
    // The open lock goes before the read lock the open took: while that covers it, the open
    // lock holds no byte of its own, and its going takes no step.  The read lock goes also when
    // the open lock could not.
    try {
      ReleaseCursorLock(cursor);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      ReleaseOpenReadLock(cursor);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  TSDBTableData::CloseTable(cursor);
  if (Cursors.empty()) {
    if (blob_manager_ && !failure) {
      try {
        blob_manager_->CheckAllReleased();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure || keep_stamp == 0 || !IsOpen()) {
      ReleaseTable();
    } else {
      cursor_locks_.clear();
      kept_stamp_ = keep_stamp;
    }
  }
  if (failure) std::rethrow_exception(failure);
}

bool TSDBDiskTableData::FreeIfUnused() {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!Cursors.empty() || kept_stamp_ != 0) return false;
  // The database object's list owns this object: taken out of it, the object goes with `self`,
  // as the last thing this call does.
  std::unique_ptr<TSDBTableData> self = Database->RemoveTableData(this);
  return self != nullptr;
}

// --- Definitions after creation ------------------------------------------------------------------

void TSDBDiskTableData::RenameField(std::string_view old_name, std::string_view new_name) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBTableData::RenameField(old_name, new_name);
  try {
    SaveMetadata(kSystemSession);
    DiskPages().ApplyChanges(kSystemSession);
  } catch (...) {
    DropFailure([&] { DiskPages().CancelChanges(kSystemSession); });
    throw;
  }
}

void TSDBDiskTableData::AddIndex(TSDBIndexDef& index_def, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  RunChange(cursor, [&] {
    TSDBTableData::AddIndex(index_def, cursor);
    SaveMetadata(SessionIDOf(cursor));
    return true;
  });
}

void TSDBDiskTableData::DeleteIndex(int32_t index_id, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  const auto* def = IndexManager
                        ? static_cast<const TSDBIndexDef*>(
                              IndexManager->IndexDefs.GetDefByObjectID(index_id))
                        : nullptr;
  const bool temporary = def != nullptr && def->Temporary;
  TSDBTableData::DeleteIndex(index_id, cursor);
  if (cursor == nullptr) return;
  RunChange(cursor, [&] {
    if (!temporary) SaveMetadata(SessionIDOf(cursor));
    return true;
  });
}

std::unique_ptr<TSDBIndex> TSDBDiskTableData::CreateIndexObject(TSDBBaseIndexManager* manager) {
  return std::make_unique<TSDBBTreeRecordIndex>(manager);
}

// --- Record numbers ------------------------------------------------------------------------------

int64_t TSDBDiskTableData::GetRecordNoBound(int32_t session_id) {
  platform::CriticalSectionGuard lock(CriticalSection());
  return RecordManager ? Records()->GetRecordNoBound(session_id) : 0;
}

int64_t TSDBDiskTableData::RecordIDToRecordNo(const TSDBRecordID& record_id) {
  return Records()->RecordIDToRecordNo(record_id);
}

void TSDBDiskTableData::RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no) {
  record_id = Records()->RecordNoToRecordID(record_no);
}

// --- Reads ---------------------------------------------------------------------------------------

template <class Read>
auto TSDBDiskTableData::UnderReadLock(TSDBCursor* cursor, Err locked_code, Read read) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess()) return read();
  const int32_t session_id = SessionIDOf(cursor);
  if (!LockTable(session_id, TSDBTableLockType::kRead, kReadLockTries, kReadLockSleepMs))
    SdbRaise(locked_code, "Table is locked");
  HeldTableLock held(*this, session_id, TSDBTableLockType::kRead);
  ReadSpan stable(*this, session_id);  // ends before the read lock goes
  return read();
}

TSDBGetRecordResult TSDBDiskTableData::GetRecord(TSDBCursor* cursor, TSDBGetRecordMode mode) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess()) return TSDBTableData::GetRecord(cursor, mode);
  const int32_t session_id = SessionIDOf(cursor);
  if (!lock_file_) SdbRaise(Err::kTableFilesClosed);
  // A statement holds the table's read lock around its whole read: then a move takes no lock
  // of its own, and the state read once under that lock stays true until it goes, since no
  // other session can change the table meanwhile (this session's own changes clear the mark).
  const uint64_t held_serial =
      DiskDatabase().LockManager().ReadLockSerial(session_id, *lock_file_);
  std::optional<HeldTableLock> held;
  if (held_serial == 0) {
    // A read lock that cannot be had reads as "no record"; the cursor says why, so that a
    // reader that reports it names the lock, not a damaged record.
    cursor->ReadLockRefused = false;
    if (!LockTable(session_id, TSDBTableLockType::kRead, kReadLockTries, kReadLockSleepMs)) {
      cursor->ReadLockRefused = true;
      return grrNotFound;
    }
    held.emplace(*this, session_id, TSDBTableLockType::kRead);
  }
  // Ends before the read lock goes.
  ReadSpan stable(*this, KeepingSerial(session_id));
  if (mode != grmCurrent) ReadStateOnceUnder(held_serial, session_id);
  IndexManager->RefreshTemporaryIndexes(cursor);
  return TSDBTableData::GetRecord(cursor, mode);
}

bool TSDBDiskTableData::ReadRecordBatch(TSDBCursor* cursor, TSDBRecordBatch& batch) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess()) return TSDBTableData::ReadRecordBatch(cursor, batch);
  return ReadUnderStatementLock(cursor, [&] {
    return TSDBTableData::ReadRecordBatch(cursor, batch);
  });
}

bool TSDBDiskTableData::ReadMatchingRecords(TSDBCursor* cursor, const TSDBRecordVisitor& visit) {
  platform::CriticalSectionGuard lock(CriticalSection());
  // Salvaging reads keep the move by move walk and what it forgives.
  if (disk_database_->GetSalvageReads()) return false;
  if (!SharedAccess()) {
    RebuildTakenBackIndexes(cursor);
    return VisitSearchMatches(*this, *cursor, visit);
  }
  // One reference captured: the function holds it in place, where three would be allocated.
  struct Read {
    TSDBDiskTableData* table;
    TSDBCursor* cursor;
    const TSDBRecordVisitor* visit;
  } read{this, cursor, &visit};
  return ReadUnderStatementLock(cursor, [&read] {
    read.table->IndexManager->RefreshTemporaryIndexes(read.cursor);
    return VisitSearchMatches(*read.table, *read.cursor, *read.visit);
  });
}

bool TSDBDiskTableData::ReadUnderStatementLock(TSDBCursor* cursor,
                                               const std::function<bool()>& read) {
  const int32_t session_id = SessionIDOf(cursor);
  if (!lock_file_) SdbRaise(Err::kTableFilesClosed);
  // These reads take no lock of their own: without the statement's read lock, a page at a
  // time could mix two commits of another process. Without it the caller walks instead.
  const auto serials = DiskDatabase().LockManager().LockSerials(session_id, *lock_file_);
  if (serials.Read == 0) return false;
  ReadSpan stable(*this, serials.Keeping);
  ReadStateOnceUnder(serials.Read, session_id);
  return read();
}

uint64_t TSDBDiskTableData::KeepingSerial(int32_t session_id) {
  if (!lock_file_) return 0;
  return DiskDatabase().LockManager().LockSerials(session_id, *lock_file_).Keeping;
}

void TSDBDiskTableData::ReadStateOnceUnder(uint64_t held_serial, int32_t session_id) {
  if (held_serial != 0 && state_serial_ == held_serial && state_session_ == session_id) return;
  ReadTableState(session_id);
  state_serial_ = held_serial;
  state_session_ = session_id;
}

bool TSDBDiskTableData::LocateRecord(TSDBCursor* cursor, ISDBExpression* expression) {
  return UnderReadLock(cursor, Err::kLocateTableLocked,
                       [&] { return TSDBTableData::LocateRecord(cursor, expression); });
}

bool TSDBDiskTableData::FindKey(TSDBCursor* cursor, TSDBScanComparison comparison) {
  return UnderReadLock(cursor, Err::kFindKeyTableLocked,
                       [&] { return TSDBTableData::FindKey(cursor, comparison); });
}

bool TSDBDiskTableData::LocateKey(TSDBCursor* cursor, const uint8_t* key, int32_t key_field_count,
                                  TSDBScanComparison comparison) {
  return UnderReadLock(cursor, Err::kLocateTableLocked, [&] {
    return TSDBTableData::LocateKey(cursor, key, key_field_count, comparison);
  });
}

void TSDBDiskTableData::SetRecNo(TSDBCursor* cursor, int64_t rec_no) {
  UnderReadLock(cursor, Err::kSetRecNoTableLocked,
                [&] { TSDBTableData::SetRecNo(cursor, rec_no); });
}

int64_t TSDBDiskTableData::GetRecNo(TSDBCursor* cursor) {
  return UnderReadLock(cursor, Err::kGetRecNoTableLocked,
                       [&] { return TSDBTableData::GetRecNo(cursor); });
}

void TSDBDiskTableData::SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) {
  UnderReadLock(cursor, Err::kSetPhysicalRecNoTableLocked, [&] {
    cursor->RecordID = Records()->PhysicalRecNoToID(SessionIDOf(cursor), rec_no);
  });
}

int64_t TSDBDiskTableData::GetPhysicalRecNo(TSDBCursor* cursor) {
  return UnderReadLock(cursor, Err::kGetPhysicalRecNoTableLocked, [&] {
    return Records()->IDToPhysicalRecNo(SessionIDOf(cursor), cursor->RecordID);
  });
}

int64_t TSDBDiskTableData::GetStoredRecordCount(TSDBCursor* cursor) {
  return UnderReadLock(cursor, Err::kRecordCountTableLocked, [&] {
    if (SharedAccess()) ReadTableState(SessionIDOf(cursor));
    return RecordManager->RecordCount();
  });
}

int64_t TSDBDiskTableData::GetLastAutoincValue(int32_t field_no, TSDBBaseSession* session) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!FieldManager) return 0;
  return FieldManager->GetLastAutoincValue(session, field_no);
}

bool TSDBDiskTableData::ReadStoredRecord(int32_t session_id, const TSDBRecordID& record_id,
                                         uint8_t* buffer) {
  TSDBGetRecordRequest request;
  request.Mode = grmCurrent;
  request.RecordID = record_id;
  request.Buffer = buffer;
  RecordManager->GetRecord(session_id, request);
  return request.Result == grrRecord;
}

// --- Large values --------------------------------------------------------------------------------

void TSDBDiskTableData::ReleaseRecordBuffer(uint8_t* buffer) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (blob_manager_ && buffer != nullptr) FreeBLOBs(buffer);
}

void TSDBDiskTableData::WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!blob_manager_ || cursor == nullptr || cursor->RecordBuffer == nullptr)
    SdbRaise(Err::kNilPointerOccured);
  blob_manager_->WriteBlobFromStream(cursor->RecordBuffer, field_no, stream);
}

void TSDBDiskTableData::FreeBLOB(uint8_t* buffer, int32_t field_no) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (blob_manager_ && buffer != nullptr) blob_manager_->ReleaseBlob(buffer, field_no, false);
}

void TSDBDiskTableData::ClearBlobCaches(uint8_t* buffer) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!blob_manager_ || buffer == nullptr || !FieldManager || !FieldManager->HasBlobFields())
    return;
  const TSDBFieldDefs& fields = FieldManager->FieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsBlobBaseType(fields.GetItem(i)->BaseType)) blob_manager_->ReleaseBlob(buffer, i, true);
}

std::unique_ptr<TSDBStream> TSDBDiskTableData::CreateBLOBStream(TSDBCursor* cursor,
                                                                bool /*new_record*/,
                                                                int32_t field_no,
                                                                TSDBBlobOpenMode mode) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!blob_manager_) SdbRaise(Err::kNilPointerOccured);
  return blob_manager_->CreateBlobStream(SessionIDOf(cursor),
                                         cursor != nullptr ? cursor->RecordBuffer : nullptr,
                                         field_no, mode, DisableTempFiles, cursor);
}

// --- Insert, update, delete ----------------------------------------------------------------------

template <class Change>
bool TSDBDiskTableData::RunChange(TSDBCursor* cursor, Change change) {
  bool done = false;
  try {
    // The change runs after the session took its transaction-write or write lock on the table,
    // which keeps other processes' commits of the table out: a page checked once in this
    // change, or in an earlier read or change under the same lock, is not asked for again.
    // The span ends before ApplyChange writes anything.
    std::optional<ReadSpan> kept;
    if (SharedAccess() && lock_file_)
      if (const uint64_t serial = KeepingSerial(SessionIDOf(cursor)); serial != 0)
        kept.emplace(*this, serial);
    done = change();
  } catch (...) {
    if (!CursorInTransaction(cursor)) DropFailedChange(cursor);
    throw;
  }
  if (done) ApplyChange(cursor);
  return done;
}

void TSDBDiskTableData::PrepareChange(TSDBCursor* cursor, bool read_state) {
  if (!SharedAccess()) {
    RebuildTakenBackIndexes(cursor);
    return;
  }
  if (read_state) ReadTableState(SessionIDOf(cursor));
  IndexManager->RefreshTemporaryIndexes(cursor);
}

bool TSDBDiskTableData::InsertRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kDiskInsertNoManager);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kDiskInsertNoBuffer);
  const int32_t session_id = SessionIDOf(cursor);
  return RunChange(cursor, [&] {
    // The cursor has read the state for the autoincrement values already.
    PrepareChange(cursor, false);
    blob_manager_->StoreBlobs(session_id, cursor->RecordBuffer);
    if (!RecordManager->InsertRecord(session_id, cursor->RecordBuffer, cursor->RecordID))
      return false;
    try {
      IndexManager->InsertKeys(cursor);
    } catch (...) {
      // A record missing from an index would be found in storage order and never through it.
      IndexManager->TakeBackInsertedKeys(cursor);
      (void)RecordManager->DeleteRecord(session_id, cursor->RecordID);
      throw;
    }
    AfterRecordChange(cursor);
    cursor->BOF = false;
    cursor->EOF_ = false;
    WriteTableState(session_id);
    return true;
  });
}

bool TSDBDiskTableData::UpdateRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kDiskUpdateNoManager);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kDiskUpdateNoBuffer);
  const int32_t session_id = SessionIDOf(cursor);
  return RunChange(cursor, [&] {
    PrepareChange(cursor, true);
    // A record that is gone is not brought back, and its values stay as they are.
    MemBlock stored(GetRecordSize(), /*zero=*/true);
    if (!ReadStoredRecord(session_id, cursor->RecordID, stored.data())) return false;
    IndexManager->UpdateKeys(cursor);
    blob_manager_->StoreBlobs(session_id, cursor->RecordBuffer);
    if (!RecordManager->UpdateRecord(session_id, cursor->RecordBuffer, cursor->RecordID))
      SdbRaise(Err::kRecordUnreadable);  // it was read just now
    AfterRecordChange(cursor);
    WriteTableState(session_id);
    return true;
  });
}

bool TSDBDiskTableData::DeleteRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kDiskDeleteNoManager);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kDiskDeleteNoManager);
  const int32_t session_id = SessionIDOf(cursor);
  const TSDBRecordID record_id = cursor->RecordID;
  return RunChange(cursor, [&] {
    PrepareChange(cursor, true);
    // The record as stored names the values to free; a record that is gone frees nothing.
    MemBlock stored(GetRecordSize(), /*zero=*/true);
    if (!ReadStoredRecord(session_id, record_id, stored.data())) return false;
    TSDBRecordID neighbour;
    const bool has_neighbour = FindNeighbour(cursor, neighbour);
    // Cached values of the cursor's copy go: the record is going, and the keys' re-read below
    // overwrites the buffer's references.
    ClearBlobCaches(cursor->RecordBuffer);
    const bool stamp_was_current = BeforeRecordDelete(cursor);
    IndexManager->DeleteKeys(cursor);
    if (!RecordManager->DeleteRecord(session_id, record_id))
      SdbRaise(Err::kRecordUnreadable);  // it was read just now
    // Only now are its values unreachable.
    blob_manager_->DeleteBlobs(session_id, stored.data());
    WriteTableState(session_id);
    AfterRecordDelete(cursor, stamp_was_current);
    cursor->BOF = !has_neighbour;
    cursor->EOF_ = false;
    if (has_neighbour) cursor->RecordID = neighbour;
    return true;
  });
}

bool TSDBDiskTableData::DeleteEveryRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kDiskDeleteNoManager);
  const int32_t session_id = SessionIDOf(cursor);
  return RunChange(cursor, [&] {
    PrepareChange(cursor, true);
    if (cursor->RecordBuffer != nullptr) ClearBlobCaches(cursor->RecordBuffer);
    // Keys first, as a single delete takes them: a record is never left findable through an
    // index after its page went.
    IndexManager->DeleteAllKeys(session_id);
    blob_manager_->DeleteAllBlobs(session_id);
    Records()->DeleteAllRecordsAsChange(session_id);
    WriteTableState(session_id);
    AfterEveryRecordDelete(cursor);
    cursor->BOF = true;
    cursor->EOF_ = false;
    return true;
  });
}

bool TSDBDiskTableData::FindNeighbour(TSDBCursor* cursor, TSDBRecordID& neighbour) {
  // Read into a scratch buffer; the cursor's buffer, position and flags are put back.
  MemBlock scratch(std::max(cursor->RecordBufferSize, GetRecordSize()), /*zero=*/true);
  struct Restore {
    TSDBCursor* cursor;
    uint8_t* buffer;
    void* bookmark;
    ~Restore() {
      cursor->SetBookmark(bookmark);
      cursor->RecordBuffer = buffer;
      cursor->FreeBookmark(bookmark);
    }
  } restore{cursor, cursor->RecordBuffer, cursor->GetBookmark()};
  cursor->RecordBuffer = scratch.data();
  for (const TSDBGetRecordMode mode : {grmNext, grmPrior}) {
    cursor->SetBookmark(restore.bookmark);
    if (TSDBTableData::GetRecord(cursor, mode) == grrRecord) {
      neighbour = cursor->RecordID;
      return true;
    }
  }
  return false;
}

// --- Table and record locks ----------------------------------------------------------------------

bool TSDBDiskTableData::LockTable(int32_t session_id, TSDBTableLockType lock_type, int32_t tries,
                                  int32_t sleep_ms) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess()) return true;
  if (!lock_file_) SdbRaise(Err::kTableFilesClosed);
  return DiskDatabase().LockManager().LockTable(
      session_id, lock_type, static_cast<uint32_t>(std::max(sleep_ms, 0)), tries, *lock_file_);
}

bool TSDBDiskTableData::UnlockTable(int32_t session_id, TSDBTableLockType lock_type,
                                    bool only_if_held) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess()) return true;
  if (!lock_file_) SdbRaise(Err::kTableFilesClosed);
  return DiskDatabase().LockManager().UnlockTable(session_id, lock_type, false, only_if_held,
                                                  *lock_file_);
}

bool TSDBDiskTableData::LockRecord(int32_t session_id, const TSDBRecordID& record_id,
                                   int32_t tries, int32_t sleep_ms) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess()) return true;
  if (!lock_file_) SdbRaise(Err::kTableFilesClosed);
  return DiskDatabase().LockManager().LockRecord(
      session_id, *lock_file_, static_cast<uint32_t>(std::max(sleep_ms, 0)), tries, record_id);
}

void TSDBDiskTableData::UnlockRecord(int32_t session_id, const TSDBRecordID& record_id) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!SharedAccess() || !lock_file_) return;
  (void)DiskDatabase().LockManager().UnlockRecord(session_id, *lock_file_, record_id);
}

}  // namespace sdb
