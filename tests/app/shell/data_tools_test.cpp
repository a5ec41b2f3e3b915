// Labels: shell
// The repair and compaction window on a ready data folder: "เสร็จแล้ว ..." and the company name
// after each operation, the path read again from app_path.txt (and handed to the shared state);
// an Abort in the wait window said once in Thai; a compaction or repair refused while another
// window's component or a second process has the file open: one Thai box saying to close the
// program on the other workstations, both buttons left disabled, the file byte for byte as it was.
#include "app/shell/data_tools.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/platform/qt_ui_hooks.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/platform/wait_form.h"
#include "app/shell/app_state.h"
#include "app/shell/data_tools_window.h"
#include "app/shell/shell_messages.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/shell/temp_data_folder.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app::testing {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const QString kDone = QString::fromUtf8(kMsgToolDone);

class DataToolsTest : public TDataFolderTest {
 protected:
  std::string CompanyName(const std::string& file) {
    return AppFileSql(file).Rows("select of_name from tovansys");
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
};

TEST_F(DataToolsTest, EachOperationEndsWithDoneAndTheCompanyName) {
  Tdata_tools window(data_.WorkingFolder());
  EXPECT_EQ(window.windowTitle(), " BELVOXI Data Tools");
  EXPECT_TRUE(window.DBEdit1->text().isEmpty());
  const std::string name = CompanyName(data_.DatabaseFile());
  ASSERT_FALSE(name.empty());

  window.BitBtn1->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{kDone});
  EXPECT_TRUE(window.BitBtn1->isEnabled() && window.BitBtn2->isEnabled());
  EXPECT_EQ(window.DBEdit1->text(), FromCp874(name));
  EXPECT_EQ(window.Model().CompanyName(), name);
  EXPECT_EQ(AppState().DatabaseFilePath.toStdString(), data_.DatabaseFile());

  // app_path.txt now names another folder: the next operation, and the shared path, follow.
  TempDataFolder other;
  AppFileSql(other.DatabaseFile()).Exec({"update tovansys set of_name = 'Other club'"});
  WriteAppPath(data_.WorkingFolder(), other.DataFolder());
  window.BitBtn2->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), (std::vector<QString>{kDone, kDone}));
  EXPECT_EQ(window.DBEdit1->text(), "Other club");
  EXPECT_EQ(AppState().DatabaseFilePath.toStdString(), other.DatabaseFile());

  // Without app_path.txt nothing starts: the error, the buttons as they were.
  std::filesystem::remove(data_.WorkingFolder() + "/app_path.txt");
  window.BitBtn1->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 3u);
  EXPECT_EQ(fakes_.Boxes.Log[2].kind, TMsgKind::kError);
  EXPECT_TRUE(fakes_.Boxes.Log[2].text.contains("app_path.txt"));
  EXPECT_TRUE(window.BitBtn1->isEnabled() && window.BitBtn2->isEnabled());
}

TEST_F(DataToolsTest, ARepairStoppedInTheWaitWindowSaysSoOnceAndKeepsTheFile) {
  TQtUiHooks hooks;
  const std::string bytes = FileBytes(data_.DatabaseFile());
  Tdata_tools window(data_.WorkingFolder());
  // Abort is pressed at the first progress the wait window shows.
  QTimer::singleShot(0, [] { TfrmWait::Instance().btnCancelClick(); });
  window.BitBtn2->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kInformation);
  EXPECT_EQ(fakes_.Boxes.Log[0].text, QString::fromUtf8(kMsgToolStopped).arg(QString::fromUtf8(kMsgRepairing)));
  EXPECT_TRUE(window.BitBtn1->isEnabled() && window.BitBtn2->isEnabled());
  EXPECT_TRUE(TfrmWait::Instance().Finished());
  window.Model().Database().Close();
  EXPECT_EQ(FileBytes(data_.DatabaseFile()), bytes);
  EXPECT_FALSE(std::filesystem::exists(data_.DatabaseFile() + ".tmp"));
}

// The file held elsewhere: one box, in Thai, saying to close the program on the other
// workstations.
const QString kCloseOthers = QString::fromUtf8("ให้ปิดโปรแกรมที่เครื่องอื่นทุกเครื่อง");

TEST_F(DataToolsTest, ARepairRefusedWhileAnotherWindowHasTheFileIsSaidOnceInThai) {
  const std::string bytes = FileBytes(data_.DatabaseFile());
  AppFileSql other_window(data_.DatabaseFile());
  other_window.Database().Open();
  Tdata_tools window(data_.WorkingFolder());
  window.BitBtn2->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains(kCloseOthers)) << fakes_.Boxes.Log[0].text.toStdString();
  EXPECT_FALSE(fakes_.Boxes.Log[0].text.contains("Native error"));
  EXPECT_FALSE(window.BitBtn1->isEnabled() || window.BitBtn2->isEnabled());
  window.Model().Database().Close();
  other_window.Database().Close();
  EXPECT_EQ(FileBytes(data_.DatabaseFile()), bytes);
}

TEST_F(DataToolsTest, ACompactionThatCannotRunIsSaidOnceInThaiAndLeavesTheButtonsDisabled) {
  TQtUiHooks hooks;
  const std::string bytes = FileBytes(data_.DatabaseFile());
  const std::string name = CompanyName(data_.DatabaseFile());
  enum class Holder { kAnotherWindow, kAnotherProcess, kAbort };
  for (Holder holder : {Holder::kAnotherWindow, Holder::kAnotherProcess, Holder::kAbort}) {
    SCOPED_TRACE(static_cast<int>(holder));
    fakes_.Boxes.Log.clear();
    std::unique_ptr<AppFileSql> window_database;
    std::unique_ptr<sdb::testing::CommandChild> process;
    if (holder == Holder::kAnotherWindow) {
      window_database = std::make_unique<AppFileSql>(data_.DatabaseFile());
      window_database->Database().Open();
    } else if (holder == Holder::kAnotherProcess) {
      process = std::make_unique<sdb::testing::CommandChild>(1.0);
      ASSERT_NE(process->Ask("db-connect " + data_.DatabaseFile() + " multi"), "");
    } else {
      QTimer::singleShot(0, [] { TfrmWait::Instance().btnCancelClick(); });
    }
    Tdata_tools window(data_.WorkingFolder());
    window.BitBtn1->click();
    ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
    EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
    const QString message = fakes_.Boxes.Log[0].text;
    EXPECT_FALSE(message.contains("Native error")) << message.toStdString();
    if (holder != Holder::kAbort)
      EXPECT_TRUE(message.contains(kCloseOthers)) << message.toStdString();
    else
      EXPECT_EQ(message, QString::fromUtf8(kMsgToolStopped).arg(QString::fromUtf8(kMsgCompacting)));
    EXPECT_FALSE(window.BitBtn1->isEnabled());
    EXPECT_FALSE(window.BitBtn2->isEnabled());
    // Connected again afterwards: the company name shows.
    EXPECT_EQ(window.Model().CompanyName(), name);
    window.Model().Database().Close();
    window_database.reset();
    if (process) {
      EXPECT_EQ(process->Ask("exit"), "bye");
    }
    EXPECT_EQ(FileBytes(data_.DatabaseFile()), bytes);
    EXPECT_FALSE(std::filesystem::exists(data_.DatabaseFile() + ".tmp"));
  }
}

}  // namespace
}  // namespace sdb::app::testing
