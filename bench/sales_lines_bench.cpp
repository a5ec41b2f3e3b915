// Sales lines in memory: the engine's MEMORY table next to SQLite's in-memory database, on the
// same rows, in the same run, at 100 000 and 1 000 000 rows (the argument of every pair).
//
// Operations, each as a pair Engine/Sqlite (the workload and both tables: sales_lines.h):
//   Insert      every row into an empty table that already has both indexes, the key's
//               uniqueness enforced on both sides (SQLite: one transaction, one prepared
//               statement — the usual fast way)
//   PointLookup 10 000 (INV_NO, LINE_NO) keys, each read through the unique index
//   RangeScan   100 ranges of about 1% of the product codes, read in PRO_NO order (ours: a range
//               set on the cursor's index; RangeScan_SeekWalk: FindKey on the low code, then
//               the index order until past the high code)
//   FullScan    every row, summing the line amounts
//   FilterIndexed / FilterScan  a filtered walk, summing the line amounts of the rows a
//               condition selects: one the product index serves (about 1% of the rows), one
//               no index can (about 10%).  Ours: the filter text set on the cursor (parsed
//               each time) and the cursor walked in storage order; SQLite: a prepared SELECT
//               with the same WHERE.
//   FillMemory  resident memory the fill adds (a child process per side fills a new table and
//               reports the growth of its resident set; time is not measured)
// Each lookup and scan reads PRICE so neither side can skip fetching the row, and every answer
// is checked against the same reference.  After the usual report two tables give our time per
// item over SQLite's and the memory of both sides (bench_support.h).
//
// The machine may be busy: compare the two sides of one run, with repetitions interleaved, e.g.
//   sales_lines_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (the ratios then use the medians).  One operation: --benchmark_filter=PointLookup.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sales_lines.h"

