// The login window and the two settings windows, registered for the main menu under their
// class names: "Tpasswd_full", "TRef_Sys_Sql", "TRef_Office_Sql".  Each new window connects to
// the shared state's database (DatabaseFilePath, DbMaxConnections, DbMultiUser).
#pragma once

#include "app/platform/window_database.h"

namespace sdb::app {

// The shared state's database settings, as a window takes them when it is made.
TDatabaseSettings AppDatabaseSettings();

void RegisterLoginWindows();

}  // namespace sdb::app
