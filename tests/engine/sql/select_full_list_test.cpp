// Labels: sqlselect sqljoin
// A cursor ordered by an index whose search tests only computed values (no condition an index
// serves) reads the table once in storage order at its first move and keeps the matches placed
// in its order; the next moves answer them as kept.  Joins read their inputs by moves here (as
// they do where one pass cannot take the rows).  Every statement runs with that list and
// with each move walking the cursor's index (SetListedFullScanMoves(false)), on random notes
// and lines in memory tables and in a shared database file: the same rows, in the same order
// where the statement sorts them, or the same error.  A statement whose rows are copied in one
// pass (a single table ordered by an index, with a filter no index serves) reads the same way:
// one pass in storage order with the matches handed over in the index's order, compared with a
// walk along the index (SetListedFullScanPasses(false)): by a unique key, by a key many notes
// share (Thai member names and NULLs among them), backwards, and with TOP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/sql/ao/ao_join.h"
#include "engine/storage/table/scan_search.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

struct FullListingOn {
  ~FullListingOn() {
    SetListedFullScanMoves(true);
    SetListedFullScanPasses(true);
    TSDBAOJoin::SetOnePassReads(true);
  }
};

// The period key of a "dd/mm/yyyy" date text, as the club's statements compute it.
std::string Key(const std::string& column) {
  return "substring(" + column + " from 7 for 4)+substring(" + column +
         " from 4 for 2)+substring(" + column + " from 1 for 2)";
}

