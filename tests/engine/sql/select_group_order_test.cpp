// Labels: sqlselect sqljoin
// A grouped result sorted by its group fields (ascending, with case) gets its rows in the
// sort's order as the groups are made: it is read in the order written, without a sort index.
// Every statement below runs twice on the same rows: as it runs now, and with each sorted
// result given its sort index as before (TSDBAO::SetKeepFillOrder(false)); the two must give
// the same rows in the same order, or the same error.  Randomised rows with NULL keys, ties in
// case, Thai texts with leading vowels and tone marks, long texts alike over their first
// bytes, negative integers; one and two group fields, over a join and over one table; sorts
// that differ from the grouping (descending, an aggregate, another field) keep the index.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/table.h"
#include "engine/sql/ao/ao.h"
#include "engine/sql/ao/ao_group_by.h"
#include "engine/sql/sql_processor.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

// Restores the process-wide switches whatever a test does.
struct SwitchesOn {
  ~SwitchesOn() {
    TSDBAO::SetKeepFillOrder(true);
    TSDBAOGroupBy::SetGroupJoinedRows(true);
  }
};

class GroupOrderTest : public SqlFixture {
 protected:
  // `sql` as it runs now and with the sort index made as before: the same outcome.  Returns
  // whether the run left its result unindexed in the order written.
  bool ExpectSameAsIndexed(const std::string& sql,
                           const std::function<void(TSDBSQLParams&)>& params = {}) {
    SCOPED_TRACE(sql);
    SwitchesOn restore;
    const int64_t before = TSDBAO::FillOrderKept();
    const std::string now = Outcome([&] { return Run(sql, params); });
    processor_.reset();
    const bool kept = TSDBAO::FillOrderKept() != before;
    TSDBAO::SetKeepFillOrder(false);
    const std::string indexed = Outcome([&] { return Run(sql, params); });
    processor_.reset();
    EXPECT_EQ(TSDBAO::FillOrderKept(), before + (kept ? 1 : 0));
    EXPECT_EQ(now, indexed);
    return kept;
  }

  // Headers `h` and lines `l`: keys drawn from `texts`, integers below and above zero, NULLs.
  void FillTables(std::mt19937& random, const std::vector<std::string>& texts) {
    DropIfThere("h");
    DropIfThere("l");
    CreateTable("h",
                {{"ID", AT::kInteger}, {"DAY", AT::kInteger}, {"K", AT::kString, 40}},
                {"ID"}, {"DAY"});
    CreateTable("l",
                {{"LID", AT::kAutoInc},
                 {"HID", AT::kInteger},
                 {"G", AT::kString, 40},
                 {"I", AT::kInteger},
                 {"Q", AT::kInteger},
                 {"M", AT::kCurrency}},
                {"LID"}, {"HID"});
    auto pick = [&] { return texts[random() % texts.size()]; };
    auto maybe = [&](TSDBValue value) { return random() % 7 == 0 ? TSDBValue() : value; };
    std::vector<TSDBValues> headers, lines;
    for (int id = 1; id <= 40; ++id)
      headers.push_back({id, 1 + static_cast<int>(random() % 9), maybe(pick())});
    for (int i = 0; i < 400; ++i)
      lines.push_back({TSDBValue(), maybe(1 + static_cast<int>(random() % 44)), maybe(pick()),
                       maybe(static_cast<int>(random() % 41) - 20),
                       maybe(static_cast<int>(random() % 50) - 10),
                       maybe(static_cast<double>(random() % 100000) / 100)});
    Fill("h", headers);
    Fill("l", lines);
  }
};

