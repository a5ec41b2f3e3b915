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

#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "tests/app/documents/core/child_database.h"

using namespace sdb;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  platform::SetSleepScale(std::atof(argv[2]));
  try {
    test::TChildDatabase child("d_hold_child", argv[1]);
    TSDBDatabase& database = child.Database();
    TSDBQuery& query = child.Owner().Create<TSDBQuery>();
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
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    std::fflush(stdout);
    return 1;
  }
  return 0;
}
