// Labels: sqlselect
// An index over a long text and a number keeps only the first 20 bytes of the text in its keys.
// Texts that agree on those bytes and differ after them must still be ordered by the whole text
// first: ORDER BY, GROUP BY, equality and range searches through such an index, on MEMORY,
// TEMP and a database file, against an answer computed here from the rows; again after deletes
// and updates that must find their entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

enum class Kind { kMemory, kTemp, kDisk };

const std::string kShared = "abcdefghijklmnopqrst";  // as long as the kept prefix

class LongKeyTest : public SqlFixture, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    if (GetParam() == Kind::kTemp) {
      query_.database_name = "TEMP";
      query_.in_memory = false;
    } else if (GetParam() == Kind::kDisk) {
      TSDBDatabase& db = UseDiskDatabase(folder_ / "long_key.sdb");
      db.CreateDatabase();
      db.Open();
    }
  }
  void TearDown() override {
    processor_.reset();
    MessageOf([&] { Text("drop table t"); });
    SqlFixture::TearDown();
  }

  using Row = std::pair<std::string, int>;  // G, I

  // The rows sorted by G (descending when asked), then I.
  static std::vector<std::string> Sorted(std::vector<Row> rows, bool g_descending) {
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      if (a.first != b.first) return g_descending ? a.first > b.first : a.first < b.first;
      return a.second < b.second;
    });
    std::vector<std::string> text;
    for (const Row& row : rows) text.push_back(row.first + "|" + std::to_string(row.second));
    return text;
  }

  // Every statement over the table holding `rows`, each against its answer from the rows.
  void Check(const std::vector<Row>& rows) {
    EXPECT_EQ(Joined(Run("select g, i from t order by g, i").rows), Joined(Sorted(rows, false)));
    EXPECT_EQ(Joined(Run("select g, i from t order by g desc, i").rows),
              Joined(Sorted(rows, true)));
    std::map<Row, int> groups;
    for (const Row& row : rows) ++groups[row];
    std::vector<std::string> expected_groups;
    for (const auto& [key, n] : groups)
      expected_groups.push_back(key.first + "|" + std::to_string(key.second) + "|" +
                                std::to_string(n));
    std::vector<std::string> got_groups =
        Run("select g, i, count(*) as n from t group by g, i").rows;
    std::sort(got_groups.begin(), got_groups.end());
    std::sort(expected_groups.begin(), expected_groups.end());
    EXPECT_EQ(Joined(got_groups), Joined(expected_groups));

    // Searches: equality on both columns (the text longer than the kept prefix, as long as it
    // and shorter), equality on the text alone, and ranges that start or end inside the texts
    // that share the prefix.
    struct Search {
      std::string where;
      std::string g;
      int n;
      std::function<bool(const Row&)> accepts;
    };
    std::vector<Search> searches;
    for (const std::string& g : {kShared + "X3", kShared + "Y0", kShared + "Y9", kShared,
                                 kShared + "Z", std::string("abc")}) {
      for (int n = 0; n < 5; n += 2)
        searches.push_back({"g = :g and i = :n", g, n,
                            [g, n](const Row& r) { return r.first == g && r.second == n; }});
      searches.push_back({"g = :g", g, 0, [g](const Row& r) { return r.first == g; }});
      searches.push_back({"g >= :g and i = :n", g, 1,
                          [g](const Row& r) { return r.first >= g && r.second == 1; }});
      searches.push_back({"g < :g", g, 0, [g](const Row& r) { return r.first < g; }});
      searches.push_back({"g > :g", g, 0, [g](const Row& r) { return r.first > g; }});
      searches.push_back({"g <= :g and i >= :n", g, 3,
                          [g](const Row& r) { return r.first <= g && r.second >= 3; }});
    }
    searches.push_back({"g like :g", kShared + "Y%", 0,
                        [](const Row& r) { return r.first.rfind(kShared + "Y", 0) == 0; }});
    for (const Search& search : searches) {
      const std::string sql = "select g, i from t where " + search.where + " order by g, i";
      SCOPED_TRACE(sql + " g=" + search.g + " n=" + std::to_string(search.n));
      std::vector<Row> expected;
      for (const Row& row : rows)
        if (search.accepts(row)) expected.push_back(row);
      EXPECT_EQ(Joined(Run(sql,
                           [&](TSDBSQLParams& params) {
                             Param(params, "g", search.g);
                             if (search.where.find(":n") != std::string::npos)
                               IntParam(params, "n", search.n);
                           })
                           .rows),
                Joined(Sorted(expected, false)));
    }
  }

  platform::ScratchFolder folder_;
};

TEST_P(LongKeyTest, TextsSharingTheKeptPrefixAreOrderedByTheirWholeValue) {
  Text("create table t (g varchar(40), i integer)");
  Text("create index t_gi on t (g, i)");
  std::mt19937 random(5813);
  std::vector<Row> rows;
  for (int k = 0; k < 200; ++k) {
    std::string g = kShared + (random() % 2 == 0 ? "X" : "Y") + std::to_string(random() % 10);
    // A few texts as long as the prefix, or shorter.
    if (k % 37 == 5) g = kShared;
    if (k % 41 == 7) g = "abc";
    rows.push_back({g, k % 5});
  }
  for (const Row& row : rows)
    Run("insert into t (g, i) values (:g, :n)", [&](TSDBSQLParams& params) {
      Param(params, "g", row.first);
      IntParam(params, "n", row.second);
    });
  {
    SCOPED_TRACE("inserted");
    Check(rows);
  }
  if (GetParam() == Kind::kTemp) return;  // TEMP refuses to change a stored record
  // Deletes and updates find every entry they change through the index.
  Run("delete from t where i = 3 and g > :g",
      [&](TSDBSQLParams& params) { Param(params, "g", kShared + "X4"); });
  std::erase_if(rows, [](const Row& r) { return r.second == 3 && r.first > kShared + "X4"; });
  Run("update t set i = i + 10 where g = :g",
      [&](TSDBSQLParams& params) { Param(params, "g", kShared + "Y5"); });
  for (Row& r : rows)
    if (r.first == kShared + "Y5") r.second += 10;
  {
    SCOPED_TRACE("changed");
    Check(rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, LongKeyTest,
                         ::testing::Values(Kind::kMemory, Kind::kTemp, Kind::kDisk));

}  // namespace
}  // namespace sdb::sql_test
