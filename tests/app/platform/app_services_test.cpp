// Labels: appplatform
// The window services: the real serial-port factory on a pseudo-terminal, the doubles a window
// test installs, data-folder paths, pictures, the code page 874 text bridge and the handler
// guard.
#include "app/platform/app_services.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <string>

#include "app/platform/handler_guard.h"
#include "app/platform/message_box_service.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/registers/register_messages.h"
#include "engine/access/database_error.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/sdb_exception.h"
#include "qt_test_app.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::app {
namespace {

// A pseudo-terminal pair; the program's side is the device `Device()`.
class PseudoTerminal {
 public:
  // openpty() returns 0 on success. Otherwise device_ stays empty, which the test checks before it
  // uses the pair.
  PseudoTerminal() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) device_ = name;
  }
  // A descriptor still at -1 was not opened and is skipped.
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  const std::string& Device() const { return device_; }
  int Master() const { return master_; }
  // The pair keeps its own descriptor on the program's side, so a test can ask for the line
  // settings while the port under test holds another.
  int Slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string device_;
};

TEST(SerialPortTest, ThePseudoTerminalGetsTheDrawerByteAt9600EightNoneOneWithXonXoff) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.Device().empty());
  TQtSerialPortFactory factory;
  // Maps the name COM3 to the pseudo-terminal, so Open() below goes through the same name lookup
  // as a real port would.
  factory.SetDevice("COM3", QString::fromStdString(pty.Device()));
  EXPECT_EQ(factory.DeviceFor("COM3"), QString::fromStdString(pty.Device()));

  // The settings are left at their defaults, so the checks below pin those defaults as well as the
  // way they are applied.
  std::unique_ptr<ISerialPort> port = factory.Open("COM3", TSerialSettings{});
  termios line{};
  // Line settings belong to the terminal and not to a descriptor, so what the port set through its
  // own descriptor can be read through the pair's.
  ASSERT_EQ(::tcgetattr(pty.Slave(), &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), B9600);
  EXPECT_EQ(::cfgetispeed(&line), B9600);
  // The character size is a field of several bits, so it is masked with CSIZE and compared as a
  // whole. Parity and stop bits are single flags: both clear means no parity and one stop bit.
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & PARENB, 0u);
  EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
  EXPECT_NE(line.c_iflag & IXON, 0u);
  EXPECT_NE(line.c_iflag & IXOFF, 0u);
  port->Write("0");
  port->Close();

  char byte = 0;
  // read() blocks while the master has nothing to give, so the byte must have been written before
  // this point.
  ASSERT_EQ(::read(pty.Master(), &byte, 1), 1);
  // The port sends the character "0", byte 0x30, and not a zero byte.
  EXPECT_EQ(byte, 0x30);
}

TEST(SerialPortTest, PortNamesAndDevicesThatCannotBeOpened) {
  struct Case {
    const char* name;
    int number;
  };
  // 0 means "not a port name", which is why COM0 gives it too. Letter case does not matter, but a
  // leading zero, a leading space or a missing number makes the name invalid.
  for (const Case& c : {Case{"COM1", 1}, Case{"com8", 8}, Case{"COM12", 12}, Case{"COM0", 0},
                        Case{"COM", 0}, Case{"COM01", 0}, Case{"LPT1", 0}, Case{" COM1", 0}})
    EXPECT_EQ(ComPortNumber(c.name), c.number) << c.name;

  TQtSerialPortFactory factory;
  EXPECT_EQ(factory.DeviceFor("/dev/ttyUSB7"), "/dev/ttyUSB7");  // a device is its own name
  // The mapping is taken without a look at the device; a bad path comes out as ESerialPortError
  // when the port is opened.
  factory.SetDevice("COM2", "/nonexistent/tty");
  EXPECT_THROW(factory.Open("COM2", TSerialSettings{}), ESerialPortError);
}

