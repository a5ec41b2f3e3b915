// Labels: sqlselect
// An equality on every column of a unique or primary index holds at most one entry, and its
// scan stops after that entry instead of stepping on to the range's end.  Two disk tables get
// randomised rows: U with unique indexes (a row with a key it holds already is refused), P with
// the same indexes not unique and every row, duplicates too.  On both, every lookup must give
// the rows of the same lookup written so that no index serves it ("or N < 0" added, N never
// negative: every record read and tested): one key column or two, a key column compared
// case-insensitively, a text longer than the stored key (rows sharing the key's prefix), NULL
// keys, keys that exist in another letter case only, partial keys, and rows deleted and
// inserted between the rounds.  Read through statements (one pass over the matches) and
// through filtered table components (cursor moves and the record count's bitmap).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

// Short codes that also differ by letter case only, and Thai ones.
std::string RandomCode(std::mt19937& random) {
  static const std::vector<std::string> parts = {"a", "A", "b", "\xA1", "\xE0\xA1", "\xFF"};
  std::string code = parts[random() % parts.size()];
  if (random() % 2 == 0) code += parts[random() % parts.size()];
  return code;
}

// Longer than the 20 characters a key keeps of a text: most share the prefix.
std::string RandomName(std::mt19937& random) {
  if (random() % 4 == 0) return RandomCode(random);
  return std::string(21, 'N') + RandomCode(random);
}

