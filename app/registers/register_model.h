// TRegisterModel: what every register (members, products, suppliers, employees) does the same
// way, without widgets: the list over its table ordered by code, the edit states with the code
// and list position remembered for an edit, the duplicate test of a new code, the refusal of a
// code change while other rows carry the old code, the one statement of a save, the delete, and
// the search by code or name prefix.  A derived model holds what differs: its columns, checks,
// statements and where the list stands after a save.
//
// An update is refused when another workstation changed the row since the edit began: the row
// as read at the edit is compared, inside the save's transaction, with the row as stored; the
// list then shows the stored row and the register leaves "edit".
//
// Every typed value reaches SQL as a parameter (code page 874).  Messages go through
// AppServices().Dialogs.  Components are made on the owner under the window's alias.
// User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/edit_state.h"
#include "app/registers/register_messages.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// A table that may still carry a register's code, and what a row of it means to the user.  `Sql`
// takes the code as the parameter the register names.
struct TCodeHolder {
  const char* Sql;
  const char* Reason;
};

// The parameters of a save's statement, by column (upper case): each bound as "p" + the lower-case
// column name.
struct TRowParams {
  std::map<std::string, std::string> Texts;  // code page 874
  std::map<std::string, double> Numbers;
  std::map<std::string, int> Integers;
};

class TRegisterModel {
 public:
  using TEditState = app::TEditState;
  using TValues = std::map<std::string, QString>;  // by column
  // A row: each column's name and stored text (nullopt: null).
  using TRowImage = std::vector<std::pair<std::string, std::optional<std::string>>>;

  virtual ~TRegisterModel() = default;
  TRegisterModel(const TRegisterModel&) = delete;
  TRegisterModel& operator=(const TRegisterModel&) = delete;

  // The list, opened when it is not, or read again.
  void Open();
  void Refresh();
  TSDBQuery& List() const { return *list_; }
  TSDBDataSource& Source() const { return *source_; }
  bool HasRow() const;
  const std::string& CodeColumn() const { return code_column_; }
  const std::string& NameColumn() const { return name_column_; }

  TEditState State() const { return state_; }
  // True (and "รหัสข้อมูลซ้ำ ..." shown) when a row has `code`.
  virtual bool CodeExists(const QString& code) = 0;
  // Why `code` may not be changed (or deleted, where the register says so): the reason of the
  // first table still carrying it; empty when none does.
  virtual QString CodeInUse(const QString& code) = 0;
  // Deletes the row of `code` (already confirmed) and puts the list on its last row; false, with
  // the reason shown and nothing deleted, where the register refuses it.
  virtual bool Delete(const QString& code) = 0;

  // Positions the list on the first row whose code equals `code` ignoring case, or whose name
  // begins with `name_prefix` (case kept); false (the list where it was) when none does.
  bool FindCode(const QString& code);
  bool FindNamePrefix(const QString& name_prefix);

  // True when `code` can name a photo file of a picture folder: no path separator, no "..".
  static bool PhotoNameSafe(const QString& code);

 protected:
  // The list (" <list_lines> ") named Query1 with its data source, and the work query.
  TRegisterModel(TSDBComponentOwner& owner, const std::string& alias,
                 const std::vector<std::string>& list_lines, std::string code_column,
                 std::string name_column);

  // True when `sql` with `code` bound as `param` finds a row.
  bool RowWith(const std::string& sql, const std::string& param, const QString& code);
  // The reason of the first holder with a row of `code`; empty when none has one.
  QString FirstHolder(const std::vector<TCodeHolder>& holders, const std::string& param,
                      const QString& code);
  // True (and "รหัสข้อมูลซ้ำ ..." shown) when `sql` finds `code`.
  bool Duplicate(const std::string& sql, const std::string& param, const QString& code);
  // In "edit" with `code` other than the remembered one: false, with CodeInUse's reason shown,
  // while the old code is still in use; true otherwise.
  bool ChangeAllowed(const QString& code);
  // Remembers the code and position of the current row and enters "edit".
  void RememberForEdit();
  // The save's one statement: `lines` with `params` bound, and on an update the remembered code
  // as "po" + the lower-case code column.  An update runs in a transaction that first holds the
  // row and compares the columns it writes with the row as read at the edit: when another
  // workstation changed one of them or deleted the row meanwhile, nothing is written,
  // kMsgRowChanged is shown, the list is read again and put on the stored row, the state is
  // "normal" and the answer false.  Every save runs in a transaction made again while another
  // workstation is in the way (RetrySave); throws what the database throws (nothing written),
  // ESaveConflict when every try was refused.
  bool WriteRow(const std::vector<std::string>& lines, const TRowParams& params, bool insert);
  // Inside WriteRow's transaction: holds the remembered row of `table` and answers whether the
  // columns `params` writes are as read at the edit.
  bool RowUnchanged(const std::string& table, const TRowParams& params);
  // `sql` with `code` bound as "p" + the lower-case code column run, the list read again and
  // put on its last row.
  void DeleteRow(const std::string& sql, const QString& code);

  TSDBQuery* list_ = nullptr;
  TSDBDataSource* source_ = nullptr;
  TSDBQuery* work_ = nullptr;  // checks and the statements that write
  TEditState state_ = TEditState::kNormal;
  std::string old_code_;  // code page 874: the key of the update
  int64_t old_position_ = 0;
  TRowImage as_read_;  // the row as read when the edit began

 private:
  std::string code_column_;  // upper case
  std::string name_column_;
  TSDBQuery* check_ = nullptr;  // holds and reads the row an update is about to change
};

}  // namespace sdb::app
