#include "engine/access/database.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <utility>

#include "engine/access/database_error.h"
#include "engine/access/dataset.h"
#include "engine/access/local_session.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/access/ui_hooks.h"
#include "engine/platform/collation.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/file_system.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/disk/rollback_journal.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/disk_engine_hooks.h"

namespace sdb {

namespace {

// Names spelled alike byte for byte are the same name in every locale: the usual case (a
// dataset finding its database or session at every opening) needs no collation.
bool SameName(std::string_view a, std::string_view b) {
  return a == b || platform::CompareStringA(a, b, /*ignore_case=*/true) == 0;
}

constexpr std::string_view kOldFormatNotice =
    "Database file you are opening is of old format. It will be converted to the current "
    "database format now. It is recommended to make a backup of the database before "
    "continuing.";
constexpr std::string_view kRepairQuestion =
    "Database file was not correctly closed last time. Do you want to repair it?";
// The repair's own error follows, so that the user (and whoever is asked) can see what failed.
constexpr std::string_view kRepairFailed =
    "Cannot convert database to the new format. The repair failed: %s";

constexpr std::string_view kCompactCaption = "Compacting Database...";
constexpr std::string_view kRepairCaption = "Repairing Database...";
constexpr std::string_view kCopySuffix = ".tmp";
constexpr std::string_view kKeptSuffix = ".bak";

}  // namespace

TSDBDatabase::TSDBDatabase(TSDBComponentOwner* owner) : TSDBComponent(owner) {
  auto* owning_session = dynamic_cast<TSDBSession*>(owner);
  session_ = owning_session != nullptr ? owning_session : &Sessions().DefaultSession();
  session_name_ = session_->SessionName();
  session_->AddDatabase(*this);
}

TSDBDatabase::~TSDBDatabase() {
  // A destructor cannot report; the connection is dropped below regardless.
  DropFailure([&] { Close(); });
  for (TSDBDataSet* dataset : std::vector<TSDBDataSet*>(datasets_)) dataset->DatabaseFreed(*this);
  own_local_.reset();
  if (session_ != nullptr) session_->RemoveDatabase(*this);
}

// --- Preconditions --------------------------------------------------------------------------------

void TSDBDatabase::CheckDatabaseName() const {
  if (database_name_.empty() && !session_created_) DatabaseError(dbtext::kDatabaseNameMissing, this);
}

void TSDBDatabase::CheckClosed() const {
  if (Connected()) DatabaseError(dbtext::kDatabaseOpen, this);
}

void TSDBDatabase::CheckOpen() const {
  if (!Connected()) DatabaseError(dbtext::kDatabaseClosed, this);
}

void TSDBDatabase::CheckNameClash(const std::string& name) {
  if (session_ == nullptr) return;
  for (TSDBDatabase* other : std::vector<TSDBDatabase*>(session_->Databases())) {
    if (other == this || HandleShared || other->HandleShared) continue;
    if (!SameName(other->database_name_, name)) continue;
    if (!other->session_created_ || other->use_count_ > 0)
      DatabaseError(dbtext::kDatabaseOpen, this);
    // An unused component the session made for a dataset gives way.
    session_->FreeComponent(*other);
  }
}

void TSDBDatabase::LinkSession(bool raise) {
  TSDBSession* session = raise ? &Sessions().GetSession(session_name_)
                               : Sessions().FindSession(session_name_);
  if (session != nullptr && session != session_) {
    if (session_ != nullptr) session_->RemoveDatabase(*this);
    session_ = session;
    session_->AddDatabase(*this);
    try {
      CheckNameClash(database_name_);
    } catch (...) {
      database_name_.clear();
      throw;
    }
  }
  if (raise && session_ != nullptr) session_->SetActive(true);
}

// --- Connection -----------------------------------------------------------------------------------

std::unique_ptr<TSDBLocalSession> TSDBDatabase::MakeLocalSession() const {
  auto local = std::make_unique<TSDBLocalSession>();
  local->DatabaseName = database_name_;
  local->DatabaseFileName = database_file_name_;
  local->GetPassword().Password = Password;
  local->GetPassword().CryptoAlgorithm = crypto_algorithm_;
  local->PageSize = page_size_;
  local->ExtentSize = extent_size_;
  local->MaxConnections = MaxConnections;
  local->ReadOnly = ReadOnly ? 1 : 0;
  local->Exclusive = Exclusive ? 1 : 0;
  local->MultiUser = MultiUser ? 1 : 0;
  return local;
}

void TSDBDatabase::Open() {
  if (Connected()) return;
  CheckDatabaseName();
  LinkSession(/*raise=*/true);
  if (HandleShared) {
    if (TSDBDatabase* lender = session_->FindSharedConnection(database_name_, this)) {
      // Borrow from the component that owns the connection, never from another borrower: only
      // the owner closes its borrowers before it frees the local session.
      while (lender->lender_ != nullptr) lender = lender->lender_;
      lender_ = lender;
      local_ = lender->local_;
      return;
    }
  }
  std::lock_guard<TSDBSession> lock(*session_);
  // The in-memory and temporary databases have no file to look for.
  if (!session_created_ && !TSDBLocalSession::IsSpecialName(database_name_) &&
      !platform::EngineFileSystem().Exists(database_file_name_))
    DatabaseErrorFmt(dbtext::kDatabaseFileMissing, {database_file_name_}, this);
  ConnectOwnSession();
  ReadOnly = own_local_->ReadOnly != 0;
  crypto_algorithm_ = own_local_->GetPassword().CryptoAlgorithm;
  page_size_ = own_local_->PageSize;
  extent_size_ = own_local_->ExtentSize;
  MaxConnections = own_local_->MaxConnections;
}

void TSDBDatabase::ConnectOwnSession() {
  for (;;) {
    try {
      own_local_ = MakeLocalSession();
      own_local_->SetConnected(true);
      if (own_local_->NeedsRepair != 0 && !SilentMode && AskRepair()) RunRepair();
      local_ = own_local_.get();
      return;
    } catch (const ESDBException& e) {
      own_local_.reset();
      local_ = nullptr;
      if (e.Code() == Err::kIncorrectPassword && AskPassword()) continue;
      throw;
    } catch (...) {
      own_local_.reset();
      local_ = nullptr;
      throw;
    }
  }
}

bool TSDBDatabase::AskRepair() {
  // A file older than the engine reads as sound is converted without a question: the user is
  // only told (not while a repair runs).
  ISDBDiskDatabase* disk = own_local_ != nullptr ? own_local_->DiskDatabase() : nullptr;
  if (disk != nullptr && disk->GetSettings().OldFormat) {
    if (repairing_) return false;
    UiHooks().Inform(kOldFormatNotice);
    return true;
  }
  if (OnNeedRepair) {
    bool do_repair = false;
    OnNeedRepair(*this, do_repair);
    return do_repair;
  }
  if (repairing_) return false;
  return UiHooks().Confirm(kRepairQuestion);
}

bool TSDBDatabase::AskPassword() {
  if (OnPassword) {
    bool continue_open = false;
    OnPassword(*this, continue_open);
    return continue_open;
  }
  return UiHooks().AskPassword(*this, "");
}

void TSDBDatabase::RunRepair() {
  own_local_->SetConnected(false);
  own_local_.reset();
  const bool was_repairing = repairing_;
  repairing_ = true;
  std::string error_text;
  try {
    RepairDatabase(error_text);
  } catch (const std::exception& e) {
    repairing_ = was_repairing;
    SdbRaiseFmt(Err::kCannotConvertDatabase, kRepairFailed, {std::string(e.what())});
  }
  repairing_ = was_repairing;
  if (!error_text.empty()) UiHooks().Warn(error_text);
  own_local_ = MakeLocalSession();
  own_local_->SetConnected(true);
}


void TSDBDatabase::Close() {
  if (!Connected() || closing_) return;
  closing_ = true;
  try {
    if (lender_ == nullptr && session_ != nullptr) {
      // Borrowers hold this connection's local session: they must let it go first.
      for (TSDBDatabase* other : std::vector<TSDBDatabase*>(session_->Databases()))
        if (other->lender_ == this) other->Close();
    }
    CloseDataSets();
  } catch (...) {
    closing_ = false;
    throw;
  }
  closing_ = false;
  if (lender_ != nullptr) {
    lender_ = nullptr;
    local_ = nullptr;
  } else {
    local_ = nullptr;
    std::unique_ptr<TSDBLocalSession> local = std::move(own_local_);
    if (local) local->SetConnected(false);
  }
  use_count_ = 0;
  // The connection's pages and working tables are gone: what they held goes back now rather
  // than stay with the process until a later large release.
  MemoryManager().ReturnFreedMemoryAfterWork();
}

void TSDBDatabase::CloseDataSets() {
  // Queries first, one at a time (closing one takes it out of the list), then the rest from
  // the last to the first.
  for (bool again = true; again;) {
    again = false;
    for (TSDBDataSet* dataset : datasets_)
      if (dataset->IsQueryComponent()) {
        dataset->CloseForDatabase();
        again = true;
        break;
      }
  }
  while (!datasets_.empty()) {
    TSDBDataSet* dataset = datasets_.back();
    dataset->CloseForDatabase();
    // A dataset that stayed attached is let go all the same.
    if (!datasets_.empty() && datasets_.back() == dataset) datasets_.pop_back();
  }
}

void TSDBDatabase::AddDataSet(TSDBDataSet& dataset) {
  if (std::find(datasets_.begin(), datasets_.end(), &dataset) == datasets_.end())
    datasets_.push_back(&dataset);
}

void TSDBDatabase::RemoveDataSet(TSDBDataSet& dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), &dataset), datasets_.end());
}

