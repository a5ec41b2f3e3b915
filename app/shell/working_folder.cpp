/*
 * Remembers the working folder and fills it at the first start. PrepareWorkingFolder takes a
 * missing "app_path.txt" as the sign of a first start, creates the data folder and then writes
 * that file. The built-in help pages are added on each call where they are missing. The folder is
 * passed in as an argument, so preparing it does not depend on SetWorkingFolder.
 */
#include "app/shell/working_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/shell/data_file_creator.h"

namespace sdb::app {

namespace {

// An empty string means that no folder was set.
QString& Folder() {
  static QString folder;
  return folder;
}

// Path is relative to the working folder and may name a subfolder.
struct THelpPage {
  const char* Path;
  const char* Text;  // UTF-8
};

// Short pages of our own; the program's manual proper is not part of the program.
constexpr THelpPage kPages[] = {
    {"Product/product.html",
     "<html><head><meta charset=\"utf-8\"><title>Zenda Quorin 3.0</title></head><body>"
     "<h1>Zenda Quorin 3.0</h1><p>โปรแกรมบริหารระบบสมาชิกและระบบตัดบัญชี: สมาชิกและบัตร, "
     "เงินฝากล่วงหน้า, ขายหน้าร้าน, ซื้อสินค้า, รายงาน และพิมพ์บาร์โค้ด</p></body></html>\n"},
    {"HB_Quorin30.html",
     "<html><head><meta charset=\"utf-8\"><title>วิธีใช้งาน</title></head><body>"
     "<h1>วิธีใช้งาน</h1><ol><li>เข้าสู่ระบบที่เมนู \"เริ่ม / เลิก\" - \"Login / Logout\"</li>"
     "<li>เมนูที่ใช้ได้ขึ้นกับระดับของผู้ใช้ (1 ถึง 5)</li>"
     "<li>สำรองข้อมูล: ปิดโปรแกรมทุกเครื่อง แล้วคัดลอกโฟลเดอร์ข้อมูลที่ระบุใน app_path.txt "
     "(แฟ้ม data.sdb และรูปภาพ) ไปเก็บไว้ที่อื่นทุกวัน</li>"
     "<li>ฐานข้อมูลเสียหรือปิดไม่เรียบร้อย: เมนู \"ตรวจสอบ/แก้ไข ฐานข้อมูล\"</li></ol>"
     "</body></html>\n"},
    {"Thai_Langque/index.html",
     "<html><head><meta charset=\"utf-8\"><title>Thai</title></head><body>"
     "<h1>Cannot read Thai</h1><p>Install a Thai font (for example the Debian package "
     "fonts-thai-tlwg) and a Thai locale (th_TH.UTF-8), then start the program again.</p>"
     "</body></html>\n"},
    {"Thai_Langque_7/index.html",
     "<html><head><meta charset=\"utf-8\"><title>Thai</title></head><body>"
     "<h1>Cannot read Thai</h1><p>Install a Thai font (fonts-thai-tlwg) and check that the "
     "desktop's language settings include Thai.</p></body></html>\n"},
    {"set_printer_xp/index.html",
     "<html><head><meta charset=\"utf-8\"><title>8.8 x 5.5</title></head><body>"
     "<h1>ตั้งค่ากระดาษ 8.8 x 5.5 นิ้ว</h1><p>ในการตั้งค่าเครื่องพิมพ์ของระบบ (CUPS) "
     "เพิ่มขนาดกระดาษเอง กว้าง 8.8 นิ้ว สูง 5.5 นิ้ว แล้วเลือกขนาดนี้เมื่อพิมพ์เอกสารครึ่งหน้า</p>"
     "</body></html>\n"},
    {kAboutTextFile,
     "Zenda Quorin 3.0\n"
     "โปรแกรมบริหารระบบสมาชิกและระบบตัดบัญชี สำหรับสโมสรสมาชิกที่มีการขายหน้าร้าน\n"
     "สมาชิกและบัตร เงินฝากล่วงหน้า การขาย การซื้อ ใบกำกับภาษี รายงาน และป้ายบาร์โค้ด\n"
     "ข้อมูลทั้งหมดเก็บในแฟ้มเดียว data.sdb ใช้ร่วมกันได้หลายเครื่อง\n"},
};

}  // namespace

// Until a folder is set, the process's current folder is asked for on each call, so the answer
// follows a change of it. Setting an empty folder returns to this.
QString WorkingFolder() { return Folder().isEmpty() ? QDir::currentPath() : Folder(); }

void SetWorkingFolder(const QString& folder) { Folder() = folder; }

QString FirstRunDataFolder(const QString& working_folder) {
  // The result is absolute and ends in a slash even when the folder was given as a relative path:
  // "/srv/club" gives "/srv/club/data/".
  return QDir(working_folder).absoluteFilePath(QStringLiteral("data")) + u'/';
}

bool WriteHelpPages(const QString& working_folder) {
  // One failure is remembered but does not stop the loop, so the remaining pages are still tried.
  bool all = true;
  const QDir dir(working_folder);
  for (const THelpPage& page : kPages) {
    const QString path = dir.filePath(QString::fromUtf8(page.Path));
    if (QFileInfo::exists(path)) continue;
    // Opening a file for writing does not create its folder, so "Product" has to exist before
    // "Product/product.html". If it cannot be made, the open below fails and is counted there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(page.Text) < 0) all = false;
  }
  return all;
}

bool PrepareWorkingFolder(const QString& working_folder) {
  bool made = false;
  if (!QFileInfo::exists(QDir(working_folder).filePath(QStringLiteral("app_path.txt")))) {
    const QString data = FirstRunDataFolder(working_folder);
    // The data folder comes before "app_path.txt": if creating it throws, that file is still
    // absent and the next start tries again.
    CreateDataFolder(data.toStdString(), FirstRunUser());
    WriteAppPath(working_folder.toStdString(), data.toStdString());
    made = true;
  }
  // Runs on later starts too, which restores a deleted page. The answer tells only whether the
  // data folder was made, not whether the pages were written.
  WriteHelpPages(working_folder);
  return made;
}

}  // namespace sdb::app
