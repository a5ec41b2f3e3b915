// Labels: table dataset query multiuser
// A window opened, read and closed again and again, every connection of this process gone in
// between (the database object and its tables freed), while a real second process (the command
// child, lock_test_child.cpp) changes the table's definitions: adds and drops a field, makes and
// drops an index, renames and retypes a field, drops the table and makes it again.  What the
// process keeps from one opening of the file to the next (the file's mapped header, contents
// decoded before) must never show an earlier definition: every new connection shows the table
// as the other process left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/database_data.h"

namespace sdb::sql_test {
namespace {

class ConnectionReopenTest : public SharedTableFixture {
 protected:
  // T read through a new connection: its fields (strings with their size), its index names in
  // order of name, and its rows' first two values.
  std::string ReadThroughNewConnection() {
    std::string text;
    {
      TSDBTable t(&window_);
      t.SetDatabaseName("club");
      t.SetTableName("T");
      t.Open();
      // The file's database object, which the closing below must free.
      EXPECT_NE(TSDBDatabaseList::Instance().Find(path_), nullptr);
      for (int32_t i = 0; i < t.FieldCount(); ++i) {
        const TSDBField& f = t.Fields(i);
        text += f.FieldName();
        if (f.DataType() == TFieldType::ftString) text += ":" + std::to_string(f.Size());
        text += " ";
      }
      t.UpdateIndexDefs();
      std::vector<std::string> indexes;
      for (int32_t i = 0; i < t.IndexDefs().Count(); ++i)
        indexes.push_back(t.IndexDefs().Items(i).Name);
      std::sort(indexes.begin(), indexes.end());
      text += "|";
      for (const std::string& name : indexes) text += " " + name;
      text += " |";
      for (t.First(); !t.Eof(); t.Next())
        text += " " + t.Fields(0).AsString() + "=" + t.Fields(1).AsString();
      t.Close();
    }
    query_.database->Close();
    return text;
  }
};

TEST_F(ConnectionReopenTest, EveryNewConnectionShowsTheDefinitionsAnotherProcessLeft) {
  const std::string at = path_ + " T ";
  struct Step {
    std::string command;  // the child's, while this process has no connection
    std::string shown;
  };
  const std::vector<Step> steps = {
      {"", "ID NAME:20 | PK | 1=one 2=two"},
      {"restructure " + at + "-1", "ID NAME:20 EXTRA:10 | PK | 1=one 2=two"},
      {"index-add " + at + "IXN NAME", "ID NAME:20 EXTRA:10 | IXN PK | 1=one 2=two"},
      {"index-drop " + at + "IXN", "ID NAME:20 EXTRA:10 | PK | 1=one 2=two"},
      {"alter-field " + at + "NAME LABEL string 30", "ID LABEL:30 EXTRA:10 | PK | 1=one 2=two"},
      {"restructure " + at + "-1", "ID LABEL:30 | PK | 1=one 2=two"},
      {"recreate " + at + "7", "ID NAME:7 | PK | 1=one 2=two"},
      // Made again exactly as it was: the same definitions in a new table.
      {"recreate " + at + "7", "ID NAME:7 | PK | 1=one 2=two"},
      {"recreate " + at + "12", "ID NAME:12 | PK | 1=one 2=two"},
      {"drop " + path_ + " T", "error"},
      {"recreate " + at + "7", "ID NAME:7 | PK | 1=one 2=two"},
  };
  query_.database->Close();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    ASSERT_EQ(TSDBDatabaseList::Instance().Find(path_), nullptr)
        << "a connection of this process is still open";
    if (!step.command.empty()) {
      const std::string answer = Ask(step.command);
      ASSERT_TRUE(answer == "ok" || answer.rfind("true", 0) == 0) << answer;
    }
    std::string shown;
    try {
      shown = ReadThroughNewConnection();
    } catch (const ESDBException&) {
      query_.database->Close();
      shown = "error";
    }
    EXPECT_EQ(shown, step.shown);
  }
}

}  // namespace
}  // namespace sdb::sql_test
