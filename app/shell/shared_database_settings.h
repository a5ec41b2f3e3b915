// The database settings every window takes when it is created: the shared state's
// DatabaseFilePath, DbMaxConnections and DbMultiUser.
#pragma once

#include "app/platform/window_database.h"
#include "app/shell/app_state.h"

namespace sdb::app {

inline TDatabaseSettings SharedDatabaseSettings() {
  return {AppState().DatabaseFilePath.toStdString(), AppState().DbMaxConnections,
          AppState().DbMultiUser};
}

}  // namespace sdb::app
