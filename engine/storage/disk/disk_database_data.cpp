/*
 * Keeps one database file open for the sessions of a process and turns their connects, commits and
 * rollbacks into page writes and lock changes. The first session to connect opens the page
 * manager, on which the system directory, sessions file, table list and lock manager are built;
 * the last to disconnect tears them down in reverse dependence. Table objects reach the table list
 * and the tables lock through the same object. Most operations hold Lock_ and call one another
 * while holding it, so that lock has to be re-entrant: connecting enters OpenDatabase, and Commit
 * enters FlushFileBuffers.
 */
#include "engine/storage/disk/disk_database_data.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/active_sessions_file.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/disk_table_data.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/internal_file.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/disk/system_directory.h"
#include "engine/storage/disk/table_list_file.h"
#include "engine/storage/disk/table_lock_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

// The page changes of freshly created system files are pending under this id, so CreateDatabase
// has to apply this id to get them written.
constexpr int32_t kSystemSession = internal_file::kSystemSession;

// The system files of an open page manager, made and opened as an open database has them.
struct SystemFiles {
  std::unique_ptr<TSDBSystemDirectory> directory;
  std::unique_ptr<TSDBActiveSessionsFile> sessions;
  std::unique_ptr<TSDBTableListFile> tables;

  // The directory is loaded first because it alone tells at which page the other two files start.
  // The page manager must stay alive longer than the three objects made here.
  void Open(TSDBDiskPageManager& pages) {
    directory = std::make_unique<TSDBSystemDirectory>(pages);
    directory->Load();
    const int32_t sessions_page = directory->FindEntry(TSDBSystemFileType::kSessionsFile);
    const int32_t tables_page = directory->FindEntry(TSDBSystemFileType::kTableList);
    // A negative page means the directory has no entry of that type. Both are checked before
    // either file is opened, so a file lacking one is refused as a whole.
    if (sessions_page < 0 || tables_page < 0) SdbRaise(Err::kInvalidDatabaseFormat);
    sessions = std::make_unique<TSDBActiveSessionsFile>(pages);
    sessions->OpenFile(sessions_page);
    tables = std::make_unique<TSDBTableListFile>(pages);
    tables->OpenFile(tables_page);
    tables->Load();
  }
};

}  // namespace

TSDBDiskDatabaseData::TSDBDiskDatabaseData(platform::FileSystem& file_system)
    : file_system_(file_system) {}

TSDBDiskDatabaseData::~TSDBDiskDatabaseData() {
  // A destructor cannot report; the file is closed either way.
  DropFailure([&] { CloseDatabase(); });
}

TSDBDiskPageManager& TSDBDiskDatabaseData::DiskPages() {
  if (!pages_) SdbRaise(Err::kNilPointer);
  return *pages_;
}

TSDBDatabaseTableLockManager& TSDBDiskDatabaseData::LockManager() {
  if (!lock_manager_) SdbRaise(Err::kNilPointer);
  return *lock_manager_;
}

// After an exclusive open MultiUser may still be true while no other process can have the file, so
// the page manager's Exclusive is asked as well. Commit and Rollback skip the lock manager when
// this is false.
bool TSDBDiskDatabaseData::UsesFileLocks() const {
  return MultiUser && pages_ != nullptr && !pages_->Exclusive() && lock_manager_ != nullptr;
}

// --- Settings ------------------------------------------------------------------------------------

void TSDBDiskDatabaseData::SetSettings(const TSDBDiskDatabaseSettings& settings) {
  // The stored values are handed to a page manager when a file is created or opened; setting them
  // later does not reach one that is already open.
  platform::CriticalSectionGuard lock(Lock_);
  settings_ = settings;
}

TSDBDiskDatabaseSettings TSDBDiskDatabaseData::GetSettings() {
  platform::CriticalSectionGuard lock(Lock_);
  TSDBDiskDatabaseSettings settings = settings_;
  // ReadOnly is taken from the live object, since opening the file or failing to lock the slots
  // can change it after the settings were stored.
  settings.ReadOnly = ReadOnly;
  return settings;
}

bool TSDBDiskDatabaseData::GetFreeSpaceFlag() {
  return pages_ != nullptr && pages_->IsOpen() && pages_->FreeSpaceManager().GetFreeSpaceFlag();
}

void TSDBDiskDatabaseData::SetFreeSpaceFlag(bool value) {
  if (pages_ != nullptr && pages_->IsOpen()) pages_->FreeSpaceManager().SetFreeSpaceFlag(value);
}

void TSDBDiskDatabaseData::SetSalvageReads(bool value) {
  platform::CriticalSectionGuard lock(Lock_);
  salvage_reads_ = value;
}

