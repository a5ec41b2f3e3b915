// Statements and reads on a data folder's file through a connection of their own (as another
// window would have), for the window tests: rows put in place before, and what is stored after.
#pragma once

#include <string>
#include <vector>

#include "app/platform/window_database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app::testing {

class AppFileSql {
 public:
  explicit AppFileSql(const std::string& file)
      : database_(MakeWindowDatabase(owner_, "test_sql", {file, 16, true})),
        query_(owner_.Create<TSDBQuery>()) {
    query_.SetDatabaseName(database_.DatabaseName());
  }
  ~AppFileSql() { owner_.FreeComponents(); }

  // Runs each statement (texts in code page 874).
  void Exec(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
      query_.Close();
      query_.SetSQL(sql);
      query_.ExecSQL();
    }
  }
  // Each row of `select` as its columns joined by "|" (NULL as ""), rows joined by ";".
  std::string Rows(const std::string& select) {
    query_.Close();
    query_.SetSQL(select);
    query_.Open();
    std::string rows;
    for (bool first = true; !query_.Eof(); query_.Next(), first = false) {
      if (!first) rows += ";";
      for (int i = 0; i < query_.FieldCount(); ++i)
        rows += (i == 0 ? "" : "|") + query_.Fields(i).AsString();
    }
    query_.Close();
    return rows;
  }
  TSDBDatabase& Database() { return database_; }

 private:
  TSDBComponentOwner owner_;
  TSDBDatabase& database_;
  TSDBQuery& query_;
};

}  // namespace sdb::app::testing
