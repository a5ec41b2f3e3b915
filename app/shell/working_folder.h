// The program's working folder: where "app_path.txt" names the data folder, and where the help
// pages and the about text lie beside the program.  The main window sets it at start-up (the
// current folder of the process by default); the windows that read files there ask for it here.
//
// A fresh machine has no "app_path.txt": the first start makes the data folder "data/" in the
// working folder with the data-file creator and writes "app_path.txt" naming it.  A folder named
// by an existing "app_path.txt" is never given a new database: opening never creates one.
//
// User-interface thread only.  Errors: std::runtime_error (and the creator's engine errors)
// when the first start cannot write its files.
#pragma once

#include <QString>

namespace sdb::app {

// The working folder (the process's current folder until set).
QString WorkingFolder();
void SetWorkingFolder(const QString& folder);

// The data folder a first start makes in `working_folder`: "<working_folder>/data/".
QString FirstRunDataFolder(const QString& working_folder);

// The local pages the Help menu and the picture item open (relative to the working folder), and
// the about window's text file.
inline constexpr const char* kAboutTextFile = "aboutme.txt";
// Writes each help page and the about text that `working_folder` lacks (an existing one is
// kept); false when one could not be written.
bool WriteHelpPages(const QString& working_folder);

// The first start: without "app_path.txt" in `working_folder`, makes the data folder there
// (CreateDataFolder with the first-run user) and writes "app_path.txt" naming it; answers
// whether it did.  Then writes the missing help pages.  REQUIRES: the data-access layer up and
// InstallSQLEngine() called.
bool PrepareWorkingFolder(const QString& working_folder);

}  // namespace sdb::app
