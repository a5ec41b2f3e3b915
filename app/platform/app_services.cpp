/*
 * Resolves the services in force on each call: the installed set when there is one, otherwise
 * defaults whose pointers lead to a single process-wide group of real objects.
 */
#include "app/platform/app_services.h"

namespace sdb::app {

namespace {

struct TRealServices {
  TSystemClock clock;
  TSystemRandom random;
  TDesktopShellOpener shell;
  TQtAppLifecycle lifecycle;
  TQtSerialPortFactory serial;
  TQtImageLoader images;
};

TRealServices& Real() {
  // Built on the first call, so a TAppServices made during static initialisation already finds
  // live objects to point at.
  static TRealServices real;
  return real;
}

TAppServices* g_installed = nullptr;

}  // namespace

TAppServices::TAppServices()
    : Clock(&Real().clock),
      Random(&Real().random),
      ShellOpener(&Real().shell),
      Lifecycle(&Real().lifecycle),
      SerialPorts(&Real().serial),
      Images(&Real().images) {}

TAppServices& AppServices() {
  static TAppServices defaults;
  return g_installed != nullptr ? *g_installed : defaults;
}

TAppServices* SetAppServices(TAppServices* services) {
  TAppServices* previous = g_installed;
  g_installed = services;
  return previous;
}

}  // namespace sdb::app
