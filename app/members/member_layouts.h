// The members' printed layouts as tables of bands and elements, found by the class name: the
// register ("TRep_Member"), the expiring members ("TRep_Expire"), the use of services by member
// ("TRep_Use") and by service ("TRep_Accessory"), the statements' two reports
// ("Trep_statement_all.Report1" ... "Trep_statement_acc.Report2"), each a Letter page with
// margins of 10 mm; and the deposit and withdrawal slips ("TPrn_Bill55", "tPrn_Bill3",
// "tPrn_Bill25") and the member cards ("MemberCard1" to "MemberCard3"), whose pages they set
// themselves.  A run-time row whose `text` names a key takes the window's text of that key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/reports/report_tables.h"

namespace sdb::app {

// The table of `name`; null when no member layout of that name has one.
const TReportTable* FindMemberTable(std::string_view name);
// Every name with a member layout table, in a fixed order.
std::vector<std::string> MemberTableNames();

}  // namespace sdb::app
