/*
 * Hooks the label code into the program: the tool window gets a factory under its class name, and
 * the product register's printer hook gets PrintProductLabels, its bool result dropped.
 */
#include "app/labels/label_windows.h"

#include "app/labels/print_barcode.h"
#include "app/labels/product_labels.h"
#include "app/masterdata/product_label_source.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterLabelWindows() {
  RegisterWindowClass("Tprint_barcode",
                      [] { return new Tprint_barcode(SharedDatabaseSettings()); });
  SetProductLabelPrinter(
      [](int kind, IProductLabelSource& source) { PrintProductLabels(kind, source); });
}

}  // namespace sdb::app
