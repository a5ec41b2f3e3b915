// Doubles of the window services for tests: they record every call and answer from what the
// test set up.  TScopedFakeAppServices installs all of them (and a scripted message-box service)
// for the length of a scope.
#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/app_services.h"
#include "app/platform/message_box_service.h"
#include "app/platform/report/report_sink.h"

namespace sdb::app {

// A clock that stands still at `Time` until the test moves it.
class TFakeClock : public IClock {
 public:
  QDateTime Now() const override { return Time; }
  QDateTime Time{QDate(2024, 1, 15), QTime(10, 30, 0)};
};

// Answers from Values in turn (each taken modulo the bound), 0 when none is left.
class TFakeRandom : public IRandom {
 public:
  int32_t Next(int32_t bound) override;
  std::deque<int32_t> Values;
  std::vector<int32_t> Bounds;  // asked
};

class TFakeShellOpener : public IShellOpener {
 public:
  bool Open(const QUrl& url) override {
    Opened.push_back(url);
    return Result;
  }
  std::vector<QUrl> Opened;
  bool Result = true;
};

class TFakeLifecycle : public IAppLifecycle {
 public:
  void Terminate() override { ++Terminations; }
  bool Terminating() const override { return Terminations > 0; }
  int Terminations = 0;
};

// Records every port opened: its name, settings, the bytes written and whether it was closed.
// A name in Refused fails to open with ESerialPortError.
class TFakeSerialPortFactory : public ISerialPortFactory {
 public:
  struct Port {
    QString Name;
    TSerialSettings Settings;
    std::string Written;
    bool Closed = false;
  };
  std::unique_ptr<ISerialPort> Open(const QString& name, const TSerialSettings& settings) override;

  std::vector<Port> Ports;  // in opening order
  QStringList Refused;
};

// Loads nothing from disk: answers the picture set for a path (a null image otherwise) and
// records the paths asked for.
class TFakeImageLoader : public IImageLoader {
 public:
  QImage Load(const QString& path) override {
    Loaded.push_back(path);
    return Images.value(path);
  }
  QMap<QString, QImage> Images;
  QStringList Loaded;
};

// Every service replaced by its double, and a scripted message-box service, while it lives.
// The data folder is the one installed before; the report output records its pages (Reports)
// until the test sets its own (Services.ReportSink).
class TScopedFakeAppServices {
 public:
  TScopedFakeAppServices();
  ~TScopedFakeAppServices();
  TScopedFakeAppServices(const TScopedFakeAppServices&) = delete;
  TScopedFakeAppServices& operator=(const TScopedFakeAppServices&) = delete;

  TScopedScriptedMessageBoxes Boxes;
  TFakeClock Clock;
  TFakeRandom Random;
  TFakeShellOpener Shell;
  TFakeLifecycle Lifecycle;
  TFakeSerialPortFactory SerialPorts;
  TFakeImageLoader Images;
  TRecordingReportSink Reports;
  TAppServices Services;

 private:
  TAppServices* previous_;
};

}  // namespace sdb::app
