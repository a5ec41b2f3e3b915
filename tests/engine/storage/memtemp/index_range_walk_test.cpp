// Labels: table search
// The short way of moving a restricted cursor (a walk along its own index) against the general
// search, on a MEMORY table changed between the moves by another cursor.  Either hands the
// record it read to the move, which must then hold the record as stored.
#include "engine/storage/table/index_range_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/memtemp/memory_database_data.h"
#include "engine/storage/memtemp/memory_table_data.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "engine/storage/table/record_bitmap.h"
#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/storage/memtemp/memtemp_test_util.h"

namespace sdb {
namespace {

using memtemp_test::AddField;
using memtemp_test::GetInt;
using memtemp_test::SetInt;
using memtemp_test::TableCursor;
using fake_engine::FakeExpression;
using AT = TSDBAdvancedFieldType;

// The numbers follow the order of the AddField calls in SetUp; a field added in front of one of
// these shifts them all.
constexpr int32_t kID = 0, kQty = 1, kGrp = 2;
// Same order as the add_index calls in SetUp. SetRandomRange takes a position in this array as its
// `index` and picks the first key field by it.
constexpr const char* kIndexes[] = {"BY_ID", "BY_QTY", "BY_GRP_QTY"};

// Filter callback. `data` has to be the cursor itself, which supplies the field layout, while the
// value comes from `buffer`, the record under test, and not from the cursor's own record buffer. A
// QTY of 7 passes, a QTY of 6 is filtered out.
bool QtyNotMultipleOfThree(const uint8_t* buffer, void* data) {
  const auto* cursor = static_cast<const TSDBCursor*>(data);
  const int32_t qty = GetInt(*cursor, kQty, buffer);
  return qty == INT32_MIN || qty % 3 != 0;
}

// Two cursors on one table and one session: cursor_ carries the range, the filters and the moves
// under test, other_ makes the changes in between. Whatever cursor_ remembers of its place can
// therefore be outdated by the time it moves.
class IndexRangeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memtemp_test::UseTableCursors();
    db_ = std::make_unique<TSDBMemoryDatabaseData>();
    db_->ConnectSession(&session_);
    AddField(fields_, "ID", AT::kInteger);
    AddField(fields_, "QTY", AT::kInteger);
    AddField(fields_, "GRP", AT::kInteger);
    auto add_index = [&](const char* name, std::vector<std::string> columns, bool unique) {
      TSDBIndexDef* def = indexes_.AddIndexDef();
      def->Name = name;
      def->Unique = unique ? 255 : 0;
      def->SetColumns(columns, std::vector<std::string>(columns.size(), ""),
                      std::vector<std::string>(columns.size(), ""));
    };
    // BY_ID has to stay the first index added, since Insert checks for duplicates against index
    // definition 0.
    add_index("BY_ID", {"ID"}, true);
    add_index("BY_QTY", {"QTY"}, false);
    add_index("BY_GRP_QTY", {"GRP", "QTY"}, false);
    TableCursor creator;
    creator.TableName = "Lines";
    creator.Session = &session_;
    table_ = static_cast<TSDBMemoryTableData*>(db_->GetTableData(&creator));
    table_->CreateTable(&creator, &fields_, &indexes_, nullptr);
    cursor_.Attach(*table_, &session_);
    // The walk is what is tested: a search the cursor kept would take the moves it continues.
    cursor_.KeepSearches = false;
    other_.Attach(*table_, &session_);
    low_ = cursor_.AllocRecordBuffer();
    high_ = cursor_.AllocRecordBuffer();
  }
  // The key buffers go back to the cursor that allocated them while it is still open. Both cursors
  // are closed and the session is disconnected before the database is asked whether it is unused.
  void TearDown() override {
    cursor_.CancelRange();
    cursor_.ExtraFilterExpression = nullptr;
    cursor_.FreeRecordBuffer(low_);
    cursor_.FreeRecordBuffer(high_);
    cursor_.Close();
    other_.Close();
    db_->DisconnectSession(&session_);
    ASSERT_TRUE(db_->IsUnused());
    db_.reset();
    SetLocalCursorFactory({});
  }

  // 0 to 39, few enough values that the 150 starting inserts give many records the same QTY, so
  // index entries with equal keys are walked too.
  int32_t Value() { return static_cast<int32_t>(random_() % 40); }

  void Insert() {
    other_.BeginInsert();
    SetInt(other_, kID, static_cast<int32_t>(random_() % 1000));
    SetInt(other_, kQty, Value());
    if (random_() % 8 != 0) SetInt(other_, kGrp, static_cast<int32_t>(random_() % 5));  // else NULL
    // IDs are drawn from 0 to 999 and can repeat. A repeated one ends the call without a record,
    // so the insert below may assert success and the table may hold fewer records than there were
    // calls.
    if (table_->IsDuplicateKey(session_.SessionID, table_->IndexManager->IndexDefs.GetItem(0)->ObjectID,
                               other_.RecordBuffer, nullptr, true))
      return;
    ASSERT_TRUE(table_->InsertRecord(&other_));
  }

