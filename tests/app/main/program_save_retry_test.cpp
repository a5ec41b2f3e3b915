// Labels: program documents accounts login
// A save another workstation is in the way of, through the program as started: another process
// reads the lines' table (or the accounts') under a read lock, so the commit's write lock is
// not had.  Let go while the save waits, the save is made again and stored once with nothing
// shown; held past every try, the clerk is told in Thai that nothing was saved, the window keeps
// what was typed, and the same button saves it once the other has let go.  The user editor's
// save and a login's new password hash are made again the same way.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QLineEdit>
#include <string>

#include "app/documents/mobile.h"
#include "app/platform/save_retry.h"
#include "app/shell/password_hash.h"
#include "engine/platform/timing.h"
#include "tests/app/main/program_mends_fixture.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app::testing {
namespace {

class ProgramSaveRetryTest : public ProgramMendsTest {
 protected:
  ProgramSaveRetryTest()
      : scale_(platform::SleepScale()), waits_([this](int, uint32_t) {
          ++waited_;
          if (on_wait_) on_wait_();
        }) {}
  ~ProgramSaveRetryTest() override { platform::SetSleepScale(scale_); }

  // Another workstation holding a read lock on `table` (the engine's waits for it shortened).
  std::unique_ptr<sdb::testing::CommandChild> Reader(const char* table) {
    platform::SetSleepScale(0.001);
    auto other = std::make_unique<sdb::testing::CommandChild>(0.001);
    other->Ask("db-connect " + DataFile() + " multi");
    EXPECT_EQ(other->Ask(std::string("db-open c ") + table), "ok");
    EXPECT_EQ(other->Ask("db-lock c 1 1"), "true");
    return other;
  }
  // A new sale to M1 in the sales window, its line editor open with P1 x `quantity` typed.
  Tmobile* SaleWithLineTyped(const char* quantity) {
    auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
    if (w == nullptr) return nullptr;
    Press(Find(w, "Panel_Toolbar"), U("เพิ่ม"));
    Type(w->Edit2, "M1");
    Key(w->Edit2, Qt::Key_Return);
    w->ComboSale->setCurrentIndex(0);
    Press(Find(w, "Panel_Toolbar"), U("บันทึก"));
    EXPECT_EQ(w->EditState(), TEditState::kNormal) << Shown();
    w->BitBtn1->click();
    Settle();
    QLineEdit* code = Find<QLineEdit>(w, "MaskEdit1");
    Type(code, "P1");
    Key(code, Qt::Key_Return);
    Type(Find<QLineEdit>(w, "Edit_Qty"), quantity);
    Boxes.TakeTexts();
    return w;
  }
  // The sale's lines, its total and its account row's amount: "lines/sum_total/amount".
  QString Stored(const QString& inv_no) {
    const std::string number = inv_no.toStdString();
    return Value("select count(*) from invoice1 where inv_no = '" + number + "'") + "/" +
           Value("select sum_total from invoice where inv_no = '" + number + "'") + "/" +
           Value("select amount from bank where inv_no = '" + number + "'");
  }

  double scale_;
  int waited_ = 0;
  std::function<void()> on_wait_;
  TScopedSaveRetryWait waits_;
};

TEST_F(ProgramSaveRetryTest, ASaleLineRefusedOnceIsMadeAgainAndStoredOnce) {
  Tmobile* w = SaleWithLineTyped("2");
  ASSERT_NE(w, nullptr);
  const QString number = w->EditInvNo->text();
  auto other = Reader("invoice1");
  on_wait_ = [&] { EXPECT_EQ(other->Ask("db-unlock c 1"), "true"); };
  w->Button2->click();  // ตกลง
  Settle();
  EXPECT_EQ(waited_, 1);
  EXPECT_FALSE(Boxes.TakeTexts().contains(U(kMsgSaveConflict)));
  EXPECT_EQ(Stored(number), "1/200/200");
}

TEST_F(ProgramSaveRetryTest, ASaleLineRefusedEveryTimeIsToldAndKeptForTheNextSave) {
  Tmobile* w = SaleWithLineTyped("3");
  ASSERT_NE(w, nullptr);
  const QString number = w->EditInvNo->text();
  auto other = Reader("invoice1");
  w->Button2->click();  // ตกลง
  Settle();
  EXPECT_EQ(waited_, kSaveTries - 1);
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kMsgSaveConflict)});
  EXPECT_EQ(Stored(number), "0/0/0");
  // The line editor as the clerk left it.
  EXPECT_TRUE(w->LineEditor->isVisible());
  EXPECT_EQ(Find<QLineEdit>(w, "MaskEdit1")->text(), "P1");
  EXPECT_EQ(Find<QLineEdit>(w, "Edit_Qty")->text(), "3");
  // The other lets go: the same button saves it, once.
  EXPECT_EQ(other->Ask("db-unlock c 1"), "true");
  w->Button2->click();
  Settle();
  EXPECT_FALSE(Boxes.TakeTexts().contains(U(kMsgSaveConflict)));
  EXPECT_EQ(Stored(number), "1/300/300");
}

