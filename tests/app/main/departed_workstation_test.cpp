// Labels: program
// Two workstations on one data folder, both the real program: round after round the second one
// starts, logs in, opens the member register (its rows read) and closes it, and then quits the
// way the program ends or is killed with the register open (the first one's own register open
// meanwhile or not).  Afterwards nothing of it may hold up the first one: a member saved in the
// register and the period close start without a single lock wait (the engine's waits are
// counted, not timed).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <string>

#include "app/shell/cut_belvoxi_window.h"
#include "engine/platform/lock_waits.h"
#include "engine/platform/timing.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/app_file_sql.h"

namespace sdb::app::testing {
namespace {

// The second workstation is this test program again, started on the first one's working
// folder (named by the environment); how it ends is named beside it.
constexpr char kWorkingFolder[] = "SDB_DEPARTING_WORKSTATION";
constexpr char kEnding[] = "SDB_DEPARTING_ENDING";

QString U(const char* text) { return QString::fromUtf8(text); }

class DepartingWorkstationTest : public TProgramTest {
 protected:
  void SetUp() override {
    const QByteArray folder = qgetenv(kWorkingFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "started by the two-workstation test only";
    working_ = QString::fromUtf8(folder);
    Start();
  }
};

// Logs in, reads the member register and closes it; then ends as asked: "quit" ends the program
// and the process as the menu's exit does, "kill" waits with the register open to be killed.
TEST_F(DepartingWorkstationTest, ReadsTheMembersAndGoes) {
  ASSERT_TRUE(Login("admin", "7192"));
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  const bool killed = qgetenv(kEnding) == "kill";
  if (!killed) CloseWindow(members);
  std::printf("second: ready\n");
  std::fflush(stdout);
  if (killed)
    for (;;) platform::Sleep(1000);
  Stop();
}

class FirstWorkstationTest : public TProgramTest {
 protected:
  // Five sales documents and their products, so that the close has lines to carry.
  void AddDocuments() {
    AppFileSql sql(AppState().DatabaseFilePath.toStdString());
    for (int n = 1; n <= 5; ++n) {
      const std::string p = "P" + std::to_string(n), s = "S000" + std::to_string(n);
      sql.Exec({"insert into product (pro_no, pro_name, pro_unit, pro_total, pro_bprice, "
                "tax_rate, cut_stock) values ('" + p + "', 'item', 'pc', 10, 5, 7, '1')",
                "insert into invoice (inv_no, total) values ('" + s + "', 50)",
                "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('" + s +
                    "', '" + p + "', 2, 1)"});
    }
  }

  // Runs the second workstation to its end: its output, empty when it did not come to it.
  QString RunSecond(bool kill) {
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kWorkingFolder, WorkingFolder());
    env.insert(kEnding, kill ? "kill" : "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=DepartingWorkstationTest.*"});
    QString output;
    if (kill) {
      while (!output.contains("second: ready") && second.waitForReadyRead(120000))
        output += QString::fromUtf8(second.readAll());
      second.kill();
    }
    if (!second.waitForFinished(180000)) {
      second.kill();
      second.waitForFinished();
      return QString();
    }
    output += QString::fromUtf8(second.readAll());
    if (!kill && second.exitCode() != 0) return QString();
    return output.contains("second: ready") ? output : QString();
  }
};

TEST_F(FirstWorkstationTest, NothingWaitsOnAWorkstationThatHasGone) {
  ASSERT_TRUE(Main().StartupSucceeded());
  AddDocuments();
  const double scale = platform::SleepScale();
  platform::SetSleepScale(0.01);  // a wait, should one come, is counted all the same
  const int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool kill = round % 2 == 1;
    // Every other pair of rounds the first has its register open meanwhile.
    TMdiChildWindow* members = nullptr;
    if (round % 4 >= 2) {
      ASSERT_TRUE(Login("admin", "7192"));
      members = Menu("N48");
      ASSERT_NE(members, nullptr);
    }
    ASSERT_FALSE(RunSecond(kill).isEmpty()) << "the second workstation did not come to its end";
    platform::ResetLockWaits();
    if (members == nullptr) {
      ASSERT_TRUE(Login("admin", "7192"));
      members = Menu("N48");
      ASSERT_NE(members, nullptr);
    }
    Press(members, U("เพิ่ม"));
    Fill(Find(members, "Edit_CustNo"), QString("M%1").arg(round, 3, 10, QChar('0')));
    Fill(Find(members, "Edit_CustName"), U("สมชาย"));
    Press(members, U("บันทึก"));
    CloseWindow(members);
    EXPECT_EQ(platform::LockWaitCount(), 0u) << platform::LockWaitReport();
    TMdiChildWindow* close = Menu("mmcut");
    ASSERT_NE(close, nullptr);
    Press(close, U("ตัดข้อมูล"));
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kCloseDoneText)});
    CloseWindow(close);
    EXPECT_EQ(platform::LockWaitCount(), 0u) << platform::LockWaitReport();
  }
  // Every round's member was saved.
  AppFileSql sql(AppState().DatabaseFilePath.toStdString());
  EXPECT_EQ(sql.Rows("select count(*) from customer where cust_no like 'M0%'"),
            std::to_string(rounds));
  platform::SetSleepScale(scale);
}

}  // namespace
}  // namespace sdb::app::testing
