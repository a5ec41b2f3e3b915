// Labels: accounts
// The ledger of the prepaid accounts on a real data file: the balance over every kind of row,
// typed amounts, and the save of one movement (exact money, refused amounts, overdraft checked
// inside the transaction, the slip number of the row itself).
#include "app/members/account_ledger.h"

#include <gtest/gtest.h>

#include "app/platform/window_database.h"
#include "engine/storage/core/platform_error.h"
#include "tests/app/members/account_test_util.h"

namespace sdb::app {
namespace {

// Runs the ledger functions on a database connection of its own, while rows and counts go through
// the base fixture's file_, so a stored result is checked from outside the connection that wrote
// it.
class AccountLedgerTest : public testing::TAccountsTest {
 protected:
  // Members initialise in declaration order, so owner_ has to stay declared above database_, which
  // is made from it here.
  AccountLedgerTest() : database_(MakeWindowDatabase(owner_, "ledger", Settings())) {}
  ~AccountLedgerTest() override { owner_.FreeComponents(); }

  // Employee and time are fixed, so a result here depends only on member, amount, kind and the
  // rows already stored.
  TMovementOutcome Save(const std::string& cust_no, int64_t satang, const std::string& kind) {
    return SaveMovement(database_, {cust_no, satang, kind, "00007", 45306.5});
  }

  TSDBComponentOwner owner_;
  TSDBDatabase& database_;
};

// For M001 only kind 0 adds: 100.00 - 30.25 - 10.10 - 5.00 = 54.65, or 5465 satang; even the
// unlisted kind 7 subtracts. Quotes in a code are plain data, and a code without rows has balance
// 0.
TEST_F(AccountLedgerTest, BalanceIsDepositsLessEveryOtherKindAndTakesAQuotedCode) {
  AddRow("M001", "100.00", "0");
  AddRow("M001", "30.25", "1");
  AddRow("M001", "10.10", "2");
  AddRow("M001", "5.00", "7");
  AddRow("M002", "1.00", "0");
  AddRow("M'1", "2.50", "0");
  EXPECT_EQ(AccountBalance(database_, "M001").ToSatang(), 5465);
  EXPECT_EQ(AccountBalance(database_, "M'1").ToSatang(), 250);
  EXPECT_EQ(AccountBalance(database_, "M003").ToSatang(), 0);
  EXPECT_EQ(AccountBalance(database_, "' or '1'='1").ToSatang(), 0);
}

// Zero and negative amounts parse here; it is SaveMovement that refuses them. Text that is no
// number gets a different message from a number in an unaccepted form, such as three decimals or
// an exponent.
TEST_F(AccountLedgerTest, TypedAmountsAreDecimalsOfAtMostTwoPlaces) {
  const std::pair<const char*, int64_t> good[] = {
      {"12", 1200}, {"0.7", 70}, {" 1.50 ", 150}, {"-5", -500}, {"0", 0}, {"100.01", 10001}};
  for (const auto& [text, satang] : good) EXPECT_EQ(ParseTypedAmount(text), satang) << text;
  const std::pair<const char*, const char*> bad[] = {
      {"abc", "'abc' is not a valid floating point value"},
      {"", "'' is not a valid floating point value"},
      {"1.005", "'1.005' is not a valid amount"},
      {"1e2", "'1e2' is not a valid amount"}};
  for (const auto& [text, message] : bad) {
    try {
      ParseTypedAmount(text);
      ADD_FAILURE() << text;
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

// 70 + 10 satang gives exactly 80, so withdrawing 81 is refused and withdrawing 80 leaves 0.
TEST_F(AccountLedgerTest, CentsAddUpExactlyAndAnOverdraftIsRolledBack) {
  EXPECT_EQ(Save("M001", 70, "0").Result, TMovementResult::kSaved);
  EXPECT_EQ(Save("M001", 10, "0").Result, TMovementResult::kSaved);
  EXPECT_EQ(Save("M001", 81, "1").Result, TMovementResult::kNotEnoughMoney);
  EXPECT_EQ(Count(), "2");
  // The refused save must have ended its own transaction, as the next save uses the same
  // connection.
  EXPECT_FALSE(database_.IsInTransaction());
  EXPECT_EQ(Save("M001", 80, "1").Result, TMovementResult::kSaved);
  EXPECT_EQ(AccountBalance(database_, "M001").ToSatang(), 0);
  for (int64_t amount : {0, -500}) EXPECT_EQ(Save("M001", amount, "0").Result, TMovementResult::kInvalidAmount);
  // Two deposits and one withdrawal; no refused amount left a row.
  EXPECT_EQ(Count(), "3");
}

TEST_F(AccountLedgerTest, NoMovementIsStoredWithoutItsEmployee) {
  for (const char* user_no : {"", "   "})
    for (const char* kind : {"0", "1"})
      EXPECT_EQ(SaveMovement(database_, {"M001", 100, kind, user_no, 45306.5}).Result,
                TMovementResult::kNoEmployee)
          << "'" << user_no << "' " << kind;
  EXPECT_EQ(Count(), "0");
  EXPECT_FALSE(database_.IsInTransaction());
}

TEST_F(AccountLedgerTest, TheSlipNumberIsTheInsertedRowsOwnDespiteAnotherConnection) {
  AddRow("M002", "5.00", "0");
  const TMovementOutcome mine = Save("M001", 1000, "0");
  ASSERT_EQ(mine.Result, TMovementResult::kSaved);
  // This row takes a higher auto value, so a slip number read as the table's maximum would differ
  // from the one returned.
  AddRow("M002", "7.00", "0");  // a newer deposit of another workstation
  EXPECT_EQ(file_.Value("select auto from bank where cust_no = 'M001'"),
            QString::number(mine.SlipNo));
  EXPECT_NE(file_.Value("select max(auto) from bank"), QString::number(mine.SlipNo));
  EXPECT_EQ(file_.Value("select user_no from bank where cust_no = 'M001'"), QStringLiteral("00007"));
}

}  // namespace
}  // namespace sdb::app
