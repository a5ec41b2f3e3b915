// Labels: diskdb
// Disk tables through the local session and cursor in one process: creation, opening, reading
// back after a reopen, the state block, the table operations and their errors, and changes with
// large values that a rollback or a refusal must leave as they were.
#include "engine/storage/disk/disk_table_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/internal_file.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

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
                  TSDBCompressionAlgorithm note_algorithm = kCompAlgZlib,
                  TSDBCompressionAlgorithm memo_algorithm = kCompAlgBzip) {
  testing::TableShape t;
  t.Field("ID", AT::kInteger);
  t.Field("NAME", AT::kString, 20);
  t.Field("QTY", AT::kInteger);
  t.Field("NOTE", AT::kBlob, 0, note_algorithm).BlobBlockSize = 512;
  t.Field("MEMO", AT::kMemo, 0, memo_algorithm);
  t.Index("PK", "ID", true);
  t.Index("BYNAME", "NAME", false);
  t.Create(session, name);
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

// The state file of a table with three fields: the counter count, three 8-byte counters, the
// change counter and the record count (4 + 24 + 4 + 4 bytes).
TEST_F(DiskTableDataTest, TheStateBlockOfAThreeFieldTable) {
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kSingleUser);
  testing::TableShape shape;
  shape.Field("N", AT::kAutoIncInteger);
  shape.Field("A", AT::kString, 8);
  shape.Field("B", AT::kInteger);
  shape.Create(driver.Session(), "S");
  driver.Open("s", "S");
  for (const char* text : {"x", "y"}) EXPECT_EQ(driver.Append("s", {"", text, "7"}), 0);
  EXPECT_EQ(driver.Cursor("s").GetLastAutoincValue(0), 2);

  auto* table = dynamic_cast<TSDBDiskTableData*>(driver.Cursor("s").TableData);
  ASSERT_NE(table, nullptr);
  TSDBInternalDBTransactedAccessFile state(Database(driver).DiskPages(), ptTableMostUpdated);
  state.OpenFile(table->StateFilePage());
  ASSERT_EQ(state.GetUncompressedSize(0), table_state::BlockSize(3));
  std::vector<uint8_t> block(36);
  state.ReadFile(0, block.data(), 36);
  EXPECT_EQ(LoadLE<int32_t>(block.data()), 3);
  EXPECT_EQ(LoadLE<int64_t>(block.data() + 4), 2);   // the autoincrement field's counter
  EXPECT_EQ(LoadLE<int64_t>(block.data() + 12), 0);
  EXPECT_EQ(LoadLE<int64_t>(block.data() + 20), 0);
  EXPECT_EQ(LoadLE<int32_t>(block.data() + 28), 2);  // change counter: two inserts
  EXPECT_EQ(LoadLE<int32_t>(block.data() + 32), 2);  // record count
}

