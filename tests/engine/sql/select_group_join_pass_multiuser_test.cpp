// Labels: sqljoin sqlselect query multiuser
// An inner join of two tables of a shared disk file under a GROUP BY reads each table in one
// pass under the statement's read lock (TSDBAOJoin::ReadRowsInOnePass) instead of a cursor move
// per row.  Every statement runs three ways on the same rows: as it runs now, with the join's
// stream walked a row at a time (TSDBAOJoin::SetOnePassReads(false)), and with the join
// materialised and sorted (TSDBAOGroupBy::SetGroupJoinedRows(false)): the same rows in the same
// order, or the same error.  The sums of FLOAT values that cancel each other depend on the
// order the joined rows come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/access/table.h"
#include "engine/platform/timing.h"
#include "engine/sql/ao/ao_group_by.h"
#include "engine/sql/ao/ao_join.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {
namespace {

constexpr double kSleepScale = 0.01;
// The child's lock type number of a write lock (TSDBTableLockType).
constexpr const char* kWriteLock = "4";

// Restores the process-wide switches whatever a test does.
struct SwitchesOn {
  ~SwitchesOn() {
    TSDBAOGroupBy::SetGroupJoinedRows(true);
    TSDBAOJoin::SetOnePassReads(true);
  }
};

class GroupJoinPassTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(kSleepScale);
    path_ = folder_ / "data.sdb";
    testing::CreateDiskDatabase(path_, 8);
    UseDiskDatabase(path_);
  }
  void TearDown() override {
    SqlFixture::TearDown();
    platform::SetSleepScale(1);
  }

  // Table `name` of the file; `unique` and `plain` name one-field indexes.
  void CreateDiskTable(const std::string& name, const std::vector<Column>& columns,
                       const std::vector<std::string>& unique,
                       const std::vector<std::string>& plain) {
    TSDBTable table(&window_);
    CreateTableOf(table, "club", name, columns, unique, plain);
  }

  void FillDisk(const std::string& name, const std::vector<TSDBValues>& rows) {
    TSDBTable table(&window_);
    table.SetDatabaseName("club");
    table.SetTableName(name);
    table.Open();
    for (const TSDBValues& row : rows) table.AppendRecord(row);
    table.Close();
  }

  std::string RunOnce(const std::string& sql) {
    const std::string outcome = Outcome([&] { return Run(sql); });
    processor_.reset();
    return outcome;
  }

  // `sql` three ways: the same outcome.  Returns whether the run read the join in one pass.
  bool ExpectSameThreeWays(const std::string& sql) {
    SCOPED_TRACE(sql);
    SwitchesOn restore;
    const int64_t before = TSDBAOJoin::OnePassReads();
    const std::string passed = RunOnce(sql);
    const bool one_pass = TSDBAOJoin::OnePassReads() != before;
    TSDBAOJoin::SetOnePassReads(false);
    const std::string streamed = RunOnce(sql);
    EXPECT_EQ(TSDBAOJoin::OnePassReads(), before + (one_pass ? 1 : 0));
    TSDBAOGroupBy::SetGroupJoinedRows(false);
    const std::string materialised = RunOnce(sql);
    EXPECT_EQ(passed, streamed);
    EXPECT_EQ(passed, materialised);
    return one_pass;
  }

  platform::ScratchFolder folder_;
  std::string path_;
};