bool TSDBDiskDatabaseData::GetSalvageReads() {
  platform::CriticalSectionGuard lock(Lock_);
  return salvage_reads_;
}

void TSDBDiskDatabaseData::NoteUnreadable(int32_t page_no, const std::string& text) {
  platform::CriticalSectionGuard lock(Lock_);
  // The set and the list move together: insert reports false for a page already noted, so its
  // later texts are dropped. Page 7 noted twice gives one text, the first.
  if (unreadable_pages_.insert(page_no).second) unreadable_notes_.push_back(text);
}

std::vector<std::string> TSDBDiskDatabaseData::TakeUnreadableNotes() {
  platform::CriticalSectionGuard lock(Lock_);
  // Clearing the set along with the list lets a page that is still unreadable be noted again after
  // this call.
  unreadable_pages_.clear();
  return std::exchange(unreadable_notes_, {});
}

void TSDBDiskDatabaseData::TruncateUnusedPages() {
  if (pages_ != nullptr && pages_->IsOpen()) pages_->TruncateUnusedPages();
}

void TSDBDiskDatabaseData::FlushFileBuffers() {
  // Under the database's lock: whether a flush has anything to do is decided from the file's
  // writes, which a commit of another thread makes under this lock.
  platform::CriticalSectionGuard lock(Lock_);
  if (pages_ != nullptr && pages_->IsOpen()) pages_->DatabaseFile().FlushFileBuffers();
}

// --- Creating, opening and closing the file ------------------------------------------------------

void TSDBDiskDatabaseData::CreateDatabase() {
  platform::CriticalSectionGuard lock(Lock_);
  // Its own page manager and system files, all closed and freed again whatever happens.
  TSDBDiskPageManager pages(file_system_);
  pages.SetDurableCommit(settings_.DurableCommit);
  pages.CreateDatabaseFile(DatabaseName, settings_.Password, settings_.ExtentSize,
                           settings_.PageSize);
  TSDBSystemDirectory directory(pages);
  // The directory comes first so that the sessions file and the table list can be entered in it,
  // each by the page its CreateFile returns. Save follows both entries, and ApplyChanges comes
  // last because it writes what the earlier steps left pending.
  directory.CreateFile();
  TSDBActiveSessionsFile sessions(pages);
  directory.AddEntry(TSDBSystemFileType::kSessionsFile,
                     sessions.CreateFile(settings_.MaxConnections));
  TSDBTableListFile tables(pages);
  directory.AddEntry(TSDBSystemFileType::kTableList, tables.CreateFile());
  directory.Save();
  pages.ApplyChanges(kSystemSession);
}

void TSDBDiskDatabaseData::OpenDatabase(TSDBBaseSession* session, bool exclusive,
                                        bool& needs_repair) {
  platform::CriticalSectionGuard lock(Lock_);
  // An open object is refused before any member changes, so the file already in use is left
  // undisturbed.
  if (pages_ != nullptr)
    SdbRaiseFmt(Err::kDatabaseFileInUse, "Error - database file %s is in use.", {DatabaseName});
  MultiUser = session->MultiUser;
  // Opened through a local pointer: if OpenDatabaseFile raises, pages_ is still null and the
  // object still counts as closed.
  auto pages = std::make_unique<TSDBDiskPageManager>(file_system_);
  pages->UseOwnerLock(Lock_);
  pages->SetDurableCommit(settings_.DurableCommit);
  pages->SetMaxDirtyBytes(settings_.MaxDirtyBytes, &file_system_);
  pages->SetCleanCacheBytes(settings_.CleanCacheBytes);
  // Copies, because OpenDatabaseFile takes these by reference and may change them. The members are
  // set from the results once the open has succeeded.
  bool multi_user = MultiUser;
  bool read_only = ReadOnly;
  needs_repair = false;
  pages->OpenDatabaseFile(DatabaseName, settings_.Password, multi_user, exclusive, needs_repair,
                          read_only);
  MultiUser = multi_user;
  ReadOnly = read_only;
  pages_ = std::move(pages);
  PageManager = pages_.get();
  try {
    // From here on the settings describe the file itself: password, page size, extent size and
    // connection limit replace whatever the caller had set.
    settings_.Password = pages_->GetPassword();
    settings_.PageSize = pages_->GetHeader().PageSize;
    settings_.ExtentSize = pages_->GetHeader().ExtentSize;
    settings_.OldFormat = !(pages_->GetHeader().Version >= database_file::kLowestSoundVersion);
    // Filled as a local first. When Open raises, the members stay null and the partly made files
    // are freed during unwinding, before the handler closes the page manager they were built on.
    SystemFiles files;
    files.Open(*pages_);
    directory_ = std::move(files.directory);
    sessions_ = std::move(files.sessions);
    tables_ = std::move(files.tables);
    settings_.MaxConnections = sessions_->SlotCount();
    // Needs tables_ in place, since the text may name tables from the list.
    settings_.InterruptedCommit = InterruptedCommitText();
    // Comes after MaxConnections was read from the sessions file, so the lock manager is sized by
    // the file's real slot count and not by the caller's setting.
    lock_manager_ =
        std::make_unique<TSDBDatabaseTableLockManager>(settings_.MaxConnections, *pages_);
  } catch (...) {
    // CloseDatabase copes with a half-opened object because it skips or resets members that are
    // null. Its own error is dropped so that the rethrow reports why opening failed.
    DropFailure([&] { CloseDatabase(); });
    throw;
  }
}

