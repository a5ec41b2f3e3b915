// Labels: accounts
// The account window on a real data file: captions by the kind it was opened with, a deposit
// written with that kind whatever TransKind became, the employee and the clock's time; typed
// amounts that write nothing; the withdrawal limit; a failing slip or drawer after the commit;
// the reprint list; the pick hand-back only to the target installed at creation.
#include "app/members/ref_tran.h"

#include <gtest/gtest.h>

#include "app/members/member_messages.h"
#include "app/registers/party_pick_target.h"
#include "app/registers/register_messages.h"
#include "tests/app/members/account_test_util.h"

namespace sdb::app {
namespace {

// Records deposits and withdrawals through TRef_Tran and checks the rows of the bank table, the
// messages and the printed slips. Open() puts the kind, "0" for a deposit or "1" for a withdrawal,
// into AppState() and then makes the window, which keeps that kind for its lifetime. Record()
// starts an entry if none is open, types the amount and saves. A saved entry returns the window to
// kNormal and a refused one leaves it in kAdd. AppState() is shared by all windows, so several
// tests change it after Open() to see which values the window copied.
class RefTranTest : public testing::TAccountsTest {
 protected:
  // The kind has to be set before the constructor runs. onFirstActivation() is called directly, as
  // no event loop shows the window here.
  std::unique_ptr<TRef_Tran> Open(const char* kind) {
    AppState().TransKind = QString::fromLatin1(kind);
    auto window = std::make_unique<TRef_Tran>(Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Start, type, save (answering the confirmation with `answer`).
  void Record(TRef_Tran& window, const QString& amount, TMsgAnswer answer = TMsgAnswer::kYes) {
    // After a refused save the entry is still open, so a second Record() types over it instead of
    // pressing Start again.
    if (window.EditState() == TRef_Tran::TEditState::kNormal) window.StartButton->click();
    window.AmountEdit->setText(amount);
    fakes_.Boxes.Answers = {answer};
    // Emptied just before the save, so the boxes a test then reads belong to this attempt alone.
    fakes_.Boxes.Log.clear();
    window.SaveButton->click();
  }
};

TEST_F(RefTranTest, ADepositKeepsTheKindItWasOpenedWithTheEmployeeAndTheClock) {
  auto window = Open("0");
  EXPECT_EQ(window->windowTitle(), QStringLiteral("การฝากเงิน"));
  EXPECT_EQ(window->StartButton->text(), QStringLiteral("ฝาก"));
  EXPECT_EQ(window->ReprintButton->text(), QStringLiteral("พิมพ์ใบฝากฉุกเฉิน"));
  EXPECT_EQ(window->CustNoEdit->text(), QStringLiteral("M001"));
  EXPECT_EQ(window->BalanceLabel->text(), QStringLiteral("0.00"));
  EXPECT_FALSE(window->SaveButton->isEnabled());

  AppState().TransKind = QStringLiteral("2");  // the sales window opened meanwhile
  // The clock moves on after the window was opened, so the row must carry the time of the save,
  // 09:15:30 on 1 March 2025. It is stored with the Gregorian year, although the screen shows
  // Buddhist dates.
  fakes_.Clock.Time = QDateTime(QDate(2025, 3, 1), QTime(9, 15, 30));
  Record(*window, QStringLiteral("1234.5"));
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgConfirmTransaction)});
  EXPECT_EQ(window->EditState(), TRef_Tran::TEditState::kNormal);
  EXPECT_EQ(Count("where fg_tran = '0' and cust_no = 'M001' and user_no = '00007'"), "1");
  EXPECT_EQ(file_.Value("select inv_no from bank"), QString());
  EXPECT_EQ(file_.Value("select tran_date from bank"), QStringLiteral("2025-03-01 09:15:30"));
  // The slip number the window remembers is the auto value of the new row, which ties the slip to
  // its movement.
  EXPECT_EQ(file_.Value("select auto from bank"), QString::number(window->LastSlipNo()));
  EXPECT_EQ(window->BalanceLabel->text(), QStringLiteral("1,234.50"));
  // After the save the amount is reset and locked until Start is pressed again, so a second click
  // on Save cannot book the same sum twice.
  EXPECT_EQ(window->AmountEdit->text(), QStringLiteral("0.00"));
  EXPECT_TRUE(window->AmountEdit->isReadOnly());
}

// Nobody logged in (after a logout) makes no movement: it would name no employee.
TEST_F(RefTranTest, NobodyLoggedInSavesNoMovement) {
  auto window = Open("0");
  // The login is cleared after the window was opened, so the check has to be made at the save and
  // not only on opening.
  AppState().UserLevel = 0;
  AppState().EmployeeNo.clear();
  Record(*window, QStringLiteral("100"));
  // The login message is the only box: the save stops before it asks for confirmation.
  EXPECT_EQ(fakes_.Boxes.Texts(),
            std::vector<QString>{QString::fromUtf8(kMsgLoginFirst)});
  EXPECT_EQ(Count(), "0");
}

TEST_F(RefTranTest, AmountsThatAreNoPositiveTwoPlaceNumberWriteNothing) {
  auto window = Open("0");
  // One entry for each reason to refuse: no number, three decimals, zero and a negative sum. Since
  // 1.005 is refused, an amount is not rounded to two places behind the user's back.
  for (const char* text : {"abc", "1.005", "0", "-5"}) {
    Record(*window, QString::fromLatin1(text));
    ASSERT_EQ(fakes_.Boxes.Log.size(), 1u) << text;  // its message, no confirmation
    EXPECT_NE(fakes_.Boxes.Log[0].text, QString::fromUtf8(kMsgConfirmTransaction));
    EXPECT_EQ(window->EditState(), TRef_Tran::TEditState::kAdd) << text;
  }
  EXPECT_EQ(Count(), "0");
  fakes_.Boxes.Log.clear();
  // The entry refused last is still open, and Cancel is what brings the window back to kNormal.
  window->CancelButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgCancelled)});
  EXPECT_EQ(window->EditState(), TRef_Tran::TEditState::kNormal);
}

