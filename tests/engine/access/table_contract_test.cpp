// Labels: contract
// The table contract, run over every engine as a user of the engine sees it (a local session
// and local cursors): records inserted, updated and deleted, read in storage and index order,
// found by key and by range, with large values, against a simple reference.  Engines may
// differ only where their traits say so, so they cannot drift apart unnoticed.
//
// An engine joins with a traits struct (how a session reaches its database, what it allows)
// and one entry in LocalEngineKinds (tests/engine/access/local_engine_kinds.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "tests/engine/access/access_test_util.h"
#include "tests/engine/access/local_engine_kinds.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb {
namespace {

using access_test::CreateTestTable;
using access_test::OpenCursor;
using table_test::AddField;
using table_test::AddIndex;
using table_test::GetInt;
using table_test::GetText;
using table_test::IsNull;
using table_test::SetInt;
using table_test::SetNull;
using table_test::SetText;
using AT = TSDBAdvancedFieldType;
using Status = TSDBCursorStatus;

// Table LINES: K INTEGER (may be NULL), NAME STRING(20), NOTE BLOB; indexes BY_K (unique when
// asked), BY_NAME descending.
constexpr int32_t kK = 0, kName = 1, kNote = 2;
constexpr const char* kTable = "LINES";

template <typename Engine>
class TableContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLocalEngines();
    Engine::Connect(session_);
  }
  void TearDown() override {
    cursor_.reset();
    if (session_.TableExists(kTable)) Drop();
    session_.SetConnected(false);
    ReleaseLocalEngines();
  }

  void Create(bool unique_k = true, TSDBCompressionAlgorithm algorithm = kCompAlgNone) {
    TSDBFieldDefs fields;
    AddField(fields, "K", AT::kInteger);
    AddField(fields, "NAME", AT::kString, 20);
    TSDBFieldDef* note = AddField(fields, "NOTE", AT::kBlob);
    note->BlobCompressionAlgorithm = algorithm;
    note->BlobCompressionMode = algorithm == kCompAlgNone ? 0 : 5;
    TSDBIndexDefs indexes;
    AddIndex(indexes, "BY_K", {"K"}, unique_k);
    AddIndex(indexes, "BY_NAME", {"NAME"}, false, {"DESC"});
    // The unique index's constraint, as the table component derives it.
    TSDBConstraintDefs constraints;
    for (int32_t i = 0; i < indexes.GetCount(); ++i)
      IndexDefToConstraints(*indexes.GetItem(i), constraints);
    CreateTestTable(session_, kTable, fields, &indexes, &constraints);
    cursor_ = OpenCursor(session_, kTable);
  }
  void Drop() {
    cursor_.reset();
    access_test::DropTestTable(session_, kTable);
  }

  // Inserts (k, name, note); the cursor's status.
  Status Insert(std::optional<int32_t> k, std::string_view name, std::string_view note = {}) {
    TSDBLocalCursor& c = *cursor_;
    c.InitRecord(c.RecordBuffer, true);
    if (k)
      SetInt(c, kK, *k);
    else
      SetNull(c, kK);
    SetText(c, kName, name);
    if (!note.empty()) {
      TSDBStream* stream = c.OpenBlob(true, false, kNote, TSDBBlobOpenMode::kWrite);
      stream->WriteBuffer(note.data(), static_cast<int32_t>(note.size()));
      c.CloseBlob(kNote);
    }
    c.Post(true);
    return c.Status();
  }
  // Values of K (-1 for NULL) in the cursor's order: storage order, or index `index`.
  std::vector<int32_t> Keys(const std::string& index = "") {
    cursor_->SetIndexName(index);
    std::vector<int32_t> keys;
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord) keys.push_back(GetInt(*cursor_, kK));
    return keys;
  }
  std::vector<std::string> Names(const std::string& index) {
    cursor_->SetIndexName(index);
    std::vector<std::string> names;
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord) names.push_back(GetText(*cursor_, kName));
    return names;
  }
  // Stands on the first record (storage order) with key `k`, ready to change it.
  bool Seek(int32_t k) {
    cursor_->SetIndexName("");
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord)
      if (GetInt(*cursor_, kK) == k) {
        std::memcpy(cursor_->OldRecordBuffer, cursor_->RecordBuffer,
                    static_cast<size_t>(cursor_->RecordBufferSize));
        return true;
      }
    return false;
  }
  // Changes K of the record with key `from` to `to`; the status.
  Status Update(int32_t from, int32_t to) {
    EXPECT_TRUE(Seek(from)) << from;
    cursor_->Edit();
    SetInt(*cursor_, kK, to);
    cursor_->Post(false);
    const Status status = cursor_->Status();
    // A refused record keeps its edit (and on a disk table its locks) for the caller to mend
    // or cancel; the dataset cancels, and so does this user.
    if (status == Status::kCheckFailed) cursor_->Cancel(false);
    return status;
  }
  Status Delete(int32_t k) {
    EXPECT_TRUE(Seek(k)) << k;
    cursor_->Delete();
    return cursor_->Status();
  }
  // The first record of index BY_K with key `comparison` k; its K, or nothing.
  std::optional<int32_t> FindK(int32_t k, TSDBScanComparison comparison = scEqual) {
    TSDBLocalCursor& c = *cursor_;
    c.SetIndexName("BY_K");
    uint8_t* key = c.AllocRecordBuffer();
    c.InitRecord(key, false);
    SetInt(c, kK, k, key);
    c.KeyBuffer = key;
    c.KeyFieldCount = 1;
    const bool found = c.FindKey(comparison);
    c.KeyBuffer = nullptr;
    c.FreeRecordBuffer(key);
    if (!found || c.GetRecord(grmCurrent) != grrRecord) return std::nullopt;
    return GetInt(c, kK);
  }
  std::string Note() {
    TSDBStream* stream = cursor_->OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead);
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    cursor_->CloseBlob(kNote);
    return text;
  }

  TSDBLocalSession session_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
};

