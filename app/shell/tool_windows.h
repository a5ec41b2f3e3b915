// The shell's maintenance windows for the main menu: Tcheck_head (document numbering),
// Tdata_tools (repair and compaction) and TCut_Belvoxi (the period close).
#pragma once

namespace sdb::app {

// Registers them with the window registry.
void RegisterToolWindows();

}  // namespace sdb::app
