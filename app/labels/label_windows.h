// The label area's windows for the main menu (Tprint_barcode under "mmprint_barcode") and the
// product register's label pages (SetProductLabelPrinter).
#pragma once

namespace sdb::app {

void RegisterLabelWindows();

}  // namespace sdb::app
