// Every window class the program has built, registered for the main menu.  An area of the
// program adds its registration call here.
#include "app/members/ref_cust_sql.h"
#include "app/shell/login_windows.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterProgramWindows() {
  RegisterLoginWindows();
  RegisterMemberWindows();
}

}  // namespace sdb::app
