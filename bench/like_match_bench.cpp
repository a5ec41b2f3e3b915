// LIKE over a column of short texts: the engine's matcher next to SQLite's LIKE on the same
// texts and pattern (case-sensitive in both).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/storage/core/like_match.h"

namespace {

// Row i pairs first name i % 6 with last name (i / 6) % 5, so the 30 name pairs repeat and the
// appended i keeps each text unique: row 7 is "Anan Jackson 7".
std::vector<std::string> Texts() {
  static const char* const kFirst[] = {"Somchai", "Anan", "Malee", "Johnson", "Pim", "Niran"};
  static const char* const kLast[] = {"Wongsa", "Jackson", "Srisuk", "Dawson", "Boonma"};
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i)
    texts.push_back(std::string(kFirst[i % 6]) + " " + kLast[(i / 6) % 5] + " " +
                    std::to_string(i));
  return texts;
}

// An inner substring, a fixed prefix, and several wildcards before a fixed last character. No
// generated text holds three lowercase a's, so the third pattern fails on every row when case
// counts.
const char* const kPatterns[] = {"%son%", "Mal%", "%a%a%a%9"};

void BM_EngineLikeMatch(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  const char* pattern = kPatterns[state.range(0)];
  for (auto _ : state) {
    int count = 0;
    for (const std::string& t : texts) count += sdb::LikeMatch(t.c_str(), pattern, false);
    // Keeps the compiler from dropping the matching loop, whose count is otherwise unused.
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.SetLabel(pattern);
}
// The range is inclusive and indexes kPatterns, so it must change with that array, here and for
// the SQLite benchmark.
BENCHMARK(BM_EngineLikeMatch)->DenseRange(0, 2);

void BM_SqliteLike(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "PRAGMA case_sensitive_like=ON; CREATE TABLE t(s TEXT);", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &insert, nullptr);
  for (const std::string& t : texts) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because texts
    // outlives the inserts.
    sqlite3_bind_text(insert, 1, t.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const char* pattern = kPatterns[state.range(0)];
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE s LIKE ?", -1, &query, nullptr);
  sqlite3_bind_text(query, 1, pattern, -1, SQLITE_STATIC);
  for (auto _ : state) {
    // An aggregate without GROUP BY yields exactly one row, so one step does the whole scan; the
    // reset below keeps the bound pattern.
    sqlite3_step(query);
    benchmark::DoNotOptimize(sqlite3_column_int(query, 0));
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.SetLabel(pattern);
}
BENCHMARK(BM_SqliteLike)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
