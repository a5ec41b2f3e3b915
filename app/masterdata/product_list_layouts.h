// The printed product lists as tables of bands and elements, found by the window's class name:
// the list ("Tfind_product_code"), its export ("Texport_product") and the reorder report
// ("TPoint").  Each is a Letter page with margins of 10 mm; the stock columns, the reorder point
// and the total are run-time texts the window's band handlers set as each row prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/reports/report_tables.h"

namespace sdb::app {

// The table of window class `name`; null when no product list of that name has one.
const TReportTable* FindProductListTable(std::string_view name);
// Every window class with a product list table, in a fixed order.
std::vector<std::string> ProductListTableNames();

}  // namespace sdb::app
