// The shell's maintenance windows for the main menu: Tcheck_head (document numbering) and
// Tdata_tools (repair and compaction).
#pragma once

namespace sdb::app {

// Registers both with the window registry.
void RegisterToolWindows();

}  // namespace sdb::app
