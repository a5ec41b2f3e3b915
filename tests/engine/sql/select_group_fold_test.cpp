// Labels: sqljoin sqlselect query
// A GROUP BY over a join whose rows are grouped in memory adds up COUNT(*), COUNT, and SUM and
// AVG of integer, SINGLE, FLOAT and MONEY columns from the rows' bytes: every group's totals in
// one pass over the rows as they lie in memory, or row by row in the walk where an addition
// raises.  Each statement must give, to the bit, what the materialised join gives (sent the old
// way with TSDBAOGroupBy::SetGroupJoinedRows(false), adding up through typed values): the same
// types, totals (fractions that binary cannot hold, so the order of the additions shows), NULLs
// and counts, the same order and HAVING, and the same error where a group's total overflows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/ao/ao_group_by.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

const std::vector<Column> kLineColumns = {
    {"LID", AT::kAutoInc}, {"HID", AT::kInteger},  {"G", AT::kString, 6}, {"SH", AT::kShortInt},
    {"SI", AT::kSmallInt}, {"I", AT::kInteger},    {"L", AT::kLargeInt},  {"B", AT::kByte},
    {"W", AT::kWord},      {"C", AT::kCardinal},   {"S", AT::kSingle},    {"F", AT::kFloat},
    {"X", AT::kExtended},  {"M", AT::kCurrency},   {"D", AT::kDate},      {"T", AT::kString, 12},
    {"O", AT::kString, 1},
};
// Column positions in a line's values.
enum { kHid = 1, kG, kSh, kSi, kI, kL, kB, kW, kC, kS, kF, kX, kM, kD, kT, kO, kWidth };

struct SwitchBack {
  ~SwitchBack() { TSDBAOGroupBy::SetGroupJoinedRows(true); }
};

class GroupFoldTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateTable("h", {{"ID", AT::kInteger}, {"K", AT::kString, 4}}, {"ID"});
    CreateTable("l", kLineColumns, {"LID"}, {"HID"});
  }

  // The result of `sql` with every value shown exactly (its field type, a real number in
  // hexadecimal), read by position and again through a filter on its first column, or the
  // error it raised.
  std::string Exact(const std::string& sql) {
    std::string text;
    try {
      TSDBSQLProcessor& processor = Processor(sql);
      if (processor.ExecuteAndOpen() == nullptr) return "no result";
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      auto row = [&] {
        for (int32_t i = 0; i < table.FieldCount(); ++i) {
          const TSDBField& field = table.Fields(i);
          std::string value = "~";
          if (!field.IsNull() && (field.DataType() == TFieldType::ftFloat ||
                                  field.DataType() == TFieldType::ftCurrency)) {
            char bits[64];
            std::snprintf(bits, sizeof bits, "%a", field.AsFloat());
            value = bits;
          } else if (!field.IsNull()) {
            value = field.AsString();
          }
          text += std::to_string(static_cast<int>(field.DataType())) + ":" + value + "|";
        }
        text += "\n";
      };
      for (table.First(); !table.Eof(); table.Next()) row();
      text += "by position:";
      for (int64_t n = table.RecordCount(); n >= 1; --n) {
        table.SetRecNo(n);
        text += table.Fields(0).AsString() + ",";
      }
      text += "\nfiltered:\n";
      table.SetFilter(table.Fields(0).FieldName() + " >= 'g2'");
      table.SetFiltered(true);
      for (table.First(); !table.Eof(); table.Next()) row();
    } catch (const std::exception& e) {
      text = std::string("error: ") + e.what();
    }
    processor_.reset();
    return text;
  }

  // `sql` grouped in memory and sent the old way: one answer, which is returned.  `folded`:
  // how many aggregates the run in memory added up from the rows' bytes.
  std::string Same(const std::string& sql, int64_t* folded = nullptr) {
    SCOPED_TRACE(sql);
    SwitchBack back;
    const int64_t before = TSDBAOGroupBy::FoldedGroupAggregates();
    const int64_t joined = TSDBAOGroupBy::JoinedRowGroupings();
    const std::string in_memory = Exact(sql);
    EXPECT_EQ(TSDBAOGroupBy::JoinedRowGroupings(), joined + 1);
    if (folded != nullptr) *folded = TSDBAOGroupBy::FoldedGroupAggregates() - before;
    TSDBAOGroupBy::SetGroupJoinedRows(false);
    const std::string materialised = Exact(sql);
    EXPECT_EQ(in_memory, materialised);
    return in_memory;
  }

  // A line of header `hid` in group `g` with `value` in column `column` (the rest NULL).
  static TSDBValues Line(int hid, const char* g, int column, TSDBValue value) {
    TSDBValues line(kWidth);
    line[kHid] = hid;
    if (g != nullptr) line[kG] = g;
    line[static_cast<size_t>(column)] = std::move(value);
    return line;
  }
};

