// The prepaid accounts' ledger (table `bank`) without any window: the balance, the typed amount
// and the save of one movement.  The account window, its tests and the second-workstation test
// program all save through SaveMovement, so the rule that two workstations cannot overdraw one
// account is proven on the routine the window runs.
//
// Money is exact: a stored AMOUNT (a float in the file) is read as whole ten-thousandths and
// summed as integers; balances are compared and shown rounded to the satang.
//
// The balance is never stored: deposits (FG_TRAN "0") minus every other row of the account.
//
// Errors: AccountBalance passes engine errors on; ParseTypedAmount raises EConvertError;
// SaveMovement never raises (its outcome says what happened).  User-interface thread of the
// connection's process only.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/documents/core/account_balance.h"
#include "app/platform/money.h"

namespace sdb {
class TSDBDatabase;
}

namespace sdb::app {

// Whole satang of an amount as typed: a decimal with at most two places ("12", "0.7", "-5",
// blanks around allowed).  Text that is no number raises the platform's conversion error
// ("'abc' is not a valid floating point value"); a number with more places, or in another form
// ("1.005", "1e2"), raises EConvertError "'1.005' is not a valid amount".
int64_t ParseTypedAmount(std::string_view text);

// The platform date-time (days since 1899-12-30, the fraction the time of day) of `time`.
double ToDateTimeValue(const QDateTime& time);

// One movement as the account window writes it.
struct TMovement {
  std::string CustNo;  // code page 874
  int64_t AmountSatang = 0;
  std::string Kind;     // FG_TRAN: "0" deposit, "1" withdrawal
  std::string UserNo;   // user_no, code page 874
  double TranDate = 0;  // ToDateTimeValue of the workstation's clock
};

enum class TMovementResult {
  kSaved,
  kInvalidAmount,   // zero or below: nothing written
  kNoEmployee,      // no employee named (UserNo empty): nothing written
  kNotEnoughMoney,  // a withdrawal above the balance seen inside the transaction: rolled back
  kFailed,          // the engine refused: rolled back
  kConflict,        // another workstation was in the way of every try (RetrySave): rolled back
};

struct TMovementOutcome {
  TMovementResult Result = TMovementResult::kFailed;
  int64_t SlipNo = 0;  // the inserted row's AUTO (kSaved)
  std::string Error;   // the engine's text (kFailed, kConflict)
};

// Writes the movement as one transaction of `database` (connected when it is not): the insert,
// then for a withdrawal the balance read again inside the same transaction, whose
// transaction-write lock on `bank` makes the other workstations' writers wait, so the balance
// read includes every movement committed before.  A withdrawal that leaves the balance below
// zero is rolled back.  A movement that names no employee (UserNo empty) is never written.  The
// slip number is the AUTO the insert got on this connection, not another workstation's newer row.
// A transaction another workstation was in the way of is made again (RetrySave).
// REQUIRES: `database` is not in a transaction.
TMovementOutcome SaveMovement(TSDBDatabase& database, const TMovement& movement);

}  // namespace sdb::app
