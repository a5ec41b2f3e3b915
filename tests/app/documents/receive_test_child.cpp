// A second workstation of the receive window's process test: it runs one statement inside a
// transaction of its own and holds it open until told to commit.
//
//   receive_test_child <file> <sleep scale> <statement>
//     runs the statement in a transaction and writes "held"; at the next line commits and
//     writes "committed"; "error <text>" when the engine refused.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"

using namespace sdb;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  platform::SetSleepScale(std::atof(argv[2]));
  try {
    TSDBDataAccess access;
    InstallSQLEngine();
    TSDBComponentOwner owner;
    TSDBDatabase& database = owner.Create<TSDBDatabase>();
    database.BeginLoading();
    database.SetDatabaseName("d_hold_child");
    database.SetDatabaseFileName(argv[1]);
    database.EndLoading();
    database.MultiUser = true;
    database.Open();
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName("d_hold_child");
    database.StartTransaction();
    query.SetSQL(argv[3]);
    query.ExecSQL();
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    database.Commit(true);
    std::printf("committed\n");
    std::fflush(stdout);
    owner.FreeComponents();
    ReleaseSQLEngine();
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    std::fflush(stdout);
    return 1;
  }
  return 0;
}
