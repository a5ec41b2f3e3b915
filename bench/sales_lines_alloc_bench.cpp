// Heap allocations per operation on the sales-lines workload (sales_lines.h), engine beside
// SQLite: every call of the C allocator (malloc, calloc, realloc, the aligned forms; operator
// new and the engine's memory manager both end there) is counted while the operation runs.
// Counters, per item of the operation:
//   allocs_per_insert  Insert: filling an empty table (the table's growth included)
//   allocs_per_lookup  PointLookup: one read by the unique key, after a first warm-up pass
//   allocs_per_row     RangeScan, FullScan: per row read, after a warm-up pass
// The engine's lookup path allocates nothing.  Kept apart from sales_lines_bench because the
// counting replaces the allocator's entry points for the whole program.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/sales_lines.h"

// glibc's own entry points, under their internal names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<int64_t> allocations{0};
void Count() { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// The program's allocator: glibc's, counted.
extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  Count();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

namespace {

using namespace sales;

constexpr int64_t kRows = 100000;

int64_t Allocations() { return allocations.load(std::memory_order_relaxed); }

void BM_Engine_InsertAllocs(benchmark::State& state) {
  const std::vector<SalesLine>& rows = Data(kRows).rows;
  int64_t counted = 0;
  for (auto _ : state) {
    auto table = std::make_unique<EngineTable>("invoice1_allocs");
    const int64_t before = Allocations();
    table->Fill(rows);
    counted += Allocations() - before;
  }
  state.counters["allocs_per_insert"] =
      static_cast<double>(counted) / static_cast<double>(state.iterations() * kRows);
}

void BM_Sqlite_InsertAllocs(benchmark::State& state) {
  const std::vector<SalesLine>& rows = Data(kRows).rows;
  int64_t counted = 0;
  for (auto _ : state) {
    SqliteDb db = SqliteCreate();
    const int64_t before = Allocations();
    SqliteFill(db.get(), rows);
    counted += Allocations() - before;
  }
  state.counters["allocs_per_insert"] =
      static_cast<double>(counted) / static_cast<double>(state.iterations() * kRows);
}

// Runs `pass` once to warm up, then counts the allocations of the timed passes; `items` is
// what one pass reads.
template <class Pass>
void CountPasses(benchmark::State& state, const char* counter, int64_t items, Pass pass) {
  pass();
  int64_t counted = 0;
  for (auto _ : state) {
    const int64_t before = Allocations();
    pass();
    counted += Allocations() - before;
  }
  state.counters[counter] =
      static_cast<double>(counted) / static_cast<double>(state.iterations() * items);
}

template <class Reader>
void LookupAllocs(benchmark::State& state, Reader& reader) {
  const SalesData& data = Data(kRows);
  CountPasses(state, "allocs_per_lookup", static_cast<int64_t>(data.keys.size()), [&] {
    double price = 0;
    int64_t found = 0;
    for (const LookupKey& key : data.keys) found += reader.Lookup(key, price) ? 1 : 0;
    if (found != static_cast<int64_t>(data.keys.size())) state.SkipWithError("key not found");
  });
}

void BM_Engine_LookupAllocs(benchmark::State& state) {
  EngineTable& table = EngineShared(kRows);
  table.UseIndex(kKeyIndex);
  LookupAllocs(state, table);
}

void BM_Sqlite_LookupAllocs(benchmark::State& state) {
  SqliteReader reader(SqliteShared(kRows));
  LookupAllocs(state, reader);
}

template <class Reader>
void RangeAllocs(benchmark::State& state, Reader& reader) {
  const SalesData& data = Data(kRows);
  const int64_t expected = RangeRows(data, kRangeCount);
  CountPasses(state, "allocs_per_row", expected, [&] {
    double total = 0;
    int64_t count = 0;
    for (const ProductRange& range : data.ranges) count += reader.Range(range, total);
    if (count != expected) state.SkipWithError("range rows differ");
  });
}

void BM_Engine_RangeScanAllocs(benchmark::State& state) {
  EngineTable& table = EngineShared(kRows);
  table.UseIndex(kProductIndex);
  RangeAllocs(state, table);
  table.cursor().CancelRange();
}

void BM_Sqlite_RangeScanAllocs(benchmark::State& state) {
  SqliteReader reader(SqliteShared(kRows));
  RangeAllocs(state, reader);
}

void BM_Engine_FullScanAllocs(benchmark::State& state) {
  EngineTable& table = EngineShared(kRows);
  table.UseStorageOrder();
  CountPasses(state, "allocs_per_row", kRows, [&] {
    double total = 0;
    if (table.ScanFromFirst(total) != kRows) state.SkipWithError("full scan differs");
  });
}

void BM_Sqlite_FullScanAllocs(benchmark::State& state) {
  SqliteReader reader(SqliteShared(kRows));
  CountPasses(state, "allocs_per_row", kRows, [&] {
    double total = 0;
    if (reader.Scan(total) != kRows) state.SkipWithError("full scan differs");
  });
}

BENCHMARK(BM_Engine_InsertAllocs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_InsertAllocs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_LookupAllocs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_LookupAllocs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RangeScanAllocs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_RangeScanAllocs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FullScanAllocs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FullScanAllocs)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
