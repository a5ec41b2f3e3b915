// A workstation of the transfer kill test (transfer_kill_test.cpp) on the shared database file.
//
//   transfer_kill_child worker <file> <worker> <seed> <accounts>
//   transfer_kill_child reader <file> <accounts> <opening>
//
// A worker writes "ready" once connected, then transfers money between two random accounts,
// each transfer one durable transaction (the debit, the credit and the ledger row): it writes
// "commit <n>" before the commit of transfer n and "ok <n>" once that returned.  A step refused
// (a lock another workstation holds) rolls the transaction back, writes "refused <text>" and
// tries the transfer again.  The reader, connected read-only, reads the sum and the count of
// the balances over and over and writes "bad <sum> <count>" for a sum that is not the books'
// total, "read <n>" now and then, and "refused <text>" for a read that failed.  Either writes
// "repair" when the connection asks for a repair (none is made).  Both run until killed; a
// worker whose test ended dies at its next line (the pipe has no reader).
//
// Tables (made by the test): ACC (ID, BAL), indexes on ID (unique) and BAL; LEDGER (W, N, SRC,
// DST, AMT), indexes on W;N (unique), SRC and DST.  Transfer n of worker w is ledger row (w, n).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"
#include "tests/engine/access/query/shared_database_child.h"

using namespace sdb;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

void Exec(TSDBQuery& q, const char* sql,
          std::initializer_list<std::pair<const char*, int64_t>> params) {
  q.Close();
  q.SetSQL(sql);
  for (const auto& [name, value] : params) q.ParamByName(name).SetAsLargeInt(value);
  q.ExecSQL();
}

int Worker(TSDBDatabase& database, int worker, uint32_t seed, int accounts) {
  std::mt19937 random(seed);
  TSDBQuery q(nullptr);
  q.SetDatabaseName("transfer");
  Say("ready");
  for (int64_t n = 0;; ++n) {
    const int64_t from = 1 + random() % accounts;
    const int64_t to = 1 + (from + random() % (accounts - 1)) % accounts;
    const int64_t amount = 1 + random() % 5000;
    for (;;) {
      try {
        database.StartTransaction();
        Exec(q, "update ACC set BAL = BAL - :a where ID = :id", {{"a", amount}, {"id", from}});
        Exec(q, "update ACC set BAL = BAL + :a where ID = :id", {{"a", amount}, {"id", to}});
        Exec(q, "insert into LEDGER (W, N, SRC, DST, AMT) values (:w, :n, :src, :dst, :a)",
             {{"w", worker}, {"n", n}, {"src", from}, {"dst", to}, {"a", amount}});
        Say("commit " + std::to_string(n));
        database.Commit(true);
        break;
      } catch (const std::exception& error) {
        try {
          if (database.IsInTransaction()) database.Rollback();
        } catch (const std::exception&) {
        }
        Say("refused " + OneLine(error.what()));
        platform::Sleep(1 + random() % 10);
      }
    }
    Say("ok " + std::to_string(n));
  }
}

int Reader(int accounts, int64_t opening) {
  TSDBQuery q(nullptr);
  q.SetDatabaseName("transfer");
  for (int64_t n = 1;; ++n) {
    try {
      q.Close();
      q.SetSQL("select sum(BAL) as S, count(ID) as C from ACC");
      q.Open();
      const int64_t sum = q.FieldByName("S").AsLargeInt();
      const int64_t count = q.FieldByName("C").AsLargeInt();
      q.Close();
      if (sum != opening * accounts || count != accounts)
        Say("bad " + std::to_string(sum) + " " + std::to_string(count));
    } catch (const std::exception& error) {
      Say("refused " + OneLine(error.what()));
      platform::Sleep(5);
    }
    if (n % 10 == 0) Say("read " + std::to_string(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  const bool reader = mode == "reader";
  if (!reader && (mode != "worker" || argc != 6)) return 2;
  // The engine's waits for locks are shortened (a fault that needs a wait to run out shows
  // sooner with SDB_TRANSFER_SLEEP_SCALE below the default).
  const char* scale = std::getenv("SDB_TRANSFER_SLEEP_SCALE");
  platform::SetSleepScale(scale != nullptr && std::atof(scale) > 0 ? std::atof(scale) : 0.05);
  try {
    TSDBDataAccess access;
    InstallSQLEngine();
    TSDBComponentOwner owner;
    TSDBDatabase& database =
        testing::OpenSharedDatabase(owner, "transfer", argv[2], [&](TSDBDatabase& shared) {
          shared.ReadOnly = reader;
          shared.SilentMode = false;
          shared.OnNeedRepair = [](TSDBDatabase&, bool& do_repair) {
            Say("repair");
            do_repair = false;
          };
        });
    if (reader) return Reader(std::atoi(argv[3]), std::atoll(argv[4]));
    return Worker(database, std::atoi(argv[3]), static_cast<uint32_t>(std::atoll(argv[4])),
                  std::atoi(argv[5]));
  } catch (const std::exception& error) {
    Say("error " + OneLine(error.what()));
    return 1;
  }
}
