// Labels: diskdb multiuser
// Ten workstations (transfer_kill_child.cpp) transfer money between 200 accounts, each save one
// durable transaction (debits, credits and ledger rows; the balances have an index and the
// ledger three), an eleventh reads the sum of the balances read-only, and the test kills a
// random worker with SIGKILL every so often and starts another in its place, and stops others
// with SIGSTOP for a while.  The workers are of mixed kinds: some read the balances and the
// ledger before they write, some hold their transaction open while they wait, some walk both
// tables kept open, some commit 5 to 30 transfers at once, some add ledger rows while others
// hold the accounts.  After each round, without any repair: the sum of the balances is the
// same, every balance equals its ledger, every index holds what a full read of its table
// holds, in its order, every transfer whose commit returned is there, no workstation was asked
// for a repair, and the reader never read another sum.  A commit killed half way must leave
// nothing of itself, whatever the live workstations read, cache or write meanwhile, and no
// live workstation may keep a copy of a page the file no longer holds: no commit is refused
// for a stale copy (20271) in the whole run.
//
// SDB_TRANSFER_ROUNDS (default 2) and SDB_TRANSFER_KILLS (kills per round, default 4) set the
// run's length, SDB_TRANSFER_SEED the first seed (default from the clock); all are printed.
// To meet a rare fault sooner: SDB_TRANSFER_WORKERS (more than ten workers) and
// SDB_TRANSFER_SLEEP_SCALE (the workstations' waits for locks shortened below 0.05).
// scripts/transfer-kill-long.sh runs a long one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb {
namespace {

constexpr int kWorkers = 10;  // SDB_TRANSFER_WORKERS may ask for more
// The kinds of the workers, by slot (transfer_kill_child.cpp); a worker started in place of
// a killed one is of its slot's kind.
constexpr const char* kKinds[] = {"plain",   "checking", "holding", "walking", "batch",
                                  "ledger",  "checking", "holding", "batch",   "walking"};
// The code of a commit refused because a page it changed was changed by another commit since
// the copy was taken.
constexpr const char* kStaleRefusal = "Native error: 20271";
constexpr int kAccounts = 200;
constexpr int64_t kOpening = 1000000;

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// A workstation process with its standard output on a pipe, read without waiting.
class Station {
 public:
  Station(const std::vector<std::string>& args, int worker) : worker_(worker) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> strings = args;
    strings.insert(strings.begin(), SDB_TRANSFER_KILL_CHILD);
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out[1], 1);
      execv(argv[0], argv.data());
      _exit(4);
    }
    close(out[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Station() {
    Kill();
    if (out_ >= 0) close(out_);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  int worker() const { return worker_; }
  int fd() const { return out_; }
  bool Started() const { return pid_ > 0 && out_ >= 0; }
  // Ends it as a crash would; its locks are gone when this returns.
  void Kill() {
    if (pid_ <= 0 || waited_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    waited_ = true;
  }
  // SIGSTOP and SIGCONT: a workstation frozen where it stands, its locks still held.
  void Stop() {
    if (pid_ > 0 && !waited_) kill(pid_, SIGSTOP);
  }
  void Continue() {
    if (pid_ > 0 && !waited_) kill(pid_, SIGCONT);
  }
  // The whole lines written since the last call; with `to_end` (after Kill) everything left.
  std::vector<std::string> Lines(bool to_end) {
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN && to_end) {
        pollfd p{out_, POLLIN, 0};
        (void)poll(&p, 1, 100);
        continue;
      }
      break;
    }
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = buffer_.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(buffer_.substr(at, end - at));
    buffer_.erase(0, at);
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int worker_;
  bool waited_ = false;
  std::string buffer_;
};

// What the stations reported.
struct Reports {
  std::map<int, int64_t> acknowledged;  // worker -> transfers whose commit returned
  std::map<int, int64_t> commits;       // worker -> commits begun
  std::map<std::string, int> refused;   // text -> times
  int64_t stale = 0;                    // commits refused for a stale copy (kStaleRefusal)
  std::vector<std::string> failures;    // repairs asked, connections failed, wrong sums
  int64_t reads = 0;
  int64_t reads_before = 0;  // of the readers of earlier rounds

  void Take(const Station& station, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const int w = station.worker();
      if (line == "ready") {
      } else if (line.rfind("commit ", 0) == 0) {
        ++commits[w];
      } else if (line.rfind("ok ", 0) == 0) {
        acknowledged[w] = std::stoll(line.substr(3)) + 1;
      } else if (line.rfind("read ", 0) == 0) {
        reads = reads_before + std::stoll(line.substr(5));
      } else if (line.rfind("refused ", 0) == 0 && !Damage(line)) {
        ++refused[line.substr(8)];
        if (line.find(kStaleRefusal) != std::string::npos) ++stale;
      } else {
        failures.push_back((w < 0 ? "reader: " : "worker " + std::to_string(w) + ": ") + line);
      }
    }
  }
  // A refusal that only a damaged file gives (an index that lacks a key, a repair asked).
  static bool Damage(const std::string& line) {
    for (const char* sign : {"Index error", "needs repair", "Wrong page type"})
      if (line.find(sign) != std::string::npos) return true;
    return false;
  }
};

// A connection of this process to the file, asking for no repair.
class Connection {
 public:
  explicit Connection(const std::string& path) {
    InstallSQLEngine();
    database_ = &owner_.Create<TSDBDatabase>();
    database_->BeginLoading();
    database_->SetDatabaseName("books");
    database_->SetDatabaseFileName(path);
    database_->EndLoading();
    database_->MultiUser = true;
    database_->OnNeedRepair = [this](TSDBDatabase&, bool& do_repair) {
      repair_asked_ = true;
      do_repair = false;
    };
    database_->Open();
  }
  ~Connection() {
    owner_.FreeComponents();
    ReleaseSQLEngine();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool RepairAsked() const { return repair_asked_; }
  TSDBDatabase& Database() { return *database_; }
  TSDBComponentOwner& Owner() { return owner_; }

 private:
  TSDBDataAccess access_;
  TSDBComponentOwner owner_;
  TSDBDatabase* database_ = nullptr;
  bool repair_asked_ = false;
};

using Row = std::vector<int64_t>;

// Every row of `table` (its `fields`) in the order of `index` ("" for the table's own order).
std::vector<Row> ReadTable(Connection& connection, const std::string& table,
                           const std::vector<std::string>& fields, const std::string& index) {
  TSDBTable& t = connection.Owner().Create<TSDBTable>();
  t.SetDatabaseName("books");
  t.SetTableName(table);
  if (!index.empty()) t.SetIndexName(index);
  t.Open();
  std::vector<Row> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    Row row;
    for (const std::string& field : fields) row.push_back(t.FieldByName(field).AsLargeInt());
    rows.push_back(std::move(row));
  }
  t.Close();
  return rows;
}

// Each index read in full holds the rows a read of the table holds, in the index's order of
// `key` (positions in the row).
void CheckIndexes(Connection& connection, const std::string& table,
                  const std::vector<std::string>& fields,
                  const std::vector<std::pair<std::string, std::vector<size_t>>>& indexes,
                  std::vector<Row>& rows) {
  rows = ReadTable(connection, table, fields, "");
  std::vector<Row> all = rows;
  std::sort(all.begin(), all.end());
  for (const auto& [index, key] : indexes) {
    SCOPED_TRACE("index " + index);
    std::vector<Row> by_index = ReadTable(connection, table, fields, index);
    auto key_of = [&](const Row& row) {
      Row k;
      for (size_t at : key) k.push_back(row[at]);
      return k;
    };
    for (size_t i = 1; i < by_index.size(); ++i)
      if (key_of(by_index[i]) < key_of(by_index[i - 1])) {
        ADD_FAILURE() << "out of order at entry " << i;
        break;
      }
    std::sort(by_index.begin(), by_index.end());
    EXPECT_EQ(by_index.size(), all.size());
    EXPECT_TRUE(by_index == all) << "the index holds other rows than the table";
  }
}

void CheckBooks(const std::string& path, const Reports& reports) {
  Connection connection(path);
  EXPECT_FALSE(connection.RepairAsked()) << "the file asks for a repair";
  std::vector<Row> accounts, ledger;
  CheckIndexes(connection, "ACC", {"ID", "BAL"}, {{"ACC_PK", {0}}, {"ACC_BAL", {1}}}, accounts);
  CheckIndexes(connection, "LEDGER", {"W", "N", "SRC", "DST", "AMT"},
               {{"LEDGER_PK", {0, 1}}, {"LEDGER_SRC", {2}}, {"LEDGER_DST", {3}}}, ledger);
  ASSERT_EQ(accounts.size(), static_cast<size_t>(kAccounts));
  std::map<int64_t, int64_t> expected;
  int64_t sum = 0;
  for (const Row& row : accounts) {
    expected[row[0]] = kOpening;
    sum += row[1];
  }
  EXPECT_EQ(sum, kOpening * kAccounts) << "the sum of the balances";
  std::set<std::pair<int64_t, int64_t>> transfers;
  for (const Row& row : ledger) {
    EXPECT_TRUE(transfers.insert({row[0], row[1]}).second)
        << "transfer " << row[0] << "/" << row[1] << " twice";
    expected[row[2]] -= row[4];
    expected[row[3]] += row[4];
  }
  int wrong = 0;
  for (const Row& row : accounts)
    if (row[1] != expected[row[0]] && ++wrong <= 5)
      ADD_FAILURE() << "account " << row[0] << " holds " << row[1] << ", its ledger says "
                    << expected[row[0]];
  int lost = 0;
  for (const auto& [worker, count] : reports.acknowledged)
    for (int64_t n = 0; n < count; ++n)
      if (transfers.count({worker, n}) == 0 && ++lost <= 5)
        ADD_FAILURE() << "transfer " << worker << "/" << n << " returned but is gone";
  EXPECT_EQ(wrong, 0) << "accounts that do not match their ledger";
  EXPECT_EQ(lost, 0) << "acknowledged transfers gone";
}

class TransferKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CreateDiskDatabase(path_, 16);
    Connection connection(path_);
    TSDBQuery& q = connection.Owner().Create<TSDBQuery>();
    q.SetDatabaseName("books");
    for (const char* sql :
         {"create table ACC (ID integer, BAL integer)", "create unique index ACC_PK on ACC (ID)",
          "create index ACC_BAL on ACC (BAL)",
          "create table LEDGER (W integer, N integer, SRC integer, DST integer, "
          "AMT integer)",
          "create unique index LEDGER_PK on LEDGER (W, N)",
          "create index LEDGER_SRC on LEDGER (SRC)", "create index LEDGER_DST on LEDGER (DST)"}) {
      q.SetSQL(sql);
      q.ExecSQL();
    }
    connection.Database().StartTransaction();
    for (int account = 1; account <= kAccounts; ++account) {
      q.SetSQL("insert into ACC (ID, BAL) values (" + std::to_string(account) + ", " +
               std::to_string(kOpening) + ")");
      q.ExecSQL();
    }
    connection.Database().Commit(true);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_F(TransferKillTest, KilledWorkstationsLeaveNoHalfTransferBeforeTheOthers) {
  const int rounds = EnvInt("SDB_TRANSFER_ROUNDS", 2);
  const int kills_per_round = EnvInt("SDB_TRANSFER_KILLS", 4);
  const int worker_count = std::max(kWorkers, EnvInt("SDB_TRANSFER_WORKERS", kWorkers));
  const uint32_t first = static_cast<uint32_t>(EnvInt(
      "SDB_TRANSFER_SEED",
      static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000)));
  std::printf("%d rounds of %d kills over %d workers from seed %u (SDB_TRANSFER_SEED=%u)\n", rounds,
              kills_per_round, worker_count, first, first);
  const auto started = std::chrono::steady_clock::now();
  Reports reports;
  int next_worker = 0;
  int kills = 0;
  for (int round = 0; round < rounds; ++round) {
    const uint32_t seed = first + static_cast<uint32_t>(round);
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto start_worker = [&](size_t slot) {
      const int w = next_worker++;
      return std::make_unique<Station>(
          std::vector<std::string>{"worker", path_, std::to_string(w),
                                   std::to_string(seed * 31 + static_cast<uint32_t>(w)),
                                   std::to_string(kAccounts),
                                   kKinds[slot % std::size(kKinds)]},
          w);
    };
    Station reader({"reader", path_, std::to_string(kAccounts), std::to_string(kOpening)}, -1);
    std::vector<std::unique_ptr<Station>> workers;
    for (int w = 0; w < worker_count; ++w) workers.push_back(start_worker(workers.size()));
    // Workers stopped with SIGSTOP and when each goes on.
    std::map<Station*, std::chrono::steady_clock::time_point> stopped;
    auto drain = [&](int wait_ms) {
      const auto now = std::chrono::steady_clock::now();
      for (auto it = stopped.begin(); it != stopped.end();) {
        if (it->second > now) {
          ++it;
          continue;
        }
        it->first->Continue();
        it = stopped.erase(it);
      }
      std::vector<pollfd> fds;
      for (auto& station : workers) fds.push_back({station->fd(), POLLIN, 0});
      fds.push_back({reader.fd(), POLLIN, 0});
      (void)poll(fds.data(), fds.size(), wait_ms);
      for (auto& station : workers) reports.Take(*station, station->Lines(false));
      reports.Take(reader, reader.Lines(false));
    };
    for (int k = 0; k < kills_per_round; ++k) {
      // The victim has saved since it started: it is inside its loop of transfers.
      std::vector<size_t> running;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (running.empty() && std::chrono::steady_clock::now() < deadline) {
        drain(20);
        for (size_t i = 0; i < workers.size(); ++i)
          if (reports.acknowledged.count(workers[i]->worker()) != 0) running.push_back(i);
      }
      ASSERT_FALSE(running.empty()) << "no worker saves";
      // One time in three a worker is frozen for up to 400 ms (a workstation stopped inside
      // its transaction holds its locks; the others wait or give up and make theirs again).
      if (random() % 3 == 0) {
        Station* frozen = workers[random() % workers.size()].get();
        if (stopped.count(frozen) == 0) {
          frozen->Stop();
          stopped[frozen] = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(20 + random() % 380);
        }
      }
      Station* victim = workers[running[random() % running.size()]].get();
      // Three kills in four fall inside or just after a commit, the moment that counts (the
      // victim is the first worker that begins one); the others anywhere.
      if (random() % 4 != 0) {
        std::map<int, int64_t> begun = reports.commits;
        const auto wait_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (bool found = false; !found && std::chrono::steady_clock::now() < wait_end;) {
          drain(1);
          for (size_t i : running)
            if (reports.commits[workers[i]->worker()] != begun[workers[i]->worker()]) {
              victim = workers[i].get();
              found = true;
              break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
      } else {
        const auto at =
            std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 150000);
        while (std::chrono::steady_clock::now() < at) drain(5);
      }
      victim->Kill();
      stopped.erase(victim);
      ++kills;
      reports.Take(*victim, victim->Lines(true));
      for (size_t slot = 0; slot < workers.size(); ++slot)
        if (workers[slot].get() == victim) workers[slot] = start_worker(slot);
    }
    drain(50);
    stopped.clear();
    for (auto& station : workers) station->Kill();
    reader.Kill();
    for (auto& station : workers) reports.Take(*station, station->Lines(true));
    reports.Take(reader, reader.Lines(true));
    reports.reads_before = reports.reads;
    for (const std::string& failure : reports.failures) ADD_FAILURE() << failure;
    reports.failures.clear();
    CheckBooks(path_, reports);
    if (HasFailure()) {
      std::printf("failed in round %d after %d kills\n", round, kills);
      break;
    }
    int64_t so_far = 0;
    for (const auto& [worker, count] : reports.acknowledged) so_far += count;
    std::printf("round %d: %d kills, %lld transfers, %lld sums read, %lld stale refusals so far\n",
                round, kills, static_cast<long long>(so_far),
                static_cast<long long>(reports.reads), static_cast<long long>(reports.stale));
    std::fflush(stdout);
  }
  int64_t transfers = 0;
  for (const auto& [worker, count] : reports.acknowledged) transfers += count;
  for (const auto& [text, times] : reports.refused)
    std::printf("refused %d times: %s\n", times, text.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d kills, %lld transfers acknowledged, %lld sums read, %lld commits refused for a "
              "stale copy, %.0f s\n",
              kills, static_cast<long long>(transfers), static_cast<long long>(reports.reads),
              static_cast<long long>(reports.stale), seconds);
  EXPECT_EQ(reports.stale, 0) << "commits refused for a copy of a page the file no longer holds";
  EXPECT_GT(transfers, 0);
  EXPECT_GT(reports.reads, 0);
}

}  // namespace
}  // namespace sdb
