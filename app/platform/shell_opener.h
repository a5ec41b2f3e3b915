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

// Opens `url` through AppServices().ShellOpener; when the desktop does not take it (no browser,
// no opener program) the user is told, in Thai, what could not be opened and what to do.
// True when it was opened.
bool OpenWithDesktop(const QUrl& url);

}  // namespace sdb::app
