#include "app/shell/login_model.h"

#include <optional>
#include <utility>

#include "app/platform/app_services.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/data_file_creator.h"
#include "app/shell/password_hash.h"
#include "app/shell/shell_messages.h"
#include "app/shell/window_registry.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"

namespace sdb::app {

namespace {

QString Text(const TSDBField& field) { return FromCp874(field.AsString()); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

bool ValidLevel(int level) { return LevelUpTo(level, 5); }

void MenuLoggedOut() {
  if (IMainMenu* menu = MainMenu()) menu->ApplyLoggedOut();
}

}  // namespace

TLoginModel::TLoginModel(TSDBComponentOwner& owner, const std::string& alias) {
  users_ = &owner.Create<TSDBTable>();
  users_->SetName("Table1");
  users_->SetDatabaseName(alias);
  users_->SetTableName("market");
  users_source_ = &owner.Create<TSDBDataSource>();
  users_source_->SetDataSet(users_);

  lookup_ = &owner.Create<TSDBTable>();
  lookup_->SetDatabaseName(alias);
  lookup_->SetTableName("market");
  lookup_->SetReadOnly(true);

  employee_ = &owner.Create<TSDBQuery>();
  employee_->SetDatabaseName(alias);
  write_ = &owner.Create<TSDBQuery>();
  write_->SetDatabaseName(alias);

  employees_ = &owner.Create<TSDBQuery>();
  employees_->SetDatabaseName(alias);
  employees_->SetSQL(" select sale_no, sale_name from sale ");
  employees_source_ = &owner.Create<TSDBDataSource>();
  employees_source_->SetDataSet(employees_);
}

void TLoginModel::OpenUsers() { users_->Open(); }

bool TLoginModel::LocateUser(TSDBTable& table, const QString& user_name) {
  if (user_name.isEmpty()) return false;  // an empty name is stored as nothing: no user has it
  TLocateOptions options;
  options.CaseInsensitive = true;
  return table.Locate("USRNAME", {TSDBValue(ToCp874(user_name))}, options);
}

QString TLoginModel::Title() {
  static const QString kTitle = QStringLiteral(" รหัสผ่าน");
  // Only the built-in default password is ever named: a first-run password given by the
  // environment is the club's own secret, and so is any password the user has chosen.
  const std::string default_password = TFirstUser().Password;
  const TFirstUser first = FirstRunUser();
  lookup_->Open();
  bool works = false;
  try {
    const QString name = QString::fromStdString(first.UserName);
    works = FirstUnmappable(name) == std::nullopt && LocateUser(*lookup_, name) &&
            VerifyPassword(lookup_->FieldByName("PASSWD").AsString(), default_password);
  } catch (...) {
    lookup_->Close();
    throw;
  }
  lookup_->Close();
  if (!works) return kTitle;
  return kTitle + QStringLiteral("  Login Name : ") + QString::fromStdString(first.UserName) +
         QStringLiteral("    Password : ") + QString::fromStdString(default_password);
}

void TLoginModel::ClearLogin() {
  logged_in_ = false;
  level_ = 0;
  per_no_.clear();
  employee_found_ = false;
  employee_text_.clear();
  greeting_.clear();
}

TLoginModel::TLoginResult TLoginModel::Login(const QString& user_name, const QString& password) {
  TAppState& state = AppState();
  const QString previous_user = state.UserName;
  const auto nobody = [&state] {
    MenuLoggedOut();
    state.EmployeeNo.clear();
  };
  state.UserLevel = 0;
  state.UserName.clear();
  ClearLogin();
  // A change left open in the editor is dropped, never posted by the search for the user.
  if (users_->State() == TDataSetState::dsEdit || users_->State() == TDataSetState::dsInsert)
    users_->Cancel();
  mode_ = TEditState::kNormal;

  if (FirstUnmappable(user_name) || !LocateUser(*users_, user_name)) {
    nobody();
    return TLoginResult::kNoSuchUser;
  }
  const std::string stored = users_->FieldByName("PASSWD").AsString();
  const std::string typed = Utf8(password);
  if (!VerifyPassword(stored, typed)) {
    nobody();
    return TLoginResult::kWrongPassword;
  }
  if (PasswordNeedsRehash(stored)) {
    RehashPassword(typed);
    LocateUser(*users_, user_name);
  }

  logged_in_ = true;
  state.UserName = Text(users_->FieldByName("USRNAME")).trimmed();
  // The windows opened under another user keep that user's rights and employee: they close as
  // on a logout before this user's menu is shown.
  if (!previous_user.isEmpty() && previous_user.compare(state.UserName, Qt::CaseInsensitive) != 0)
    MenuLoggedOut();
  const int level = users_->FieldByName("AC1").AsInteger();
  level_ = ValidLevel(level) ? level : 0;
  state.UserLevel = level_;
  per_no_ = users_->FieldByName("PER_NO").AsString();

  employee_->SetSQL(" select sale_no, sale_name from sale  where sale_no =:q_sale_no ");
  employee_->ParamByName("q_sale_no").SetAsString(per_no_);
  employee_->Open();
  employee_found_ = !employee_->IsEmpty();
  if (employee_found_) {
    employee_text_ =
        Text(employee_->Fields(0)) + QStringLiteral(" : ") + Text(employee_->Fields(1));
    greeting_ = QStringLiteral("Hello ") + Text(users_->FieldByName("NAME"));
  }
  employee_->Close();
  if (!employee_found_) AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoEmployee));

