// Labels: shell
// The built program in an empty working folder, on the offscreen platform: the first start makes
// the data folder and keeps running, logged out; the second start reuses the folder; a folder
// named by app_path.txt without a database fails the start-up, naming the path, and gets no file.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "tests/app/platform/qt_test_app.h"

namespace {

// The program started in `working`; its output (both channels) collected.
class TClub {
 public:
  explicit TClub(const QString& working) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setWorkingDirectory(working);
    process_.start(QStringLiteral(SDB_CLUB_PROGRAM), {});
  }
  ~TClub() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  // Waits (up to two minutes: a sanitizer build starts slowly) for `text` in the output.
  bool WaitFor(const QString& text) {
    QDeadlineTimer deadline(120000);
    while (!output_.contains(text) && !deadline.hasExpired()) {
      if (process_.state() == QProcess::NotRunning) break;
      process_.waitForReadyRead(500);
      output_ += QString::fromUtf8(process_.readAll());
    }
    output_ += QString::fromUtf8(process_.readAll());
    return output_.contains(text);
  }
  // True when the program is still running after `ms`.
  bool KeepsRunning(int ms) { return !process_.waitForFinished(ms); }
  const QString& Output() const { return output_; }

 private:
  QProcess process_;
  QString output_;
};

ino_t Inode(const QString& path) {
  struct stat st{};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(ClubProgramTest, AFirstStartMakesItsDataFolderAndTheNextReusesIt) {
  QTemporaryDir dir;
  const QString run = dir.path() + "/run";
  ASSERT_TRUE(QDir().mkpath(run));
  const QString data_file = run + "/data/data.sdb";
  const QString started = "club: started on " + data_file + ", logged out";
  ino_t inode = 0;
  {
    TClub club(run);
    ASSERT_TRUE(club.WaitFor(started)) << club.Output().toStdString();
    EXPECT_TRUE(club.Output().contains("first start"));
    EXPECT_TRUE(club.KeepsRunning(1000));
    inode = Inode(data_file);
    EXPECT_NE(inode, 0u);
    QFile path_file(run + "/app_path.txt");
    ASSERT_TRUE(path_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(path_file.readAll(), (run + "/data/").toUtf8());
    EXPECT_TRUE(QFileInfo::exists(run + "/HB_Quorin30.html"));
  }
  {
    TClub club(run);
    ASSERT_TRUE(club.WaitFor(started)) << club.Output().toStdString();
    EXPECT_FALSE(club.Output().contains("first start"));
    EXPECT_TRUE(club.KeepsRunning(1000));
    EXPECT_EQ(Inode(data_file), inode);
  }
  // app_path.txt naming a folder without data.sdb: the failure names it, no file is made.
  QFile path_file(run + "/app_path.txt");
  ASSERT_TRUE(path_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  path_file.write((dir.path() + "/elsewhere/").toUtf8());
  path_file.close();
  TClub club(run);
  ASSERT_TRUE(club.WaitFor("club: start-up failed")) << club.Output().toStdString();
  EXPECT_TRUE(club.WaitFor(dir.path() + "/elsewhere/data.sdb"));
  EXPECT_TRUE(club.KeepsRunning(500));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/elsewhere"));
}

}  // namespace
