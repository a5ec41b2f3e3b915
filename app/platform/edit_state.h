// TEditState: what a window or its model is doing with the record in its fields, the one state
// every register, lookup editor, settings window and document window keeps.
//
//   kNormal  browsing: the fields show the current row and are read-only;
//   kAdd     a new record is typed into the fields; the save inserts it;
//   kEdit    the current record is changed in the fields; the save updates it.
//
// A window that never edits in place (a settings row, the slip window) uses only some of them.
// Pure data; thread-safe.
#pragma once

namespace sdb::app {

enum class TEditState { kNormal, kAdd, kEdit };

// "normal", "add", "edit": the state as the windows' tests and status texts name it.
constexpr const char* EditStateText(TEditState state) {
  switch (state) {
    case TEditState::kNormal:
      return "normal";
    case TEditState::kAdd:
      return "add";
    case TEditState::kEdit:
      return "edit";
  }
  return "";
}

}  // namespace sdb::app
