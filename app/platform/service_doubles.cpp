/*
 * Implements the doubles that need more than a line: scripted random numbers, serial ports that
 * write into their factory's records, and the scope that swaps the program's services for the
 * doubles and back.
 */
#include "app/platform/service_doubles.h"

namespace sdb::app {

int32_t TFakeRandom::Next(int32_t bound) {
  Bounds.push_back(bound);
  // A bound of 0 or less is recorded but uses up no value.
  if (Values.empty() || bound <= 0) return 0;
  const int32_t value = Values.front();
  Values.pop_front();
  // Adding the bound brings negative values into range: -1 with bound 6 gives (-1 + 6) % 6 = 5.
  return ((value % bound) + bound) % bound;
}

namespace {

class TFakeSerialPort : public ISerialPort {
 public:
  TFakeSerialPort(std::vector<TFakeSerialPortFactory::Port>& ports, size_t index)
      : ports_(ports), index_(index) {}
  void Write(std::string_view bytes) override {
    if (ports_[index_].Closed) throw ESerialPortError("Serial port is closed");
    ports_[index_].Written.append(bytes);
  }
  void Close() override { ports_[index_].Closed = true; }
  ~TFakeSerialPort() override { Close(); }

 private:
  // Vector and index instead of a pointer to the record, which a later Open could invalidate by
  // growing the vector. The factory must outlive its ports.
  std::vector<TFakeSerialPortFactory::Port>& ports_;
  size_t index_;
};

}  // namespace

std::unique_ptr<ISerialPort> TFakeSerialPortFactory::Open(const QString& name,
                                                          const TSerialSettings& settings) {
  // A refused open leaves no record in Ports.
  if (Refused.contains(name))
    throw ESerialPortError("Cannot open serial port " + name.toStdString());
  Ports.push_back({name, settings, {}, false});
  return std::make_unique<TFakeSerialPort>(Ports, Ports.size() - 1);
}

TScopedFakeAppServices::TScopedFakeAppServices() {
  Services.Clock = &Clock;
  Services.Random = &Random;
  Services.ShellOpener = &Shell;
  Services.Lifecycle = &Lifecycle;
  Services.SerialPorts = &SerialPorts;
  Services.Images = &Images;
  Services.ReportSink = &Reports;
  // Must be read before SetAppServices below, while AppServices() still answers the earlier
  // services.
  Services.DataFolder = AppServices().DataFolder;
  previous_ = SetAppServices(&Services);
}

// Runs before the members are destroyed, so the program is not left pointing at dead doubles.
// Nested scopes must end in reverse order.
TScopedFakeAppServices::~TScopedFakeAppServices() { SetAppServices(previous_); }

}  // namespace sdb::app
