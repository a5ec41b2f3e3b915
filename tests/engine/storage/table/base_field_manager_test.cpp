// Labels: table
#include "engine/storage/table/base_field_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/base_session.h"
#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using fake_engine::AddField;
using fake_engine::FakeTable;
using AT = TSDBAdvancedFieldType;

using testing::CodeOf;

// Builds a record in which every field is NULL: the data bytes are 0 and the null flags, which lie
// at the front of the buffer, are all set by the 0xFF fill. A test that writes a value must also
// clear that field's flag, or the value counts as absent.
std::vector<uint8_t> EmptyRecord(const TSDBFieldDefs& defs) {
  std::vector<uint8_t> buffer(static_cast<size_t>(defs.GetRecordSize()), 0);
  std::memset(buffer.data(), 0xFF, static_cast<size_t>(GetNullFlagsSize(defs.GetCount())));
  return buffer;
}

// Reads the value with memcpy because a field's offset in the byte buffer need not be aligned for
// T. It copies sizeof(T) bytes and ignores the null flag, so T must be as wide as the field and
// the flag has to be tested separately.
template <typename T>
T FieldAs(const std::vector<uint8_t>& buffer, const TSDBFieldDef& field) {
  T v{};
  std::memcpy(&v, buffer.data() + field.BufferOffset, sizeof v);
  return v;
}

// Writes the bytes and clears the null flag in one step. The field and its number are passed
// separately and must name the same field; otherwise the value lands in one field while another
// loses its NULL.
template <typename T>
void PutField(std::vector<uint8_t>& buffer, const TSDBFieldDef& field, int32_t no, T v) {
  std::memcpy(buffer.data() + field.BufferOffset, &v, sizeof v);
  SetFieldNullFlag(buffer.data(), no, false);
}

// --- Default values --------------------------------------------------------------------------

TEST(FieldManagerDefaults, DefaultsAreWrittenConvertedAndCutToTheField) {
  FakeTable table;
  TSDBFieldDefs& defs = table.fields.FieldDefs;
  AddField(defs, "QTY", AT::kInteger)->DefaultValue.SetAsInteger(7);
  // The text has 11 characters and the field holds 5, so "HELLO" is what must remain. The check
  // below compares up to a zero byte, so it also fails if a sixth character is written.
  AddField(defs, "NAME", AT::kString, 5)->DefaultValue.SetAsString("HELLO WORLD");
  // An integer 12 has to arrive as the double 12.0. Copying the integer's bytes into the field
  // would give a different number.
  AddField(defs, "PRICE", AT::kCurrency)->DefaultValue.SetAsInteger(12);  // another type
  AddField(defs, "NOTE", AT::kString, 10);                                  // no default
  table.Define();
  auto buffer = EmptyRecord(defs);
  table.fields.SetDefaultValues(nullptr, buffer.data());

  EXPECT_EQ(FieldAs<int32_t>(buffer, *defs.GetItem(0)), 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data() + defs.GetItem(1)->BufferOffset),
               "HELLO");
  EXPECT_DOUBLE_EQ(FieldAs<double>(buffer, *defs.GetItem(2)), 12.0);
  // A default also has to clear the null flag that EmptyRecord set. The fourth field, which has no
  // default, keeps its flag and shows that the flags are handled field by field.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(GetFieldNullFlag(buffer.data(), i)) << i;
  EXPECT_TRUE(GetFieldNullFlag(buffer.data(), 3));
}

TEST(FieldManagerDefaults, ConvertingADefaultPerRecordTakesNoEngineMemory) {
  // Defaults are applied to every new record: converting one to its field's type must not
  // take a memory-manager block each time.
  FakeTable table;
  TSDBFieldDefs& defs = table.fields.FieldDefs;
  AddField(defs, "PRICE", AT::kCurrency)->DefaultValue.SetAsInteger(12);
  AddField(defs, "QTY", AT::kSmallInt)->DefaultValue.SetAsInteger(-3);
  table.Define();
  auto buffer = EmptyRecord(defs);
  TSDBMemoryManager& memory = MemoryManager();
  const int64_t old_limit = memory.MemoryLimit();
  // With the limit lowered to what is already allocated, one more block from the memory manager
  // would exceed it and raise an error, so a code of 0 shows that none was taken.
  memory.SetMemoryLimit(memory.AllocatedSize());
  // The code is caught and kept instead of asserted at once, so that the old limit is put back
  // before any check can fail and later tests are not left with the lowered one.
  const int code = CodeOf([&] { table.fields.SetDefaultValues(nullptr, buffer.data()); });
  memory.SetMemoryLimit(old_limit);
  EXPECT_EQ(code, 0);
  EXPECT_DOUBLE_EQ(FieldAs<double>(buffer, *defs.GetItem(0)), 12.0);
  EXPECT_EQ(FieldAs<int16_t>(buffer, *defs.GetItem(1)), -3);
  EXPECT_FALSE(GetFieldNullFlag(buffer.data(), 1));
}