TEST_F(GroupJoinPassTest, InnerJoinsReadInOnePassGiveWhatTheStreamGives) {
  std::mt19937 random(5201);
  // Latin in both cases, one the start of another, Thai with a leading vowel and a tone mark,
  // the highest character, an empty text.
  const std::vector<std::string> keys = {"a",  "A",        "ab",       "aB", "b",
                                         "z", "\xE0\xA1", "\xA1\xE8", "\xFF", ""};
  // Values whose sum depends on the order they are added in.
  const std::vector<double> floats = {1e16, -1e16, 1.5, 0.25, 3e-3, -7.125, 1e-9, 2e15};
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto maybe = [&](TSDBValue value, int one_in) {
    return random() % one_in == 0 ? TSDBValue() : value;
  };
  CreateDiskTable("H",
                  {{"ID", AT::kInteger},
                   {"DAY", AT::kString, 8},
                   {"K", AT::kString, 4},
                   {"NAME", AT::kString, 10}},
                  {"ID"}, {"DAY", "K"});
  CreateDiskTable("L",
                  {{"LID", AT::kInteger},
                   {"HID", AT::kInteger},
                   {"G", AT::kString, 4},
                   {"Q", AT::kInteger},
                   {"F", AT::kFloat}},
                  {"LID"}, {"HID", "G"});
  std::vector<TSDBValues> headers, lines;
  const int header_count = 30;
  for (int id = 1; id <= header_count; ++id)
    headers.push_back({id, "2566030" + std::to_string(1 + random() % 9), maybe(pick(keys), 6),
                       maybe(pick(keys) + std::to_string(random() % 3), 5)});
  // Lines in an order of their own: the passes read them in their index's order.
  for (int i = 0; i < 200; ++i)
    lines.push_back({static_cast<int>((i * 7919) % 1000),
                     maybe(1 + static_cast<int>(random() % (header_count + 6)), 12),
                     maybe(pick(keys), 6), maybe(static_cast<int>(random() % 50) - 10, 5),
                     maybe(floats[random() % floats.size()], 7)});
  FillDisk("H", headers);
  FillDisk("L", lines);

  struct Case {
    std::string from;
    bool one_pass;
  };
  const std::vector<Case> cases = {
      {"from L l, H h where l.hid = h.id", true},
      {"from H h join L l on h.id = l.hid", true},
      {"from L l, H h where l.hid = h.id and h.day between '25660302' and '25660305'", true},
      {"from L l, H h where l.hid = h.id and h.day = '25660303'", true},
      {"from L l, H h where l.hid = h.id and h.day >= '25660307'", true},
      {"from L l, H h where l.hid = h.id and h.id < 10", true},
      {"from L l, H h where l.hid = h.id and l.q > 20", true},
      {"from L l, H h where l.hid = h.id and h.day = 'none'", true},  // an empty side
      // Text keys with ties on both sides: each line meets every header of its key.
      {"from L l, H h where l.g = h.k", true},
      {"from L l, H h where l.g = h.k and h.day between '25660301' and '25660304'", true},
      {"from L l join H h on l.hid = h.id and l.g = h.k", true},
      // What the pass does not serve: the same as before.
      {"from L l, H h where l.hid = h.id and l.q < h.id", false},
      {"from L l left join H h on l.hid = h.id", false},
      {"from H h left join L l on h.id = l.hid and h.day > '25660304'", false},
      {"from L l right join H h on l.hid = h.id", false},
      {"from L l full join H h on l.g = h.k", false},
  };
  const std::vector<std::string> selects = {
      "select l.g, count(*) as n, sum(l.f) as sf, sum(l.q) as sq, max(h.name) as mx, "
      "min(l.lid) as ml ",
      "select h.k, count(l.lid) as n, sum(l.f) as sf, min(h.day) as d ",
      "select h.day, l.g, count(*) as n, sum(l.f) as sf ",
  };
  const std::vector<std::string> groups = {"group by l.g", "group by h.k", "group by h.day, l.g"};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // One grouping of each kind per case, in turn; every other one ordered by an aggregate.
    const size_t s = i % selects.size();
    const std::string sql =
        selects[s] + c.from + " " + groups[s] + (i % 2 == 0 ? "" : " order by 4 desc, 1");
    EXPECT_EQ(ExpectSameThreeWays(sql), c.one_pass) << sql;
  }
  // Without GROUP BY the join is materialised as before.
  EXPECT_FALSE(ExpectSameThreeWays("select count(*) as n, sum(l.f) as sf " + cases[2].from));
  // Errors come as before: a key pair that cannot be compared, a field that is not grouped.
  ExpectSameThreeWays("select l.g, count(*) as n from L l, H h where l.g = h.id group by l.g");
  ExpectSameThreeWays("select l.g, h.name from L l, H h where l.hid = h.id group by l.g");
}

