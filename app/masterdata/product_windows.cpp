/*
 * Ties window class names to factories, so that a window can be created from its name alone. Each
 * factory asks for the shared database settings when it is called, not when it is registered. It
 * hands back a new window through a plain pointer, and each call makes another one.
 */
#include "app/masterdata/product_windows.h"

#include "app/masterdata/export_product.h"
#include "app/masterdata/find_product.h"
#include "app/masterdata/fscale.h"
#include "app/masterdata/ref_declare.h"
#include "app/masterdata/ref_part_sql.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

// Has to run before any of these names is looked up. The product list, reorder and export names
// are also the keys of their print tables in product_list_layouts.cpp, so a renamed class needs
// both places changed.
void RegisterMasterdataWindows() {
  RegisterWindowClass("TRef_Part_Sql", [] { return new TRef_Part_Sql(SharedDatabaseSettings()); });
  RegisterWindowClass("Tfind_product_code",
                      [] { return new Tfind_product_code(SharedDatabaseSettings()); });
  RegisterWindowClass("TPoint", [] { return new TPoint(SharedDatabaseSettings()); });
  RegisterWindowClass("Texport_product",
                      [] { return new Texport_product(SharedDatabaseSettings()); });
  RegisterWindowClass("TRef_declare", [] { return new TRef_declare(SharedDatabaseSettings()); });
  RegisterWindowClass("Tfscale", [] { return new Tfscale(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