TEST(FieldManagerDefaults, LargeFieldsKeepNoDefaultBytesInTheirReference) {
  // A large field's buffer bytes are a reference to a stored value: a default's text written
  // there would be taken for a reference the engine never handed out.
  FakeTable table;
  TSDBFieldDefs& defs = table.fields.FieldDefs;
  AddField(defs, "NOTE", AT::kMemo)->DefaultValue.SetAsString("hello");
  AddField(defs, "PIC", AT::kBlob)->DefaultValue.SetAsString("xy");
  AddField(defs, "QTY", AT::kInteger)->DefaultValue.SetAsInteger(1);
  table.Define();
  auto buffer = EmptyRecord(defs);
  table.fields.SetDefaultValues(nullptr, buffer.data());
  // EmptyRecord left these bytes 0, so a single byte of "hello" or "xy" copied into the reference
  // would show up in the comparison. The flag must stay set too, since a cleared one would declare
  // the reference valid.
  for (int i = 0; i < 2; ++i) {
    const TSDBFieldDef& field = *defs.GetItem(i);
    EXPECT_TRUE(GetFieldNullFlag(buffer.data(), i)) << i;
    const std::vector<uint8_t> zero(static_cast<size_t>(field.DataSize), 0);
    EXPECT_EQ(0, std::memcmp(buffer.data() + field.BufferOffset, zero.data(), zero.size())) << i;
  }
  // The ordinary field after the two large ones still gets its default: a large field is passed
  // over and does not end the loop.
  EXPECT_EQ(FieldAs<int32_t>(buffer, *defs.GetItem(2)), 1);
}

TEST(FieldManagerDefaults, CursorInitRecordAppliesDefaultsUnlessTemporary) {
  FakeTable table;
  AddField(table.fields.FieldDefs, "QTY", AT::kInteger)->DefaultValue.SetAsInteger(3);
  table.Define();
  fake_engine::FakeCursor cursor;
  // The cursor keeps a pointer into the table, so it is declared after the table and destroyed
  // before it.
  cursor.Defaults = &table.fields;
  cursor.Open(table.fields.FieldDefs);
  cursor.InitRecord(cursor.RecordBuffer, true);
  TSDBVariant value;
  cursor.GetFieldValue(value, 0, false);
  EXPECT_EQ(value.GetAsInteger(), 3);
  // The same buffer is initialised a second time. It still holds the 3 from the first call, so the
  // NULL below shows both that the default is skipped and that the earlier value is cleared.
  cursor.Temporary = true;
  cursor.InitRecord(cursor.RecordBuffer, true);
  cursor.GetFieldValue(value, 0, false);
  EXPECT_TRUE(value.IsNull());
}

// --- Autoincrement ---------------------------------------------------------------------------

class AutoincTest : public ::testing::Test {
 protected:
  TSDBFieldDef* Add(const std::string& name, AT type) {
    return AddField(table_.fields.FieldDefs, name, type);
  }
  void Define() { table_.Define(); }
  // Takes the next value as s1_ unless another session is given. The counter belongs to the table,
  // while the last value is remembered for the session passed here.
  int64_t Next(int32_t field_no, TSDBBaseSession* session = nullptr) {
    return table_.fields.GetNextAutoincValue(session != nullptr ? session : &s1_, field_no);
  }

  FakeTable table_;
  TSDBBaseSession s1_, s2_;
};

TEST_F(AutoincTest, IncrementZeroCountsByOne) {
  // Added literally, an increment of 0 would hand out the same number again and again. It is taken
  // as 1, so the values run 1, 2.
  Add("ID", AT::kAutoInc)->AutoincIncrement = 0;
  Define();
  EXPECT_EQ(Next(0), 1);
  EXPECT_EQ(Next(0), 2);
}

