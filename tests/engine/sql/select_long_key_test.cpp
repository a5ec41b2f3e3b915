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

#include "engine/platform/collation.h"
#include "tests/engine/long_text_test_util.h"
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

// Texts of 19 to 40 characters in code page 874 whose kept 20 bytes differ only in letter case
// or Thai tone marks, while the whole texts differ on the primary level after them: every
// statement answers by the collation's order of the whole texts (computed here), through an
// index on the text, before and after updates and deletes.
TEST_P(LongKeyTest, KeptBytesDifferingOnlyInCaseOrMarksDoNotOverruleTheWholeTexts) {
  Text("create table t (id integer not null primary key, a varchar(40))");
  Text("create index t_a on t (a, id)");
  std::mt19937 random(2063);
  std::map<int, std::string> rows;
  for (int id = 1; id <= 160; ++id)
    rows[id] = id > 20 && random() % 8 == 0 ? rows[1 + static_cast<int>(random() % 20)]
                                            : testing::LongText(random);
  for (const auto& [id, a] : rows)
    Run("insert into t (id, a) values (:n, :g)", [&](TSDBSQLParams& params) {
      IntParam(params, "n", id);
      Param(params, "g", a);
    });
  auto whole = [](const std::string& x, const std::string& y) {
    return platform::CompareStringA(x, y, false);
  };
  auto ids_where = [&](const std::function<bool(const std::string&)>& accepts) {
    std::vector<std::pair<std::string, int>> kept;
    for (const auto& [id, a] : rows)
      if (accepts(a)) kept.emplace_back(a, id);
    std::sort(kept.begin(), kept.end(), [&](const auto& x, const auto& y) {
      const int c = whole(x.first, y.first);
      return c != 0 ? c < 0 : x.second < y.second;
    });
    std::vector<std::string> ids;
    for (const auto& [a, id] : kept) ids.push_back(std::to_string(id));
    return Joined(ids);
  };
  auto check = [&] {
    EXPECT_EQ(Text("select id from t order by a, id"),
              ids_where([](const std::string&) { return true; }));
    // Groups: every group whole (a split group shows as two rows of one text).
    std::map<std::string, int> counts;
    for (const auto& [id, a] : rows) ++counts[a];
    std::vector<std::string> want;
    for (const auto& [a, n] : counts) want.push_back(a + "|" + std::to_string(n));
    std::vector<std::string> got = Run("select a, count(*) from t group by a").rows;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(Joined(got), Joined(want));
    // Probes: texts of the table and new ones, as equality, range ends and LIKE prefixes.
    std::vector<std::string> probes;
    for (int i = 0; i < 12; ++i) {
      auto it = rows.begin();
      std::advance(it, static_cast<long>(random() % rows.size()));
      probes.push_back(i % 3 == 2 ? testing::LongText(random) : it->second);
    }
    for (const std::string& v : probes) {
      SCOPED_TRACE(v);
      const auto with = [&](const std::string& value) {
        return [value](TSDBSQLParams& params) { Param(params, "g", value); };
      };
      EXPECT_EQ(Text("select id from t where a = :g order by a, id", with(v)),
                ids_where([&](const std::string& a) { return whole(a, v) == 0; }));
      EXPECT_EQ(Text("select id from t where a < :g order by a, id", with(v)),
                ids_where([&](const std::string& a) { return whole(a, v) < 0; }));
      EXPECT_EQ(Text("select id from t where a > :g order by a, id", with(v)),
                ids_where([&](const std::string& a) { return whole(a, v) > 0; }));
      EXPECT_EQ(Text("select id from t where a >= :g and a <= :h order by a, id",
                     [&](TSDBSQLParams& params) {
                       Param(params, "g", v.substr(0, 20));
                       Param(params, "h", v);
                     }),
                ids_where([&](const std::string& a) {
                  return whole(a, v.substr(0, 20)) >= 0 && whole(a, v) <= 0;
                }));
      for (size_t cut : {size_t{19}, size_t{21}}) {
        const std::string prefix = v.substr(0, std::min(cut, v.size()));
        EXPECT_EQ(Text("select id from t where a like :g order by a, id", with(prefix + "%")),
                  ids_where([&](const std::string& a) { return a.rfind(prefix, 0) == 0; }));
      }
    }
  };
  {
    SCOPED_TRACE("inserted");
    check();
  }
  if (GetParam() == Kind::kTemp) return;  // TEMP refuses to change a stored record
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("changed " + std::to_string(round));
    auto it = rows.begin();
    std::advance(it, static_cast<long>(random() % rows.size()));
    const std::string old_text = it->second, new_text = testing::LongText(random);
    Run("update t set a = :h where a = :g", [&](TSDBSQLParams& params) {
      Param(params, "g", old_text);
      Param(params, "h", new_text);
    });
    for (auto& [id, a] : rows)
      if (a == old_text) a = new_text;
    for (int n = 0; n < 15; ++n) {
      it = rows.begin();
      std::advance(it, static_cast<long>(random() % rows.size()));
      const std::string text = testing::LongText(random);
      Run("update t set a = :g where id = :n", [&](TSDBSQLParams& params) {
        Param(params, "g", text);
        IntParam(params, "n", it->first);
      });
      it->second = text;
    }
    it = rows.begin();
    std::advance(it, static_cast<long>(random() % rows.size()));
    const std::string gone = it->second;
    Run("delete from t where a = :g", [&](TSDBSQLParams& params) { Param(params, "g", gone); });
    std::erase_if(rows, [&](const auto& row) { return row.second == gone; });
    const std::string low = testing::LongText(random), high = testing::LongText(random);
    Run("delete from t where a > :g and a < :h", [&](TSDBSQLParams& params) {
      Param(params, "g", low);
      Param(params, "h", high);
    });
    std::erase_if(rows, [&](const auto& row) {
      return whole(row.second, low) > 0 && whole(row.second, high) < 0;
    });
    EXPECT_EQ(Text("select count(*) from t"), std::to_string(rows.size()));
    check();
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, LongKeyTest,
                         ::testing::Values(Kind::kMemory, Kind::kTemp, Kind::kDisk));

}  // namespace
}  // namespace sdb::sql_test
