#include "engine/access/local_session.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/file_system.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

using DiskFactory = std::function<std::unique_ptr<TSDBDatabaseData>(const std::string&)>;

struct Factories {
  std::map<std::string, TSDBDatabaseDataFactory> special;  // keyed by the upper-case name
  DiskFactory disk;
};

Factories& GetFactories() {
  static Factories factories;
  return factories;
}

std::string Upper(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

platform::CriticalSection& ListLock() { return TSDBDatabaseList::Instance().CriticalSection(); }

// The sessions keeping tables open, each with the thread that kept them last.
struct KeepingSessions {
  std::mutex lock;
  std::vector<std::pair<TSDBLocalSession*, std::thread::id>> list;
};

KeepingSessions& Keeping() {
  // Never destroyed: sessions destroyed at exit still unlist themselves.
  static auto* keeping = new KeepingSessions();
  return *keeping;
}

}  // namespace

TSDBLocalSession::TSDBLocalSession() {
  static std::once_flag once;
  std::call_once(once, [] { InstallLocalCursorFactory(); });
}

TSDBLocalSession::~TSDBLocalSession() {
  ReleaseKeptTables();
  if (!connected_) return;
  // A destructor cannot report; the database object has already dropped the session.
  DropFailure([&] { Disconnect(); });
}

// --- Process-wide set-up --------------------------------------------------------------------------

void TSDBLocalSession::RegisterSpecialDatabase(std::string_view name,
                                               TSDBDatabaseDataFactory factory) {
  auto& special = GetFactories().special;
  if (factory)
    special[Upper(name)] = std::move(factory);
  else
    special.erase(Upper(name));
}

void TSDBLocalSession::SetDiskDatabaseFactory(DiskFactory factory) {
  GetFactories().disk = std::move(factory);
}

bool TSDBLocalSession::IsSpecialName(std::string_view name) {
  return SameNameIgnoreCase(name, kMemoryDatabaseName) ||
         SameNameIgnoreCase(name, kTemporaryDatabaseName);
}

// --- Lookup ---------------------------------------------------------------------------------------

namespace {
// The in-memory or temporary object (not a disk database whose file has such a name).
bool IsSpecialObject(const TSDBDatabaseData* database) {
  return TSDBLocalSession::IsSpecialName(database->DatabaseName) &&
         dynamic_cast<const ISDBDiskDatabase*>(database) == nullptr;
}
}  // namespace

bool TSDBLocalSession::MatchesDatabaseData(const TSDBDatabaseData* database) const {
  if (IsSpecialName(DatabaseName))
    return IsSpecialObject(database) && SameNameIgnoreCase(database->DatabaseName, DatabaseName);
  // An ordinary session never takes the in-memory or temporary object, even for a file that
  // happens to be called "MEMORY" or "TEMP".
  if (IsSpecialObject(database)) return false;
  return platform::FileIdentity(database->DatabaseName) == platform::FileIdentity(DatabaseFileName);
}

TSDBDatabaseData* TSDBLocalSession::FindDatabaseData() const {
  platform::CriticalSectionGuard lock(ListLock());
  // The first object this session may use, not merely the first of that name: the in-memory
  // object and a disk file called "memory" share a name, and stopping at the wrong one would
  // open a second object (a second page cache) over the same file.
  return TSDBDatabaseList::Instance().FindIf(
      [this](const TSDBDatabaseData* database) { return MatchesDatabaseData(database); });
}

TSDBDatabaseData* TSDBLocalSession::CreateDiskDatabaseData() {
  platform::CriticalSectionGuard lock(ListLock());
  const DiskFactory& factory = GetFactories().disk;
  if (!factory) RaiseAbstractError("TSDBDiskDatabaseData.Create");
  std::unique_ptr<TSDBDatabaseData> database = factory(DatabaseFileName);
  if (!database) SdbRaise(Err::kNilPointer);
  database->DatabaseName = DatabaseFileName;
  database->ReadOnly = ReadOnly;
  if (auto* disk = dynamic_cast<ISDBDiskDatabase*>(database.get())) {
    TSDBDiskDatabaseSettings settings;
    settings.ReadOnly = ReadOnly;
    settings.MaxConnections = MaxConnections;
    settings.Password = Password;
    settings.PageSize = PageSize;
    settings.ExtentSize = ExtentSize;
    disk->SetSettings(settings);
  }
  return TSDBDatabaseList::Instance().Add(std::move(database));
}

TSDBDatabaseData* TSDBLocalSession::GetDatabaseData(bool* created) {
  platform::CriticalSectionGuard lock(ListLock());
  if (created != nullptr) *created = false;
  if (TSDBDatabaseData* found = FindDatabaseData()) return found;
  if (created != nullptr) *created = true;
  if (IsSpecialName(DatabaseName)) {
    auto& special = GetFactories().special;
    auto it = special.find(Upper(DatabaseName));
    if (it != special.end()) {
      // The in-memory and temporary objects are made again after their last session freed
      // them, rather than mistaking the name for a file.
      std::unique_ptr<TSDBDatabaseData> database = it->second();
      if (!database) SdbRaise(Err::kNilPointer);
      database->DatabaseName = Upper(DatabaseName);
      return TSDBDatabaseList::Instance().Add(std::move(database));
    }
  }
  return CreateDiskDatabaseData();
}

