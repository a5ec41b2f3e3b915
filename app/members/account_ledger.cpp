/*
 * Converts typed amounts and clock times into stored form and writes one account movement.
 * SaveMovement checks the movement, fills one insert, then lets RetrySave run the transaction
 * around it: insert, balance check for a withdrawal, slip number, commit. Amounts stay whole
 * satang until the insert parameter is set. Refusals and exceptions all end in the returned
 * outcome.
 */
#include "app/members/account_ledger.h"

#include <exception>

#include "app/platform/format.h"
#include "app/platform/save_retry.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {
namespace {

// Components made for one call and freed when it ends, on the connection of `database`.
class TCallComponents : public TSDBComponentOwner {
 public:
  // Only the alias is kept; each component made here finds the connection through that name.
  explicit TCallComponents(TSDBDatabase& database) : alias_(database.DatabaseName()) {}
  ~TCallComponents() { FreeComponents(); }
  TSDBQuery& Query() {
    // The owner keeps the component, so the returned reference holds only until this object is
    // destroyed.
    TSDBQuery& query = Create<TSDBQuery>();
    query.SetDatabaseName(alias_);
    return query;
  }
  TSDBTable& Table(const std::string& name) {
    TSDBTable& table = Create<TSDBTable>();
    table.SetDatabaseName(alias_);
    table.SetTableName(name);
    return table;
  }

 private:
  std::string alias_;
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Works digit by digit on integers, so no binary rounding enters: "-12.5" gives whole 12, fraction
// 5 raised to 50, and -1250 satang.
int64_t ParseTypedAmount(std::string_view text) {
  StrToFloat(text);  // the platform's message for text that is no number at all
  const std::string_view body = Trimmed(text);
  auto not_an_amount = [text] {
    return EConvertError("'" + std::string(text) + "' is not a valid amount");
  };
  size_t i = 0;
  bool negative = false;
  if (i < body.size() && (body[i] == '-' || body[i] == '+')) negative = body[i++] == '-';
  int64_t whole = 0;
  size_t digits = 0;
  for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i, ++digits) {
    // Leaves room for one more digit and two decimals: 9223372036854774 may still take a 9, and
    // with .99 becomes 9223372036854774999 satang, just under INT64_MAX.
    if (whole > (INT64_MAX / 100 - 9) / 10) throw not_an_amount();
    whole = whole * 10 + (body[i] - '0');
  }
  int64_t fraction = 0;
  size_t places = 0;
  if (i < body.size() && body[i] == '.') {
    // Digits past the second are counted but not added, so the check below can refuse "1.005"
    // instead of cutting it short.
    for (++i; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i, ++places)
      if (places < 2) fraction = fraction * 10 + (body[i] - '0');
  }
  // Refuses leftover characters such as the "e2" of "1e2", and a sign or point without any digit.
  if (i != body.size() || places > 2 || digits + places == 0) throw not_an_amount();
  // One decimal means tenths: the 7 of "0.7" must become 70 satang.
  if (places == 1) fraction *= 10;
  const int64_t satang = whole * 100 + fraction;
  return negative ? -satang : satang;
}

// 1900-01-01 06:00 is two days after the epoch plus a quarter day, so it gives 2.25.
double ToDateTimeValue(const QDateTime& time) {
  static const QDate kEpoch(1899, 12, 30);
  const double days = static_cast<double>(kEpoch.daysTo(time.date()));
  const double fraction = time.time().msecsSinceStartOfDay() / 86400000.0;
  return days + fraction;
}

TMovementOutcome SaveMovement(TSDBDatabase& database, const TMovement& movement) {
  TMovementOutcome outcome;
  if (movement.AmountSatang <= 0) {
    outcome.Result = TMovementResult::kInvalidAmount;
    return outcome;
  }
  // A number made only of blanks counts as empty too.
  if (movement.UserNo.find_first_not_of(' ') == std::string::npos) {
    outcome.Result = TMovementResult::kNoEmployee;
    return outcome;
  }
  try {
    TCallComponents components(database);
    TSDBTable& bank = components.Table("bank");
    bank.Open();  // before the transaction: its slip number is this connection's last insert
    TSDBQuery& insert = components.Query();
    for (const char* line :
         {" insert into bank ", " (inv_no,cust_no,tran_date,amount,fg_tran,user_no ) ", " values ",
          " (:pinv_no,:pcust_no,:ptran_date,:pamount,:pfg_tran,:puser_no) "})
      insert.SQL().Add(line);
    insert.ParamByName("pinv_no").SetAsString("");
    insert.ParamByName("pcust_no").SetAsString(movement.CustNo);
    insert.ParamByName("ptran_date").SetAsDateTime(movement.TranDate);
    insert.ParamByName("pamount").SetAsFloat(SatangToDouble(movement.AmountSatang));
    insert.ParamByName("pfg_tran").SetAsString(movement.Kind);
    insert.ParamByName("puser_no").SetAsString(movement.UserNo);

    // The transaction starts inside the lambda, so each try is a complete one; the insert and its
    // parameters are filled once and reused.
    const TMovementResult result = RetrySave(database, [&] {
      database.StartTransaction();
      insert.ExecSQL();
      // The row is already inserted, so the balance includes it: with 500.00 in the account,
      // 600.00 gives -100.00 and is rolled back, while exactly 500.00 leaves zero and is saved. A
      // deposit skips the check.
      if (movement.Kind != "0" && AccountBalance(database, movement.CustNo).ToSatang() < 0) {
        database.Rollback();
        return TMovementResult::kNotEnoughMoney;
      }
      outcome.SlipNo = bank.GetLastAutoincValue("AUTO");
      database.Commit(true);
      return TMovementResult::kSaved;
    });
    if (result != TMovementResult::kSaved) {
      outcome.Result = result;
      // Clears any number an earlier try left behind; only a saved movement carries a slip number.
      outcome.SlipNo = 0;
      return outcome;
    }
    outcome.Result = TMovementResult::kSaved;
  } catch (const ESaveConflict& error) {
    outcome.Result = TMovementResult::kConflict;
    outcome.SlipNo = 0;
    outcome.Error = error.what();
  } catch (const std::exception& error) {
    outcome.Result = TMovementResult::kFailed;
    outcome.SlipNo = 0;
    outcome.Error = error.what();
  }
  return outcome;
}

}  // namespace sdb::app
