// Labels: table
#include "engine/storage/table/base_index_manager.h"

#include <gtest/gtest.h>

#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/storage/table/fake_engine.h"

namespace sdb {
namespace {

using fake_engine::AddField;
using fake_engine::FakeTable;
using fake_engine::FakeCursor;
using AT = TSDBAdvancedFieldType;

// One table seen through two cursors, each in a session of its own, so that tests can tell what
// belongs to a session from what all share.
class IndexManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddField(table_.fields.FieldDefs, "CODE", AT::kString, 8);
    AddField(table_.fields.FieldDefs, "QTY", AT::kInteger);
    table_.Define();
    // The cursors take their record layout from the field definitions, so they are opened after
    // the table is defined.
    for (FakeCursor* c : {&c1_, &c2_}) c->Open(table_.fields.FieldDefs);
    // The two ids must differ: a temporary index records the id of the session that made it as its
    // owner.
    s1_.SessionID = 1;
    s2_.SessionID = 2;
    c1_.Session = &s1_;
    c2_.Session = &s2_;
  }

  // Adds a stored index through the first cursor and returns its id. The name is fixed, so a test
  // calls this at most once.
  int32_t AddByCode(bool unique) {
    TSDBIndexDef def;
    def.Name = "BY_CODE";
    def.SetColumns({"CODE"}, {"ASC"}, {"CASE"});
    def.Unique = unique ? 255 : 0;
    return table_.indexes.AddIndex(&c1_, def);
  }

  // Members are destroyed in reverse order, so the cursors go before the sessions they point to.
  FakeTable table_;
  TSDBBaseSession s1_, s2_;
  FakeCursor c1_, c2_;
};

TEST_F(IndexManagerTest, AddIndexGivesAnIdBuildsAndTakesTheRootPage) {
  const int32_t id = AddByCode(true);
  EXPECT_EQ(id, 1000);
  ASSERT_EQ(table_.indexes.IndexDefs.GetCount(), 1);
  const TSDBIndexDef& def = *table_.indexes.IndexDefs.GetItem(0);
  EXPECT_EQ(def.ObjectID, 1000);
  EXPECT_EQ(def.RootPageNo, 7);
  EXPECT_EQ(table_.builds, 1);
  EXPECT_TRUE(table_.indexes.Indexes.empty());  // the building object is not kept open
  EXPECT_EQ(table_.indexes.FindIndexObject(id), nullptr);
  // GetIndex opens an index object when none is open, whereas FindIndexObject merely looks among
  // the open ones. That is why the lookup above gives null and both agree afterwards.
  EXPECT_NE(table_.indexes.GetIndex(id), nullptr);
  EXPECT_EQ(table_.indexes.Indexes.size(), 1u);
  EXPECT_EQ(table_.indexes.GetIndex(id), table_.indexes.FindIndexObject(id));
}

TEST_F(IndexManagerTest, ReplacedDefinitionsAreNotServedByIndexesOpenedOnTheOldOnes) {
  // Definitions replaced (as when a table's state is read again) may move an index's root: an
  // index object opened on the old definition must not go on using the old root.
  const int32_t id = AddByCode(false);
  // This call matters beyond its check: it leaves an object open on the definition with root 7,
  // the one that must not survive the replacement.
  ASSERT_EQ(table_.indexes.GetIndex(id)->IndexDef->RootPageNo, 7);
  TSDBIndexDefs replaced;
  replaced.Assign(table_.indexes.IndexDefs);
  replaced.GetItem(0)->RootPageNo = 12;
  table_.indexes.AssignIndexDefs(replaced);
  EXPECT_EQ(table_.indexes.GetIndex(id)->IndexDef->RootPageNo, 12);
  // The old object is gone and not kept beside the new one.
  EXPECT_EQ(table_.indexes.Indexes.size(), 1u);
}

TEST_F(IndexManagerTest, AFailedBuildLeavesNoDefinition) {
  // The build throws after AddIndex has been given the definition. The definition must not stay in
  // the list, or the table would name an index that has no tree.
  table_.fail_next_build = true;
  EXPECT_THROW(AddByCode(false), std::runtime_error);
  EXPECT_EQ(table_.indexes.IndexDefs.GetCount(), 0);
}

