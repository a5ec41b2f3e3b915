/*
 * Keeps the process-wide list of sessions and, for each session, the databases joined to it, which
 * are opened on demand and closed by use count. A session enters the list in its constructor and
 * leaves it in its destructor, so the list has to exist first. OpenDatabaseFor locks the session,
 * which activates it and makes it current, then finds or creates a database, opens it and counts
 * one user; CloseDatabaseFor gives that user back. The list's critical section guards activation
 * and is entered again by the same thread in nested calls, as when Lock calls SetActive.
 */
#include "engine/access/session.h"

#include <algorithm>
#include <mutex>

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/dataset.h"
#include "engine/platform/collation.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

TSDBSessionList* g_list = nullptr;

// Names spelled alike byte for byte are the same name in every locale: the usual case (a
// dataset finding its database or session at every opening) needs no collation.
bool SameName(std::string_view a, std::string_view b) {
  return a == b || platform::CompareStringA(a, b, /*ignore_case=*/true) == 0;
}

[[noreturn]] void RaiseNotInitialized() {
  SdbRaise(Err::kEngineNotInitialized);
}

}  // namespace

// Raises when there is no list, for callers that cannot work without one; Instance returns null
// instead, which lets a session's destructor run after the list is gone.
TSDBSessionList& Sessions() {
  if (g_list == nullptr) RaiseNotInitialized();
  return *g_list;
}

// --- Session list ---------------------------------------------------------------------------------

TSDBSessionList::TSDBSessionList() { g_list = this; }

TSDBSessionList::~TSDBSessionList() {
  // Runs while g_list is still set, because a session's destructor takes itself out through
  // Instance(). With the pointer cleared first, freed sessions would stay in the list and the loop
  // would meet them again.
  CloseAll();
  g_list = nullptr;
}

TSDBSessionList* TSDBSessionList::Instance() { return g_list; }

void TSDBSessionList::AddSession(TSDBSession& session) {
  platform::CriticalSectionGuard lock(lock_);
  // The first session to enter an empty list becomes the default and the current one.
  if (sessions_.empty()) {
    session.default_ = true;
    current_ = &session;
  }
  sessions_.push_back(&session);
}

void TSDBSessionList::RemoveSession(TSDBSession& session) {
  platform::CriticalSectionGuard lock(lock_);
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &session), sessions_.end());
  // The current session falls back to the front of the list, so that current_ does not point at a
  // session that has left.
  if (current_ == &session) current_ = sessions_.empty() ? nullptr : sessions_.front();
}

void TSDBSessionList::CloseAll() {
  // Works from the newest session to the oldest and reads the list afresh on every pass, since
  // freeing one session may take others with it. Every branch has to get its session out of the
  // list, or the loop would not end.
  for (;;) {
    TSDBSession* session = nullptr;
    {
      platform::CriticalSectionGuard lock(lock_);
      if (sessions_.empty()) return;
      session = sessions_.back();
    }
    if (session == default_owned_.get()) {
      default_owned_.reset();  // its destructor leaves the list
    } else if (session->Owner() != nullptr && session->Owner()->Owns(*session)) {
      session->Owner()->FreeComponent(*session);
    } else {
      // Held by its creator: it can only be made harmless here.
      DropFailure([&] { session->SetActive(false); });
      RemoveSession(*session);
    }
  }
}

TSDBSession* TSDBSessionList::FindSession(std::string_view name) const {
  platform::CriticalSectionGuard lock(lock_);
  // An empty name stands for the first session in the list, not for a session without a name.
  if (name.empty()) return sessions_.empty() ? nullptr : sessions_.front();
  for (TSDBSession* session : sessions_)
    if (SameName(session->SessionName(), name)) return session;
  return nullptr;
}

TSDBSession& TSDBSessionList::GetSession(std::string_view name) const {
  TSDBSession* session = FindSession(name);
  if (session == nullptr) SdbRaiseFmt(Err::kInvalidSessionName, "Invalid session name '%s'", {name});
  return *session;
}

TSDBSession& TSDBSessionList::DefaultSession() const {
  platform::CriticalSectionGuard lock(lock_);
  if (sessions_.empty()) RaiseNotInitialized();
  return *sessions_.front();
}

void TSDBSessionList::AdoptDefaultSession(std::unique_ptr<TSDBSession> session) {
  default_owned_ = std::move(session);
}

