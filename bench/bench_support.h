// What the benchmark programs share: the SQLite calls both sides' setups use, the answer
// check, and the report that puts each of our figures next to SQLite's.
//
// Case names are "BM_Engine_<operation>[_<variant>]" (or "BM_Sdb_..." for the components) and
// "BM_Sqlite_<operation>"; after the usual console report a table gives, per operation and
// argument, our time per item over SQLite's (with --benchmark_repetitions, the medians), and a
// second one the resident memory of cases that measure it.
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

// The console report, followed by one line per operation and argument (e.g. the row count):
// our time per item over SQLite's.  Cases that report the counter "rss_added_MB" (resident
// memory a fill added) go into a second table of both sides' memory instead.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions only the medians count.
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median"
                                            : run.repetitions > 1)
        continue;
      std::string name = run.run_name.function_name;  // without arguments and aggregate
      const bool ours = StripPrefix(name, "BM_Engine_") || StripPrefix(name, "BM_Sdb_");
      if (!ours && !StripPrefix(name, "BM_Sqlite_")) continue;
      const Key key{name, run.run_name.args};
      auto memory = run.counters.find("rss_added_MB");
      if (memory != run.counters.end()) {
        (ours ? memory_[key].first : memory_[key].second) = memory->second.value;
        continue;
      }
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end() || rate->second.value <= 0) continue;
      (ours ? engine_ : sqlite_).emplace_back(key, 1e9 / rate->second.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %8s %14s %14s %12s\n", "operation", "args", "ours ns/item",
                "SQLite ns/item", "ours/SQLite");
    // An operation of ours with a suffix (Name_Variant) is set against SQLite's Name.
    for (const auto& [key, ours] : engine_)
      for (const auto& [other, theirs] : sqlite_)
        if (key.args == other.args &&
            (key.name == other.name || key.name.rfind(other.name + "_", 0) == 0))
          std::printf("%-28s %8s %14.1f %14.1f %12.2f\n", key.name.c_str(), key.args.c_str(),
                      ours, theirs, ours / theirs);
    if (memory_.empty()) return;
    std::printf("\n%-28s %8s %14s %14s %12s\n", "resident memory", "args", "ours MB",
                "SQLite MB", "ours/SQLite");
    for (const auto& [key, sides] : memory_)
      std::printf("%-28s %8s %14.1f %14.1f %12.2f\n", key.name.c_str(), key.args.c_str(),
                  sides.first, sides.second, sides.second > 0 ? sides.first / sides.second : 0);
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
  std::vector<std::pair<Key, double>> engine_;
  std::vector<std::pair<Key, double>> sqlite_;
  std::map<Key, std::pair<double, double>> memory_;  // ours, SQLite
};

// Runs the registered benchmarks with the ratio report.
inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
