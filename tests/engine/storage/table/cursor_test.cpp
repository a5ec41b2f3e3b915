// Labels: table
#include "engine/storage/table/sdb_cursor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using fake_engine::AddField;
using fake_engine::FakeCursor;
using AT = TSDBAdvancedFieldType;

using testing::CodeOf;

// Table fields A INTEGER, B STRING(3), C FLOAT, D SHORTINT, E CARDINAL.
class CursorTest : public ::testing::Test {
 protected:
  // Open comes first because it lays out the record from the field list, and InitRecord works on
  // the resulting buffer. Each fixture test therefore starts with five visible fields, numbered
  // like the table fields, and all of them NULL.
  void SetUp() override {
    AddField(table_, "A", AT::kInteger);
    AddField(table_, "B", AT::kString, 3);
    AddField(table_, "C", AT::kFloat);
    AddField(table_, "D", AT::kShortInt);
    AddField(table_, "E", AT::kCardinal);
    cursor_.Open(table_);
    cursor_.InitRecord(cursor_.RecordBuffer, false);
  }

  TSDBFieldDefs table_;
  FakeCursor cursor_;
};

// The null flags come first, one byte here for three fields, then the field data, then the record
// id. The fields end at byte 26, so the id starts there; its six bytes give a work buffer of 32,
// and the record buffers are one byte longer at 33. With no fields the flag byte disappears as
// well, leaving 0, 6 and 7.
TEST(CursorSizesTest, SizesFollowTheEndOfTheLastField) {
  TSDBFieldDefs defs;
  AddField(defs, "I", AT::kInteger);
  AddField(defs, "S", AT::kString, 10);
  AddField(defs, "B", AT::kBlob);
  FakeCursor cursor;
  cursor.Open(defs);
  EXPECT_EQ(cursor.FieldsOffset, 1);
  EXPECT_EQ(cursor.RecordIDOffset, 26);
  EXPECT_EQ(cursor.RecordDataSize, 26);
  EXPECT_EQ(cursor.WorkBufferSize, 32);
  EXPECT_EQ(cursor.RecordBufferSize, 33);
  EXPECT_EQ(cursor.RecordSize, 33);
  EXPECT_EQ(cursor.DataSetBufferSize, 33);
  EXPECT_EQ(cursor.FieldDefs->GetItem(2)->FieldNo, 2);

  TSDBFieldDefs none;
  FakeCursor empty;
  empty.Open(none);
  EXPECT_EQ(empty.FieldsOffset, 0);
  EXPECT_EQ(empty.RecordDataSize, 0);
  EXPECT_EQ(empty.WorkBufferSize, 6);
  EXPECT_EQ(empty.RecordBufferSize, 7);
}

TEST_F(CursorTest, InitRecordSetsEveryNullFlagAndZeroesTheFields) {
  // The fill pattern has both set and clear bits in the flag byte and no zero bytes in the data,
  // so the checks below pass only if InitRecord wrote the flags and the fields itself.
  std::memset(cursor_.RecordBuffer, 0x5A, static_cast<size_t>(cursor_.RecordBufferSize));
  cursor_.InitRecord(cursor_.RecordBuffer, false);
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(GetFieldNullFlag(cursor_.RecordBuffer, i));
  // The range skips the flag bytes in front of the fields and stops before the record id, so this
  // test says nothing about those id bytes.
  for (int32_t i = cursor_.FieldsOffset; i < cursor_.RecordDataSize; ++i)
    EXPECT_EQ(cursor_.RecordBuffer[i], 0) << i;
}

