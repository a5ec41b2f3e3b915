// Labels: memengine
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/memtemp/memory_database_data.h"
#include "engine/storage/memtemp/memory_record_manager.h"
#include "engine/storage/memtemp/memory_table_data.h"
#include "engine/storage/memtemp/temporary_database_data.h"
#include "engine/storage/memtemp/temporary_record_manager.h"
#include "memtemp_test_util.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using memtemp_test::AddField;
using memtemp_test::GetInt;
using memtemp_test::GetText;
using memtemp_test::ReadBlob;
using memtemp_test::SetInt;
using memtemp_test::SetText;
using memtemp_test::TableCursor;
using memtemp_test::Walk;
using memtemp_test::WriteBlob;
using testing::CodeOf;
using AT = TSDBAdvancedFieldType;

// --- Record manager ------------------------------------------------------------------------------

class MemoryRecordsTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 8;
  TSDBMemoryRecordManager records_{kSize, 4};

  int32_t Insert(int32_t value) {
    uint8_t buffer[kSize] = {};
    std::memcpy(buffer, &value, 4);
    TSDBRecordID id;
    EXPECT_TRUE(records_.InsertRecord(0, buffer, id));
    EXPECT_EQ(id.RecordNo, 0);
    return id.PageNo;
  }
  bool Delete(int32_t id) { return records_.DeleteRecord(0, {id, 0}); }
  // Result and id of one request.
  std::pair<TSDBGetRecordResult, int32_t> Get(TSDBGetRecordMode mode, int32_t id, bool bof = false,
                                              bool eof = false) {
    uint8_t buffer[kSize] = {};
    TSDBGetRecordRequest request;
    request.Mode = mode;
    request.RecordID = {id, 0};
    request.BOF = bof;
    request.EOF_ = eof;
    request.Buffer = buffer;
    records_.GetRecord(0, request);
    return {request.Result, request.RecordID.PageNo};
  }
};

TEST_F(MemoryRecordsTest, NewRecordsGoAboveTheHighestAndReuseOnlyAFreedHighestSlot) {
  struct Case {
    std::vector<int32_t> deletes;
    int32_t next_id;
  };
  const Case cases[] = {
      {{9}, 9},         // the highest slot is handed out again
      {{4}, 10},        // a hole below the highest is never reused
      {{8, 9}, 8},      // the highest moves down past several deleted slots
      {{0, 1, 2}, 10},  // the lowest moves up
  };
  for (const Case& c : cases) {
    records_.DeleteAllRecords(0);
    for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(Insert(i), i);
    for (const int32_t id : c.deletes) ASSERT_TRUE(Delete(id));
    EXPECT_EQ(Insert(99), c.next_id);
  }
  // Deleting everything one by one starts over at slot 0; the no-deletions flag stays off.
  records_.DeleteAllRecords(0);
  for (int32_t i = 0; i < 5; ++i) Insert(i);
  for (int32_t i = 4; i >= 0; --i) ASSERT_TRUE(Delete(i));
  EXPECT_EQ(records_.LowestID(), 0);
  EXPECT_EQ(records_.HighestID(), 0);
  EXPECT_EQ(Insert(1), 0);
  records_.DeleteAllRecords(0);
  EXPECT_FALSE(records_.NoDeletions());
}

TEST_F(MemoryRecordsTest, RefusedDeletesAndUpdatesChangeNothing) {
  EXPECT_FALSE(Delete(0));  // empty
  for (int32_t i = 0; i < 3; ++i) Insert(i);
  EXPECT_TRUE(Delete(1));
  EXPECT_FALSE(Delete(1));   // already deleted
  EXPECT_FALSE(Delete(7));   // above the highest
  EXPECT_FALSE(Delete(-1));  // below the lowest
  uint8_t buffer[kSize] = {};
  EXPECT_FALSE(records_.UpdateRecord(0, buffer, {5, 0}));
  EXPECT_EQ(records_.RecordCount(), 2);
}