TEST_F(GroupFoldTest, EveryNumericTypeAgainstTheTypedAddition) {
  std::mt19937 random(5201);
  auto maybe = [&](TSDBValue value) { return random() % 5 == 0 ? TSDBValue() : value; };
  std::vector<TSDBValues> headers, lines;
  for (int id = 1; id <= 25; ++id)
    headers.push_back({id, random() % 4 == 0 ? TSDBValue() : TSDBValue(std::string(1, 'a' + id % 3))});
  for (int i = 0; i < 600; ++i) {
    TSDBValues line(kWidth);
    // Lines of no header, of a header, of none at all; thirty groups and NULL.
    line[kHid] = maybe(1 + static_cast<int>(random() % 28));
    line[kG] = maybe("g" + std::to_string(random() % 30));
    line[kSh] = maybe(static_cast<int>(random() % 200) - 100);
    line[kSi] = maybe(static_cast<int>(random() % 60000) - 30000);
    line[kI] = maybe(static_cast<int>(random() % 2000000000) - 1000000000);
    line[kL] = maybe(static_cast<int64_t>(random()) * 1000003 - (int64_t{1} << 40));
    line[kB] = maybe(static_cast<int>(random() % 256));
    line[kW] = maybe(static_cast<int>(random() % 65536));
    line[kC] = maybe(static_cast<int64_t>(random() % 4294967296u));
    // Tenths and cents that binary holds only roughly: every total shows the order of its
    // additions and the rounding of each.
    line[kS] = maybe(static_cast<double>(static_cast<float>(random() % 2000000) / 10.0f - 1e5f));
    line[kF] = maybe(static_cast<double>(random() % 100000000) / 10.0 - 3e6);
    line[kX] = maybe(static_cast<double>(random() % 1000) / 10.0);
    line[kM] = maybe(static_cast<double>(random() % 100000000) / 100.0);
    lines.push_back(line);
  }
  // A group of one line, and one whose values are all NULL.
  lines.push_back(Line(1, "one", kF, 0.1));
  for (int i = 0; i < 3; ++i) lines.push_back(Line(2, "none", kF, TSDBValue()));
  Fill("h", headers);
  Fill("l", lines);

  const char* const kFolded[] = {"SH", "SI", "I", "L", "B", "W", "C", "S", "F", "M"};
  auto per_column = [&](const std::string& c, int64_t want_folded) {
    const std::string items = "select l.g, count(*) as n, count(l." + c + ") as k, sum(l." + c +
                              ") as s, avg(l." + c + ") as a ";
    int64_t folded = 0;
    Same(items + "from l, h where l.hid = h.id group by l.g", &folded);
    EXPECT_EQ(folded, want_folded) << c;
    Same(items + "from l left join h on l.hid = h.id group by l.g order by 4 desc, 1");
    Same(items + "from l right join h on l.hid = h.id group by l.g having sum(l." + c +
         ") > 0 order by a");
    Same(items + "from l full join h on l.hid = h.id where h.k = 'a' group by l.g order by n, 1");
  };
  for (const char* c : kFolded) per_column(c, 4);
  // EXTENDED is added up by the typed addition; the counts are folded all the same.
  per_column("X", 2);
  // Several folded and typed aggregates of several columns, DISTINCT, expressions, two group
  // fields, an aggregate only HAVING reads.
  const std::string mixed =
      "select h.k, l.g, sum(l.f) as sf, min(l.f) as mn, count distinct (l.b) as db, "
      "sum(l.m) * 2 + count(*) as e, max(l.s) as mx, avg(l.sh) as ash, sum(l.c) as sc "
      "from l, h where l.hid = h.id group by h.k, l.g having sum(l.l) <> 0 order by sf desc";
  int64_t folded = 0;
  Same(mixed, &folded);
  EXPECT_EQ(folded, 6);
  // A Thai group value: the rows are ordered by the typed comparison and the walk adds up.
  Fill("l", {Line(3, "\xA1\xE8", kF, 0.3), Line(3, "\xA1\xE8", kF, 0.7)});
  const int64_t keyed = TSDBAOGroupBy::KeyedGroupings();
  Same(mixed);
  per_column("F", 4);
  EXPECT_EQ(TSDBAOGroupBy::KeyedGroupings(), keyed);
}