// Statements whose sort is their grouping's (or its first fields) are read in the order
// written; any other sort makes its index.  Over a join and over one table, with the joined
// rows grouped as they come and through the join's working table.
TEST_F(GroupOrderTest, SortedByTheGroupFieldsAsWithTheSortIndex) {
  std::mt19937 random(5801);
  // Latin in both cases and one the start of another, Thai with a leading vowel and tone
  // marks, the highest character.
  std::vector<std::string> texts = {
      "a", "A", "ab", "aB", "Ab", "b", "B", "a b", "~", "0", "10", "9",
      "\xE0\xA1", "\xA1\xE8", "\xE0\xA1\xE8\xA2", "\xA1\xE9\xA2", "\xE1\xA1\xD2", "\xFF",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
  // The last round adds texts longer than an index key's prefix that agree on it: groups of
  // two fields then need not come in the order of the index, which a row out of its order
  // sends back to (the same rows and order either way).
  const std::vector<std::string> long_texts = {
      "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyZ", "abcdefghijklmnopqrstu"};
  const std::vector<std::string> kept = {
      // One group field over a join (the club's month of sales), and over one table.
      "select l.g, sum(l.q) as qty, sum(l.m) as amount from l, h "
      "where l.hid = h.id and h.day between 2 and 7 group by l.g order by l.g",
      "select g, count(*) as n, sum(m) as s from l group by g order by g",
      "select l.i, count(*) as n from l left join h on l.hid = h.id group by l.i order by l.i",
      "select i, max(g) as mx from l group by i order by i",
      // Two group fields, the sort naming both or only the first, by name or position.
      "select h.k, l.g, count(*) as n, sum(l.q) as s from l full join h on l.hid = h.id "
      "group by h.k, l.g order by h.k, l.g",
      "select g, i, count(*) as n from l group by g, i order by g",
      "select l.g, l.i, count(*) as n from l join h on l.hid = h.id group by l.g, l.i "
      "order by 1, 2",
      "select g, count(*) as n from l group by g having count(*) > 3 order by g asc",
  };
  const std::vector<std::string> indexed = {
      "select g, count(*) as n from l group by g order by g desc",
      "select g, i, count(*) as n from l group by g, i order by i, g",
      "select g, i, count(*) as n from l group by g, i order by g, i desc",
      "select l.g, count(*) as n from l, h where l.hid = h.id group by l.g order by 2, 1",
      "select g, count(*) as n from l group by g order by n",
      "select i, count(*) as n from l group by i order by i, n",
      "select distinct g, count(*) as n from l group by g order by g",
      "select top 5 g, count(*) as n from l group by g order by g",
      "select count(*) as n, sum(q) as s from l order by n",
      // A subquery's result is searched for each row: it keeps its index.
      "select lid, g from l where g in (select g from l group by g order by g) and q > 30",
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const bool with_long_texts = round == 2;
    if (with_long_texts) texts.insert(texts.end(), long_texts.begin(), long_texts.end());
    FillTables(random, texts);
    for (const bool joined_rows : {true, false}) {
      SCOPED_TRACE(joined_rows);
      for (const std::string& sql : kept) {
        TSDBAOGroupBy::SetGroupJoinedRows(joined_rows);
        const bool unindexed = ExpectSameAsIndexed(sql);
        if (!with_long_texts) EXPECT_TRUE(unindexed) << sql;
      }
      for (const std::string& sql : indexed) {
        TSDBAOGroupBy::SetGroupJoinedRows(joined_rows);
        EXPECT_FALSE(ExpectSameAsIndexed(sql)) << sql;
      }
    }
  }
}

// A statement kept and run again with new parameters: each run's rows as a statement run
// once with the sort index; the result table goes back to the pool and serves the next run.
TEST_F(GroupOrderTest, RunAgainWithNewParameters) {
  std::mt19937 random(5802);
  FillTables(random, {"x", "X", "y", "\xE0\xA1", "\xA1\xE8", "abc", "ABC", "Abc"});
  const std::string sql =
      "select l.g, sum(l.q) as qty, sum(l.m) as amount from l, h where l.hid = h.id and "
      "h.day between :a and :b group by l.g order by l.g";
  const std::vector<std::pair<int, int>> ranges = {{1, 9}, {3, 4}, {5, 5}, {8, 2}, {0, 9}, {2, 6}};
  std::vector<std::string> expected;
  {
    SwitchesOn restore;
    TSDBAO::SetKeepFillOrder(false);
    for (const auto& [a, b] : ranges)
      expected.push_back(Outcome([&] {
        return Run(sql, [&, a = a, b = b](TSDBSQLParams& params) {
          IntParam(params, "a", a);
          IntParam(params, "b", b);
        });
      }));
  }
  processor_.reset();
  const int64_t before = TSDBAO::FillOrderKept();
  TSDBSQLProcessor& processor = Processor(sql);
  for (size_t r = 0; r < ranges.size(); ++r) {
    SCOPED_TRACE(r);
    processor.Params().Clear();
    IntParam(processor.Params(), "a", ranges[r].first);
    IntParam(processor.Params(), "b", ranges[r].second);
    EXPECT_EQ(Outcome([&] { return ReadResult(processor, processor.ExecuteAndOpen()); }),
              expected[r]);
  }
  EXPECT_EQ(TSDBAO::FillOrderKept(), before + static_cast<int64_t>(ranges.size()));
}

// The result read in the order written is still a table like any other: an index set on it
// later orders it by that index, and without one it reads in the sort's order again.
TEST_F(GroupOrderTest, AnIndexSetOnTheResultLater) {
  std::mt19937 random(5803);
  FillTables(random, {"p", "P", "q", "\xE0\xA1", "\xA1\xE8"});
  const std::string sql = "select g, count(*) as n, sum(q) as s from l group by g order by g";
  auto read = [](TSDBTable& table) {
    std::string text;
    for (table.First(); !table.Eof(); table.Next())
      text += (table.Fields(0).IsNull() ? "~" : table.Fields(0).AsString()) + "|" +
              table.Fields(1).AsString() + "\n";
    return text;
  };
  std::vector<std::string> seen[2];
  for (const bool keep : {false, true}) {
    SwitchesOn restore;
    TSDBAO::SetKeepFillOrder(keep);
    TSDBSQLProcessor& processor = Processor(sql);
    ASSERT_NE(processor.ExecuteAndOpen(), nullptr);
    TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
    std::vector<std::string>& out = seen[keep ? 1 : 0];
    out.push_back(read(table));
    table.SetIndexName(table.GetIndexNameForFields({"N", "G"}, {"DESC", "ASC"}, {"CASE", "CASE"}));
    out.push_back(read(table));
    table.SetIndexName("");
    out.push_back(read(table));
    // Run again: the table with an index of its own is not kept for it.
    out.push_back(Outcome([&] { return ReadResult(processor, processor.ExecuteAndOpen()); }));
    processor_.reset();
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1][0], seen[1][2]);
}

}  // namespace
}  // namespace sdb::sql_test
