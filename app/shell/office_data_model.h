// TOfficeDataModel: the rules of the business data window (TRef_Office_Sql) without its
// widgets: the business's name, taxpayer number, address and contacts in the settings row.
// The copies the main window took at start-up (AppState: CompanyName and the others) are left
// as they are; printed documents show the new values from the next start.
//
// The components (the read-only query "select * from tovansys", a query for the update) are
// made on the owner under the window's alias.  Engine errors pass unchanged.  User-interface
// thread only.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/edit_state.h"
#include "app/shell/shell_messages.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// The branch number of a tax invoice: five digits, "00000" the head office.
inline constexpr int kBranchDigits = 5;

// The branch number as the window shows it: a stored number of digits padded with zeros to
// five (an empty one is the head office, "00000"); anything else as stored.
QString ShownBranchNo(const QString& stored);
// The branch number to store for `typed` in a column `width` characters wide: five digits, the
// leading zeros that do not fit left off; nullopt when it is not five digits or does not fit.
std::optional<QString> StoredBranchNo(const QString& typed, int width);

// One field of the window and its column.
struct TOfficeField {
  std::string Column;  // column of `tovansys`; the update's parameter is "p" + lower case
  std::string Name;    // the field's objectName
  QString Caption;
  int MaxLength = 0;  // 0: no limit
  bool Visible = true;
};

// The fields in the order Enter moves through them.
const std::vector<TOfficeField>& OfficeFields();

class TOfficeDataModel {
 public:
  // The business data is only edited in place: kNormal or kEdit.
  using TEditState = app::TEditState;
  using TValues = std::map<std::string, QString>;  // by column

  TOfficeDataModel(TSDBComponentOwner& owner, const std::string& alias);

  // Opens the query (at once, when the window is made).
  void Open();
  void Refresh();
  // The fields' texts from the current row.
  TValues Read() const;
  TSDBDataSource& Source() const { return *source_; }

  TEditState Mode() const { return mode_; }
  // Mode "edit"; remembers the row's OF_NO, the key of the update.
  void BeginEdit();
  void CancelEdit() { mode_ = TEditState::kNormal; }
  // False (message shown, nothing written) when the name is empty or only blanks, or, in mode
  // "edit", the branch number is not five digits (or does not fit an older file).  Otherwise
  // the update in mode "edit": the name trimmed, every other field as shown; then the row read
  // again and mode "normal".
  bool Save(const TValues& values);

 private:
  TSDBQuery* query_ = nullptr;
  TSDBDataSource* source_ = nullptr;
  TSDBQuery* update_ = nullptr;
  std::string old_of_no_;  // code page 874
  TEditState mode_ = TEditState::kNormal;
};

}  // namespace sdb::app