TYPED_TEST_SUITE(TableContractTest, access_test::LocalEngineKinds, access_test::EngineNames);

TYPED_TEST(TableContractTest, InsertedRecordsComeBackInStorageOrderAndByNumber) {
  this->Create();
  const std::vector<int32_t> keys = {30, 10, 20, 40};
  for (int32_t k : keys) ASSERT_EQ(this->Insert(k, "n" + std::to_string(k)), Status::kDone);
  EXPECT_EQ(this->Keys(), keys);
  TSDBLocalCursor& c = *this->cursor_;
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.Last();
  std::vector<int32_t> backward;
  while (c.GetRecord(grmPrior) == grrRecord) backward.push_back(GetInt(c, kK));
  EXPECT_EQ(backward, (std::vector<int32_t>{40, 20, 10, 30}));
  for (int64_t n = 1; n <= 4; ++n) {
    c.SetRecNo(n);
    ASSERT_EQ(c.GetRecord(grmCurrent), grrRecord);
    EXPECT_EQ(GetInt(c, kK), keys[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(c.GetRecNo(), n);
  }
  // A second cursor sees what the first stored.
  auto other = OpenCursor(this->session_, kTable);
  EXPECT_EQ(other->GetRecordCount(), 4);
}

TYPED_TEST(TableContractTest, UpdatesAndDeletesChangeTheTableOrAreRefusedWithoutAChange) {
  this->Create();
  for (int32_t k : {1, 2, 3, 4}) ASSERT_EQ(this->Insert(k, "x"), Status::kDone);
  if constexpr (TypeParam::kChangesStoredRecords) {
    EXPECT_EQ(this->Update(2, 25), Status::kDone);
    EXPECT_EQ(this->Keys("BY_K"), (std::vector<int32_t>{1, 3, 4, 25}));
    EXPECT_EQ(this->Delete(3), Status::kDone);
    EXPECT_EQ(this->Keys(), (std::vector<int32_t>{1, 25, 4}));
    EXPECT_EQ(this->cursor_->GetRecordCount(), 3);
    // A second cursor's delete of a record already gone is refused, not repeated.
    auto other = OpenCursor(this->session_, kTable);
    other->First();
    ASSERT_EQ(other->GetRecord(grmNext), grrRecord);
    ASSERT_EQ(this->Delete(GetInt(*other, kK)), Status::kDone);
    other->Delete();
    EXPECT_EQ(other->Status(), Status::kDeleteDeleted);
    EXPECT_EQ(this->Keys(), (std::vector<int32_t>{25, 4}));
  } else {
    EXPECT_EQ(this->Update(2, 25), Status::kUpdateRefused);
    EXPECT_EQ(this->Delete(3), Status::kDeleteRefused);
    EXPECT_EQ(this->Keys(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(this->Keys("BY_K"), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(this->cursor_->GetRecordCount(), 4);
  }
}

TYPED_TEST(TableContractTest, IndexesOrderAscendingDescendingWithNullsFirst) {
  this->Create(/*unique_k=*/false);
  const std::vector<std::pair<std::optional<int32_t>, std::string>> rows = {
      {5, "kim"}, {std::nullopt, "amy"}, {2, "zed"},
      {5, "bob"}, {-3, "amy"},           {std::nullopt, "kim"}};
  for (const auto& [k, name] : rows) ASSERT_EQ(this->Insert(k, name), Status::kDone);
  EXPECT_EQ(this->Keys("BY_K"), (std::vector<int32_t>{-1, -1, -3, 2, 5, 5}));
  EXPECT_EQ(this->Names("BY_NAME"),
            (std::vector<std::string>{"zed", "kim", "kim", "bob", "amy", "amy"}));
  // An index added to a filled table is built from its records and kept up by later changes.
  TSDBIndexDef by_name_k;
  by_name_k.Name = "BY_NAME_K";
  by_name_k.SetColumns({"NAME", "K"}, {"ASC", "DESC"}, {"CASE", "CASE"});
  this->cursor_->AddIndex(by_name_k);
  EXPECT_EQ(this->Keys("BY_NAME_K"), (std::vector<int32_t>{-3, -1, 5, 5, -1, 2}));
  ASSERT_EQ(this->Insert(7, "bob"), Status::kDone);
  EXPECT_EQ(this->Keys("BY_NAME_K"), (std::vector<int32_t>{-3, -1, 7, 5, 5, -1, 2}));
}

TYPED_TEST(TableContractTest, AUniqueIndexRefusesADuplicateKey) {
  this->Create(/*unique_k=*/true);
  ASSERT_EQ(this->Insert(10, "a"), Status::kDone);
  EXPECT_EQ(this->Insert(10, "b"), Status::kCheckFailed);
  EXPECT_EQ(this->cursor_->GetRecordCount(), 1);
  EXPECT_EQ(this->Insert(11, "b"), Status::kDone);
  if constexpr (TypeParam::kChangesStoredRecords) {
    EXPECT_EQ(this->Update(11, 10), Status::kCheckFailed);
    EXPECT_EQ(this->Keys("BY_K"), (std::vector<int32_t>{10, 11}));
  }
}

TYPED_TEST(TableContractTest, KeysRangesAndDistinctValuesAreFound) {
  this->Create();
  for (int32_t k = 1; k <= 20; ++k)
    ASSERT_EQ(this->Insert(k * 2, k % 3 == 0 ? "c" : "d"), Status::kDone);
  EXPECT_EQ(this->FindK(14), 14);
  EXPECT_EQ(this->FindK(15), std::nullopt);
  EXPECT_EQ(this->FindK(15, scGreaterOrEqual), 16);
  EXPECT_EQ(this->FindK(41, scGreaterOrEqual), std::nullopt);

  TSDBLocalCursor& c = *this->cursor_;
  c.SetIndexName("BY_K");
  uint8_t* low = c.AllocRecordBuffer();
  uint8_t* high = c.AllocRecordBuffer();
  c.InitRecord(low, false);
  c.InitRecord(high, false);
  SetInt(c, kK, 10, low);
  SetInt(c, kK, 18, high);
  c.SetRange(low, high, 1, 1, /*low_exclusive=*/false, /*high_exclusive=*/true);
  EXPECT_EQ(this->Keys("BY_K"), (std::vector<int32_t>{10, 12, 14, 16}));
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.CancelRange();
  EXPECT_EQ(c.GetRecordCount(), 20);
  c.FreeRecordBuffer(low);
  c.FreeRecordBuffer(high);

  // Record numbers in index order.
  c.SetIndexName("BY_K");
  c.SetRecNo(7);
  ASSERT_EQ(c.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(c, kK), 14);
  EXPECT_EQ(c.GetRecNo(), 7);

  // A distinct cursor shows the first record (in storage order) of each name.
  c.SetDistinct({"NAME"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(c.GetRecordCount(), 2);
  std::vector<int32_t> firsts;
  c.First();
  while (c.GetRecord(grmNext) == grrRecord) firsts.push_back(GetInt(c, kK));
  EXPECT_EQ(firsts, (std::vector<int32_t>{6, 2}));
}

TYPED_TEST(TableContractTest, LargeValuesRoundTripWithEveryAlgorithm) {
  for (uint8_t algorithm = 0; algorithm <= 3; ++algorithm) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    this->Create(true, static_cast<TSDBCompressionAlgorithm>(algorithm));
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(this->Insert(1, "a", big), Status::kDone);
    ASSERT_EQ(this->Insert(2, "b"), Status::kDone);
    ASSERT_EQ(this->Insert(3, "c", "short"), Status::kDone);
    ASSERT_TRUE(this->Seek(1));
    EXPECT_EQ(this->Note(), big);
    ASSERT_TRUE(this->Seek(2));
    EXPECT_TRUE(IsNull(*this->cursor_, kNote));
    ASSERT_TRUE(this->Seek(3));
    EXPECT_EQ(this->Note(), "short");
    if constexpr (TypeParam::kChangesStoredRecords) {
      // An abandoned edit keeps the stored value; an empty value written is NULL.
      ASSERT_TRUE(this->Seek(1));
      this->cursor_->Edit();
      TSDBStream* writer = this->cursor_->OpenBlob(false, true, kNote, TSDBBlobOpenMode::kWrite);
      writer->WriteBuffer("gone", 4);
      this->cursor_->CloseBlob(kNote);
      this->cursor_->Cancel(false);
      ASSERT_TRUE(this->Seek(1));
      EXPECT_EQ(this->Note(), big);
      this->cursor_->Edit();
      writer = this->cursor_->OpenBlob(false, true, kNote, TSDBBlobOpenMode::kWrite);
      writer->SetModified(true);
      this->cursor_->CloseBlob(kNote);
      this->cursor_->Post(false);
      ASSERT_EQ(this->cursor_->Status(), Status::kDone);
      ASSERT_TRUE(this->Seek(1));
      EXPECT_TRUE(IsNull(*this->cursor_, kNote));
    }
    this->Drop();
  }
}

TYPED_TEST(TableContractTest, EmptyingAndDeletingTheTable) {
  this->Create();
  for (int32_t k = 1; k <= 5; ++k) ASSERT_EQ(this->Insert(k, "x", "note"), Status::kDone);
  this->cursor_->EmptyTable();  // closes the cursor
  this->cursor_ = OpenCursor(this->session_, kTable);
  EXPECT_EQ(this->cursor_->GetRecordCount(), 0);
  EXPECT_EQ(this->Keys("BY_K"), std::vector<int32_t>{});
  ASSERT_EQ(this->Insert(9, "y"), Status::kDone);  // usable again
  EXPECT_EQ(this->Keys("BY_K"), std::vector<int32_t>{9});
  this->Drop();
  EXPECT_FALSE(this->session_.TableExists(kTable));
}

// Random changes against a multiset of keys: after each batch the index order, the records
// stored (storage order is the engine's own once records were deleted), the count and key
// searches agree with the reference.
TYPED_TEST(TableContractTest, RandomChangesAgreeWithAReference) {
  this->Create(/*unique_k=*/false);
  std::mt19937 random(20261213);
  std::multiset<int32_t> reference;
  for (int batch = 0; batch < 8; ++batch) {
    for (int op = 0; op < 40; ++op) {
      const unsigned what = random() % 10;
      if (reference.empty() || what < 6 || !TypeParam::kChangesStoredRecords) {
        const auto k = static_cast<int32_t>(random() % 50);
        ASSERT_EQ(this->Insert(k, "r"), Status::kDone);
        reference.insert(k);
        continue;
      }
      auto it = reference.begin();
      std::advance(it, static_cast<long>(random() % reference.size()));
      const int32_t k = *it;
      reference.erase(it);
      if (what < 8) {
        const auto to = static_cast<int32_t>(random() % 50);
        ASSERT_EQ(this->Update(k, to), Status::kDone);
        reference.insert(to);
      } else {
        ASSERT_EQ(this->Delete(k), Status::kDone);
      }
    }
    const std::vector<int32_t> sorted_keys(reference.begin(), reference.end());
    std::vector<int32_t> storage_keys = this->Keys();
    std::sort(storage_keys.begin(), storage_keys.end());
    ASSERT_EQ(storage_keys, sorted_keys) << "batch " << batch;
    ASSERT_EQ(this->Keys("BY_K"), sorted_keys) << "batch " << batch;
    ASSERT_EQ(this->cursor_->GetRecordCount(), static_cast<int64_t>(reference.size()));
    for (int32_t k = -1; k <= 50; k += 7) {
      const auto at = reference.lower_bound(k);
      EXPECT_EQ(this->FindK(k), reference.count(k) != 0 ? std::optional<int32_t>(k) : std::nullopt)
          << k;
      EXPECT_EQ(this->FindK(k, scGreaterOrEqual),
                at != reference.end() ? std::optional<int32_t>(*at) : std::nullopt)
          << k;
    }
  }
}

}  // namespace
}  // namespace sdb
