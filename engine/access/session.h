// Named sessions of the data-access layer: TSDBSession and the process-wide TSDBSessionList.
//
// Every database component and every dataset belongs to a session, found by name; the session
// "Default" always exists (TSDBDataAccess makes it) and is the only one the application uses.
// A session keeps the database components that joined it (borrowed) and owns the ones it
// created itself for datasets that named an alias no component had (OpenDatabaseFor).
//
// A session is active while it holds its engine handle (here a flag): activating a session
// activates the default one first; deactivating frees the databases it created and closes the
// others.
//
// Locking: the session list's critical section (process-wide, re-entrant) guards the
// automatic session numbers, activation and deactivation, and every opening or creating of a
// database file (TSDBSession::Lock).  It comes first in the process's lock order, before the
// database list's and any database object's (opening_locks.h).  Components are used from the
// user-interface thread.
//
// Errors: misuse raises ESDBDatabaseError with the session's name in front ("Session name
// missing", "Duplicate session name '%s'", ...); GetSession raises ESDBException
// Err::kInvalidSessionName, and any use before the layer started Err::kEngineNotInitialized.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/component.h"
#include "engine/platform/critical_section.h"

namespace sdb {

class TSDBDatabase;
class TSDBSessionList;

class TSDBSession : public TSDBComponent, public TSDBComponentOwner {
 public:
  // Applies the owner's automatic-name rules (a session may not join a window whose session
  // has AutoSessionName on), joins the session list, KeepConnections true.  Raises
  // Err::kEngineNotInitialized before the layer started.
  explicit TSDBSession(TSDBComponentOwner* owner);
  // Deactivates (freeing the databases it created), releases its automatic number, leaves
  // the list; databases of other owners fall back to the default session.
  ~TSDBSession() override;

  bool Active() const { return has_handle_; }
  // Activation: OnStartup, then "Session name missing" for an empty name; a non-default
  // session activates the default one first.  Deactivation frees the databases this session
  // created and closes the others, last first.
  void SetActive(bool active);
  bool AutoSessionName() const { return auto_session_name_; }
  // On: the session must be inactive and alone on its owner; it takes the lowest free
  // automatic number n and the name "<component name>_<n + 1>", which the datasets and
  // databases of its owner take too.  Off: the number is given back.
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool value) { keep_connections_ = value; }
  const std::string& SessionName() const { return session_name_; }
  // Raises "Cannot modify SessionName while AutoSessionName is enabled", "Cannot perform this
  // operation on an active session", "Duplicate session name '%s'".
  void SetSessionName(const std::string& name);
  std::function<void(TSDBSession&)> OnStartup;

  // Re-applies the automatic name while AutoSessionName is on.
  void SetName(const std::string& name) override;
  // A component joining this session's owner takes its automatic name.
  void ComponentInserted(TSDBComponent& component) override;

  // A connected database component of this session named `database_name` for a dataset of
  // `owner`; one is created (owned by this session, SilentMode on) when none exists, and
  // freed again when opening it fails.  The use count goes up by one.
  TSDBDatabase& OpenDatabaseFor(std::string_view database_name, TSDBComponentOwner* owner);
  // The counterpart: the use count goes down; at 0 with KeepConnection off the database is
  // closed, or freed when this session created it, unless a borrower's datasets still use its
  // connection (then the last of those closes it).
  void CloseDatabaseFor(TSDBDatabase& database);
  // The first database named `name` (ignoring case); one with an empty name only when this
  // session created it.
  TSDBDatabase* FindDatabase(std::string_view name) const;
  // With an owner: its first database with HandleShared on and that name; else FindDatabase.
  TSDBDatabase* FindDatabaseForOwner(std::string_view name, TSDBComponentOwner* owner) const;
  // The first connected database with HandleShared on and that name, other than `asking`.
  TSDBDatabase* FindSharedConnection(std::string_view name, const TSDBDatabase* asking) const;
  void AddDatabase(TSDBDatabase& database);
  void RemoveDatabase(TSDBDatabase& database);
  const std::vector<TSDBDatabase*>& Databases() const { return databases_; }