// Hands out a copy, so the caller can walk it while sessions come and go; the pointers in it stay
// borrowed.
std::vector<TSDBSession*> TSDBSessionList::Sessions() const {
  platform::CriticalSectionGuard lock(lock_);
  return sessions_;
}

TSDBSession* TSDBSessionList::CurrentSession() const {
  platform::CriticalSectionGuard lock(lock_);
  return current_;
}

void TSDBSessionList::SetCurrentSession(TSDBSession* session) {
  platform::CriticalSectionGuard lock(lock_);
  current_ = session;
}

// Gives the lowest free number: with 0 and 2 taken it returns 1, with 0 and 1 taken it grows the
// vector and returns 2. It takes no lock itself, so the caller holds the critical section. The
// number is worked out before push_back, which invalidates the iterator.
int TSDBSessionList::TakeAutoNumber() {
  auto it = std::find(auto_numbers_.begin(), auto_numbers_.end(), false);
  const int number = static_cast<int>(it - auto_numbers_.begin());
  if (it == auto_numbers_.end())
    auto_numbers_.push_back(true);
  else
    *it = true;
  return number;
}

void TSDBSessionList::ReleaseAutoNumber(int number) {
  if (number >= 0 && number < static_cast<int>(auto_numbers_.size()))
    auto_numbers_[static_cast<size_t>(number)] = false;
}

// --- Session --------------------------------------------------------------------------------------

TSDBSession::TSDBSession(TSDBComponentOwner* owner) : TSDBComponent(owner) {
  TSDBSessionList& list = Sessions();
  // Checked before the session is listed: if it raises, the destructor does not run, and a listed
  // pointer would be left dangling.
  CheckOwnerRules(/*enabling=*/false);
  list.AddSession(*this);
}

TSDBSession::~TSDBSession() {
  // A destructor cannot report; the databases are let go below all the same.
  DropFailure([&] { SetActive(false); });
  // The databases this session created go before the session's own state.
  FreeComponents();
  // Walks a copy, newest first, so that a database leaving databases_ during SessionFreed does not
  // upset the loop.
  std::vector<TSDBDatabase*> joined = databases_;
  for (auto it = joined.rbegin(); it != joined.rend(); ++it) (*it)->SessionFreed(*this);
  databases_.clear();
  if (TSDBSessionList* list = TSDBSessionList::Instance()) {
    if (auto_number_ >= 0) {
      platform::CriticalSectionGuard lock(list->CriticalSection());
      list->ReleaseAutoNumber(auto_number_);
    }
    list->RemoveSession(*this);
  }
}

void TSDBSession::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an active session", this);
}

void TSDBSession::CheckOwnerRules(bool enabling) const {
  if (Owner() == nullptr) return;
  // The two cases differ in strictness: enabling automatic names fails as soon as the owner holds
  // another session, while adding a session fails only when another one already has them enabled.
  for (TSDBComponent* component : Owner()->Components()) {
    auto* other = dynamic_cast<TSDBSession*>(component);
    if (other == nullptr || other == this) continue;
    if (enabling)
      DatabaseError(
          "Cannot enable AutoSessionName property with more than one session on a form or "
          "data-module",
          this);
    if (other->auto_session_name_)
      DatabaseErrorFmt(
          "Cannot add a session to the form or data-module while session '%s' has "
          "AutoSessionName enabled",
          {other->Name()}, this);
  }
}

void TSDBSession::SetSessionName(const std::string& name) {
  if (auto_session_name_ && !updating_auto_name_)
    DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
  CheckInactive();
  // An empty name skips the lookup, because FindSession would answer it with the first session.
  // Finding this session itself is no duplicate, so a change of letter case alone passes.
  if (!name.empty()) {
    TSDBSession* other = Sessions().FindSession(name);
    if (other != nullptr && other != this)
      DatabaseErrorFmt("Duplicate session name '%s'", {name}, this);
  }
  session_name_ = name;
}

