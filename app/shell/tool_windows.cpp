/*
 * Enters the maintenance windows in the registry as factories, so a window is constructed only
 * when its factory is called.
 */
#include "app/shell/tool_windows.h"

#include "app/shell/check_head_window.h"
#include "app/shell/cut_belvoxi_window.h"
#include "app/shell/data_tools_window.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterToolWindows() {
  RegisterWindowClass("Tcheck_head", [] { return new Tcheck_head(); });
  RegisterWindowClass("Tdata_tools", [] { return new Tdata_tools(); });
  RegisterWindowClass("TCut_Belvoxi", [] { return new TCut_Belvoxi(); });
}

}  // namespace sdb::app
