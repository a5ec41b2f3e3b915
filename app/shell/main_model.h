// The main window's rules without its widgets: the start-up that finds the data folder and copies
// the settings row into the shared state, the menu's state for the logged-in user, and what a
// menu command does (TMAIN, main_window.h, shows and carries it out).
//
// Owns the database component `Database1` (alias "d_main", session "Default") and the read-only
// query `Query_Of` over `tovansys`.  User-interface thread only.
#pragma once

#include <QString>

#include "app/shell/main_menu.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// What a chosen menu item comes to.
enum class TMenuDecision {
  kRefused,     // the item, or a menu above it, is disabled: nothing happens
  kNothing,     // an item without a command
  kOpenWindow,  // the hand-over values are assigned: create the item's window
  kGuarded,     // the guard's window is open: restore it and/or show the guard's message
  kOpenPage,    // open the item's local page
  kOpenWeb,     // open the maker's web page
  kExit,        // the exit confirmation
};

class TMainModel : public TSDBComponentOwner {
 public:
  TMainModel();
  ~TMainModel() override;

  // The start-up in `working_folder`: app_path.txt read as stored (nothing trimmed, nothing
  // added) into AppDataPath, DatabaseFilePath := AppDataPath + "data.sdb", 5 connections,
  // multi-user; the first settings row copied into AppState(); the menu logged out; Database1
  // closed.  The schema's plain indexes the file lacks are added where their table is free at
  // once (AddMissingPlainIndexes, schema_indexes.h).  A file not closed cleanly gets the repair
  // question while the query opens; a file left unrepaired fails the start-up (every change to
  // it would be refused).  On failure the menu is logged out all the same, Database1 closed,
  // and `error` names the path with its line breaks shown as \n; answers false.
  bool Startup(const QString& working_folder, QString& error);

  // Decides the command of `item` (and assigns its hand-over values when it opens a window).
  TMenuDecision Decide(std::string_view item) const;

  TMainMenuState Menu;
  TSDBDatabase* Database1 = nullptr;
  TSDBQuery* Query_Of = nullptr;

 private:
  void OpenSettings();
};

// `text` with its control characters written out (a line break as "\n"), for messages that
// name a path.
QString VisibleControls(const QString& text);

}  // namespace sdb::app
