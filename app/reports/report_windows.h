// The report windows of the main menu, registered by class name.
#pragma once

namespace sdb::app {

void RegisterReportWindows();

}  // namespace sdb::app