TEST_F(CursorTest, VisibleFieldsOfAProjectionAddressTheirTableFields) {
  // Names match without regard to case, and the order of the list sets the visible numbers:
  // visible 0 is table field 2 (C) and visible 1 is table field 0 (A). The last argument of
  // GetFieldValue and SetFieldValue picks the numbering, true for table numbers and false for
  // visible ones.
  cursor_.SetProjection({"c", "A"}, {"", ""});
  ASSERT_EQ(cursor_.FieldDefs->GetCount(), 2);
  TSDBVariant value;
  value.SetAsDouble(2.5);
  cursor_.SetFieldValue(value, 0, false);  // visible 0 = table field C
  TSDBVariant seven;
  seven.SetAsInteger(7);
  cursor_.SetFieldValue(seven, 1, false);  // visible 1 = table field A

  // Reading back by table number shows that the visible numbers were translated on the way in.
  // Without the translation, 2.5 would have gone to A and 7 to B.
  TSDBVariant read;
  cursor_.GetFieldValue(read, 2, true);
  EXPECT_DOUBLE_EQ(read.GetAsDouble(), 2.5);
  cursor_.GetFieldValue(read, 0, true);
  EXPECT_EQ(read.GetAsInteger(), 7);
  cursor_.GetFieldValue(read, 1, true);  // table field B was never written
  EXPECT_TRUE(read.IsNull());

  // GetFieldData has no numbering argument and takes visible numbers, so 1 means A here and not
  // table field B.
  int32_t a = 0;
  EXPECT_TRUE(cursor_.GetFieldData(1, cursor_.RecordBuffer, &a));
  EXPECT_EQ(a, 7);
}

TEST_F(CursorTest, FieldNumbersAreCheckedAgainstTheirOwnNumbering) {
  // The two counts differ so that a check against the wrong one shows up: 2 is one past the
  // visible fields but a valid table number, while 5 is one past the table fields.
  cursor_.SetProjection({"A", "B"}, {"", ""});  // 2 visible fields, 5 table fields
  TSDBVariant value;
  value.SetAsInteger(1);
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t code;
  };
  // Each entry point raises its own code, so the code tells which check refused the number as well
  // as that one did. A negative number gets the same code as one that is too high.
  const std::vector<Case> cases = {
      {"get visible 2", [&] { cursor_.GetFieldValue(value, 2, false); }, 10317},
      {"set visible 2", [&] { cursor_.SetFieldValue(value, 2, false); }, 20193},
      {"get table 5", [&] { cursor_.GetFieldValue(value, 5, true); }, 20191},
      {"set table 5", [&] { cursor_.SetFieldValue(value, 5, true); }, 20192},
      {"get data 2", [&] { cursor_.GetFieldData(2, cursor_.RecordBuffer, nullptr); }, 10005},
      {"set data 2", [&] { cursor_.SetFieldData(2, cursor_.RecordBuffer, nullptr); }, 10006},
      {"get visible -1", [&] { cursor_.GetFieldValue(value, -1, false); }, 10317},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
  // A table field number is fine where table numbering is asked for.
  EXPECT_EQ(CodeOf([&] { cursor_.SetFieldValue(value, 4, true); }), 0);
  // The table above already asserts that this call throws; the repeat looks only at the message,
  // which must carry the rejected number and the visible count of 2, not the table count of 5.
  try {
    cursor_.GetFieldValue(value, 2, false);
  } catch (const ESDBException& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid field number - FieldNo = 2, FieldCount = 2"),
              std::string::npos)
        << e.what();
  }
}

// A field whose definition puts its bytes past the end of the record (a damaged list) is
// refused when read; one that ends on the record's last byte is read.
TEST_F(CursorTest, AFieldLyingPastTheRecordIsRefusedWhenRead) {
  TSDBVariant seven;
  seven.SetAsInteger(7);
  // Storing a value clears the null flag, so the later reads have bytes to fetch.
  cursor_.SetFieldValue(seven, 0, true);
  // This is a reference into the cursor's own table definitions, so changing BufferOffset takes
  // effect on the next read through visible field 0. The original offset is kept to put the layout
  // back afterwards.
  TSDBFieldDef& field = *cursor_.TableFieldDefs->GetItem(0);
  const int32_t offset = field.BufferOffset;
  int32_t a = 0;
  // Offset plus size is now RecordDataSize + 1, a single byte too far, which is the smallest
  // overrun the check has to catch.
  field.BufferOffset = cursor_.RecordDataSize - field.DataSize + 1;
  EXPECT_EQ(CodeOf([&] { cursor_.GetFieldData(0, cursor_.RecordBuffer, &a); }), 10002);
  // Now the field ends exactly at RecordDataSize. Only the code is compared, because the bytes
  // read here belong to the end of the record and not to the stored 7.
  field.BufferOffset = cursor_.RecordDataSize - field.DataSize;
  EXPECT_EQ(CodeOf([&] { cursor_.GetFieldData(0, cursor_.RecordBuffer, &a); }), 0);
  field.BufferOffset = offset;
  ASSERT_TRUE(cursor_.GetFieldData(0, cursor_.RecordBuffer, &a));
  EXPECT_EQ(a, 7);
}