TEST_F(AutoincTest, CycledFieldRestartsAtItsMinimumOthersFail) {
  TSDBFieldDef* cycled = Add("C", AT::kAutoIncInteger);
  cycled->AutoincMinValue = 5;
  cycled->AutoincMaxValue = 6;
  // The initial value is where counting starts from, not the first value given out: from 5 the
  // first call gives 6. The next would be 7, above the maximum of 6, so the cycled field goes back
  // to its minimum, 5.
  cycled->AutoincInitialValue = 5;
  cycled->AutoincCycled = 255;
  TSDBFieldDef* limited = Add("L", AT::kAutoIncInteger);
  limited->AutoincMaxValue = 2;
  Define();
  EXPECT_EQ(Next(0), 6);
  EXPECT_EQ(Next(0), 5);
  EXPECT_EQ(Next(1), 1);
  EXPECT_EQ(Next(1), 2);
  // The step from 2 to 3 passes the maximum of 2 and raises. The counter has already moved to 3 by
  // then, so the following call fails as well instead of handing out 2 again.
  EXPECT_EQ(CodeOf([&] { Next(1); }), 20160);
  EXPECT_EQ(table_.fields.AutoincValues[1], 3);  // stays above the maximum
  EXPECT_EQ(CodeOf([&] { Next(1); }), 20160);
}

TEST_F(AutoincTest, BadFieldNumbers) {
  Add("ID", AT::kAutoInc);
  Define();
  // The table has one field, so 0 is the one valid number; one past the end and a negative number
  // are both refused.
  EXPECT_EQ(CodeOf([&] { table_.fields.IncrementAutoincValue(1); }), 30402);
  EXPECT_EQ(CodeOf([&] { table_.fields.IncrementAutoincValue(-1); }), 30402);
  // The field definition still exists but its counter is gone. That state has a code of its own,
  // distinct from a bad field number, and must not lead to a read outside the empty vector.
  table_.fields.AutoincValues.clear();
  EXPECT_EQ(CodeOf([&] { table_.fields.IncrementAutoincValue(0); }), 30403);
}

TEST_F(AutoincTest, NarrowTypesStopAtTheirRangeInsteadOfWrapping) {
  // Pairs each autoincrement type with the largest value it can hold.
  struct Case {
    AT type;
    int64_t last;
  };
  for (const Case& c : {Case{AT::kAutoIncShortInt, 127}, Case{AT::kAutoIncByte, 255},
                        Case{AT::kAutoIncSmallInt, 32767}, Case{AT::kAutoIncWord, 65535},
                        Case{AT::kAutoInc, 2147483647}, Case{AT::kAutoIncCardinal, 4294967295},
                        Case{AT::kAutoIncLargeInt, INT64_MAX}}) {
    FakeTable table;
    TSDBFieldDef* field = AddField(table.fields.FieldDefs, "ID", c.type);
    // Starting one below the limit makes the first insert reach it exactly: for the byte type 254
    // becomes 255. The next value, 256, would be stored as 0 in one byte, and for the 64-bit type
    // the addition itself would overflow, so the second insert must raise.
    field->AutoincInitialValue = c.last - 1;  // default maximum 2^63 - 1
    table.Define();
    auto buffer = EmptyRecord(table.fields.FieldDefs);
    table.fields.SetAutoincValues(&s1_, buffer.data());
    EXPECT_EQ(table.fields.GetLastAutoincValue(&s1_, 0), c.last);
    std::vector<uint8_t> expected(static_cast<size_t>(field->DataSize));
    // Copies as many low bytes of the 64-bit number as the field is wide, which relies on
    // little-endian order: 65535 in a two-byte field is FF FF.
    std::memcpy(expected.data(), &c.last, expected.size());
    EXPECT_EQ(0, std::memcmp(buffer.data() + field->BufferOffset, expected.data(),
                             expected.size()));
    // A fresh record is needed here. In the first one the field is no longer NULL, so its value
    // would count as given by the caller and no new one would be generated.
    auto second = EmptyRecord(table.fields.FieldDefs);
    EXPECT_EQ(CodeOf([&] { table.fields.SetAutoincValues(&s1_, second.data()); }), 20160)
        << static_cast<int>(c.type);
  }
}

