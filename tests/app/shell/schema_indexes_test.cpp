// Labels: shell datafile multiuser
// A data file made before invoice1's INV_REF index: the start-up's catch-up adds it (and only
// the schema's plain indexes), the credit notes' search by INV_REF answers the same rows with
// it as without, and a table another process has open is left as it is at once, without an
// error and without a sleep.
#include "app/shell/schema_indexes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/app_tables.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/platform/lock_waits.h"
#include "engine/platform/timing.h"
#include "tests/app/shell/temp_data_folder.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app::testing {
namespace {

constexpr char kRefIndex[] = "invoice1.invoice1_INV_REF";

class SchemaIndexesTest : public TDataFolderTest {
 protected:
  SchemaIndexesTest() {
    database_.SetDatabaseName("d_test");
    database_.SetDatabaseFileName(data_.DatabaseFile());
    database_.MultiUser = true;
    database_.Open();
  }
  ~SchemaIndexesTest() override { owner_.FreeComponents(); }

  void Exec(const std::string& sql) {
    TSDBQuery& query = owner_.Create<TSDBQuery>();
    query.SetDatabaseName("d_test");
    query.SetSQL(sql);
    query.ExecSQL();
  }
  // The index names of `table` as the file holds them, sorted.
  std::vector<std::string> Indexes(const std::string& name) {
    TSDBTable& table = owner_.Create<TSDBTable>();
    table.SetDatabaseName("d_test");
    table.SetTableName(name);
    table.Open();
    table.UpdateIndexDefs();
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.IndexDefs().Count(); ++i)
      names.push_back(table.IndexDefs().Items(i).Name);
    table.Close();
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Has(const std::string& table, const std::string& index) {
    const std::vector<std::string> names = Indexes(table);
    return std::find(names.begin(), names.end(), index) != names.end();
  }
  // What the credit notes' search finds for `ref`: the lines' INV_NO and AUTO, sorted.
  std::string LinesAgainst(const std::string& ref) {
    TSDBQuery& query = owner_.Create<TSDBQuery>();
    query.SetDatabaseName("d_test");
    query.SetSQL(
        " select inv_no, auto, pro_qty, unit_price, discount from invoice1 "
        " where inv_ref =:p_inv_ref ");
    query.ParamByName("p_inv_ref").SetAsString(ref);
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next())
      rows.push_back(query.FieldByName("INV_NO").AsString() + "#" +
                     query.FieldByName("AUTO").AsString());
    query.Close();
    std::sort(rows.begin(), rows.end());
    std::string text;
    for (const std::string& row : rows) text += row + " ";
    return text;
  }
  // The file as one made before the index: its lines without it.
  void DropRefIndex() { Exec("drop index invoice1.invoice1_INV_REF"); }

  TSDBComponentOwner owner_;
  TSDBDatabase& database_ = owner_.Create<TSDBDatabase>();
};

TEST_F(SchemaIndexesTest, AFileMadeBeforeTheIndexGetsItAndTheSearchAnswersTheSame) {
  ASSERT_TRUE(Has("invoice1", "invoice1_INV_REF"));  // a new file has it
  DropRefIndex();
  ASSERT_FALSE(Has("invoice1", "invoice1_INV_REF"));
  // Sales lines without INV_REF among credit-note lines against invoices whose numbers share
  // a beginning or differ only in letter case.
  for (int i = 0; i < 300; ++i)
    Exec("insert into invoice1 (inv_no, pro_no, pro_qty) values ('SALV2000" +
         std::to_string(100 + i % 50) + "', 'P1', 1)");
  for (const char* ref : {"SALV2000001", "SALV2000011", "SALV200000", "salv2000001", "SALV2000001",
                          "SALV2000002", "SALV2000001"})
    Exec(std::string("insert into invoice1 (inv_no, inv_ref, pro_no, pro_qty) values "
                     "('SALV2000900', '") +
         ref + "', 'P1', -1)");
  const std::vector<std::string> refs = {"SALV2000001", "SALV2000011", "SALV200000", "salv2000001",
                                         "SALV2000002", "SALV2000003", "SALV2",      "",
                                         "SALV20000011"};
  std::vector<std::string> scanned;
  for (const std::string& ref : refs) scanned.push_back(LinesAgainst(ref));
  EXPECT_NE(scanned[0], "");

  const TSchemaIndexesOutcome outcome = AddMissingPlainIndexes(database_);
  EXPECT_EQ(outcome.Added, std::vector<std::string>{kRefIndex});
  EXPECT_TRUE(outcome.Skipped.empty()) << outcome.Skipped.front();
  EXPECT_TRUE(Has("invoice1", "invoice1_INV_REF"));
  for (size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(refs[i]);
    EXPECT_EQ(LinesAgainst(refs[i]), scanned[i]);
  }
  // Once there, nothing more to do.
  const TSchemaIndexesOutcome again = AddMissingPlainIndexes(database_);
  EXPECT_TRUE(again.Added.empty());
  EXPECT_TRUE(again.Skipped.empty());
}