void TSDBDatabase::SessionFreed(TSDBSession& session) {
  if (session_ != &session) return;
  Close();
  session_ = nullptr;
  TSDBSessionList* list = TSDBSessionList::Instance();
  if (list == nullptr || session.IsDefault() || list->Sessions().empty()) return;
  session_name_.clear();
  session_ = &list->DefaultSession();
  if (session_ == &session) {
    session_ = nullptr;
    return;
  }
  session_->AddDatabase(*this);
}

// --- File operations ------------------------------------------------------------------------------

void TSDBDatabase::CreateDatabase() {
  CheckDatabaseName();
  LinkSession(/*raise=*/true);
  CheckClosed();
  std::lock_guard<TSDBSession> lock(*session_);
  std::unique_ptr<TSDBLocalSession> local = MakeLocalSession();
  local->CreateDatabase();
}

void TSDBDatabase::DeleteDatabase() {
  CheckDatabaseName();
  LinkSession(/*raise=*/true);
  CheckClosed();
  // Linux would unlink a file that other processes still use; they would go on writing into
  // a file nobody can open again.  The file is held exclusively while it is removed, so that
  // nobody opens it between the look and the removal.
  const auto in_use = [this] {
    SdbRaiseFmt(Err::kDeleteDatabaseInUse,
                "Cannot delete database file '%s'. The file is open by another process",
                {database_file_name_});
  };
  platform::FileSystem& files = platform::EngineFileSystem();
  if (files.ShareConflict(database_file_name_, platform::ShareMode::kExclusive)) in_use();
  platform::OsError error;
  const std::unique_ptr<platform::FileHandle> held =
      files.Open(database_file_name_, platform::OpenAccess::kReadOnly,
                 platform::ShareMode::kExclusive, &error, platform::LinkUse::kFollow);
  if (held == nullptr && error.code == EBUSY) in_use();
  files.Delete(database_file_name_);
  // Its rollback journal belongs to it and goes with it.
  files.Delete(TSDBRollbackJournal::PathFor(database_file_name_));
}

