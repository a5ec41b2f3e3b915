/*
 * Runs the login window, which also holds the administration of users and, inside that, a search
 * for the employee a user belongs to. The handlers only move texts and switch widgets on and off;
 * the login model checks the password, keeps the edit mode and works on the datasets. Control
 * passes from a login to browsing users, from there to adding or editing one, and from editing to
 * the employee search and back. Each step enables just the buttons that fit it, so the button
 * states and the model's mode have to change together.
 */
#include "app/shell/passwd_full.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/platform/handler_guard.h"
#include "app/shell/app_state.h"
#include "engine/access/table.h"

namespace sdb::app {

namespace {

// Room beside the title for the frame's icon and its three buttons.
constexpr int kTitleButtons = 120;

// Returns the widget with its own type, so that one expression can create it, name it and assign
// it to its member.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QPushButton(caption, parent), name);
}

}  // namespace

Tpasswd_full::Tpasswd_full(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("Tpasswd_full"), parent) {
  BeginSetup();
  MakeDatabase("d_pass", settings, "Database1");
  EndSetup();
  // The model is made on the database's alias, so it follows the setup above. It also comes before
  // the widgets, because the grids, the navigator and the search panel are built on its data
  // sources.
  model_ = std::make_unique<TLoginModel>(*this, Alias());
  setWindowTitle(QStringLiteral(" รหัสผ่าน"));

  // Login area.
  auto* login_box = new QWidget(this);
  auto* login_form = new QFormLayout(login_box);
  UserName = Named(new QLineEdit(login_box), "Edit1");
  Password = Named(new QLineEdit(login_box), "Edit2");
  Password->setEchoMode(QLineEdit::Password);
  login_form->addRow(QStringLiteral("Login Name"), UserName);
  login_form->addRow(QStringLiteral("Password"), Password);
  Login = Button(login_box, "BitBtn1", QStringLiteral("Login"));
  Logout = Button(login_box, "BitBtn2", QStringLiteral("Logout"));
  Workplace = Button(login_box, "BitBtn3", QStringLiteral("เข้าที่ทำงาน"));
  auto* login_buttons = new QHBoxLayout;
  login_buttons->addWidget(Login);
  login_buttons->addWidget(Logout);
  login_buttons->addWidget(Workplace);
  login_form->addRow(login_buttons);
  Greeting = Named(new QLabel(login_box), "Label_Hello");
  Employee = Named(new QLabel(login_box), "Label_Employee");
  login_form->addRow(Greeting);
  login_form->addRow(Employee);

  // User administration area.
  AdminArea = Named(new QWidget(this), "Panel_Admin");
  auto* admin = new QGridLayout(AdminArea);
  UserGrid = Named(new QTableView(AdminArea), "DBGrid1");
  users_grid_ =
      new TDatasetTableModel(&model_->UsersSource(), {"USRNAME", "NAME", "AC1", "PER_NO"}, this);
  ShowGrid(*UserGrid, *users_grid_);
  Navigator = Named(new TDbNavigator(&model_->UsersSource(), AdminArea), "DBNavigator1");
  NameField = Named(new QLineEdit(AdminArea), "DBEdit_Name");
  // Never shown: the field carries the user's NAME from the current row to SaveClick, which reads
  // it back along with the visible fields.
  NameField->setVisible(false);
  NameField->setEnabled(false);
  EditUserName = Named(new QLineEdit(AdminArea), "Edit_UserName");
  EditPassword = Named(new QLineEdit(AdminArea), "Edit_Password");
  EditConfirm = Named(new QLineEdit(AdminArea), "Edit_Password2");
  EditPassword->setEchoMode(QLineEdit::Password);
  EditConfirm->setEchoMode(QLineEdit::Password);
  EmployeeCode = Named(new QLineEdit(AdminArea), "Edit_EmployeeNo");
  EmployeeName = Named(new QLineEdit(AdminArea), "Edit_EmployeeName");
  // The employee is not typed in. Both fields are filled from the current user's row or from the
  // employee search.
  EmployeeCode->setReadOnly(true);
  EmployeeName->setReadOnly(true);
  Search = Button(AdminArea, "BitBtn_Search", QStringLiteral("ค้น"));
  Level = Named(new QComboBox(AdminArea), "ComboBox_Level");
  // The position stands for the level: index 0 is level 1 and index 4 is level 5. SaveClick adds
  // one and UsersRowChanged subtracts one, so the items must stay in this order without gaps.
  Level->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                   QStringLiteral("4"), QStringLiteral("5")});
  Level->setToolTip(
      QStringLiteral("1. Admin, 2 ผู้จัดการ, 3.หัวหน้างาน, 4.พนักงาน, "
                     "5 พนักงานหน้า Counter"));
  Add = Button(AdminArea, "BitBtn_Add", QStringLiteral("เพิ่ม"));
  EditButton = Button(AdminArea, "BitBtn_Edit", QStringLiteral("แก้ไข"));
  Save = Button(AdminArea, "BitBtn_Save", QStringLiteral("บันทึก"));
  Cancel = Button(AdminArea, "BitBtn_Cancel", QStringLiteral("ยกเลิก"));
  admin->addWidget(UserGrid, 0, 0, 1, 4);
  admin->addWidget(Navigator, 1, 0, 1, 4);
  admin->addWidget(new QLabel(QStringLiteral("User Name"), AdminArea), 2, 0);
  admin->addWidget(EditUserName, 2, 1);
  admin->addWidget(new QLabel(QStringLiteral("Password"), AdminArea), 3, 0);
  admin->addWidget(EditPassword, 3, 1);
  admin->addWidget(new QLabel(QStringLiteral("Password (อีกครั้ง)"), AdminArea), 4, 0);
  admin->addWidget(EditConfirm, 4, 1);
  admin->addWidget(new QLabel(QStringLiteral("รหัสพนักงาน"), AdminArea), 5, 0);
  admin->addWidget(EmployeeCode, 5, 1);
  admin->addWidget(Search, 5, 2);
  admin->addWidget(new QLabel(QStringLiteral("ชื่อพนักงาน"), AdminArea), 6, 0);
  admin->addWidget(EmployeeName, 6, 1);
  admin->addWidget(Level, 7, 1);
  admin->addWidget(Add, 8, 0);
  admin->addWidget(EditButton, 8, 1);
  admin->addWidget(Save, 8, 2);
  admin->addWidget(Cancel, 8, 3);
  admin->addWidget(NameField, 9, 0);

  // Employee search area.
  SearchArea = new TSearchPanel({.ByCaption = QStringLiteral("ค้นหาโดย"),
                                 .Kinds = {QStringLiteral("รหัส"), QStringLiteral("ชื่อ")},
                                 .Shape = TSearchKindsShape::kRadioRow,
                                 .KindNames = {"RadioCode", "RadioName"},
                                 .GridName = "DBGrid2",
                                 .Buttons = {{"BitBtn_Close", QStringLiteral("ปิด")}}},
                                &model_->EmployeesSource(), this);
  // The indexes follow the order of Kinds above: 0 is the code, 1 the name. The casts depend on
  // the kRadioRow shape, and both pointers are used later without a null check, so the shape and
  // these lines change together.
  ByCode = qobject_cast<QRadioButton*>(SearchArea->KindButton(0));
  ByName = qobject_cast<QRadioButton*>(SearchArea->KindButton(1));
  SearchText = SearchArea->Entry();
  EmployeeGrid = SearchArea->Grid();
  CloseSearch = SearchArea->Button(0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(login_box);
  layout->addWidget(AdminArea);
  layout->addWidget(SearchArea);

  // Reports moves in the users dataset, whether they come from the grid or the navigator, so the
  // fields below the grid follow the current row.
  user_moves_ = new TDataLinkSignals(&model_->UsersSource(), this);
  connect(user_moves_, &TDataLinkSignals::currentRowChanged, this,
          Guarded([this] { UsersRowChanged(); }));
  // Enter only moves the focus along. From the password it lands on the Login button, and the
  // login itself starts when that button is pressed.
  connect(UserName, &QLineEdit::returnPressed, Password, [this] { Password->setFocus(); });
  connect(Password, &QLineEdit::returnPressed, Login, [this] { Login->setFocus(); });
  connect(EditUserName, &QLineEdit::returnPressed, this, [this] { EditPassword->setFocus(); });
  connect(EditPassword, &QLineEdit::returnPressed, this, [this] { EditConfirm->setFocus(); });
  connect(EditConfirm, &QLineEdit::returnPressed, this, [this] { Level->setFocus(); });
  connect(EmployeeName, &QLineEdit::returnPressed, this, [this] { EditUserName->setFocus(); });
  connect(Login, &QPushButton::clicked, this, Guarded([this] { LoginClick(); }));
  connect(Logout, &QPushButton::clicked, this, Guarded([this] { LogoutClick(); }));
  connect(Workplace, &QPushButton::clicked, this, Guarded([this] { WorkplaceClick(); }));
  connect(Add, &QPushButton::clicked, this, Guarded([this] { AddClick(); }));
  connect(EditButton, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
  connect(Save, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(Cancel, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
  connect(Search, &QPushButton::clicked, this, Guarded([this] { SearchClick(); }));
  connect(SearchArea, &TSearchPanel::entered, this, Guarded([this] { SearchTextEnter(); }));
  connect(SearchArea, &TSearchPanel::kindChosen, this, Guarded([this] { SearchByClick(); }));
  connect(SearchArea, &TSearchPanel::buttonClicked, this, Guarded([this] { CloseSearchClick(); }));

  AdminArea->setVisible(false);
  SearchArea->setVisible(false);
  Workplace->setVisible(false);
}

// The grids go before the datasets they read.
Tpasswd_full::~Tpasswd_full() {
  UserGrid->setModel(nullptr);
  SearchArea->SetDataSource(nullptr);
  // Deleted by hand because, as children of this window, they would otherwise go only in the base
  // class's destructor, after FreeComponents has run.
  delete users_grid_;
  delete user_moves_;
  FreeComponents();
}

// The users are opened here and not in the constructor. The title is set before the width is
// worked out, since the width is measured from it.
void Tpasswd_full::FirstActivation() {
  ByCode->setChecked(true);
  Search->setEnabled(false);
  SearchText->clear();
  model_->OpenUsers();
  setWindowTitle(model_->Title());
  // Wide enough for its title (the default login it names) beside the frame's buttons.
  const int title = fontMetrics().horizontalAdvance(windowTitle()) + kTitleButtons;
  // The widest of the three wins: a title of 400 pixels asks for 520 with the room for the
  // buttons, which beats a current width of 450 and a hint of 300.
  ResizeWindow(std::max({width(), sizeHint().width(), title}), kHeight);
  Login->setEnabled(true);
  AdminArea->setVisible(false);
  Greeting->clear();
  Employee->clear();
  Workplace->setVisible(false);
  UserName->setFocus();
}

void Tpasswd_full::LoginClick() {
  ShowLoginResult(model_->Login(UserName->text(), Password->text()));
}

// Only a successful login gets past the switch; the other outcomes return with the three hidden
// parts still hidden.
void Tpasswd_full::ShowLoginResult(TLoginModel::TLoginResult result) {
  // Whatever the outcome, nothing of an earlier login stays usable in the window.
  Workplace->setVisible(false);
  AdminArea->setVisible(false);
  SearchArea->setVisible(false);
  switch (result) {
    case TLoginModel::TLoginResult::kNoSuchUser:
      return;
    case TLoginModel::TLoginResult::kWrongPassword:
      Greeting->clear();
      Employee->clear();
      UserName->setFocus();
      return;
    case TLoginModel::TLoginResult::kLoggedIn:
      break;
  }
  // A login can succeed without a matching employee. The way to the workplace then stays hidden,
  // but the user administration below still depends on the user's rights alone.
  if (!model_->EmployeeFound()) {
    Employee->clear();
    Greeting->clear();
  } else {
    Employee->setText(model_->EmployeeText());
    Logout->setEnabled(true);
    Workplace->setVisible(true);
    Greeting->setText(model_->Greeting());
    Workplace->setFocus();
  }
  AdminArea->setVisible(model_->CanAdminister());
  SetBrowsing();
  Search->setEnabled(false);
  // Showing the area does not move the dataset, so no row signal can be counted on and the fields
  // are filled here.
  UsersRowChanged();
  // The user administration needs more room than the login fields alone.
  if (AdminArea->isVisible()) {
    // The window grows but does not shrink: 500 by 300 with a hint of 450 by 600 becomes 500 by
    // 600.
    const QSize room = size().expandedTo(sizeHint());
    ResizeWindow(room.width(), room.height());
  }
}

void Tpasswd_full::WorkplaceClick() {
  // When the model refuses, the window stays open with its texts as they were. Otherwise the name
  // and password are wiped before the close, so they do not linger in the fields.
  if (!model_->EnterWorkplace()) return;
  UserName->clear();
  Password->clear();
  RequestClose();
}

void Tpasswd_full::LogoutClick() {
  model_->Logout();
  AdminArea->setVisible(false);
  Workplace->setVisible(false);
  Greeting->clear();
  Employee->clear();
  RequestClose();
}

void Tpasswd_full::RequestClose() {
  // Set before the close starts, so whatever CloseWindow runs already sees it.
  close_requested_ = true;
  CloseWindow();
}

// Leaves the employee search button alone, although SetEditing switches it on. Callers that end an
// edit or a login disable it themselves right after this call.
void Tpasswd_full::SetBrowsing() {
  Add->setEnabled(true);
  EditButton->setEnabled(true);
  Save->setEnabled(false);
  Cancel->setEnabled(false);
  Navigator->setEnabled(true);
}

void Tpasswd_full::SetEditing() {
  Add->setEnabled(false);
  EditButton->setEnabled(false);
  Save->setEnabled(true);
  Cancel->setEnabled(true);
  Search->setEnabled(true);
  // The navigator is locked while a user is being added or edited, so its buttons cannot move away
  // from the row being worked on.
  Navigator->setEnabled(false);
}

void Tpasswd_full::AddClick() {
  // The rights are asked for again at the click and do not rest on the area being hidden.
  // EditClick and SearchClick do the same.
  if (!model_->CanAdminister()) return;
  SetEditing();
  model_->Add();
  // Index 4 is level 5, the counter staff in the tooltip, so a new user starts there unless
  // another level is picked.
  Level->setCurrentIndex(4);
  NameField->clear();
  EditUserName->clear();
  EditPassword->clear();
  EditConfirm->clear();
}

void Tpasswd_full::EditClick() {
  if (!model_->CanAdminister()) return;
  TLoginModel::TUserFields fields;
  // The model enters its edit mode first. If it declines, the buttons stay in the browsing state
  // and the fields are untouched.
  if (!model_->Edit(&fields)) return;
  SetEditing();
  NameField->setText(fields.Name);
  EditUserName->setText(fields.UserName);
  EditPassword->clear();  // left empty, the stored password stays
  EditConfirm->clear();
}

// Gathers the whole form and lets the model judge it. Unless the result is kSaved, the handler
// returns early, so the buttons stay in the editing state and the typed texts remain for
// correction.
void Tpasswd_full::SaveClick() {
  TLoginModel::TUserFields fields;
  fields.PerNo = EmployeeCode->text();
  fields.Name = NameField->text();
  fields.UserName = EditUserName->text();
  fields.Password = EditPassword->text();
  fields.Confirmation = EditConfirm->text();
  // The list counts from zero: the third item, index 2, is saved as level 3.
  fields.Level = Level->currentIndex() + 1;
  switch (model_->Save(fields)) {
    case TLoginModel::TSaveResult::kNothing:
    case TLoginModel::TSaveResult::kDuplicateName:
      return;
    case TLoginModel::TSaveResult::kPasswordMismatch:
      EditPassword->setFocus();
      return;
    case TLoginModel::TSaveResult::kSaved:
      break;
  }
  SetBrowsing();
  Search->setEnabled(false);
  EditPassword->clear();
  EditConfirm->clear();
  setWindowTitle(model_->Title());
  // Reloads the fields from the current row. It works only once the model is back in normal mode,
  // because UsersRowChanged returns at once in any other.
  UsersRowChanged();
}

void Tpasswd_full::CancelClick() {
  // If the model does not cancel, the edit goes on and the form keeps its texts. Otherwise the
  // last call puts the current row's values back over what was typed.
  if (!model_->Cancel()) return;
  SetBrowsing();
  Search->setEnabled(false);
  UsersRowChanged();
}

// Copies the current user into the form, both when the dataset moves and when a login, save or
// cancel asks for it. During an add or edit it does nothing, so a row signal cannot overwrite what
// is being typed.
void Tpasswd_full::UsersRowChanged() {
  if (model_->Mode() != TLoginModel::TEditState::kNormal) return;
  // A closed dataset has no row to read, and one in a state other than browse may be partway
  // through a change.
  if (!model_->Users().Active() || model_->Users().State() != TDataSetState::dsBrowse) return;
  const TLoginModel::TUserFields user = model_->CurrentUser();
  EmployeeCode->setText(user.PerNo);
  EmployeeName->setText(model_->EmployeeName(user.PerNo));
  EditUserName->setText(user.UserName);
  NameField->setText(user.Name);
  // The level becomes a list index, so it is checked first: level 1 selects index 0, level 5 index
  // 4.
  if (LevelUpTo(user.Level, 5)) Level->setCurrentIndex(user.Level - 1);
  // A stored password is never shown: both password fields stay empty while browsing.
  EditPassword->clear();
  EditConfirm->clear();
}

// Search is enabled only within an add or edit, which stays open underneath. Save and Cancel are
// switched off until the panel is closed, so the edit cannot end while an employee is still being
// picked.
void Tpasswd_full::SearchClick() {
  if (!model_->CanAdminister()) return;
  ResizeWindow(width(), kSearchHeight);
  SearchArea->setVisible(true);
  Add->setEnabled(false);
  EditButton->setEnabled(false);
  Save->setEnabled(false);
  Cancel->setEnabled(false);
  Navigator->setEnabled(false);
  // The code now in the form is handed over as the starting point of the search.
  model_->OpenEmployeeSearch(EmployeeCode->text());
}

void Tpasswd_full::SearchTextEnter() {
  // One entry serves both kinds of search, and the chosen radio button decides how its text is
  // read. The focus then goes to the close button, which takes the employee over.
  model_->FindEmployee(ByName->isChecked(), SearchText->text());
  CloseSearch->setFocus();
}

void Tpasswd_full::SearchByClick() {
  // A text typed as a code is of no use as a name, so changing the kind starts with an empty
  // entry.
  SearchText->clear();
  SearchText->setFocus();
}

// Goes back to the add or edit that opened the search: Save, Cancel and Search are enabled again,
// while Add, Edit and the navigator stay off until that edit ends.
void Tpasswd_full::CloseSearchClick() {
  ResizeWindow(width(), kHeight);
  Search->setEnabled(true);
  Save->setEnabled(true);
  Cancel->setEnabled(true);
  // The chosen employee goes only into the two read-only fields here. The code reaches the model
  // with the rest of the form in SaveClick.
  const auto [code, name] = model_->CloseEmployeeSearch();
  EmployeeCode->setText(code);
  EmployeeName->setText(name);
  SearchArea->setVisible(false);
}

}  // namespace sdb::app
