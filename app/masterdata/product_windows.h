// The product windows of the master data, registered for the main menu: the product register,
// the product list, the reorder report, the export, the quick-sale buttons and the price levels.
#pragma once

namespace sdb::app {

void RegisterMasterdataWindows();

}  // namespace sdb::app
