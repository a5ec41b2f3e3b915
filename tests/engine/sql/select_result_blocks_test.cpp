// Labels: sqljoin sqlselect
// A join's result of several record blocks is filled again and again: the blocks a result
// gives back are kept by the process and taken by the next large result (the same
// statement's, or another's).  On random notes and wide lines every run gives the rows the
// first run gave with no kept block at all, and none of the values an earlier fill left in the
// blocks it takes: the whole result, a smaller one after a larger, and the larger again, the
// lines changed before each run.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/memtemp/temporary_record_manager.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class ResultBlocksTest : public SqlFixture {};

TEST_F(ResultBlocksTest, ResultsFilledFromKeptBlocksGiveTheRowsOfFreshOnes) {
  CreateTable("note", {{"INV_NO", AT::kString, 11}, {"INV_DATE", AT::kString, 10},
                       {"DISC", AT::kFloat}},
              {"INV_NO"});
  CreateTable("line", {{"AUTO", AT::kAutoInc},
                       {"INV_NO", AT::kString, 11},
                       {"PAD", AT::kString, 2000},
                       {"QTY", AT::kFloat},
                       {"N", AT::kInteger}},
              {"AUTO"}, {"INV_NO"});
  std::mt19937 random(4151);
  // A few random letters, then one repeated up to the length.
  auto text = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length && i < 8; ++i) t += static_cast<char>('A' + random() % 26);
    t.resize(length, static_cast<char>('a' + random() % 26));
    return t;
  };
  constexpr int kNotes = 1000;
  std::vector<TSDBValues> notes, lines;
  for (int i = 0; i < kNotes; ++i) {
    char number[16], date[16];
    std::snprintf(number, sizeof number, "N%06d", i);
    std::snprintf(date, sizeof date, "%02d/%02d/2567", 1 + static_cast<int>(random() % 28),
                  1 + static_cast<int>(random() % 12));
    notes.push_back({number, date, random() % 5 == 0 ? TSDBValue() : TSDBValue(i % 7 * 1.25)});
    for (int k = static_cast<int>(random() % 20); k > 0; --k)
      lines.push_back({TSDBValue(), number,
                       random() % 9 == 0 ? TSDBValue() : TSDBValue(text(random() % 2000)),
                       static_cast<double>(random() % 1000) / 8, static_cast<int>(random())});
  }
  Fill("note", notes);
  Fill("line", lines);

  const std::string join =
      "select note.inv_no, note.inv_date, note.disc, line.* from note, line "
      "where note.inv_no = line.inv_no";
  const std::string all = join;
  const std::string part = join + " and substring(note.inv_date from 4 for 2) <= \"06\"";
  // Each statement's rows with no block kept from before.
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
  const Rows all_fresh = Run(all);
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
  const Rows part_fresh = Run(part);
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
  ASSERT_EQ(all_fresh.rows.size(), lines.size());
  // Rows of the lines' width: several blocks.
  ASSERT_GT(lines.size() * 2000, size_t{2} * TSDBTemporaryRecordManager::kBlockBytes);
  ASSERT_GT(part_fresh.rows.size(), 0u);
  ASSERT_LT(part_fresh.rows.size(), all_fresh.rows.size());

  // A row without its last cell (the line's N).
  auto head = [](const std::string& row) { return row.substr(0, row.rfind('|')); };
  // Each run after the lines' N is set anew: every row shows the new N (a record left from
  // an earlier fill in a block taken again would show an old one) and the fresh run's rest.
  int round = 0;
  for (const std::string* sql : {&all, &all, &part, &all, &part}) {
    SCOPED_TRACE(*sql);
    ++round;
    Run("update line set n = :r", [&](TSDBSQLParams& params) { IntParam(params, "r", round); });
    const Rows rows = Run(*sql);
    const Rows& fresh = sql == &all ? all_fresh : part_fresh;
    EXPECT_EQ(rows.columns, fresh.columns);
    ASSERT_EQ(rows.rows.size(), fresh.rows.size());
    const std::string n = "|" + std::to_string(round);
    for (size_t i = 0; i < rows.rows.size(); ++i) {
      ASSERT_EQ(rows.rows[i].substr(rows.rows[i].rfind('|')), n) << i;
      ASSERT_EQ(head(rows.rows[i]), head(fresh.rows[i])) << i;
    }
  }
  // The results gave their full blocks back for the next.
  EXPECT_GT(TSDBTemporaryRecordManager::PooledBlocksBytes(), 0);
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
}

}  // namespace
}  // namespace sdb::sql_test
