// Labels: sqlselect sqljoin query
// A DISTINCT over indexed columns that an operator above reads (a UNION's term, a result copied
// from the table) is read from the index's keys alone, no record read.  On lines with NULLs,
// empty texts, texts differing only in case, Thai texts, long texts the index keeps only a
// prefix of, and tables empty or of one row, each statement must give the same rows in the
// same order as when every distinct move reads its record (SetDistinctKeyMoves(false)).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/table/btree_record_index.h"
#include "engine/storage/table/table_data.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct SwitchBack {
  ~SwitchBack() { TSDBTableData::SetDistinctKeyMoves(true); }
};

class SelectDistinctKeysTest : public SqlFixture {
 protected:
  // Lines: the code (indexed alone and with the unit), the unit, a long name (indexed;
  // longer than the index keeps) and a quantity.
  void Make(const std::string& name) {
    CreateTable(name,
                {{"AUTO", AT::kAutoInc},
                 {"PRO_NO", AT::kString, 15},
                 {"UNIT", AT::kString, 6},
                 {"LONGNAME", AT::kString, 40},
                 {"QTY", AT::kInteger}},
                {"AUTO"}, {"PRO_NO", "PRO_NO;UNIT", "LONGNAME"});
  }
  // `count` random lines: codes from a small set with NULLs, "" and case twins.
  void FillRandom(const std::string& name, int count, unsigned seed) {
    static const char* const kCodes[] = {"P1",           "p1", "P2", "",    "\xCA\xBA\xA1",
                                         "\xCA\xBA\xA2", "Z9", "A",  "P10", nullptr};
    static const char* const kUnits[] = {"box", "BOX", "\xA1\xC3\xD1\xC1", nullptr};
    std::mt19937 random(seed);
    std::vector<TSDBValues> rows;
    for (int i = 0; i < count; ++i) {
      const char* code = kCodes[random() % std::size(kCodes)];
      const char* unit = kUnits[random() % std::size(kUnits)];
      // Names alike in their first 30 bytes: only the records tell them apart.
      const std::string long_name =
          std::string(30, 'N') + std::to_string(random() % 4) + (random() % 2 ? "x" : "X");
      rows.push_back({TSDBValue(), code ? TSDBValue(code) : TSDBValue(),
                      unit ? TSDBValue(unit) : TSDBValue(),
                      random() % 5 == 0 ? TSDBValue() : TSDBValue(long_name),
                      static_cast<int32_t>(random() % 3)});
    }
    Fill(name, rows);
  }
  // The rows of `sql` read by keys (with how many moves the keys answered) and by records.
  std::string Both(const std::string& sql, int64_t& key_moves) {
    SwitchBack back;
    const int64_t before = TSDBTableData::DistinctKeyMoves();
    const std::string by_keys = Outcome([&] { return Run(sql); });
    key_moves = TSDBTableData::DistinctKeyMoves() - before;
    TSDBTableData::SetDistinctKeyMoves(false);
    const std::string by_records = Outcome([&] { return Run(sql); });
    EXPECT_EQ(by_keys, by_records) << sql;
    return by_keys;
  }
};

enum class Moves { kByKeys, kByRecords, kEither };

struct Case {
  const char* sql;
  Moves moves;  // whether the keys answer the distinct moves
};

const Case kCases[] = {
    // The stock card window's list of codes.
    {" select distinct(pro_no) from l1 union  select distinct(pro_no) from l2 order by pro_no ",
     Moves::kByKeys},
    {"select distinct(pro_no) from l1 union select distinct(pro_no) from l2 order by pro_no desc",
     Moves::kByKeys},
    {"select distinct pro_no from l1", Moves::kByKeys},
    {"select distinct pro_no from l1 order by pro_no desc", Moves::kByKeys},
    {"select distinct pro_no, unit from l1 union select distinct pro_no, unit from l2",
     Moves::kByKeys},
    {"select distinct unit, pro_no from l1 union select distinct unit, pro_no from l2",
     Moves::kByKeys},
    {"select distinct(pro_no) from l1 union all select distinct(pro_no) from l2", Moves::kByKeys},
    {"select distinct(pro_no) from l1 intersect select distinct(pro_no) from l2", Moves::kByKeys},
    {"select distinct(pro_no) from l1 except select distinct(pro_no) from l2", Moves::kByKeys},
    // The records are needed: a text the index keeps a prefix of, a condition.
    {"select distinct longname from l1 union select distinct longname from l2", Moves::kByRecords},
    {"select distinct pro_no from l1 where qty > 0 union select distinct pro_no from l2 "
     "where qty < 2",
     Moves::kByRecords},
    // An index made for the two columns keeps both whole.
    {"select distinct pro_no, qty from l1", Moves::kByKeys},
    // A grouping may read the subquery's rows its own way.
    {"select count(*) as n from (select distinct pro_no from l1) d", Moves::kEither},
};

