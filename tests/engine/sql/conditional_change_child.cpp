// A process of the conditional-change test: on the shared file it takes values of table Q
// (ID INTEGER unique, N INTEGER) by compare-and-set for a while, as a workstation issuing
// numbers does.
//
//   conditional_change_child <file> <sleep scale> <seconds> <seed> <transaction 0/1>
//   conditional_change_child <file> <sleep scale> commands
//
// The commands form reads one command a line and answers one line: "begin", "commit",
// "rollback" answer "ok"; "exec <sql>" answers "rows <rows affected>"; a failure answers
// "error <text>".
//
// Each round picks a row, reads its N, and runs "update Q set N = :new where ID = :id and
// N = :old" (new = old + 1), or now and then "delete from Q where ID = :id and N = :old";
// with <transaction> 1 inside a transaction committed a little later when the statement changed
// one row (else rolled back).  Writes "U <id> <old>" / "D <id> <old>" per change that holds, then
// "done <changes> <rows changed>".  A statement the engine refused (a lock) counts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"
#include "tests/engine/access/query/shared_database_child.h"

using namespace sdb;

namespace {

// Runs the commands form on `database` (see the top).
void RunCommands(TSDBDatabase& database, TSDBQuery& query) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string answer = "ok";
    try {
      if (line == "begin") {
        database.StartTransaction();
      } else if (line == "commit") {
        database.Commit(true);
      } else if (line == "rollback") {
        database.Rollback();
      } else if (line.rfind("exec ", 0) == 0) {
        query.Close();
        query.SetSQL(line.substr(5));
        query.ExecSQL();
        answer = "rows " + std::to_string(query.RowsAffected());
      } else {
        answer = "error unknown command";
      }
    } catch (const std::exception& error) {
      answer = std::string("error ") + error.what();
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 4) return 2;
  platform::SetSleepScale(std::atof(argv[2]));
  const bool commands = argc == 4;
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::seconds(commands ? 0 : std::atoi(argv[3]));
  std::mt19937 random(static_cast<unsigned>(commands ? 0 : std::atoi(argv[4])));
  const bool in_transaction = !commands && std::atoi(argv[5]) != 0;
  int64_t changes = 0;
  int64_t rows_changed = 0;
  try {
    TSDBDataAccess access;
    InstallSQLEngine();
    {
      TSDBComponentOwner owner;
      TSDBDatabase& database = testing::OpenSharedDatabase(owner, "cas", argv[1]);
      if (commands) {
        TSDBQuery& query = owner.Create<TSDBQuery>();
        query.SetDatabaseName("cas");
        RunCommands(database, query);
        owner.FreeComponents();
        ReleaseSQLEngine();
        return 0;
      }
      TSDBQuery& read = owner.Create<TSDBQuery>();
      read.SetDatabaseName("cas");
      read.SetSQL("select N from Q where ID = :id");
      TSDBQuery& update = owner.Create<TSDBQuery>();
      update.SetDatabaseName("cas");
      update.SetSQL("update Q set N = :new where ID = :id and N = :old");
      TSDBQuery& remove = owner.Create<TSDBQuery>();
      remove.SetDatabaseName("cas");
      remove.SetSQL("delete from Q where ID = :id and N = :old");
      while (std::chrono::steady_clock::now() < end) {
        // Rows 1 and 2 are only ever increased, and taken by every other round; rows 3 to 12
        // are also deleted.
        const bool contended = random() % 2 == 0;
        const int32_t id = contended ? static_cast<int32_t>(random() % 2) + 1
                                     : static_cast<int32_t>(random() % 10) + 3;
        const bool deleting = !contended && random() % 4 == 0;
        try {
          read.Close();
          read.ParamByName("id").SetAsInteger(id);
          read.Open();
          if (read.Eof()) continue;
          const int32_t old = read.Fields(0).AsInteger();
          read.Close();
          TSDBQuery& change = deleting ? remove : update;
          change.ParamByName("id").SetAsInteger(id);
          change.ParamByName("old").SetAsInteger(old);
          if (!deleting) update.ParamByName("new").SetAsInteger(old + 1);
          if (in_transaction) database.StartTransaction();
          change.ExecSQL();
          const int64_t changed = change.RowsAffected();
          if (in_transaction) {
            if (changed == 1) {
              // The rest of a save's work: the transaction holds its lock a while.
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
              database.Commit(true);
            }
            else
              database.Rollback();
          }
          if (changed > 0) {
            ++changes;
            rows_changed += changed;
            std::printf("%s %d %d\n", deleting ? "D" : "U", id, old);
          }
        } catch (const std::exception&) {
          read.Close();
          try {
            if (database.IsInTransaction()) database.Rollback();
          } catch (const std::exception&) {
            // The next round starts a transaction afresh.
          }
        }
      }
      owner.FreeComponents();
    }
    ReleaseSQLEngine();
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
  std::printf("done %lld %lld\n", static_cast<long long>(changes),
              static_cast<long long>(rows_changed));
  return 0;
}