TEST_F(RefTranTest, AWithdrawalUpToTheBalanceAndNotACentMore) {
  // A deposit of 100.00 gives the balance that the withdrawals are measured against.
  AddRow("M001", "100.00", "0");
  auto window = Open("1");
  EXPECT_EQ(window->StartButton->text(), QStringLiteral("ถอน"));
  EXPECT_EQ(window->BalanceLabel->text(), QStringLiteral("100.00"));
  // One hundredth above the balance is refused before any confirmation, and the entry stays open
  // for a correction.
  Record(*window, QStringLiteral("100.01"));
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgAmountShort)});
  EXPECT_EQ(window->EditState(), TRef_Tran::TEditState::kAdd);
  Record(*window, QStringLiteral("100"), TMsgAnswer::kNo);
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kMsgCancelled));
  // The one row is the deposit planted above; answering No wrote nothing.
  EXPECT_EQ(Count(), "1");
  // A sum equal to the balance is allowed, which brings it to exactly 0.00.
  Record(*window, QStringLiteral("100.00"));
  EXPECT_EQ(Count("where fg_tran = '1'"), "1");
  EXPECT_EQ(window->BalanceLabel->text(), QStringLiteral("0.00"));
}

TEST_F(RefTranTest, AFailingDrawerOrSlipAfterTheCommitReportsItselfAndLeavesOneRow) {
  AppState().OpenCashAuto = QStringLiteral("1");
  AppState().ComPort = QStringLiteral("3");
  AppState().PrintView = QStringLiteral("1");
  AppState().PrintLogo = QStringLiteral("1");  // and no logo.bmp
  // ComPort "3" is opened under the name COM3, which the fake refuses, so the drawer fails after
  // the row is already written.
  fakes_.SerialPorts.Refused = {QStringLiteral("COM3")};
  auto window = Open("0");
  Record(*window, QStringLiteral("50"));
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(window->EditState(), TRef_Tran::TEditState::kNormal);
  const auto texts = fakes_.Boxes.Texts();
  // The drawer's error does not keep the slip from being tried, so both errors follow the
  // confirmation.
  ASSERT_EQ(texts.size(), 3u);  // confirmation, the port's error, the logo's error
  EXPECT_TRUE(texts[2].contains(QStringLiteral("logo.bmp")));
  // No message may say that saving failed, as the user would then enter the same deposit a second
  // time.
  for (const QString& text : texts) EXPECT_FALSE(text.contains(QStringLiteral("ไม่สามารถบันทึก")));
  // The missing logo stops the slip before it reaches the output.
  EXPECT_TRUE(sink_.Runs.empty());
}

TEST_F(RefTranTest, AutomaticDrawerOnPortZeroIsSilentAndTheButtonSaysSo) {
  AppState().OpenCashAuto = QStringLiteral("1");
  auto window = Open("0");
  Record(*window, QStringLiteral("5"));
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);  // the confirmation only
  fakes_.Boxes.Log.clear();
  // What the automatic opening passes over in silence is reported when the user asks for the
  // drawer with the button.
  window->DrawerButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgNoCashDrawer)});
  EXPECT_TRUE(fakes_.SerialPorts.Ports.empty());
}