// Lines of one note (ties on the join key) come in the order of their index, notes with the
// same key each with all their partners: sums that depend on the order show it.
TEST_F(GroupJoinPassTest, TiesComeInTheStreamsOrder) {
  CreateDiskTable("H", {{"ID", AT::kInteger}, {"K", AT::kString, 4}, {"DAY", AT::kString, 8}},
                  {"ID"}, {"K", "DAY"});
  CreateDiskTable("L", {{"LID", AT::kInteger}, {"HID", AT::kInteger}, {"G", AT::kString, 4},
                        {"F", AT::kFloat}},
                  {"LID"}, {"HID", "G"});
  FillDisk("H", {{1, "a", "25660301"}, {2, "a", "25660301"}, {3, TSDBValue(), "25660301"},
                 {4, "b", "25660302"}});
  // 1e16 - 1e16 + 1 is 1; 1 - 1e16 + 1e16 is 0.
  FillDisk("L", {{10, 1, "a", 1e16}, {11, 1, "a", -1e16}, {12, 1, "a", 1.0},
                 {13, 2, "a", 2.0}, {16, 3, TSDBValue(), 4.0}, {17, TSDBValue(), TSDBValue(), 8.0},
                 {18, 4, "b", 16.0}});
  const std::string by_note =
      "select h.day, count(*) as n, sum(l.f) as s from L l, H h where l.hid = h.id and "
      "h.day = '25660301' group by h.day";
  EXPECT_TRUE(ExpectSameThreeWays(by_note));
  EXPECT_EQ(RunOnce(by_note), "DAY,n,s\n25660301|5|7");
  // Keys that tie on both sides; NULL keys meet nothing.
  const std::string by_key =
      "select h.day, count(*) as n, sum(l.f) as s from L l, H h where l.g = h.k and "
      "h.day = '25660301' group by h.day";
  EXPECT_TRUE(ExpectSameThreeWays(by_key));
  EXPECT_EQ(RunOnce(by_key), "DAY,n,s\n25660301|8|7");
}

// Headers restricted on their day are read through the day's index and put in the order of
// the join key's index: where that index keeps whole keys, by comparing their keys, and where
// keys tie (or a text key is kept only as a prefix) by their entries, which order ties by
// record.  The days run against both orders, and sums over the headers' values in join order
// show any header out of place.
TEST_F(GroupJoinPassTest, HeadersReadThroughAnotherIndexComeInTheKeysIndexOrder) {
  struct Case {
    const char* name;
    Column key;
    std::vector<TSDBValue> keys;  // headers 1..6
    std::vector<TSDBValue> line_keys;
    std::string expected;  // empty: only the three ways compared
  };
  const std::string tied = "n,s\n1|4\n1|8\n3|1";
  const TSDBValue null;
  const std::vector<Case> cases = {
      {"short texts", {"K", AT::kString, 4}, {"a", "a", "a", "c", "b", null}, {"a", "b", "c", null}, tied},
      {"texts kept as a prefix",
       {"K", AT::kString, 40},
       {"a", "a", "a", "c", "b", null},
       {"a", "b", "c", null},
       tied},
      {"integers", {"K", AT::kInteger}, {7, 7, 7, 9, 8, null}, {7, 8, 9, null}, tied},
      // Every header of one key: they come in that key's order already, tied throughout.
      {"one key", {"K", AT::kInteger}, {7, 7, 7, 7, 7, 7}, {7}, "n,s\n6|29"},
      // Keys that tie in their first bytes (and a Thai text) but are all different.
      {"distinct keys",
       {"K", AT::kString, 12},
       {"p0001", "p0002", "P0001", "\xA1\xE8", "p00011", "p000"},
       {"p0001", "p0002", "P0001", "\xA1\xE8", "p00011", "p000"},
       ""},
  };
  // 1e16 - 1e16 + 1 is 1; any other order of the three is not.
  const std::vector<double> floats = {1e16, -1e16, 1.0, 4.0, 8.0, 16.0};
  const std::vector<const char*> days = {"25660303", "25660302", "25660301",
                                         "25660301", "25660302", "25660301"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateDiskTable("H", {{"ID", AT::kInteger}, c.key, {"DAY", AT::kString, 8}, {"F", AT::kFloat}},
                    {"ID"}, {"K", "DAY"});
    CreateDiskTable("L", {{"LID", AT::kInteger}, {"G", c.key.type, c.key.size}}, {"LID"}, {"G"});
    std::vector<TSDBValues> headers, lines;
    for (size_t i = 0; i < c.keys.size(); ++i)
      headers.push_back({static_cast<int>(i + 1), c.keys[i], days[i], floats[i]});
    for (size_t i = 0; i < c.line_keys.size(); ++i)
      lines.push_back({static_cast<int>(i + 1), c.line_keys[i]});
    FillDisk("H", headers);
    FillDisk("L", lines);
    const std::string sql =
        "select count(*) as n, sum(h.f) as s from L l, H h where l.g = h.k and "
        "h.day between '25660301' and '25660303' group by l.lid order by 1, 2";
    EXPECT_TRUE(ExpectSameThreeWays(sql));
    if (!c.expected.empty()) {
      EXPECT_EQ(RunOnce(sql), c.expected);
    }
    Run("drop table H");
    Run("drop table L");
    processor_.reset();
  }
}

