/*
 * Gathers the registration calls of the report modules behind one function, so that a caller needs
 * none of the modules' own headers. A report module whose call is missing from the list is not
 * registered by this function.
 */
#include "app/reports/report_windows.h"

#include "app/reports/best_sale.h"
#include "app/reports/buy_sale_lod.h"
#include "app/reports/buy_sale_time.h"
#include "app/reports/graph_profit.h"
#include "app/reports/pro_report.h"
#include "app/reports/product_budget.h"
#include "app/reports/profit.h"
#include "app/reports/rep_history.h"
#include "app/reports/sale_performance.h"
#include "app/reports/sales_tax.h"
#include "app/reports/stock_card.h"

namespace sdb::app {

void RegisterReportWindows() {
  RegisterStockCardWindow();
  RegisterTaxReportWindows();
  RegisterProfitWindow();
  RegisterBestSaleWindows();
  RegisterProductBudgetWindow();
  RegisterGraphProfitWindow();
  RegisterProReportWindow();
  RegisterBuySaleLodWindow();
  RegisterSaleLinesWindows();
  RegisterHistoryWindows();
  RegisterSalePerformanceWindows();
}

}  // namespace sdb::app