TEST_F(RefTranTest, TheReprintListShowsTheWindowsKindOldestFirst) {
  AddRow("M002", "1.00", "1");
  AddRow("M001", "9.00", "0");
  AddRow("M001", "2.00", "1");
  // Each amount occurs once, so it can serve as the key for giving a row its date.
  file_.Exec("update bank set tran_date = '02/01/2025' where amount = 1");
  file_.Exec("update bank set tran_date = '01/01/2025' where amount = 2");
  AddRow("M001", "1000.00", "1");
  // Same day as the 2.00 row but with a time, so it sorts after it. The expected order is 2.00,
  // 1,000.00, 1.00, unlike the order of insertion.
  file_.Exec("update bank set tran_date = '01/01/2025 08:46:10' where amount = 1000");
  AppState().PrintView = QStringLiteral("0");
  auto window = Open("1");
  window->ReprintButton->click();
  EXPECT_TRUE(window->Toolbar->isHidden());
  // Three of the four rows are withdrawals; the deposit of 9.00 is left out.
  EXPECT_EQ(window->ReprintList().RecordCount(), 3);
  // The list reads as every date and amount of the program: Buddhist era, two decimals.
  const QAbstractItemModel* grid = window->ReprintGrid->model();
  ASSERT_EQ(grid->rowCount(), 3);
  // 2025 + 543 = 2568. The 1,000.00 row shows its date in the same form, without the time.
  EXPECT_EQ(grid->index(0, 3).data().toString(), QStringLiteral("01/01/2568"));
  EXPECT_EQ(grid->index(0, 4).data().toString(), QStringLiteral("2.00"));
  EXPECT_EQ(grid->index(1, 3).data().toString(), QStringLiteral("01/01/2568"));
  EXPECT_EQ(grid->index(1, 4).data().toString(), QStringLiteral("1,000.00"));
  EXPECT_EQ(FromCp874(window->ReprintList().FieldByName("CUST_NO").AsString()), QStringLiteral("M001"));
  window->ReprintPrintButton->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // PrintView "0" sends the slip to the preview.
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  EXPECT_EQ(window->CustNoEdit->text(), QStringLiteral("M001"));
  // Printing also closes the list and brings the toolbar back.
  EXPECT_FALSE(window->Toolbar->isHidden());

  // A second window, made later and showing another account, leaves the first one's slip alone.
  auto second = Open("1");
  second->Accounts().Last();
  EXPECT_EQ(second->CustNoEdit->text(), QStringLiteral("M002"));
  window->ReprintButton->click();
  window->ReprintPrintButton->click();
  ASSERT_EQ(sink_.Runs.size(), 2u);
  EXPECT_EQ(sink_.Runs[1].Pages.AllTexts("AccountName"), std::vector<QString>{QStringLiteral("สมชาย ใจดี")});
  // Opening the list again starts at its oldest row, so the slip is once more the one for 2.00.
  EXPECT_EQ(sink_.Runs[1].Pages.AllTexts("Amount"), std::vector<QString>{QStringLiteral("2.00")});
}

TEST_F(RefTranTest, SearchAndEnterFindTheAccountAndAnEmptyListSavesNothing) {
  auto window = Open("0");
  window->SearchButton->click();
  EXPECT_TRUE(window->Toolbar->isHidden());
  EXPECT_TRUE(window->SearchByName->isChecked());
  window->SearchEdit->setText(QStringLiteral("สมห"));
  window->SearchOkButton->click();
  EXPECT_EQ(window->CustNoEdit->text(), QStringLiteral("M002"));
  EXPECT_FALSE(window->Toolbar->isHidden());
  window->SearchButton->click();
  window->SearchByNo->setChecked(true);
  // The account number is found regardless of case: m001 gives M001.
  window->SearchEdit->setText(QStringLiteral("m001"));
  window->SearchOkButton->click();
  EXPECT_EQ(window->CustNoEdit->text(), QStringLiteral("M001"));
  // The apostrophe must be treated as part of the number; the result is the plain not-found
  // message and no database error.
  window->CustNoEdit->setText(QStringLiteral("X'9"));
  window->CustNoReturn();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgSearchNotFound)});

  file_.Exec("delete from customer");
  auto empty = Open("0");
  EXPECT_EQ(empty->CustNoEdit->text(), QString());
  Record(*empty, QStringLiteral("10"));
  // Without an account Start opens no entry, so the window is still in kNormal and Save has
  // nothing to write.
  EXPECT_EQ(empty->EditState(), TRef_Tran::TEditState::kNormal);
  EXPECT_EQ(Count(), "0");
}

class FakeTarget : public IPartyPickTarget {
 public:
  void TakeParty(const TPickedParty& party) override { Taken.push_back(party.CustNo); }
  void UpdateDueDate() override { ++DueDates; }
  std::vector<std::string> Taken;
  int DueDates = 0;
};

TEST_F(RefTranTest, APickHandsBackOnlyToTheTargetOfItsCreation) {
  FakeTarget target;
  // Target and mode are both installed before Open(), because the window takes its own copy of
  // them when it is made.
  SetMemberPickTarget(&target);
  AppState().MemberPickMode = QStringLiteral("1");
  auto window = Open("0");
  EXPECT_EQ(window->CloseButton->text(), QStringLiteral("กลับใช้ข้อมูลนี้"));
  AppState().MemberPickMode = QStringLiteral("0");  // changed meanwhile: the copy holds
  window->CloseClick();
  EXPECT_EQ(target.Taken, std::vector<std::string>{"M001"});
  EXPECT_EQ(target.DueDates, 1);

  AppState().MemberPickMode = QStringLiteral("1");
  auto second = Open("0");
  // Also leaves no pointer to the local target registered when the test ends.
  SetMemberPickTarget(nullptr);  // the sales window closed
  second->CloseClick();
  // Still the one party from the first window; the second handed over nothing, yet its closing
  // resets the mode.
  EXPECT_EQ(target.Taken.size(), 1u);
  EXPECT_EQ(AppState().MemberPickMode, QStringLiteral("0"));
}

}  // namespace
}  // namespace sdb::app
