// The login window and the two settings windows, registered for the main menu under their
// class names: "Tpasswd_full", "TRef_Sys_Sql", "TRef_Office_Sql".  Each new window connects to
// the shared state's database (DatabaseFilePath, DbMaxConnections, DbMultiUser).
#pragma once

namespace sdb::app {

void RegisterLoginWindows();

}  // namespace sdb::app
