// The fixture of a report window's tests: a creator-made data folder that the shared state
// points at, reports recorded instead of shown, and the clock in March 2567 (20/03/2024 09:00).
// A test's own SetUp calls this one first, then puts in its rows.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <string>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "engine/access/query/query.h"
#include "tests/app/reports/report_test_data.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::report_testing {

class TReportWindowTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 20), QTime(9, 0));
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

// Every row of `q` as `row` writes it, joined by spaces; `q` is left on its first row.
template <class Row>
std::string JoinedRows(TSDBQuery& q, Row row) {
  std::string rows;
  for (q.First(); !q.Eof(); q.Next()) rows += (rows.empty() ? "" : " ") + row(q);
  q.First();
  return rows;
}

}  // namespace sdb::app::report_testing
