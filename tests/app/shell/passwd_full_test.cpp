// Labels: login
// The login window on a real data file: who logs in at which level and with which menu, the
// employee of the workstation, and the level-1 user editor with its checks and password hashes.
#include "app/shell/passwd_full.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <string>

#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/password_hash.h"
#include "app/shell/shell_messages.h"
#include "engine/access/table.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;
using testing::TFakeMainMenu;
using testing::TFileAccess;

// The title expected while the first user still has the default password. Tests compare the whole
// string, so the leading space and the double spaces count.
const QString kFirstRunTitle = QStringLiteral(" รหัสผ่าน  Login Name : admin    Password : 7192");

// Each test drives a real login window on a data file and checks three places: the window's
// widgets, the shared AppState() and menu double, and the file itself. The file is read through
// file_, a separate access, so a check on it sees what was stored and not what the window's own
// data set holds. The helpers put users in through that same access and log in through the
// widgets.
class LoginWindowTest : public TDataFolderTest {
 protected:
  // The window is never shown here, so its first activation is called by hand. The data folder
  // must exist before this point, because the member initialisers already use data_.
  void SetUp() override { window_.onFirstActivation(); }

  // A user of `level` whose password is `password`, employee `per_no`.
  void AddUser(const std::string& name, const std::string& password, int level,
               const std::string& per_no = "00001") {
    // The password is hashed because login verifies against a hash. The level is an int joined
    // into the statement, while the texts are bound. NAME gets the prefix "คุณ ", which the
    // greeting shows: user "zero" is greeted "Hello คุณ zero".
    file_.Exec("insert into market (USRNAME, PASSWD, NAME, AC1, PER_NO) values (:p1, :p2, :p3, " +
                   std::to_string(level) + ", :p4)",
               {name, HashPassword(password), "คุณ " + name, per_no});
    // The row went in through file_, past the window's own data set, so that set is read again.
    window_.Model().Users().Refresh();
  }
  void LogIn(const QString& name, const QString& password) {
    window_.UserName->setText(name);
    window_.Password->setText(password);
    window_.Login->click();
  }
  // The name is bound, so a user called "a%" is looked up by exactly those characters.
  QString Passwd(const std::string& user) {
    return file_.Value("select passwd from market where usrname = :p1", {user});
  }
  // Looks at the boxes logged since the log was last cleared, and only at their text. An empty log
  // passes.
  bool NoBoxShows(const QString& secret) {
    for (const auto& shown : fakes_.Boxes.Log)
      if (shown.text.contains(secret)) return false;
    return true;
  }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse. The window comes last, so the state reset, the fake services and the menu are there
  // before it is built and still there while it is destroyed.
  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TFakeMainMenu menu_;
  TFileAccess file_{data_.DatabaseFile()};
  Tpasswd_full window_{TDatabaseSettings{data_.DatabaseFile(), 5, true}};
};