// Notes `h` (unique INV_NO, an index on CUST_NO) and lines `l` (indexes on INV_NO and PRO_NO),
// in memory (false) or in a shared database file (true).
class FullListTest : public SqlFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    if (!GetParam()) return;
    InstallLocalEngines();
    testing::CreateDiskDatabase(path_, 4);
    UseDiskDatabase(path_);
  }

  std::string Database() const { return GetParam() ? "club" : "MEMORY"; }

  void Drop(const std::string& name) {
    processor_.reset();
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName(Database());
    table.SetTableName(name);
    if (table.Exists()) table.DeleteTable();
  }

  void Append(const std::string& name, const std::vector<TSDBValues>& rows) {
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName(Database());
    table.SetTableName(name);
    table.Open();
    for (const TSDBValues& row : rows) table.AppendRecord(row);
    table.Close();
  }

  // Notes numbered with a type digit in their fifth place (as the program's are), written in
  // number order or shuffled; lines without a note and NULLs among the values.
  void FillTables(std::mt19937& random, int notes, int lines, bool shuffled) {
    Drop("h");
    Drop("l");
    TSDBTable& h = window_.Create<TSDBTable>();
    CreateTableOf(h, Database(), "h",
                  {{"INV_NO", AT::kString, 11},
                   {"INV_DATE", AT::kString, 10},
                   {"CUST_NO", AT::kString, 15},
                   {"DISCOUNT", AT::kFloat}},
                  {"INV_NO"}, {"CUST_NO"});
    TSDBTable& l = window_.Create<TSDBTable>();
    CreateTableOf(l, Database(), "l",
                  {{"AUTO", AT::kAutoInc},
                   {"INV_NO", AT::kString, 11},
                   {"PRO_NO", AT::kString, 15},
                   {"PRO_QTY", AT::kFloat}},
                  {"AUTO"}, {"INV_NO", "PRO_NO"});
    auto maybe = [&](TSDBValue value) { return random() % 13 == 0 ? TSDBValue() : value; };
    auto number = [](int n) {
      char text[16];
      std::snprintf(text, sizeof text, "SALN%d%06d", n % 4 == 0 ? 2 : 1, n);
      return std::string(text);
    };
    std::vector<TSDBValues> header_rows, line_rows;
    // Dates run with the notes' numbers (as the program numbers them): the notes of a late
    // period come last in the key's order.
    for (int n = 1; n <= notes; ++n) {
      const int day = (n - 1) * 4 * 336 / std::max(notes, 1) + static_cast<int>(random() % 3);
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + day % 28, 1 + day / 28 % 12,
                    2022 + day / 336);
      header_rows.push_back({number(n), maybe(std::string(date)), maybe(CustomerNo(random)),
                             static_cast<double>(random() % 400) / 4});
    }
    for (int i = 0; i < lines; ++i)
      line_rows.push_back({TSDBValue(), maybe(number(1 + static_cast<int>(random() % (notes + 5)))),
                           maybe("P" + std::to_string(random() % 12)),
                           static_cast<double>(random() % 1000) / 10});
    if (shuffled) std::shuffle(header_rows.begin(), header_rows.end(), random);
    Append("h", header_rows);
    Append("l", line_rows);
  }

  // A member number, or a Thai name (code page 874) that several notes share.
  static std::string CustomerNo(std::mt19937& random) {
    static const char* const kThai[] = {"\xCA\xC1\xA1\xD2\xC2", "\xA1\xD2\xC2",
                                        "\xBA\xD8\xAD\xC1\xD5"};
    const unsigned pick = random() % 10;
    return pick < 3 ? std::string(kThai[pick]) : "M" + std::to_string(pick);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_P(FullListTest, ListedMatchesGiveTheRowsOfTheIndexWalk) {
  std::mt19937 random(GetParam() ? 9021 : 9022);
  const std::string period = "(" + Key("h.inv_date") + " between :b and :e)";
  const std::string type = "substring(h.inv_no from 5 for 1) = '1'";
  const std::vector<std::pair<std::string, bool>> statements = {
      // The year's sale lines with their notes, and the notes' discounts.
      // Rows compared as they come: the notes' order is the join's.
      {"select h.inv_no, h.inv_date, h.cust_no, l.* from h, l where h.inv_no = l.inv_no and " +
           period + " and " + type,
       true},
      {"select h.inv_no, h.discount, l.pro_no from h, l where h.inv_no = l.inv_no and " + period,
       true},
      {"select discount from h where " + Key("inv_date") + " between :b and :e and " +
           "substring(inv_no from 5 for 1) = '1'",
       false},
      {"select h.inv_no, l.pro_no, l.pro_qty from h left outer join l on h.inv_no = l.inv_no "
       "where " +
           period + " order by h.inv_no, l.auto",
       true},
      {"select h.inv_no, l.auto from h join l on h.inv_no = l.inv_no where " + type +
           " and h.discount * 2 > 30",
       false},
      // Ordered by the notes' key, by a key many notes share, and backwards.
      {"select inv_no, inv_date, discount from h where " + Key("inv_date") +
           " < :e order by inv_no",
       true},
      {"select inv_no, cust_no from h where " + Key("inv_date") + " >= :b order by cust_no, inv_no",
       true},
      {"select inv_no from h where " + Key("inv_date") + " >= :b order by inv_no desc", true},
      {"select cust_no, count(*) as n, sum(discount) as d from h where " + Key("inv_date") +
           " between :b and :e group by cust_no",
       true},
      {"select inv_no, cust_no from h where " + Key("inv_date") + " between :b and :e and " + type +
           " order by cust_no",
       true},
      {"select cust_no, inv_no from h where substring(cust_no from 1 for 1) <> 'M' order by "
       "cust_no desc",
       true},
      {"select top 5 inv_no, discount from h where " + Key("inv_date") + " >= :b order by inv_no",
       true},
      {"select * from h where " + type + " order by inv_no", true},
  };
  FullListingOn restore;
  // A join reads its notes by moves, as it does where the lines are too many for one pass.
  TSDBAOJoin::SetOnePassReads(false);
  const int64_t lists_before = ListedFullScanMoves();
  const int64_t passes_before = ListedFullScanPasses();
  struct Fill {
    int notes;
    int lines;
    bool shuffled;
  };
  for (const Fill& fill : {Fill{0, 0, false}, Fill{1, 3, false}, Fill{40, 300, true},
                           Fill{150, 700, false}, Fill{120, 500, true}}) {
    SCOPED_TRACE(std::to_string(fill.notes) + " notes, " + std::to_string(fill.lines) + " lines" +
                 (fill.shuffled ? " shuffled" : ""));
    FillTables(random, fill.notes, fill.lines, fill.shuffled);
    for (const auto& [b, e] :
         std::vector<std::pair<std::string, std::string>>{{"20250101", "20251231"},
                                                          {"20240615", "20251231"},
                                                          {"20200101", "20301231"},
                                                          {"20300101", "20310101"}}) {
      for (const auto& [sql, ordered] : statements) {
        SCOPED_TRACE(sql + " / " + b + " " + e);
        const std::vector<std::pair<std::string, std::string>> values{{"b", b}, {"e", e}};
        SetListedFullScanMoves(true);
        SetListedFullScanPasses(true);
        const std::string listed = FreshOutcome(sql, ordered, values);
        SetListedFullScanMoves(false);
        SetListedFullScanPasses(false);
        const std::string walked = FreshOutcome(sql, ordered, values);
        EXPECT_EQ(listed, walked);
        EXPECT_NE(walked.rfind("error", 0), 0u) << walked;
      }
    }
  }
  // The matches were listed (not every move walked the index).
  EXPECT_GT(ListedFullScanMoves(), lists_before);
  // The file's passes were listed too (memory tables copy their rows by other means).
  if (GetParam()) EXPECT_GT(ListedFullScanPasses(), passes_before);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, FullListTest, ::testing::Bool());

}  // namespace
}  // namespace sdb::sql_test
