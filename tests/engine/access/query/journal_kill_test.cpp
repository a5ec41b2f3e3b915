// Labels: diskdb multiuser
// Workstations (journal_kill_child.cpp) transferring money between accounts and saving
// documents with their lines and account rows, each in one durable transaction, killed with
// SIGKILL at random moments, round after round on one database file.  After each round,
// without any repair, the file opens clean and: every balance equals its opening balance plus
// its ledger, every document's total equals its lines and its one account row, and every commit
// a workstation saw return is there.  A workstation whose file size limit (RLIMIT_FSIZE) cuts a
// document's commit at any write gets the failure in words, leaves the file as before, and
// another workstation saves at once.
// SDB_KILL_ROUNDS sets the rounds (default 6), SDB_KILL_SEED the first seed (default from the
// clock); both are printed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/database_header.h"
#include "tests/app/documents/core/child_database.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

constexpr int kWorkers = 3;
constexpr int kAccounts = 6;
constexpr int64_t kOpening = 10000000;
constexpr const char* kScale = "0.01";

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

TSDBDatabaseState HeaderState(const std::string& path) {
  std::vector<uint8_t> bytes = testing::FaultFileSystem::ReadWhole(path);
  bytes.resize(std::max<size_t>(bytes.size(), database_file::kHeaderSize));
  return testing::RawImage(std::move(bytes)).Header().State;
}

std::unique_ptr<testing::ChildProcess> Worker(const std::string& path, int worker, uint32_t seed,
                                              int count, long long limit = -1) {
  std::vector<std::string> args = {path, std::to_string(worker), std::to_string(seed),
                                   std::to_string(count), kScale};
  if (limit >= 0) args.push_back(std::to_string(limit));
  return std::make_unique<testing::ChildProcess>(SDB_JOURNAL_KILL_CHILD, args);
}

// What the file holds, read through SQL by a connection of this process.
struct Books {
  std::map<int64_t, int64_t> balances;             // account -> balance
  std::map<int64_t, int64_t> ledger_sums;          // account -> sum of its ledger
  std::set<int64_t> ledger_ids;
  std::map<int64_t, std::pair<int64_t, int64_t>> documents;  // no -> (account, total)
  std::map<int64_t, int64_t> line_sums;            // no -> sum of its lines
  std::map<int64_t, std::vector<std::pair<int64_t, int64_t>>> account_rows;  // doc -> (acc, amt)
};

Books Read(const std::string& path) {
  Books books;
  test::TChildDatabase db("journal_test", path);
  TSDBQuery q(nullptr);
  q.SetDatabaseName("journal_test");
  auto each = [&](const std::string& sql, auto&& row) {
    q.Close();
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) row();
    q.Close();
  };
  auto v = [&](const char* field) { return q.FieldByName(field).AsLargeInt(); };
  each("select ID, BAL from ACC", [&] { books.balances[v("ID")] = v("BAL"); });
  each("select ID, ACC, AMT, DOC from LEDGER", [&] {
    EXPECT_TRUE(books.ledger_ids.insert(v("ID")).second) << "ledger row twice " << v("ID");
    books.ledger_sums[v("ACC")] += v("AMT");
    if (v("DOC") != 0) books.account_rows[v("DOC")].push_back({v("ACC"), v("AMT")});
  });
  each("select DNO, ACC, TOTAL from DOCH", [&] {
    EXPECT_EQ(books.documents.count(v("DNO")), 0u) << "document twice " << v("DNO");
    books.documents[v("DNO")] = {v("ACC"), v("TOTAL")};
  });
  each("select DNO, AMT from DOCL", [&] { books.line_sums[v("DNO")] += v("AMT"); });
  return books;
}

// The books balance; `acknowledged[w]` commits of worker number w returned.
void CheckBooks(const Books& books, const std::map<int, int>& acknowledged) {
  ASSERT_EQ(books.balances.size(), static_cast<size_t>(kAccounts));
  for (const auto& [account, balance] : books.balances) {
    const auto sum = books.ledger_sums.find(account);
    EXPECT_EQ(balance, kOpening + (sum == books.ledger_sums.end() ? 0 : sum->second))
        << "account " << account;
  }
  for (const auto& [no, sum] : books.line_sums)
    EXPECT_EQ(books.documents.count(no), 1u) << "lines of document " << no << " without it";
  for (const auto& [no, document] : books.documents) {
    const auto lines = books.line_sums.find(no);
    EXPECT_EQ(document.second, lines == books.line_sums.end() ? 0 : lines->second)
        << "document " << no;
    const auto rows = books.account_rows.find(no);
    ASSERT_TRUE(rows != books.account_rows.end() && rows->second.size() == 1u)
        << "account row of document " << no;
    EXPECT_EQ(rows->second[0], std::make_pair(document.first, -document.second))
        << "document " << no;
  }
  for (const auto& [worker, count] : acknowledged)
    for (int n = 0; n < count; ++n)
      EXPECT_EQ(books.ledger_ids.count(static_cast<int64_t>(worker + 1) * 1000000 + 4 * n), 1u)
          << "worker " << worker << " commit " << n << " returned but is gone";
}

class JournalKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSleepScale(0.01);
    testing::CreateDiskDatabase(path_, 8);
    test::TChildDatabase db("journal_setup", path_);
    TSDBQuery q(nullptr);
    q.SetDatabaseName("journal_setup");
    for (const char* sql : {"create table ACC (ID integer, BAL integer)",
                            "create unique index ACC_PK on ACC (ID)",
                            "create table LEDGER (ID integer, ACC integer, AMT integer, DOC integer)",
                            "create unique index LEDGER_PK on LEDGER (ID)",
                            "create index LEDGER_ACC on LEDGER (ACC)",
                            "create table DOCH (DNO integer, ACC integer, TOTAL integer)",
                            "create unique index DOCH_PK on DOCH (DNO)",
                            "create table DOCL (DNO integer, LNO integer, AMT integer)",
                            "create index DOCL_DNO on DOCL (DNO)"}) {
      q.SetSQL(sql);
      q.ExecSQL();
    }
    for (int account = 1; account <= kAccounts; ++account) {
      q.SetSQL("insert into ACC (ID, BAL) values (" + std::to_string(account) + ", " +
               std::to_string(kOpening) + ")");
      q.ExecSQL();
    }
  }
  void TearDown() override { platform::SetSleepScale(1); }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_F(JournalKillTest, WorkstationsKilledAtRandomLeaveTheBooksWhole) {
  const int rounds = EnvInt("SDB_KILL_ROUNDS", 6);
  const uint32_t first = static_cast<uint32_t>(EnvInt(
      "SDB_KILL_SEED",
      static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000)));
  std::printf("%d rounds from seed %u (SDB_KILL_SEED=%u repeats them)\n", rounds, first, first);
  std::map<int, int> acknowledged;  // every worker number of every round
  int cut_short = 0;
  for (int round = 0; round < rounds; ++round) {
    const uint32_t seed = first + static_cast<uint32_t>(round);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<testing::ChildProcess>> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.push_back(Worker(path_, round * kWorkers + w, seed * 7 + w, 100000));
    // Each worker runs until it has returned some commits, then dies a random while later.
    for (int w = 0; w < kWorkers; ++w) {
      const int wanted = 1 + static_cast<int>(random() % 6);
      int seen = 0;
      std::string line;
      while (seen < wanted && (line = workers[w]->ReadLine()).rfind("ok ", 0) == 0) ++seen;
      ASSERT_EQ(seen, wanted) << line;
    }
    for (int w = 0; w < kWorkers; ++w) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
      workers[w]->Kill();
    }
    for (int w = 0; w < kWorkers; ++w) {
      int& count = acknowledged[round * kWorkers + w];
      std::string line;
      while (!(line = workers[w]->ReadLine()).empty()) {
        ASSERT_EQ(line.rfind("ok ", 0), 0u) << line;
        count = std::stoi(line.substr(3)) + 1;
      }
    }
    if (HeaderState(path_) != TSDBDatabaseState::kClean) ++cut_short;
    CheckBooks(Read(path_), acknowledged);
    EXPECT_EQ(HeaderState(path_), TSDBDatabaseState::kClean);
    if (HasFatalFailure() || HasFailure()) return;
  }
  std::printf("%d of %d rounds left a commit cut short; every one was taken back\n", cut_short,
              rounds);
}

TEST_F(JournalKillTest, AFileSizeLimitCutsACommitAtAnyWriteAndTheFileStaysWhole) {
  std::map<int, int> acknowledged;
  // Limits from inside the journal's first write to past the file's end, so that the commit's
  // writes meet them at different places: the journal, pages near the start, pages near the end.
  int failed = 0, taken_back = 0, saved = 0, worker = 0;
  for (int tenth = 1; tenth <= 11; tenth += 1) {
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    const long long limit = static_cast<long long>(info.st_size) * tenth / 10;
    SCOPED_TRACE("limit " + std::to_string(limit));
    auto child = Worker(path_, worker, static_cast<uint32_t>(limit), 1, limit);
    std::string answer = child->ReadLine();
    EXPECT_EQ(child->ReadLine(), "done");
    child->Wait();
    if (answer.rfind("failed ", 0) == 0) {
      ++failed;
      EXPECT_EQ(answer.rfind("failed The database file has reached the largest size allowed: "
                             "the changes could not be saved. ", 0), 0u)
          << answer;
      // Taken back at once where the limit lets the pages be written back; where it does not
      // (pages past the limit), the journal stays and the next change takes it back.
      if (answer.find("The database is as it was before them.") != std::string::npos) {
        ++taken_back;
        EXPECT_EQ(HeaderState(path_), TSDBDatabaseState::kClean) << answer;
      } else {
        EXPECT_NE(answer.find("They are taken back at the next change of the database."),
                  std::string::npos)
            << answer;
      }
    } else {
      ASSERT_EQ(answer, "ok 0");
      acknowledged[worker] = 1;
      ++saved;
    }
    // Another workstation saves at once (and takes back what was left to take back).
    auto other = Worker(path_, 900 + worker, 1, 1);
    EXPECT_EQ(other->ReadLine(), "ok 0");
    acknowledged[900 + worker] = 1;
    other->Wait();
    EXPECT_EQ(HeaderState(path_), TSDBDatabaseState::kClean);
    CheckBooks(Read(path_), acknowledged);
    ++worker;
    if (HasFailure()) return;
  }
  CheckBooks(Read(path_), acknowledged);
  std::printf("%d commits cut by the file size limit (%d taken back at once), %d saved\n",
              failed, taken_back, saved);
  EXPECT_GT(failed, 0);
  EXPECT_GT(taken_back, 0);
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace sdb
