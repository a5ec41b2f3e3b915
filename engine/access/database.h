// TSDBDatabase: one connection to one database (a database file, or the "MEMORY" / "TEMP"
// databases), named by an alias (DatabaseName) that datasets use to find it in its session.
//
// While connected the component holds a local session (TSDBLocalSession): its own, or, with
// HandleShared, one borrowed from a connected namesake of the same session.  All engine work of
// the connection goes through it.  Closing a connection first closes the components that
// borrowed it, then the attached datasets.
//
// Opening asks for a password when the file rejects the current one (OnPassword, else the
// user-interface hooks) and, for a file not closed cleanly, whether to repair it (OnNeedRepair,
// else a confirmation box; never in SilentMode); a file of an old format is converted after a
// notice, without a question.  The password is kept in memory only: it is
// never logged, stored or put into a message.
//
// Ownership: owned by a window's TSDBComponentOwner, by the session that created it for a
// dataset, or by its creator.  It borrows its session and its datasets; its session and datasets
// are told when it goes.  Used on the user-interface thread; opening and creating a file run
// under the session's Lock (the process-wide critical section).
//
// Compaction and repair (CompactDatabase, RepairDatabase) replace the file with a checked copy
// of every table; see their comments.
//
// Errors: misuse raises ESDBDatabaseError with the component's name in front ("Database name
// missing", "Database file '%s' does not exist", "Cannot perform this operation on an open
// database", "... on a closed database"); "Database already in transaction" has none.  Engine
// failures pass as ESDBException (Err::kIncorrectPassword only after the password question said
// no; a failed repair as Err::kCannotConvertDatabase).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/component.h"
#include "engine/storage/streams/crypto_kind.h"

namespace sdb {

class TSDBDataSet;
class TSDBLocalSession;
class TSDBSession;

class TSDBDatabase : public TSDBComponent {
 public:
  static constexpr std::string_view kCurrentVersion = "4.81 ";

  using TNotifyEvent = std::function<void(TSDBDatabase&)>;
  using TPasswordEvent = std::function<void(TSDBDatabase&, bool& continue_open)>;
  using TNeedRepairEvent = std::function<void(TSDBDatabase&, bool& do_repair)>;
  using TProgressEvent = std::function<void(TSDBDatabase&, int percent, bool& continue_work)>;

  // The owner's session when the owner is a TSDBSession, else the default session; joins it.
  explicit TSDBDatabase(TSDBComponentOwner* owner);
  // Close, then leaves its session.
  ~TSDBDatabase() override;

  // --- Connection --------------------------------------------------------------------------
  // Nothing when connected.  See the header comment and database.cpp for the steps.
  void Open();
  // Nothing when disconnected.  Borrowers first, then CloseDataSets, then the local session is
  // dropped (borrowed) or disconnected and freed (own); the use count becomes 0.
  void Close();
  bool Connected() const { return local_ != nullptr; }
  // While loading only recorded (EndLoading opens, or links the session without raising).
  void SetConnected(bool value);
  // Closes every attached dataset, the last first.
  void CloseDataSets();

  // Creates the file from the current settings (disconnected components only).
  void CreateDatabase();
  // Deletes DatabaseFileName (disconnected components only).  A failed deletion is not
  // reported, but a file that another process (or another component) has open is never
  // removed: that raises ESDBException Err::kDeleteDatabaseInUse.
  void DeleteDatabase();
  // Compaction and repair copy every table into "<file>.tmp" (same page and extent size,
  // cipher, password and connection slots) and put the checked copy in the file's place.  The
  // component must be disconnected.  The file is held alone from before the copy is made until
  // it is in place: a file another process (or another component) has open is refused with
  // Err::kDatabaseFileInUseForCopy.  The copy is synced, reopened and checked (every table, and
  // outside repair the record counts against those read), then renamed over the file and the
  // folder synced.  Nothing is deleted first: a failure or cancel leaves the file as it was and
  // no ".tmp"; a crash leaves the old file or the new one, whole.
  //
  // True on success.  A copy that fails or is cancelled raises Err::kOperationFailed
  // ("Operation CompactDatabase failed: <log>"); a table that cannot be copied raises
  // Err::kCopyDatabaseTable, a copy file that cannot be made Err::kCopyDatabaseCreate.
  bool CompactDatabase();
  // As compaction, but a table or record that cannot be copied goes to `error_text` and the
  // rest is copied.  Each table is created in the copy from its stored definitions, then its
  // records are read in storage order (no index of the table is read; its lock file is done
  // without) and copied in batches, the indexes built anew.  A record page that cannot be read
  // is passed over: "Table '%s': records #a to #b in storage order (record page %d) could not
  // be read: <why>"; a table whose records fall short is counted: "Table '%s': %d of its %d
  // records were not copied".  A table is left out only when its definitions cannot be read.
  // `error_text` is empty on success; when it is not, the replaced file is kept as
  // "<file>.bak" (named in the text).  A repair that cannot copy at all leaves the file and
  // answers "Unknown error" or its log.
  void RepairDatabase(std::string& error_text);
  // Copies every table into a new database file `target_file` with this file's settings (see
  // above), with the before / progress / after events given (none: the wait window with
  // "Compacting Database..." or "Repairing Database...", unless silent).  True
  // in repair mode once the copy is made, else when `log` stayed empty.  With `keep_open` the
  // component stays connected (exclusively) afterwards, else it is disconnected.
  bool CopyDatabase(const std::string& target_file, std::string& log, bool repair,
                    const TNotifyEvent& before, const TProgressEvent& progress,
                    const TNotifyEvent& after, bool keep_open = false);