void TSDBSession::SetAutoSessionName(bool value) {
  if (value == auto_session_name_) return;
  TSDBSessionList& list = Sessions();
  if (value) {
    CheckInactive();
    CheckOwnerRules(/*enabling=*/true);
    {
      platform::CriticalSectionGuard lock(list.CriticalSection());
      auto_number_ = list.TakeAutoNumber();
    }
    auto_session_name_ = true;
    // When the name is refused, for example as a duplicate, the number and the flag go back to
    // what they were before the error travels on.
    try {
      ApplyAutoName();
    } catch (...) {
      platform::CriticalSectionGuard lock(list.CriticalSection());
      list.ReleaseAutoNumber(auto_number_);
      auto_number_ = -1;
      auto_session_name_ = false;
      throw;
    }
  } else {
    if (auto_number_ >= 0) {
      platform::CriticalSectionGuard lock(list.CriticalSection());
      list.ReleaseAutoNumber(auto_number_);
    }
    // The session keeps the name it was last given; only the number becomes free for another
    // session.
    auto_number_ = -1;
    auto_session_name_ = false;
  }
}

void TSDBSession::ApplyAutoName() {
  // Numbers start at 0 and names at 1: a session named "Main" with number 0 becomes "Main_1".
  const std::string name = SdbFormat("%s_%d", {Name(), auto_number_ + 1});
  // Lets this one call through the check in SetSessionName that refuses changes while automatic
  // names are on; it is reset on failure too, or later callers would also get through.
  updating_auto_name_ = true;
  try {
    SetSessionName(name);
  } catch (...) {
    updating_auto_name_ = false;
    throw;
  }
  updating_auto_name_ = false;
  if (Owner() == nullptr) return;
  for (TSDBComponent* component : Owner()->Components()) {
    if (auto* dataset = dynamic_cast<TSDBDataSet*>(component)) {
      if (!SameName(dataset->SessionName(), name)) dataset->SetSessionName(name);
    } else if (auto* database = dynamic_cast<TSDBDatabase*>(component)) {
      if (!SameName(database->SessionName(), name)) database->SetSessionName(name);
    }
  }
}

void TSDBSession::SetName(const std::string& name) {
  TSDBComponent::SetName(name);
  if (auto_session_name_) ApplyAutoName();
}

void TSDBSession::ComponentInserted(TSDBComponent& component) {
  // Components that join the owner later get the automatic name here; those already present got it
  // from ApplyAutoName.
  if (!auto_session_name_) return;
  if (auto* dataset = dynamic_cast<TSDBDataSet*>(&component))
    dataset->SetSessionName(session_name_);
  else if (auto* database = dynamic_cast<TSDBDatabase*>(&component))
    database->SetSessionName(session_name_);
}

void TSDBSession::SetActive(bool active) {
  if (active == has_handle_) return;
  TSDBSessionList* list = TSDBSessionList::Instance();
  if (list == nullptr) RaiseNotInitialized();
  platform::CriticalSectionGuard lock(list->CriticalSection());
  if (active) {
    // Runs before the name is checked and while the session is still inactive, so the handler can
    // still set a missing name.
    if (OnStartup) OnStartup(*this);
    if (session_name_.empty()) DatabaseError("Session name missing", this);
    if (!default_) list->DefaultSession().SetActive(true);
    has_handle_ = true;
    // Activating another session leaves an existing current session in place; Lock is what makes a
    // session current regardless.
    if (default_ || list->CurrentSession() == nullptr) list->SetCurrentSession(this);
  } else {
    Deactivate();
  }
}

void TSDBSession::Deactivate() {
  TSDBSessionList* list = TSDBSessionList::Instance();
  if (list != nullptr) list->SetCurrentSession(this);
  // Closing changes databases_, so the loop walks a copy and checks each entry against the live
  // list. Databases the session owns are freed, the others only closed.
  std::vector<TSDBDatabase*> databases = databases_;
  for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
    TSDBDatabase* database = *it;
    // Closing one may free another this session created: it must still be ours.
    if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) continue;
    if (Owns(*database))
      FreeComponent(*database);
    else
      database->Close();
  }
  // Cleared only after all databases are closed: if a close raises, the session still counts as
  // active and SetActive(false) can be tried again.
  has_handle_ = false;
  if (list != nullptr && !default_ && !list->Sessions().empty())
    list->SetCurrentSession(&list->DefaultSession());
}

// The section is entered by the outermost Lock and left by the matching Unlock: across calls,
// which the lock analysis cannot follow.
void TSDBSession::Lock() NO_THREAD_SAFETY_ANALYSIS {
  // Only the outermost call enters the section; nested calls just raise the depth, so two Locks
  // need two Unlocks before the section is left.
  if (lock_depth_ == 0) {
    platform::CriticalSection& section = Sessions().CriticalSection();
    section.Enter();
    // On failure the section is left and the depth stays 0, so a Lock that raised must not be
    // paired with an Unlock.
    try {
      if (!has_handle_) SetActive(true);
      Sessions().SetCurrentSession(this);
    } catch (...) {
      section.Leave();
      throw;
    }
  }
  ++lock_depth_;
}