// --- Compaction and repair ------------------------------------------------------------------------

void TSDBDatabase::FireBefore(const TNotifyEvent& handler, std::string_view text) {
  if (handler) {
    handler(*this);
  } else if (!SilentMode) {
    UiHooks().WaitStart(text);
    UiHooks().WaitProgress(0);
  }
}

void TSDBDatabase::FireAfter(const TNotifyEvent& handler) {
  if (handler)
    handler(*this);
  else if (!SilentMode)
    UiHooks().WaitFinish();
}

bool TSDBDatabase::Progress(const TProgressEvent& handler, int percent) {
  bool continue_work = true;
  if (handler)
    handler(*this, percent, continue_work);
  else if (!SilentMode && !UiHooks().WaitProgress(percent))
    continue_work = false;
  return continue_work;
}

bool TSDBDatabase::CopyDatabase(const std::string& target_file, std::string& log, bool repair,
                                const TNotifyEvent& before, const TProgressEvent& progress,
                                const TNotifyEvent& after, bool keep_open) {
  CheckDatabaseName();
  LinkSession(/*raise=*/true);
  CheckClosed();
  bool answer = false;
  FireBefore(before, repair ? kRepairCaption : kCompactCaption);
  log.clear();
  const bool was_exclusive = Exclusive;
  const bool was_silent = SilentMode;
  std::unique_ptr<TSDBDatabase> target;
  TScopeExit restore([&] {
    target.reset();
    Exclusive = was_exclusive;
    SilentMode = was_silent;
    FireAfter(after);
  });
  // This file is held alone from here on: another process that has it open fails the open.
  Exclusive = true;
  SilentMode = true;
  try {
    Open();
  } catch (...) {
    SilentMode = was_silent;
    throw;
  }
  SilentMode = was_silent;
  // A repair reads what a damaged file still holds: the records of a record page that cannot
  // be read are passed over and named in the log instead of ending the table's copy.
  if (repair) local_->SetSalvageReads(true);
  // A save cut short that could not be taken back: the repair keeps what the file holds, and
  // says that the last transaction may be incomplete.
  if (repair)
    if (ISDBDiskDatabase* disk = local_->DiskDatabase())
      log += disk->GetSettings().InterruptedCommit;
  TScopeExit disconnect([&] {
    if (repair && local_ != nullptr) {
      local_->SetSalvageReads(false);
      (void)local_->TakeUnreadableNotes();
    }
    if (!keep_open) Close();
  });
  target = std::make_unique<TSDBDatabase>(nullptr);
  target->SetDatabaseFileName(target_file);
  target->SetDatabaseName(MakeRandomName("TempDatabase"));
  target->Password = Password;
  target->crypto_algorithm_ = crypto_algorithm_;
  target->page_size_ = page_size_;
  target->extent_size_ = extent_size_;
  target->MaxConnections = MaxConnections;
  target->MultiUser = MultiUser;
  target->Exclusive = true;
  target->SilentMode = true;
  try {
    target->CreateDatabase();
    target->Open();
  } catch (const std::exception& e) {
    const std::string text = SdbFormat("Create database error: '%s'", {std::string(e.what())});
    log += text;
    if (!repair) SdbRaise(Err::kCopyDatabaseCreate, text);
    return answer;
  }
  // The table list is read with its errors: a list cut short would copy a file short.
  std::vector<std::string> tables;
  local_->ListTables(tables);
  const int n = static_cast<int>(tables.size());
  std::vector<int64_t> read(tables.size(), -1);
  bool continue_work = true;
  for (int i = 0; i < n && continue_work; ++i) {
    const std::string& name = tables[static_cast<size_t>(i)];
    try {
      TSDBTable table(nullptr);
      table.SetSessionName(SessionName());
      table.SetDatabaseName(DatabaseName());
      table.SetTableName(name);
      // Over 100 tables a table's share of the bar can be empty: its range then ends at its
      // start instead of below it.
      const int start = i * 100 / n;
      const int end = std::max(start, (i + 1) * 100 / n - 1);
      table.OnCopyProgress = [&](TSDBDataSet&, int32_t percent, bool& go_on) {
        go_on = Progress(progress, percent) && go_on;
      };
      table.BeforeCopy = [](TSDBDataSetBase&) {};
      table.AfterCopy = [](TSDBDataSetBase&) {};
      table.Open();
      read[static_cast<size_t>(i)] = table.RecordCount();
      table.Close();
      table.CopyTable(name, log, continue_work, target_file, Password, /*log_errors=*/repair,
                      /*overwrite=*/false, /*copy_indexes=*/true, start, end);
    } catch (const std::exception& e) {
      const std::string text =
          SdbFormat("Problem occured while copying table '%s': '%s'", {name, std::string(e.what())});
      log += text;
      if (!repair) SdbRaise(Err::kCopyDatabaseTable, text);
      log += "\r\n";
    }
    if (repair)
      for (const std::string& note : local_->TakeUnreadableNotes())
        log += SdbFormat("Table '%s': %s\r\n", {name, note});
  }
  if (!continue_work) return answer;
  if (!Progress(progress, 100)) {
    log += "Terminated by User.\r\n";
    return answer;
  }
  // The copy reaches the device, then is read back: every table there, and (outside repair,
  // where records may have been left out) as many records as were read.
  target->Close();
  target->Open();
  target->LocalSession()->FlushDiskDatabase();
  for (int i = 0; i < n; ++i) {
    const std::string& name = tables[static_cast<size_t>(i)];
    if (read[static_cast<size_t>(i)] < 0) continue;  // not readable: logged above
    TSDBTable copy(nullptr);
    copy.SetSessionName(target->SessionName());
    copy.SetDatabaseName(target->DatabaseName());
    copy.SetTableName(name);
    int64_t written = -1;
    try {
      copy.Open();
      written = copy.RecordCount();
      copy.Close();
    } catch (const std::exception& e) {
      log += SdbFormat("Problem occured while copying table '%s': '%s'", {name, std::string(e.what())});
      if (!repair) SdbRaise(Err::kCopyDatabaseTable, log);
      log += "\r\n";
      continue;
    }
    // Records a repair could not read or store: named above where it knew them, counted here.
    if (repair && written < read[static_cast<size_t>(i)])
      log += SdbFormat("Table '%s': %d of its %d records were not copied\r\n",
                       {name, read[static_cast<size_t>(i)] - written, read[static_cast<size_t>(i)]});
    if (!repair && written != read[static_cast<size_t>(i)])
      SdbRaiseFmt(Err::kCopyRecordCountMismatch,
                  "Table '%s' was not copied whole: %d records read, %d written",
                  {name, read[static_cast<size_t>(i)], written});
  }
  target->Close();
  answer = repair || log.empty();
  return answer;
}