TEST_F(AutoincTest, ExplicitValuesRaiseTheCounterNeverLowerIt) {
  Add("ID", AT::kAutoIncInteger);
  Define();
  const TSDBFieldDef& field = *table_.fields.FieldDefs.GetItem(0);
  EXPECT_EQ(Next(0), 1);
  auto low = EmptyRecord(table_.fields.FieldDefs);
  // PutField clears the null flag, so this 0 is an explicit value and not a request for a new
  // number. It lies below the counter, which stays at 1.
  PutField<int32_t>(low, field, 0, 0);
  table_.fields.SetAutoincValues(&s1_, low.data());
  EXPECT_EQ(table_.fields.AutoincValues[0], 1);

  auto negative = EmptyRecord(table_.fields.FieldDefs);
  PutField<int32_t>(negative, field, 0, -1);  // read signed: does not become 4294967295
  table_.fields.SetAutoincValues(&s1_, negative.data());
  EXPECT_EQ(table_.fields.AutoincValues[0], 1);

  auto high = EmptyRecord(table_.fields.FieldDefs);
  PutField<int32_t>(high, field, 0, 50);
  // 50 is above the counter's 1, so the counter moves up to it. It also becomes the session's last
  // value, just as a generated number would.
  table_.fields.SetAutoincValues(&s1_, high.data());
  EXPECT_EQ(table_.fields.GetLastAutoincValue(&s1_, 0), 50);
  EXPECT_EQ(Next(0, &s2_), 51);  // another session follows the stored value
}

TEST_F(AutoincTest, LastValuesArePerSession) {
  Add("ID", AT::kAutoInc);
  Add("NAME", AT::kString);
  Define();
  // The sessions draw from one counter, giving 1, 2, 3 in turn, while each remembers what it took
  // itself: s1_ ends with 3 and s2_ with 2.
  EXPECT_EQ(Next(0, &s1_), 1);
  EXPECT_EQ(Next(0, &s2_), 2);
  EXPECT_EQ(Next(0, &s1_), 3);
  EXPECT_EQ(table_.fields.GetLastAutoincValue(&s1_, 0), 3);
  EXPECT_EQ(table_.fields.GetLastAutoincValue(&s2_, 0), 2);
  EXPECT_EQ(s1_.NamedObjectCount(), 1);  // one value per field, the latest
  // This session has not taken a value, so asking for its last one raises instead of answering
  // with the table's counter, which stands at 3.
  TSDBBaseSession s3;
  EXPECT_EQ(CodeOf([&] { table_.fields.GetLastAutoincValue(&s3, 0); }), 30012);
  // The check above already proves that the call raises, so this block looks at the text alone,
  // which must name the field.
  try {
    table_.fields.GetLastAutoincValue(&s3, 0);
  } catch (const ESDBException& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "No SequenceLastValue in session for sequence 'ID'. Call GetNextVal first"),
              std::string::npos);
  }
}

TEST_F(AutoincTest, ASessionKeepsOneValueObjectPerFieldAcrossInserts) {
  // Generating or raising a value per inserted row updates the session's object for the field
  // instead of making a new one each time; it still moves to the end, as a replacement would.
  Add("ID", AT::kAutoIncInteger);
  Define();
  Next(0);
  // The pointer is kept to compare identity later. The session owns the object, and the pointer
  // stays valid only as long as the session updates that object in place.
  TSDBSessionNamedObject* object =
      s1_.FindNamedObjectByID(table_.fields.FieldDefs.GetItem(0)->ObjectID);
  ASSERT_NE(object, nullptr);
  // The order is now ID, OTHER. Taking the next value moves the field's object behind OTHER, which
  // is why it is looked for at position 1 below.
  s1_.AddNamedObject(std::make_unique<TSDBSessionNamedObject>(-1, "OTHER"));
  EXPECT_EQ(Next(0), 2);
  auto high = EmptyRecord(table_.fields.FieldDefs);
  PutField<int32_t>(high, *table_.fields.FieldDefs.GetItem(0), 0, 50);
  table_.fields.SetAutoincValues(&s1_, high.data());
  // Asserted, not merely expected, because the next lines index both positions.
  ASSERT_EQ(s1_.NamedObjectCount(), 2);
  EXPECT_EQ(s1_.NamedObjects[1].get(), object);
  EXPECT_EQ(s1_.NamedObjects[0]->Name, "OTHER");
  EXPECT_EQ(table_.fields.GetLastAutoincValue(&s1_, 0), 50);
}