TEST_F(MemoryRecordsTest, NavigationAtTheEdges) {
  // Empty: every mode answers EOF, also prior.
  for (const TSDBGetRecordMode mode : {grmCurrent, grmNext, grmPrior})
    EXPECT_EQ(Get(mode, 0, true).first, grrEOF);
  for (int32_t i = 0; i < 6; ++i) Insert(i);
  Delete(0);
  Delete(3);
  Delete(5);  // live: 1, 2, 4
  EXPECT_EQ(Get(grmNext, 0, true), std::make_pair(grrRecord, 1));
  EXPECT_EQ(Get(grmPrior, 0, true).first, grrBOF);
  EXPECT_EQ(Get(grmCurrent, 0, true).first, grrNotFound);
  EXPECT_EQ(Get(grmPrior, 0, false, true), std::make_pair(grrRecord, 4));
  EXPECT_EQ(Get(grmNext, 0, false, true).first, grrEOF);
  EXPECT_EQ(Get(grmNext, 2), std::make_pair(grrRecord, 4));  // skips deleted 3
  EXPECT_EQ(Get(grmPrior, 4), std::make_pair(grrRecord, 2));
  EXPECT_EQ(Get(grmNext, 4).first, grrEOF);   // from the highest
  EXPECT_EQ(Get(grmPrior, 1).first, grrBOF);  // from the lowest
  EXPECT_EQ(Get(grmCurrent, 3).first, grrNotFound);
  EXPECT_EQ(Get(grmCurrent, 9).first, grrNotFound);
  EXPECT_EQ(Get(grmNext, 3), std::make_pair(grrRecord, 4));  // from a deleted slot
}

TEST_F(MemoryRecordsTest, EstimateRecordNo) {
  EXPECT_EQ(records_.EstimateRecordNo(0, {0, 0}), -1);
  Insert(0);
  EXPECT_EQ(records_.EstimateRecordNo(0, {0, 0}), 1);
  for (int32_t i = 1; i < 11; ++i) Insert(i);  // ids 0..10, count 11
  EXPECT_EQ(records_.EstimateRecordNo(0, {11, 0}), -1);
  EXPECT_EQ(records_.EstimateRecordNo(0, {0, 0}), 1);
  EXPECT_EQ(records_.EstimateRecordNo(0, {10, 0}), 10);  // Round(10 / 11 * 10) + 1
}