TEST(ServiceDoublesTest, InstalledForAScopeTheyRecordAndAnswerFromTheirQueues) {
  // Kept to show at the end that leaving the scope puts the very same services object back.
  TAppServices* real = &AppServices();
  {
    TScopedFakeAppServices fakes;
    TAppServices& services = AppServices();
    ASSERT_EQ(&services, &fakes.Services);
    EXPECT_EQ(services.Clock->Today(), QDate(2024, 1, 15));
    // The installed service points at this clock, so a change of its time is seen by the next
    // call.
    fakes.Clock.Time = QDateTime(QDate(2025, 2, 28), QTime(23, 59, 59));
    EXPECT_EQ(services.Clock->Today(), QDate(2025, 2, 28));

    // A queued value is reduced to the range asked for: 12345 for Next(1000) gives 345. Once the
    // queue is empty the answer is 0.
    fakes.Random.Values = {7, 12345};
    EXPECT_EQ(services.Random->Next(10), 7);
    EXPECT_EQ(services.Random->Next(1000), 345);
    EXPECT_EQ(services.Random->Next(10), 0);

    // One answer and one input are queued for two calls of each sort. The second question then
    // gets No and the second input box nullopt, as if cancelled.
    fakes.Boxes.Answers = {TMsgAnswer::kYes};
    fakes.Boxes.Inputs = {QString("abc")};
    EXPECT_TRUE(services.Dialogs.Confirm("ลบ?"));
    EXPECT_FALSE(services.Dialogs.Confirm("อีกครั้ง?"));  // nothing left: No
    EXPECT_EQ(services.Dialogs.InputQuery("c", "p", "v"), QString("abc"));
    EXPECT_EQ(services.Dialogs.InputQuery("c", "p", "v"), std::nullopt);
    services.Dialogs.Info("สวัสดี");
    // The log takes questions, input boxes and messages in one sequence: 2 + 2 + 1 = 5. Index 1 is
    // therefore the second question and index 4 the plain message.
    ASSERT_EQ(fakes.Boxes.Log.size(), 5u);
    EXPECT_EQ(fakes.Boxes.Log[1].kind, TMsgKind::kConfirmation);
    EXPECT_EQ(fakes.Boxes.Log[4].text, "สวัสดี");

    std::unique_ptr<ISerialPort> port = services.SerialPorts->Open("COM3", TSerialSettings{});
    port->Write("0");
    // The port is destroyed without a call to Close(), and Closed below is still true. The record
    // stays in fakes.SerialPorts after the port itself is gone.
    port.reset();
    // A refused name throws and leaves no record, so the list below still has one port.
    fakes.SerialPorts.Refused = {"COM4"};
    EXPECT_THROW(services.SerialPorts->Open("COM4", TSerialSettings{}), ESerialPortError);
    ASSERT_EQ(fakes.SerialPorts.Ports.size(), 1u);
    EXPECT_EQ(fakes.SerialPorts.Ports[0].Name, "COM3");
    EXPECT_EQ(fakes.SerialPorts.Ports[0].Written, "0");
    EXPECT_TRUE(fakes.SerialPorts.Ports[0].Closed);
    EXPECT_EQ(fakes.SerialPorts.Ports[0].Settings.BaudRate, 9600);
    EXPECT_EQ(fakes.SerialPorts.Ports[0].Settings.FlowControl, TFlowControl::kXonXoff);
    EXPECT_EQ(fakes.SerialPorts.Ports[0].Settings.WriteTimeoutMs, 100);

    services.ShellOpener->Open(QUrl::fromLocalFile("/prog/help.html"));
    services.Lifecycle->Terminate();
    EXPECT_EQ(fakes.Shell.Opened.size(), 1u);
    EXPECT_EQ(fakes.Lifecycle.Terminations, 1);
    {
      // The inner scope starts from the services installed now, the fakes. With Clock replaced,
      // Random still points to the outer fake.
      TScopedAppServices inner;  // a copy changed in part
      TFakeClock other;
      other.Time = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
      inner.Clock = &other;
      EXPECT_EQ(AppServices().Clock->Today(), QDate(2000, 1, 1));
      EXPECT_EQ(AppServices().Random, &fakes.Random);
    }
    // Scopes nest: the end of the inner one brings back the outer fakes, not the real services.
    EXPECT_EQ(&AppServices(), &fakes.Services);
  }
  EXPECT_EQ(&AppServices(), real);
}

// The clerk reads no English: the program's own boxes caption their buttons in Thai, the
// yes/no question, the plain message and the input box alike.
TEST(QtMessageBoxServiceTest, TheRealBoxesCaptionTheirButtonsInThai) {
  // Buttons without a text are passed over, and the captions are sorted because the order of
  // buttons in a box depends on the platform's style.
  const auto captions = [](const QWidget& box) {
    QStringList texts;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>())
      if (!button->text().isEmpty()) texts << button->text();
    texts.sort();
    return texts;
  };
  // MakeBox() builds the box without running it, so the test can look at the buttons with no one
  // there to answer.
  const auto question = TQtMessageBoxService::MakeBox(
      TMsgKind::kConfirmation, "Club", QString::fromUtf8(kMsgConfirmDeleteRow),
      TMsgButtons::kYesNo, nullptr);
  // The expected captions are in sorted order, as the helper gives them, not in the order on the
  // screen.
  EXPECT_EQ(captions(*question), (QStringList{QString::fromUtf8("ใช่"), QString::fromUtf8("ไม่ใช่")}));
  const auto message = TQtMessageBoxService::MakeBox(TMsgKind::kError, "Club", "x",
                                                     TMsgButtons::kOk, nullptr);
  EXPECT_EQ(captions(*message), QStringList{QString::fromUtf8("ตกลง")});
  const auto input = TQtMessageBoxService::MakeInputDialog(
      "Club", QString::fromUtf8("เลขที่เริ่มต้น"), "000001", nullptr);
  input->show();  // its buttons are made when it is first shown
  EXPECT_EQ(captions(*input), (QStringList{QString::fromUtf8("ตกลง"), QString::fromUtf8("ยกเลิก")}));
  EXPECT_EQ(input->textValue(), "000001");
  EXPECT_EQ(input->labelText(), QString::fromUtf8("เลขที่เริ่มต้น"));
  input->hide();
}

