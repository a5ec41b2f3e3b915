// Labels: sqlselect
// A read-only result over one table whose columns are the table's own is copied record by
// record (the columns' bytes and null flags); any other result value by value.  Randomised
// rows of every kind of column, NULLs among them, read through select lists of every shape
// (all columns, some in another order, one twice, large values beside plain ones, renamed,
// under LIKE prefixes, sorted by an index or by the result's own) must give what the same
// statement gives with a computed column added, which always takes the value-by-value copy.
// On a disk table the copied result's rows are read in one pass over the table's matches
// instead of a cursor move per row; the computed column's statement still moves the cursor,
// so it is the reference for every range, condition and order the pass plans on its own.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/sql/ao/ao.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

// Latin in both cases, Thai with a leading vowel and tone marks, and the text that ends the
// order.
std::string RandomText(std::mt19937& random, size_t length) {
  static const std::string alphabet = std::string("SsUup ") + "\xA1\xE0\xE8\xD4" + "\xFF";
  std::string t;
  for (size_t i = 0; i < length; ++i) t += alphabet[random() % alphabet.size()];
  return t;
}

// A LIKE pattern of round `round`: a prefix then %, _%, the empty prefix, or % inside.
std::string RandomPrefix(std::mt19937& random, int round) {
  std::string prefix = RandomText(random, random() % 3);
  switch (round % 4) {
    case 0: prefix += "%"; break;
    case 1: prefix += "_%"; break;
    case 2: prefix = "%"; break;  // the empty prefix
    default: prefix += "%" + RandomText(random, 1); break;
  }
  return prefix;
}

class RecordCopyTest : public SqlFixture {
 protected:
  // The result of `sql`, and of `sql` with ", 0 as zz_ref" after its select list (the
  // computed column dropped again).
  void ExpectSameAsValueCopy(const std::string& select_list, const std::string& rest,
                             const std::function<void(TSDBSQLParams&)>& params) {
    SCOPED_TRACE(select_list + rest);
    const Rows copied = Run("select " + select_list + rest, params);
    Rows reference = Run("select " + select_list + ", 0 as zz_ref" + rest, params);
    ASSERT_FALSE(reference.columns.empty());
    EXPECT_EQ(reference.columns.back(), "zz_ref");
    reference.columns.pop_back();
    for (std::string& row : reference.rows) {
      ASSERT_GE(row.size(), 2u);
      EXPECT_EQ(row.substr(row.size() - 2), "|0");
      row.resize(row.size() - 2);
    }
    EXPECT_EQ(copied.columns, reference.columns);
    EXPECT_EQ(copied.rows, reference.rows);
    EXPECT_EQ(copied.read_only, reference.read_only);
  }

  // Every select list with every ending; a statement names only the parameters it uses
  // (:p the LIKE pattern, :n a number).
  void ExpectEveryShapeSame(const std::vector<std::string>& select_lists,
                            const std::vector<std::string>& rests, const std::string& prefix,
                            int32_t n) {
    for (const std::string& list : select_lists)
      for (const std::string& rest : rests) {
        const bool like = rest.find(":p") != std::string::npos;
        const bool number = rest.find(":n") != std::string::npos;
        ExpectSameAsValueCopy(list, rest, [&](TSDBSQLParams& p) {
          if (like) Param(p, "p", prefix);
          if (number) IntParam(p, "n", n);
        });
      }
  }
};

