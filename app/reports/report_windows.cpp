#include "app/reports/report_windows.h"

#include "app/reports/stock_card.h"

namespace sdb::app {

void RegisterReportWindows() {
  RegisterStockCardWindow();
}

}  // namespace sdb::app