  if (IMainMenu* menu = MainMenu()) {
    if (level_ != 0)
      menu->ApplyUserLevel(level_);
    else
      menu->ApplyLoggedOut();
  }
  // Who works from now on is the employee of the user logged in, whatever came before (a
  // mistyped password cleared it): every deposit and withdrawal names that employee.  A user
  // without rights, or whose employee is not on file, names none.
  if (level_ != 0 && employee_found_)
    state.EmployeeNo = FromCp874(per_no_);
  else
    state.EmployeeNo.clear();
  mode_ = TEditState::kNormal;
  return TLoginResult::kLoggedIn;
}

void TLoginModel::Logout() {
  MenuLoggedOut();
  AppState().UserLevel = 0;
  AppState().EmployeeNo.clear();
  AppState().UserName.clear();
  ClearLogin();
}

bool TLoginModel::EnterWorkplace() {
  if (!logged_in_) return false;
  AppState().EmployeeNo = FromCp874(per_no_);
  return true;
}

bool TLoginModel::CanAdminister() const {
  return logged_in_ && level_ == 1 && AppState().UserLevel == 1;
}

bool TLoginModel::Add() {
  if (!CanAdminister()) return false;
  users_->Append();
  mode_ = TEditState::kAdd;
  return true;
}

bool TLoginModel::Edit(TUserFields* fields) {
  if (!CanAdminister() || users_->IsEmpty()) return false;
  users_->Edit();
  mode_ = TEditState::kEdit;
  if (fields != nullptr) *fields = CurrentUser();
  return true;
}

bool TLoginModel::NameTakenAsPrefix(const QString& user_name) {
  // A partial key compared as typed: "%" and "_" are characters here, not patterns.
  TLocateOptions options;
  options.PartialKey = true;
  lookup_->Open();
  bool found = false;
  try {
    found = lookup_->Locate("USRNAME", {TSDBValue(ToCp874(user_name))}, options);
  } catch (...) {
    lookup_->Close();
    throw;
  }
  lookup_->Close();
  return found;
}