// A restricted side whose keys lie far apart would have the other side's pass read mostly rows
// without partner: it gives up and the stream seeks; keys close together are read in one pass.
TEST_F(GroupJoinPassTest, KeysFarApartAreLeftToTheStream) {
  CreateDiskTable("H", {{"ID", AT::kInteger}, {"DAY", AT::kString, 8}}, {"ID"}, {"DAY"});
  CreateDiskTable("L", {{"LID", AT::kInteger}, {"HID", AT::kInteger}, {"F", AT::kFloat}},
                  {"LID"}, {"HID"});
  std::vector<TSDBValues> headers, lines;
  const int count = 1400;
  for (int id = 1; id <= count; ++id) {
    const bool far = id == 1 || id == count;
    const bool near = id > 600 && id <= 640;
    headers.push_back({id, far ? "25660301" : near ? "25660302" : "25660303"});
    lines.push_back({id, id, static_cast<double>(id % 17) / 4});
  }
  FillDisk("H", headers);
  FillDisk("L", lines);
  const std::string sql =
      "select h.day, count(*) as n, sum(l.f) as s from L l, H h where l.hid = h.id and "
      "h.day = ";
  EXPECT_FALSE(ExpectSameThreeWays(sql + "'25660301' group by h.day"));
  EXPECT_TRUE(ExpectSameThreeWays(sql + "'25660302' group by h.day"));
}

// Headers whose keys are all different have their lines given as the lines' pass reads them:
// the same rows in the same order as the merge after the pass (sums that depend on the order
// show it), headers without a key meeting nothing.  A pass that gives up after giving many
// rows (the near headers' lines, then a run of lines without header up to a far one) has them
// all forgotten: the stream gives each row once.
TEST_F(GroupJoinPassTest, DistinctHeaderKeysGiveLinesAsTheyComeAndAGiveUpForgetsThem) {
  CreateDiskTable("H", {{"ID", AT::kInteger}, {"K", AT::kInteger}, {"DAY", AT::kString, 8}},
                  {"ID"}, {"K", "DAY"});
  CreateDiskTable("L", {{"LID", AT::kInteger}, {"HK", AT::kInteger}, {"G", AT::kString, 4},
                        {"F", AT::kFloat}},
                  {"LID"}, {"HK"});
  // 1e16 - 1e16 + 1 is 1 only in this order.
  const std::vector<double> floats = {1e16, -1e16, 1.0, 0.5, 0.25};
  std::vector<TSDBValues> headers, lines;
  const int far = 3000;
  for (int id = 1; id <= 40; ++id)
    headers.push_back({id, id % 9 == 0 ? TSDBValue() : TSDBValue(id), "25660301"});
  headers.push_back({far, far, "25660301"});
  // The near headers' keys also on a day of their own, without the far one.
  for (int id = 41; id <= 60; ++id) headers.push_back({id, id - 40, "25660302"});
  int lid = 1;
  for (int k = 1; k <= far; ++k) {
    const int count = k <= 40 ? 3 : 1;
    for (int i = 0; i < count; ++i, ++lid)
      lines.push_back({lid, k % 13 == 0 ? TSDBValue() : TSDBValue(k),
                       k % 2 == 0 ? "a" : "b", floats[static_cast<size_t>(lid) % floats.size()]});
  }
  FillDisk("H", headers);
  FillDisk("L", lines);
  const std::string sql =
      "select l.g, count(*) as n, sum(l.f) as s from L l, H h where l.hk = h.k and h.day = ";
  EXPECT_TRUE(ExpectSameThreeWays(sql + "'25660302' group by l.g"));
  EXPECT_FALSE(ExpectSameThreeWays(sql + "'25660301' group by l.g"));
  // Keys 1..40 less the headers' NULLs (9, 18, 27, 36) and the lines' (13, 26, 39), three
  // lines each, and key 3000's line.
  const std::string given = RunOnce(sql + "'25660301' group by l.g order by 2");
  int rows = 0;
  for (size_t at = given.find('\n'); at != std::string::npos; at = given.find('\n', at + 1)) {
    const size_t bar = given.find('|', at);
    rows += std::stoi(given.substr(bar + 1, given.find('|', bar + 1) - bar - 1));
  }
  EXPECT_EQ(rows, 33 * 3 + 1) << given;
}

