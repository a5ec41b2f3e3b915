#include "app/platform/shell_opener.h"

#include <QDesktopServices>

namespace sdb::app {

bool TDesktopShellOpener::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace sdb::app