// Storing NULL only sets the flag. The old 1234 stays in the record, so code that looks at the raw
// bytes must test the flag first.
TEST_F(CursorTest, NullLeavesTheBytesAndReadsAsNull) {
  TSDBVariant value;
  value.SetAsInteger(1234);
  cursor_.SetFieldValue(value, 0, false);
  TSDBVariant null_value(TSDBBaseFieldType::kInteger);
  cursor_.SetFieldValue(null_value, 0, false);
  const TSDBFieldDef& a = *cursor_.TableFieldDefs->GetItem(0);
  int32_t bytes = 0;
  std::memcpy(&bytes, cursor_.RecordBuffer + a.BufferOffset, 4);
  EXPECT_EQ(bytes, 1234);
  EXPECT_TRUE(GetFieldNullFlag(cursor_.RecordBuffer, 0));
  TSDBVariant read;
  // The variant starts with a value, so IsNull can become true only if the read itself turned it
  // to NULL.
  read.SetAsInteger(5);
  cursor_.GetFieldValue(read, 0, false);
  EXPECT_TRUE(read.IsNull());
  EXPECT_FALSE(cursor_.GetFieldData(0, cursor_.RecordBuffer, &bytes));
}

TEST_F(CursorTest, ReadingRowsThatAlternateNullTakesNoNewMemory) {
  // A scan reads one field into one value row after row; a NULL row must not make the next
  // row allocate the value's buffer again.
  TSDBVariant stored;
  stored.SetAsInteger(1234);
  cursor_.SetFieldValue(stored, 0, false);
  // Two record buffers stand for two rows; pointing RecordBuffer at one or the other plays the
  // part of moving through a scan.
  uint8_t* filled = cursor_.RecordBuffer;
  uint8_t* empty = cursor_.AllocRecordBuffer();
  cursor_.InitRecord(empty, false);
  TSDBVariant read;
  // This first read lets the variant get its buffer while memory is still available. It has to
  // come before the limit is lowered, since the loop may only reuse that buffer.
  cursor_.GetFieldValue(read, 0, false);
  TSDBMemoryManager& memory = MemoryManager();
  const int64_t old_limit = memory.MemoryLimit();
  memory.SetMemoryLimit(memory.AllocatedSize() - 1);  // below what is in use: no new block
  // Outcomes are only noted while the limit is low, and the expectations run after it has been
  // restored.
  int code = 0;
  bool was_null = false;
  TSDBBaseFieldType null_type = TSDBBaseFieldType::kUnknown;
  // Each pass reads the NULL row and then the filled one, stopping at the first error. Because the
  // filled row comes second, the variant ends with 1234 and RecordBuffer points at the cursor's
  // own buffer again before the extra one is freed.
  for (int row = 0; row < 3 && code == 0; ++row) {
    cursor_.RecordBuffer = empty;
    code = CodeOf([&] { cursor_.GetFieldValue(read, 0, false); });
    was_null = read.IsNull();
    null_type = read.Type();
    cursor_.RecordBuffer = filled;
    if (code == 0) code = CodeOf([&] { cursor_.GetFieldValue(read, 0, false); });
  }
  memory.SetMemoryLimit(old_limit);
  cursor_.FreeRecordBuffer(empty);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(was_null);
  // A NULL read still gives the variant the field's type; only the value is missing.
  EXPECT_EQ(null_type, TSDBBaseFieldType::kInteger);
  EXPECT_EQ(read.GetAsInteger(), 1234);
}

