// A workstation of the kill test (journal_kill_test.cpp): a process on the shared database file
// that commits, one after the other, transfers of money between accounts and saved documents
// (a header, its lines and the account's row), each in one durable transaction, and writes
// "ok <n>" once commit n returned.  A refused step rolls the transaction back and tries it again.
//
//   journal_kill_child <file> <worker> <seed> <count> <sleep scale> [<file size limit>]
//
// With a file size limit (RLIMIT_FSIZE, bytes, set just before the commit) every commit is a
// document, tried once: a write past the limit fails as on a full disk, and the child writes
// "failed <text>" instead.
//
// Tables (made by the test): ACC (ID, BAL), LEDGER (ID, ACC, AMT, DOC), DOCH (DNO, ACC, TOTAL),
// DOCL (DNO, LNO, AMT); amounts in whole satang.  Commit n of worker w uses the numbers
// (w + 1) x 1000000 + 4n and the next one: ledger rows, and the document number.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "tests/app/documents/core/child_database.h"

using namespace sdb;

namespace {

constexpr int kAccounts = 6;

void Exec(TSDBQuery& q, const std::string& sql, std::initializer_list<std::pair<const char*, int64_t>> params) {
  q.Close();
  q.SetSQL(sql);
  for (const auto& [name, value] : params) q.ParamByName(name).SetAsLargeInt(value);
  q.ExecSQL();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) return 2;
  const long long limit = argc == 7 ? std::atoll(argv[6]) : -1;
  const std::string file = argv[1];
  const int worker = std::atoi(argv[2]);
  std::mt19937 random(static_cast<uint32_t>(std::atoi(argv[3])));
  const int count = std::atoi(argv[4]);
  platform::SetSleepScale(std::atof(argv[5]));
  try {
    test::TChildDatabase child("journal_child", file);
    TSDBDatabase& database = child.Database();
    TSDBQuery q(nullptr);
    q.SetDatabaseName("journal_child");
    // A write past the limit fails with EFBIG instead of ending the process.
    if (limit >= 0) std::signal(SIGXFSZ, SIG_IGN);
    for (int n = 0; n < count; ++n) {
      const int64_t base = static_cast<int64_t>(worker + 1) * 1000000 + 4 * n;
      const bool document = limit >= 0 || random() % 2 == 0;
      const int64_t from = 1 + random() % kAccounts;
      const int64_t to = 1 + (from + random() % (kAccounts - 1)) % kAccounts;
      const int lines = 1 + static_cast<int>(random() % 4);
      int64_t amounts[4];
      for (int64_t& a : amounts) a = 100 + static_cast<int64_t>(random() % 100000);
      bool saved = false;
      for (int attempt = 0;; ++attempt) {
        try {
          database.StartTransaction();
          if (document) {
            int64_t total = 0;
            for (int k = 0; k < lines; ++k) {
              total += amounts[k];
              Exec(q, "insert into DOCL (DNO, LNO, AMT) values (:dno, :lno, :amt)",
                   {{"dno", base}, {"lno", k + 1}, {"amt", amounts[k]}});
            }
            Exec(q, "insert into DOCH (DNO, ACC, TOTAL) values (:dno, :acc, :total)",
                 {{"dno", base}, {"acc", from}, {"total", total}});
            Exec(q, "update ACC set BAL = BAL - :total where ID = :acc",
                 {{"total", total}, {"acc", from}});
            Exec(q, "insert into LEDGER (ID, ACC, AMT, DOC) values (:id, :acc, :amt, :doc)",
                 {{"id", base}, {"acc", from}, {"amt", -total}, {"doc", base}});
          } else {
            Exec(q, "update ACC set BAL = BAL - :a where ID = :acc", {{"a", amounts[0]}, {"acc", from}});
            Exec(q, "update ACC set BAL = BAL + :a where ID = :acc", {{"a", amounts[0]}, {"acc", to}});
            Exec(q, "insert into LEDGER (ID, ACC, AMT, DOC) values (:id, :acc, :amt, 0)",
                 {{"id", base}, {"acc", from}, {"amt", -amounts[0]}});
            Exec(q, "insert into LEDGER (ID, ACC, AMT, DOC) values (:id, :acc, :amt, 0)",
                 {{"id", base + 1}, {"acc", to}, {"amt", amounts[0]}});
          }
          if (limit >= 0) {
            // Only the commit meets the limit: its statements were done without one.
            const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 3;
          }
          database.Commit(true);
          saved = true;
          break;
        } catch (const std::exception& error) {
          try {
            if (database.IsInTransaction()) database.Rollback();
          } catch (const std::exception&) {
          }
          if (limit >= 0) {
            std::printf("failed %s\n", error.what());
            std::fflush(stdout);
            break;
          }
          if (attempt >= 2000) {
            std::printf("error %s\n", error.what());
            std::fflush(stdout);
            return 1;
          }
          platform::Sleep(1 + random() % 20);
        }
      }
      if (!saved) continue;
      std::printf("ok %d\n", n);
      std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    std::fflush(stdout);
    return 1;
  }
  return 0;
}