void TSDBSession::Unlock() NO_THREAD_SAFETY_ANALYSIS {
  if (lock_depth_ == 0) return;
  if (--lock_depth_ == 0) Sessions().CriticalSection().Leave();
}

// --- Databases ------------------------------------------------------------------------------------

TSDBDatabase* TSDBSession::FindDatabase(std::string_view name) const {
  for (TSDBDatabase* database : databases_) {
    // A database without a name is passed over unless the session created it and the name asked
    // for is empty too. That way a second request for the empty name finds the database made by
    // the first.
    if (database->DatabaseName().empty() && !(name.empty() && database->SessionCreated()))
      continue;
    if (SameName(database->DatabaseName(), name)) return database;
  }
  return nullptr;
}

TSDBDatabase* TSDBSession::FindDatabaseForOwner(std::string_view name,
                                                TSDBComponentOwner* owner) const {
  // The owner's own shared database comes first, so two windows in one session can each use theirs
  // under the same name. Failing that, the first match in joining order is taken, whatever its
  // owner.
  if (owner != nullptr) {
    for (TSDBDatabase* database : databases_)
      if (database->Owner() == owner && database->HandleShared &&
          SameName(database->DatabaseName(), name))
        return database;
  }
  return FindDatabase(name);
}

TSDBDatabase* TSDBSession::FindSharedConnection(std::string_view name,
                                                const TSDBDatabase* asking) const {
  // The asking database is left out, as it would otherwise be offered its own connection.
  for (TSDBDatabase* database : databases_)
    if (database != asking && database->Connected() && database->HandleShared &&
        SameName(database->DatabaseName(), name))
      return database;
  return nullptr;
}

void TSDBSession::AddDatabase(TSDBDatabase& database) {
  if (std::find(databases_.begin(), databases_.end(), &database) == databases_.end())
    databases_.push_back(&database);
}

void TSDBSession::RemoveDatabase(TSDBDatabase& database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
}

TSDBDatabase& TSDBSession::OpenDatabaseFor(std::string_view database_name,
                                           TSDBComponentOwner* owner) {
  // Taking the guard calls Lock, so the session is active before any database is looked up or
  // opened.
  std::lock_guard<TSDBSession> lock(*this);
  TSDBDatabase* database = FindDatabaseForOwner(database_name, owner);
  bool created = false;
  if (database == nullptr) {
    database = &Create<TSDBDatabase>();
    created = true;
    database->session_created_ = true;
    database->SilentMode = true;
    database->SetKeepConnection(keep_connections_);
    try {
      database->SetDatabaseName(std::string(database_name));
    } catch (...) {
      FreeComponent(*database);
      throw;
    }
  }
  try {
    database->Open();
  } catch (...) {
    // Only a database made by this call is freed; one that was found belongs to others and stays.
    if (created) FreeComponent(*database);
    throw;
  }
  // Counted after the open has succeeded, so a failed call leaves no user behind. Each successful
  // call needs one CloseDatabaseFor.
  ++database->use_count_;
  return *database;
}

void TSDBSession::CloseDatabaseFor(TSDBDatabase& database) {
  if (database.use_count_ > 0) --database.use_count_;
  // Read beforehand, because CloseIfUnused may free the database.
  TSDBDatabase* lender = database.Lender();
  CloseIfUnused(database);
  // The borrower's last dataset may have been the last user of its lender's connection.
  if (lender != nullptr && lender->Connected()) CloseIfUnused(*lender);
}

void TSDBSession::CloseIfUnused(TSDBDatabase& database) {
  // closing_ keeps a database that is already closing from being closed again from within.
  if (database.use_count_ != 0 || database.KeepConnection() || database.closing_) return;
  // Closing a lender closes its borrowers: not while their datasets use the connection.
  if (database.LendsToUsers()) return;
  // A database the session did not create is closed but lives on; one it created is freed, unless
  // its destruction is already under way.
  if (!database.SessionCreated())
    database.Close();
  else if (!database.Destroying())
    FreeComponent(database);
}

}  // namespace sdb