TEST_F(LoginWindowTest, NameCaseIgnoredPasswordCaseKeptAndAFailedReloginLogsOut) {
  EXPECT_EQ(window_.windowTitle(), kFirstRunTitle);
  // A leftover value, so the check after the login proves that it was replaced and not just left
  // alone.
  AppState().EmployeeNo = QStringLiteral("stale");
  LogIn(QStringLiteral("ADMIN"), QStringLiteral("7192"));
  EXPECT_EQ(AppState().UserLevel, 1);
  // The whole call list is compared: opening the window must not have called the menu, and one
  // login calls it once.
  EXPECT_EQ(menu_.Calls, std::vector<int>{1});
  EXPECT_EQ(AppState().EmployeeNo, QStringLiteral("00001"));  // the user's, not the last one's
  EXPECT_EQ(window_.Greeting->text(), QStringLiteral("Hello ผู้ดูแลระบบ"));
  EXPECT_EQ(window_.Employee->text(), QStringLiteral("00001 : ผู้ดูแลระบบ"));
  EXPECT_FALSE(window_.Workplace->isHidden());
  EXPECT_FALSE(window_.AdminArea->isHidden());
  // The grid shows no password column, browsing shows no password.
  for (int c = 0; c < window_.UserGrid->model()->columnCount(); ++c)
    EXPECT_NE(window_.UserGrid->model()->headerData(c, Qt::Horizontal).toString(), "PASSWD");
  EXPECT_TRUE(window_.EditPassword->text().isEmpty());

  // The admin is still logged in at level 1 here, so the failed attempt that follows has a level,
  // a menu and an employee to take away.
  AddUser("bob", "Secret", 4);
  LogIn(QStringLiteral("bob"), QStringLiteral("secret"));  // the password's case counts
  EXPECT_EQ(AppState().UserLevel, 0);
  EXPECT_TRUE(AppState().EmployeeNo.isEmpty());
  EXPECT_EQ(menu_.Last(), 0);  // the level-1 menu does not stay
  EXPECT_TRUE(window_.Greeting->text().isEmpty());
  EXPECT_TRUE(window_.Workplace->isHidden());
  EXPECT_TRUE(window_.AdminArea->isHidden());
  window_.WorkplaceClick();  // called anyway: names nobody
  EXPECT_TRUE(AppState().EmployeeNo.isEmpty());
  // With nobody logged in, the call must not ask for the window to close, as a real click after a
  // login does.
  EXPECT_FALSE(window_.CloseRequested());

  LogIn(QStringLiteral("nobody"), QStringLiteral("x"));
  EXPECT_EQ(menu_.Last(), 0);
  LogIn(QStringLiteral("BOB"), QStringLiteral("Secret"));
  EXPECT_EQ(AppState().UserLevel, 4);
  EXPECT_EQ(menu_.Last(), 4);
  EXPECT_TRUE(window_.AdminArea->isHidden());
  window_.AddClick();  // the user editor is level 1's alone, even when called
  window_.EditClick();
  EXPECT_EQ(window_.Model().Mode(), TLoginModel::TEditState::kNormal);
  EXPECT_EQ(window_.Model().Users().State(), TDataSetState::dsBrowse);
  // The log is not cleared in this test, so this covers both failed logins above as well as the
  // refused editor calls.
  EXPECT_TRUE(fakes_.Boxes.Log.empty());  // wrong names and passwords are not announced
}

TEST_F(LoginWindowTest, TheSameUserLoggingInAgainKeepsTheEmployeeAnotherUserBringsItsOwn) {
  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  window_.Workplace->click();
  ASSERT_EQ(AppState().EmployeeNo, QStringLiteral("00001"));
  // The same user, in another case, and the window left without "เข้าที่ทำงาน".
  Tpasswd_full again(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  // SetUp activates window_ only. This second window on the same file shares just the file and
  // AppState() with the first, which is how the employee can carry over.
  again.onFirstActivation();
  again.UserName->setText(QStringLiteral("Admin"));
  again.Password->setText(QStringLiteral("7192"));
  again.Login->click();
  EXPECT_EQ(AppState().UserLevel, 1);
  EXPECT_EQ(AppState().EmployeeNo, QStringLiteral("00001"));
  // Another user works as that user's own employee, never as the last user's.
  file_.Exec("insert into sale (sale_no, sale_name) values ('00002', :p1)", {"สมศรี"});
  // The employee number matches the sale row just added. AddUser refreshes window_, not this
  // second window, which must find the new user all the same.
  AddUser("bob", "Secret", 4, "00002");
  again.UserName->setText(QStringLiteral("bob"));
  again.Password->setText(QStringLiteral("Secret"));
  again.Login->click();
  EXPECT_EQ(AppState().UserLevel, 4);
  EXPECT_EQ(AppState().EmployeeNo, QStringLiteral("00002"));
  // A user whose employee is not on file names nobody.
  AddUser("lost", "pw", 3, "99999");
  // The employee is still "00002" from the login before, so the empty value below shows that it
  // was cleared.
  again.UserName->setText(QStringLiteral("lost"));
  again.Password->setText(QStringLiteral("pw"));
  again.Login->click();
  EXPECT_EQ(AppState().UserLevel, 3);
  EXPECT_TRUE(AppState().EmployeeNo.isEmpty());
}

TEST_F(LoginWindowTest, LevelsOutsideOneToFiveAndAMissingEmployee) {
  AddUser("zero", "pw", 0);
  AddUser("seven", "pw", 7);
  AddUser("lost", "pw", 3, "99999");
  for (const char* name : {"zero", "seven"}) {
    SCOPED_TRACE(name);
    LogIn(QString::fromLatin1(name), QStringLiteral("pw"));
    EXPECT_EQ(AppState().UserLevel, 0);
    EXPECT_EQ(menu_.Last(), 0);
    // The greeting tells this case from a failed login, which leaves it empty: the password was
    // accepted, but levels 0 and 7 both give level 0 and menu 0.
    EXPECT_EQ(window_.Greeting->text(), QStringLiteral("Hello คุณ ") + QString::fromLatin1(name));
    EXPECT_TRUE(window_.AdminArea->isHidden());
  }
  // Checked before the next login, so the single box expected below can only come from the missing
  // employee.
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
  LogIn(QStringLiteral("lost"), QStringLiteral("pw"));
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgNoEmployee)});
  // The missing employee costs the user the workplace button, not the level or the menu.
  EXPECT_EQ(AppState().UserLevel, 3);
  EXPECT_EQ(menu_.Last(), 3);
  EXPECT_TRUE(window_.Employee->text().isEmpty());
  EXPECT_TRUE(window_.Workplace->isHidden());
}

