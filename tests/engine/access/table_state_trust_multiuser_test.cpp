// Labels: dbfile multiuser
// A table's state (its record count and counters) read while another table's read span is open,
// as a table opened in the middle of another's read reads it, with the command child
// (lock_test_child.cpp) adding a row to the table in the middle of that span.  The other
// table's lock does not keep the state page: it is read again and this process sees the new
// row, after it found the page current under its own table's read lock, and again after it
// read the page inside the span.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_table_data.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CommandChild;
using testing::DiskDatabaseDriver;
using testing::SessionMode;

constexpr double kScale = 0.0001;

TEST(TableStateTrustTest, AStateReadInsideAnotherTablesSpanSeesARowAnotherProcessAdded) {
  platform::SetSleepScale(kScale);
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 8);
  DiskDatabaseDriver driver;
  const int32_t session_id = driver.Connect(path, SessionMode::kMultiUser);
  for (const char* name : {"A", "B"}) {
    testing::TableShape t;
    t.Field("ID", AT::kInteger);
    t.Field("NAME", AT::kString, 20);
    t.Index("PK", "ID", true);
    t.Create(driver.Session(), name);
  }
  driver.Open("a", "A");
  driver.Open("b", "B");
  ASSERT_EQ(driver.Append("b", {"1", "one"}), 0);
  CommandChild child(kScale);
  ASSERT_EQ(child.Ask("db-connect " + path + " multi"), "1");
  ASSERT_EQ(child.Ask("db-open c B"), "ok");
  auto* a = dynamic_cast<TSDBDiskTableData*>(driver.Cursor("a").TableData);
  auto* b = dynamic_cast<TSDBDiskTableData*>(driver.Cursor("b").TableData);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TSDBPageManager& pages = *a->PageManager;
  // B's state found current under B's read lock.
  EXPECT_EQ(driver.Cursor("b").GetRecordCount(), 1);
  // A's read lock held and its span open, as a read of A holds them; B not locked.  Nothing
  // was written since B's read: the span's storage stamp is the one B's state was found under.
  ASSERT_TRUE(a->LockTable(session_id, TSDBTableLockType::kRead, 1, 0));
  {
    TSDBStableSpan span(pages, a);
    for (int rows = 1; rows <= 2; ++rows) {
      SCOPED_TRACE(std::to_string(rows) + " rows before");
      ASSERT_EQ(child.Ask("db-insert c " + std::to_string(rows + 1) + " more"), "0");
      b->ReadTableState(session_id);
      EXPECT_EQ(b->GetRecordManager()->RecordCount(), rows + 1);
    }
  }
  EXPECT_TRUE(a->UnlockTable(session_id, TSDBTableLockType::kRead, false));
  EXPECT_EQ(driver.Cursor("b").GetRecordCount(), 3);
  platform::SetSleepScale(1.0);
}

}  // namespace
}  // namespace sdb
