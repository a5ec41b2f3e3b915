// Labels: sqlselect query
// The rows an operator writes into its result table (a grouping's, a computed select list's)
// go straight into records of the result's cursor, without the dataset's Append and Post per
// row.  Randomised groups (text and integer keys, NULL groups, equal totals) ordered by their
// own columns ascending and descending, by totals they do not come in, or not at all, must give
// what the same statement gives through the dataset (TSDBAO::SetPostRowsDirectly(false)): the
// same rows in the same order read forward, backward, by position, by bookmark and through a
// filter, and the same again when the statement runs a second time (its result table kept and
// emptied).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ao/ao.h"
#include "engine/sql/ao/ao_union.h"
#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/table/sdb_cursor.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct SwitchBack {
  ~SwitchBack() { TSDBAO::SetPostRowsDirectly(true); }
};

class ResultPostTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateTable("s", {{"ID", AT::kAutoInc},
                      {"G", AT::kString, 8},
                      {"H", AT::kInteger},
                      {"Q", AT::kInteger},
                      {"P", AT::kFloat}},
                {"ID"});
    // Enough groups that the result's sort index takes several pages.
    std::mt19937 random(53);
    std::vector<TSDBValues> rows;
    for (int i = 0; i < 3000; ++i) {
      TSDBValues row(5);
      if (random() % 20 != 0) row[1] = "g" + std::to_string(random() % 1200);
      if (random() % 10 != 0) row[2] = static_cast<int32_t>(random() % 30);
      row[3] = static_cast<int32_t>(random() % 7);
      row[4] = static_cast<double>(random() % 40) * 0.25;
      rows.push_back(std::move(row));
    }
    Fill("s", rows);
  }

  // Each row of the current record's values joined by "|".
  static std::string Row(TSDBTable& table) {
    std::string text;
    for (int32_t i = 0; i < table.FieldCount(); ++i)
      text += (table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString()) + "|";
    return text;
  }

  // Index pages of the result's table changed and not yet applied: none once it is filled.
  static int32_t UnappliedIndexPages(TSDBTable& table) {
    auto* data = dynamic_cast<TSDBTemporaryTableData*>(table.Cursor()->TableData);
    EXPECT_NE(data, nullptr);
    if (data == nullptr) return -1;
    const TSDBPageSessionEntry* entry = data->Pages()->SessionEntry(SessionIDOf(table.Cursor()));
    return entry != nullptr ? entry->DirtyPages.Count() : 0;
  }

  // The result of `sql` (:n set to 3), run twice through one processor, each time read
  // forward, backward, by position, by bookmark and through a filter on its column `n`.
  std::string Read(const std::string& sql) {
    std::string text;
    TSDBSQLProcessor& processor = Processor(sql);
    if (sql.find(":n") != std::string::npos) IntParam(processor.Params(), "n", 3);
    for (int run = 0; run < 2; ++run) {
      EXPECT_NE(processor.ExecuteAndOpen(), nullptr);
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      text += "run " + std::to_string(run) + " forward:\n";
      std::vector<std::pair<TBookmark, std::string>> marks;
      for (table.First(); !table.Eof(); table.Next()) {
        text += Row(table) + "\n";
        if (marks.size() * 9 < static_cast<size_t>(table.RecNo()))
          marks.emplace_back(table.GetBookmark(), Row(table));
      }
      text += "backward:\n";
      for (table.Last(); !table.Bof(); table.Prior()) text += Row(table) + "\n";
      text += "by position:\n";
      for (int64_t n = table.RecordCount(); n >= 1; n -= 7) {
        table.SetRecNo(n);
        text += Row(table) + "\n";
      }
      for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        table.GotoBookmark(it->first);
        EXPECT_EQ(Row(table), it->second);
      }
      // A located value lands on the first of its equal rows in the result's order.
      text += "located:\n";
      for (const auto& mark : marks) {
        const std::string first = mark.second.substr(0, mark.second.find('|'));
        if (first == "~") continue;
        const bool found = table.Locate(table.Fields(0).FieldName(), {TSDBValue(first)}, {});
        text += (found ? std::to_string(table.RecNo()) + ": " + Row(table) : "none") + "\n";
      }
      EXPECT_EQ(UnappliedIndexPages(table), 0);
      text += "filtered:\n";
      table.SetFilter(table.Fields(table.FieldCount() - 1).FieldName() + " >= 2");
      table.SetFiltered(true);
      for (table.First(); !table.Eof(); table.Next()) text += Row(table) + "\n";
      table.SetFiltered(false);
    }
    processor_.reset();
    return text;
  }

  // `sql` read with its rows set straight into the result (that path taken) and read with
  // them posted through the dataset give the same text.
  void ExpectDirectReadsAsThroughTheDataset(const std::string& sql) {
    SCOPED_TRACE(sql);
    TSDBAO::SetPostRowsDirectly(true);
    const int64_t before = TSDBAO::DirectlyPostedFills();
    const std::string direct = Read(sql);
    EXPECT_GT(TSDBAO::DirectlyPostedFills(), before);
    TSDBAO::SetPostRowsDirectly(false);
    const std::string through_dataset = Read(sql);
    EXPECT_EQ(direct, through_dataset);
    EXPECT_GT(direct.size(), 2000u);
  }
};