TEST_F(CursorTest, AValueThatDoesNotFitRaisesAndLeavesTheField) {
  TSDBVariant text;
  text.SetAsString("ABCDEFG");
  // B holds three characters and the text has seven. It is refused rather than cut, and the field
  // stays NULL as SetUp left it; the two characters stored next fit.
  EXPECT_EQ(CodeOf([&] { cursor_.SetFieldValue(text, 1, false); }), 20056);
  EXPECT_TRUE(GetFieldNullFlag(cursor_.RecordBuffer, 1));
  text.SetAsString("XY");
  cursor_.SetFieldValue(text, 1, false);
  TSDBVariant read;
  cursor_.GetFieldValue(read, 1, false);
  EXPECT_EQ(read.GetAsString(), "XY");
}

TEST_F(CursorTest, AnEmptyTextValueStoresNullNotTheFieldsOldText) {
  TSDBVariant text;
  text.SetAsString("XY");
  // The field gets a text first, so a store that skipped the empty value would be noticed: the old
  // XY would still be read.
  cursor_.SetFieldValue(text, 1, false);
  TSDBVariant empty;
  empty.SetData("", 1, TSDBBaseFieldType::kString, true);  // a text with only its terminator
  cursor_.SetFieldValue(empty, 1, false);
  TSDBVariant read;
  cursor_.GetFieldValue(read, 1, false);
  EXPECT_TRUE(read.IsNull());
}

// The caller's buffer must have the width that belongs to the field type: D moves as 16 bits and E
// as a signed 64-bit number. The value 3000000000 is above the signed 32-bit maximum of
// 2147483647, so it would not survive a trip through an int32_t.
TEST_F(CursorTest, FieldDataUsesTheDataAccessForms) {
  const int16_t minus_five = -5;
  cursor_.SetFieldData(3, cursor_.RecordBuffer, &minus_five);
  int16_t small = 0;
  ASSERT_TRUE(cursor_.GetFieldData(3, cursor_.RecordBuffer, &small));
  EXPECT_EQ(small, -5);
  const int64_t big = 3000000000LL;
  cursor_.SetFieldData(4, cursor_.RecordBuffer, &big);
  int64_t wide = 0;
  ASSERT_TRUE(cursor_.GetFieldData(4, cursor_.RecordBuffer, &wide));
  EXPECT_EQ(wide, 3000000000LL);
  // An empty text stores NULL.
  const char empty[4] = {0, 0, 0, 0};
  cursor_.SetFieldData(1, cursor_.RecordBuffer, empty);
  // With a null destination the call copies nothing and its result still tells whether the field
  // holds a value.
  EXPECT_FALSE(cursor_.GetFieldData(1, cursor_.RecordBuffer, nullptr));
}

TEST_F(CursorTest, BookmarksRestoreTheWholePosition) {
  cursor_.RecordID = {12, 3};
  cursor_.BOF = false;
  cursor_.EOF_ = false;
  void* on_record = cursor_.GetBookmark();
  // The eight bytes carry the record id together with BOF and EOF_, which is why a bookmark can
  // tell two positions with the same id apart.
  EXPECT_EQ(MemoryManager().GetMemSize(on_record), 8);
  cursor_.BOF = true;  // at BOF, RecordID still the older record
  void* at_bof = cursor_.GetBookmark();

  // All three parts of the position are moved away from the bookmarked state, so each expectation
  // below depends on SetBookmark restoring that part.
  cursor_.BOF = false;
  cursor_.EOF_ = true;
  cursor_.RecordID = {99, 9};
  cursor_.SetBookmark(at_bof);
  EXPECT_TRUE(cursor_.BOF);
  EXPECT_FALSE(cursor_.EOF_);
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{12, 3}));
  cursor_.SetBookmark(on_record);
  EXPECT_FALSE(cursor_.BOF);
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{12, 3}));
  // FreeBookmark also sets the caller's pointer to null, so a freed bookmark cannot be passed on
  // by accident.
  cursor_.FreeBookmark(on_record);
  cursor_.FreeBookmark(at_bof);
  EXPECT_EQ(on_record, nullptr);
}

