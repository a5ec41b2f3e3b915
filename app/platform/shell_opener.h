// Opening help pages and web addresses with the desktop's own program ("open" in the shell).
#pragma once

#include <QUrl>

namespace sdb::app {

class IShellOpener {
 public:
  virtual ~IShellOpener() = default;
  // True when the desktop took the address (a local file as a file: URL).
  virtual bool Open(const QUrl& url) = 0;
};

// QDesktopServices.
class TDesktopShellOpener : public IShellOpener {
 public:
  bool Open(const QUrl& url) override;
};

}  // namespace sdb::app
