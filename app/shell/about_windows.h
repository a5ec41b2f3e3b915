// Three small child windows: the about window, the LAN help and the data-folder window.
//
// TAboutMe shows our about text (kAboutTextFile in the working folder; a missing file shows the
// file error and the window stays, with its fixed labels); its link opens the maker's page
// through the shell.  TLan explains how workstations share one data folder.  TRef_Database edits
// the data folder that "app_path.txt" names; no menu item opens it.
//
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "app/platform/mdi_child_window.h"
#include "engine/access/query/query.h"

namespace sdb::app {

class TAboutMe : public TMdiChildWindow {
 public:
  explicit TAboutMe(QWidget* parent = nullptr);
  // The link was clicked: the maker's page through the shell.
  void LinkClick();
  // The closing picture was clicked.
  void CloseClick();

  QPlainTextEdit* Memo1;
  QLabel* Label1;       // the program's name
  QLabel* Label2;       // the link (yellow under the mouse)
  QPushButton* Image1;  // the closing picture

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TLan : public TMdiChildWindow {
 public:
  explicit TLan(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
};

// The LAN help text (UTF-8).
const char* LanHelpText();

// The data-folder file in the working folder, read and written whole.
QString ReadAppPathFile(const QString& working_folder);
// Writes `folder` into "app_path.txt" (this exact name) without a line break after it: start-up
// takes the whole content as the folder.  Raises std::runtime_error when it cannot be written.
void WriteAppPathFile(const QString& working_folder, const QString& folder);

class TRef_Database : public TMdiChildWindow {
 public:
  explicit TRef_Database(QWidget* parent = nullptr);

  // "ใช้ค่า Default": the first-run data folder of the working folder.
  void BitBtn1Click();
  // "บันทึกเข้าระบบ": AppDataPath := the text, written to app_path.txt; the window closes.
  void BitBtn2Click();
  // "ทดสอบการติดต่อ": the database of the typed folder opened and the business name read.
  void BitBtn3Click();

  QLineEdit* Edit1;
  QLabel* Label1;  // "ติดต่อได้ ..." when the test found the settings row
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  TSDBQuery* Query1 = nullptr;

 protected:
  // The folder app_path.txt names now (it may have changed since start-up) becomes the
  // program's data folder.
  void FirstActivation() override;
};

// Registers the windows of this area (the three above) with the window registry.
void RegisterShellWindows();

}  // namespace sdb::app