TEST_F(IndexManagerTest, UnknownIndexRaises20018) {
  try {
    table_.indexes.OpenIndexObject(5);
    // Reached only if nothing was thrown; without it the test would pass silently.
    FAIL();
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.NativeError(), 20018);
  }
}

TEST_F(IndexManagerTest, TemporaryIndexesBelongToTheirSession) {
  const std::vector<std::string> names{"QTY"}, dirs{"ASC"}, cases{"CASE"};
  // No index on QTY exists yet, so this creates one. The same session asking again gets the same
  // id, but the second session gets an index of its own although the columns are equal.
  const int32_t first = table_.indexes.FindOrCreateIndex(&c1_, names, dirs, cases);
  const TSDBIndexDef& def = *table_.indexes.IndexDefs.GetItem(0);
  EXPECT_TRUE(def.Temporary);
  EXPECT_EQ(def.OwnerSessionID, 1);
  EXPECT_EQ(def.Name.rfind("TEMPORARY_INDEX_", 0), 0u);
  EXPECT_EQ(table_.indexes.FindOrCreateIndex(&c1_, names, dirs, cases), first);
  const int32_t second = table_.indexes.FindOrCreateIndex(&c2_, names, dirs, cases);
  EXPECT_NE(second, first);
  EXPECT_EQ(table_.indexes.IndexDefs.GetCount(), 2);
  // A stored index serves every session.
  const int32_t stored = AddByCode(false);
  // The index was added through the first cursor, yet the second session is given it and no
  // temporary one is made.
  EXPECT_EQ(table_.indexes.FindOrCreateIndex(&c2_, {"CODE"}, {"ASC"}, {"CASE"}), stored);
}

TEST_F(IndexManagerTest, TemporaryIndexesGetDistinctNames) {
  for (int i = 0; i < 20; ++i)
    table_.indexes.CreateTemporaryIndex(&c1_, {"QTY"}, {"ASC"}, {"CASE"});
  for (int i = 0; i < 20; ++i) {
    const std::string& name = table_.indexes.IndexDefs.GetItem(i)->Name;
    EXPECT_EQ(name.rfind("TEMPORARY_INDEX_", 0), 0u);
    // Searching by name must lead back to position i. If two indexes shared a name, the search
    // would give one position for both and fail for the other.
    EXPECT_EQ(table_.indexes.IndexDefs.IndexOfName(name), i);
  }
}

TEST_F(IndexManagerTest, TemporaryIndexesAreRebuiltOnlyWhenStale) {
  table_.indexes.CreateTemporaryIndex(&c1_, {"QTY"}, {"ASC"}, {"CASE"});
  // The index was built a moment ago and no record has changed since, so nothing is rebuilt.
  table_.indexes.RefreshTemporaryIndexes(&c1_);
  EXPECT_EQ(table_.rebuilds, 0);
  std::vector<uint8_t> record(static_cast<size_t>(c1_.RecordBufferSize), 0xFF);
  // Storing straight into the records skips the index's key upkeep, which leaves the index out of
  // date.
  table_.Store(record.data());  // the records changed behind the index
  // A rebuild reads through a cursor of the table; that must not start another rebuild.
  table_.on_rebuild = [&](TSDBCursor* c) { table_.indexes.RefreshTemporaryIndexes(c); };
  table_.indexes.RefreshTemporaryIndexes(&c1_);
  EXPECT_EQ(table_.rebuilds, 1);
  // The mark that holds off nested refreshes is cleared once the rebuild ends.
  EXPECT_FALSE(table_.indexes.Rebuilding());
  table_.indexes.RefreshTemporaryIndexes(&c1_);
  EXPECT_EQ(table_.rebuilds, 1);

  table_.Store(record.data());
  // Stored again, the records make the index stale once more, and now the rebuild fails. The mark
  // must be cleared on this way out too; left set, it would make later refreshes look like nested
  // ones.
  table_.on_rebuild = [](TSDBCursor*) { throw std::runtime_error("rebuild failed"); };
  EXPECT_THROW(table_.indexes.RefreshTemporaryIndexes(&c1_), std::runtime_error);
  EXPECT_FALSE(table_.indexes.Rebuilding());
}

