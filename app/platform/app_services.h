// TAppServices: everything a window reaches outside the database, in one object every window
// takes from AppServices(): message boxes, the clock, random numbers, the desktop shell, the
// end of the program, serial ports, the report output, pictures and the data folder.
//
// The program runs on the real services (the defaults); a test installs doubles for the length
// of a scope (TScopedAppServices, or TScopedFakeAppServices in service_doubles.h), so no window
// test reaches a modal box, a real port or the real clock.  The services are borrowed: whoever
// installs them keeps them alive while installed.  User-interface thread only.
#pragma once

#include "app/platform/app_lifecycle.h"
#include "app/platform/clock.h"
#include "app/platform/data_folder.h"
#include "app/platform/dialogs.h"
#include "app/platform/image_loader.h"
#include "app/platform/random_source.h"
#include "app/platform/serial_port.h"
#include "app/platform/shell_opener.h"

namespace sdb::app {

class IReportSink;

struct TAppServices {
  // The real services (process-wide instances).
  TAppServices();

  // Over the installed message-box service (MessageBoxes(); tests TScriptedMessageBoxService).
  TDialogs Dialogs;
  IClock* Clock;
  IRandom* Random;
  IShellOpener* ShellOpener;
  IAppLifecycle* Lifecycle;
  ISerialPortFactory* SerialPorts;
  // Where report layouts go (preview or print); none until the report layer installs one.
  IReportSink* ReportSink = nullptr;
  IImageLoader* Images;
  // AppDataPath, set by the start-up once app_path.txt is read.
  TDataFolder DataFolder;
};

// The installed services (the real ones when none is installed).
TAppServices& AppServices();
// Installs `services` (borrowed; null reinstalls the real ones); answers the previous ones.
TAppServices* SetAppServices(TAppServices* services);

// Installs a copy of the current services for the life of the object, to be changed in part
// (a test replaces the clock and keeps the rest).
class TScopedAppServices : public TAppServices {
 public:
  TScopedAppServices() : TAppServices(AppServices()), previous_(SetAppServices(this)) {}
  ~TScopedAppServices() { SetAppServices(previous_); }
  TScopedAppServices(const TScopedAppServices&) = delete;
  TScopedAppServices& operator=(const TScopedAppServices&) = delete;

 private:
  TAppServices* previous_;
};

}  // namespace sdb::app
