// The prepaid account windows, registered for the main menu under their class names:
// "TRef_Tran" (the deposit or withdrawal window, by TransKind as the menu set it) and "TPoke"
// (the cash drawer).  Each new window connects to the shared state's database.
#pragma once

namespace sdb::app {

void RegisterAccountWindows();

}  // namespace sdb::app
