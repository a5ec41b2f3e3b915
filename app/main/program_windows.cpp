// Every window class the program has built, registered for the main menu.  An area of the
// program adds its registration call here.
#include "app/shell/about_windows.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterProgramWindows() {
  RegisterShellWindows();
}

}  // namespace sdb::app