  // Re-entrant: the first Lock enters the list's critical section and activates the session
  // when it is not active (an error there leaves the section again).  A scope holds it with
  // std::lock_guard<TSDBSession> (lock / unlock).
  void Lock();
  void Unlock();
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  bool IsDefault() const { return default_; }

 private:
  friend class TSDBSessionList;
  void CheckInactive() const;
  // Every other session of the same owner: with `enabling` none may exist, else none may have
  // AutoSessionName on.
  void CheckOwnerRules(bool enabling) const;
  void ApplyAutoName();
  void Deactivate();
  // At use count 0 with KeepConnection off, and no borrower's dataset on its connection: the
  // database is closed, or freed when this session created it.
  void CloseIfUnused(TSDBDatabase& database);

  std::vector<TSDBDatabase*> databases_;  // joined components, creation order (borrowed)
  std::string session_name_;
  bool keep_connections_ = true;
  bool auto_session_name_ = false;
  bool updating_auto_name_ = false;
  bool has_handle_ = false;
  bool default_ = false;
  int auto_number_ = -1;
  int lock_depth_ = 0;
};

class TSDBSessionList {
 public:
  // Becomes the process-wide instance.  REQUIRES: no other instance exists.
  TSDBSessionList();
  // CloseAll; the process has no list afterwards.
  ~TSDBSessionList();
  TSDBSessionList(const TSDBSessionList&) = delete;
  TSDBSessionList& operator=(const TSDBSessionList&) = delete;

  // The process-wide list; null before the layer starts and after it ends.
  static TSDBSessionList* Instance();

  // Appends; the first session added becomes the default one.
  void AddSession(TSDBSession& session);
  void RemoveSession(TSDBSession& session);
  // Frees every session, last first: a session with an owner through its owner, the default
  // session (which the list owns) directly; a session its creator holds is deactivated and
  // leaves the list.
  void CloseAll();
  // Empty name: the default session; else the first whose SessionName equals `name` by the
  // locale's case-insensitive comparison; null when none.
  TSDBSession* FindSession(std::string_view name) const;
  // FindSession, raising ESDBException Err::kInvalidSessionName "Invalid session name '%s'".
  TSDBSession& GetSession(std::string_view name) const;
  // The default session (Err::kEngineNotInitialized when there is none).
  TSDBSession& DefaultSession() const;
  // The list takes the default session it was given by the layer's start.
  void AdoptDefaultSession(std::unique_ptr<TSDBSession> session);
  // A copy of the list, taken under the lock.
  std::vector<TSDBSession*> Sessions() const;

  // The list's lock (re-entrant): every call above and below enters it.
  platform::CriticalSection& CriticalSection() const LOCK_RETURNED(lock_) { return lock_; }
  // The lowest free automatic session number, taken; and its release.
  int TakeAutoNumber() EXCLUSIVE_LOCKS_REQUIRED(lock_);
  void ReleaseAutoNumber(int number) EXCLUSIVE_LOCKS_REQUIRED(lock_);

  // The session whose handle is current (the default one's unless another is worked on).
  TSDBSession* CurrentSession() const;
  void SetCurrentSession(TSDBSession* session);

 private:
  mutable platform::CriticalSection lock_;
  std::vector<TSDBSession*> sessions_ GUARDED_BY(lock_);  // borrowed, except default_owned_
  // Set when the layer starts, freed by CloseAll on the thread that ends it.
  std::unique_ptr<TSDBSession> default_owned_;
  std::vector<bool> auto_numbers_ GUARDED_BY(lock_);
  TSDBSession* current_ GUARDED_BY(lock_) = nullptr;
};

// The process-wide session list; raises ESDBException Err::kEngineNotInitialized when the
// layer has not started.
TSDBSessionList& Sessions();

}  // namespace sdb