// Physical record numbers against a reference list of live slots, before and after deletes,
// with deletions in several bitmap bytes.
TEST_F(MemoryRecordsTest, PhysicalRecordNumbersMatchAReference) {
  std::mt19937 random(7);
  std::vector<int32_t> live;
  for (int32_t i = 0; i < 16; ++i) live.push_back(Insert(i));
  EXPECT_EQ(records_.IDToPhysicalRecNo(5), 6);
  EXPECT_EQ(records_.PhysicalRecNoToID(5), 5);
  ASSERT_TRUE(Delete(8));
  EXPECT_EQ(records_.PhysicalRecNoToID(8), 9);  // SetPhysicalRecNo(9) lands on id 9
  EXPECT_EQ(records_.IDToPhysicalRecNo(9), 9);
  live.erase(live.begin() + 8);
  for (int round = 0; round < 400; ++round) {
    if (random() % 3 != 0 || live.empty()) {
      live.push_back(Insert(round));
    } else {
      const size_t at = random() % live.size();
      ASSERT_TRUE(Delete(live[at]));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const auto n = static_cast<int64_t>(live.size());
    ASSERT_EQ(records_.RecordCount(), n);
    for (int64_t k = 0; k < n; ++k) {
      ASSERT_EQ(records_.PhysicalRecNoToID(k), live[static_cast<size_t>(k)]) << round;
      ASSERT_EQ(records_.IDToPhysicalRecNo(live[static_cast<size_t>(k)]), k + 1) << round;
    }
    ASSERT_EQ(records_.PhysicalRecNoToID(n), -1);
    ASSERT_EQ(records_.PhysicalRecNoToID(-1), -1);
  }
}

// An emptied manager keeps its blocks for the next fill: random inserts, deletes and
// emptyings, against a manager made anew at each emptying (with the same deletions behind it,
// so the no-deletions flag agrees), read back in both directions, by record numbers and by
// slot.
TEST_F(MemoryRecordsTest, AnEmptiedManagerAnswersAsAFreshOne) {
  std::mt19937 random(31);
  auto fresh = std::make_unique<TSDBMemoryRecordManager>(kSize, 4);
  bool deleted_before = false;
  // Each manager's records: "id=value" walked forward, then backward, then by number.
  auto walk = [&](TSDBMemoryRecordManager& records) {
    std::string text;
    for (const TSDBGetRecordMode mode : {grmNext, grmPrior}) {
      uint8_t buffer[kSize] = {};
      TSDBGetRecordRequest request;
      request.Mode = mode;
      request.BOF = mode == grmNext;
      request.EOF_ = mode == grmPrior;
      request.Buffer = buffer;
      for (;;) {
        records.GetRecord(0, request);
        if (request.Result != grrRecord) break;
        request.BOF = request.EOF_ = false;
        int32_t value = 0;
        std::memcpy(&value, buffer, 4);
        text += std::to_string(request.RecordID.PageNo) + "=" + std::to_string(value) + " ";
      }
      text += "| ";
    }
    for (int64_t n = 0; n <= records.RecordCount(); ++n)
      text += std::to_string(records.PhysicalRecNoToID(n)) + " ";
    // The slots up to the highest (those above hold no record: their answer follows the
    // capacity, which a fresh manager's growth makes another).
    for (int32_t id = 0; records.RecordCount() > 0 && id <= records.HighestID(); ++id)
      text += std::to_string(records.IDToPhysicalRecNo(id)) + (records.IsLive(id) ? "L " : " ");
    return text + "count " + std::to_string(records.RecordCount());
  };
  std::vector<int32_t> live;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    const unsigned pick = random() % 20;
    if (pick == 0) {
      records_.DeleteAllRecords(0);
      fresh = std::make_unique<TSDBMemoryRecordManager>(kSize, 4);
      if (deleted_before || !records_.NoDeletions()) {
        // The fresh one sees a deletion too, as the emptied one did once.
        uint8_t buffer[kSize] = {};
        TSDBRecordID id;
        ASSERT_TRUE(fresh->InsertRecord(0, buffer, id));
        ASSERT_TRUE(fresh->DeleteRecord(0, id));
        deleted_before = true;
      }
      live.clear();
    } else if (pick < 6 && !live.empty()) {
      const size_t at = random() % live.size();
      ASSERT_TRUE(Delete(live[at]));
      ASSERT_TRUE(fresh->DeleteRecord(0, {live[at], 0}));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      // Runs of inserts grow the blocks past what the last fill had.
      for (unsigned n = 1 + random() % 9; n > 0; --n) {
        const auto value = static_cast<int32_t>(random() % 1000);
        uint8_t buffer[kSize] = {};
        std::memcpy(buffer, &value, 4);
        TSDBRecordID id;
        ASSERT_TRUE(fresh->InsertRecord(0, buffer, id));
        ASSERT_EQ(Insert(value), id.PageNo);
        live.push_back(id.PageNo);
      }
    }
    ASSERT_EQ(walk(records_), walk(*fresh));
    ASSERT_EQ(records_.NoDeletions(), fresh->NoDeletions());
  }
}

