// Labels: program
// The program as `main` starts it on a data file made before invoice1's INV_REF index: the
// start-up adds it; while another workstation has invoice1 open the start-up leaves it, says
// nothing and logs in as usual, and a later start-up adds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app::testing {
namespace {

class ProgramSchemaIndexesTest : public TProgramTest {
 protected:
  std::string DataFile() const { return (DataFolder() + "data.sdb").toStdString(); }

  bool HasRefIndex() {
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "check_ix", {DataFile(), 5, true});
    TSDBTable& table = owner.Create<TSDBTable>();
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName("invoice1");
    table.Open();
    table.UpdateIndexDefs();
    bool found = false;
    for (int32_t i = 0; i < table.IndexDefs().Count(); ++i)
      found = found || table.IndexDefs().Items(i).Name == "invoice1_INV_REF";
    table.Close();
    owner.FreeComponents();
    return found;
  }
  // The file turned back into one made before the index (while the program runs, as another
  // workstation's tool would), then the program stopped.
  void MakeTheFileOld() {
    TFileAccess(DataFile()).Exec("drop index invoice1.invoice1_INV_REF");
    ASSERT_FALSE(HasRefIndex());
    Stop();
  }
};

TEST_F(ProgramSchemaIndexesTest, TheStartUpAddsTheLinesIndexToAnOlderFile) {
  EXPECT_TRUE(HasRefIndex());  // the first start made the file with it
  MakeTheFileOld();
  Start();
  EXPECT_TRUE(Boxes.TakeTexts().isEmpty());
  EXPECT_TRUE(HasRefIndex());
  ASSERT_TRUE(Login(U("admin"), U("7192")));
}

TEST_F(ProgramSchemaIndexesTest, AnotherWorkstationWithTheLinesOpenHoldsNothingUp) {
  MakeTheFileOld();
  {
    sdb::testing::CommandChild other(1);
    ASSERT_NE(other.Ask("db-connect " + DataFile() + " multi").rfind("error", 0), 0u);
    ASSERT_EQ(other.Ask("db-open c invoice1"), "ok");
    Start();
    EXPECT_TRUE(Boxes.TakeTexts().isEmpty());
    EXPECT_FALSE(HasRefIndex());
    // The program works as ever: the login and a window over the lines.
    ASSERT_TRUE(Login(U("admin"), U("7192")));
    EXPECT_NE(Menu("mmoutstock"), nullptr);
    EXPECT_TRUE(Boxes.TakeTexts().isEmpty());
    Stop();
  }
  // The next start-up, with the other workstation gone, adds it.
  Start();
  EXPECT_TRUE(HasRefIndex());
}

}  // namespace
}  // namespace sdb::app::testing
