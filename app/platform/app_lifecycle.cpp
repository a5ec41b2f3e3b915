#include "app/platform/app_lifecycle.h"

#include <QApplication>
#include <QMetaObject>

namespace sdb::app {

void TQtAppLifecycle::Terminate() {
  terminating_ = true;
  // Queued: the handler that asked finishes first, outside any transaction of its window.
  QMetaObject::invokeMethod(
      qApp,
      [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
      },
      Qt::QueuedConnection);
}

}  // namespace sdb::app
