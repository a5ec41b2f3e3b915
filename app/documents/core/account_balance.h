// The balance of a member's prepaid account (table `bank`): deposits (FG_TRAN "0") minus every
// other row (withdrawals "1", sales "2").  The one routine of the account window, the sales
// window and the printed sales layouts.
//
// Money is exact: a stored AMOUNT (a float in the file) is read as whole ten-thousandths and
// summed as integers.  The code is a parameter: a quote in it finds its rows.
//
// Errors: the engine's pass unchanged.  One thread per connection.
#pragma once

#include <string_view>

#include "app/platform/money.h"

namespace sdb {
class TSDBDatabase;
}

namespace sdb::app {

// The balance of the account `cust_no` (code page 874) through `database`'s connection, in the
// transaction it is in, if any.  Reads the rows of the one account through bank's CUST_NO index.
TCurrency AccountBalance(TSDBDatabase& database, std::string_view cust_no);

}  // namespace sdb::app