// The same statements over a disk table, shared (the statement's read lock held through the
// pass) and single-user.
class RecordCopyDiskTest : public RecordCopyTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RecordCopyTest::SetUp();
    InstallLocalEngines();
    testing::CreateDiskDatabase(path_, 4);
    UseDiskDatabase(path_).MultiUser = GetParam();
  }

  // A component of disk table T of the statements' database.
  TSDBTable& DiskTable() {
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName("club");
    table.SetTableName("T");
    return table;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_P(RecordCopyDiskTest, OnePassGivesTheWalksRows) {
  TSDBTable& create = DiskTable();
  const std::vector<Column> columns = {{"ID", AT::kAutoInc},  {"NAME", AT::kString, 8},
                                       {"C", AT::kString, 1}, {"I", AT::kSmallInt},
                                       {"L", AT::kLargeInt},  {"F", AT::kFloat},
                                       {"D", AT::kDate},      {"B", AT::kLogical}};
  for (const Column& column : columns) {
    TSDBAdvFieldDef* def = create.AdvFieldDefs().Add();
    def->Name = column.name;
    def->DataType = column.type;
    def->Size = column.size;
  }
  create.AdvIndexDefs().Add("KEY1", "ID", "", "", "", false,
                            TIndexOptions{TIndexOption::ixUnique});
  create.AdvIndexDefs().Add("IDX2", "NAME", "", "", "", false, TIndexOptions{});
  create.AdvIndexDefs().Add("IDX3", "I;NAME", "", "", "", false, TIndexOptions{});
  create.CreateTable();

  std::mt19937 random(4811);
  auto text = [&](size_t length) { return RandomText(random, length); };
  auto maybe = [&](TSDBValue value) { return random() % 6 == 0 ? TSDBValue() : value; };
  auto append = [&](int count) {
    TSDBTable& table = DiskTable();
    table.Open();
    for (int i = 0; i < count; ++i)
      table.AppendRecord({TSDBValue(), maybe(text(1 + random() % 4)), maybe(text(1)),
                          maybe(static_cast<int>(random() % 40) - 20),
                          maybe(static_cast<int64_t>(random()) * 4096 - (int64_t{1} << 40)),
                          maybe(static_cast<double>(random() % 100000) / 64 - 500),
                          maybe(44000.0 + random() % 2000), maybe(random() % 2 == 0)});
    table.Close();
  };
  // Every `step`-th record from the `from`-th on deleted: holes in pages and in the indexes.
  auto remove = [&](int from, int step) {
    TSDBTable& table = DiskTable();
    table.Open();
    int n = 0;
    for (table.First(); !table.Eof();) {
      if (n++ % step == from)
        table.Delete();
      else
        table.Next();
    }
    table.Close();
  };
  const std::vector<std::string> select_lists = {"*", "i, name, name"};
  const std::vector<std::string> rests = {
      " from t where name like :p order by name",      // a range of the order index
      " from t where name like :p",                    // a range answered in storage order
      " from t where name like :p and i > :n order by name",
      " from t where name like :p or i = :n order by name",  // no range: every entry tested
      " from t where name like :p order by i, name",   // a range of another index
      " from t where i = :n",                          // one key, in storage order
      " from t where i between :n and :n + 3 order by i, name",
      " from t where id > :n * 3 order by id desc",
      " from t where l > :n order by f",
      " from t where name like :p order by name desc",
      " from t",
      " from t order by name",
  };
  auto round = [&](int rounds) {
    for (int r = 0; r < rounds; ++r) {
      const std::string prefix = RandomPrefix(random, r);
      const int32_t n = static_cast<int32_t>(random() % 40) - 20;
      SCOPED_TRACE(prefix + " " + std::to_string(n));
      ExpectEveryShapeSame(select_lists, rests, prefix, n);
    }
  };
  round(0);  // an empty table
  for (const std::string& rest : rests)
    if (rest.find(':') == std::string::npos) {
      EXPECT_TRUE(Run("select *" + rest).rows.empty());
    }
  append(700);
  round(4);
  // Deletes and inserts between the runs: the pass plans afresh on the table as it is.
  remove(2, 3);
  append(150);
  round(4);
  remove(0, 2);
  round(3);
}

// The one pass sets aside only the columns it copies, in blocks of rows it fills one after
// another: wide rows of which a few columns are read, enough of them for many blocks (a
// block ending on a whole row, the last one part full), NULLs in every column, and a select
// list that reads the columns in another order and one of them twice.
TEST_P(RecordCopyDiskTest, RowsSetAsideOverManyBlocksGiveTheWalksRows) {
  TSDBTable& create = DiskTable();
  const std::vector<Column> columns = {{"ID", AT::kAutoInc},     {"PAD", AT::kString, 240},
                                       {"NAME", AT::kString, 30}, {"C", AT::kString, 1},
                                       {"Q", AT::kFloat},         {"N", AT::kInteger},
                                       {"TAIL", AT::kString, 200}};
  for (const Column& column : columns) {
    TSDBAdvFieldDef* def = create.AdvFieldDefs().Add();
    def->Name = column.name;
    def->DataType = column.type;
    def->Size = column.size;
  }
  create.AdvIndexDefs().Add("KEY1", "ID", "", "", "", false,
                            TIndexOptions{TIndexOption::ixUnique});
  create.AdvIndexDefs().Add("IDX2", "NAME", "", "", "", false, TIndexOptions{});
  create.CreateTable();
  std::mt19937 random(977);
  auto maybe = [&](TSDBValue value) { return random() % 7 == 0 ? TSDBValue() : value; };
  {
    TSDBTable& table = DiskTable();
    table.Open();
    for (int i = 0; i < 2000; ++i)
      table.AppendRecord({TSDBValue(), maybe(RandomText(random, 1 + random() % 200)),
                          maybe(RandomText(random, 1 + random() % 30)),
                          maybe(RandomText(random, 1)),
                          maybe(static_cast<double>(random() % 100000) / 64 - 500),
                          maybe(static_cast<int>(random() % 50) - 25),
                          maybe(RandomText(random, random() % 200))});
    table.Close();
  }
  const int64_t before = TSDBAO::RecordCopiedFills();
  ExpectEveryShapeSame({"n, name, q", "tail, id, c, n, tail", "*"},
                       {" from t", " from t where n > :n", " from t where name like :p",
                        " from t order by name"},
                       "S%", 3);
  EXPECT_GE(TSDBAO::RecordCopiedFills() - before, 12);
  EXPECT_EQ(Run("select n, name, q from t").rows.size(), 2000u);
}

INSTANTIATE_TEST_SUITE_P(SharedAndSingleUser, RecordCopyDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Shared" : "SingleUser");
                         });