std::string TSDBDiskDatabaseData::InterruptedCommitText() {
  const std::string& note = pages_->InterruptedCommitNote();
  if (note.empty()) return {};
  std::string text = note + "\r\n";
  // In any other state the note stands alone; the sentence about an incomplete transaction is
  // added just for a file still marked as being written.
  if (pages_->GetHeader().State != TSDBDatabaseState::kBeingWritten) return text;
  // The tables by the ids their record pages carry, or by the first page of their state or
  // definition file; a list that cannot be read names none.
  std::string tables;
  try {
    tables_->Load();
    const std::vector<int32_t>& ids = pages_->InterruptedCommitObjects();
    const std::vector<int32_t>& pages = pages_->InterruptedCommitPages();
    // Binary search, so the page manager's lists of ids and pages must be in ascending order; an
    // unsorted list would silently miss tables.
    auto has = [](const std::vector<int32_t>& sorted, int32_t value) {
      return std::binary_search(sorted.begin(), sorted.end(), value);
    };
    for (const TSDBTableListEntry& entry : tables_->Entries()) {
      if (!has(ids, entry.TableID) && !has(pages, entry.MostUpdatedFilePage) &&
          !has(pages, entry.MetadataFilePage))
        continue;
      // The opening quote carries the separator from the second name on: Orders and Items become
      // 'Orders', 'Items'.
      tables += (tables.empty() ? "'" : ", '") + entry.Name + "'";
    }
  } catch (const ESDBException&) {
    tables.clear();
  }
  text += "The last transaction could not be taken back and may be incomplete";
  // With no table names the sentence ends in a full stop; with the two above it ends "; it changed
  // the tables 'Orders', 'Items'."
  text += tables.empty() ? std::string(".") : "; it changed the tables " + tables + ".";
  return text + "\r\n";
}

