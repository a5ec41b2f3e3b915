// The cash drawer on a serial port, and TPoke, the window whose one button opens it.
//
// The drawer opens when it receives the byte 0x30 ("0").  Each press opens the port "COMn"
// through AppServices().SerialPorts with the drawer's line settings (9600 8N1, XON/XOFF, 100 ms
// write time-out), sends that one byte and closes the port again, so no window keeps a port.
//
// Errors: a port that cannot be opened or written raises ESerialPortError (the port's own
// text); a port text that is not a whole number raises EConvertError before anything is sent.
// User-interface thread only.
#pragma once

#include <QPushButton>
#include <QString>
#include <cstdint>

#include "app/platform/mdi_child_window.h"

namespace sdb::app {

// Who asked: a button shows "ไม่ใช้ CashDrawer" for port 0, the automatic opening after a saved
// movement stays silent.
enum class TDrawerCall { kButton, kAutomatic };

// Port 1 to 8: COMn opened, 0x30 sent, closed.  0: the message (buttons only).  Other numbers:
// nothing.
void OpenCashDrawer(int32_t port, TDrawerCall call);
// The same with the port as the settings hold it (COM_PORT); StrToInt's error for a text that
// is not a whole number.
void OpenCashDrawer(const QString& port_text, TDrawerCall call);

// The cash-drawer window: reads COM_PORT of the settings row when it is made (a later change of
// the setting reaches the next window made), and opens the drawer on that port at each press.
class TPoke : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit TPoke(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TPoke() override;

  // The port read at creation; -1 when COM_PORT was no whole number (its error was shown).
  int32_t Port() const { return port_; }
  void Button1Click();

  QPushButton* Button1;

 private:
  int32_t port_ = -1;
};

}  // namespace sdb::app
