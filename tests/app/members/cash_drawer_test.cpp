// Labels: drawer
// The cash drawer: the port by number with the drawer's line settings, one 0x30 per press and
// the port closed again; port 0, other numbers and texts that are no number; TPoke reading the
// setting when it is made; and a real serial port over a pseudo-terminal.
#include "app/members/cash_drawer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/members/member_messages.h"
#include "app/platform/serial_port.h"
#include "tests/app/members/account_test_util.h"

namespace sdb::app {
namespace {

using CashDrawerTest = testing::TAccountsTest;

TEST_F(CashDrawerTest, PortTextsFromButtonsAndTheAutomaticOpening) {
  struct Case {
    const char* port;
    TDrawerCall call;
    int ports_opened;
    std::vector<QString> messages;
  };
  const QString no_drawer = QString::fromUtf8(kMsgNoCashDrawer);
  const Case cases[] = {
      {"3", TDrawerCall::kButton, 1, {}},
      {"0", TDrawerCall::kButton, 0, {no_drawer}},
      {"0", TDrawerCall::kAutomatic, 0, {}},
      {"9", TDrawerCall::kButton, 0, {}},
      {"x", TDrawerCall::kButton, 0, {QStringLiteral("'x' is not a valid integer value")}},
  };
  for (const Case& c : cases) {
    fakes_.SerialPorts.Ports.clear();
    fakes_.Boxes.Log.clear();
    RunHandler([&] { OpenCashDrawer(QString::fromLatin1(c.port), c.call); });
    EXPECT_EQ(fakes_.SerialPorts.Ports.size(), static_cast<size_t>(c.ports_opened)) << c.port;
    EXPECT_EQ(fakes_.Boxes.Texts(), c.messages) << c.port;
  }
  RunHandler([] { OpenCashDrawer(QStringLiteral("3"), TDrawerCall::kButton); });
  ASSERT_EQ(fakes_.SerialPorts.Ports.size(), 1u);
  const auto& port = fakes_.SerialPorts.Ports[0];
  EXPECT_EQ(port.Name, QStringLiteral("COM3"));
  EXPECT_EQ(port.Settings, TSerialSettings{});
  EXPECT_EQ(port.Settings.BaudRate, 9600);
  EXPECT_EQ(port.Settings.FlowControl, TFlowControl::kXonXoff);
  EXPECT_EQ(port.Settings.WriteTimeoutMs, 100);
  EXPECT_EQ(port.Written, std::string("0"));
  EXPECT_TRUE(port.Closed);
}

TEST_F(CashDrawerTest, TPokeReadsThePortWhenItIsMade) {
  file_.Exec("update tovansys set com_port = '5'");
  TPoke first(Settings());
  file_.Exec("update tovansys set com_port = '0'");
  first.Button1->click();
  ASSERT_EQ(fakes_.SerialPorts.Ports.size(), 1u);
  EXPECT_EQ(fakes_.SerialPorts.Ports[0].Name, QStringLiteral("COM5"));
  TPoke second(Settings());
  second.Button1->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgNoCashDrawer)});
  fakes_.SerialPorts.Refused = {QStringLiteral("COM5")};
  first.Button1->click();  // the port's own error
  EXPECT_EQ(fakes_.Boxes.Log.size(), 2u);
  EXPECT_EQ(fakes_.Boxes.Log[1].kind, TMsgKind::kError);

  file_.Exec("update tovansys set com_port = 'x'");
  fakes_.Boxes.Log.clear();
  TPoke third(Settings());  // the conversion error when it is made; no byte at a press
  third.Button1->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QStringLiteral("'x' is not a valid integer value")});
  EXPECT_EQ(fakes_.SerialPorts.Ports.size(), 1u);
}

// Bytes the master side of a pseudo-terminal holds now (waiting up to `ms` for the first).
std::string ReadMaster(int master, int ms) {
  std::string bytes;
  pollfd fd{master, POLLIN, 0};
  while (poll(&fd, 1, bytes.empty() ? ms : 50) > 0) {
    char buffer[64];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

TEST_F(CashDrawerTest, PtyOnePressSendsExactlyOneByteAndAMissingDeviceReportsItself) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TQtSerialPortFactory ports;
  ports.SetDevice(QStringLiteral("COM3"), QString::fromLocal8Bit(name));
  fakes_.Services.SerialPorts = &ports;

  EXPECT_TRUE(RunHandler([] { OpenCashDrawer(3, TDrawerCall::kButton); }));
  EXPECT_EQ(ReadMaster(master, 2000), std::string("0"));
  EXPECT_TRUE(RunHandler([] { OpenCashDrawer(3, TDrawerCall::kButton); }));
  EXPECT_TRUE(RunHandler([] { OpenCashDrawer(3, TDrawerCall::kButton); }));
  EXPECT_EQ(ReadMaster(master, 2000), std::string("00"));
  EXPECT_TRUE(fakes_.Boxes.Log.empty());

  ports.SetDevice(QStringLiteral("COM3"), QStringLiteral("/dev/no-such-serial-device"));
  EXPECT_FALSE(RunHandler([] { OpenCashDrawer(3, TDrawerCall::kButton); }));
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace sdb::app