TEST_F(AutoincTest, CounterBlockRoundTrip) {
  Add("A", AT::kInteger);
  Add("ID", AT::kAutoIncLargeInt)->AutoincInitialValue = 40;
  Define();
  // There is one counter per field, indexed by field number. The plain integer field has one as
  // well, fixed at 0, so numbers need no translation.
  EXPECT_EQ(table_.fields.AutoincValues, (std::vector<int64_t>{0, 40}));
  Next(1);
  std::vector<uint8_t> block(32, 0xEE);
  // Starting at 2 instead of 0 shows that both calls work from the given offset and move it past
  // what they handled: a 4-byte count and two 8-byte counters, so 2 becomes 22.
  int32_t offset = 2;
  table_.fields.SaveAutoincValues(block.data(), offset);
  EXPECT_EQ(offset, 2 + 4 + 16);
  // Puts the counter back to its initial 40, so the 41 found after loading can only have come from
  // the block.
  table_.fields.InitAutoincValues();
  offset = 2;
  table_.fields.LoadAutoincValues(block.data(), static_cast<int32_t>(block.size()), offset);
  EXPECT_EQ(offset, 22);
  EXPECT_EQ(table_.fields.AutoincValues, (std::vector<int64_t>{0, 41}));

  // With 8 bytes per counter this count asks for 2^31 bytes, one more than a signed 32-bit size
  // can hold. A length check done in 32 bits could wrap to a negative size and let the count
  // through.
  const int32_t huge = 1 << 28;  // a damaged count must not read past the block
  std::memcpy(block.data() + 2, &huge, 4);
  offset = 2;
  EXPECT_EQ(CodeOf([&] {
              table_.fields.LoadAutoincValues(block.data(), static_cast<int32_t>(block.size()),
                                              offset);
            }),
            30417);
}

// --- Record layouts and change detection -----------------------------------------------------

TEST(FieldManagerRecords, StoredAndBufferLayoutsRoundTrip) {
  // With a large value kept apart the stored record is shorter than the buffer; without one
  // the two layouts are the same.  Either way the buffer read back is the one written, every
  // byte of it (the 0xCC it held before is gone).
  for (const bool blob : {true, false}) {
    SCOPED_TRACE(blob);
    FakeTable table;
    TSDBFieldDefs& defs = table.fields.FieldDefs;
    AddField(defs, "I", AT::kInteger);
    AddField(defs, "B", blob ? AT::kBlob : AT::kLargeInt);
    AddField(defs, "S", AT::kString, 4);
    table.Define();
    auto buffer = EmptyRecord(defs);
    PutField<int32_t>(buffer, *defs.GetItem(0), 0, 77);
    // Zeros fill the last four bytes. The stored form of a record with a blob is four bytes
    // shorter than the buffer, yet the buffer read back has to match in full.
    const uint8_t ref[10] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
    std::memcpy(buffer.data() + defs.GetItem(1)->BufferOffset, ref,
                static_cast<size_t>(defs.GetItem(1)->DataSize));
    SetFieldNullFlag(buffer.data(), 1, false);
    // Four bytes take the terminator along with the three letters.
    std::memcpy(buffer.data() + defs.GetItem(2)->BufferOffset, "ABC", 4);
    SetFieldNullFlag(buffer.data(), 2, false);

    std::vector<uint8_t> stored(static_cast<size_t>(defs.GetStoredRecordSize()), 0xCC);
    table.fields.BufferToStored(buffer.data(), stored.data());
    EXPECT_EQ(stored.size(), buffer.size() - (blob ? 4 : 0));
    std::vector<uint8_t> back(buffer.size(), 0xCC);
    table.fields.StoredToBuffer(stored.data(), back.data());
    EXPECT_EQ(back, buffer);
  }
}