TEST_F(ProgramSaveRetryTest, ADepositRefusedEveryTimeIsToldAndKeptThenSavedOnce) {
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  Press(account, U("ฝาก"));
  auto* amount = Find<QLineEdit>(account, "Edit_Amount");
  Type(amount, "250");
  auto other = Reader("bank");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Boxes.TakeTexts();
  Press(account, U("บันทึก"));
  EXPECT_EQ(waited_, kSaveTries - 1);
  EXPECT_TRUE(Boxes.TakeTexts().contains(U(kMsgSaveConflict)));
  EXPECT_EQ(Value("select count(*) from bank"), "0");
  EXPECT_EQ(amount->text(), "250");
  // Let go while the next save waits after its first refusal: made again, stored once.
  waited_ = 0;
  on_wait_ = [&] { EXPECT_EQ(other->Ask("db-unlock c 1"), "true"); };
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Press(account, U("บันทึก"));
  EXPECT_EQ(waited_, 1);
  EXPECT_FALSE(Boxes.TakeTexts().contains(U(kMsgSaveConflict)));
  EXPECT_EQ(Value("select count(*) from bank"), "1");
  EXPECT_EQ(Value("select amount from bank"), "250");
}

TEST_F(ProgramSaveRetryTest, TheUserEditorsSaveRefusedOnceIsMadeAgain) {
  TMdiChildWindow* login = LoginWindow(U("admin"), U("7192"));
  ASSERT_NE(login, nullptr);
  Press(login, U("แก้ไข"));
  Type(Find<QLineEdit>(login, "Edit_UserName"), "admin2");
  auto other = Reader("market");
  on_wait_ = [&] { EXPECT_EQ(other->Ask("db-unlock c 1"), "true"); };
  Boxes.TakeTexts();
  Press(login, U("บันทึก"));
  EXPECT_EQ(waited_, 1);
  EXPECT_FALSE(Boxes.TakeTexts().contains(U(kMsgSaveConflict)));
  EXPECT_EQ(Value("select count(*) from market"), "1");
  EXPECT_EQ(Value("select usrname from market"), "admin2");
  // The editor is back to browsing, on the user as saved.
  EXPECT_TRUE(Find<QPushButton>(login, "BitBtn_Edit")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(login, "Edit_UserName")->text(), "admin2");
  CloseWindow(login);
}

TEST_F(ProgramSaveRetryTest, ALoginsNewPasswordHashRefusedOnceIsMadeAgain) {
  char weak[crypto_pwhash_STRBYTES];
  ASSERT_EQ(
      crypto_pwhash_str(weak, "Old-1", 5, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
      0);
  AddUser("old", 2, "unused");
  TFileAccess(DataFile()).Exec("update market set passwd = :p1 where usrname = 'old'", {weak});
  auto other = Reader("market");
  on_wait_ = [&] { EXPECT_EQ(other->Ask("db-unlock c 1"), "true"); };
  ASSERT_TRUE(Login(U("old"), U("Old-1")));
  EXPECT_EQ(waited_, 1);
  const std::string stored = Value("select passwd from market where usrname = 'old'").toStdString();
  EXPECT_NE(stored, weak);
  EXPECT_FALSE(PasswordNeedsRehash(stored));
  EXPECT_TRUE(VerifyPassword(stored, "Old-1"));
}

}  // namespace
}  // namespace sdb::app::testing
