#include "app/members/account_windows.h"

#include "app/members/cash_drawer.h"
#include "app/members/ref_tran.h"
#include "app/shell/login_windows.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterAccountWindows() {
  RegisterWindowClass("TRef_Tran", [] { return new TRef_Tran(AppDatabaseSettings()); });
  RegisterWindowClass("TPoke", [] { return new TPoke(AppDatabaseSettings()); });
}

}  // namespace sdb::app
