// The main window's menu as data: every item in menu order with its parent, caption, command and
// hand-over values; the rights of the five user levels; and the enabled state of the items
// (TMainMenuState), which the main window shows and checks again before it runs a command.
//
// No widget here: the main window (main_window.h) builds its menu bar from MenuItems() and mirrors
// TMainMenuState onto its actions.  User-interface thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_state.h"

namespace sdb::app {

// What choosing an item does.
enum class TMenuCommand {
  kSubmenu,  // opens its sub-items (no command of its own)
  kWindow,   // creates a window of class Target through the window registry
  kPage,     // opens the local page Target (relative to the working folder) through the shell
  kWeb,      // opens the maker's web page through the shell
  kExit,     // the exit confirmation
  kNone,     // nothing
};

// The guard of a document command: while Flag is true no window is created; the open window of
// the item's class is restored when Restore is set, and Message (UTF-8) shown when not null.
struct TMenuGuard {
  bool TAppStateValues::*Flag = nullptr;
  const char* Message = nullptr;
  bool Restore = false;
};

struct TMenuItem {
  const char* Name;     // the action's objectName
  const char* Parent;   // the submenu holding it; "" for the menu bar
  const char* Caption;  // UTF-8
  bool Hidden;          // built, never made visible
  TMenuCommand Command;
  const char* Target;                            // window class or page; "" otherwise
  void (*HandOver)(TAppStateValues&) = nullptr;  // values assigned just before the window
  TMenuGuard Guard{};
};

// The maker's details in the title and the web item (neutral placeholders of our own).
inline constexpr const char* kMakerTelephone = "0-2000-0000";
inline constexpr const char* kMakerWebAddress = "www.example.org";
inline constexpr const char* kMakerWebUrl = "https://www.example.org/";
// The program's name and version, and the main window's title (UTF-8).
inline constexpr const char* kProductName = "Zenda Quorin 3.0";
std::string MainWindowTitle();

// Every item in menu order (hidden ones included).
const std::vector<TMenuItem>& MenuItems();
// The item named `name`, null when there is none.
const TMenuItem* FindMenuItem(std::string_view name);

// The right a level (1 to 5) gives an item: enabled, disabled, or left as it is.
enum class TMenuRight { kEnabled, kDisabled, kUntouched };
// kUntouched for an item the rights table does not list, and for a level outside 1 to 5.
TMenuRight RightOf(std::string_view item, int level);
// The items the rights table lists.
std::vector<std::string> RightsTableItems();

// "Level `most` or lower" as the windows test a right (level 1 is the highest): true only for a
// real level, 1 to `most`; level 0 (nobody logged in, or a failed login) has no right anywhere.
inline bool UserLevelAtMost(int level, int most) {
  return level >= 1 && level <= 5 && level <= most;
}

// The enabled state of every item.  At first every item is enabled (as designed).
class TMainMenuState {
 public:
  TMainMenuState();

  // The logged-out state: the login menu with login, data tools and exit, help and the picture
  // item usable; the other top-level menus, numbering, period close, LAN and the document and
  // analysis items disabled.  AppState().UserLevel becomes 0 and EmployeeNo empty.
  void ApplyLoggedOut();
  // The rights table for `level`: "1" enables, "0" disables, "-" leaves the item.  A level
  // outside 1 to 5 gives the logged-out state instead (answering false).
  bool ApplyUserLevel(int level);

  bool Enabled(std::string_view item) const;
  // True when `item` and every menu above it are enabled: only then may its command run.
  bool CanRun(std::string_view item) const;
  // The items that are enabled and reachable (every parent enabled), in menu order.
  std::vector<std::string> Reachable() const;

 private:
  void Set(std::string_view item, bool enabled);
  std::map<std::string, bool, std::less<>> enabled_;
};

}  // namespace sdb::app