void TSDBDiskDatabaseData::CloseDatabase() {
  platform::CriticalSectionGuard lock(Lock_);
  // The table objects use the page and lock managers: they go first.
  while (!Tables.empty()) {
    // Taken out of the list before it is destroyed, so Tables does not hold an entry for an object
    // being torn down.
    std::unique_ptr<TSDBTableData> table = std::move(Tables.back());
    Tables.pop_back();
  }
  // The first error is kept and raised at the very end. Raising at once would leave the file open
  // and members set, and a leftover table lock must not prevent the close.
  std::exception_ptr failure;
  if (lock_manager_) {
    try {
      lock_manager_->CheckNoLocksLeft();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // These were built on the page manager, so they are freed before it is closed and reset below.
  lock_manager_.reset();
  tables_.reset();
  sessions_.reset();
  directory_.reset();
  single_user_lock_held_ = false;
  PageManager = nullptr;
  if (pages_) {
    try {
      pages_->CloseDatabaseFile();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    // Reached after a failed close too, so the object counts as closed whatever happened and can
    // be opened again.
    pages_.reset();
  }
  if (failure) std::rethrow_exception(failure);
}

// --- Sessions ------------------------------------------------------------------------------------

void TSDBDiskDatabaseData::ConnectSession(TSDBBaseSession* session) {
  platform::CriticalSectionGuard lock(Lock_);
  // The opening session sets the mode and then takes back the one the file was really opened in,
  // so it passes the mode check below. Later sessions are compared as they come: a multi-user
  // session joining a single-user database raises.
  if (pages_ == nullptr) {
    bool needs_repair = false;
    OpenDatabase(session, session->Exclusive, needs_repair);
    session->NeedsRepair = needs_repair;
    session->MultiUser = MultiUser;
  }
  try {
    if (session->MultiUser != MultiUser) SdbRaise(Err::kMixedUserModes);
    if (MultiUser) {
      // After an exclusive open the page manager is not multi-user: id 0 without a slot.
      session->SessionID = sessions_->ConnectSession();
    } else {
      session->SessionID = 0;
      // Slot bytes are locked once for all single-user sessions. A second one finds the flag set
      // and shares id 0 without locking again.
      if (!single_user_lock_held_) {
        if (sessions_->LockAllSlots())
          single_user_lock_held_ = true;
        else
          ReadOnly = true;  // multi-user processes are connected
      }
    }
  } catch (...) {
    // The failing session is not yet listed, so an empty list means nobody else uses the file.
    // With other sessions connected it stays open for them.
    if (Sessions.empty()) {
      DropFailure([&] { CloseDatabase(); });
    }
    throw;
  }
  Sessions.push_back(session);
}

void TSDBDiskDatabaseData::LeaveSlot(TSDBBaseSession* session) {
  const int32_t slot = session->SessionID;
  // Both flags are needed: after an exclusive open the first can be true though the session has no
  // slot, and releasing slot 0 on its behalf would be wrong.
  if (MultiUser && pages_->MultiUser) {
    // Nothing the session held may pass to the next session given the slot: its locks, and page
    // changes left pending (a batch never applied).
    if (lock_manager_) (void)lock_manager_->ReleaseSlotLocks(slot);
    try {
      pages_->CancelChanges(slot);
      // Tables hold state of their own for the slot, so cancelling the pages alone would not be
      // enough.
      for (const auto& table : Tables) table->CancelChanges(slot, false);
    } catch (const ESDBException&) {
      // A page still held keeps its changes; the slot goes back all the same.
    }
    // Comes last: once the slot is given back another process may take the same number, and
    // anything still held under it would seem to belong to the newcomer.
    sessions_->DisconnectSession(slot);
  } else if (Sessions.size() == 1 && single_user_lock_held_) {
    // The leaving session is still listed at this point, so a count of 1 means it is the last and
    // the slot bytes can go back.
    sessions_->UnlockAllSlots();
    single_user_lock_held_ = false;
  }
}

void TSDBDiskDatabaseData::DisconnectSession(TSDBBaseSession* session) {
  platform::CriticalSectionGuard lock(Lock_);
  auto it = std::find(Sessions.begin(), Sessions.end(), session);
  // A session that is not listed, such as one disconnected twice, is ignored.
  if (it == Sessions.end()) return;
  std::exception_ptr failure;
  // Rollback must run while the session still has its slot, because locks and page changes are
  // found by that id. A failure is remembered and the remaining steps go on, so the session is
  // removed in any case; the first error is raised at the end.
  if (session->InTransaction && pages_ != nullptr) {
    try {
      Rollback(session->SessionID);
    } catch (...) {
      failure = std::current_exception();
    }
    session->InTransaction = false;
  }
  if (pages_ != nullptr) {
    try {
      LeaveSlot(session);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  Sessions.erase(std::find(Sessions.begin(), Sessions.end(), session));
  if (Sessions.empty()) {
    try {
      CloseDatabase();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// --- Tables --------------------------------------------------------------------------------------

void TSDBDiskDatabaseData::ListTables(std::vector<std::string>& list) {
  platform::CriticalSectionGuard lock(Lock_);
  list.clear();
  if (tables_ != nullptr) {
    tables_->ListTables(list);
    return;
  }
  // A question before any connect: the file is opened for it, shared and read only.
  TSDBDiskPageManager pages(file_system_);
  // Passed by reference to the open call, so they have to be variables. They ask for shared,
  // read-only use, and the results are not copied to the object, which stays closed.
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = true;
  pages.OpenDatabaseFile(DatabaseName, settings_.Password, multi_user, false, needs_repair,
                         read_only);
  // Declared after the page manager and so destroyed before it, as these files depend on it.
  SystemFiles files;
  files.Open(pages);
  files.tables->ListTables(list);
}

TSDBTableData* TSDBDiskDatabaseData::CreateTableData(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(Lock_);
  auto table = std::make_unique<TSDBDiskTableData>(this);
  table->TableName = cursor->TableName;
  // The list takes ownership. The returned pointer is borrowed and ends at the latest when
  // CloseDatabase empties Tables.
  return AddTableData(std::move(table));
}

int32_t TSDBDiskDatabaseData::GetNextObjectID() {
  platform::CriticalSectionGuard lock(Lock_);
  return static_cast<int32_t>(DiskPages().GetNextObjectID());
}

void TSDBDiskDatabaseData::AddTableEntry(int32_t table_id, std::string_view name,
                                         int32_t locks_file_page, int32_t most_updated_file_page,
                                         int32_t metadata_file_page) {
  platform::CriticalSectionGuard lock(Lock_);
  if (!tables_) SdbRaise(Err::kNilPointer);
  tables_->AddTable(table_id, name, locks_file_page, most_updated_file_page, metadata_file_page);
  // Save leaves the change pending for the system session; it reaches the file when the caller
  // applies that session's changes, which must happen before the tables lock is let go.
  tables_->Save();
}

TSDBTableEntryPages TSDBDiskDatabaseData::FindTableEntry(std::string_view name) {
  platform::CriticalSectionGuard lock(Lock_);
  if (!tables_) SdbRaise(Err::kTableListNilFind);
  TSDBTableEntryPages entry;
  tables_->FindTable(name, entry.TableID, entry.LocksFilePage, entry.MostUpdatedFilePage,
                     entry.MetadataFilePage);
  return entry;
}

void TSDBDiskDatabaseData::DeleteTableEntry(std::string_view name) {
  platform::CriticalSectionGuard lock(Lock_);
  if (!tables_) SdbRaise(Err::kTableListNilDelete);
  tables_->DeleteTable(name);
  tables_->Save();
}

void TSDBDiskDatabaseData::RenameTableEntry(std::string_view name, std::string_view new_name) {
  platform::CriticalSectionGuard lock(Lock_);
  if (!tables_) SdbRaise(Err::kTableListNilRename);
  tables_->RenameTable(name, new_name);
  tables_->Save();
}

void TSDBDiskDatabaseData::ExchangeTableEntries(std::string_view name,
                                                std::string_view other_name) {
  platform::CriticalSectionGuard lock(Lock_);
  if (!tables_) SdbRaise(Err::kTableListNilRename);
  // Done as one exchange with one save. Two renames would need a spare name in between, since a
  // name already listed is refused.
  tables_->ExchangeNames(name, other_name);
  tables_->Save();
}

void TSDBDiskDatabaseData::LockTables() {
  TSDBDiskPageManager& pages = DiskPages();
  // Tries up to kLockTries times with kLockSleepMs between them. Lock_ is not taken here, so the
  // wait does not itself hold up other threads using this object.
  if (!RetryLock(pages.FileSystem(), kLockTries, kLockSleepMs, "table list lock", -1,
                 [&] { return pages.LockTables(); }))
    SdbRaise(Err::kTablesLocked);
}

void TSDBDiskDatabaseData::UnlockTables() {
  if (!DiskPages().UnlockTables()) SdbRaise(Err::kCannotUnlockTables);
}

// --- Commit and rollback -------------------------------------------------------------------------

void TSDBDiskDatabaseData::Commit(int32_t session_id, bool flush) {
  platform::CriticalSectionGuard lock(Lock_);
  // Decided once, so that the upgrade before the write and the release after it go together.
  const bool locks = UsesFileLocks();
  // Nothing has been written yet when this fails, so the transaction stays open with its changes
  // pending and can be retried or rolled back.
  if (locks && !lock_manager_->UpgradeTransactionLocks(session_id))
    SdbRaise(Err::kCommitLocksFailed);
  // A failure here raises with the transaction's locks kept: the caller's rollback gives them
  // back.
  TSDBDatabaseData::Commit(session_id, flush);
  // Flushed before the table locks are released, so other processes are still kept out while the
  // data go to the device.
  if (flush) FlushFileBuffers();
  if (!locks) return;
  int32_t lost_lock_id = -1;
  // By now the pages are written. This error reports a lost edit lock, not a failed commit, and a
  // caller must not take it to mean that the changes were undone.
  if (!lock_manager_->ReleaseTransactionLocks(session_id, &lost_lock_id))
    SdbRaiseFmt(Err::kEditLockLost,
                "The transaction ended, but the table lock of a record being edited was lost. "
                "Table lock id = %d",
                {lost_lock_id});
}

void TSDBDiskDatabaseData::Rollback(int32_t session_id) {
  platform::CriticalSectionGuard lock(Lock_);
  bool edits_kept = true;
  int32_t lost_lock_id = -1;
  if (UsesFileLocks())
    edits_kept = lock_manager_->ReleaseTransactionLocks(session_id, &lost_lock_id);
  // Runs even when an edit lock was lost, since the page changes have to be dropped either way;
  // the lost lock is reported afterwards. An error raised here takes its place.
  TSDBDatabaseData::Rollback(session_id);
  if (!edits_kept)
    SdbRaiseFmt(Err::kEditLockLost,
                "The transaction ended, but the table lock of a record being edited was lost. "
                "Table lock id = %d",
                {lost_lock_id});
}

}  // namespace sdb