namespace {

// After a repair replaced `file`: a live journal beside it (one its open refused) renamed to
// "<journal>.bak", told in `log`.
void SetAsideRefusedJournal(platform::FileSystem& files, const std::string& file,
                            std::string& log) {
  // The repair's open took back or emptied every journal of this file; one still live was
  // refused (another file's or copy's, or damaged).  It is nothing to the repaired file, but
  // may be something to whoever misplaced it: it is kept beside, out of the way.
  const std::string journal = TSDBRollbackJournal::PathFor(file);
  TSDBRollbackJournal found(files);
  if (!found.Open(file, /*create=*/false, /*read_only=*/true)) return;
  const bool live = found.HeadLive();
  found.Close();
  if (!live) return;
  const std::string kept = journal + std::string(kKeptSuffix);
  files.Delete(kept);
  if (files.Replace(journal, kept))
    log += SdbFormat("The rollback journal '%s' that was not taken back was kept as '%s'.\r\n",
                     {journal, kept});
}

// Before a compaction or repair of `file` into `copy`: neither the database file nor a work
// file (the copy, its journal) is a symbolic link.  A link is left as it is and refused: the
// copy would be written through it, or put in the place of the link the user named.  The
// journal of a copy an earlier run left behind goes (the copy itself is made anew over one).
// Nobody holds either: nobody holds the database file.
void ClearWorkFiles(platform::FileSystem& files, const std::string& operation,
                    const std::string& file, const std::string& copy) {
  const std::string copy_journal = TSDBRollbackJournal::PathFor(copy);
  for (const std::string* name : {&file, &copy, &copy_journal})
    if (files.IsLink(*name))
      SdbRaiseFmt(Err::kCopyFileIsLink, ErrText(Err::kCopyFileIsLink), {operation, file, *name});
  (void)files.Delete(copy_journal);
}

}  // namespace

