// The other process of the period-close tests, on the file given.
//
//   period_close_test_child <file> close
//     opens the file for the close, writes "opened" (or "refused"), runs the close with the
//     prefix "MOUI" and writes "closed" or "failed".
//   period_close_test_child <file> hold
//     opens the file as a workstation does (several users), writes "held", and closes it when
//     its input ends.
//   period_close_test_child <file> write
//     opens the file as a workstation does and inserts a `bank` row: writes "written", or
//     "refused" when the file cannot be opened or changed.
//   period_close_test_child <file> read
//     opens the file as a workstation does, reads the member register and the products through a
//     query each (left open), writes "read", then ends as its next input line says: "close"
//     closes everything first, "leave" ends the process at once, without closing anything or
//     running any destructor (as a workstation switched off would, the file still open).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "app/shell/period_close/period_close.h"
#include "engine/access/data_access.h"
#include "engine/access/query/query.h"
#include "engine/sql/sql_engine.h"

using namespace sdb;
using namespace sdb::app;

namespace {

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string file = argv[1];
  const std::string mode = argv[2];
  TSDBDataAccess access;
  InstallSQLEngine();
  TSDBComponentOwner owner;
  int code = 0;
  try {
    if (mode == "close") {
      TPeriodClose close({file, 5, true});
      if (close.Open() != TPeriodCloseOpen::kOpened) {
        Say("refused");
      } else {
        Say("opened");
        const TPeriodCloseResult result = close.Run({"MOUI", "3", "0", "0", "13/12/2569"});
        Say(result == TPeriodCloseResult::kClosed ? "closed" : "failed");
      }
    } else if (mode == "read") {
      TSDBDatabase& database = owner.Create<TSDBDatabase>();
      database.SetDatabaseName("workstation");
      database.SetDatabaseFileName(file);
      database.MaxConnections = 5;
      database.MultiUser = true;
      for (const char* sql : {" select * from customer  order by cust_no ", "select * from product"}) {
        TSDBQuery& query = owner.Create<TSDBQuery>();
        query.SetDatabaseName("workstation");
        query.SetSQL(sql);
        query.Open();
        for (; !query.Eof(); query.Next()) {
        }
      }
      Say("read");
      std::string line;
      std::getline(std::cin, line);
      if (line == "leave") std::_Exit(0);
    } else if (mode == "hold" || mode == "write") {
      TSDBDatabase& database = owner.Create<TSDBDatabase>();
      database.SetDatabaseName("workstation");
      database.SetDatabaseFileName(file);
      database.MaxConnections = 5;
      database.MultiUser = true;
      if (mode == "hold") {
        database.Open();
        Say("held");
        std::string line;
        while (std::getline(std::cin, line)) {
        }
      } else {
        try {
          database.Open();
          TSDBQuery& insert = owner.Create<TSDBQuery>();
          insert.SetDatabaseName("workstation");
          insert.SetSQL("insert into bank (cust_no, amount, fg_tran) values ('W1', 1, '0')");
          insert.ExecSQL();
          Say("written");
        } catch (const std::exception&) {
          Say("refused");
        }
      }
    } else {
      code = 2;
    }
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    code = 1;
  }
  owner.FreeComponents();
  ReleaseSQLEngine();
  return code;
}