TEST_F(ResultPostTest, RowsPostedDirectlyReadAsRowsPostedThroughTheDataset) {
  SwitchBack back;
  // The last column is the one filtered on.
  const std::vector<std::string> statements = {
      "select g, sum(q) as sq, sum(p) as sp, count(*) as n from s group by g order by g",
      "select g, sum(q) as sq, count(*) as n from s group by g order by g desc",
      "select h, g, sum(p) as sp, count(*) as n from s group by h, g order by h, g",
      "select h, g, count(*) as n from s group by h, g order by h desc, g desc",
      "select g, sum(q) as sq, count(*) as n from s group by g order by sq desc, g",
      "select g, count(*) as n from s where q >= :n group by g order by g",
      "select g, max(p) as mp, min(q) as n from s group by g",
      "select id, g, q * 2 as n from s where q < :n order by n, g desc, id",
      // The window's sort index is the result's from its creation: filled row by row.
      "select top 2500 g, id, q * 2 as n from s order by g desc, id",
  };
  for (const std::string& sql : statements) ExpectDirectReadsAsThroughTheDataset(sql);
}

// Group rows of every value type a grouping hands over, each column's value of a row set
// into the record after the same column's value of the row before: money, dates, floats,
// integers of several widths, texts of varying length (Thai among them) as keys and as
// MIN/MAX totals, totals that are NULL for whole groups between groups whose totals are not,
// AVG and COUNT.
TEST_F(ResultPostTest, GroupTotalsOfEveryTypeReadAsPostedThroughTheDataset) {
  SwitchBack back;
  CreateTable("v",
              {{"ID", AT::kAutoInc},
               {"K", AT::kString, 8},
               {"D", AT::kDate},
               {"M", AT::kCurrency},
               {"T", AT::kString, 12},
               {"N", AT::kInteger},
               {"L", AT::kLargeInt},
               {"F", AT::kFloat},
               {"S", AT::kSmallInt}},
              {"ID"});
  std::mt19937 random(54);
  // Thai texts (code page 874) with leading vowels and tone marks, and plain ones.
  const std::vector<std::string> syllables = {"\xA1", "\xE0\xA1", "\xA1\xE8\xA2",
                                              "a",    "Zb",       "\xCA\xD3"};
  auto text = [&](size_t parts) {
    std::string t;
    for (size_t i = 0; i < parts; ++i) t += syllables[random() % syllables.size()];
    return t.substr(0, 12);
  };
  std::vector<TSDBValues> rows;
  for (int i = 0; i < 2500; ++i) {
    const int key = static_cast<int>(random() % 400);
    TSDBValues row(9);
    if (key % 37 != 0)
      row[1] = "k" + std::to_string(key % 9) + syllables[key % syllables.size()] +
               std::to_string(key / 9);
    row[2] = 44000.0 + static_cast<double>(random() % 3000);
    row[3] = static_cast<double>(static_cast<int>(random() % 2000000) - 500000) / 100;
    if (random() % 4 != 0) row[4] = text(1 + random() % 6);
    // A third of the groups never have N: their SUM, AVG and MAX are NULL.
    if (key % 3 != 0) row[5] = static_cast<int32_t>(random() % 1000) - 300;
    row[6] = static_cast<int64_t>(random()) * 65536 - (int64_t{1} << 45);
    row[7] = static_cast<double>(random() % 100000) / 64 - 400;
    row[8] = static_cast<int32_t>(random() % 6);
    rows.push_back(std::move(row));
  }
  Fill("v", rows);
  // The last column is the one filtered on.
  const std::vector<std::string> statements = {
      "select k, sum(m) as sm, avg(m) as am, min(m) as mm, sum(n) as sn, avg(n) as an, "
      "max(n) as xn, max(l) as xl, sum(l) as sl, count(*) as c from v group by k order by k",
      "select k, min(d) as md, max(d) as xd, min(t) as mt, max(t) as xt, count(t) as c "
      "from v group by k order by k desc",
      "select t, sum(f) as sf, avg(f) as af, min(f) as mf, sum(s) as ss, avg(s) as a, "
      "count(n) as c from v group by t order by t",
      "select s, d, sum(m) as sm, max(t) as xt, sum(n) as sn, count(*) as c from v "
      "group by s, d order by s, d desc",
      "select k, sum(m) as sm, min(t) as mt, count(n) as c from v group by k order by sm desc, k",
  };
  for (const std::string& sql : statements) ExpectDirectReadsAsThroughTheDataset(sql);
}

