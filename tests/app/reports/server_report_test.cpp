// Labels: serverreport
// The server product report against a real MariaDB server: Debian's mariadbd, started by the
// test program on a temporary folder (in /dev/shm where it can be, so that start-up does not
// wait on disk syncs; a free local port, its socket in that folder), a fresh
// user and password written into the option file of the data folder, the fixture rows seeded
// in tis620 tables.  The same cases as over the fake source, plus a period the server's `+`
// would miss and a value holding SQL text; the window end to end.  The server is stopped by
// its pid and the folder removed when the program ends.  A missing server fails the tests.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <random>
#include <thread>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/mariadb_source.h"
#include "app/reports/pro_report.h"
#include "tests/app/reports/pro_report_cases.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerProgram = "/usr/sbin/mariadbd";
constexpr const char* kInstallProgram = "/usr/bin/mariadb-install-db";
constexpr const char* kClientProgram = "/usr/bin/mariadb";

int FreeLocalPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// The end of a log, for a failure's message (the folder goes when the program ends).
std::string LogTail(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

std::string RandomHex(size_t length) {
  std::random_device device;
  std::string text;
  for (size_t i = 0; i < length; ++i) text += "0123456789abcdef"[device() % 16];
  return text;
}

// One private server for the whole program.
class TPrivateServer : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* program : {kServerProgram, kInstallProgram, kClientProgram})
      if (::access(program, X_OK) != 0) {
        error_ = std::string(program) + " is missing (scripts/install-deps.sh installs it)";
        return;
      }
    // In memory where there is a tmpfs: the server's start-up syncs its files many times.
    const bool shm = ::access("/dev/shm", W_OK) == 0;
    std::string pattern =
        (shm ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
        "/club_server_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      error_ = "no temporary folder";
      return;
    }
    folder_ = pattern;
    const std::string data = folder_ + "/data";
    // Its own folder for temporary tables: under a loaded test run the shared /tmp has cost a
    // start-up its system tables now and then.
    const std::string tmp = folder_ + "/tmp";
    if (::mkdir(tmp.c_str(), 0700) != 0) {
      error_ = "no temporary folder";
      return;
    }
    // Run as root (as here and in CI) the server must be told so.
    const std::string as_root = ::geteuid() == 0 ? " --user=root" : "";
    const std::string install = std::string(kInstallProgram) + " --no-defaults" + as_root +
                                " --datadir=" + data + " --tmpdir=" + tmp +
                                " --auth-root-authentication-method=normal --skip-test-db > " +
                                folder_ + "/install.log 2>&1";
    if (std::system(install.c_str()) != 0) {
      error_ = "mariadb-install-db failed:\n" + LogTail(folder_ + "/install.log");
      return;
    }
    port_ = FreeLocalPort();
    socket_ = folder_ + "/server.sock";
    std::vector<std::string> args = {
        kServerProgram, "--no-defaults", "--datadir=" + data, "--tmpdir=" + tmp,
        "--port=" + std::to_string(port_), "--bind-address=127.0.0.1", "--socket=" + socket_,
        "--pid-file=" + folder_ + "/server.pid", "--log-error=" + folder_ + "/server.log",
        "--skip-log-bin", "--innodb-buffer-pool-size=8M", "--character-set-server=tis620",
        "--collation-server=tis620_thai_ci"};
    if (!as_root.empty()) args.push_back("--user=root");
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kServerProgram, argv.data());
      ::_exit(127);
    }
    // Ready when the client can run a statement over the socket.
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "mariadbd ended at start:\n" + LogTail(folder_ + "/server.log");
        return;
      }
      ready = ::access(socket_.c_str(), F_OK) == 0 && Admin({"select 1"});
    }
    if (!ready) {
      error_ = "mariadbd did not answer:\n" + LogTail(folder_ + "/server.log");
      return;
    }
    user_ = "reporter";
    password_ = RandomHex(24);
    std::vector<std::string> setup = {
        "create database club character set tis620 collate tis620_thai_ci",
        "create user '" + user_ + "'@'127.0.0.1' identified by '" + password_ + "'",
        "grant select on club.* to '" + user_ + "'@'127.0.0.1'", "use club"};
    for (const std::string& sql : pro_testing::SeedStatements()) setup.push_back(sql);
    if (!Admin(setup)) error_ = "seeding the server failed:\n" + LogTail(folder_ + "/admin.log");
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
    }
  }

  // Statements as the server's administrator, through the socket (the client speaks UTF-8).
  bool Admin(const std::vector<std::string>& statements) const {
    const std::string script = folder_ + "/admin.sql";
    {
      std::ofstream out(script);
      for (const std::string& sql : statements) out << sql << ";\n";
    }
    const std::string command = std::string(kClientProgram) +
                                " --no-defaults --user=root --default-character-set=utf8mb4"
                                " --socket=" + socket_ + " < " + script + " > " + folder_ +
                                "/admin.log 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // Writes the option file of a connection as the reporting user into `folder`.
  // `port` 0: the server's.
  void WriteOptionFile(const std::string& folder, const std::string& password,
                       int port = 0) const {
    const std::string path = folder + "/" + kServerOptionFileName;
    std::ofstream(path) << "[club]\nhost=127.0.0.1\nport=" << (port != 0 ? port : port_)
                        << "\nuser=" << user_ << "\npassword=" << password
                        << "\ndatabase=club\n";
    ::chmod(path.c_str(), 0600);
  }

  const std::string& Error() const { return error_; }
  const std::string& Password() const { return password_; }
  int Port() const { return port_; }

 private:
  std::string error_, folder_, socket_, user_, password_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Started before the first test, stopped after the last (gtest owns it).
TPrivateServer* const server =
    static_cast<TPrivateServer*>(::testing::AddGlobalTestEnvironment(new TPrivateServer));

class ServerReportTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server->Error().empty()) << server->Error();
    report_testing::PointStateAt(data_);
    server->WriteOptionFile(data_.DataFolder(), server->Password());
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    fakes_.Services.ReportSink = &sink_;
  }

  std::string OptionFile() const { return data_.AppDataPath() + kServerOptionFileName; }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