TEST_F(RecordCopyTest, EveryKindOfColumnAgainstTheValueCopy) {
  CreateTable("t",
              {{"ID", AT::kAutoInc},
               {"NAME", AT::kString, 8},
               {"C", AT::kString, 1},
               {"W", AT::kWideString, 6},
               {"I", AT::kSmallInt},
               {"L", AT::kLargeInt},
               {"F", AT::kFloat},
               {"Y", AT::kCurrency},
               {"D", AT::kDate},
               {"TS", AT::kTimeStamp},
               {"B", AT::kLogical},
               {"M", AT::kMemo}},
              {"ID"}, {"NAME"});
  std::mt19937 random(3011);
  auto text = [&](size_t length) { return RandomText(random, length); };
  auto maybe = [&](TSDBValue value) { return random() % 5 == 0 ? TSDBValue() : value; };
  std::vector<TSDBValues> rows;
  for (int i = 0; i < 400; ++i) {
    rows.push_back({TSDBValue(), maybe(text(1 + random() % 8)), maybe(text(1)),
                    maybe(std::u16string(1 + random() % 5, static_cast<char16_t>(u'a' + i % 26))),
                    maybe(static_cast<int>(random() % 2000) - 1000),
                    maybe(static_cast<int64_t>(random()) * 4096 - (int64_t{1} << 40)),
                    maybe(static_cast<double>(random() % 100000) / 64 - 500),
                    maybe(static_cast<double>(random() % 100000) / 100),
                    maybe(44000.0 + random() % 2000), maybe(44000.0 + random() % 200000 / 7.0),
                    maybe(random() % 2 == 0), maybe(text(random() % 40))});
  }
  Fill("t", rows);
  const std::vector<std::string> select_lists = {
      "*",
      "name, id",
      "id, name, id",
      "w, m, id",
      "y as money, d, ts, b, c, l, i, f",
      "c, name, w",
  };
  const std::vector<std::string> rests = {
      " from t where name like :p order by name",
      " from t where name like :p order by f desc, id",
      " from t where id > :n order by name",
      " from t where b = true or l > :n",
      " from t",
  };
  for (int round = 0; round < 12; ++round) {
    const std::string prefix = RandomPrefix(random, round);
    const int32_t n = static_cast<int32_t>(random() % 400);
    SCOPED_TRACE(prefix);
    ExpectEveryShapeSame(select_lists, rests, prefix, n);
  }
  // A prefix LIKE over the index gives exactly the rows LIKE accepts, one by one.
  const Rows all = Run("select name from t where name like :p order by name",
                       [](TSDBSQLParams& p) { Param(p, "p", "S%"); });
  size_t expected = 0;
  for (const TSDBValues& row : rows)
    if (!row[1].IsNull() && row[1].AsString().rfind("S", 0) == 0) ++expected;
  EXPECT_EQ(all.rows.size(), expected);
  for (const std::string& name : all.rows) EXPECT_EQ(name.substr(0, 1), "S");
}

}  // namespace
}  // namespace sdb::sql_test