  // Another cursor updates or deletes a record: the walking cursor's own one when `own`.
  void ChangeRecord(bool own) {
    const int64_t count = table_->GetStoredRecordCount(&other_);
    if (count == 0) return;
    // At BOF or EOF the walking cursor has no record of its own, so a random one is changed
    // instead.
    if (own && !cursor_.BOF && !cursor_.EOF_) {
      other_.RecordID = cursor_.RecordID;
      other_.BOF = false;
      other_.EOF_ = false;
    } else {
      // Physical record numbers start at 1, so the draw covers 1 to count.
      table_->SetPhysicalRecNo(&other_, 1 + static_cast<int64_t>(random_() % count));
    }
    // The record may be gone, for instance when an earlier change deleted the one the walking
    // cursor still stands on; then nothing is changed.
    if (other_.GetRecord(grmCurrent) != grrRecord) return;
    if (random_() % 3 == 0) {
      ASSERT_TRUE(table_->DeleteRecord(&other_));
      return;
    }
    // ID is left alone, so an update keeps the record's place in BY_ID but can move it in BY_QTY
    // and BY_GRP_QTY, even across the edge of the current range.
    other_.BeginEdit();
    SetInt(other_, kQty, Value());
    SetInt(other_, kGrp, static_cast<int32_t>(random_() % 5));
    ASSERT_TRUE(table_->UpdateRecord(&other_));
  }

  // A random range (or none) on the cursor's index `index`.
  void SetRandomRange(int index) {
    const int32_t columns = index == 2 ? 2 : 1;
    auto fill = [&](uint8_t* key, int32_t& count) {
      // low_ and high_ are reused by every scenario, so the key is reset before its fields are
      // set.
      cursor_.InitRecordBuffer(key);
      // For BY_GRP_QTY this is 1 or 2: a count of 1 bounds GRP alone, a count of 2 bounds GRP and
      // then QTY.
      count = 1 + static_cast<int32_t>(random_() % columns);
      const int32_t first_field = index == 0 ? kID : index == 1 ? kQty : kGrp;
      int32_t value = first_field == kID ? static_cast<int32_t>(random_() % 1000)
                      : first_field == kGrp ? static_cast<int32_t>(random_() % 5)
                                            : Value();
      SetRecordFieldData(first_field, *cursor_.TableFieldDefs, &value, key);
      if (count == 2) {
        value = Value();
        SetRecordFieldData(kQty, *cursor_.TableFieldDefs, &value, key);
      }
    };
    // The bounds are drawn independently, so a range can be open at one end, or have its low key
    // above its high key, such as 30 to 5. With neither bound, one time in nine, no range is set.
    const bool has_low = random_() % 3 != 0, has_high = random_() % 3 != 0;
    int32_t low_count = 0, high_count = 0;
    if (has_low) fill(low_, low_count);
    if (has_high) fill(high_, high_count);
    if (!has_low && !has_high) return;
    cursor_.SetRange(has_low ? low_ : nullptr, has_high ? high_ : nullptr, low_count, high_count,
                     random_() % 4 == 0, random_() % 4 == 0);
  }

  // A filter expression of one comparison, often on a field of another index.
  std::unique_ptr<FakeExpression> RandomExpression() {
    auto expression =
        std::make_unique<FakeExpression>(cursor_.TableFieldDefs.get(), cursor_.RecordBufferSize);
    const int32_t field = static_cast<int32_t>(random_() % 3);
    std::vector<uint8_t> value(static_cast<size_t>(cursor_.RecordBufferSize));
    int32_t constant = field == kID ? static_cast<int32_t>(random_() % 1000)
                       : field == kGrp ? static_cast<int32_t>(random_() % 5)
                                       : Value();
    SetRecordFieldData(field, *cursor_.TableFieldDefs, &constant, value.data());
    static constexpr char kOps[] = {'=', '<', '>', 'l', 'g'};
    expression->Add(field, kOps[random_() % 5], value);
    return expression;
  }

  // The fixed seed repeats the same draws on each run, so a failing scenario number can be
  // reproduced. Adding or removing a draw changes all that follow.
  std::mt19937 random_{20261212};
  TSDBBaseSession session_;
  std::unique_ptr<TSDBMemoryDatabaseData> db_;
  TSDBFieldDefs fields_;
  TSDBIndexDefs indexes_;
  TSDBMemoryTableData* table_ = nullptr;
  TableCursor cursor_;
  TableCursor other_;
  uint8_t* low_ = nullptr;
  uint8_t* high_ = nullptr;
};

