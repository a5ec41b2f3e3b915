/*
 * Adds up one account's rows through a query that lives only for the call; an account without rows
 * gives zero.
 */
#include "app/documents/core/account_balance.h"

#include <string>

#include "app/documents/core/query_on.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

TCurrency AccountBalance(TSDBDatabase& database, std::string_view cust_no) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  query.SQL().Add(" select amount , fg_tran from bank ");
  query.SQL().Add(" where cust_no = :pcust_no ");
  query.ParamByName("pcust_no").SetAsString(cust_no);
  query.Open();
  int64_t ticks = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    // Converting each row before adding keeps float error from building up: 100.50 in and 20 out
    // is 1005000 - 200000 = 805000 ticks.
    const int64_t amount = TCurrency::FromDouble(query.FieldByName("AMOUNT").AsFloat()).Ticks;
    if (query.FieldByName("FG_TRAN").AsString() == "0")
      ticks += amount;
    else
      ticks -= amount;
  }
  query.Close();
  return TCurrency{ticks};
}

}  // namespace sdb::app