// A short message keeps the whole title in the title bar: the box is at least as wide as its
// title needs, the plain box, the question and the input box alike.
TEST(QtMessageBoxServiceTest, ABoxIsAtLeastAsWideAsItsTitle) {
  const QString title = QStringLiteral("Zenda Quorin 3.0");
  QFont bold = QApplication::font();
  bold.setBold(true);
  // Strictly greater than the bold text: the width must leave room in the title bar for more than
  // the letters of the title.
  EXPECT_GT(TQtMessageBoxService::TitleWidth(title), QFontMetrics(bold).horizontalAdvance(title));
  for (const TMsgButtons buttons : {TMsgButtons::kOk, TMsgButtons::kYesNo}) {
    const auto box =
        TQtMessageBoxService::MakeBox(TMsgKind::kInformation, title, "x", buttons, nullptr);
    // The message is the single letter "x", so the text cannot be what makes the box wide. The box
    // is shown first, as its layout settles the final width then.
    box->show();
    EXPECT_GE(box->width(), TQtMessageBoxService::TitleWidth(title));
    box->hide();
  }
  const auto input = TQtMessageBoxService::MakeInputDialog(title, "x", "", nullptr);
  input->show();
  EXPECT_GE(input->width(), TQtMessageBoxService::TitleWidth(title));
  input->hide();
}

// A box belongs to the program's main window also when no window is active (the focus went
// elsewhere while the work ran): a box of its own could be stacked out of sight.
TEST(QtMessageBoxServiceTest, ABoxBelongsToTheActiveWindowElseToTheMainWindow) {
  QMainWindow main;
  QWidget other;
  EXPECT_EQ(TQtMessageBoxService::BoxParent(), nullptr);  // nothing shown yet
  main.show();
  other.show();
  // Showing a window can make it active, so the active window is cleared to reach the fallback.
  QApplication::setActiveWindow(nullptr);
  // Both windows are visible, but the fallback picks the QMainWindow and not the plain widget.
  EXPECT_EQ(TQtMessageBoxService::BoxParent(), &main);
  QApplication::setActiveWindow(&other);
  // An active window comes before the main window, even when it is a plain widget.
  EXPECT_EQ(TQtMessageBoxService::BoxParent(), &other);
  QApplication::setActiveWindow(nullptr);
  main.hide();
  // A hidden main window is no parent, and the other window, though still shown, does not take its
  // place.
  EXPECT_EQ(TQtMessageBoxService::BoxParent(), nullptr);
}

TEST(DataFolderTest, PathsJoinAsTheyStandKeepingTheLetterCase) {
  // The folder is a plain prefix and must bring its own closing slash. Without one, "/x" and
  // "logo.bmp" join to "/xlogo.bmp", as the last case shows.
  const TDataFolder folder("/srv/club/");
  struct Case {
    QString path, expected;
  };
  for (const Case& c : {Case{folder.File("data.sdb"), "/srv/club/data.sdb"},
                        Case{folder.Picture("temp.jpg"), "/srv/club/picture/temp.jpg"},
                        Case{folder.Picture("Temp.jpg"), "/srv/club/picture/Temp.jpg"},
                        Case{folder.Product("0001.jpg"), "/srv/club/product/0001.jpg"},
                        Case{TDataFolder("/x").File("logo.bmp"), "/xlogo.bmp"}})
    EXPECT_EQ(c.path, c.expected);
}

