// ISDBUiHooks: what the data-access layer asks of the user interface, without linking one.
//
// The database component asks for a password and whether to repair a file, shows warnings
// and a wait window with progress during long operations, and the datasets show errors raised
// inside their own loops.  The engine links no user-interface library: the program installs
// its windows' implementation (app/platform, TQtUiHooks) at start-up; without one the layer is
// headless: questions answer no, nothing is shown, work is never aborted.  Tests install a
// scripted implementation.
//
// Called on the user-interface thread only.
#pragma once

#include <exception>
#include <string_view>

namespace sdb {

class TSDBDatabase;

class ISDBUiHooks {
 public:
  virtual ~ISDBUiHooks() = default;

  // A yes/no question; true for yes.  Headless: false.
  virtual bool Confirm(std::string_view text);
  // An information box with OK.
  virtual void Inform(std::string_view text);
  // A warning box with OK.
  virtual void Warn(std::string_view text);
  // Asks for the password of `database` (a window titled with `name`, empty from the database
  // component).  On confirmation stores the typed text in database.Password and answers true;
  // false leaves Password as it was.  The password never reaches a log or a message.
  // Headless: false.
  virtual bool AskPassword(TSDBDatabase& database, std::string_view name);
  // Brackets one long operation: the wait window with `text` (it may appear only later).
  virtual void WaitStart(std::string_view text);
  // Progress 0 to 100; false when the user asked to abort.  Headless: true.
  virtual bool WaitProgress(int percent);
  virtual void WaitFinish();
  // An error that a loop of the layer cannot pass on (a filter handler, a large-value write
  // back while a stream is freed).
  //
  // The order in which a window's handler catches what the engine raises (app/platform
  // handler_guard.cpp does it for every handler): first ESDBAbort (database_error.h), the
  // user's own abort, shown to nobody; then ESDBException (storage/core/sdb_exception.h), a
  // failure inside the engine with its native code; then ESDBDatabaseError (database_error.h,
  // ESDBEngineError among them), a failure the data-access layer reports; then any other
  // std::exception, last because all three are one.  None of the three derives from another,
  // so their order among themselves only keeps every handler reading the same; an abort is
  // never shown.
  virtual void ShowException(const std::exception& error);
};

// The installed hooks; the headless ones when none is installed.
ISDBUiHooks& UiHooks();
// Installs `hooks` (borrowed; null reinstalls the headless ones) and answers the previous.
ISDBUiHooks* SetUiHooks(ISDBUiHooks* hooks);

}  // namespace sdb
