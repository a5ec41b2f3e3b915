/*
 * Ties the two party windows to their class names; each factory asks for the shared database
 * settings when it runs, not when it is registered.
 */
#include "app/masterdata/party_register_window.h"
#include "app/masterdata/ref_sale_sql.h"
#include "app/masterdata/ref_supply_sql.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterPartyWindows() {
  RegisterWindowClass("TRef_Supply_Sql",
                      [] { return new TRef_Supply_Sql(SharedDatabaseSettings()); });
  RegisterWindowClass("TRef_Sale_Sql", [] { return new TRef_Sale_Sql(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