TEST(FieldManagerRecords, HasBlobFieldsNeedsABlockSize) {
  FakeTable table;
  AddField(table.fields.FieldDefs, "I", AT::kInteger);
  EXPECT_FALSE(table.fields.HasBlobFields());
  AddField(table.fields.FieldDefs, "M", AT::kMemo)->BlobBlockSize = 0;
  // A large field without a block size raises an error instead of counting as present or absent.
  // The answer follows the definitions as they stand at each call, so setting the size is enough
  // to get true.
  EXPECT_EQ(CodeOf([&] { table.fields.HasBlobFields(); }), 10421);
  table.fields.FieldDefs.GetItem(1)->BlobBlockSize = 4096;
  EXPECT_TRUE(table.fields.HasBlobFields());
}

// Two records that differ in one field: the other workstation's change must be seen, however
// the field's bytes look.
TEST(FieldManagerRecords, ChangedValuesAreSeenByTheirType) {
  FakeTable table;
  TSDBFieldDefs& defs = table.fields.FieldDefs;
  AddField(defs, "PRICE", AT::kCurrency);
  AddField(defs, "QTY", AT::kInteger);
  AddField(defs, "NAME", AT::kString, 6);
  AddField(defs, "WNAME", AT::kWideString, 4);
  AddField(defs, "AT", AT::kFloat);
  table.Define();
  auto base = EmptyRecord(defs);
  PutField<double>(base, *defs.GetItem(0), 0, 100.0);
  PutField<int32_t>(base, *defs.GetItem(1), 1, 256);
  // Seven bytes are copied: A, B, a terminator, the leftovers X, Y, Z and a closing zero. The
  // leftovers lie after the end of the text and must not count in a comparison.
  std::memcpy(base.data() + defs.GetItem(2)->BufferOffset, "AB\0XYZ", 7);
  SetFieldNullFlag(base.data(), 2, false);
  const char16_t wide[5] = u"AB";
  // Six bytes are two UTF-16 units and their terminator.
  std::memcpy(base.data() + defs.GetItem(3)->BufferOffset, wide, 6);
  SetFieldNullFlag(base.data(), 3, false);
  PutField<double>(base, *defs.GetItem(4), 4, 0.5);

  // One change to a copy of the base record, and whether the two must still compare equal.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool equal;
  };
  // The numbers are picked for their zero bytes. In little-endian order 256 is 00 01 00 00 and 512
  // is 00 02 00 00, and the doubles 100.0 and 200.0 also begin with zeros, so a comparison that
  // stopped at the first zero byte, as for text, would miss the change.
  const std::vector<Case> cases = {
      {"money 100.0 -> 200.0",
       [&](auto& b) { PutField<double>(b, *defs.GetItem(0), 0, 200.0); }, false},
      {"integer 256 -> 512", [&](auto& b) { PutField<int32_t>(b, *defs.GetItem(1), 1, 512); },
       false},
      {"bytes after the terminator",
       [&](auto& b) { b[static_cast<size_t>(defs.GetItem(2)->BufferOffset) + 4] = 'Q'; }, true},
      {"text AB -> AC",
       [&](auto& b) { b[static_cast<size_t>(defs.GetItem(2)->BufferOffset) + 1] = 'C'; }, false},
      {"wide text AB -> AC",
       [&](auto& b) { b[static_cast<size_t>(defs.GetItem(3)->BufferOffset) + 2] = 'C'; }, false},
      {"float 0.5 -> 0.25", [&](auto& b) { PutField<double>(b, *defs.GetItem(4), 4, 0.25); },
       false},
      {"now NULL", [&](auto& b) { SetFieldNullFlag(b.data(), 0, true); }, false},
      {"nothing", [](auto&) {}, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so changes do not add up.
    auto other = base;
    c.change(other);
    EXPECT_EQ(table.fields.RecordBuffersEqual(base.data(), other.data()), c.equal) << c.what;
  }
  // NULL in both: the bytes under the flag do not matter.
  auto a = base, b = base;
  SetFieldNullFlag(a.data(), 0, true);
  SetFieldNullFlag(b.data(), 0, true);
  PutField<double>(b, *defs.GetItem(0), 0, 999.0);
  // PutField has just cleared the flag set two lines earlier, so it is set again; without this the
  // record would hold 999.0 against a NULL and differ.
  SetFieldNullFlag(b.data(), 0, true);
  EXPECT_TRUE(table.fields.RecordBuffersEqual(a.data(), b.data()));
}

}  // namespace
}  // namespace sdb