namespace {

using namespace sales;
using bench::Check;

// ---------------------------------------------------------------------------------------------
// Insert.

void BM_Engine_Insert(benchmark::State& state) {
  const std::vector<SalesLine>& rows = Data(state.range(0)).rows;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<EngineTable>("invoice1_fill");
    state.ResumeTiming();
    table->Fill(rows);
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void BM_Sqlite_Insert(benchmark::State& state) {
  const std::vector<SalesLine>& rows = Data(state.range(0)).rows;
  for (auto _ : state) {
    state.PauseTiming();
    SqliteDb db = SqliteCreate();
    state.ResumeTiming();
    SqliteFill(db.get(), rows);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

// ---------------------------------------------------------------------------------------------
// Reads.  Both sides run the same loops over a reader with Lookup, Range and Scan.

template <class Reader>
void Lookups(benchmark::State& state, Reader& reader, const SalesData& data) {
  const int64_t keys = static_cast<int64_t>(data.keys.size());
  for (auto _ : state) {
    int64_t found = 0;
    double total = 0;
    for (const LookupKey& key : data.keys) {
      double price = 0;
      if (reader.Lookup(key, price)) {
        ++found;
        total += price;
      }
    }
    benchmark::DoNotOptimize(total);
    Check(state, found == keys, "a key was not found");
  }
  state.SetItemsProcessed(state.iterations() * keys);
}

template <class Reader, class Read>
void Ranges(benchmark::State& state, Reader& reader, const SalesData& data, Read read) {
  const int64_t expected = RangeRows(data, kRangeCount);
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    for (const ProductRange& range : data.ranges) count += read(reader, range, total);
    benchmark::DoNotOptimize(total);
    Check(state, count == expected, "range scan row count differs");
  }
  state.SetItemsProcessed(state.iterations() * expected);
}

template <class Reader, class Scan>
void FullScans(benchmark::State& state, Reader& reader, const SalesData& data, Scan scan) {
  const int64_t rows = static_cast<int64_t>(data.rows.size());
  for (auto _ : state) {
    double total = 0;
    const int64_t count = scan(reader, total);
    benchmark::DoNotOptimize(total);
    Check(state, count == rows && SameTotal(total, data.total), "full scan differs");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_Engine_PointLookup(benchmark::State& state) {
  EngineTable& table = EngineShared(state.range(0));
  table.UseIndex(kKeyIndex);
  Lookups(state, table, Data(state.range(0)));
}

void BM_Sqlite_PointLookup(benchmark::State& state) {
  SqliteReader reader(SqliteShared(state.range(0)));
  Lookups(state, reader, Data(state.range(0)));
}

void BM_Engine_RangeScan(benchmark::State& state) {
  EngineTable& table = EngineShared(state.range(0));
  table.UseIndex(kProductIndex);
  Ranges(state, table, Data(state.range(0)),
         [](EngineTable& t, const ProductRange& r, double& total) { return t.Range(r, total); });
  table.cursor().CancelRange();
}

void BM_Sqlite_RangeScan(benchmark::State& state) {
  SqliteReader reader(SqliteShared(state.range(0)));
  Ranges(state, reader, Data(state.range(0)),
         [](SqliteReader& s, const ProductRange& r, double& total) { return s.Range(r, total); });
}

// Not a pair of its own: what the range scan costs when the client walks the index itself.
void BM_Engine_RangeScan_SeekWalk(benchmark::State& state) {
  EngineTable& table = EngineShared(state.range(0));
  table.UseIndex(kProductIndex);
  Ranges(state, table, Data(state.range(0)),
         [](EngineTable& t, const ProductRange& r, double& total) {
           return t.SeekAndWalk(r, total);
         });
}

void BM_Engine_FullScan(benchmark::State& state) {
  EngineTable& table = EngineShared(state.range(0));
  table.UseStorageOrder();
  FullScans(state, table, Data(state.range(0)),
            [](EngineTable& t, double& total) { return t.ScanFromFirst(total); });
}

void BM_Sqlite_FullScan(benchmark::State& state) {
  SqliteReader reader(SqliteShared(state.range(0)));
  FullScans(state, reader, Data(state.range(0)),
            [](SqliteReader& s, double& total) { return s.Scan(total); });
}

// ---------------------------------------------------------------------------------------------
// Filtered walks.

void EngineFilter(benchmark::State& state, bool indexed) {
  EngineTable& table = EngineShared(state.range(0));
  table.UseStorageOrder();
  sdb::TSDBLocalCursor& cursor = table.cursor();
  const FilterAnswer expected = ExpectedFilter(Data(state.range(0)), indexed);
  for (auto _ : state) {
    cursor.SetFilterText(indexed ? kIndexedCondition : kScanCondition, false, false);
    double total = 0;
    const int64_t count = table.ScanFromFirst(total);
    benchmark::DoNotOptimize(total);
    Check(state, count == expected.rows && SameTotal(total, expected.total), "filter differs");
  }
  cursor.CancelFilter();
  state.SetItemsProcessed(state.iterations() * expected.rows);
}

void SqliteFilter(benchmark::State& state, bool indexed) {
  sqlite3* db = SqliteShared(state.range(0));
  const std::string sql = std::string("SELECT PRICE FROM invoice1 WHERE ") +
                          (indexed ? kIndexedCondition : kScanCondition);
  sqlite3_stmt* query = SqlitePrepare(db, sql.c_str());
  const FilterAnswer expected = ExpectedFilter(Data(state.range(0)), indexed);
  for (auto _ : state) {
    double total = 0;
    const int64_t count = SqliteSumRows(query, 0, total);
    benchmark::DoNotOptimize(total);
    Check(state, count == expected.rows && SameTotal(total, expected.total), "filter differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * expected.rows);
}

void BM_Engine_FilterIndexed(benchmark::State& state) { EngineFilter(state, true); }
void BM_Sqlite_FilterIndexed(benchmark::State& state) { SqliteFilter(state, true); }
void BM_Engine_FilterScan(benchmark::State& state) { EngineFilter(state, false); }
void BM_Sqlite_FilterScan(benchmark::State& state) { SqliteFilter(state, false); }

// ---------------------------------------------------------------------------------------------
// Resident memory added by a fill, measured in a child process so that what the other
// benchmarks hold or freed does not count.  The child gives free heap pages back first, takes
// the resident set with the empty table, fills it and takes the resident set again.

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

template <class MakeAndFill>
void FillMemory(benchmark::State& state, MakeAndFill make_and_fill) {
  Data(state.range(0));  // made here, not in the child
  double added_mb = 0;
  for (auto _ : state) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_fds[0]);
      int64_t before = 0, after = 0;
      // The table is still there when the second figure is taken.
      make_and_fill(
          state.range(0),
          [&] {
            malloc_trim(0);
            before = ResidentBytes();
          },
          [&] { after = ResidentBytes(); });
      const int64_t added = after - before;
      const bool sent = write(pipe_fds[1], &added, sizeof added) == sizeof added;
      _exit(sent ? 0 : 1);
    }
    close(pipe_fds[1]);
    int64_t added = -1;
    const bool received = child > 0 && read(pipe_fds[0], &added, sizeof added) == sizeof added;
    close(pipe_fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the measuring child failed");
      break;
    }
    added_mb = static_cast<double>(added) / (1024.0 * 1024.0);
  }
  state.counters["rss_added_MB"] = added_mb;
}

void BM_Engine_FillMemory(benchmark::State& state) {
  FillMemory(state, [](int64_t rows, auto&& empty_table_ready, auto&& filled) {
    EngineTable table("invoice1_memory");
    empty_table_ready();
    table.Fill(Data(rows).rows);
    filled();
  });
}

void BM_Sqlite_FillMemory(benchmark::State& state) {
  FillMemory(state, [](int64_t rows, auto&& empty_table_ready, auto&& filled) {
    SqliteDb db = SqliteCreate();
    empty_table_ready();
    SqliteFill(db.get(), Data(rows).rows);
    filled();
  });
}

// Pairs registered side by side so the report reads engine, then SQLite, per operation; the
// argument of every benchmark is the row count.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}
// A fill of 100 000 rows takes a few tenths of a second: more of them per repetition, so that
// one slow moment of a busy machine weighs less.
BENCHMARK(BM_Engine_Insert)->Apply(Sizes)->MinTime(2.0);
BENCHMARK(BM_Sqlite_Insert)->Apply(Sizes)->MinTime(2.0);
BENCHMARK(BM_Engine_PointLookup)->Apply(Sizes);
BENCHMARK(BM_Sqlite_PointLookup)->Apply(Sizes);
BENCHMARK(BM_Engine_RangeScan)->Apply(Sizes);
BENCHMARK(BM_Sqlite_RangeScan)->Apply(Sizes);
BENCHMARK(BM_Engine_RangeScan_SeekWalk)->Apply(Sizes);
BENCHMARK(BM_Engine_FullScan)->Apply(Sizes);
BENCHMARK(BM_Sqlite_FullScan)->Apply(Sizes);
BENCHMARK(BM_Engine_FilterIndexed)->Apply(Sizes);
BENCHMARK(BM_Sqlite_FilterIndexed)->Apply(Sizes);
BENCHMARK(BM_Engine_FilterScan)->Apply(Sizes);
BENCHMARK(BM_Sqlite_FilterScan)->Apply(Sizes);
BENCHMARK(BM_Engine_FillMemory)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_Sqlite_FillMemory)->Apply(Sizes)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