TEST(ImageLoaderTest, BitmapsAndJpegsLoadWhateverTheNameSaysAndAMissingFileIsNull) {
  platform::ScratchFolder folder;
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString bmp = QString::fromStdString(folder / "logo.bmp");
  const QString jpg = QString::fromStdString(folder / "temp.jpg");
  // Differs from temp.jpg in the first letter alone, so the two are separate files only where the
  // file system heeds letter case.
  const QString bmp_named_jpg = QString::fromStdString(folder / "Temp.jpg");
  ASSERT_TRUE(image.save(bmp, "BMP"));
  ASSERT_TRUE(image.save(jpg, "JPEG"));
  // BMP data under a .jpg name: the loader must go by the contents, as the ending would send it to
  // the wrong decoder.
  ASSERT_TRUE(image.save(bmp_named_jpg, "BMP"));
  TQtImageLoader loader;
  for (const QString& path : {bmp, jpg, bmp_named_jpg}) {
    const QImage loaded = loader.Load(path);
    EXPECT_EQ(loaded.size(), QSize(8, 6)) << path.toStdString();
  }
  // A missing file gives a null image and no exception, so a caller has to test isNull().
  EXPECT_TRUE(loader.Load(QString::fromStdString(folder / "none.jpg")).isNull());
}

TEST(TextBridgeTest, ThaiRoundTripsAndACharacterWithoutAByteIsRefusedByName) {
  // The text ends in a real question mark, which must pass as itself and not be taken for the sign
  // of a lost character.
  const QString thai = QStringLiteral("สมาชิก กขฃ ๐๑๒ ฿ ABC?");
  const std::string bytes = ToCp874(thai);
  EXPECT_EQ(bytes.size(), static_cast<size_t>(thai.size()));
  // Thai letters keep their order in the code page: U+0E2A lies 0x2A into the Thai block, and 0xA0
  // + 0x2A = 0xCA.
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xCA);  // ส
  EXPECT_EQ(FromCp874(bytes), thai);
  EXPECT_EQ(FirstUnmappable(thai), std::nullopt);

  struct Case {
    QString text;
    char32_t refused;
  };
  // The emoji lies outside the basic plane and takes two QChars, yet it must be reported as one
  // character, hence char32_t.
  for (const Case& c : {Case{QStringLiteral("ab中c"), U'中'},
                        Case{QStringLiteral("ราคา 😀"), U'\U0001F600'},
                        Case{QStringLiteral("é"), U'é'}}) {
    EXPECT_EQ(FirstUnmappable(c.text), c.refused);
    // A try block instead of EXPECT_THROW, because the character carried by the exception is
    // checked too.
    try {
      ToCp874(c.text);
      ADD_FAILURE() << "accepted " << c.text.toStdString();
    } catch (const ECp874Unmappable& e) {
      EXPECT_EQ(e.Character(), c.refused);
    }
    EXPECT_TRUE(UnmappableMessage(c.refused).contains(QString::fromUcs4(&c.refused, 1)));
  }
  // The message also gives the code point, which still identifies a character that the font cannot
  // draw.
  EXPECT_TRUE(UnmappableMessage(U'中').contains("U+4E2D"));
}

TEST(HandlerGuardTest, EngineAndComponentErrorsBecomeTheDefaultErrorAndAnAbortIsSilent) {
  TScopedScriptedMessageBoxes boxes;
  EXPECT_TRUE(RunHandler([] {}));
  // With an empty text the error's number is what is left to show, as the first box's "Engine
  // Error # -9" proves.
  EXPECT_FALSE(RunHandler([] { throw ESDBEngineError(-9, ""); }));
  EXPECT_FALSE(RunHandler([] { SdbRaise(Err::kNilPointerOccured, "Nil pointer occured"); }));
  EXPECT_FALSE(RunHandler([] { DatabaseError("Record not found"); }));
  EXPECT_FALSE(RunHandler([] { throw ESDBAbort(); }));
  // An int is no std::exception, so this reaches the guard's handling of unknown types; it too
  // returns false and shows a box.
  EXPECT_FALSE(RunHandler([] { throw 42; }));
  // Five handlers fail but four boxes appear, since the abort shows none. Log[0] to Log[3] are the
  // engine error, the raised one, the database error and the int.
  ASSERT_EQ(boxes.Log.size(), 4u);
  for (const auto& shown : boxes.Log) {
    EXPECT_EQ(shown.kind, TMsgKind::kError);
    EXPECT_EQ(shown.caption, "Club");
  }
  EXPECT_TRUE(boxes.Log[0].text.startsWith("Engine Error # -9")) << boxes.Log[0].text.toStdString();
  EXPECT_TRUE(boxes.Log[1].text.contains("Native error")) << boxes.Log[1].text.toStdString();
  EXPECT_EQ(boxes.Log[2].text, "Record not found");
}

}  // namespace
}  // namespace sdb::app