TEST_F(IndexManagerTest, KeyMaintenanceReachesEveryIndexAndRaisesItsStamp) {
  AddByCode(true);
  table_.indexes.CreateTemporaryIndex(&c1_, {"QTY"}, {"ASC"}, {"CASE"});
  const int32_t version = table_.indexes.IndexDefs.GetItem(0)->Version;
  table_.indexes.InsertKeys(&c1_);
  // Two counts from one call: the unique stored index and the temporary one each receive the key.
  EXPECT_EQ(table_.inserts, 2);
  EXPECT_EQ(table_.indexes.IndexDefs.GetItem(0)->Version, version + 1);
  // The build put the root at page 7. An insert may move it, and the definition has to follow,
  // since an index opened later starts from the page recorded there.
  EXPECT_EQ(table_.indexes.IndexDefs.GetItem(0)->RootPageNo, 8);  // the root moved
  table_.indexes.UpdateKeys(&c1_);
  EXPECT_EQ(table_.updates, 2);
  EXPECT_EQ(table_.indexes.IndexDefs.GetItem(0)->Version, version + 2);

  // Deleting a record that is already gone changes nothing.
  c1_.RecordID = {55, 0};
  table_.indexes.DeleteKeys(&c1_);
  EXPECT_EQ(table_.deletes, 0);
  std::vector<uint8_t> record(static_cast<size_t>(c1_.RecordBufferSize), 0xFF);
  // Now the cursor names a record that exists, so both indexes are asked to delete its key.
  c1_.RecordID = table_.Store(record.data());
  table_.indexes.DeleteKeys(&c1_);
  EXPECT_EQ(table_.deletes, 2);
}

TEST_F(IndexManagerTest, ReadsByIndexStartFromTheCurrentRecord) {
  const int32_t id = AddByCode(false);
  TSDBGetRecordRequest request;
  request.IndexID = id;
  request.Mode = grmNext;
  request.Buffer = c1_.RecordBuffer;
  request.RecordID = {3, 0};  // no such record: gone since the cursor read it
  // The move is still the index's, which goes on from the key the buffer holds (this fake
  // index knows no place for a record it does not hold).
  table_.indexes.GetRecordByIndex(1, request, nullptr, 0);
  EXPECT_EQ(table_.index_reads, 1);
  EXPECT_EQ(request.Result, grrNotFound);
  // The request keeps its record id when no record is found, so the caller does not lose its
  // place.
  EXPECT_EQ(request.RecordID, (TSDBRecordID{3, 0}));

  request.BOF = true;  // from BOF nothing is read first
  table_.indexes.GetRecordByIndex(1, request, nullptr, 0);
  EXPECT_EQ(table_.index_reads, 2);
  EXPECT_EQ(request.Result, grrEOF);
}

TEST_F(IndexManagerTest, DropEmptyAndRename) {
  const int32_t id = AddByCode(false);
  // The lower-case name still matches the column CODE, so field names are compared without regard
  // to case.
  table_.indexes.RenameFieldInIndexes("code", "ITEM_CODE");
  EXPECT_EQ(table_.indexes.IndexDefs.GetItem(0)->Columns[0].FieldName, "ITEM_CODE");
  // Emptying reaches the index and also closes its open object, while the definition stays until
  // DropIndex removes it.
  table_.indexes.EmptyAllIndexes(1);
  EXPECT_EQ(table_.empties, 1);
  EXPECT_TRUE(table_.indexes.Indexes.empty());
  table_.indexes.DropIndex(1, id);
  EXPECT_EQ(table_.drops, 1);
  EXPECT_EQ(table_.indexes.IndexDefs.GetCount(), 0);
}

}  // namespace
}  // namespace sdb