// A join's rows take the columns of its inputs' tables as bytes from the inputs' current
// records.  Headers and lines of random keys (lines without header, headers without lines,
// NULL keys, several headers of one key), columns of every stored width (a one-byte text among
// them) read through inner, left, right and full joins, with conditions on either side, over
// an empty table, sorted or not: each read every way as the rows posted through the dataset.
TEST_F(ResultPostTest, JoinedRowsOfInputColumnsReadAsPostedThroughTheDataset) {
  SwitchBack back;
  CreateTable("h", {{"K", AT::kString, 11},
                    {"D", AT::kDate},
                    {"C", AT::kFloat},
                    {"T", AT::kString, 1},
                    {"X", AT::kInteger}},
              {}, {"K"});
  CreateTable("l", {{"ID", AT::kAutoInc},
                    {"K", AT::kString, 11},
                    {"NAME", AT::kString, 30},
                    {"Q", AT::kFloat},
                    {"M", AT::kCurrency},
                    {"S", AT::kSmallInt},
                    {"B", AT::kLargeInt},
                    {"N", AT::kInteger}},
              {"ID"}, {"K"});
  CreateTable("e", {{"K", AT::kString, 11}, {"NAME", AT::kString, 30}, {"N", AT::kInteger}});
  std::mt19937 random(55);
  auto key = [&](int range) { return "k" + std::to_string(random() % range); };
  std::vector<TSDBValues> heads, lines;
  for (int i = 0; i < 260; ++i) {
    TSDBValues row(5);
    if (random() % 25 != 0) row[0] = key(240);
    row[1] = 44000.0 + static_cast<double>(random() % 400);
    if (random() % 6 != 0) row[2] = static_cast<double>(random() % 1000) / 8;
    if (random() % 3 != 0) row[3] = std::string(1, static_cast<char>('a' + random() % 3));
    row[4] = static_cast<int32_t>(random() % 7);
    heads.push_back(std::move(row));
  }
  for (int i = 0; i < 1500; ++i) {
    TSDBValues row(8);
    if (random() % 30 != 0) row[1] = key(300);
    if (random() % 8 != 0) row[2] = "n" + std::string(random() % 20, 'x') + "\xA1\xE8";
    row[3] = static_cast<double>(random() % 5000) / 16;
    row[4] = static_cast<double>(static_cast<int>(random() % 200000) - 50000) / 100;
    if (random() % 5 != 0) row[5] = static_cast<int32_t>(random() % 9);
    row[6] = static_cast<int64_t>(random()) * 4096 - (int64_t{1} << 40);
    row[7] = static_cast<int32_t>(random() % 6);
    lines.push_back(std::move(row));
  }
  Fill("h", heads);
  Fill("l", lines);
  // The last column is the one filtered on.
  const std::vector<std::string> statements = {
      "select h.k, h.d, h.c, h.t, l.* from h, l where h.k = l.k and h.x >= :n",
      "select l.*, h.t, h.c, h.x from l, h where l.k = h.k and l.s < 6",
      "select h.t, l.name, h.k, l.q, l.m, l.n from h inner join l on h.k = l.k "
      "order by l.name, l.id",
      "select h.k, h.t, h.c, l.name, l.m, l.n from h left join l on h.k = l.k",
      "select h.k, h.t, l.k, l.name, l.b, l.n from h right join l on h.k = l.k where l.n <> 2",
      "select h.k, h.d, l.k, l.q, h.x from h full join l on h.k = l.k",
      "select h.k, h.t, e.name, e.n, h.x from h left join e on h.k = e.k",
      "select l.k, l.name, l.q * 2 as q2, h.c + 1 as c1, l.n from l, h "
      "where l.k = h.k and h.c > 10",
  };
  const int64_t before = TSDBAO::InputColumnFills();
  for (const std::string& sql : statements) ExpectDirectReadsAsThroughTheDataset(sql);
  EXPECT_GE(TSDBAO::InputColumnFills() - before, static_cast<int64_t>(statements.size()));
}