class UniqueKeyTest : public SqlFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    InstallLocalEngines();
    testing::CreateDiskDatabase(path_, 4);
    UseDiskDatabase(path_).MultiUser = GetParam();
    for (const char* name : {"U", "P"}) {
      TSDBTable& create = Table(name);
      const std::vector<Column> columns = {{"N", AT::kInteger},
                                           {"CODE", AT::kString, 4},
                                           {"A", AT::kSmallInt},
                                           {"CI", AT::kString, 4},
                                           {"NAME", AT::kString, 30}};
      for (const Column& column : columns) {
        TSDBAdvFieldDef* def = create.AdvFieldDefs().Add();
        def->Name = column.name;
        def->DataType = column.type;
        def->Size = column.size;
      }
      const TIndexOptions unique =
          name[0] == 'U' ? TIndexOptions{TIndexOption::ixUnique} : TIndexOptions{};
      create.AdvIndexDefs().Add("BY_CODE", "CODE", "", "", "", false, unique);
      create.AdvIndexDefs().Add("BY_A_CI", "A;CI", "", "CI", "", false, unique);
      create.AdvIndexDefs().Add("BY_NAME", "NAME", "", "", "", false, unique);
      create.CreateTable();
    }
  }

  TSDBTable& Table(const char* name) {
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName("club");
    table.SetTableName(name);
    return table;
  }

  // Each row goes to P; to U unless it holds one of the row's keys already.
  void Append(std::mt19937& random, int count) {
    TSDBTable& u = Table("U");
    TSDBTable& p = Table("P");
    u.Open();
    p.Open();
    auto maybe = [&](TSDBValue value) { return random() % 8 == 0 ? TSDBValue() : value; };
    for (int i = 0; i < count; ++i) {
      static const std::vector<std::string> ci = {"x", "X", "y", "Y", "\xA1"};
      const TSDBValues row = {next_++, maybe(RandomCode(random)),
                              maybe(static_cast<int>(random() % 6)),
                              maybe(ci[random() % ci.size()]), maybe(RandomName(random))};
      p.AppendRecord(row);
      try {
        u.AppendRecord(row);
      } catch (const std::exception&) {
        ++refused_;
        if (u.State() != TDataSetState::dsBrowse) u.Cancel();
      }
    }
    u.Close();
    p.Close();
  }

  // Deletes the rows whose N is `from` modulo `step` from both tables: holes in pages and
  // indexes, and keys free to be taken again.
  void Remove(int from, int step) {
    for (const char* name : {"U", "P"}) {
      TSDBTable& table = Table(name);
      table.Open();
      for (table.First(); !table.Eof();) {
        if (table.FieldByName("N").AsInteger() % step == from)
          table.Delete();
        else
          table.Next();
      }
      table.Close();
    }
  }

  // On each table, the statement gives the rows it gives with every record tested.
  void ExpectSameRows(const std::string& where, const std::string& order,
                      const std::function<void(TSDBSQLParams&)>& params) {
    SCOPED_TRACE(where + order);
    for (const char* table : {"u", "p"}) {
      const std::string from = std::string("select * from ") + table + " ";
      const Rows scanned = Run(from + where + order, params);
      const Rows tested = Run(from + "where (" + where.substr(6) + ") or n < 0" + order, params);
      EXPECT_EQ(scanned.rows, tested.rows) << table;
      found_ += scanned.rows.size();
    }
  }

  // The same for a component of each table filtered by `filter` (case-insensitively when
  // asked), in storage order or along `index`: its rows and its record count.
  void ExpectSameComponentRows(const std::string& filter, bool case_insensitive,
                               const std::string& index = "") {
    SCOPED_TRACE(filter + " " + index);
    for (const char* name : {"U", "P"}) {
      std::vector<std::string> seen[2];
      int64_t counts[2] = {0, 0};
      for (int tested = 0; tested < 2; ++tested) {
        TSDBTable& table = Table(name);
        table.SetIndexName(index);
        table.SetFilter(tested ? "(" + filter + ") or N < 0" : filter);
        table.SetFilterOptions(TFilterOptions{case_insensitive, false});
        table.SetFiltered(true);
        table.Open();
        counts[tested] = table.RecordCount();
        for (table.First(); !table.Eof(); table.Next())
          seen[tested].push_back(table.FieldByName("N").AsString());
        table.Close();
      }
      EXPECT_EQ(seen[0], seen[1]) << name;
      EXPECT_EQ(counts[0], counts[1]) << name;
    }
  }

  void Round(std::mt19937& random) {
    for (int k = 0; k < 8; ++k) {
      const std::string code = RandomCode(random);
      const std::string name = RandomName(random);
      const int32_t a = static_cast<int32_t>(random() % 7);
      static const std::vector<std::string> ci = {"x", "X", "y", "\xA1", "z"};
      const std::string c = ci[random() % ci.size()];
      SCOPED_TRACE(code + " " + name + " " + std::to_string(a) + " " + c);
      auto text = [&](const char* id, const std::string& value) {
        return [id, value](TSDBSQLParams& p) { Param(p, id, value); };
      };
      ExpectSameRows("where code = :c", "", text("c", code));
      ExpectSameRows("where code = :c and n > 0", "", text("c", code));
      ExpectSameRows("where code = :c", " order by code", text("c", code));
      ExpectSameRows("where name = :m", "", text("m", name));
      ExpectSameRows("where a = :a and ci = :c", "", [&](TSDBSQLParams& p) {
        IntParam(p, "a", a);
        Param(p, "c", c);
      });
      ExpectSameRows("where a = :a", "", [&](TSDBSQLParams& p) { IntParam(p, "a", a); });
      ExpectSameRows("where code is null", "", {});
      ExpectSameRows("where a = :a and ci is null", "",
                     [&](TSDBSQLParams& p) { IntParam(p, "a", a); });
      // Moves and the bitmap; the two-column key compared case-insensitively, as its index
      // compares it.
      const std::string a_text = std::to_string(a);
      ExpectSameComponentRows("A = " + a_text + " and CI = '" + c + "'", true);
      ExpectSameComponentRows("A = " + a_text + " and CI = '" + c + "'", true, "BY_A_CI");
      ExpectSameComponentRows("CODE = '" + code + "'", false);
      ExpectSameComponentRows("CODE = '" + code + "'", false, "BY_CODE");
      ExpectSameComponentRows("NAME = '" + name + "'", false);
    }
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  int32_t next_ = 1;
  size_t found_ = 0;
  int refused_ = 0;
};

TEST_P(UniqueKeyTest, LookupsGiveTheUnstoppedWalksRows) {
  std::mt19937 random(5021);
  Append(random, 400);
  Round(random);
  Remove(1, 3);
  Append(random, 120);
  Round(random);
  Remove(0, 2);
  Append(random, 60);
  Round(random);
  // The lookups found rows, not only empty ranges, and U refused equal keys.
  EXPECT_GT(found_, 300u);
  EXPECT_GT(refused_, 100);
}

INSTANTIATE_TEST_SUITE_P(SharedAndSingleUser, UniqueKeyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Shared" : "SingleUser");
                         });

}  // namespace
}  // namespace sdb::sql_test