TEST_F(DiskTableDataTest, TableOperationsAndTheirErrors) {
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kMultiUser);
  const std::set<int32_t> empty_database = UsedPages(driver);
  CreateTableT(driver.Session());
  const std::set<int32_t> with_table = UsedPages(driver);
  EXPECT_GT(with_table.size(), empty_database.size());

  // A table of a name the list has: 30395, and nothing of the attempt stays in the file.
  {
    TSDBLocalCursor creator;
    creator.Session = &driver.Session();
    creator.TableName = "t";
    TSDBTableData* table = Database(driver).CreateTableData(&creator);
    testing::TableShape shape;
    shape.Field("X", AT::kInteger);
    shape.Index("PX", "X", true);
    EXPECT_EQ(CodeOf([&] {
                table->CreateTable(&creator, &shape.fields, &shape.indexes, &shape.constraints);
              }),
              ErrNumber(Err::kTableListNameExists));
    EXPECT_EQ(UsedPages(driver), with_table);
    EXPECT_EQ(CodeOf([&] { table->CreateTable(&creator, nullptr, nullptr, nullptr); }),
              ErrNumber(Err::kDiskCreateNoFields));
    ASSERT_TRUE(dynamic_cast<TSDBDiskTableData*>(table)->FreeIfUnused());
  }

  driver.Open("a", "T");
  EXPECT_EQ(driver.Append("a", {"1", "one", "1", "n1", "m1"}), 0);
  EXPECT_EQ(driver.Append("a", {"2", "two", "2", "", ""}), 0);
  // Another cursor of the process has it open: no exclusive open, no drop.
  TSDBLocalCursor other;
  other.Session = &driver.Session();
  other.TableName = "T";
  other.Exclusive = true;
  EXPECT_EQ(CodeOf([&] { other.OpenTable(nullptr, nullptr, nullptr); }),
            ErrNumber(Err::kOpenExclusiveInProcess));
  other.Exclusive = false;
  EXPECT_EQ(CodeOf([&] { other.DeleteTable(); }), ErrNumber(Err::kDeleteTableInUse));
  EXPECT_EQ(CodeOf([&] { other.EmptyTable(); }), ErrNumber(Err::kOpenExclusiveInProcess));
  EXPECT_EQ(CodeOf([&] { other.RenameTable("U"); }), ErrNumber(Err::kRenameTableInUse));
  EXPECT_EQ(driver.Cursor("a").GetRecordCount(), 2);  // the table is as it was

  // Indexes and fields change with the table open in this process only.
  TSDBIndexDef by_qty;
  by_qty.Name = "BYQTY";
  by_qty.SetColumns({"QTY"}, {"DESC"}, {"CASE"});
  driver.Cursor("a").AddIndex(by_qty);
  driver.Cursor("a").DeleteIndex("BYNAME");
  driver.Cursor("a").RenameField("QTY", "AMOUNT");
  driver.Close("a");

  other.RenameTable("U");
  EXPECT_FALSE(driver.Session().TableExists("T"));
  EXPECT_EQ(CodeOf([&] { other.RenameTable("U"); }), ErrNumber(Err::kTableExists));
  driver.Open("u", "U");
  EXPECT_EQ(IndexOrder(driver, "u", "BYQTY"), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(driver.Cursor("u").IndexDefs->GetDefByName("BYNAME"), nullptr);
  EXPECT_EQ(driver.Cursor("u").FieldDefs->GetItem(kQty)->Name, "AMOUNT");
  EXPECT_EQ(Rows(driver, "u"),
            (std::vector<std::string>{"1|one|1|n1|m1", "2|two|2|<null>|<null>"}));
  driver.Close("u");

  // Emptying frees the records, their values and the index keys; the counters start again.
  other.EmptyTable();
  driver.Open("u", "U");
  EXPECT_EQ(driver.Cursor("u").GetRecordCount(), 0);
  EXPECT_EQ(Rows(driver, "u"), std::vector<std::string>{});
  EXPECT_EQ(driver.Append("u", {"1", "again", "5", "", ""}), 0);
  EXPECT_EQ(IndexOrder(driver, "u", "PK"), std::vector<std::string>{"1"});
  driver.Close("u");

  // Dropping gives every page of the table back.
  other.DeleteTable();
  EXPECT_FALSE(driver.Session().TableExists("U"));
  EXPECT_EQ(UsedPages(driver), empty_database);
  EXPECT_EQ(CodeOf([&] { other.DeleteTable(); }), ErrNumber(Err::kDeleteTableNotFound));
}