// A block growing past a megabyte becomes a full block of the pool (a fresh one when the pool
// is empty) and goes back to it with the manager; the records stay where they were, and none
// is taken under a memory limit.
TEST(MemoryRecordsBlocks, APastAMegabyteBlockComesFromThePoolAndGoesBackToIt) {
  constexpr int32_t kWide = 4096;
  constexpr int32_t kCount = 700;  // 2.8 MB
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited);
    TSDBTemporaryRecordManager::ReleasePooledBlocks();
    if (limited) MemoryManager().SetMemoryLimit(int64_t{1} << 40);
    {
      TSDBMemoryRecordManager records(kWide, 4);
      for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> record(kWide);
        TSDBRecordID id;
        for (int32_t i = 0; i < kCount; ++i) {
          std::fill(record.begin(), record.end(), static_cast<uint8_t>(i + round));
          ASSERT_TRUE(records.InsertRecord(0, record.data(), id));
          ASSERT_EQ(id.PageNo, i);
        }
        for (int32_t i = 0; i < kCount; ++i) {
          const uint8_t* stored = records.RecordAt(i);
          ASSERT_NE(stored, nullptr);
          ASSERT_EQ(stored[0], static_cast<uint8_t>(i + round)) << i;
          ASSERT_EQ(stored[kWide - 1], static_cast<uint8_t>(i + round)) << i;
        }
        EXPECT_EQ(records.Capacity(),
                  limited ? records.Capacity() : TSDBTemporaryRecordManager::kBlockBytes / kWide);
        records.DeleteAllRecords(0);
      }
    }
    MemoryManager().SetMemoryLimit(0);
    EXPECT_EQ(TSDBTemporaryRecordManager::PooledBlocksBytes(),
              limited ? 0 : TSDBTemporaryRecordManager::kBlockBytes);
    TSDBTemporaryRecordManager::ReleasePooledBlocks();
  }
}

TEST(MemoryRecordsErrors, ZeroRecordSize) {
  EXPECT_EQ(CodeOf([] { TSDBMemoryRecordManager records(0, 10); }), 10011);
}

// --- Table through a cursor ----------------------------------------------------------------------

constexpr int32_t kID = 0, kName = 1, kQty = 2, kNote = 3;

class MemoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TSDBMemoryDatabaseData>();
    db_->ConnectSession(&session_);
    AddField(fields_, "ID", AT::kInteger);
    AddField(fields_, "NAME", AT::kString, 20);
    AddField(fields_, "QTY", AT::kInteger);
    AddField(fields_, "NOTE", AT::kMemo)->BlobCompressionAlgorithm = kCompAlgZlib;
    TableCursor creator;
    creator.TableName = "Sales";
    creator.Session = &session_;
    table_ = static_cast<TSDBMemoryTableData*>(db_->GetTableData(&creator));
    table_->CreateTable(&creator, &fields_, nullptr, nullptr);
    cursor_.Attach(*table_, &session_);
    other_.Attach(*table_, &session_);
  }
  void TearDown() override {
    cursor_.Close();
    other_.Close();
    db_->DisconnectSession(&session_);
    ASSERT_TRUE(db_->IsUnused());
    db_.reset();
  }

  void Insert(int32_t id, const std::string& name, int32_t qty, TableCursor* c = nullptr) {
    TableCursor& cursor = c != nullptr ? *c : cursor_;
    cursor.BeginInsert();
    SetInt(cursor, kID, id);
    SetText(cursor, kName, name);
    SetInt(cursor, kQty, qty);
    ASSERT_TRUE(table_->InsertRecord(&cursor));
  }
  // Positions the cursor on the record with that ID (storage order).
  bool Seek(TableCursor& cursor, int32_t id) {
    cursor.First();
    while (cursor.GetRecord(grmNext) == grrRecord)
      if (GetInt(cursor, kID) == id) return true;
    return false;
  }

  TSDBBaseSession session_;
  std::unique_ptr<TSDBMemoryDatabaseData> db_;
  TSDBFieldDefs fields_;
  TSDBMemoryTableData* table_ = nullptr;
  TableCursor cursor_, other_;
};

