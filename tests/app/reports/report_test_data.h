// Helpers of the report tests: the shared state pointed at a creator-made data folder, rows put
// in by SQL, a window's period set by text.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/shell/app_state.h"
#include "engine/access/query/query.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::report_testing {

// The shared state of a window opened on `data`.
inline void PointStateAt(const testing::TempDataFolder& data) {
  TAppState& s = AppState();
  s.AppDataPath = QString::fromStdString(data.AppDataPath());
  s.DatabaseFilePath = QString::fromStdString(data.DatabaseFile());
  s.DbMaxConnections = 16;
  s.DbMultiUser = true;
}

// Runs one statement (a fixture row) on its own connection.
inline void Sql(const testing::TempDataFolder& data, const QString& sql) {
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "maker", {data.DatabaseFile(), 16, true});
  TSDBQuery& q = owner.Create<TSDBQuery>();
  q.SetDatabaseName(db.DatabaseName());
  q.SetSQL(ToCp874(sql));
  q.ExecSQL();
}

// Several statements on one connection.
inline void SqlAll(const testing::TempDataFolder& data, const std::vector<QString>& statements) {
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "maker", {data.DatabaseFile(), 16, true});
  TSDBQuery& q = owner.Create<TSDBQuery>();
  q.SetDatabaseName(db.DatabaseName());
  for (const QString& sql : statements) {
    q.SetSQL(ToCp874(sql));
    q.ExecSQL();
  }
}

// A header of `table` ("invoice"/"order0") and, when `line_table` is given, one line of it.
struct TDoc {
  const char* no;
  const char* date;
  const char* party;
  double total, tax, sum_total;
};
inline void AddHeader(const testing::TempDataFolder& data, const char* table, const TDoc& d) {
  Sql(data, QString("insert into %1 (INV_NO, INV_DATE, CUST_NAME, TOTAL, TAX, SUM_TOTAL) "
                    "values ('%2', '%3', '%4', %5, %6, %7)")
                .arg(table, d.no, d.date, d.party)
                .arg(d.total, 0, 'f', 2)
                .arg(d.tax, 0, 'f', 2)
                .arg(d.sum_total, 0, 'f', 2));
}
inline void AddLine(const testing::TempDataFolder& data, const char* table, const char* no,
                    const char* pro_no, const char* pro_name, double qty, double total) {
  Sql(data, QString("insert into %1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, PRICE, TOTAL) "
                    "values ('%2', '%3', '%4', %5, 'ชิ้น', %6, %6)")
                .arg(table, no, pro_no, pro_name)
                .arg(qty, 0, 'f', 4)
                .arg(total, 0, 'f', 2));
}

}  // namespace sdb::app::report_testing
