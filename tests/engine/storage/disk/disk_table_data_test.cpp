// Labels: diskdb
// Disk tables through the local session and cursor in one process: creation, opening, reading
// back after a reopen, the state block, the table operations and their errors, and changes with
// large values that a rollback or a refusal must leave as they were.
#include "engine/storage/disk/disk_table_data.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/internal_file.h"
#include "engine/storage/pages/byte_order.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "tests/engine/access/access_test_engine.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_database_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CodeOf;
using testing::DiskDatabaseDriver;
using testing::SessionMode;

constexpr int32_t kId = 0, kName = 1, kQty = 2, kNote = 3, kMemo = 4;

// Table T: ID INTEGER (unique index PK), NAME STRING(20) (index BYNAME), QTY INTEGER,
// NOTE BLOB and MEMO MEMO with the given compression algorithms.
void CreateTableT(TSDBLocalSession& session, const std::string& name = "T",
                  uint8_t note_algorithm = kCompAlgZlib, uint8_t memo_algorithm = kCompAlgBzip) {
  TSDBFieldDefs fields;
  access_test::AddField(fields, "ID", AT::kInteger);
  access_test::AddField(fields, "NAME", AT::kString, 20);
  access_test::AddField(fields, "QTY", AT::kInteger);
  TSDBFieldDef* note = access_test::AddField(fields, "NOTE", AT::kBlob);
  note->BlobCompressionAlgorithm = note_algorithm;
  note->BlobCompressionMode = note_algorithm == kCompAlgNone ? 0 : 5;
  note->BlobBlockSize = 512;
  TSDBFieldDef* memo = access_test::AddField(fields, "MEMO", AT::kMemo);
  memo->BlobCompressionAlgorithm = memo_algorithm;
  memo->BlobCompressionMode = memo_algorithm == kCompAlgNone ? 0 : 3;
  memo->BlobBlockSize = 1000;
  TSDBIndexDefs indexes;
  access_test::AddIndex(indexes, "PK", {"ID"}, true);
  access_test::AddIndex(indexes, "BYNAME", {"NAME"}, false);
  TSDBConstraintDefs constraints;
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    IndexDefToConstraints(*indexes.GetItem(i), constraints);
  access_test::CreateTestTable(session, name, fields, &indexes, &constraints);
}

// A long text that compresses and spans several pages.
std::string LongText(int seed, size_t size) {
  std::string text;
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    text += "word" + std::to_string(x % 97) + " ";
  }
  text.resize(size);
  return text;
}

class DiskTableDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSleepScale(0.0001);
    testing::CreateDiskDatabase(path_, 8);
  }
  void TearDown() override { platform::SetSleepScale(1.0); }

  TSDBDiskDatabaseData& Database(DiskDatabaseDriver& driver) {
    return dynamic_cast<TSDBDiskDatabaseData&>(*driver.Session().GetDatabase());
  }
  // Pages marked used in the file's free-space map.
  std::set<int32_t> UsedPages(DiskDatabaseDriver& driver) {
    TSDBDiskPageManager& pages = Database(driver).DiskPages();
    std::set<int32_t> used;
    const int32_t count = pages.GetPageCount();
    for (int32_t p = 0; p < count; ++p)
      if (pages.FreeSpaceManager().IsPageUsed(p)) used.insert(p);
    return used;
  }
  // Every record of the cursor's table in storage order.
  std::vector<std::string> Rows(DiskDatabaseDriver& driver, const std::string& cursor) {
    std::vector<std::string> rows;
    driver.Cursor(cursor).First();
    for (;;) {
      const std::string row = driver.Move(cursor, grmNext);
      if (row.rfind("rec ", 0) != 0) break;
      rows.push_back(row.substr(4));
    }
    return rows;
  }
  // The IDs in the order of index `index`.
  std::vector<std::string> IndexOrder(DiskDatabaseDriver& driver, const std::string& cursor,
                                      const std::string& index) {
    TSDBLocalCursor& c = driver.Cursor(cursor);
    c.SetIndexName(index);
    std::vector<std::string> ids;
    c.First();
    while (c.GetRecord(grmNext) == grrRecord) ids.push_back(driver.Field(cursor, kId));
    c.SetIndexName("");
    return ids;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_F(DiskTableDataTest, RowsIndexesLargeValuesAndCountersSurviveAReopen) {
  const std::string big = LongText(1, 20000);
  {
    DiskDatabaseDriver driver;
    driver.Connect(path_, SessionMode::kMultiUser);
    CreateTableT(driver.Session());
    driver.Open("c", "T");
    EXPECT_EQ(driver.Append("c", {"3", "cherry", "30", "small note", ""}), 0);
    EXPECT_EQ(driver.Append("c", {"1", "banana", "10", big, "memo one"}), 0);
    EXPECT_EQ(driver.Append("c", {"2", "apple", "20", "", big}), 0);
    EXPECT_EQ(driver.Cursor("c").GetRecordCount(), 3);
  }
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kMultiUser);
  driver.Open("c", "T");
  EXPECT_EQ(driver.Cursor("c").GetRecordCount(), 3);
  EXPECT_EQ(Rows(driver, "c"),
            (std::vector<std::string>{"3|cherry|30|small note|<null>",
                                      "1|banana|10|" + big + "|memo one",
                                      "2|apple|20|<null>|" + big}));
  EXPECT_EQ(IndexOrder(driver, "c", "PK"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(IndexOrder(driver, "c", "BYNAME"), (std::vector<std::string>{"2", "1", "3"}));
}

}  // namespace
}  // namespace sdb
