// Labels: program
// The program as a club runs it, started through TProgram as `main` starts it: the first start
// on an empty working folder, the login, and the output every print goes to.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "tests/app/main/program_fixture.h"

namespace sdb::app::testing {
namespace {

class ProgramTest : public TProgramTest {};

TEST_F(ProgramTest, AFirstStartMakesTheDataFolderAndTheDefaultLoginOpensTheMenu) {
  EXPECT_TRUE(Program().FirstStart());
  EXPECT_TRUE(QFileInfo::exists(DataFolder() + "data.sdb"));
  QFile path_file(WorkingFolder() + "/app_path.txt");
  ASSERT_TRUE(path_file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(path_file.readAll()), DataFolder());
  EXPECT_TRUE(Main().StartupSucceeded()) << Main().StartupError().toStdString();
  EXPECT_FALSE(Reachable("mmoutstock"));
  EXPECT_FALSE(Login("admin", "wrong"));
  EXPECT_FALSE(Reachable("mmoutstock"));
  EXPECT_TRUE(Login("admin", "7192"));
  for (const char* item :
       {"mmoutstock", "mminstock", "N37", "mmwithdraw", "SQL1", "N24", "mmprint_barcode", "mmcut"})
    EXPECT_TRUE(Reachable(item)) << item;
  // Every window prints through the one output the start installed: here the test's printer.
  EXPECT_EQ(AppServices().ReportSink, &Printer);
  // A second start on the same folder makes nothing new.
  Stop();
  Start();
  EXPECT_FALSE(Program().FirstStart());
  EXPECT_TRUE(Main().StartupSucceeded());
}

// Started with nothing replaced, the program prints through the Qt preview and printer.
TEST(ProgramStartTest, TheRealStartInstallsTheQtReportOutput) {
  QTemporaryDir dir;
  TScopedAppStateReset state;
  TScopedScriptedMessageBoxes boxes;  // no box is expected; none may wait for a person
  TProgram program(dir.path());
  EXPECT_TRUE(program.MainWindow().StartupSucceeded());
  EXPECT_NE(dynamic_cast<TQtReportSink*>(AppServices().ReportSink), nullptr);
  EXPECT_TRUE(boxes.Log.empty()) << boxes.Texts().front().toStdString();
}

}  // namespace
}  // namespace sdb::app::testing