  // The table names; connects for the question when needed (and disconnects again); errors
  // end the list where they occur.
  void GetTablesList(std::vector<std::string>& list);
  // Connects when needed (and stays connected).
  bool TableExists(std::string_view name);

  // Transactions of the connection, no nesting; CheckOpen first.
  void StartTransaction();
  void Commit(bool flush);
  void Rollback();
  bool IsInTransaction() const;

  // --- Properties ----------------------------------------------------------------------------
  std::string_view CurrentVersion() const { return kCurrentVersion; }
  const std::string& DatabaseFileName() const { return database_file_name_; }
  // A new name disconnects first (closing the datasets).  While loading, these three setters
  // only store.
  void SetDatabaseFileName(const std::string& file_name);
  const std::string& DatabaseName() const { return database_name_; }
  // CheckClosed, then a clash with another component of the session raises.
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return session_name_; }
  // CheckClosed; a new name moves the component to that session when it exists.
  void SetSessionName(const std::string& name);
  bool KeepConnection() const { return keep_connection_; }
  // Off while no dataset uses the connection (also none of a borrower's) closes it.
  void SetKeepConnection(bool value);

  bool Exclusive = false;
  std::string Password;  // of an encrypted file; never logged or shown
  bool ReadOnly = false;  // after Open: whether the engine opened the file read-only
  bool HandleShared = false;
  int32_t MaxConnections = 500;  // after Open: the file's value
  bool MultiUser = false;
  bool SilentMode = false;  // no questions and no wait window
  bool DisableTempFiles = false;

  TPasswordEvent OnPassword;
  TNeedRepairEvent OnNeedRepair;
  TNotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact;
  TProgressEvent OnRepairProgress, OnCompactProgress;

  // --- For sessions and datasets -----------------------------------------------------------
  TSDBSession* Session() const { return session_; }
  // The connection's local session (own or borrowed); null while disconnected.
  TSDBLocalSession* LocalSession() const { return local_; }
  // The component whose connection this one borrows; null when it has its own.
  TSDBDatabase* Lender() const { return lender_; }
  bool SessionCreated() const { return session_created_; }
  int UseCount() const { return use_count_; }
  // The session named SessionName (raising for an unknown name when `raise`, and then
  // activating it) becomes this component's session; a name clash there clears DatabaseName.
  void LinkSession(bool raise);
  // Whether a component borrowing this one's connection has datasets using it.
  bool LendsToUsers() const;
  // Datasets attached to the connection (borrowed), in attachment order.
  const std::vector<TSDBDataSet*>& DataSets() const { return datasets_; }
  void AddDataSet(TSDBDataSet& dataset);
  void RemoveDataSet(TSDBDataSet& dataset);
  // Its session is going: close, and fall back to the default session.
  void SessionFreed(TSDBSession& session);

 protected:
  void Loaded() override;

 private:
  friend class TSDBSession;

  void CheckDatabaseName() const;
  void CheckClosed() const;
  void CheckOpen() const;
  void CheckNameClash(const std::string& name);
  std::unique_ptr<TSDBLocalSession> MakeLocalSession() const;
  // Steps 5 to 7 of Open: connect, with the repair and password questions.
  void ConnectOwnSession();
  bool AskRepair();
  bool AskPassword();
  void RunRepair();
  // Compaction and repair: the copy into "<file>.tmp", then the copy in the file's place.
  bool CopyAndReplace(bool repair, std::string& log);
  // The event, or the wait window (nothing when silent).
  void FireBefore(const TNotifyEvent& handler, std::string_view text);
  void FireAfter(const TNotifyEvent& handler);
  bool Progress(const TProgressEvent& handler, int percent);

  std::string database_file_name_;
  std::string database_name_;
  std::string session_name_;
  bool keep_connection_ = true;
  TSDBSession* session_ = nullptr;  // borrowed
  std::unique_ptr<TSDBLocalSession> own_local_;
  TSDBLocalSession* local_ = nullptr;  // own_local_ or the lender's
  TSDBDatabase* lender_ = nullptr;
  std::vector<TSDBDataSet*> datasets_;
  int use_count_ = 0;
  bool session_created_ = false;
  bool closing_ = false;
  bool repairing_ = false;
  bool loaded_connected_ = false;
  TSDBCryptoKind crypto_algorithm_ = TSDBCryptoKind::kRijndael128;
  int32_t page_size_ = 4096;
  int32_t extent_size_ = 8;
};

// Switches a database component's SilentMode on for as long as it lives (a statement or a query
// run shows no question and no wait window); nothing without a component.
class TSDBSilentModeScope {
 public:
  explicit TSDBSilentModeScope(TSDBDatabase* database) : database_(database) {
    if (database_ == nullptr) return;
    saved_ = database_->SilentMode;
    database_->SilentMode = true;
  }
  ~TSDBSilentModeScope() {
    if (database_ != nullptr) database_->SilentMode = saved_;
  }
  TSDBSilentModeScope(const TSDBSilentModeScope&) = delete;
  TSDBSilentModeScope& operator=(const TSDBSilentModeScope&) = delete;

 private:
  TSDBDatabase* database_;
  bool saved_ = false;
};

}  // namespace sdb