// Group keys of several fields compared as bytes: keys that tie over their first sixteen
// bytes and differ after them (a long text, then an integer whose low bytes differ), and short
// keys that differ only in their case or length, each their own group in the typed order.
TEST_F(GroupFoldTest, KeysThatTieInTheirFirstBytesStayApart) {
  Fill("h", {{1, "a"}, {2, "b"}});
  const std::vector<TSDBValue> texts = {"gggggg", "gggggG", "ggggg", "g", "G", TSDBValue()};
  const std::vector<TSDBValue> numbers = {1, 2, 257, -1, 0, TSDBValue()};
  std::vector<TSDBValues> lines;
  int n = 0;
  for (const TSDBValue& text : texts) {
    for (const TSDBValue& number : numbers) {
      // Each group's lines apart from each other (enough of them for the sort of many rows),
      // with fractions whose sum shows the order.
      for (int copy = 0; copy < 16; ++copy) {
        TSDBValues line(kWidth);
        line[kHid] = 1 + (n + copy) % 2;
        line[kG] = text;
        line[kI] = number;
        line[kF] = 0.1 * (1 + (n * 7 + copy * 3) % 11);
        lines.push_back(line);
      }
      ++n;
    }
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(5203));
  Fill("l", lines);
  const int64_t keyed = TSDBAOGroupBy::KeyedGroupings();
  const std::string answer =
      Same("select l.g, l.i, count(*) as n, sum(l.f) as s from l, h where l.hid = h.id "
           "group by l.g, l.i");
  EXPECT_EQ(TSDBAOGroupBy::KeyedGroupings(), keyed + 1);
  // One row per pair of values.
  const std::string rows = answer.substr(0, answer.find("by position:"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'),
            static_cast<std::ptrdiff_t>(texts.size() * numbers.size()))
      << answer;
  Same("select h.k, l.g, l.i, count(*) as n, sum(l.f) as s from l, h where l.hid = h.id "
       "group by h.k, l.g, l.i order by 5, 1");
}

// The group row's cells and folded totals go into the result's record as their bytes where
// the column has the value's type: group fields of every type (texts, Thai ones, a one-byte
// text, dates, integers of each width, reals, money, NULL groups), the counts and the sums,
// beside aggregates that take the value's way (AVG, MIN, MAX, an expression).
TEST_F(GroupFoldTest, GroupFieldsAndTotalsWrittenAsBytesReadAsTheTypedValues) {
  std::mt19937 random(5207);
  auto maybe = [&](TSDBValue value) { return random() % 6 == 0 ? TSDBValue() : value; };
  Fill("h", {{1, "a"}, {2, "b"}, {3, "c"}});
  const std::vector<std::string> thai = {"\xA1\xE8", "\xE0\xA1", "\xCA\xD3" "a", "Zb", "zb"};
  std::vector<TSDBValues> lines;
  for (int i = 0; i < 700; ++i) {
    TSDBValues line(kWidth);
    line[kHid] = 1 + static_cast<int>(random() % 4);  // some lines of no header
    line[kG] = maybe("g" + std::to_string(random() % 40));
    line[kSh] = maybe(static_cast<int>(random() % 9) - 4);
    line[kSi] = maybe(static_cast<int>(random() % 9) * 1000 - 4000);
    line[kI] = maybe(static_cast<int>(random() % 60) * 1000003 - 30000000);
    line[kL] = maybe(static_cast<int64_t>(random() % 50) * 1000000007 - (int64_t{1} << 35));
    line[kB] = maybe(static_cast<int>(random() % 20) * 13);
    line[kW] = maybe(static_cast<int>(random() % 20) * 3001);
    line[kC] = maybe(static_cast<int64_t>(random() % 20) * 200000001);
    line[kS] = maybe(static_cast<double>(static_cast<float>(random() % 30) / 10.0f - 1.0f));
    line[kF] = maybe(static_cast<double>(random() % 30) / 10.0 - 1.3);
    line[kX] = maybe(static_cast<double>(random() % 30) / 10.0);
    line[kM] = maybe(static_cast<double>(random() % 30000) / 100.0 - 70.0);
    line[kD] = maybe(44000.0 + static_cast<double>(random() % 30));
    line[kT] = maybe(thai[random() % thai.size()] + std::to_string(random() % 4));
    line[kO] = maybe(std::string(1, static_cast<char>('a' + random() % 5)));
    lines.push_back(line);
  }
  Fill("l", lines);
  struct Case {
    const char* column;
    int64_t bytes_fields;  // the result's fields written as bytes in every row
  };
  // The group field, COUNT(*), COUNT, and the sums of the integer, SINGLE, FLOAT and MONEY
  // columns; AVG, MIN, MAX and the expression take the value's way.
  const std::vector<Case> cases = {
      {"G", 8}, {"T", 8}, {"O", 8}, {"D", 8}, {"SH", 8}, {"SI", 8}, {"I", 8},
      {"L", 8}, {"B", 8}, {"W", 8}, {"C", 8}, {"S", 8}, {"F", 8}, {"X", 8}, {"M", 8},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.column);
    const std::string c = std::string("l.") + one.column;
    const int64_t before = TSDBAOGroupBy::FieldsWrittenAsBytes();
    // The first column is a text, which the answer's filter compares with one.
    const std::string answer =
        Same("select min(l.g) as mg, " + c + ", count(*) as n, count(l.i) as k, sum(l.l) as sl, "
             "sum(l.s) as ss, sum(l.f) as sf, sum(l.m) as sm, sum(l.sh) as ssh, avg(l.f) as af, "
             "min(l.t) as mt, max(l.d) as xd, sum(l.b) + 1 as e from l, h where l.hid = h.id "
             "group by " + c + " order by 2");
    const std::string rows = answer.substr(0, answer.find("by position:"));
    const auto count = static_cast<int64_t>(std::count(rows.begin(), rows.end(), '\n'));
    EXPECT_GT(count, 3) << answer;
    EXPECT_EQ(TSDBAOGroupBy::FieldsWrittenAsBytes() - before, count * one.bytes_fields)
        << answer;
  }
}