TEST_F(SelectDistinctKeysTest, EveryStatementGivesWhatTheRecordsGive) {
  struct Sizes {
    int left, right;
  };
  for (const Sizes sizes :
       {Sizes{0, 0}, Sizes{1, 0}, Sizes{0, 1}, Sizes{1, 1}, Sizes{60, 45}, Sizes{400, 3}}) {
    SCOPED_TRACE(std::to_string(sizes.left) + "/" + std::to_string(sizes.right));
    DropIfThere("l1");
    DropIfThere("l2");
    Make("l1");
    Make("l2");
    FillRandom("l1", sizes.left, 11u + static_cast<unsigned>(sizes.left));
    FillRandom("l2", sizes.right, 23u + static_cast<unsigned>(sizes.right));
    for (const Case& c : kCases) {
      int64_t key_moves = 0;
      const std::string rows = Both(c.sql, key_moves);
      EXPECT_EQ(rows.rfind("error", 0), std::string::npos) << c.sql << ": " << rows;
      if (c.moves == Moves::kByRecords) {
        EXPECT_EQ(key_moves, 0) << c.sql;
      } else if (c.moves == Moves::kByKeys && sizes.left > 0) {
        EXPECT_GT(key_moves, 0) << c.sql;
      }
    }
  }
}

TEST_F(SelectDistinctKeysTest, CodesAreTheDistinctValuesInOrder) {
  Make("l1");
  Make("l2");
  Fill("l1", {{TSDBValue(), "P2", "box", TSDBValue(), 1},
              {TSDBValue(), TSDBValue(), "box", TSDBValue(), 1},
              {TSDBValue(), "\xCA\xBA\xA1", "box", TSDBValue(), 1},
              {TSDBValue(), "P2", "BOX", TSDBValue(), 1},
              {TSDBValue(), "p2", "box", TSDBValue(), 1}});
  Fill("l2", {{TSDBValue(), "P1", "box", TSDBValue(), 1},
              {TSDBValue(), "P2", "box", TSDBValue(), 1},
              {TSDBValue(), TSDBValue(), "box", TSDBValue(), 1}});
  int64_t key_moves = 0;
  const std::string text = Both(
      " select distinct(pro_no) from l1 union  select distinct(pro_no) from l2  order by pro_no ",
      key_moves);
  EXPECT_GT(key_moves, 0);
  // Each value once, NULL first (the order of the others is the collation's, which the run
  // by records above holds it to).
  std::vector<std::string> lines;
  for (size_t at = 0, end; at <= text.size(); at = end + 1) {
    end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 6u) << text;
  EXPECT_EQ(lines[0], "PRO_NO");
  EXPECT_EQ(lines[1], "~");
  std::sort(lines.begin() + 2, lines.end());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"P1", "P2", "p2", "\xCA\xBA\xA1"}));
}