ISDBDiskDatabase* TSDBLocalSession::DiskDatabase() const {
  return dynamic_cast<ISDBDiskDatabase*>(Database);
}

// --- Connection -----------------------------------------------------------------------------------

bool TSDBLocalSession::IsConnected() { return connected_; }

void TSDBLocalSession::SetConnected(bool active) {
  if (active == connected_) return;
  if (active)
    Connect();
  else
    Disconnect();
}

void TSDBLocalSession::Connect() {
  platform::CriticalSectionGuard lock(ListLock());
  bool created = false;
  TSDBDatabaseData* database = GetDatabaseData(&created);
  try {
    database->ConnectSession(this);
  } catch (...) {
    // An object that no session uses must not stay listed: a later connect would find it
    // half-open.
    if (created) TSDBDatabaseList::Instance().FreeIfUnused(database);
    throw;
  }
  Database = database;
  connected_ = true;
  ReadOnly = database->ReadOnly;
  if (ISDBDiskDatabase* disk = DiskDatabase()) {
    const TSDBDiskDatabaseSettings settings = disk->GetSettings();
    Password = settings.Password;
    PageSize = settings.PageSize;
    ExtentSize = settings.ExtentSize;
    MaxConnections = settings.MaxConnections;
  }
}

void TSDBLocalSession::CloseCursors(TSDBDatabaseData* database) {
  platform::CriticalSectionGuard db_lock(database->CriticalSection());
  std::vector<TSDBCursor*> open;
  for (const auto& table : database->Tables)
    for (TSDBCursor* cursor : table->Cursors)
      if (cursor->Session == this) open.push_back(cursor);
  for (TSDBCursor* cursor : open) {
    // Closing one cursor may drop a table (and with it the registration of another).
    bool still_open = false;
    for (const auto& table : database->Tables)
      for (TSDBCursor* registered : table->Cursors)
        if (registered == cursor) still_open = true;
    if (!still_open) continue;
    // The session leaves regardless; the cursor keeps what it could not give back.
    DropFailure([&] { cursor->CloseTable(); });
  }
}

void TSDBLocalSession::Disconnect() {
  // Closed as their own tables, before the list lock (closing a table may take it).
  ReleaseKeptTables();
  platform::CriticalSectionGuard lock(ListLock());
  TSDBDatabaseData* database = Database;
  if (database != nullptr) CloseCursors(database);
  Database = nullptr;
  connected_ = false;
  if (database == nullptr) return;
  database->DisconnectSession(this);
  TSDBDatabaseList::Instance().FreeIfUnused(database);
}

// --- Free space, creation, tables -----------------------------------------------------------------

bool TSDBLocalSession::GetFreeSpaceFlag() {
  ISDBDiskDatabase* disk = connected_ ? DiskDatabase() : nullptr;
  return disk != nullptr && disk->GetFreeSpaceFlag();
}

void TSDBLocalSession::SetFreeSpaceFlag(bool value) {
  ISDBDiskDatabase* disk = connected_ ? DiskDatabase() : nullptr;
  if (disk != nullptr) disk->SetFreeSpaceFlag(value);
}

void TSDBLocalSession::SetSalvageReads(bool value) {
  ISDBDiskDatabase* disk = connected_ ? DiskDatabase() : nullptr;
  if (disk != nullptr) disk->SetSalvageReads(value);
}

std::vector<std::string> TSDBLocalSession::TakeUnreadableNotes() {
  ISDBDiskDatabase* disk = connected_ ? DiskDatabase() : nullptr;
  return disk != nullptr ? disk->TakeUnreadableNotes() : std::vector<std::string>{};
}

void TSDBLocalSession::CreateDatabase() {
  platform::CriticalSectionGuard lock(ListLock());
  if (FindDatabaseData() != nullptr) SdbRaise(Err::kDatabaseAlreadyOpen);
  TSDBDatabaseData* database = CreateDiskDatabaseData();
  try {
    database->CreateDatabase();
  } catch (...) {
    TSDBDatabaseList::Instance().FreeIfUnused(database);
    throw;
  }
  TSDBDatabaseList::Instance().FreeIfUnused(database);
}

TSDBDatabaseData* TSDBLocalSession::DatabaseForQuestion(bool* temporary) {
  *temporary = false;
  if (connected_ && Database != nullptr) return Database;
  bool created = false;
  TSDBDatabaseData* database = GetDatabaseData(&created);
  // A special object made here stays listed, as one made at start-up does; any other object
  // made only for the question goes again.
  *temporary = created && !IsSpecialObject(database);
  return database;
}