TEST_F(CursorTest, ProjectionRenamesAndNumbersDuplicateNames) {
  // The first use of a name stays as it is and later ones get a number starting at 1. Field
  // numbers follow the position in the projection, so the third field is 2.
  cursor_.SetProjection({"A", "B", "C"}, {"X", "X", "X"});
  EXPECT_EQ(cursor_.FieldDefs->GetItem(0)->Name, "X");
  EXPECT_EQ(cursor_.FieldDefs->GetItem(1)->Name, "X_1");
  EXPECT_EQ(cursor_.FieldDefs->GetItem(2)->Name, "X_2");
  EXPECT_EQ(cursor_.FieldDefs->GetItem(2)->FieldNo, 2);
  cursor_.SetProjection({"E", "A"}, {"", std::string(300, 'N')});
  EXPECT_EQ(cursor_.FieldDefs->GetItem(0)->Name, "E");
  EXPECT_EQ(cursor_.FieldDefs->GetItem(1)->Name.size(), 255u);

  // A re-open with KeepFieldDefs keeps the projection; without it the table fields return.
  cursor_.KeepFieldDefs = true;
  cursor_.Open(table_);
  EXPECT_EQ(cursor_.FieldDefs->GetCount(), 2);
  cursor_.KeepFieldDefs = false;
  cursor_.Open(table_);
  EXPECT_EQ(cursor_.FieldDefs->GetCount(), 5);
}

TEST_F(CursorTest, ProjectionNumbersLongDuplicateNamesWithinTheLengthLimit) {
  // The number must survive the cut to 255 characters, or every candidate is the same name.
  const std::string long_name(300, 'N');
  cursor_.SetProjection({"A", "B", "C"}, {long_name, long_name, long_name});
  EXPECT_EQ(cursor_.FieldDefs->GetItem(0)->Name, std::string(255, 'N'));
  // The base is shortened to make room for the suffix: 253 characters plus the two of _1 give
  // exactly 255.
  EXPECT_EQ(cursor_.FieldDefs->GetItem(1)->Name, std::string(253, 'N') + "_1");
  EXPECT_EQ(cursor_.FieldDefs->GetItem(2)->Name, std::string(253, 'N') + "_2");
}

// The two lists are paired by position, so their lengths must agree. Unequal lengths, an empty
// projection and an unknown field name each have their own code.
TEST_F(CursorTest, ProjectionErrors) {
  EXPECT_EQ(CodeOf([&] { cursor_.SetProjection({"A", "B"}, {""}); }), 10321);
  try {
    cursor_.SetProjection({"A", "B"}, {""});
  } catch (const ESDBException& e) {
    EXPECT_NE(std::string(e.what()).find("Error - different lists length. L1 = 2, L2 = 1"),
              std::string::npos);
  }
  EXPECT_EQ(CodeOf([&] { cursor_.SetProjection({}, {}); }), 10322);
  EXPECT_EQ(CodeOf([&] { cursor_.SetProjection({"A", "NOPE", "C"}, {"", "", ""}); }), 10323);
  // Left as far as it got.
  EXPECT_EQ(cursor_.FieldDefs->GetCount(), 1);
}

// Both names are compared without regard to case: b collides with the existing B, and a finds A.
// The new name is stored with the case it was given.
TEST_F(CursorTest, RenameFieldInTheTableFields) {
  EXPECT_EQ(CodeOf([&] { cursor_.RenameField("Z", "Y"); }), 30345);
  EXPECT_EQ(CodeOf([&] { cursor_.RenameField("A", "b"); }), 30346);
  cursor_.RenameField("a", "AMOUNT");
  EXPECT_EQ(cursor_.TableFieldDefs->GetItem(0)->Name, "AMOUNT");
}

