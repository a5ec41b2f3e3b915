/*
 * Hands a URL to the desktop and, when it is refused, warns the user, naming a local file by its
 * path and anything else by its address.
 */
#include "app/platform/shell_opener.h"

#include <QDesktopServices>

#include "app/platform/app_services.h"
#include "app/platform/platform_messages.h"

namespace sdb::app {

bool TDesktopShellOpener::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool OpenWithDesktop(const QUrl& url) {
  if (AppServices().ShellOpener->Open(url)) return true;
  const QString what = url.isLocalFile() ? url.toLocalFile() : url.toString();
  AppServices().Dialogs.Warning(QString::fromUtf8(kMsgNoBrowser).arg(what));
  return false;
}

}  // namespace sdb::app