// The lines' pass reads the records of a run of lines on one page with one fetch of it: the
// lines of a note lie together (written note by note) or spread over the table (written in a
// shuffled order), wide enough to fill many pages, with holes left by deleted lines, and the
// other process adding and deleting lines between runs.  Every run gives what the stream and
// the materialised join give.
TEST_F(GroupJoinPassTest, LinesTogetherOrSpreadOverManyPages) {
  const std::vector<std::string> sqls = {
      "select h.day, count(*) as n, sum(l.f) as s, sum(l.q) as sq, min(l.lid) as ml, "
      "max(l.pad) as mp from L l, H h where l.hid = h.id and h.day between '25660302' and "
      "'25660305' group by h.day",
      "select l.q, count(*) as n, sum(l.f) as s, max(h.day) as d from L l, H h "
      "where l.hid = h.id group by l.q order by 3 desc",
  };
  const std::vector<double> floats = {1e16, -1e16, 1.5, 0.25, -7.125, 2e15};
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together ? "together" : "spread");
    CreateDiskTable("H", {{"ID", AT::kInteger}, {"DAY", AT::kString, 8}}, {"ID"}, {"DAY"});
    CreateDiskTable("L",
                    {{"LID", AT::kInteger},
                     {"HID", AT::kInteger},
                     {"Q", AT::kInteger},
                     {"F", AT::kFloat},
                     {"PAD", AT::kString, 120}},
                    {"LID"}, {"HID"});
    std::mt19937 random(5203);
    auto text = [&](size_t length) {
      std::string out;
      for (size_t i = 0; i < length; ++i) out += static_cast<char>('a' + random() % 26);
      return out;
    };
    const int notes = 120;
    std::vector<TSDBValues> headers, lines;
    int next_line = 1;
    // Lines without a note come first in the index, then those of note 0, whose key is
    // stored as the zeros a NULL leaves.
    for (int i = 0; i < 6; ++i, ++next_line)
      lines.push_back({next_line, i % 2 == 0 ? TSDBValue() : TSDBValue(0), next_line % 5,
                       floats[random() % floats.size()], text(random() % 120)});
    for (int id = 0; id <= notes; ++id) {
      headers.push_back({id, "2566030" + std::to_string(1 + id % 7)});
      const int count = 1 + static_cast<int>(random() % 12);
      for (int i = 0; i < count; ++i, ++next_line)
        lines.push_back({next_line, id, next_line % 5, floats[random() % floats.size()],
                         text(random() % 120)});
    }
    if (!together) std::shuffle(lines.begin(), lines.end(), random);
    FillDisk("H", headers);
    FillDisk("L", lines);
    Run("delete from L where q = 3");
    processor_.reset();
    for (const std::string& sql : sqls) EXPECT_TRUE(ExpectSameThreeWays(sql));

    auto child = std::make_unique<testing::CommandChild>(kSleepScale);
    ASSERT_NE(child->Ask("db-connect " + path_ + " multi").rfind("error", 0), 0u);
    ASSERT_EQ(child->Ask("db-open l L"), "ok");
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      // Lines added to notes in and out of the range (into the holes first), lines deleted.
      for (int i = 0; i < 15; ++i, ++next_line)
        ASSERT_EQ(child->Ask("db-insert l " + std::to_string(next_line) + " " +
                             std::to_string(1 + random() % notes) + " " +
                             std::to_string(next_line % 5) + " " +
                             std::to_string(floats[random() % floats.size()]) + " " +
                             text(1 + random() % 100)),
                  "0");
      for (int i = 0; i < 10; ++i) {
        const int lid = 1 + static_cast<int>(random() % static_cast<unsigned>(next_line - 1));
        if (child->Ask("db-find l 0 " + std::to_string(lid)).rfind("rec ", 0) == 0) {
          ASSERT_EQ(child->Ask("db-delete l"), "0");
        }
      }
      for (const std::string& sql : sqls) EXPECT_TRUE(ExpectSameThreeWays(sql));
    }
    EXPECT_EQ(child->Ask("db-close l"), "ok");
    EXPECT_EQ(child->Ask("exit"), "bye");
    child.reset();
    Run("drop table H");
    Run("drop table L");
    processor_.reset();
  }
}