TEST_F(CursorTest, IndexNameSelectsTheIndexByName) {
  cursor_.IndexDefs = std::make_unique<TSDBIndexDefs>();
  TSDBIndexDef* def = cursor_.IndexDefs->AddIndexDef();
  def->Name = "BY_NAME";
  def->ObjectID = 42;
  cursor_.SetIndexName("by_name");
  EXPECT_EQ(cursor_.IndexID, 42);
  EXPECT_TRUE(cursor_.HasActiveIndex());
  // An unknown index name does not raise; it leaves IndexID at -1, so callers have to look at the
  // id or HasActiveIndex to learn whether the index was found.
  cursor_.SetIndexName("OTHER");
  EXPECT_EQ(cursor_.IndexID, -1);
  EXPECT_EQ(cursor_.GetIndexDefs(), cursor_.IndexDefs.get());
}

// The count lives outside the bitmap because the cursor takes ownership of the bitmap, while the
// test still needs to read the number. The pointer must be set before the first Reset.
struct CountingBitmap : ISDBRecordBitmap {
  void Reset() override { ++*resets; }
  int* resets;
};

struct RecordingExpression : ISDBExpression {
  void BindToCursor(TSDBCursor& cursor, ISDBAO* op, TSDBCursor* outer) override {
    bound = &cursor;
    bound_op = op;
    bound_outer = outer;
  }
  void SetRecordBuffer(const uint8_t*) override {}
  bool GetAsBoolean() override { return true; }
  bool IsEmpty() const override { return false; }
  TSDBCursor* bound = nullptr;
  ISDBAO* bound_op = nullptr;
  TSDBCursor* bound_outer = nullptr;
};

TEST_F(CursorTest, ChangingTheIndexResetsTheRecordBitmap) {
  int resets = 0;
  auto bitmap = std::make_unique<CountingBitmap>();
  bitmap->resets = &resets;
  cursor_.RecordBitmap = std::move(bitmap);
  cursor_.IndexDefs = std::make_unique<TSDBIndexDefs>();
  TSDBIndexDef* def = cursor_.IndexDefs->AddIndexDef();
  def->Name = "BY_NAME";
  def->ObjectID = 42;
  // IndexID goes from -1 to 42, which counts as a change and resets the bitmap. The next call
  // finds id 42 again under a different spelling, so the comparison is on the index and not on the
  // text of the name.
  cursor_.SetIndexName("BY_NAME");
  EXPECT_EQ(resets, 1);
  cursor_.SetIndexName("by_name");  // the same index: the bitmap still holds
  EXPECT_EQ(resets, 1);
  cursor_.SetIndexName("");
  EXPECT_EQ(resets, 2);
}

TEST_F(CursorTest, RestrictionsAndTheRecordBitmap) {
  int resets = 0;
  auto bitmap = std::make_unique<CountingBitmap>();
  bitmap->resets = &resets;
  cursor_.RecordBitmap = std::move(bitmap);
  EXPECT_FALSE(cursor_.IsRestricted());
  cursor_.DistinctFieldCount = 1;
  EXPECT_TRUE(cursor_.IsRestricted());  // a distinct index alone restricts
  cursor_.DistinctFieldCount = 0;

  uint8_t key[8] = {};
  // A low bound alone makes a range; the high one is null. Both setting and cancelling a range
  // change which records qualify, so each resets the bitmap once.
  cursor_.SetRange(key, nullptr, 1, 0, true, false);
  EXPECT_TRUE(cursor_.HasRange());
  EXPECT_TRUE(cursor_.RangeLowExclusive);
  EXPECT_EQ(resets, 1);
  cursor_.CancelRange();
  EXPECT_FALSE(cursor_.HasRange());
  EXPECT_EQ(resets, 2);

  RecordingExpression filter;
  TSDBCursor outer;
  auto* op = reinterpret_cast<ISDBAO*>(&outer);  // passed through, never used
  // SetFilter binds the expression to this cursor at once and hands on the other two pointers
  // unchanged, so the filter is ready before any record is read.
  cursor_.SetFilter(&filter, op, &outer);
  EXPECT_EQ(filter.bound, &cursor_);
  EXPECT_EQ(filter.bound_op, op);
  EXPECT_EQ(filter.bound_outer, &outer);
  EXPECT_TRUE(cursor_.HasFilter());
  EXPECT_EQ(resets, 2);  // setting a filter does not reset the bitmap
  // The filter is a local object and the fixture's cursor outlives it, so the cursor must let go
  // of the pointer before the test ends. A null filter is accepted and means no filter.
  cursor_.SetFilter(nullptr, nullptr, nullptr);
  EXPECT_FALSE(cursor_.HasFilter());
}

