/*
 * Opens serial ports through Qt SerialPort and finds the device behind a "COMn" name. Open first
 * resolves the name with DeviceFor, then constructs a port that is either open and fully
 * configured or throws. Writing blocks the calling thread until Qt has passed on the bytes, so no
 * event loop is needed. Failures of the port are raised as ESerialPortError with Qt's error text
 * where there is one.
 */
#include "app/platform/serial_port.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>

namespace sdb::app {

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

class TQtSerialPort : public ISerialPort {
 public:
  TQtSerialPort(const QString& device, const TSerialSettings& settings)
      : write_timeout_ms_(settings.WriteTimeoutMs) {
    port_.setPortName(device);
    if (!port_.open(QIODevice::ReadWrite))
      throw ESerialPortError("Cannot open serial port " + Utf8(device) + ": " +
                             Utf8(port_.errorString()));
    // The settings are applied to the open port, so a refusal by the device shows here. The chain
    // stops at the first one refused, which leaves errorString describing that one. The DataBits
    // cast works because Qt's enumerators equal the bit counts, 8 being Data8.
    const bool ok =
        port_.setBaudRate(settings.BaudRate) &&
        port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.DataBits)) &&
        port_.setParity(settings.Parity == TParity::kNone   ? QSerialPort::NoParity
                        : settings.Parity == TParity::kEven ? QSerialPort::EvenParity
                                                            : QSerialPort::OddParity) &&
        port_.setStopBits(settings.StopBits == TStopBits::kOne ? QSerialPort::OneStop
                                                               : QSerialPort::TwoStop) &&
        port_.setFlowControl(
            settings.FlowControl == TFlowControl::kNone      ? QSerialPort::NoFlowControl
            : settings.FlowControl == TFlowControl::kXonXoff ? QSerialPort::SoftwareControl
                                                             : QSerialPort::HardwareControl);
    if (!ok) {
      // The text is copied before close, which can clear it.
      const std::string error = Utf8(port_.errorString());
      port_.close();
      throw ESerialPortError("Cannot set up serial port " + Utf8(device) + ": " + error);
    }
    port_.setReadBufferSize(settings.BufferSize);
  }
  ~TQtSerialPort() override { Close(); }

  void Write(std::string_view bytes) override {
    if (!port_.isOpen()) throw ESerialPortError("Serial port is closed");
    // This only fills Qt's buffer; the loop below pushes the bytes out.
    const qint64 written = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size()))
      throw ESerialPortError("Write error on serial port: " + Utf8(port_.errorString()));
    // Every wait gets the full time-out anew, so it limits a stall and not the total time of a
    // long write.
    while (port_.bytesToWrite() > 0)
      if (!port_.waitForBytesWritten(write_timeout_ms_))
        throw ESerialPortError("Write timeout on serial port");
  }
  void Close() override {
    // The check makes a second Close, such as the destructor's after an explicit one, do nothing.
    if (port_.isOpen()) port_.close();
  }

 private:
  QSerialPort port_;
  int32_t write_timeout_ms_;
};

// Names in natural order: the digits at the end compare as numbers.
bool NaturalLess(const QString& a, const QString& b) {
  // The lazy first group leaves the whole run of digits to the second: "ttyS10" splits into "ttyS"
  // and "10". A greedy one would leave just "0".
  static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d+)$"));
  const auto ma = tail.match(a);
  const auto mb = tail.match(b);
  // With equal stems the numbers decide, so ttyS2 comes before ttyS10 although it sorts after it
  // as text.
  if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
    return ma.captured(2).toLongLong() < mb.captured(2).toLongLong();
  const QString pa = ma.hasMatch() ? ma.captured(1) : a;
  const QString pb = mb.hasMatch() ? mb.captured(1) : b;
  if (pa != pb) return pa < pb;
  // Reached when the stems are equal but a number is missing: "ttyS" comes before "ttyS1".
  return a < b;
}

}  // namespace

int32_t ComPortNumber(const QString& name) {
  // One to three digits without a leading zero, so n is 1 to 999 and toInt cannot overflow. "com3"
  // gives 3; "COM0", "COM01" and "COM1000" give 0, and DeviceFor then takes them as device names.
  static const QRegularExpression com(QStringLiteral("^COM([1-9]\\d{0,2})$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const auto match = com.match(name);
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString TQtSerialPortFactory::DeviceFor(const QString& name) const {
  const int32_t n = ComPortNumber(name);
  if (n == 0) return name;
  // Rebuilt in upper case, so "com3" finds the device set for "COM3". SetDevice stores its name as
  // given and so needs the upper-case form.
  const QString key = QStringLiteral("COM%1").arg(n);
  if (devices_.contains(key)) return devices_.value(key);
  const QByteArray env = qgetenv(("SDB_SERIAL_" + key).toLatin1().constData());
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  QStringList devices;
  // Listed afresh on each call, so plugging in or removing a device can change which one a number
  // means.
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    devices.push_back(info.systemLocation());
  std::sort(devices.begin(), devices.end(), NaturalLess);
  // n is at least 1 here. With ttyS0 and ttyS1 present, COM2 takes index 1, ttyS1, and COM3
  // throws.
  if (n > devices.size()) throw ESerialPortError("No serial device for " + Utf8(key));
  return devices.at(n - 1);
}

std::unique_ptr<ISerialPort> TQtSerialPortFactory::Open(const QString& name,
                                                        const TSerialSettings& settings) {
  return std::make_unique<TQtSerialPort>(DeviceFor(name), settings);
}

}  // namespace sdb::app