TLoginModel::TSaveResult TLoginModel::Save(const TUserFields& fields) {
  if (!CanAdminister() || mode_ == TEditState::kNormal) return TSaveResult::kNothing;
  if (fields.UserName.isEmpty()) return TSaveResult::kNothing;
  if (mode_ == TEditState::kAdd && NameTakenAsPrefix(fields.UserName)) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgUsernameTaken));
    return TSaveResult::kDuplicateName;
  }
  if (fields.Password != fields.Confirmation) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgPasswordsDiffer));
    return TSaveResult::kPasswordMismatch;
  }
  // Every text is converted before the row changes, so a refused character writes nothing.
  const std::string per_no = ToCp874(fields.PerNo);
  const std::string name = ToCp874(fields.Name);
  const std::string user_name = ToCp874(fields.UserName);
  const bool keep_hash =
      mode_ == TEditState::kEdit && fields.Password.isEmpty() && fields.Confirmation.isEmpty();
  const std::string hash = keep_hash ? std::string() : HashPassword(Utf8(fields.Password));

  // Written by one statement in a transaction of its own, made again when another workstation
  // is in the way.  The editor lets its row go first (its edit holds the row's lock, which the
  // statement needs) and takes it up again when the save is refused (the name's key, or every
  // try in the way), so the window stays in its mode with what was typed.
  const std::string stored_name = users_->FieldByName("USRNAME").AsString();
  users_->Cancel();
  TSDBQuery& write = *write_;
  write.Close();
  if (mode_ == TEditState::kAdd) {
    std::string columns = "usrname, passwd, name, per_no";
    std::string values = ":pusrname, :ppasswd, :pname, :pper_no";
    for (int n = 1; n <= 30; ++n) {
      columns += ", ac" + std::to_string(n);
      values += n == 1 ? ", :pac1" : ", 0";
    }
    write.SetSQL(" insert into market (" + columns + ") values (" + values + ") ");
  } else {
    write.SetSQL(std::string(" update market set usrname =:pusrname, name =:pname, ") +
                 "per_no =:pper_no, ac1 =:pac1" + (keep_hash ? "" : ", passwd =:ppasswd") +
                 " where usrname =:pold ");
    write.ParamByName("pold").SetAsString(stored_name);
  }
  write.ParamByName("pusrname").SetAsString(user_name);
  write.ParamByName("pname").SetAsString(name);
  write.ParamByName("pper_no").SetAsString(per_no);
  write.ParamByName("pac1").SetAsInteger(ValidLevel(fields.Level) ? fields.Level : 5);
  if (!keep_hash) write.ParamByName("ppasswd").SetAsString(hash);
  try {
    SaveInTransaction(users_->Database(), [&write] { write.ExecSQL(); });
  } catch (...) {
    if (mode_ == TEditState::kAdd) {
      users_->Append();
    } else {
      users_->Locate("USRNAME", {TSDBValue(stored_name)}, {});
      users_->Edit();
    }
    throw;
  }
  mode_ = TEditState::kNormal;
  users_->Refresh();
  LocateUser(*users_, fields.UserName);
  return TSaveResult::kSaved;
}

void TLoginModel::RehashPassword(const std::string& typed) {
  // A stronger hash of the same password: the one stored still verifies, so a save every try
  // of which was refused leaves it for the next login instead of failing this one.
  TSDBQuery& write = *write_;
  write.Close();
  write.SetSQL(" update market set passwd =:ppasswd where usrname =:pusrname ");
  write.ParamByName("ppasswd").SetAsString(HashPassword(typed));
  write.ParamByName("pusrname").SetAsString(users_->FieldByName("USRNAME").AsString());
  try {
    SaveInTransaction(users_->Database(), [&write] { write.ExecSQL(); });
  } catch (const ESaveConflict&) {
    return;
  }
  users_->Refresh();
}

bool TLoginModel::Cancel() {
  if (!CanAdminister()) return false;
  users_->Cancel();
  mode_ = TEditState::kNormal;
  return true;
}

TLoginModel::TUserFields TLoginModel::CurrentUser() const {
  TUserFields fields;
  if (!users_->Active() || users_->IsEmpty()) return fields;
  fields.PerNo = Text(users_->FieldByName("PER_NO"));
  fields.Name = Text(users_->FieldByName("NAME"));
  fields.UserName = Text(users_->FieldByName("USRNAME"));
  fields.Level = users_->FieldByName("AC1").AsInteger();
  return fields;
}

QString TLoginModel::EmployeeName(const QString& code) {
  if (code.isEmpty() || FirstUnmappable(code)) return {};
  employee_->SetSQL("select sale_no, sale_name from sale where sale_no =:q_t_no order by sale_no ");
  employee_->ParamByName("q_t_no").SetAsString(ToCp874(code));
  employee_->Open();
  const QString name = employee_->IsEmpty() ? QString() : Text(employee_->Fields(1));
  employee_->Close();
  return name;
}

void TLoginModel::OpenEmployeeSearch(const QString& per_no) {
  employees_->Open();
  if (per_no.isEmpty() || FirstUnmappable(per_no)) return;
  TLocateOptions options;
  options.CaseInsensitive = true;
  employees_->Locate("sale_no", {TSDBValue(ToCp874(per_no))}, options);
}

bool TLoginModel::FindEmployee(bool by_name, const QString& text) {
  if (!employees_->Active() || FirstUnmappable(text)) return false;
  TLocateOptions options;
  options.PartialKey = true;
  return employees_->Locate(by_name ? "sale_name" : "sale_no", {TSDBValue(ToCp874(text))}, options);
}

std::pair<QString, QString> TLoginModel::CloseEmployeeSearch() {
  std::pair<QString, QString> chosen;
  if (employees_->Active() && !employees_->IsEmpty())
    chosen = {Text(employees_->Fields(0)), Text(employees_->Fields(1))};
  employees_->Close();
  return chosen;
}

}  // namespace sdb::app