TEST_F(MemoryTableTest, InsertUpdateDeleteAndNavigateInStorageOrder) {
  EXPECT_EQ(db_->DatabaseName, "MEMORY");
  EXPECT_EQ(session_.SessionID, 0);
  for (int32_t i = 1; i <= 5; ++i) Insert(i, "item" + std::to_string(i), i * 10);
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 5);
  cursor_.First();
  EXPECT_EQ(Walk(cursor_, kID, grmNext), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  cursor_.Last();
  EXPECT_EQ(Walk(cursor_, kID, grmPrior), (std::vector<int32_t>{5, 4, 3, 2, 1}));

  ASSERT_TRUE(Seek(cursor_, 3));
  cursor_.BeginEdit();
  SetText(cursor_, kName, "changed");
  SetInt(cursor_, kQty, 333);
  ASSERT_TRUE(table_->UpdateRecord(&cursor_));
  ASSERT_TRUE(Seek(other_, 3));
  EXPECT_EQ(GetText(other_, kName), "changed");
  EXPECT_EQ(GetInt(other_, kQty), 333);

  // Deleting moves to the next record; deleting the last moves to the prior one.
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  ASSERT_EQ(cursor_.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(cursor_, kID), 4);
  ASSERT_TRUE(Seek(cursor_, 5));
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  ASSERT_EQ(cursor_.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(cursor_, kID), 4);
  cursor_.First();
  EXPECT_EQ(Walk(cursor_, kID, grmNext), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 3);
}

TEST_F(MemoryTableTest, DeletingTheOnlyRecordLeavesTheCursorAtBOF) {
  Insert(1, "a", 1);
  ASSERT_TRUE(Seek(cursor_, 1));
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  EXPECT_TRUE(cursor_.BOF);
  EXPECT_FALSE(cursor_.EOF_);
  EXPECT_EQ(cursor_.GetRecord(grmNext), grrEOF);
}

TEST_F(MemoryTableTest, RecordNumbersBeforeAndAfterDeletes) {
  for (int32_t i = 0; i < 16; ++i) Insert(i, "r", i);
  ASSERT_TRUE(Seek(cursor_, 5));
  EXPECT_EQ(table_->GetRecNo(&cursor_), 6);
  table_->SetRecNo(&cursor_, 11);
  ASSERT_EQ(cursor_.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(cursor_, kID), 10);

  ASSERT_TRUE(Seek(cursor_, 8));
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  table_->SetPhysicalRecNo(&cursor_, 9);
  EXPECT_EQ(cursor_.RecordID.PageNo, 9);
  EXPECT_EQ(table_->GetPhysicalRecNo(&cursor_), 9);
  EXPECT_EQ(table_->GetRecNo(&cursor_), 9);
  // Numbers outside 1..count leave the cursor where it was.
  for (const int64_t n : {int64_t{0}, int64_t{16}, int64_t{100}, INT64_MIN, INT64_MAX}) {
    table_->SetPhysicalRecNo(&cursor_, n);
    EXPECT_EQ(cursor_.RecordID.PageNo, 9) << n;
  }
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), 15);
}

TEST_F(MemoryTableTest, TwoCursorsDeletingOneRecord) {
  Insert(1, "a", 1);
  Insert(2, "b", 2);
  ASSERT_TRUE(Seek(cursor_, 2));
  ASSERT_TRUE(Seek(other_, 2));
  WriteBlob(table_, cursor_, kNote, "note of two");
  cursor_.BeginEdit();
  ASSERT_TRUE(table_->UpdateRecord(&cursor_));
  ASSERT_TRUE(Seek(other_, 2));
  EXPECT_EQ(table_->BlobValueCount(), 1u);
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  EXPECT_EQ(table_->BlobValueCount(), 0u);
  // The second delete is refused before anything is freed (no double free under ASan).
  EXPECT_FALSE(table_->DeleteRecord(&other_));
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), 1);
  // Its stale copy names a value that is gone: reading raises, it never reaches freed memory.
  EXPECT_EQ(CodeOf([&] { ReadBlob(table_, other_, kNote); }), 10112);
  // An update through the stale cursor is refused too.
  EXPECT_FALSE(table_->UpdateRecord(&other_));
}

class MemoryBlobTest : public MemoryTableTest,
                       public ::testing::WithParamInterface<TSDBCompressionAlgorithm> {};

