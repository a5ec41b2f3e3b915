// What the benchmark programs share: the SQLite calls both sides' setups use, the answer
// check, and the report that puts each of our figures next to SQLite's.
//
// Case names are "BM_Engine_<operation>[_<variant>]" (or "BM_Sdb_..." for the components) and
// "BM_Sqlite_<operation>" (other side names can be given to the report); after the usual
// console report a table gives, per operation and argument, our time per item over SQLite's
// (with --benchmark_repetitions, the medians), and a second one the resident memory of cases
// that measure it.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A code of the club's data: `prefix` and `number` with `digits` leading-zero digits
// ("P" 7 6 -> "P000007").
inline std::string Code(const char* prefix, int number, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
  return text;
}

// A run whose answer differs is reported as an error, not as a time.
inline void Check(benchmark::State& state, bool ok, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Sums taken in another order may differ in the last bits.
inline bool SameTotal(double total, double expected) {
  return std::fabs(total - expected) <= 1e-9 * std::fabs(expected);
}

inline void SqliteExec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}

inline sqlite3_stmt* SqlitePrepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
    std::abort();
  }
  return statement;
}

// Binds a text the caller keeps alive until the statement is reset.
inline void SqliteBindText(sqlite3_stmt* statement, int index, const std::string& value) {
  sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_STATIC);
}

// Runs a statement without result rows and resets it for the next values.
inline void SqliteStepDone(sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
  sqlite3_reset(statement);
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// The path of `name` in the folder of the benchmarks' files: SDB_BENCH_DIR, else the folder
// the build gave (SDB_BENCH_DEFAULT_DIR, under the build folder); made when missing.
inline std::string BenchFile(const std::string& name) {
  const char* set = std::getenv("SDB_BENCH_DIR");
  std::string folder = set != nullptr && *set != '\0' ? set : SDB_BENCH_DEFAULT_DIR;
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

// An empty in-memory SQLite database.
inline SqliteDb SqliteOpenMemory() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  return SqliteDb(db);
}

// The console report, followed by one table per peer: per operation and argument (e.g. the row
// count), our time per item over the peer's.  Case names are "BM_<side>_<operation>"; our side
// is any of `ours`, the peers are `peers` (one table each).  Cases that report the counter
// "rss_added_MB" (resident memory a fill added) go into a table of memory per peer instead.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<std::string> ours = {"Engine", "Sdb"},
                         std::vector<std::string> peers = {"Sqlite"})
      : ours_(std::move(ours)), peers_(std::move(peers)), times_(peers_.size() + 1) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions only the medians count.
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median"
                                            : run.repetitions > 1)
        continue;
      std::string name = run.run_name.function_name;  // without arguments and aggregate
      size_t side = 0;  // 0: ours, n: peer n
      bool known = false;
      for (const std::string& mine : ours_) known = known || StripPrefix(name, "BM_" + mine + "_");
      for (size_t peer = 0; !known && peer < peers_.size(); ++peer)
        if (StripPrefix(name, "BM_" + peers_[peer] + "_")) {
          known = true;
          side = peer + 1;
        }
      if (!known) continue;
      const Key key{name, run.run_name.args};
      auto memory = run.counters.find("rss_added_MB");
      if (memory != run.counters.end()) {
        std::vector<double>& sides = memory_[key];
        sides.resize(peers_.size() + 1, 0);
        sides[side] = memory->second.value;
        continue;
      }
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end() || rate->second.value <= 0) continue;
      times_[side].emplace_back(key, 1e9 / rate->second.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (size_t peer = 1; peer <= peers_.size(); ++peer) {
      const std::string theirs_title = peers_[peer - 1] + " ns/item";
      std::printf("\n%-28s %8s %14s %20s %10s\n", "operation", "args", "ours ns/item",
                  theirs_title.c_str(), "ours/peer");
      // An operation of ours with a suffix (Name_Variant) is set against the peer's Name.
      for (const auto& [key, ours] : times_[0])
        for (const auto& [other, theirs] : times_[peer])
          if (key.args == other.args &&
              (key.name == other.name || key.name.rfind(other.name + "_", 0) == 0))
            std::printf("%-28s %8s %14.1f %20.1f %10.2f\n", key.name.c_str(), key.args.c_str(),
                        ours, theirs, ours / theirs);
      if (memory_.empty()) continue;
      const std::string theirs_memory = peers_[peer - 1] + " MB";
      std::printf("\n%-28s %8s %14s %20s %10s\n", "resident memory", "args", "ours MB",
                  theirs_memory.c_str(), "ours/peer");
      for (const auto& [key, sides] : memory_)
        std::printf("%-28s %8s %14.1f %20.1f %10.2f\n", key.name.c_str(), key.args.c_str(),
                    sides[0], sides[peer], sides[peer] > 0 ? sides[0] / sides[peer] : 0);
    }
  }

 private:
  static bool StripPrefix(std::string& name, const std::string& prefix) {
    if (name.rfind(prefix, 0) != 0) return false;
    name.erase(0, prefix.size());
    return true;
  }

  struct Key {
    std::string name;  // the operation, without the side's prefix
    std::string args;  // the benchmark's arguments ("" for none)
    // By name, then by argument as a number would order (shorter first).
    bool operator<(const Key& other) const {
      if (name != other.name) return name < other.name;
      if (args.size() != other.args.size()) return args.size() < other.args.size();
      return args < other.args;
    }
  };
  std::vector<std::string> ours_;
  std::vector<std::string> peers_;
  std::vector<std::vector<std::pair<Key, double>>> times_;  // ours, then each peer's
  std::map<Key, std::vector<double>> memory_;               // ours, then each peer's
};

// Runs the registered benchmarks with the ratio report (our side and peer names as there).
inline int RunWithRatios(int argc, char** argv, std::vector<std::string> ours = {"Engine", "Sdb"},
                         std::vector<std::string> peers = {"Sqlite"}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ours), std::move(peers));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