// With every aggregate folded the walk reads only each group's last row, gathered while the
// totals are added up (no row laid out); with one aggregate that is not, every row is laid
// out for the walk.  Either way the answer is the materialised join's: group fields of each
// kind, HAVING, an order against the groups', TOP and DISTINCT, one group and many.
TEST_F(GroupFoldTest, GroupRowsGatheredOrEveryRowLaidOut) {
  std::mt19937 random(5209);
  auto maybe = [&](TSDBValue value) { return random() % 6 == 0 ? TSDBValue() : value; };
  Fill("h", {{1, "a"}, {2, "b"}, {3, "c"}});
  std::vector<TSDBValues> lines;
  for (int i = 0; i < 500; ++i) {
    TSDBValues line(kWidth);
    line[kHid] = 1 + static_cast<int>(random() % 4);
    line[kG] = maybe("g" + std::to_string(random() % 60));
    line[kI] = maybe(static_cast<int>(random() % 7));
    line[kL] = maybe(static_cast<int64_t>(random() % 1000) - 500);
    line[kF] = maybe(static_cast<double>(random() % 30) / 10.0 - 1.3);
    line[kT] = maybe("t" + std::to_string(random() % 5));
    line[kO] = maybe(std::string(1, static_cast<char>('a' + random() % 5)));
    lines.push_back(line);
  }
  Fill("l", lines);
  struct Case {
    std::string sql;
    bool gathered;
  };
  const std::string from = " from l, h where l.hid = h.id ";
  const std::vector<Case> cases = {
      {"select l.g, count(*) as n, sum(l.f) as sf, sum(l.l) as sl" + from + "group by l.g", true},
      {"select l.g, count(*) as n, sum(l.f) as sf, min(l.l) as ml" + from + "group by l.g", false},
      {"select l.t, l.i, l.o, count(l.f) as k, sum(l.f) as sf, avg(l.l) as al" + from +
           "group by l.t, l.i, l.o",
       true},
      {"select l.t, l.i, l.o, count(l.f) as k, max(l.g) as xg" + from + "group by l.t, l.i, l.o",
       false},
      {"select l.g, sum(l.f) as sf, count(*) as n" + from + "group by l.g having count(*) > 8 "
       "order by 3 desc, 1",
       true},
      {"select top 7 l.g, sum(l.l) as sl" + from + "group by l.g order by 2, 1", true},
      {"select distinct l.i, count(*) as n" + from + "group by l.i, l.o", true},
      {"select h.k, sum(l.f) as sf, count(l.t) as kt" + from + "group by h.k", true},
      {"select h.k, sum(l.f) as sf, count(*) as n" + from + "and h.id = 2 group by h.k", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const int64_t before = TSDBAOGroupBy::GatheredGroupings();
    const std::string answer = Same(c.sql);
    EXPECT_EQ(answer.rfind("error: ", 0), std::string::npos) << answer;
    EXPECT_EQ(TSDBAOGroupBy::GatheredGroupings() - before, c.gathered ? 1 : 0);
  }
}

TEST_F(GroupFoldTest, OverflowingTotalsRaiseAsTheTypedAddition) {
  Fill("h", {{1, "a"}, {2, "b"}});
  struct Case {
    const char* name;
    int column;
    std::vector<TSDBValue> values;  // the lines of group "x", in order
    bool raises;
  };
  const std::vector<Case> cases = {
      {"LARGEINT beyond 64 bits", kL, {int64_t{INT64_MAX - 5}, int64_t{6}}, true},
      {"LARGEINT back inside", kL, {int64_t{INT64_MAX - 5}, int64_t{-6}, int64_t{5}}, false},
      {"LARGEINT below", kL, {int64_t{INT64_MIN}, int64_t{-1}}, true},
      {"CARDINAL past 32 bits", kC, {int64_t{4294967295}, int64_t{4294967295}}, false},
      {"INTEGER past 32 bits", kI, {INT32_MAX, INT32_MAX, INT32_MAX}, false},
      {"FLOAT beyond its range", kF, {DBL_MAX, DBL_MAX / 2}, true},
      {"FLOAT opposite extremes", kF, {DBL_MAX, -DBL_MAX, 1e-300}, false},
      {"SINGLE beyond its range", kS, {3.0e38, 3.0e38}, true},
      {"SINGLE rounding", kS, {16777216.0, 1.0, 1.0, 0.1}, false},
      {"FLOAT rounding", kF, {1e16, 1.0, 1.0, 0.1, -1e16}, false},
      {"MONEY beyond its range", kM, {DBL_MAX, DBL_MAX}, true},
      {"MONEY cents", kM, {0.1, 0.2, 0.3, 1234567.8901}, false},
  };
  const char* const kNames[] = {"", "", "", "sh", "si", "i", "l", "b", "w", "c", "s", "f", "x", "m"};
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    Run("delete from l");
    processor_.reset();
    // Groups on both sides of the overflowing one, which is walked in the middle; the lines
    // of group "x" are apart in memory.
    std::vector<TSDBValues> lines = {Line(1, "w", one.column, TSDBValue()),
                                     Line(2, "y", one.column, TSDBValue())};
    for (const TSDBValue& value : one.values) {
      lines.push_back(Line(1, "x", one.column, value));
      lines.push_back(Line(2, "z", one.column, TSDBValue()));
    }
    Fill("l", lines);
    const std::string c = std::string("l.") + kNames[one.column];
    const std::string answer =
        Same("select l.g, count(*) as n, sum(" + c + ") as s, avg(" + c + ") as a, count(" +
             c + ") as k from l, h where l.hid = h.id group by l.g");
    EXPECT_EQ(answer.rfind("error: ", 0) == 0, one.raises) << answer;
  }
}

}  // namespace
}  // namespace sdb::sql_test
