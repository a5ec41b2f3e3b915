// The second workstation of the account tests: a process on the same data file that saves
// movements through the account window's routine, or holds `bank` in an open transaction.
//
//   account_test_child <file> <sleep scale> withdraw <cust_no> <count>
//     waits for a line, then withdraws 1.00 `count` times (a save the engine refused is tried
//     again); writes "<saved> <refused>".
//   account_test_child <file> <sleep scale> hold <cust_no>
//     inserts a deposit inside a transaction, writes "held", waits for a line, rolls back,
//     writes "released" and ends when its input ends.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "app/members/account_ledger.h"
#include "app/platform/window_database.h"
#include "engine/access/data_access.h"
#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"

using namespace sdb;
using namespace sdb::app;

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string file = argv[1];
  platform::SetSleepScale(std::atof(argv[2]));
  const std::string mode = argv[3];
  const std::string cust_no = argv[4];
  try {
    TSDBDataAccess access;
    InstallSQLEngine();
    TSDBComponentOwner owner;
    TSDBDatabase& database = MakeWindowDatabase(owner, "child", {file, 5, true});
    database.Open();
    std::string line;
    if (mode == "withdraw" && argc == 6) {
      const int count = std::atoi(argv[5]);
      std::getline(std::cin, line);
      int saved = 0;
      int refused = 0;
      for (int i = 0; i < count; ++i) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
          const TMovementOutcome outcome = SaveMovement(database, {cust_no, 100, "1", "child", 45000});
          if (outcome.Result == TMovementResult::kSaved) ++saved;
          if (outcome.Result == TMovementResult::kNotEnoughMoney) ++refused;
          if (outcome.Result != TMovementResult::kFailed) break;
        }
      }
      std::printf("%d %d\n", saved, refused);
    } else if (mode == "hold") {
      TSDBQuery& insert = owner.Create<TSDBQuery>();
      insert.SetDatabaseName(database.DatabaseName());
      insert.SetSQL("insert into bank (cust_no, amount, fg_tran) values (:pcust_no, 1, '0')");
      insert.ParamByName("pcust_no").SetAsString(cust_no);
      database.StartTransaction();
      insert.ExecSQL();
      std::printf("held\n");
      std::fflush(stdout);
      std::getline(std::cin, line);
      database.Rollback();
      std::printf("released\n");
      std::fflush(stdout);
      while (std::getline(std::cin, line)) {
      }
    } else {
      return 2;
    }
    std::fflush(stdout);
    owner.FreeComponents();
    ReleaseSQLEngine();
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
  return 0;
}
