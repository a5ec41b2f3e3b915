// The windows the main menu opens, by class name, and the main window's menu as the other
// windows see it.
//
// A window class registers a factory under the name the menu uses ("Tpasswd_full",
// "Tdata_tools"); the main window creates windows only through the registry, so a command
// whose window is not built yet is answered by the main window instead of failing, and tests
// replace a factory with a fake window.  The login window reaches the menu only through
// IMainMenu, so it is tested without a main window.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/platform/mdi_child_window.h"

namespace sdb::app {

// Makes a new instance of a window (not yet shown).
using TWindowFactory = std::function<TMdiChildWindow*()>;

// Registers (or replaces) the factory of `class_name`.
void RegisterWindowClass(const std::string& class_name, TWindowFactory factory);
// The factory of `class_name`, or an empty function when none is registered.
TWindowFactory FindWindowClass(const std::string& class_name);
// Removes the factory of `class_name` (tests).
void UnregisterWindowClass(const std::string& class_name);

// Registers every window class the program has built (app/main/program_windows.cpp: each area
// of the program adds its registration call there); the program calls it once at start.
void RegisterProgramWindows();

// The main window's menu as the login window drives it.
class IMainMenu {
 public:
  virtual ~IMainMenu() = default;
  // The menu of a logged-in user of `level` (1 to 5).
  virtual void ApplyUserLevel(int level) = 0;
  // The logged-out menu (also after a failed login).
  virtual void ApplyLoggedOut() = 0;
};

// The installed menu (null when there is no main window, as in most window tests).
IMainMenu* MainMenu();
// Installs `menu` (borrowed; null removes it); answers the previous one.
IMainMenu* SetMainMenu(IMainMenu* menu);

}  // namespace sdb::app