// The base class can be instantiated because these methods raise at run time instead of being pure
// virtual. A cursor type that lacks one of them fails only when it is called.
TEST_F(CursorTest, AbstractSlotsRaiseTheAbstractError) {
  TSDBCursor& base = cursor_;
  EXPECT_THROW(base.GetRecord(grmNext), EAbstractError);
  EXPECT_THROW(base.Post(true), EAbstractError);
  EXPECT_THROW(base.CheckConstraints(true), EAbstractError);
}

TEST_F(CursorTest, WorkBuffersAndRecordBuffers) {
  uint8_t* work = cursor_.AllocWorkBuffer();
  EXPECT_EQ(MemoryManager().GetMemSize(work), cursor_.WorkBufferSize);
  // Filling the buffer right up to its size makes the check of the last byte meaningful: it lies
  // in the record id, behind the field data, and must have been cleared by InitRecordBuffer.
  std::memset(work, 0x77, static_cast<size_t>(cursor_.WorkBufferSize));
  cursor_.InitRecordBuffer(work);
  EXPECT_TRUE(GetFieldNullFlag(work, 0));
  EXPECT_EQ(work[cursor_.WorkBufferSize - 1], 0);  // the record id bytes are cleared too
  // Work buffers are released with the same call as record buffers, and it sets the pointer to
  // null.
  cursor_.FreeRecordBuffer(work);
  EXPECT_EQ(work, nullptr);
}

TEST(LocalCursorFactoryTest, CursorsComeFromTheInstalledFactory) {
  // With no factory installed the call raises instead of returning null. The factory is shared by
  // the whole program, so this must run before one is installed.
  EXPECT_THROW(CreateLocalCursor(nullptr, "T", nullptr), EAbstractError);
  TSDBBaseSession session;
  SetLocalCursorFactory([&](TSDBBaseSession* s, std::string_view name, TSDBTableData*) {
    auto cursor = std::make_unique<FakeCursor>();
    cursor->Session = s;
    cursor->TableName = std::string(name);
    return std::unique_ptr<TSDBCursor>(std::move(cursor));
  });
  std::unique_ptr<TSDBCursor> cursor = CreateLocalCursor(&session, "ITEMS", nullptr);
  // The factory is removed before the checks so that later tests do not inherit it. The cursor
  // already made is owned by the unique_ptr and is not affected. The session is declared earlier,
  // so it outlives the cursor that points at it.
  SetLocalCursorFactory(nullptr);
  EXPECT_EQ(cursor->Session, &session);
  EXPECT_EQ(cursor->TableName, "ITEMS");
}

TEST(ExpressionBuilderTest, RaisesUntilOneIsInstalled) {
  // Clearing the builder first makes the result independent of what ran earlier. ExpressionBuilder
  // then raises rather than giving its caller a null builder.
  SetExpressionBuilder(nullptr);
  EXPECT_THROW(ExpressionBuilder(), EAbstractError);
}

}  // namespace
}  // namespace sdb