// A transaction that inserts, updates and deletes records with large values, rolled back:
// records, index entries, values and the file's used pages are as before.
TEST_F(DiskTableDataTest, ARolledBackTransactionWithLargeValuesLeavesEverythingAsBefore) {
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kMultiUser);
  CreateTableT(driver.Session());
  driver.Open("c", "T");
  EXPECT_EQ(driver.Append("c", {"1", "one", "1", LongText(1, 9000), "short"}), 0);
  EXPECT_EQ(driver.Append("c", {"2", "two", "2", "tiny", LongText(2, 7000)}), 0);
  const std::vector<std::string> rows = Rows(driver, "c");
  const std::set<int32_t> used = UsedPages(driver);

  driver.Session().StartTransaction();
  EXPECT_EQ(driver.Append("c", {"3", "three", "3", LongText(3, 30000), LongText(4, 5000)}), 0);
  ASSERT_TRUE(driver.Find("c", kId, "1"));
  ASSERT_EQ(driver.Edit("c"), 0);
  driver.WriteBlob("c", kNote, LongText(5, 12000), false);
  driver.Set("c", kName, "ONE");
  ASSERT_EQ(driver.Post("c", false), 0);
  ASSERT_TRUE(driver.Find("c", kId, "2"));
  ASSERT_EQ(driver.Delete("c"), 0);
  EXPECT_EQ(driver.Cursor("c").GetRecordCount(), 2);
  driver.Session().Rollback();

  EXPECT_EQ(Rows(driver, "c"), rows);
  EXPECT_EQ(driver.Cursor("c").GetRecordCount(), 2);
  EXPECT_EQ(IndexOrder(driver, "c", "PK"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(IndexOrder(driver, "c", "BYNAME"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(UsedPages(driver), used);
  driver.Close("c");
  DiskDatabaseDriver again;
  again.Connect(path_, SessionMode::kMultiUser);
  again.Open("c", "T");
  EXPECT_EQ(Rows(again, "c"), rows);
}

// Update and delete of a record that is gone answer false before touching large values: the
// values of the other records, and the used pages, stay as they were.
TEST_F(DiskTableDataTest, ChangesOfARecordThatIsGoneLeaveTheLargeValuesAlone) {
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kSingleUser);
  CreateTableT(driver.Session());
  driver.Open("c", "T");
  driver.Open("stale", "T");
  EXPECT_EQ(driver.Append("c", {"1", "one", "1", "first value", ""}), 0);
  EXPECT_EQ(driver.Append("c", {"2", "two", "2", "second value", ""}), 0);
  ASSERT_TRUE(driver.Find("stale", kId, "1"));
  ASSERT_TRUE(driver.Find("c", kId, "1"));
  ASSERT_EQ(driver.Delete("c"), 0);
  const std::set<int32_t> used = UsedPages(driver);

  TSDBLocalCursor& stale = driver.Cursor("stale");
  TSDBTableData& table = *stale.TableData;
  driver.WriteBlob("stale", kNote, "a new value", false);
  EXPECT_FALSE(table.UpdateRecord(&stale));
  EXPECT_FALSE(table.DeleteRecord(&stale));
  EXPECT_EQ(UsedPages(driver), used);
  EXPECT_EQ(Rows(driver, "c"), std::vector<std::string>{"2|two|2|second value|<null>"});
  driver.Cursor("stale").Cancel(false);
}

// Every compression algorithm of large values, small and large values, written and read back.
TEST_F(DiskTableDataTest, LargeValuesOfEveryCompressionAlgorithm) {
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kSingleUser);
  const uint8_t algorithms[] = {0, 1, 2, 3};
  for (uint8_t algorithm : algorithms) {
    const std::string name = "T" + std::to_string(algorithm);
    const auto typed = static_cast<TSDBCompressionAlgorithm>(algorithm);
    CreateTableT(driver.Session(), name, typed, typed);
    driver.Open(name, name);
    EXPECT_EQ(driver.Append(name, {"1", "a", "1", LongText(algorithm, 100), LongText(9, 50000)}),
              0);
    EXPECT_EQ(driver.Append(name, {"2", "b", "2", LongText(7, 6000), ""}), 0);
  }
  driver.Disconnect();
  driver.Connect(path_, SessionMode::kSingleUser);
  for (uint8_t algorithm : algorithms) {
    const std::string name = "T" + std::to_string(algorithm);
    driver.Open(name, name);
    EXPECT_EQ(Rows(driver, name),
              (std::vector<std::string>{"1|a|1|" + LongText(algorithm, 100) + "|" +
                                            LongText(9, 50000),
                                        "2|b|2|" + LongText(7, 6000) + "|<null>"}))
        << name;
  }
}

// Random inserts, updates and deletes with large values of random sizes, in and out of
// transactions that commit or roll back, by one session while another session of the process
// reads: both see what a map of the committed records (and the writer its own pending ones)
// says, in storage order and in index order, and so does a new process view of the file.
TEST_F(DiskTableDataTest, RandomChangesAgreeWithAReference) {
  using Records = std::map<int, std::string>;  // ID -> the record's text
  DiskDatabaseDriver writer, reader;
  writer.Connect(path_, SessionMode::kMultiUser);
  reader.Connect(path_, SessionMode::kMultiUser);
  CreateTableT(writer.Session());
  writer.Open("w", "T");
  reader.Open("r", "T");
  Records committed, pending;
  std::mt19937 random(20240611);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto value = [&](int id) {
    const size_t sizes[] = {0, 20, 600, 3000, 5000, 20000};
    return LongText(id * 31 + pick(1000), sizes[pick(6)]);
  };
  auto text = [](int id, const std::string& name, int qty, const std::string& note) {
    return std::to_string(id) + "|" + name + "|" + std::to_string(qty) + "|" +
           (note.empty() ? "<null>" : note) + "|<null>";
  };
  auto sorted = [](const Records& rows) {
    std::vector<std::string> ids;
    for (const auto& [id, row] : rows) ids.push_back(std::to_string(id));
    return ids;
  };
  // A record's text with its large values as size and hash, so that failures stay readable.
  auto digest = [](const std::string& row) {
    const size_t values = row.find('|', row.find('|', row.find('|') + 1) + 1);
    const std::string rest = row.substr(values + 1);
    return row.substr(0, values) + "|" + std::to_string(rest.size()) + ":" +
           std::to_string(std::hash<std::string>()(rest) % 100000);
  };
  auto as_set = [&](const std::vector<std::string>& rows) {
    std::multiset<std::string> set;
    for (const std::string& row : rows) set.insert(digest(row));
    return set;
  };
  auto expect_rows = [&](DiskDatabaseDriver& driver, const std::string& cursor, const Records& rows,
                         int step) {
    std::multiset<std::string> want;
    for (const auto& [id, row] : rows) want.insert(digest(row));
    EXPECT_EQ(as_set(Rows(driver, cursor)), want) << "step " << step;
    EXPECT_EQ(IndexOrder(driver, cursor, "PK"), sorted(rows)) << "step " << step;
    EXPECT_EQ(driver.Cursor(cursor).GetRecordCount(), static_cast<int64_t>(rows.size()));
  };
  int next_id = 1;
  for (int step = 0; step < 150; ++step) {
    const bool in_transaction = writer.Session().InTransaction;
    if (!in_transaction && pick(4) == 0) writer.Session().StartTransaction();
    const int op = pending.empty() ? 0 : pick(3);
    if (op == 0) {
      const int id = next_id++;
      const std::string name = "n" + std::to_string(pick(50)), note = value(id);
      const int qty = pick(100);
      ASSERT_EQ(writer.Append("w", {std::to_string(id), name, std::to_string(qty), note, ""}), 0);
      pending[id] = text(id, name, qty, note);
    } else {
      auto it = pending.begin();
      std::advance(it, pick(static_cast<int>(pending.size())));
      const int id = it->first;
      ASSERT_TRUE(writer.Find("w", kId, std::to_string(id))) << "step " << step;
      if (op == 1) {
        ASSERT_EQ(writer.Edit("w"), 0);
        const std::string note = value(id);
        const int qty = pick(100);
        writer.Set("w", kQty, std::to_string(qty));
        writer.WriteBlob("w", kNote, note, false);
        ASSERT_EQ(writer.Post("w", false), 0);
        pending[id] = text(id, writer.Field("w", kName), qty, note);
      } else {
        ASSERT_EQ(writer.Delete("w"), 0);
        pending.erase(id);
      }
    }
    if (writer.Session().InTransaction) {
      if (pick(5) == 0) {
        writer.Session().Commit(false);
        committed = pending;
      } else if (pick(5) == 0) {
        writer.Session().Rollback();
        pending = committed;
      }
    } else {
      committed = pending;
    }
    if (step % 10 == 0) {
      expect_rows(writer, "w", pending, step);
      if (!writer.Session().InTransaction) expect_rows(reader, "r", committed, step);
    }
  }
  if (writer.Session().InTransaction) writer.Session().Commit(false);
  writer.Disconnect();
  reader.Disconnect();
  DiskDatabaseDriver again;
  again.Connect(path_, SessionMode::kMultiUser);
  again.Open("c", "T");
  expect_rows(again, "c", pending, -1);
}

// A change outside a transaction that fails at any write of the file (of its page allocations
// or of its commit) is dropped whole: a later change of the session commits only itself.  A
// failure after the commit began is taken back from the journal, and the file never needs
// repair.  Only the journal's emptying comes after the commit is whole: its failure costs
// nothing.
TEST_F(DiskTableDataTest, AChangeThatFailedAtAnyWriteIsNotWrittenByTheNextOne) {
  testing::FaultFileSystem faults;
  DiskDatabaseDriver driver;
  TSDBLocalSession::SetDiskDatabaseFactory(
      [&](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(faults); });
  struct Restore {
    ~Restore() { InstallLocalEngines(); }
  } restore;
  const std::vector<std::string> after{"1|one|1|first|<null>", "3|three|3|third|<null>"};
  auto attempt = [&](const testing::FaultPlan& plan) {
    driver.Disconnect();
    std::filesystem::remove(path_);
    testing::CreateDiskDatabase(path_, 4);
    TSDBLocalSession::SetDiskDatabaseFactory(
        [&](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(faults); });
    driver.Connect(path_, SessionMode::kMultiUser);
    CreateTableT(driver.Session());
    driver.Open("c", "T");
    EXPECT_EQ(driver.Append("c", {"1", "one", "1", "first", ""}), 0);
    faults.Arm(plan);
    bool failed = false;
    try {
      driver.Append("c", {"2", "two", "2", LongText(2, 9000), ""});
    } catch (const ESDBException&) {
      failed = true;
    }
    faults.Disarm();
    return failed;
  };
  attempt({testing::FaultKind::kCount});
  const int64_t writes = faults.Count();
  ASSERT_GT(writes, 3);
  const std::vector<std::string> all{"1|one|1|first|<null>",
                                     "2|two|2|" + LongText(2, 9000) + "|<null>",
                                     "3|three|3|third|<null>"};
  for (int64_t k = 1; k <= writes; ++k) {
    const bool failed = attempt({testing::FaultKind::kFail, k, ENOSPC});
    EXPECT_EQ(failed, k < writes) << "write " << k;
    driver.Cancel("c", true);
    EXPECT_EQ(CodeOf([&] { driver.Append("c", {"3", "three", "3", "third", ""}); }), 0)
        << "write " << k;
    const std::vector<std::string>& expected = failed ? after : all;
    EXPECT_EQ(Rows(driver, "c"), expected) << "write " << k;
    driver.Disconnect();
    driver.Connect(path_, SessionMode::kMultiUser);
    EXPECT_FALSE(driver.Session().NeedsRepair);
    driver.Open("c", "T");
    EXPECT_EQ(Rows(driver, "c"), expected) << "write " << k;
    EXPECT_EQ(IndexOrder(driver, "c", "PK").size(), expected.size());
  }
}

}  // namespace
}  // namespace sdb
