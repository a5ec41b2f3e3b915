#include "app/platform/shell_opener.h"

#include <QDesktopServices>

#include "app/platform/app_services.h"

namespace sdb::app {

bool TDesktopShellOpener::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool OpenWithDesktop(const QUrl& url) {
  if (AppServices().ShellOpener->Open(url)) return true;
  const QString what = url.isLocalFile() ? url.toLocalFile() : url.toString();
  AppServices().Dialogs.Warning(
      QStringLiteral("เปิด \"%1\" ไม่ได้ เพราะเครื่องนี้ไม่มีโปรแกรมเปิดหน้าเว็บ (web browser)\n"
                     "ให้ติดตั้งโปรแกรมเปิดหน้าเว็บ เช่น Firefox แล้วเลือกเมนูนี้อีกครั้ง "
                     "หรือเปิดแฟ้มนี้ด้วยโปรแกรมเปิดหน้าเว็บเอง")
          .arg(what));
  return false;
}

}  // namespace sdb::app
