// Labels: sqljoin sqlselect multiuser
// A GROUP BY directly over a join groups the joined rows as the join gives them (copied into
// memory and put in the group order), without the join's working table and its sort index.
// Every statement below runs twice on the same rows: as it runs now, and sent the old way
// (the join materialised and sorted, TSDBAOGroupBy::SetGroupJoinedRows(false)); the two must
// give the same rows in the same order, or the same error.  Randomised headers and lines with
// NULL keys, letter cases, Thai text and ties; every join kind; restrictions on either side and
// ones that leave a side empty; every aggregate, HAVING, ORDER BY on a key and on an aggregate;
// and, on a shared disk file, another process writing between the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/access/table.h"
#include "engine/platform/timing.h"
#include "engine/sql/ao/ao_group_by.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {
namespace {

// Restores the process-wide switch whatever a test does.
struct GroupJoinedRowsOn {
  ~GroupJoinedRowsOn() { TSDBAOGroupBy::SetGroupJoinedRows(true); }
};

class GroupJoinTest : public SqlFixture {
 protected:
  // `sql` as it runs now and sent the old way: the same outcome.  Returns whether the run
  // grouped the join's rows as they came.
  bool ExpectSameAsMaterialisedJoin(const std::string& sql) {
    SCOPED_TRACE(sql);
    GroupJoinedRowsOn restore;
    const int64_t before = TSDBAOGroupBy::JoinedRowGroupings();
    const std::string streamed = Outcome([&] { return Run(sql); });
    processor_.reset();
    const bool joined = TSDBAOGroupBy::JoinedRowGroupings() != before;
    TSDBAOGroupBy::SetGroupJoinedRows(false);
    const std::string materialised = Outcome([&] { return Run(sql); });
    processor_.reset();
    EXPECT_EQ(TSDBAOGroupBy::JoinedRowGroupings(), before + (joined ? 1 : 0));
    EXPECT_EQ(streamed, materialised);
    return joined;
  }
};

TEST_F(GroupJoinTest, EveryJoinKindAndAggregateAgainstTheMaterialisedJoin) {
  std::mt19937 random(4830);
  // Latin in both cases, Thai with a leading vowel and a tone mark, the highest character.
  const std::vector<std::string> keys = {"a", "A", "ab", "aB", "b", "\xE0\xA1", "\xA1\xE8",
                                         "\xFF", "z"};
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto maybe = [&](TSDBValue value, int one_in) {
    return random() % one_in == 0 ? TSDBValue() : value;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DropIfThere("h");
    DropIfThere("l");
    CreateTable("h",
                {{"ID", AT::kInteger},
                 {"DAY", AT::kString, 8},
                 {"K", AT::kString, 4},
                 {"NAME", AT::kString, 10}},
                {"ID"}, {"DAY"});
    CreateTable("l",
                {{"LID", AT::kAutoInc},
                 {"HID", AT::kInteger},
                 {"G", AT::kString, 4},
                 {"Q", AT::kInteger},
                 {"F", AT::kFloat},
                 {"M", AT::kCurrency},
                 {"L8", AT::kLargeInt}},
                {"LID"}, {"HID"});
    std::vector<TSDBValues> headers, lines;
    const int header_count = 30 + static_cast<int>(random() % 30);
    for (int id = 1; id <= header_count; ++id)
      headers.push_back({id, "2566030" + std::to_string(1 + random() % 9), maybe(pick(keys), 4),
                         maybe(pick(keys) + std::to_string(random() % 3), 5)});
    for (int i = 0; i < 300; ++i)
      // Some lines point at no header (and some at none at all: NULL), some headers have none.
      lines.push_back({TSDBValue(), maybe(1 + static_cast<int>(random() % (header_count + 8)), 10),
                       maybe(pick(keys), 6), maybe(static_cast<int>(random() % 50) - 10, 5),
                       maybe(static_cast<double>(random() % 1000) / 8 - 40, 5),
                       maybe(static_cast<double>(random() % 100000) / 100, 5),
                       maybe(static_cast<int64_t>(random()) * 1000003, 6)});
    Fill("h", headers);
    Fill("l", lines);

    const std::vector<std::string> froms = {
        "from l, h where l.hid = h.id",
        "from l join h on l.hid = h.id",
        "from h join l on h.id = l.hid",
        "from l left join h on l.hid = h.id",
        "from h left join l on h.id = l.hid",
        "from l right join h on l.hid = h.id",
        "from l full join h on l.hid = h.id",
        "from l, h where l.hid = h.id and h.day between '25660302' and '25660305'",
        "from l, h where l.hid = h.id and l.q > 20",
        "from l join h on l.hid = h.id and h.k = 'a' where l.f < 30",
        "from l left join h on l.hid = h.id and h.day = '25660303'",
        "from l, h where l.hid = h.id and h.day = 'none'",   // an empty side
        "from l full join h on l.hid = h.id where l.q > 1000",  // nothing left
        "from l, h where l.hid = h.id and l.q < h.id",        // a condition over both sides
    };
    const std::vector<std::string> selects = {
        "select l.g, count(*) as n, count(l.q) as cq, sum(l.q) as s, max(h.name) as mx ",
        "select h.k, sum(l.f) as sf, avg(l.f) as af, min(l.g) as mn, sum(l.m) as sm, "
        "sum(l.l8) as sl ",
        "select l.g, h.k, count(*) as n, min(h.day) as d, max(l.lid) as ml, "
    "count distinct (h.name) as cn ",
        "select h.day, count(l.lid) as n, sum(l.q) as s ",
    };
    const std::vector<std::string> groups = {"group by l.g", "group by h.k",
                                             "group by l.g, h.k", "group by h.day"};
    int joined = 0;
    for (const std::string& from : froms) {
      for (size_t s = 0; s < selects.size(); ++s) {
        const std::string base = selects[s] + from + " " + groups[s];
        joined += ExpectSameAsMaterialisedJoin(base) ? 1 : 0;
        // Without ORDER BY the group order is the result's order: both ways give the same.
        joined += ExpectSameAsMaterialisedJoin(base + " order by 1") ? 1 : 0;
        joined += ExpectSameAsMaterialisedJoin(base + " having count(*) > 2 order by 2 desc, 1")
                      ? 1
                      : 0;
      }
    }
    // Every one of these goes the new way.
    EXPECT_EQ(joined, static_cast<int>(froms.size() * selects.size() * 3));
  }
}

// Group values of printable ASCII and integers are ordered by byte keys: texts differing only
// by case, one the start of another, long ones alike over their first bytes; integers below
// zero and at the ends of their range; NULL from either side; two fields at once.  Each
// statement must take the keyed order and give what the materialised join gives.  One Thai
// value sends a statement back to the typed comparison.
TEST_F(GroupJoinTest, ByteKeysOrderAsTheTypedComparison) {
  std::mt19937 random(4832);
  const std::vector<std::string> texts = {
      "a",          "A",          "ab",         "aB",         "Ab",   "a b", "a-b", "a_b", "b",
      "B",          "~",          " ",          "0",          "10",   "9",   "a.",  "abcdefghijk",
      "abcdefghijK", "abcdefghij", "abcdefghijkl", "ABCDEFGHIJK", "zz"};
  const std::vector<int64_t> wholes = {0,        1,         -1,         2,          -2,
                                       255,      256,       -256,       INT32_MAX,  INT32_MIN,
                                       INT64_MAX, INT64_MIN, 1LL << 40, -(1LL << 40)};
  auto pick_text = [&] { return texts[random() % texts.size()]; };
  auto pick_whole = [&] { return wholes[random() % wholes.size()]; };
  auto maybe = [&](TSDBValue value) { return random() % 6 == 0 ? TSDBValue() : value; };
  CreateTable("h", {{"ID", AT::kInteger}, {"K", AT::kString, 12}, {"S", AT::kSmallInt}}, {"ID"});
  CreateTable("l",
              {{"LID", AT::kAutoInc},
               {"HID", AT::kInteger},
               {"G", AT::kString, 12},
               {"I", AT::kInteger},
               {"B", AT::kLargeInt},
               {"F", AT::kFloat}},
              {"LID"}, {"HID"});
  std::vector<TSDBValues> headers, lines;
  for (int id = 1; id <= 40; ++id)
    headers.push_back({id, maybe(pick_text()),
                       maybe(static_cast<int>(random() % 7) - 3)});
  for (int i = 0; i < 400; ++i) {
    const int64_t whole = pick_whole();
    lines.push_back({TSDBValue(), maybe(1 + static_cast<int>(random() % 48)), maybe(pick_text()),
                     maybe(static_cast<int>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX))),
                     maybe(whole), maybe(static_cast<double>(random() % 1000) / 8 - 40)});
  }
  Fill("h", headers);
  Fill("l", lines);
  const std::vector<std::string> statements = {
      "select l.g, count(*) as n, sum(l.f) as s, max(l.lid) as m from l, h where l.hid = h.id "
      "group by l.g",
      "select l.i, count(*) as n, min(l.g) as mn from l left join h on l.hid = h.id group by l.i",
      "select l.b, count(*) as n, sum(l.f) as s from l full join h on l.hid = h.id group by l.b",
      "select h.k, l.g, count(*) as n, sum(l.b) as s from l left join h on l.hid = h.id "
      "group by h.k, l.g",
      "select l.g, l.i, h.s, count(*) as n from l right join h on l.hid = h.id "
      "group by l.g, l.i, h.s order by 4 desc, 1",
      "select h.s, count(l.lid) as n, max(l.g) as mx from h left join l on h.id = l.hid "
      "group by h.s having count(*) > 1",
  };
  for (const std::string& sql : statements) {
    const int64_t keyed = TSDBAOGroupBy::KeyedGroupings();
    EXPECT_TRUE(ExpectSameAsMaterialisedJoin(sql));
    EXPECT_EQ(TSDBAOGroupBy::KeyedGroupings(), keyed + 1) << sql;
  }
  // A Thai text among the values: the typed comparison orders the rows, as before.
  Fill("l", {{TSDBValue(), 1, "\xE0\xA1", 5, TSDBValue(), TSDBValue()}});
  const int64_t keyed = TSDBAOGroupBy::KeyedGroupings();
  EXPECT_TRUE(ExpectSameAsMaterialisedJoin(statements[0]));
  EXPECT_EQ(TSDBAOGroupBy::KeyedGroupings(), keyed);
}