TEST_F(IndexRangeWalkTest, MovesAnswerWhatTheSearchAnswersWhileAnotherCursorChangesRecords) {
  for (int i = 0; i < 150; ++i) Insert();
  int64_t decided = 0, moves = 0;
  for (int scenario = 0; scenario < 300; ++scenario) {
    SCOPED_TRACE(scenario);
    const int index = static_cast<int>(random_() % 3);
    cursor_.CancelRange();
    cursor_.ExtraFilterExpression = nullptr;
    cursor_.FilterCallback = nullptr;
    cursor_.SetIndexName(kIndexes[index]);
    SetRandomRange(index);
    // Declared outside the branch because the cursor gets a plain pointer and uses it through all
    // the moves of the scenario.
    std::unique_ptr<FakeExpression> expression;
    if (random_() % 3 == 0) {
      expression = RandomExpression();
      cursor_.ExtraFilterExpression = expression.get();
    }
    // Asked after the range and the expression are set: a scenario that drew neither gets the
    // callback, so the cursor is restricted in some way.
    if (random_() % 4 == 0 || !cursor_.IsRestricted()) {
      cursor_.FilterCallback = QtyNotMultipleOfThree;
      cursor_.FilterCallbackData = &cursor_;
    }
    if (random_() % 2 == 0)
      cursor_.PositionCache = std::make_unique<TSDBIndexPositionCache>();
    else
      cursor_.PositionCache.reset();
    if (random_() % 2 == 0) cursor_.First(); else cursor_.Last();

    for (int move = 0; move < 40; ++move) {
      switch (random_() % 10) {
        case 0: Insert(); break;
        case 1: ChangeRecord(false); break;
        case 2: ChangeRecord(true); break;
        case 3: table_->GetRecordCount(&cursor_); break;  // a complete bitmap for a while
        default: break;
      }
      // A failed ASSERT inside Insert or ChangeRecord returns from that helper alone, so the test
      // has to stop itself here.
      if (HasFatalFailure()) return;
      const bool forward = random_() % 3 != 0;
      if (forward ? cursor_.EOF_ : cursor_.BOF) continue;
      // The check above has dropped moves past the end already reached, so this is true just for a
      // move inward: forward from BOF or backward from EOF.
      const bool from_edge = cursor_.BOF || cursor_.EOF_;
      // The search as the move runs it (on the cursor's bitmap), and the walk on its own.
      TSDBRecordID expected;
      bool found = false;
      int32_t expected_error = 0;
      {
        // Held over both the walk and the search, so that they answer for the same state of the
        // table.
        platform::CriticalSectionGuard lock(table_->CriticalSection());
        TSDBRecordID walked;
        const TSDBIndexWalkResult walk =
            WalkCursorIndex(*table_, cursor_, forward, from_edge, walked);
        try {
          found = table_->Search(&cursor_, nullptr, nullptr, from_edge, forward, &expected,
                                 table_->CursorBitmap(&cursor_), false);
        } catch (const ESDBException& e) {
          expected_error = e.NativeError();
        }
        // An undecided walk is no failure, it leaves the move to the search. A decided one must
        // agree on found or not found and on the record, and may not decide where the search
        // raised an error.
        if (walk != TSDBIndexWalkResult::kUndecided) {
          ++decided;
          ASSERT_EQ(expected_error, 0) << move;
          ASSERT_EQ(walk == TSDBIndexWalkResult::kFound, found) << move;
          if (found) {
            ASSERT_EQ(walked.PageNo, expected.PageNo) << move;
            ASSERT_EQ(walked.RecordNo, expected.RecordNo) << move;
          }
        }
      }
      ++moves;
      TSDBGetRecordResult result = grrRecord;
      int32_t error = 0;
      try {
        result = cursor_.GetRecord(forward ? grmNext : grmPrior);
      } catch (const ESDBException& e) {
        error = e.NativeError();
      }
      // The real move has to end as the direct search did, with the same error number or with
      // none.
      ASSERT_EQ(error, expected_error) << move;
      if (error != 0) {
        cursor_.First();  // the search could not place the cursor: start again
      } else if (found) {
        ASSERT_EQ(result, grrRecord) << move;
        ASSERT_EQ(cursor_.RecordID.PageNo, expected.PageNo) << move;
        ASSERT_EQ(cursor_.RecordID.RecordNo, expected.RecordNo) << move;
        // The move takes the record as the walk or the search read it: the stored record.
        std::vector<uint8_t> stored(static_cast<size_t>(table_->RecordManager->RecordSize));
        TSDBGetRecordRequest request;
        request.RecordID = cursor_.RecordID;
        request.Buffer = stored.data();
        // Reads the record afresh by its id, past the cursor, to compare it byte for byte with
        // what the move left in the cursor's buffer.
        table_->ReadRecord(session_.SessionID, request, nullptr, table_->RecordManager->Stamp());
        ASSERT_EQ(request.Result, grrRecord) << move;
        ASSERT_EQ(std::memcmp(stored.data(), cursor_.RecordBuffer, stored.size()), 0) << move;
      } else {
        ASSERT_EQ(result, forward ? grrEOF : grrBOF) << move;
      }
    }
  }
  // Most moves are the walk's own.
  EXPECT_GT(decided * 2, moves);
}

}  // namespace
}  // namespace sdb