// A unique index could refuse rows an older file holds: only plain ones are caught up.
TEST_F(SchemaIndexesTest, OnlyPlainIndexesAreAdded) {
  DropRefIndex();
  Exec("drop index invoice1.invoice1_AUTO");
  Exec("drop index order1.order1_PRO_NO");
  const TSchemaIndexesOutcome outcome = AddMissingPlainIndexes(database_);
  EXPECT_EQ(outcome.Added, (std::vector<std::string>{kRefIndex, "order1.order1_PRO_NO"}));
  EXPECT_FALSE(Has("invoice1", "invoice1_AUTO"));
  EXPECT_TRUE(Has("order1", "order1_PRO_NO"));
}

// An index over the column under another name serves as well; none is added beside it.
TEST_F(SchemaIndexesTest, AnIndexOverTheColumnUnderAnotherNameCounts) {
  DropRefIndex();
  Exec("create index credited on invoice1 (inv_ref)");
  const TSchemaIndexesOutcome outcome = AddMissingPlainIndexes(database_);
  EXPECT_TRUE(outcome.Added.empty());
  EXPECT_FALSE(Has("invoice1", "invoice1_INV_REF"));
}

TEST_F(SchemaIndexesTest, ATableAnotherWorkstationHasOpenIsLeftAloneAtOnce) {
  DropRefIndex();
  sdb::testing::CommandChild other(1);
  ASSERT_NE(other.Ask("db-connect " + data_.DatabaseFile() + " multi").rfind("error", 0), 0u);
  ASSERT_EQ(other.Ask("db-open c invoice1"), "ok");
  platform::ResetLockWaits();
  TSchemaIndexesOutcome outcome;
  ASSERT_NO_THROW(outcome = AddMissingPlainIndexes(database_));
  EXPECT_TRUE(outcome.Added.empty());
  ASSERT_EQ(outcome.Skipped.size(), 1u);
  EXPECT_EQ(outcome.Skipped[0].rfind(kRefIndex, 0), 0u) << outcome.Skipped[0];
  // One refused try and no sleep: the start-up never waits for the other workstation.
  uint64_t slept_ms = 0;
  for (const platform::LockWaitTally& tally : platform::LockWaitTallies())
    slept_ms += tally.SleptMs;
  EXPECT_EQ(slept_ms, 0u) << platform::LockWaitReport();
  EXPECT_FALSE(Has("invoice1", "invoice1_INV_REF"));
  // The other workstation still works on its table.
  EXPECT_EQ(other.Ask("db-move c first").rfind("error", 0), std::string::npos);

  // Once it has closed the table, the next start-up adds the index.
  ASSERT_EQ(other.Ask("db-close c"), "ok");
  const TSchemaIndexesOutcome later = AddMissingPlainIndexes(database_);
  EXPECT_EQ(later.Added, std::vector<std::string>{kRefIndex});
  EXPECT_TRUE(Has("invoice1", "invoice1_INV_REF"));
}

}  // namespace
}  // namespace sdb::app::testing
