/*
 * Builds the about, LAN help and data-folder windows, and reads and writes the file that names the
 * data folder. The first two windows show text; the third works on state the whole program shares.
 * Its folder text comes from AppState, then from app_path.txt at the first activation, and each
 * button moves it on: to the default, into the file, or through a trial opening of the database.
 * The database path is made by plain joining, so the folder must end with its separator.
 */
#include "app/shell/about_windows.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/shell/app_state.h"
#include "app/shell/main_menu.h"
#include "app/shell/shell_messages.h"
#include "app/shell/window_registry.h"
#include "app/shell/working_folder.h"

namespace sdb::app {

namespace {
constexpr const char* kAppPathFile = "app_path.txt";
// The text box's frame, margins and vertical scroll bar beside the longest help line.
constexpr int kMemoMargins = 40;
}  // namespace

// --- TAboutMe ----------------------------------------------------------------------------------

TAboutMe::TAboutMe(QWidget* parent) : TMdiChildWindow(QStringLiteral("TAboutMe"), parent) {
  setWindowTitle(QString::fromUtf8("เกี่ยวกับเรา"));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QString::fromUtf8(kProductName), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Label2 = new QLabel(QString::fromUtf8(kMakerWebAddress), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  // The same style as eventFilter restores on Leave; change both together, or the label looks
  // different after the first hover.
  Label2->setStyleSheet(QStringLiteral("color: white; background: #303030"));
  // A QLabel has no clicked signal, so the window watches the label's events itself; without the
  // filter the label would neither change colour nor open the link.
  Label2->installEventFilter(this);
  Image1 = new QPushButton(QStringLiteral("X"), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  connect(Image1, &QPushButton::clicked, this, Guarded([this] { CloseClick(); }));
  layout->addWidget(Label1);
  layout->addWidget(Memo1);
  layout->addWidget(Label2);
  layout->addWidget(Image1);
  // A missing text stops here with the file error; the window stays, with its labels.
  const QString path = QDir(WorkingFolder()).filePath(QString::fromUtf8(kAboutTextFile));
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    Memo1->setPlainText(QString::fromUtf8(file.readAll()));
  else
    AppServices().Dialogs.Error(
        QString::fromUtf8(kMsgCannotOpenFileBecause).arg(path, file.errorString()));
}

// Acts only on Label2's events: entering and leaving swap the text colour, and a mouse release
// counts as the click. Nothing is swallowed here, as every event still goes on to the base class.
bool TAboutMe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label2) {
    if (event->type() == QEvent::Enter)
      Label2->setStyleSheet(QStringLiteral("color: yellow; background: #303030"));
    else if (event->type() == QEvent::Leave)
      Label2->setStyleSheet(QStringLiteral("color: white; background: #303030"));
    else if (event->type() == QEvent::MouseButtonRelease)
      RunHandler([this] { LinkClick(); });
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

void TAboutMe::LinkClick() { OpenWithDesktop(QUrl(QString::fromUtf8(kMakerWebUrl))); }

void TAboutMe::CloseClick() { CloseWindow(); }

// --- TLan --------------------------------------------------------------------------------------

const char* LanHelpText() {
  // One literal joined from its pieces, so the pointer stays valid for the whole run and the
  // caller frees nothing. The bytes are UTF-8 and must be decoded as such.
  return "การใช้งานหลายเครื่องร่วมกัน: ทุกเครื่องใช้โฟลเดอร์ข้อมูลเดียวกัน (แฟ้ม data.sdb และรูปภาพ)\n"
         "ซึ่งเก็บไว้ที่เครื่องแม่ และเมานต์ (mount) ไว้ที่ทุกเครื่อง แฟ้ม app_path.txt ของแต่ละเครื่องบอกว่า\n"
         "โฟลเดอร์ข้อมูลอยู่ที่ใด\n"
         "\n"
         "ที่เครื่องแม่\n"
         "1. ติดตั้งโปรแกรมและทดลองใช้งานให้เรียบร้อย แล้วปิดโปรแกรม\n"
         "2. แชร์โฟลเดอร์ข้อมูล (โฟลเดอร์ที่ app_path.txt ระบุ เช่น /srv/club/data/) ผ่าน NFS หรือ\n"
         "   Samba โดยให้ผู้ใช้ของเครื่องลูกมีสิทธิ์อ่านและแก้ไขแฟ้มได้\n"
         "3. ระบบแฟ้มที่แชร์ต้องรองรับการล็อกแฟ้ม (byte-range lock) เพราะหลายเครื่องเขียนแฟ้มเดียวกัน\n"
         "\n"
         "ที่เครื่องลูก\n"
         "1. ติดตั้งโปรแกรมและทดลองใช้งานให้เรียบร้อย แล้วปิดโปรแกรม\n"
         "2. ลบโฟลเดอร์ข้อมูลที่สร้างขึ้นตอนทดลอง (โฟลเดอร์ data ในโฟลเดอร์ทำงานของโปรแกรม)\n"
         "   เพื่อไม่ให้ใช้แฟ้ม data.sdb ผิดแฟ้ม\n"
         "3. เมานต์โฟลเดอร์ข้อมูลของเครื่องแม่ไว้ที่เครื่องนี้ (ดูหัวข้อถัดไป)\n"
         "\n"
         "การ mount โฟลเดอร์ข้อมูล\n"
         "1. สร้างจุดเมานต์ เช่น  sudo mkdir -p /mnt/club\n"
         "2. NFS:  sudo mount -t nfs เครื่องแม่:/srv/club/data /mnt/club\n"
         "   Samba:  sudo mount -t cifs //เครื่องแม่/club /mnt/club -o username=ชื่อผู้ใช้\n"
         "3. ให้เมานต์ทุกครั้งที่เปิดเครื่อง โดยเพิ่มบรรทัดเดียวกันใน /etc/fstab\n"
         "\n"
         "การเลือกฐานข้อมูล\n"
         "1. เปิดแฟ้ม app_path.txt ในโฟลเดอร์ทำงานของโปรแกรม แฟ้มนี้บอกที่อยู่ของฐานข้อมูลและรูปภาพ\n"
         "2. เปลี่ยนที่อยู่เดิมเป็นโฟลเดอร์ที่เมานต์ไว้ เช่น /mnt/club/ (ลงท้ายด้วย / และ\n"
         "   ไม่มีการขึ้นบรรทัดใหม่ต่อท้าย)\n"
         "3. บันทึกแฟ้ม แล้วเปิดโปรแกรม\n"
         "\n"
         "------------------------------ จบ ------------------------------\n";
}

TLan::TLan(QWidget* parent) : TMdiChildWindow(QStringLiteral("TLan"), parent) {
  setWindowTitle(QString::fromUtf8(" การตั้งค่าระบบ LAN"));
  auto* layout = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setPlainText(QString::fromUtf8(LanHelpText()));
  // The help's lines whole, and a good part of them at once.
  int longest = 0;
  // Measures each line in the box's own font, since a box narrower than the longest line would
  // wrap it. The text ends with a line break, so the last piece is empty and counts as width 0.
  for (const QString& line : Memo1->toPlainText().split(u'\n'))
    longest = std::max(longest, Memo1->fontMetrics().horizontalAdvance(line));
  Memo1->setMinimumSize(longest + kMemoMargins, Memo1->fontMetrics().lineSpacing() * 20);
  layout->addWidget(Memo1);
}

// --- TRef_Database -----------------------------------------------------------------------------

QString ReadAppPathFile(const QString& working_folder) {
  const QString path = QDir(working_folder).filePath(QString::fromLatin1(kAppPathFile));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\". " +
                             file.errorString().toStdString());
  // Nothing is trimmed: a line break at the end of the file would become part of the folder and so
  // of the database path.
  return QString::fromUtf8(file.readAll());
}

void WriteAppPathFile(const QString& working_folder, const QString& folder) {
  QString text = folder;
  while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
  const QString path = QDir(working_folder).filePath(QString::fromLatin1(kAppPathFile));
  QFile file(path);
  // The write is tried only after a successful open. It is checked in UTF-8 bytes, because write()
  // returns bytes and a Thai letter takes three of them, so the number of characters would not
  // match.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(text.toUtf8()) != text.toUtf8().size())
    throw std::runtime_error("Cannot write file \"" + path.toStdString() + "\". " +
                             file.errorString().toStdString());
}

TRef_Database::TRef_Database(QWidget* parent)
    : TMdiChildWindow(QStringLiteral("TRef_Database"), parent) {
  setWindowTitle(QStringLiteral("Zenda_Database"));
  const TAppState& state = AppState();
  BeginSetup();
  // A state that start-up has not filled holds 0 connections, and 5 is used then.
  MakeDatabase("d_path",
               {state.DatabaseFilePath.toStdString(),
                state.DbMaxConnections > 0 ? state.DbMaxConnections : 5, true},
               "Database1");
  Query1 = &Component<TSDBQuery>();
  Query1->SetName("Query1");
  Query1->SetDatabaseName(Alias());
  EndSetup();

  auto* layout = new QVBoxLayout(this);
  Edit1 = new QLineEdit(state.AppDataPath, this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Label1 = new QLabel(QString::fromUtf8("ติดต่อได้ ..."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->hide();
  BitBtn1 = new QPushButton(QString::fromUtf8("ใช้ค่า Default"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2 = new QPushButton(QString::fromUtf8("บันทึกเข้าระบบ"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(QString::fromUtf8("ทดสอบการติดต่อ"), this);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  // The casts give the braced list one element type; with the differing widget pointers the loop
  // would not compile.
  for (QWidget* widget :
       {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(BitBtn1),
        static_cast<QWidget*>(BitBtn2), static_cast<QWidget*>(BitBtn3)})
    layout->addWidget(widget);
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
  connect(BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
}

// Reads the file before it touches anything: on failure the error is shown, and the text box, the
// shared paths and the data folder keep their values. The window's own database component holds
// the path from the constructor until BitBtn3Click hands it a new one.
void TRef_Database::FirstActivation() {
  QString folder;
  try {
    folder = ReadAppPathFile(WorkingFolder());
  } catch (const std::runtime_error& e) {
    AppServices().Dialogs.Error(QString::fromUtf8(e.what()));
    return;
  }
  Edit1->setText(folder);
  TAppState& state = AppState();
  state.AppDataPath = folder;
  // Joined without adding a separator: "/mnt/club/" gives "/mnt/club/data.sdb", while "/mnt/club"
  // would give "/mnt/clubdata.sdb".
  state.DatabaseFilePath = folder + QStringLiteral("data.sdb");
  AppServices().DataFolder.SetRoot(folder);
}

// Changes the text box and the database path only; app_path.txt, AppDataPath and the data folder
// service wait for BitBtn2Click.
void TRef_Database::BitBtn1Click() {
  const QString folder = FirstRunDataFolder(WorkingFolder());
  Edit1->setText(folder);
  AppState().DatabaseFilePath = folder + QStringLiteral("data.sdb");
}

void TRef_Database::BitBtn2Click() {
  const QString folder = Edit1->text();
  try {
    // Written first, so that a failure leaves the shared state as it was and the window open for
    // another try.
    WriteAppPathFile(WorkingFolder(), folder);
  } catch (const std::runtime_error& e) {
    AppServices().Dialogs.Error(QString::fromUtf8(e.what()));
    return;
  }
  AppState().AppDataPath = folder;
  AppServices().DataFolder.SetRoot(folder);
  CloseWindow();
}

void TRef_Database::BitBtn3Click() {
  // The tested path becomes the program's database path before it is saved, as this window has
  // always done; no menu item opens the window, so only a deliberate caller reaches it.
  TAppState& state = AppState();
  state.DatabaseFilePath = Edit1->text() + QStringLiteral("data.sdb");
  // Hidden before the test, so an error on the way cannot leave the message of an earlier success
  // standing.
  Label1->hide();
  Database()->Close();
  Database()->SetDatabaseFileName(state.DatabaseFilePath.toStdString());
  Query1->Close();
  Query1->SetSQL("select of_name from tovansys ");
  Query1->Open();
  // Taken while the query is still open; the label is set from this copy after both are closed. An
  // empty settings table raises no error here but leaves the label hidden.
  const bool found = !Query1->Eof();
  Query1->Close();
  Database()->Close();
  Label1->setVisible(found);
}

// --- Registration ------------------------------------------------------------------------------

void RegisterShellWindows() {
  // Each name matches the one its constructor passes to TMdiChildWindow; keep the two alike. The
  // factories pass no parent, and each call makes a new window.
  RegisterWindowClass("TAboutMe", [] { return new TAboutMe(); });
  RegisterWindowClass("TLan", [] { return new TLan(); });
  RegisterWindowClass("TRef_Database", [] { return new TRef_Database(); });
}

}  // namespace sdb::app
