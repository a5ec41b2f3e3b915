// A workstation of the transfer kill test (transfer_kill_test.cpp) on the shared database file.
//
//   transfer_kill_child worker <file> <worker> <seed> <accounts> [<kind>]
//   transfer_kill_child reader <file> <accounts> <opening>
//
// A worker writes "ready" once connected, then saves transfers of money between two random
// accounts, each save one durable transaction of debits, credits and ledger rows: it writes
// "commit <n>" before the commit whose last ledger row is transfer n and "ok <n>" once that
// returned.  A step refused (a lock another workstation holds) rolls the transaction back,
// writes "refused <text>" (the text ends with the engine's code) and makes the save again.
// Its kind says how it goes about it, as the programs of a club's workstations do:
//   plain    a debit, a credit and a ledger row;
//   checking reads both balances and the ledger of the debited account first, in the
//            transaction, then writes;
//   holding  debits, then keeps the transaction open for a while (a clerk who went away; the
//            test also stops workstations with SIGSTOP) before the credit and the commit;
//   walking  keeps both tables open and walks them whole before each transfer;
//   batch    commits 5 to 30 transfers at once;
//   ledger   adds ledger rows of nothing moved (AMT 0, from an account to itself) after reading
//            that account's balance: the ledger changes while another workstation holds the
//            accounts.
// The reader, connected read-only, reads the sum and the count of the balances over and over
// and writes "bad <sum> <count>" for a sum that is not the books' total, "read <n>" now and
// then, and "refused <text>" for a read that failed.  Either writes "repair" when the
// connection asks for a repair (none is made).  Both run until killed; a worker whose test
// ended dies at its next line (the pipe has no reader).
//
// Tables (made by the test): ACC (ID, BAL), indexes on ID (unique) and BAL; LEDGER (W, N, SRC,
// DST, AMT), indexes on W;N (unique), SRC and DST.  Transfer n of worker w is ledger row (w, n).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <string>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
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

using TParams = std::initializer_list<std::pair<const char*, int64_t>>;

// `q` closed and set to `sql` with `params`, to be run or opened.
void Prepare(TSDBQuery& q, const char* sql, TParams params) {
  q.Close();
  q.SetSQL(sql);
  for (const auto& [name, value] : params) q.ParamByName(name).SetAsLargeInt(value);
}

void Exec(TSDBQuery& q, const char* sql, TParams params) {
  Prepare(q, sql, params);
  q.ExecSQL();
}

// The first column of the first row of a select.
int64_t Select(TSDBQuery& q, const char* sql, TParams params) {
  Prepare(q, sql, params);
  q.Open();
  const int64_t value = q.Eof() ? 0 : q.Fields(0).AsLargeInt();
  q.Close();
  return value;
}

enum class Kind { kPlain, kChecking, kHolding, kWalking, kBatch, kLedger };

Kind KindOf(const std::string& name) {
  if (name == "checking") return Kind::kChecking;
  if (name == "holding") return Kind::kHolding;
  if (name == "walking") return Kind::kWalking;
  if (name == "batch") return Kind::kBatch;
  if (name == "ledger") return Kind::kLedger;
  return Kind::kPlain;
}

// A table of the database kept open by a walking workstation.
TSDBTable& OpenTable(TSDBComponentOwner& owner, const char* name, const char* index) {
  TSDBTable& t = owner.Create<TSDBTable>();
  t.SetDatabaseName("transfer");
  t.SetTableName(name);
  t.SetIndexName(index);
  t.Open();
  return t;
}

int Worker(TSDBDatabase& database, TSDBComponentOwner& owner, int worker, uint32_t seed,
           int accounts, Kind kind) {
  std::mt19937 random(seed);
  TSDBQuery q(nullptr);
  q.SetDatabaseName("transfer");
  TSDBTable* walked_accounts = nullptr;
  TSDBTable* walked_ledger = nullptr;
  if (kind == Kind::kWalking) {
    walked_accounts = &OpenTable(owner, "ACC", "ACC_BAL");
    walked_ledger = &OpenTable(owner, "LEDGER", "LEDGER_SRC");
  }
  Say("ready");
  for (int64_t n = 0;;) {
    const int batch = kind == Kind::kBatch ? 5 + static_cast<int>(random() % 26) : 1;
    const uint32_t save_seed = static_cast<uint32_t>(random());
    for (;;) {
      // The same transfers on every try of one save.
      std::mt19937 pick(save_seed);
      try {
        if (kind == Kind::kWalking) {
          for (TSDBTable* t : {walked_accounts, walked_ledger}) {
            t->Refresh();
            for (t->First(); !t->Eof(); t->Next()) {
            }
          }
        }
        database.StartTransaction();
        for (int i = 0; i < batch; ++i) {
          const int64_t from = 1 + pick() % accounts;
          const int64_t to = 1 + (from + pick() % (accounts - 1)) % accounts;
          const int64_t amount = 1 + pick() % 5000;
          const int64_t row = n + i;
          if (kind == Kind::kLedger) {
            (void)Select(q, "select BAL from ACC where ID = :id", {{"id", from}});
            Exec(q, "insert into LEDGER (W, N, SRC, DST, AMT) values (:w, :n, :src, :src, 0)",
                 {{"w", worker}, {"n", row}, {"src", from}});
            continue;
          }
          if (kind == Kind::kChecking) {
            (void)Select(q, "select BAL from ACC where ID = :id", {{"id", from}});
            (void)Select(q, "select BAL from ACC where ID = :id", {{"id", to}});
            (void)Select(q, "select sum(AMT) from LEDGER where SRC = :id", {{"id", from}});
          }
          Exec(q, "update ACC set BAL = BAL - :a where ID = :id", {{"a", amount}, {"id", from}});
          // Scaled as the engine's waits are (SDB_TRANSFER_SLEEP_SCALE): up to 100 ms by default.
          if (kind == Kind::kHolding) platform::Sleep(static_cast<int>(pick() % 2000));
          Exec(q, "update ACC set BAL = BAL + :a where ID = :id", {{"a", amount}, {"id", to}});
          Exec(q, "insert into LEDGER (W, N, SRC, DST, AMT) values (:w, :n, :src, :dst, :a)",
               {{"w", worker}, {"n", row}, {"src", from}, {"dst", to}, {"a", amount}});
        }
        Say("commit " + std::to_string(n + batch - 1));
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
    n += batch;
    Say("ok " + std::to_string(n - 1));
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
  if (!reader && (mode != "worker" || argc < 6 || argc > 7)) return 2;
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
    return Worker(database, owner, std::atoi(argv[3]), static_cast<uint32_t>(std::atoll(argv[4])),
                  std::atoi(argv[5]), KindOf(argc == 7 ? argv[6] : "plain"));
  } catch (const std::exception& error) {
    Say("error " + OneLine(error.what()));
    return 1;
  }
}