TEST_P(MemoryBlobTest, LargeValuesRoundTripWithEachAlgorithm) {
  fields_.GetItem(kNote)->BlobCompressionAlgorithm = GetParam();
  fields_.GetItem(kNote)->BlobCompressionMode = GetParam() == kCompAlgNone ? 0 : 5;
  fields_.GetItem(kNote)->BlobBlockSize = 4096;
  TableCursor creator;
  creator.TableName = "Blobs";
  auto* table = static_cast<TSDBMemoryTableData*>(db_->GetTableData(&creator));
  table->CreateTable(&creator, &fields_, nullptr, nullptr);
  TableCursor cursor;
  cursor.Attach(*table, &session_);

  std::string big;
  for (int i = 0; big.size() < 20000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + ";";
  const std::vector<std::string> values = {big, "short", std::string(1, '\0'), ""};
  for (size_t i = 0; i < values.size(); ++i) {
    cursor.BeginInsert();
    SetInt(cursor, kID, static_cast<int32_t>(i));
    WriteBlob(table, cursor, kNote, values[i]);
    ASSERT_TRUE(table->InsertRecord(&cursor));
  }
  cursor.First();
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(cursor.GetRecord(grmNext), grrRecord);
    if (values[i].empty()) {
      EXPECT_TRUE(GetFieldNullFlag(cursor.RecordBuffer, kNote));  // empty reads back NULL
      EXPECT_EQ(ReadBlob(table, cursor, kNote), "");
    } else {
      EXPECT_EQ(ReadBlob(table, cursor, kNote), values[i]) << i;
    }
  }
  // Write mode on a field that holds data starts empty.
  cursor.First();
  ASSERT_EQ(cursor.GetRecord(grmNext), grrRecord);
  EXPECT_EQ(table->CreateBLOBStream(&cursor, false, kNote, TSDBBlobOpenMode::kWrite)->Size(), 0);
  // A read-only stream refuses writes.
  auto reader = table->CreateBLOBStream(&cursor, false, kNote, TSDBBlobOpenMode::kRead);
  EXPECT_EQ(CodeOf([&] { reader->Write("x", 1); }), 10115);
  EXPECT_EQ(CodeOf([&] { reader->SetSize(0); }), 10116);
  reader.reset();
  cursor.Close();
  table->DeleteTable(nullptr, false);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, MemoryBlobTest,
                         ::testing::Values(kCompAlgNone, kCompAlgZlib, kCompAlgBzip, kCompAlgPpm));

TEST_F(MemoryTableTest, CancellingAnEditAfterWritingALargeValueKeepsTheStoredOne) {
  cursor_.BeginInsert();
  SetInt(cursor_, kID, 1);
  WriteBlob(table_, cursor_, kNote, "original");
  ASSERT_TRUE(table_->InsertRecord(&cursor_));
  ASSERT_TRUE(Seek(cursor_, 1));
  cursor_.BeginEdit();
  WriteBlob(table_, cursor_, kNote, "replacement");
  WriteBlob(table_, cursor_, kNote, "second replacement");
  // Cancel: the cursor re-reads the record; another cursor reads it meanwhile.
  ASSERT_TRUE(Seek(other_, 1));
  EXPECT_EQ(ReadBlob(table_, other_, kNote), "original");
  ASSERT_EQ(cursor_.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(ReadBlob(table_, cursor_, kNote), "original");
  EXPECT_EQ(table_->BlobValueCount(), 2u);  // stored + the edit's last pending value
  // The next post of the cursor frees its abandoned value; the update replaces the stored one.
  cursor_.BeginEdit();
  WriteBlob(table_, cursor_, kNote, "final");
  ASSERT_TRUE(table_->UpdateRecord(&cursor_));
  EXPECT_EQ(table_->BlobValueCount(), 1u);
  ASSERT_TRUE(Seek(other_, 1));
  EXPECT_EQ(ReadBlob(table_, other_, kNote), "final");
  // Writing an empty value stores NULL.
  cursor_.BeginEdit();
  WriteBlob(table_, cursor_, kNote, "");
  ASSERT_TRUE(table_->UpdateRecord(&cursor_));
  EXPECT_EQ(table_->BlobValueCount(), 0u);
  ASSERT_TRUE(Seek(other_, 1));
  EXPECT_TRUE(GetFieldNullFlag(other_.RecordBuffer, kNote));
}

TEST_F(MemoryTableTest, CancelledInsertFreesItsValuesAndClosingFreesLeftovers) {
  cursor_.BeginInsert();
  WriteBlob(table_, cursor_, kNote, "never stored");
  EXPECT_EQ(table_->BlobValueCount(), 1u);
  table_->FreeBLOBs(cursor_.RecordBuffer);  // the cursor's cancel of an insert
  EXPECT_EQ(table_->BlobValueCount(), 0u);
  cursor_.BeginInsert();
  WriteBlob(table_, cursor_, kNote, "abandoned");
  cursor_.Close();  // leak-free under LeakSanitizer
  EXPECT_EQ(table_->BlobValueCount(), 0u);
}

TEST_F(MemoryTableTest, EmptyTableFreesValuesAndStartsOver) {
  for (int32_t i = 0; i < 3; ++i) {
    cursor_.BeginInsert();
    SetInt(cursor_, kID, i);
    WriteBlob(table_, cursor_, kNote, "v" + std::to_string(i));
    ASSERT_TRUE(table_->InsertRecord(&cursor_));
  }
  table_->EmptyTable(&cursor_);
  EXPECT_EQ(table_->BlobValueCount(), 0u);
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), 0);
  Insert(7, "again", 7);
  EXPECT_EQ(cursor_.RecordID.PageNo, 0);
}