void TSDBLocalSession::ReleaseQuestionDatabase(TSDBDatabaseData* database, bool temporary) {
  if (temporary) TSDBDatabaseList::Instance().FreeIfUnused(database);
}

void TSDBLocalSession::ListTables(std::vector<std::string>& list) {
  platform::CriticalSectionGuard lock(ListLock());
  bool temporary = false;
  TSDBDatabaseData* database = DatabaseForQuestion(&temporary);
  try {
    database->ListTables(list);
  } catch (...) {
    ReleaseQuestionDatabase(database, temporary);
    throw;
  }
  ReleaseQuestionDatabase(database, temporary);
}

bool TSDBLocalSession::TableExists(std::string_view name) {
  platform::CriticalSectionGuard lock(ListLock());
  bool temporary = false;
  TSDBDatabaseData* database = DatabaseForQuestion(&temporary);
  bool exists = false;
  try {
    exists = database->TableExists(name);
  } catch (...) {
    ReleaseQuestionDatabase(database, temporary);
    throw;
  }
  ReleaseQuestionDatabase(database, temporary);
  return exists;
}

// --- Transactions ---------------------------------------------------------------------------------

void TSDBLocalSession::StartTransaction() { InTransaction = true; }

namespace {
// Runs the end of a transaction.  It is over when `end` returns, and also when it raises
// Err::kEditLockLost, which a disk database reports after the transaction ended.
template <class End>
void EndTransaction(bool& in_transaction, End end) {
  try {
    end();
  } catch (const ESDBException& e) {
    if (e.Code() == Err::kEditLockLost) in_transaction = false;
    throw;
  }
  in_transaction = false;
}
}  // namespace

void TSDBLocalSession::KeepUntilTransactionEnd(ISDBKeptTable& table) {
  // A session of the MEMORY database keeps its tables between runs, outside transactions.
  if (DiskDatabase() == nullptr) ListKeeping();
  if (std::find(kept_.begin(), kept_.end(), &table) == kept_.end()) kept_.push_back(&table);
}

void TSDBLocalSession::ForgetKept(ISDBKeptTable& table) {
  kept_.erase(std::remove(kept_.begin(), kept_.end(), &table), kept_.end());
  if (kept_.empty()) UnlistKeeping();
}

void TSDBLocalSession::ReleaseKeptTables() noexcept {
  // Each is forgotten before it closes, the last kept first (as datasets close).
  while (!kept_.empty()) {
    ISDBKeptTable* table = kept_.back();
    kept_.pop_back();
    table->ReleaseKept();
  }
  UnlistKeeping();
}

void TSDBLocalSession::ListKeeping() {
  KeepingSessions& keeping = Keeping();
  std::lock_guard<std::mutex> lock(keeping.lock);
  const std::thread::id thread = std::this_thread::get_id();
  for (auto& [session, kept_by] : keeping.list)
    if (session == this) {
      kept_by = thread;
      return;
    }
  keeping.list.emplace_back(this, thread);
}

void TSDBLocalSession::UnlistKeeping() noexcept {
  KeepingSessions& keeping = Keeping();
  std::lock_guard<std::mutex> lock(keeping.lock);
  std::erase_if(keeping.list, [&](const auto& entry) { return entry.first == this; });
}

void TSDBLocalSession::ReleaseKeptTablesOfThisThread() noexcept {
  // One session at a time, looked up again after each release: releasing closes tables, and
  // that may end (and unlist) other sessions of this thread.
  const std::thread::id thread = std::this_thread::get_id();
  for (;;) {
    TSDBLocalSession* next = nullptr;
    {
      KeepingSessions& keeping = Keeping();
      std::lock_guard<std::mutex> lock(keeping.lock);
      for (const auto& [session, kept_by] : keeping.list)
        if (kept_by == thread) {
          next = session;
          break;
        }
    }
    if (next == nullptr) return;
    // Unlisted by the release even where it kept nothing any more.
    next->ReleaseKeptTables();
  }
}

void TSDBLocalSession::Commit(bool flush) {
  CheckInTransaction();
  ReleaseKeptTables();
  EndTransaction(InTransaction, [&] {
    if (Database != nullptr) Database->Commit(SessionID, flush);
  });
}

void TSDBLocalSession::Rollback() {
  CheckInTransaction();
  ReleaseKeptTables();
  EndTransaction(InTransaction, [&] {
    if (Database != nullptr) Database->Rollback(SessionID);
  });
}

void TSDBLocalSession::FlushBuffers() {
  if (Database != nullptr) Database->FlushFileBuffers();
}

void TSDBLocalSession::FlushDiskDatabase() {
  if (ISDBDiskDatabase* disk = connected_ ? DiskDatabase() : nullptr) disk->TruncateUnusedPages();
}

}  // namespace sdb