TEST_F(GroupJoinTest, ComputedItemsDistinctAndErrorsAsBefore) {
  CreateTable("h", {{"ID", AT::kInteger}, {"NAME", AT::kString, 10}}, {"ID"});
  CreateTable("l", {{"LID", AT::kAutoInc}, {"HID", AT::kInteger}, {"G", AT::kString, 4},
                    {"Q", AT::kInteger}},
              {"LID"}, {"HID"});
  Fill("h", {{1, "one"}, {2, "Two"}, {3, TSDBValue()}, {4, "four"}});
  Fill("l", {{TSDBValue(), 1, "x", 5},
             {TSDBValue(), 1, "X", 5},
             {TSDBValue(), 2, "x", TSDBValue()},
             {TSDBValue(), 2, TSDBValue(), 7},
             {TSDBValue(), TSDBValue(), "y", 1},
             {TSDBValue(), 3, "y", 7},
             {TSDBValue(), 9, "z", 2}});
  const std::vector<std::string> statements = {
      // A computed item over a grouped field and over aggregates.
      "select l.g, upper(l.g) as u, sum(l.q) * 2 + count(*) as e from l, h where l.hid = h.id "
      "group by l.g",
      // DISTINCT aggregates and a DISTINCT result.
      "select h.id, count distinct (l.q) as n, sum distinct (l.q) as s from l, h "
      "where l.hid = h.id group by h.id",
      "select distinct count(*) as n from l left join h on l.hid = h.id group by l.g",
      // TOP above the grouping.
      "select top 2 l.g, sum(l.q) as s from l, h where l.hid = h.id group by l.g order by 2 desc",
      // A group field that is NULL for every row and aggregates over no value.
      "select h.name, sum(l.q) as s, min(l.q) as mn from h left join l on h.id = l.hid "
      "group by h.name",
      // A plain item that is not grouped; an unknown GROUP BY field; SUM of a text.
      "select l.g, h.name, count(*) from l, h where l.hid = h.id group by l.g",
      "select count(*) from l, h where l.hid = h.id group by l.nothing",
      "select l.g, sum(h.name) from l, h where l.hid = h.id group by l.g",
      "select l.g, sum(l.q) from l, h where l.hid = h.id group by l.g having sum(h.name) > 1",
  };
  for (const std::string& sql : statements) ExpectSameAsMaterialisedJoin(sql);
}

