// The clock of the windows: today's date and the time of day come from here, so that a test can
// fix them (document dates, membership lamps, the time of an account movement).
#pragma once

#include <QDate>
#include <QDateTime>

namespace sdb::app {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual QDateTime Now() const = 0;
  QDate Today() const { return Now().date(); }
};

// The machine's local time.
class TSystemClock : public IClock {
 public:
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace sdb::app
