// What the account tests share: a data folder with two members, statements on it through a
// connection of the test's own, and the fakes of every service the account window reaches.
#pragma once

#include <QString>
#include <string>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {

class TAccountsTest : public TWindowFolderTest {
 protected:
  TAccountsTest() {
    fakes_.Services.ReportSink = &sink_;
    AppState().UserLevel = 1;
    AppState().EmployeeNo = QStringLiteral("00007");
    AppState().PrintView = QStringLiteral("2");
    AppState().PrintLogo = QStringLiteral("0");
    AppState().MemberPickMode = QStringLiteral("0");
    AppState().ComPort = QStringLiteral("0");
    AppState().OpenCashAuto = QStringLiteral("0");
    file_.Exec("insert into customer (cust_no, cust_name) values (:p1, :p2)", {"M001", "สมชาย ใจดี"});
    file_.Exec("insert into customer (cust_no, cust_name) values (:p1, :p2)", {"M002", "สมหญิง"});
  }

  // A movement written as the sales window or another workstation would.
  void AddRow(const std::string& cust_no, const std::string& amount, const std::string& kind) {
    file_.Exec("insert into bank (cust_no, amount, fg_tran) values (:p1, " + amount + ", :p2)",
               {cust_no, kind});
  }
  QString Count(const std::string& where = "") {
    return file_.Value("select count(*) from bank " + where);
  }

  TRecordingReportSink sink_;
};

}  // namespace sdb::app::testing
