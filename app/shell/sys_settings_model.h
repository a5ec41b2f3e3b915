// TSysSettingsModel: the rules of the system settings window (TRef_Sys_Sql) without its
// widgets.  Which control shows which column of the settings row is data (SysSettingControls):
// a text field shows the column's text; a choice shows the item at the column's number, less
// the control's offset (the copies choice: NO_COPY 1 is its first item), and is stored back as
// the decimal text of its position (NO_COPY as the number position + 1).
//
// Saving ends the program (the settings are copied at start-up): after the update the closing
// message is shown and AppServices().Lifecycle ends the program in its orderly way, every
// window through its own close.  Nothing is written when a prefix is not 4 characters long or
// an offset is not a number (EConvertError, raised before the update).
//
// The components (a read-only table over `tovansys`, a query for the update) are made on the
// owner under the window's alias.  Engine errors pass unchanged.  User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "app/platform/edit_state.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBQuery;
class TSDBTable;
}  // namespace sdb

namespace sdb::app {

// One control of the window and the column it shows.
struct TSysSettingControl {
  std::string Column;    // column of `tovansys` (and the update's parameter "p" + lower case)
  std::string Name;      // the control's objectName
  QString Caption;       // label, or the choice's group title
  QStringList Items;     // the choice's items; empty for a text field
  int StoredOffset = 0;  // stored number = position + StoredOffset
  bool Visible = true;
  bool Enabled = true;
  bool IsNumber = false;  // a text field holding a floating-point column
  double Maximum = 0;     // a number's largest value (its smallest is 0)
  bool IsText() const { return Items.isEmpty(); }
};

// The controls in the window's order: the four prefixes, the two offsets, then the choices.
const std::vector<TSysSettingControl>& SysSettingControls();

// What the controls show: a text field's text, a choice's position, by column.
struct TSysSettingValues {
  std::map<std::string, QString> Texts;
  std::map<std::string, int> Positions;
};

class TSysSettingsModel {
 public:
  // The settings row is only edited in place: kNormal or kEdit.
  using TEditState = app::TEditState;

  TSysSettingsModel(TSDBComponentOwner& owner, const std::string& alias);

  // Opens the row and remembers its OF_NO and PREFIX1 to PREFIX4 (the first activation).
  void Open();
  // Reads the row again.
  void Refresh();
  // The controls' values from the row; EConvertError for a choice column that is no integer.
  TSysSettingValues Read() const;
  TEditState Mode() const { return mode_; }
  void BeginEdit() { mode_ = TEditState::kEdit; }
  void CancelEdit() { mode_ = TEditState::kNormal; }

  // Saves `values`: false (nothing written, message shown, still editing) when a prefix is not
  // 4 characters long, or a print offset is no number or outside 0 to the maximum its caption
  // names (printing would leave the paper); raises EConvertError for an offset that is no number,
  // before writing. True once written: the renumbering message when a prefix changed, the closing
  // message, and the end of the program asked for.
  bool Save(const TSysSettingValues& values);

  TSDBTable& Table() const { return *table_; }

 private:
  TSDBTable* table_ = nullptr;
  TSDBQuery* update_ = nullptr;
  TSDBQuery* key_ = nullptr;
  std::string of_no_;                  // the row's key at the first activation (code page 874)
  std::vector<std::string> prefixes_;  // PREFIX1 to PREFIX4 then (code page 874)
  TEditState mode_ = TEditState::kNormal;
};

}  // namespace sdb::app