TEST_F(MemoryTableTest, DeleteTableWhileOpenRaisesAndObjectIDsCount) {
  EXPECT_EQ(CodeOf([&] { table_->DeleteTable(nullptr, false); }), 20017);
  const int32_t id = db_->GetNextObjectID();
  EXPECT_EQ(db_->GetNextObjectID(), id + 1);
  TableCursor creator;
  creator.TableName = "Empty";
  TSDBTableData* table = db_->GetTableData(&creator);
  TSDBFieldDefs none;
  EXPECT_EQ(CodeOf([&] { table->CreateTable(&creator, &none, nullptr, nullptr); }), 10025);
}

TEST_F(MemoryTableTest, AConstraintOfNoKnownTypeAndALargeFieldWithoutBlockSizeAreRefused) {
  TSDBConstraintDefs constraints;
  constraints.AddNotNull();
  constraints.AddDef(std::make_unique<TSDBConstraintDef>(static_cast<TSDBConstraintType>(1)));
  EXPECT_EQ(CodeOf([&] { table_->SetConstraintDefs(constraints); }), 30040);
  table_->FieldManager->FieldDefs.GetItem(kNote)->BlobBlockSize = 0;
  EXPECT_EQ(CodeOf([&] {
              table_->CreateBLOBStream(&cursor_, true, kNote, TSDBBlobOpenMode::kWrite);
            }),
            10420);
}

TEST_F(MemoryTableTest, RowsInsertedInATransactionStayAndTheTableFreesCleanly) {
  session_.InTransaction = true;
  for (int32_t i = 0; i < 3; ++i) Insert(i, "t", i);
  db_->Rollback(session_.SessionID);
  session_.InTransaction = false;
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), 3);
}

// A nil entry in the table list does not keep the database object from going (it used to be
// deleted again and again, forever); the real tables beside it are freed.
template <typename Database>
void ExpectNilTableEntryIsPassedOver() {
  auto* db = new Database;
  TableCursor creator;
  creator.TableName = "Real";
  db->GetTableData(&creator);
  db->Tables.insert(db->Tables.begin(), nullptr);
  db->Tables.push_back(nullptr);
  delete db;  // ASan reports the real table should it leak
}

TEST(MemtempDatabases, NilTableEntriesDoNotStopDestruction) {
  ExpectNilTableEntryIsPassedOver<TSDBMemoryDatabaseData>();
  ExpectNilTableEntryIsPassedOver<TSDBTemporaryDatabaseData>();
}

}  // namespace
}  // namespace sdb
