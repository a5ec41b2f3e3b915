// Labels: dataset multiuser
// A dataset that keeps the definitions it converted (as a query and a working table do) must
// describe the table as it is at every opening: another process (the command child) adds and
// drops a column, renames and retypes one, adds an index, and drops the table and makes it
// again with another shape between this process's openings, some of them through a new
// connection.  Every opening's advanced lists and restructure copy are compared with those of a
// dataset that keeps nothing; a memory table of the connection is compared the same way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"

namespace sdb::sql_test {
namespace {

// Every setting of the advanced field list that the engine's definitions give, one line a field.
std::string Described(const TSDBAdvFieldDefs& defs) {
  std::string text;
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TSDBAdvFieldDef& def = *defs.GetItem(i);
    text += def.Name + " " + std::to_string(static_cast<int>(def.DataType)) + " " +
            std::to_string(def.Size) + " " + std::to_string(def.ObjectId) +
            (def.Required ? " required" : "") + (def.DefaultValue.IsNull() ? "" : " default") +
            (def.MinValue.IsNull() ? "" : " min") + (def.MaxValue.IsNull() ? "" : " max") + "\n";
  }
  return text;
}

class DataSetDefinitionsMultiUserTest : public SharedTableFixture {
 protected:
  void Run(const std::string& sql) { EXPECT_EQ(Processor(sql).ExecuteAndOpen(), nullptr); }
  // The lists of a dataset opened on `table` that keeps nothing converted: the reference.
  std::string Plain(const std::string& session, const std::string& database,
                    const std::string& table) {
    TSDBTable plain(&window_);
    if (!session.empty()) plain.SetSessionName(session);
    plain.SetDatabaseName(database);
    plain.SetTableName(table);
    plain.Open();
    const std::string text = Described(plain.AdvFieldDefs());
    EXPECT_EQ(Described(plain.RestructureFieldDefs()), text);
    plain.Close();
    return text;
  }
  // Opens `kept` again, asks for its lists in the order given, and compares with the reference.
  void Expect(TSDBTable& kept, const std::string& database, bool restructure_first) {
    const std::string reference = Plain(kept.SessionName(), database, kept.TableName());
    kept.Open();
    if (restructure_first) {
      EXPECT_EQ(Described(kept.RestructureFieldDefs()), reference);
      EXPECT_EQ(Described(kept.AdvFieldDefs()), reference);
    } else {
      EXPECT_EQ(Described(kept.AdvFieldDefs()), reference);
      EXPECT_EQ(Described(kept.RestructureFieldDefs()), reference);
    }
    kept.Close();
    // What the last opening read stays for the caller while the table is closed.
    EXPECT_EQ(Described(kept.AdvFieldDefs()), reference);
  }
};

TEST_F(DataSetDefinitionsMultiUserTest, KeptDefinitionsFollowEveryChangeMadeElsewhere) {
  TSDBTable kept(&window_);
  kept.KeepConvertedDefinitions = true;
  kept.SetDatabaseName("club");
  kept.SetTableName("T");
  // Opened and closed without asking: nothing converted yet must be lost or mixed up later.
  kept.Open();
  kept.Close();
  Expect(kept, "club", false);

  ASSERT_EQ(Ask("restructure " + path_ + " T -1"), "true");  // adds EXTRA
  Expect(kept, "club", true);
  ASSERT_EQ(Ask("alter-field " + path_ + " T NAME TITLE string 33"), "true");
  Expect(kept, "club", false);
  ASSERT_EQ(Ask("index-add " + path_ + " T BYTITLE TITLE"), "ok");
  Expect(kept, "club", true);
  ASSERT_EQ(Ask("restructure " + path_ + " T -1"), "true");  // drops EXTRA
  Expect(kept, "club", false);

  // Dropped and made again with another shape, seen by a dataset of a second connection of this
  // process, and then by the first one's again.
  ASSERT_EQ(Ask("recreate " + path_ + " T 40"), "ok");
  OtherSession other(path_, "club2");
  other.database.Open();
  TSDBTable second(&window_);
  second.KeepConvertedDefinitions = true;
  second.SetSessionName("other");
  second.SetDatabaseName("club2");
  second.SetTableName("T");
  Expect(second, "club2", false);
  Expect(kept, "club", true);
  ASSERT_EQ(Ask("recreate " + path_ + " T 12"), "ok");
  Expect(kept, "club", false);
  Expect(second, "club2", true);
  other.database.Close();
  Expect(kept, "club", false);
  EXPECT_TRUE(ChildOpensExclusively());
}

// A memory table of the connection made, filled, dropped and made again with other columns and
// constraints: the kept lists follow, as for a table of the file.
TEST_F(DataSetDefinitionsMultiUserTest, KeptDefinitionsOfAMemoryTableFollowItsNewShape) {
  Run("create table memory M (A integer not null, B varchar(10))");
  Run("insert into memory M (A, B) values (1, 'x')");
  TSDBTable kept(&window_);
  kept.KeepConvertedDefinitions = true;
  kept.SetDatabaseName("MEMORY");
  kept.SetTableName("M");
  Expect(kept, "MEMORY", false);
  Run("drop table memory M");
  Run("create table memory M (B varchar(25), C float, A integer)");
  Expect(kept, "MEMORY", true);
  Run("drop table memory M");
}

}  // namespace
}  // namespace sdb::sql_test