TEST_F(LoginWindowTest, AMistypedPasswordLogsOutTheRightOneBringsTheEmployeeBackLogoutClearsIt) {
  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  window_.Workplace->click();
  EXPECT_EQ(AppState().EmployeeNo, QStringLiteral("00001"));
  EXPECT_TRUE(window_.UserName->text().isEmpty() && window_.Password->text().isEmpty());
  EXPECT_TRUE(window_.CloseRequested());

  Tpasswd_full again(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  again.onFirstActivation();
  again.UserName->setText(QStringLiteral("admin"));
  again.Password->setText(QStringLiteral("wrong"));
  again.Login->click();
  EXPECT_TRUE(AppState().EmployeeNo.isEmpty());  // an attempt clears the last user's employee
  // Only the password is typed again, so this relies on a failed login leaving the name in its
  // field.
  again.Password->setText(QStringLiteral("7192"));
  again.Login->click();
  EXPECT_EQ(AppState().EmployeeNo, QStringLiteral("00001"));  // without "เข้าที่ทำงาน" too
  again.Workplace->click();
  EXPECT_EQ(AppState().EmployeeNo, QStringLiteral("00001"));
  again.LogoutClick();
  EXPECT_TRUE(AppState().EmployeeNo.isEmpty());
  EXPECT_EQ(AppState().UserLevel, 0);
  EXPECT_EQ(menu_.Last(), 0);
}

TEST_F(LoginWindowTest, AddingRefusesPrefixesMismatchesAndAnotherCaseOfAName) {
  const QString before = file_.Value("select count(*) from market");
  // Below level 1 the editor does nothing, even when its handlers are called.
  window_.AddClick();
  EXPECT_EQ(window_.Model().Mode(), TLoginModel::TEditState::kNormal);
  EXPECT_EQ(window_.Model().Users().State(), TDataSetState::dsBrowse);

  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  struct Case {
    const char* user;
    const char* password;
    const char* confirmation;
    QString message;  // empty: no message
  };
  // The first three rows have matching passwords, so only the name can be the reason for the
  // refusal. "adm" is refused because the existing "admin" begins with it. The last row has a free
  // name and fails on "abc" against "abd".
  const Case refused[] = {
      {"", "a", "a", QString()},
      {"adm", "a", "a", QString::fromUtf8(kMsgUsernameTaken)},
      {"admin", "a", "a", QString::fromUtf8(kMsgUsernameTaken)},
      {"newone", "abc", "abd", QString::fromUtf8(kMsgPasswordsDiffer)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.user);
    fakes_.Boxes.Log.clear();
    window_.Add->click();
    window_.EditUserName->setText(QString::fromLatin1(c.user));
    window_.EditPassword->setText(QString::fromLatin1(c.password));
    window_.EditConfirm->setText(QString::fromLatin1(c.confirmation));
    window_.Save->click();
    EXPECT_EQ(fakes_.Boxes.Texts(),
              c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
    // A refusal leaves the editor in add mode with the row still open, so each round has to cancel
    // before the next Add.
    EXPECT_EQ(window_.Model().Mode(), TLoginModel::TEditState::kAdd);
    window_.Cancel->click();
  }
  EXPECT_EQ(file_.Value("select count(*) from market"), before);

  // Letter case counts in the prefix test, but the key refuses a second "admin".
  fakes_.Boxes.Log.clear();
  window_.Add->click();
  window_.EditUserName->setText(QStringLiteral("ADMIN"));
  window_.EditPassword->setText(QStringLiteral("pw"));
  window_.EditConfirm->setText(QStringLiteral("pw"));
  window_.Save->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  // The failed post keeps the new row in insert state. Cancel then drops it, and the count in the
  // file is unchanged.
  EXPECT_EQ(window_.Model().Users().State(), TDataSetState::dsInsert);
  window_.Cancel->click();
  EXPECT_EQ(file_.Value("select count(*) from market"), before);

  // "%" and "_" are characters: "a%" begins no name here.
  window_.Add->click();
  window_.EditUserName->setText(QStringLiteral("a%"));
  window_.EditPassword->setText(QStringLiteral("Pw9"));
  window_.EditConfirm->setText(QStringLiteral("Pw9"));
  // The list index starts at 0 and the level at 1, so index 2 is stored as AC1 = 3.
  window_.Level->setCurrentIndex(2);
  window_.Save->click();
  EXPECT_EQ(window_.Model().Mode(), TLoginModel::TEditState::kNormal);
  EXPECT_TRUE(Passwd("a%").startsWith(QStringLiteral("$argon2id$")));
  EXPECT_EQ(file_.Value("select ac1 from market where usrname = :p1", {"a%"}), "3");
  EXPECT_TRUE(NoBoxShows(QStringLiteral("Pw9")));
  LogIn(QStringLiteral("A%"), QStringLiteral("Pw9"));
  EXPECT_EQ(AppState().UserLevel, 3);

  // A login while a new user is being typed drops the row instead of posting it.
  const QString count = file_.Value("select count(*) from market");
  // The user just logged in has level 3, which cannot use the editor, so the admin has to come
  // back first.
  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  window_.Add->click();
  window_.EditUserName->setText(QStringLiteral("half"));
  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  EXPECT_EQ(window_.Model().Users().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(file_.Value("select count(*) from market"), count);
}

TEST_F(LoginWindowTest, EditingKeepsTheHashUntilANewPasswordAndTheTitleFollows) {
  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  // The editor works on the current row of the user data set, so the cursor is put on the admin
  // first.
  ASSERT_TRUE(window_.Model().Users().Locate("USRNAME", {TSDBValue("admin")}, {}));
  const QString hash = Passwd("admin");
  window_.EditButton->click();
  EXPECT_EQ(window_.EditUserName->text(), QStringLiteral("admin"));
  EXPECT_TRUE(window_.EditPassword->text().isEmpty() && window_.EditConfirm->text().isEmpty());
  // Index 0 is level 1, so the admin keeps the level. Both password fields stay empty, which means
  // the stored hash is kept.
  window_.Level->setCurrentIndex(0);
  window_.Save->click();
  EXPECT_EQ(window_.Model().Mode(), TLoginModel::TEditState::kNormal);
  EXPECT_EQ(Passwd("admin"), hash);
  EXPECT_EQ(window_.windowTitle(), kFirstRunTitle);

  window_.EditButton->click();
  window_.EditPassword->setText(QStringLiteral("n3w-Secret"));
  window_.EditConfirm->setText(QStringLiteral("n3w-Secret"));
  window_.Save->click();
  EXPECT_NE(Passwd("admin"), hash);
  EXPECT_FALSE(Passwd("admin").contains(QStringLiteral("n3w-Secret")));
  EXPECT_EQ(window_.windowTitle(), QStringLiteral(" รหัสผ่าน"));
  EXPECT_TRUE(window_.EditPassword->text().isEmpty());
  EXPECT_TRUE(NoBoxShows(QStringLiteral("n3w-Secret")));

  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  EXPECT_EQ(AppState().UserLevel, 0);
  LogIn(QStringLiteral("admin"), QStringLiteral("n3w-Secret"));
  EXPECT_EQ(AppState().UserLevel, 1);
}

TEST_F(LoginWindowTest, OnlyTheDefaultPasswordIsEverNamedInTheTitle) {
  // A first-run password given by the environment is never shown: while the first user still
  // has the default password that one is named, once it has the given one none is.
  setenv("CLUB_FIRST_PASSWORD", "Quorin-31", 1);
  // Both titles are taken while the variable is set, with the stored hash changed in between. The
  // second call must therefore go by the password now in the file. The variable belongs to the
  // whole process and is removed before the checks, so later tests do not see it.
  const QString with_default = window_.Model().Title();
  file_.Exec("update market set passwd = :p1 where usrname = 'admin'", {HashPassword("Quorin-31")});
  const QString with_given = window_.Model().Title();
  unsetenv("CLUB_FIRST_PASSWORD");
  EXPECT_EQ(with_default, kFirstRunTitle);
  EXPECT_EQ(with_given, QStringLiteral(" รหัสผ่าน"));
  EXPECT_FALSE(with_given.contains(QStringLiteral("Quorin")));
}

TEST_F(LoginWindowTest, AHashMadeWithOtherLimitsIsMadeAgainAtLogin) {
  char weak[crypto_pwhash_STRBYTES];
  // Builds a valid hash of the 5 characters of "Old-1" at libsodium's lowest limits. The call
  // returns 0 on success; on failure the buffer would hold no usable hash, so the test stops
  // there.
  ASSERT_EQ(crypto_pwhash_str(weak, "Old-1", 5, crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN),
            0);
  file_.Exec("insert into market (USRNAME, PASSWD, NAME, AC1, PER_NO) values (:p1, :p2, :p3, 2, "
             ":p4)",
             {"old", weak, "old", "00001"});
  window_.Model().Users().Refresh();
  // Without this the test would prove nothing: the hash must count as outdated before the login.
  ASSERT_TRUE(PasswordNeedsRehash(weak));
  // Login is where the plain password is at hand, which making a new hash needs.
  LogIn(QStringLiteral("old"), QStringLiteral("Old-1"));
  EXPECT_EQ(AppState().UserLevel, 2);
  const QString stored = Passwd("old");
  EXPECT_NE(stored, QString::fromLatin1(weak));
  EXPECT_FALSE(PasswordNeedsRehash(stored.toStdString()));
  EXPECT_TRUE(VerifyPassword(stored.toStdString(), "Old-1"));
}

TEST_F(LoginWindowTest, TheEmployeeSearchFillsTheEmployeeFields) {
  file_.Exec("insert into sale (SALE_NO, SALE_NAME) values (:p1, :p2)", {"00002", "สมชาย"});
  LogIn(QStringLiteral("admin"), QStringLiteral("7192"));
  // This edits the current row, which must be the admin's for the last check to hold.
  window_.EditButton->click();
  window_.Search->click();
  EXPECT_EQ(window_.height(), Tpasswd_full::kSearchHeight);
  // Saving is blocked while the search is open.
  EXPECT_FALSE(window_.Save->isEnabled());
  window_.ByName->click();
  window_.SearchText->setText(QStringLiteral("สม"));
  // Setting the text does not press Enter, so the handler is called directly. "สม" is the
  // beginning of "สมชาย", the employee added above.
  window_.SearchTextEnter();
  window_.CloseSearch->click();
  EXPECT_EQ(window_.height(), Tpasswd_full::kHeight);
  EXPECT_EQ(window_.EmployeeCode->text(), QStringLiteral("00002"));
  EXPECT_EQ(window_.EmployeeName->text(), QStringLiteral("สมชาย"));
  window_.Save->click();
  // The search fills only the fields; the employee number reaches the file with Save.
  EXPECT_EQ(file_.Value("select per_no from market where usrname = :p1", {"admin"}), "00002");
}

}  // namespace
}  // namespace sdb::app