// Each test program starts its own server, so the cases share one test.
TEST_F(ServerReportTest, SameCasesAsTheFakeSourceKeysAsTextValuesNeverSql) {
  TMariaDbSource source(OptionFile());
  pro_testing::RunCommonCases(source);

  TProReportModel model(source);
  // The key joined by `+` would be the number 2567+3+5 = 2575, outside every period.
  model.RunReport(TProKind::kSales, TProOrder::kDate, "05/03/2567", "05/03/2567");
  EXPECT_EQ(model.Rows().size(), 2u);
  TServerStatement plus = TProReportModel::Statement(TProKind::kSales, TProOrder::kDate,
                                                     "05/03/2567", "05/03/2567");
  const std::string concat =
      "concat(substring(invoice.inv_date, 7, 4), substring(invoice.inv_date, 4, 2), "
      "substring(invoice.inv_date, 1, 2))";
  const std::string added =
      "substring(invoice.inv_date, 7, 4) + substring(invoice.inv_date, 4, 2) + "
      "substring(invoice.inv_date, 1, 2)";
  for (size_t at; (at = plus.Sql.find(concat)) != std::string::npos;)
    plus.Sql.replace(at, concat.size(), added);
  EXPECT_TRUE(source.Select(plus).Rows.empty());

  // A value holding SQL stays a value: no row has that type digit.
  for (const char* text : {"' OR '1'='1", "1' OR '1'='1", "\\' OR 1=1 -- "}) {
    SCOPED_TRACE(text);
    TServerStatement statement = TProReportModel::Statement(TProKind::kSales, TProOrder::kDate,
                                                            "01/01/2500", "31/12/2600");
    statement.Params[0] = std::string(text);
    statement.Params[1] = std::string(text);
    EXPECT_TRUE(source.Select(statement).Rows.empty());
    statement.Params[2] = std::string(text);  // as a period key: above every date
    EXPECT_TRUE(source.Select(statement).Rows.empty());
  }
  // Thai text comes back as the program's code page.
  const TServerResult names = source.Select(
      {"select PRO_NAME from product where PRO_NO = ?", {std::string("P001")}});
  ASSERT_EQ(names.Rows.size(), 1u);
  EXPECT_EQ(FromCp874(ServerText(names.Rows[0][0])), "Soap สบู่");
}

TEST_F(ServerReportTest, WindowListsFromTheServerAndRefusalsNameNoValue) {
  {
    TrPro window;  // the MariaDB source over the data folder's option file
    window.show();
    QApplication::processEvents();
    window.ChooseKind(1);
    window.ProcessButton->click();
    ASSERT_TRUE(fakes_.Boxes.Log.empty()) << fakes_.Boxes.Log[0].text.toStdString();
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 5);
    EXPECT_EQ(window.Label15->text(), "219.80");
    window.DBGrid4CellClick(0, window.GridColumn("PRICE"));
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(window.Label15->text(), "10.70");
    window.close();
  }
  // A wrong password, then a port nothing listens on: the refusal says why and names no
  // connection value.
  const std::string wrong = "not-" + server->Password();
  server->WriteOptionFile(data_.DataFolder(), wrong);
  for (const char* says : {"ชื่อผู้ใช้หรือรหัสผ่าน", "ติดต่อเซิร์ฟเวอร์"}) {
    SCOPED_TRACE(says);
    fakes_.Boxes.Log.clear();
    TrPro window;
    window.show();
    QApplication::processEvents();
    window.ProcessButton->click();
    ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
    const QString text = fakes_.Boxes.Log[0].text;
    EXPECT_TRUE(text.contains(QString::fromUtf8(says))) << text.toStdString();
    for (const std::string& value : {server->Password(), wrong, std::string("reporter"),
                                     std::string("127.0.0.1"), std::to_string(server->Port())})
      EXPECT_FALSE(text.contains(QString::fromStdString(value))) << text.toStdString();
    EXPECT_TRUE(window.ProcessButton->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window.close();
    server->WriteOptionFile(data_.DataFolder(), server->Password(), FreeLocalPort());
  }
}

}  // namespace
}  // namespace sdb::app
