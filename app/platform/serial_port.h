// Serial ports (the cash drawer): a factory opens a port by its program name ("COM1" to "COM8")
// with the line settings, the window writes its bytes and closes the port within one button
// press.  Tests replace the factory with a recording double (service_doubles.h).
//
// Errors: a port that cannot be found, opened or configured, and a write that does not finish
// within the write time-out, raise ESerialPortError (an English text of the port's own).
#pragma once

#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sdb::app {

enum class TParity : uint8_t { kNone, kEven, kOdd };
enum class TStopBits : uint8_t { kOne, kTwo };
enum class TFlowControl : uint8_t { kNone, kXonXoff, kHardware };

// The line settings; the defaults are the cash drawer's (9600 8N1, XON/XOFF).
struct TSerialSettings {
  int32_t BaudRate = 9600;
  int32_t DataBits = 8;
  TParity Parity = TParity::kNone;
  TStopBits StopBits = TStopBits::kOne;
  TFlowControl FlowControl = TFlowControl::kXonXoff;
  int32_t ReadTimeoutMs = 0;
  int32_t WriteTimeoutMs = 100;
  int32_t BufferSize = 4096;
  friend bool operator==(const TSerialSettings&, const TSerialSettings&) = default;
};

class ESerialPortError : public std::runtime_error {
 public:
  explicit ESerialPortError(const std::string& message) : std::runtime_error(message) {}
};

// An open port; the destructor closes it when Close was not called.
class ISerialPort {
 public:
  virtual ~ISerialPort() = default;
  // Writes every byte within the write time-out, or raises.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Close() = 0;
};

class ISerialPortFactory {
 public:
  virtual ~ISerialPortFactory() = default;
  // Opens the port `name` with `settings`.
  virtual std::unique_ptr<ISerialPort> Open(const QString& name,
                                            const TSerialSettings& settings) = 0;
};

// Qt SerialPort.  "COMn" is the device a setting names for it (SetDevice, or the environment
// variable SDB_SERIAL_COMn), else the n-th serial device of the machine in natural order of
// their names (ttyS0 before ttyS1 before ttyS10, ttyUSB0 after the ttyS ones); any other name
// is the device's own name or path.
class TQtSerialPortFactory : public ISerialPortFactory {
 public:
  std::unique_ptr<ISerialPort> Open(const QString& name, const TSerialSettings& settings) override;

  void SetDevice(const QString& port_name, const QString& device) { devices_[port_name] = device; }
  // The device `name` opens; raises ESerialPortError when a "COMn" has none.
  QString DeviceFor(const QString& name) const;

 private:
  QMap<QString, QString> devices_;
};

// The number n of "COMn" (case-insensitive, n >= 1), or 0 for any other name.
int32_t ComPortNumber(const QString& name);

}  // namespace sdb::app