// Headers and lines in a shared disk file; between the runs another process adds headers and
// lines (some pointing at no header), and this one deletes some: each run equals the same
// statement sent the old way on the same committed rows.
TEST_F(GroupJoinTest, AnotherProcessWritingBetweenRuns) {
  constexpr double kScale = 0.01;
  InstallLocalEngines();
  platform::SetSleepScale(kScale);
  struct Restore {
    ~Restore() { platform::SetSleepScale(1); }
  } restore_scale;
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 8);
  UseDiskDatabase(path);
  for (const char* name : {"H", "L"}) {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName(name);
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("G", TFieldType::ftInteger);
    t.FieldDefs().Add("V", TFieldType::ftInteger);
    t.FieldDefs().Add("PAD", TFieldType::ftString, 40);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.IndexDefs().Add("BYG", "G", {});
    t.CreateTable();
  }
  auto child = std::make_unique<testing::CommandChild>(kScale);
  ASSERT_NE(child->Ask("db-connect " + path + " multi").rfind("error", 0), 0u);
  ASSERT_EQ(child->Ask("db-open h H"), "ok");
  ASSERT_EQ(child->Ask("db-open l L"), "ok");
  std::mt19937 random(4831);
  auto value = [&](int range) {
    return random() % 6 == 0 ? std::string("-") : std::to_string(random() % range);
  };
  const std::vector<std::string> statements = {
      "select h.g, count(*) as n, sum(l.v) as s, max(l.id) as m from L l, H h "
      "where l.g = h.id and h.g between 1 and 3 group by h.g order by h.g",
      "select l.v, count(h.id) as n, min(h.v) as mn from L l left join H h on l.g = h.id "
      "group by l.v",
      "select h.v, count(l.id) as n, sum(l.v) as s from L l right join H h on l.g = h.id "
      "group by h.v order by 2 desc, 1",
  };
  int next_header = 1, next_line = 1;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 6; ++i)
      ASSERT_EQ(child->Ask("db-insert h " + std::to_string(next_header++) + " " + value(5) + " " +
                           value(4) + " x"),
                "0");
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(child->Ask("db-insert l " + std::to_string(next_line++) + " " +
                           value(next_header + 3) + " " + value(30) + " y"),
                "0");
    if (round % 3 == 2) {
      Run("delete from L where v < 5");
      processor_.reset();
    }
    for (const std::string& sql : statements) EXPECT_TRUE(ExpectSameAsMaterialisedJoin(sql));
  }
  EXPECT_EQ(child->Ask("db-close l"), "ok");
  EXPECT_EQ(child->Ask("db-close h"), "ok");
  EXPECT_EQ(child->Ask("exit"), "bye");
}

}  // namespace
}  // namespace sdb::sql_test
