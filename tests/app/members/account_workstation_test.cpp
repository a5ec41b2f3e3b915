// Labels: accounts multiuser
// Two workstations on one account, as real processes: concurrent withdrawals never overdraw
// it; a save that cannot have `bank` at any of its tries writes nothing, tells so and stays in
// "add"; one refused once is made again and stored once.
#include <signal.h>

#include <gtest/gtest.h>

#include "app/members/account_ledger.h"
#include "app/members/ref_tran.h"
#include "app/platform/save_retry.h"
#include "app/registers/register_messages.h"
#include "engine/platform/timing.h"
#include "tests/app/members/account_test_util.h"
#include "tests/app/platform/child_workstation.h"

namespace sdb::app {
namespace {

// The account tests' child program as a second workstation.
class Workstation : public testing::TChildWorkstation {
 public:
  explicit Workstation(std::vector<std::string> args)
      : TChildWorkstation(SDB_ACCOUNT_TEST_CHILD, std::move(args)) {}
};

class AccountWorkstationTest : public testing::TAccountsTest {
 protected:
  // A deposit window (TransKind "0") activated, in "add" with 10 typed and the save's question
  // to be answered yes.
  void StartDepositOfTen(TRef_Tran& window) {
    ASSERT_TRUE(window.onFirstActivation());
    window.StartButton->click();
    window.AmountEdit->setText(QStringLiteral("10"));
    fakes_.Boxes.Answers = {TMsgAnswer::kYes};
  }
};

TEST_F(AccountWorkstationTest, TwoWorkstationsWithdrawingNeverOverdrawTheAccount) {
  AddRow("M001", "100.00", "0");
  Workstation a({data_.DatabaseFile(), "0.1", "withdraw", "M001", "60"});
  Workstation b({data_.DatabaseFile(), "0.1", "withdraw", "M001", "60"});
  a.Send("go");
  b.Send("go");
  const std::string ra = a.ReadLine();
  const std::string rb = b.ReadLine();
  int saved_a = 0, refused_a = 0, saved_b = 0, refused_b = 0;
  ASSERT_EQ(std::sscanf(ra.c_str(), "%d %d", &saved_a, &refused_a), 2) << ra;
  ASSERT_EQ(std::sscanf(rb.c_str(), "%d %d", &saved_b, &refused_b), 2) << rb;
  EXPECT_EQ(saved_a + saved_b, 100);
  EXPECT_EQ(refused_a + refused_b, 20);
  EXPECT_EQ(Count("where fg_tran = '1'"), "100");
  TSDBComponentOwner owner;
  TSDBDatabase& database = MakeWindowDatabase(owner, "check", Settings());
  EXPECT_EQ(AccountBalance(database, "M001").ToSatang(), 0);
  owner.FreeComponents();
}

// The other workstation holds `bank` past every try of the save: the Thai message that nothing
// was saved, the window still in "add" with the amount typed; once it lets go the same save goes
// through.
TEST_F(AccountWorkstationTest, ASaveRefusedTheLockWritesNothingAndStaysInAdd) {
  Workstation holder({data_.DatabaseFile(), "1", "hold", "M002"});
  ASSERT_EQ(holder.ReadLine(), "held");
  const double scale = platform::SleepScale();
  platform::SetSleepScale(0.002);  // the engine's tries, shortened
  int waits = 0;
  TScopedSaveRetryWait counted([&](int, uint32_t) { ++waits; });
  AppState().TransKind = QStringLiteral("0");
  TRef_Tran window(Settings());
  ASSERT_NO_FATAL_FAILURE(StartDepositOfTen(window));
  window.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kMsgSaveConflict));
  EXPECT_EQ(waits, kSaveTries - 1);
  EXPECT_EQ(window.EditState(), TRef_Tran::TEditState::kAdd);
  EXPECT_EQ(window.AmountEdit->text(), QStringLiteral("10"));

  holder.Send("release");
  ASSERT_EQ(holder.ReadLine(), "released");
  EXPECT_EQ(Count(), "0");
  fakes_.Boxes.Answers = {TMsgAnswer::kYes};
  window.SaveButton->click();
  EXPECT_EQ(window.EditState(), TRef_Tran::TEditState::kNormal);
  EXPECT_EQ(Count(), "1");
  platform::SetSleepScale(scale);
}

// The other workstation lets go while the save waits after its first refusal: the deposit is
// made again and stored once, no message.
TEST_F(AccountWorkstationTest, ASaveRefusedOnceIsMadeAgainAndStoredOnce) {
  Workstation holder({data_.DatabaseFile(), "1", "hold", "M002"});
  ASSERT_EQ(holder.ReadLine(), "held");
  const double scale = platform::SleepScale();
  platform::SetSleepScale(0.002);
  int waits = 0;
  TScopedSaveRetryWait release([&](int, uint32_t) {
    if (++waits != 1) return;
    holder.Send("release");
    EXPECT_EQ(holder.ReadLine(), "released");
  });
  AppState().TransKind = QStringLiteral("0");
  TRef_Tran window(Settings());
  ASSERT_NO_FATAL_FAILURE(StartDepositOfTen(window));
  const size_t shown = fakes_.Boxes.Texts().size();
  window.SaveButton->click();
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(window.EditState(), TRef_Tran::TEditState::kNormal);
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(Count("where amount = 10"), "1");
  for (size_t i = shown; i < fakes_.Boxes.Texts().size(); ++i)
    EXPECT_NE(fakes_.Boxes.Texts()[i], QString::fromUtf8(kMsgSaveConflict));
  platform::SetSleepScale(scale);
}

}  // namespace
}  // namespace sdb::app
