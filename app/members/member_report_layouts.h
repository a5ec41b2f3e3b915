// The members' printed reports as tables of bands and elements, found by the window's class
// name: the register ("TRep_Member"), the expiring members ("TRep_Expire"), the use of services
// by member ("TRep_Use") and by service ("TRep_Accessory"), and the statements' two reports
// ("Trep_statement_all.Report1" ... "Trep_statement_acc.Report2").  Each is a Letter page with
// margins of 10 mm; a run-time row whose `text` names a key takes the window's text of that key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/reports/report_tables.h"

namespace sdb::app {

// The table of `name`; null when no member report of that name has one.
const TReportTable* FindMemberReportTable(std::string_view name);
// Every name with a member report table, in a fixed order.
std::vector<std::string> MemberReportTableNames();

}  // namespace sdb::app