// The other process writes between runs (new notes, a note moved to another day or key, a line
// moved to another note), and holds a write lock or an open transaction while a run reads: the
// run is refused (as the stream's is) or reads only committed rows, never a part of the other
// process's transaction, nor a record as an earlier run read it; the run after it reads
// everything.
TEST_F(GroupJoinPassTest, AnotherProcessWritingBetweenAndDuringRuns) {
  CreateDiskTable("H", {{"ID", AT::kInteger}, {"DAY", AT::kString, 8}, {"K", AT::kString, 4}},
                  {"ID"}, {"DAY"});
  CreateDiskTable("L", {{"LID", AT::kInteger}, {"HID", AT::kInteger}, {"F", AT::kFloat}},
                  {"LID"}, {"HID"});
  auto child = std::make_unique<testing::CommandChild>(kSleepScale);
  ASSERT_NE(child->Ask("db-connect " + path_ + " multi").rfind("error", 0), 0u);
  ASSERT_EQ(child->Ask("db-open h H"), "ok");
  ASSERT_EQ(child->Ask("db-open l L"), "ok");
  std::mt19937 random(5202);
  int next_header = 1, next_line = 1;
  // A note of `lines` lines, in the child's open transaction or not.
  auto add_note = [&](int lines) {
    const std::string id = std::to_string(next_header++);
    ASSERT_EQ(child->Ask("db-insert h " + id + " 2566030" + std::to_string(1 + random() % 5) +
                         " k" + std::to_string(random() % 4)),
              "0");
    for (int i = 0; i < lines; ++i)
      ASSERT_EQ(child->Ask("db-insert l " + std::to_string(next_line++) + " " + id + " " +
                           std::to_string(static_cast<double>(random() % 1000) / 8 - 40)),
                "0");
  };
  // Field `field` of the record whose first field is `id` set to `value`.
  auto edit = [&](const std::string& table, int id, int field, const std::string& value) {
    ASSERT_EQ(child->Ask("db-find " + table + " 0 " + std::to_string(id)).rfind("rec ", 0), 0u);
    ASSERT_EQ(child->Ask("db-edit " + table), "0");
    ASSERT_EQ(child->Ask("db-set " + table + " " + std::to_string(field) + " " + value), "ok");
    ASSERT_EQ(child->Ask("db-post " + table), "0");
  };
  // A note moved to a day in or out of the range and another key, a line to another note.
  auto move_records = [&] {
    const int header = 1 + static_cast<int>(random() % (next_header - 1));
    edit("h", header, 1, "2566030" + std::to_string(1 + random() % 5));
    edit("h", header, 2, "k" + std::to_string(random() % 4));
    if (next_line > 1)
      edit("l", 1 + static_cast<int>(random() % (next_line - 1)), 1,
           std::to_string(1 + random() % (next_header - 1)));
  };
  const std::string sql =
      "select h.k, count(*) as n, sum(l.f) as s from L l, H h where l.hid = h.id "
      "and h.day between '25660302' and '25660304' group by h.k order by h.k";
  std::string last;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 4; ++i) add_note(static_cast<int>(random() % 6));
    EXPECT_TRUE(ExpectSameThreeWays(sql));
    for (int i = 0; i < 3; ++i) {
      move_records();
      EXPECT_TRUE(ExpectSameThreeWays(sql));
    }
    const std::string committed = RunOnce(sql);
    EXPECT_EQ(committed.rfind("error", 0), std::string::npos) << committed;

    // A write lock held on the lines while the statement reads: refused as the stream is.
    ASSERT_EQ(child->Ask(std::string("db-lock l ") + kWriteLock + " 1"), "true");
    const std::string refused = RunOnce(sql);
    EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
    {
      SwitchesOn restore;
      TSDBAOJoin::SetOnePassReads(false);
      EXPECT_EQ(refused, RunOnce(sql));
    }
    EXPECT_EQ(child->Ask(std::string("db-unlock l ") + kWriteLock), "true");
    EXPECT_EQ(RunOnce(sql), committed);

    // A note written in the other process's open transaction: a run sees none of it (or is
    // refused), the run after the commit all of it.
    ASSERT_EQ(child->Ask("db-start"), "ok");
    add_note(5);
    move_records();
    const std::string during = RunOnce(sql);
    if (during.rfind("error ", 0) != 0) {
      EXPECT_EQ(during, committed);
    }
    ASSERT_EQ(child->Ask("db-commit"), "ok");
    EXPECT_TRUE(ExpectSameThreeWays(sql));
    last = RunOnce(sql);
  }
  EXPECT_NE(last.find('|'), std::string::npos) << last;
  EXPECT_EQ(child->Ask("db-close l"), "ok");
  EXPECT_EQ(child->Ask("db-close h"), "ok");
  EXPECT_EQ(child->Ask("exit"), "bye");
}

}  // namespace
}  // namespace sdb::sql_test
