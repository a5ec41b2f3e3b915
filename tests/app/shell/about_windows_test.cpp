// Labels: shell
// The about window, the LAN help and the data-folder window: a changed app_path.txt followed,
// the folder saved where and as the start-up reads it, the connection test, the about text
// missing; and the first start of a working folder.
#include "app/shell/about_windows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>

#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/main_window.h"
#include "app/shell/working_folder.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class AboutWindowsTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    working_ = QString::fromStdString(data_.WorkingFolder());
    SetWorkingFolder(working_);
  }
  void TearDown() override { SetWorkingFolder(QString()); }

  TScopedAppStateReset state_;
  TScopedFakeAppServices services_;
  QString working_;
};

TEST_F(AboutWindowsTest, TheDataFolderWindowFollowsAppPathAndSavesItAsStartUpReadsIt) {
  const QString folder = QString::fromStdString(data_.AppDataPath());
  AppState().AppDataPath = "/old/";
  WriteAppPathFile(working_, folder);
  QMdiArea area;
  auto* window = new TRef_Database();
  EXPECT_EQ(window->Edit1->text(), "/old/");
  window->ShowIn(area);
  window->onFirstActivation();
  EXPECT_EQ(window->Edit1->text(), folder);
  EXPECT_EQ(AppState().AppDataPath, folder);
  EXPECT_EQ(AppState().DatabaseFilePath, folder + "data.sdb");

  // The test: found for the data folder, the engine's error and a hidden label elsewhere.
  window->BitBtn3->click();
  EXPECT_TRUE(window->Label1->isVisibleTo(window));
  EXPECT_EQ(window->Label1->text(), Utf8("ติดต่อได้ ..."));
  EXPECT_TRUE(services_.Boxes.Log.empty());
  window->Edit1->setText(working_ + "/");
  window->BitBtn3->click();
  EXPECT_FALSE(window->Label1->isVisibleTo(window));
  ASSERT_EQ(services_.Boxes.Log.size(), 1u);
  EXPECT_TRUE(services_.Boxes.Log[0].text.contains("data.sdb"));

  // The default is the first-run folder of the working folder.
  window->BitBtn1->click();
  EXPECT_EQ(window->Edit1->text(), working_ + "/data/");
  EXPECT_EQ(AppState().DatabaseFilePath, working_ + "/data/data.sdb");

  // Saved under the name start-up reads, without a line break after the path.
  window->Edit1->setText(folder);
  window->BitBtn2->click();
  EXPECT_EQ(ReadAll(working_ + "/app_path.txt"), folder.toUtf8());
  EXPECT_FALSE(QFileInfo::exists(working_ + "/App_path.Txt"));
  EXPECT_EQ(AppState().AppDataPath, folder);
  EXPECT_TRUE(area.subWindowList().isEmpty());  // closed

  WriteAppPathFile(working_, folder + "\n");
  EXPECT_EQ(ReadAll(working_ + "/app_path.txt"), folder.toUtf8());
  TMAIN main(working_);
  EXPECT_TRUE(main.StartupSucceeded()) << main.StartupError().toStdString();
}

TEST_F(AboutWindowsTest, AboutAndLanWindows) {
  {
    TAboutMe about;  // no text file yet: the file error, the window all the same
    ASSERT_EQ(services_.Boxes.Log.size(), 1u);
    EXPECT_EQ(services_.Boxes.Log[0].kind, TMsgKind::kError);
    EXPECT_TRUE(services_.Boxes.Log[0].text.contains("aboutme.txt"));
    EXPECT_EQ(about.Label1->text(), "Zenda Quorin 3.0");
    about.LinkClick();
    ASSERT_EQ(services_.Shell.Opened.size(), 1u);
    EXPECT_EQ(services_.Shell.Opened[0].host(), "www.example.org");
  }
  ASSERT_TRUE(WriteHelpPages(working_));
  services_.Boxes.Log.clear();
  TAboutMe about;
  EXPECT_TRUE(services_.Boxes.Log.empty());
  EXPECT_TRUE(about.Memo1->toPlainText().startsWith("Zenda Quorin 3.0\n"));

  TLan lan;
  EXPECT_EQ(lan.windowTitle(), Utf8(" การตั้งค่าระบบ LAN"));
  const QString text = lan.Memo1->toPlainText();
  for (const char* section : {"ที่เครื่องแม่", "ที่เครื่องลูก", "การ mount", "การเลือกฐานข้อมูล",
                              "app_path.txt", " จบ "})
    EXPECT_TRUE(text.contains(Utf8(section))) << section;
  EXPECT_TRUE(lan.Memo1->isReadOnly());
}

TEST_F(AboutWindowsTest, AFirstStartMakesItsDataFolderAndALaterOneKeepsIt) {
  const QString fresh = working_ + "/fresh";
  ASSERT_TRUE(PrepareWorkingFolder(fresh));
  const QString data_file = fresh + "/data/data.sdb";
  EXPECT_TRUE(QFileInfo::exists(data_file));
  EXPECT_EQ(ReadAll(fresh + "/app_path.txt"), (fresh + "/data/").toUtf8());
  for (const char* page : {"HB_Quorin30.html", "Product/product.html", "Thai_Langque/index.html",
                           "Thai_Langque_7/index.html", "set_printer_xp/index.html"})
    EXPECT_TRUE(QFileInfo::exists(fresh + "/" + page)) << page;
  const QDateTime made = QFileInfo(data_file).lastModified();
  EXPECT_FALSE(PrepareWorkingFolder(fresh));
  EXPECT_EQ(QFileInfo(data_file).lastModified(), made);

  // An app_path.txt naming a folder without data.sdb: no file is made there.
  WriteAppPathFile(fresh, working_ + "/empty/");
  EXPECT_FALSE(PrepareWorkingFolder(fresh));
  EXPECT_FALSE(QFileInfo::exists(working_ + "/empty/data.sdb"));
  TMAIN main(fresh);
  EXPECT_FALSE(main.StartupSucceeded());
  EXPECT_TRUE(main.StartupError().contains(working_ + "/empty/data.sdb"));
  EXPECT_FALSE(QFileInfo::exists(working_ + "/empty/data.sdb"));
}

}  // namespace
}  // namespace sdb::app