bool TSDBDatabase::CopyAndReplace(bool repair, std::string& log) {
  CheckDatabaseName();
  LinkSession(/*raise=*/true);
  CheckClosed();
  const std::string file = database_file_name_;
  const std::string copy = file + std::string(kCopySuffix);
  platform::FileSystem& files = platform::EngineFileSystem();
  const std::string operation = repair ? "repair" : "compact";
  if (files.ShareConflict(file, platform::ShareMode::kExclusive))
    SdbRaiseFmt(Err::kDatabaseFileInUseForCopy,
                "Cannot %s database file '%s'. The file is open by another process",
                {operation, file});
  ClearWorkFiles(files, operation, file, copy);
  // The copy is made with a rollback journal of its own, which nobody needs once the copy is
  // closed: whatever becomes of the copy, its journal goes.
  TScopeExit drop_copy_journal([&] { files.Delete(TSDBRollbackJournal::PathFor(copy)); });
  bool copied = false;
  TScopeExit leave([&] { Close(); });
  try {
    copied = repair ? CopyDatabase(copy, log, true, BeforeRepair, OnRepairProgress, AfterRepair,
                                   /*keep_open=*/true)
                    : CopyDatabase(copy, log, false, BeforeCompact, OnCompactProgress,
                                   AfterCompact, /*keep_open=*/true);
  } catch (...) {
    files.Delete(copy);
    throw;
  }
  if (!copied) {
    files.Delete(copy);
    return false;
  }
  // A link put in the copy's place meanwhile never takes the place of the database file.
  if (files.IsLink(copy))
    SdbRaiseFmt(Err::kCopyFileIsLink, ErrText(Err::kCopyFileIsLink), {operation, file, copy});
  // Still holding the file: the checked copy takes its place in one step.  A repair that left
  // something out keeps the file it replaced beside it.
  if (repair && !log.empty()) {
    const std::string kept = file + std::string(kKeptSuffix);
    files.Delete(kept);
    if (files.Link(file, kept))
      log += SdbFormat("The database file before the repair was kept as '%s'.\r\n", {kept});
    else
      log += SdbFormat("The database file before the repair could not be kept as '%s'.\r\n",
                       {kept});
  }
  if (!files.Replace(copy, file)) {
    files.Delete(copy);
    SdbRaiseFmt(Err::kReplaceDatabaseFile, "Cannot replace database file '%s': %s",
                {file, std::string("the copy could not be renamed")});
  }
  if (repair) SetAsideRefusedJournal(files, file, log);
  files.SyncFolderOf(file);
  return true;
}

