// A ready data folder: the database file "data.sdb" with every application table, its indexes
// and the rows the program cannot start or work without, beside the pictures the windows and
// printed layouts load; and the working folder's "app_path.txt" that names the data folder.
//
// An existing "data.sdb" is never opened, changed or replaced: creation happens only where
// there is none.  A new file is made under a working name and put in place when complete, so a
// failed creation leaves no half-made "data.sdb" behind.
//
// REQUIRES: the data-access layer is up (one TSDBDataAccess) and InstallSQLEngine() was called.
// Used on the user-interface thread at start-up (or by tests).
//
// Errors: the engine's failures pass unchanged (ESDBException, ESDBDatabaseError);
// std::runtime_error when a folder or file cannot be written or a picture not saved.
#pragma once

#include <string>

namespace sdb::app {

// The level-1 user a new data file starts with.  Only the password's hash is stored.
struct TFirstUser {
  std::string UserName = "admin";
  std::string Password = "7192";  // UTF-8
};

// The first user from the first-run setting: the environment variables CLUB_FIRST_USER and
// CLUB_FIRST_PASSWORD, each defaulting to TFirstUser's value when unset or empty.
TFirstUser FirstRunUser();

// The file name of the database inside a data folder.
inline constexpr const char* kDataFileName = "data.sdb";
// Connection slots of a new file: one for every database component (a window or printed
// layout) open at a time across all workstations.
inline constexpr int kDataFileConnections = 64;

// Makes `folder` (and its parents) when missing, then "data.sdb" when the folder has none, then
// each picture of the kit that is missing: "logo.bmp", "business.jpg", "picture/temp.jpg",
// "picture/Temp.jpg", "product/temp.jpg" (small plain pictures).  True when a database file was
// made, false when one was there already.
bool CreateDataFolder(const std::string& folder, const TFirstUser& first_user = TFirstUser());

// Writes "<working_folder>/app_path.txt" holding `data_folder` ending with "/" and no line
// break (a "\" in it becomes "/"); makes the working folder when missing.
void WriteAppPath(const std::string& working_folder, const std::string& data_folder);

}  // namespace sdb::app