// Lines enough for many index leaves, with runs of one code from a single line to several
// leaves long, NULLs and Thai codes among them: each next code is found from the leaf the last
// one was in (or the next), the long runs by a descent, and the codes are those the records give.
TEST_F(SelectDistinctKeysTest, RunsOfEveryLengthAcrossLeaves) {
  Make("l1");
  Make("l2");
  std::vector<TSDBValues> rows;
  const int run_lengths[] = {1, 2, 7, 1, 40, 1, 900, 3, 1, 250, 1, 1};
  for (int code = 0; code < 600; ++code) {
    const int run = run_lengths[code % std::size(run_lengths)];
    const TSDBValue value =
        code % 97 == 5 ? TSDBValue()
                       : TSDBValue((code % 3 == 0 ? std::string("\xCA\xBA") : std::string("P")) +
                                   std::to_string(code * 7919 % 1000));
    for (int i = 0; i < run; ++i) rows.push_back({TSDBValue(), value, "box", TSDBValue(), i % 3});
  }
  Fill("l1", rows);
  Fill("l2", {{TSDBValue(), "P1", "box", TSDBValue(), 1}});
  for (const char* sql : {" select distinct(pro_no) from l1 union  select distinct(pro_no) "
                          "from l2 order by pro_no ",
                          "select distinct pro_no from l1 order by pro_no desc",
                          "select distinct pro_no, unit from l1"}) {
    const int64_t steps_before = TSDBBTreeRecordIndex::DistinctStepsWithoutDescent();
    int64_t key_moves = 0;
    const std::string rows_text = Both(sql, key_moves);
    EXPECT_GT(key_moves, 400) << sql;
    EXPECT_GT(TSDBBTreeRecordIndex::DistinctStepsWithoutDescent() - steps_before, key_moves / 2)
        << sql;
    EXPECT_EQ(rows_text.rfind("error", 0), std::string::npos) << sql << ": " << rows_text;
  }
}

// The next code is found past the run of entries that repeat the last one byte for byte;
// entries of one code whose bytes differ (a second indexed column, case twins under an index
// that ignores case) are left to the leaf's search.  Runs from one line to several leaves,
// and every step gives what the records give.
TEST_F(SelectDistinctKeysTest, RunsWhoseEntriesDifferInBytes) {
  Run("create table l3 (auto autoinc, pro_no varchar(15), unit varchar(6), "
      "primary key (auto), index (pro_no, unit))");
  Run("create table l4 (auto autoinc, pro_no varchar(15), primary key (auto), "
      "index (pro_no nocase))");
  std::vector<TSDBValues> prefix_rows, twin_rows;
  const int run_lengths[] = {1, 3, 2, 300, 1, 17, 700, 1, 2, 160};
  for (int code = 0; code < 160; ++code) {
    const int run = run_lengths[code % std::size(run_lengths)];
    const std::string value = "P" + std::to_string(code * 37 % 1000);
    for (int i = 0; i < run; ++i) {
      // Units change within the run at every third line; the case at every other.
      const char* unit = i % 3 == 0 ? "box" : i % 3 == 1 ? "BOX" : "\xA1\xC3\xD1\xC1";
      prefix_rows.push_back({TSDBValue(), value, unit});
      std::string twin = value;
      if (i % 2 == 1) twin[0] = 'p';
      twin_rows.push_back({TSDBValue(), twin});
    }
  }
  Fill("l3", prefix_rows);
  Fill("l4", twin_rows);
  for (const char* sql :
       {"select distinct pro_no from l3 union select distinct pro_no from l3 order by pro_no",
        "select distinct pro_no from l3", "select distinct pro_no, unit from l3",
        "select distinct pro_no from l4 union select distinct pro_no from l3 order by pro_no",
        "select distinct pro_no from l4"}) {
    int64_t key_moves = 0;
    const std::string rows_text = Both(sql, key_moves);
    EXPECT_EQ(rows_text.rfind("error", 0), std::string::npos) << sql << ": " << rows_text;
  }
  // The codes of the first: each once, in order.
  int64_t key_moves = 0;
  const std::string codes = Both("select distinct pro_no from l3", key_moves);
  EXPECT_GT(key_moves, 100);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), '\n'), 160) << codes;
}

// A live result is the table itself, whose rows may be edited: its moves read whole records.
TEST_F(SelectDistinctKeysTest, ALiveResultReadsItsRecords) {
  Make("l1");
  Fill("l1", {{TSDBValue(), "P1", "box", "one", 1}, {TSDBValue(), "P1", "box", "two", 2}});
  query_.request_live = true;
  int64_t key_moves = 0;
  EXPECT_EQ(Both("select distinct pro_no from l1", key_moves), "PRO_NO\nP1");
  EXPECT_EQ(key_moves, 0);
}

}  // namespace
}  // namespace sdb::sql_test