// Keys wide enough that a few thousand rows make a B-tree of three levels and more, the rows
// in the index's order but for every 97th, which comes out of order: read every way, as the
// rows posted through the dataset read.
TEST_F(ResultPostTest, AResultOfManyLevelsFilledPartlyOutOfOrderReadsAsPostedThroughTheDataset) {
  SwitchBack back;
  CreateTable("w", {{"W", AT::kString, 200}, {"K", AT::kInteger}}, {});
  constexpr int kRows = 2500;
  std::vector<TSDBValues> rows;
  for (int i = 0; i < kRows; ++i) {
    const int key = i % 97 == 0 ? kRows - i : i;
    char text[16];
    std::snprintf(text, sizeof text, "%05d", key / 3);  // three rows share a key
    TSDBValues row(2);
    row[0] = std::string(text) + std::string(180, 'w');
    row[1] = static_cast<int32_t>(i % 5);
    rows.push_back(std::move(row));
  }
  Fill("w", rows);
  for (const char* sql : {"select w, k from w order by w",
                          "select w, k * 2 as n from w order by w",
                          "select w, k, k + 1 as n from w order by w desc"}) {
    SCOPED_TRACE(sql);
    TSDBAO::SetPostRowsDirectly(true);
    const std::string direct = Read(sql);
    TSDBAO::SetPostRowsDirectly(false);
    EXPECT_EQ(direct, Read(sql));
    EXPECT_GT(direct.size(), static_cast<size_t>(kRows) * 200 * 2 * 2);
  }
}

// A fill that fails part-way (a division by zero in row 1500) fails as the dataset's fill
// fails, and the runs after it, on the result table kept from it, give the same rows.
TEST_F(ResultPostTest, AFillThatFailsPartWayLeavesTheNextRunsAsThroughTheDataset) {
  SwitchBack back;
  const std::string sql = "select top 2900 g, id, 60 / (id - :n) as n from s order by g, id";
  std::string texts[2];
  for (bool direct : {true, false}) {
    TSDBAO::SetPostRowsDirectly(direct);
    std::string& text = texts[direct ? 0 : 1];
    TSDBSQLProcessor& processor = Processor(sql);
    IntParam(processor.Params(), "n", 0);
    for (int n : {-1, 1500, -2, 1500, 1500, -3}) {
      processor.Params().FindByName("n")->SetAsInteger(n);
      if (n > 0) {
        text += std::to_string(CodeOf([&] { processor.ExecuteAndOpen(); })) + "\n";
        continue;
      }
      ASSERT_NE(processor.ExecuteAndOpen(), nullptr);
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      EXPECT_EQ(UnappliedIndexPages(table), 0);
      for (table.First(); !table.Eof(); table.Next()) text += Row(table) + "\n";
      for (table.Last(); !table.Bof(); table.Prior()) text += Row(table) + "\n";
    }
    processor_.reset();
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[0].find(std::to_string(ErrNumber(Err::kDivisionError))), std::string::npos);
}

// A UNION's rows are the distinct rows of its UNION ALL: each column's value is read once per
// row, for the comparison with the row before, and set into the result from there.  Sides
// that are joins are read as they come, sides of one table merged in order; both hold where a
// side's types differ from the result's (an integer beside a float, a computed text beside a
// column) and where values are NULL.
TEST_F(ResultPostTest, UnionRowsAreTheDistinctRowsOfItsUnionAll) {
  SwitchBack back;
  const std::string joined = " from s a join s b on a.id = b.id where ";
  const std::vector<std::pair<std::string, std::string>> sides = {
      {"select a.g, a.h, b.p" + joined + "a.q = 1", "select a.g, b.q, a.p" + joined + "a.q = 2"},
      {"select a.g, a.h" + joined + "a.q < 3", "select b.g, b.p" + joined + "b.q > 4"},
      {"select a.g || 'x' as g, a.h" + joined + "a.q = 5", "select a.g, b.h" + joined + "a.q = 0"},
      {"select a.h, b.g" + joined + "a.h is null", "select b.h, a.g" + joined + "a.g is null"},
      {"select g, h, p from s where q = 1", "select g, q, p from s where q = 2"},
      {"select g, h from s where q < 3", "select g, p from s where q > 4"},
  };
  for (const auto& [first, second] : sides) {
    SCOPED_TRACE(first + " / " + second);
    auto rows = [&](const std::string& join) {
      std::vector<std::string> read;
      TSDBSQLProcessor& processor = Processor(first + join + second);
      EXPECT_NE(processor.ExecuteAndOpen(), nullptr);
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      for (table.First(); !table.Eof(); table.Next()) read.push_back(Row(table));
      processor_.reset();
      return read;
    };
    const int64_t streamed = TSDBAOUnion::StreamedUnions();
    std::vector<std::string> distinct = rows(" union "), all = rows(" union all ");
    EXPECT_EQ(TSDBAOUnion::StreamedUnions() > streamed, first.find(" join ") != std::string::npos);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::sort(distinct.begin(), distinct.end());
    EXPECT_GT(all.size(), 20u);
    EXPECT_EQ(distinct, all);
  }
}

}  // namespace
}  // namespace sdb::sql_test
