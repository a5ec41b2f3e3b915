// TLoginModel: the rules of the login window (Tpasswd_full) without its widgets: who logs in,
// at which level, which employee works at the workstation, and the level-1 user editor over
// table `market`.
//
// Passwords: `market.PASSWD` holds a password hash (password_hash.h).  A typed password is
// only ever given to VerifyPassword / HashPassword; no call returns, shows, logs or puts one in
// a message.  A login whose stored hash was made with other limits is hashed again.
//
// Rights: the shared UserLevel is 0 from the start of every login attempt until one succeeds
// with a level of 1 to 5; a failed attempt, or a level outside 1 to 5, puts the main menu into
// its logged-out state (MainMenu(), when there is one).  EmployeeNo is cleared by a failed
// attempt and by logout; a successful login makes it the employee of the user logged in (empty
// when the user's level is outside 1 to 5 or its employee is not on file), so that the window
// closed without "เข้าที่ทำงาน" after a mistyped password still leaves the user's employee
// working; EnterWorkplace sets the same.  The user
// editor works only after a level-1 login in this window while the shared level is still 1: called
// otherwise, its actions do nothing and answer false.
//
// The components (a table over `market`, a second table for look-ups, queries over `sale`)
// are made on the owner (the window) under the window's database alias.  Errors of the engine
// pass unchanged (ESDBException, ESDBEngineError): the window's handler shows them.
// User-interface thread only.
#pragma once

#include <QString>
#include <string>

#include "app/platform/edit_state.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
class TSDBTable;
}  // namespace sdb

namespace sdb::app {

class TLoginModel {
 public:
  using TEditState = app::TEditState;
  enum class TLoginResult { kNoSuchUser, kWrongPassword, kLoggedIn };
  enum class TSaveResult { kNothing, kDuplicateName, kPasswordMismatch, kSaved };

  // The editor's fields.  In edit mode both passwords left empty keep the stored hash.
  struct TUserFields {
    QString PerNo;  // employee code
    QString Name;
    QString UserName;
    QString Password;
    QString Confirmation;
    int Level = 5;  // AC1
  };

  TLoginModel(TSDBComponentOwner& owner, const std::string& alias);

  // Opens the user table (the window's first activation).
  void OpenUsers();
  TSDBTable& Users() const { return *users_; }
  TSDBDataSource& UsersSource() const { return *users_source_; }
  TSDBQuery& Employees() const { return *employees_; }
  TSDBDataSource& EmployeesSource() const { return *employees_source_; }

  // " รหัสผ่าน  Login Name : <user>    Password : <default password>" while the first-run
  // user (FirstRunUser()) still logs in with the built-in default password, else " รหัสผ่าน".
  QString Title();

  // --- Login -------------------------------------------------------------------------------
  // The user found ignoring the case of the name, the password checked as typed.  A missing
  // employee is reported ("ยังไม่ได้กำหนดพนักงาน..."); the menu follows the level either way.
  TLoginResult Login(const QString& user_name, const QString& password);
  // After a successful login: its level (0 when AC1 is outside 1 to 5), whether its employee
  // exists, "<code> : <name>" and "Hello <NAME>" (empty without an employee).
  bool LoggedIn() const { return logged_in_; }
  int Level() const { return level_; }
  bool EmployeeFound() const { return employee_found_; }
  const QString& EmployeeText() const { return employee_text_; }
  const QString& Greeting() const { return greeting_; }
  // The logged-out menu, level 0, no employee.
  void Logout();
  // EmployeeNo := the logged-in user's employee code (as the login set it); false (nothing set)
  // without a login.
  bool EnterWorkplace();

  // --- User editor (level 1) -----------------------------------------------------------------
  bool CanAdminister() const;
  TEditState Mode() const { return mode_; }
  // A new row in insert state, mode "add".
  bool Add();
  // The current row in edit state, mode "edit"; its fields (passwords empty).
  bool Edit(TUserFields* fields = nullptr);
  TSaveResult Save(const TUserFields& fields);
  bool Cancel();
  // The current row's employee code, name, user name and level; the passwords are left empty.
  TUserFields CurrentUser() const;
  // The name of employee `code` ("" when there is none).
  QString EmployeeName(const QString& code);

  // --- Employee search -----------------------------------------------------------------------
  // Opens the employee list at the employee of `per_no` (ignoring case).
  void OpenEmployeeSearch(const QString& per_no);
  // Moves to the first employee whose code (or name) begins with `text`, letter case counting.
  bool FindEmployee(bool by_name, const QString& text);
  // The code and name of the employee the list is at ("" when none), and the list closed.
  std::pair<QString, QString> CloseEmployeeSearch();

 private:
  void ClearLogin();
  bool LocateUser(TSDBTable& table, const QString& user_name);
  bool NameTakenAsPrefix(const QString& user_name);
  // Stores a new hash of `typed` for the current user (found by the login).
  void RehashPassword(const std::string& typed);

  TSDBTable* users_ = nullptr;
  TSDBDataSource* users_source_ = nullptr;
  TSDBTable* lookup_ = nullptr;     // finds users without moving the editor's table
  TSDBQuery* employee_ = nullptr;   // one employee by code
  TSDBQuery* write_ = nullptr;      // the user editor's save and a login's new hash
  TSDBQuery* employees_ = nullptr;  // the search list
  TSDBDataSource* employees_source_ = nullptr;

  bool logged_in_ = false;
  int level_ = 0;
  std::string per_no_;  // the logged-in user's employee code (code page 874)
  bool employee_found_ = false;
  QString employee_text_;
  QString greeting_;
  TEditState mode_ = TEditState::kNormal;
};

}  // namespace sdb::app
