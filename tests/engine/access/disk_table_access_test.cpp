// Labels: diskdb
// End to end through the components the windows use: a database component makes a disk file,
// table components create, fill, change, index and read disk tables through datasets, and a
// second database component, or the same after a reopen, finds them as left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "disk_file_test_util.h"
#include "engine/access/blob_stream.h"
#include "engine/access/data_source.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/timing.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;

// Builds components on one scratch file and compares a table's rows as flat text, so a single
// string covers values, order and row count. A table component names its database by the alias
// "club", which ties it to the database component made on the same window. Sleep scale is shared
// beyond the fixture, so it is shortened for each test and put back to 1.0 afterwards.
class DiskTableAccessTest : public DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(0.0001);
  }
  void TearDown() override {
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  // A database component of the window on the file, alias "club", multi-user.
  TSDBDatabase& Club(TSDBComponentOwner& window, const std::string& name) {
    TSDBDatabase& db = dataset_test::FileDatabase(window, "club", path_, name);
    db.MaxConnections = 16;
    return db;
  }
  TSDBTable& Table(TSDBComponentOwner& window, const std::string& table) {
    TSDBTable& ds = window.Create<TSDBTable>();
    ds.SetDatabaseName("club");
    ds.SetTableName(table);
    return ds;
  }
  // Walks the dataset in its current index order and leaves it at the end, so callers must
  // reposition before editing. No rows give an empty string.
  static std::string Rows(TSDBDataSetBase& ds) {
    std::string out;
    for (ds.First(); !ds.Eof(); ds.Next())
      out += (out.empty() ? "" : " ") + ds.FieldByName("ID").AsString() + ":" +
             ds.FieldByName("NAME").AsString() + ":" + ds.FieldByName("NOTE").AsString();
    return out;
  }

  // Must stay declared before path_, whose initializer uses it.
  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_F(DiskTableAccessTest, TablesMadeAndChangedThroughComponentsAreFoundAsLeft) {
  {
    TSDBDatabase& db = Club(window_, "Db1");
    db.CreateDatabase();
    db.Open();
    TSDBTable& t = Table(window_, "MEMBER");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.FieldDefs().Add("NOTE", TFieldType::ftMemo);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.IndexDefs().Add("BYNAME", "NAME");
    t.CreateTable();
    t.Open();
    t.AppendRecord({3, "charlie", "third"});
    t.AppendRecord({1, "alpha", std::string(20000, 'a')});
    t.AppendRecord({2, "bravo", "second"});
    // No index is chosen yet, so this lands on the first appended record, ID 3, as the later
    // "3:zulu:changed" shows.
    t.First();
    t.Edit();
    t.FieldByName("NAME").SetAsString("zulu");
    t.FieldByName("NOTE").SetAsString("changed");
    t.Post();
    t.SetIndexName("BYNAME");
    // The edit moved ID 3's key from "charlie" to "zulu"; it sorts last either way.
    EXPECT_EQ(Rows(t), "1:alpha:" + std::string(20000, 'a') + " 2:bravo:second 3:zulu:changed");
    t.SetIndexName("PK");
    ASSERT_TRUE(t.Locate("ID", {2}, {}));
    t.Delete();
    db.StartTransaction();
    t.AppendRecord({4, "delta", ""});
    db.Rollback();
    t.Refresh();
    // Three appends less one delete; the rolled-back ID 4 must not count.
    EXPECT_EQ(t.RecordCount(), 2);
    // Frees the components behind db and t before the second window opens the file.
    window_.FreeComponents();
  }
  TSDBComponentOwner other;
  TSDBDatabase& db = Club(other, "Db2");
  db.Open();
  std::vector<std::string> tables;
  db.GetTablesList(tables);
  EXPECT_EQ(tables, std::vector<std::string>{"MEMBER"});
  TSDBTable& t = Table(other, "MEMBER");
  // ID 3 was stored first, so reading 1 before 3 shows the index itself survived.
  t.SetIndexName("PK");
  t.Open();
  EXPECT_EQ(Rows(t), "1:alpha:" + std::string(20000, 'a') + " 3:zulu:changed");
  other.FreeComponents();
}

}  // namespace
}  // namespace sdb