bool TSDBDatabase::CompactDatabase() {
  std::string log;
  if (!CopyAndReplace(/*repair=*/false, log))
    SdbRaiseFmt(Err::kOperationFailed, "Operation %s failed: %s", {std::string("CompactDatabase"), log});
  return true;
}

void TSDBDatabase::RepairDatabase(std::string& error_text) {
  error_text.clear();
  if (!CopyAndReplace(/*repair=*/true, error_text) && error_text.empty())
    error_text = "Unknown error";
}

void TSDBDatabase::GetTablesList(std::vector<std::string>& list) {
  const bool was_connected = Connected();
  // The list stays as far as it was filled.
  DropFailure([&] {
    if (!was_connected) Open();
    local_->ListTables(list);
  });
  if (!was_connected) {
    DropFailure([&] { Close(); });
  }
}

bool TSDBDatabase::TableExists(std::string_view name) {
  if (!Connected()) Open();
  return local_->TableExists(name);
}

// --- Transactions ---------------------------------------------------------------------------------

void TSDBDatabase::StartTransaction() {
  CheckOpen();
  if (local_->InTransaction != 0) DatabaseError(dbtext::kAlreadyInTransaction);
  local_->StartTransaction();
}

void TSDBDatabase::Commit(bool flush) {
  CheckOpen();
  local_->Commit(flush);
}

void TSDBDatabase::Rollback() {
  CheckOpen();
  local_->Rollback();
}

bool TSDBDatabase::IsInTransaction() const { return local_ != nullptr && local_->InTransaction != 0; }

// --- Properties -----------------------------------------------------------------------------------

void TSDBDatabase::SetConnected(bool value) {
  if (Loading()) {
    loaded_connected_ = value;
    return;
  }
  value ? Open() : Close();
}

void TSDBDatabase::Loaded() {
  if (loaded_connected_)
    Open();
  else
    LinkSession(/*raise=*/false);
}

void TSDBDatabase::SetDatabaseFileName(const std::string& file_name) {
  if (Loading()) {
    database_file_name_ = file_name;
    return;
  }
  if (file_name == database_file_name_) return;
  Close();
  database_file_name_ = file_name;
}

void TSDBDatabase::SetDatabaseName(const std::string& name) {
  if (Loading()) {
    database_name_ = name;
    return;
  }
  if (name == database_name_) return;
  CheckClosed();
  CheckNameClash(name);
  database_name_ = name;
}

void TSDBDatabase::SetSessionName(const std::string& name) {
  if (Loading()) {
    session_name_ = name;
    return;
  }
  CheckClosed();
  if (name == session_name_) return;
  session_name_ = name;
  LinkSession(/*raise=*/false);
}

void TSDBDatabase::SetKeepConnection(bool value) {
  keep_connection_ = value;
  if (!value && use_count_ == 0 && !LendsToUsers()) Close();
}

bool TSDBDatabase::LendsToUsers() const {
  if (session_ == nullptr || lender_ != nullptr || !Connected()) return false;
  for (const TSDBDatabase* other : session_->Databases())
    if (other->lender_ == this && other->use_count_ > 0) return true;
  return false;
}

}  // namespace sdb
