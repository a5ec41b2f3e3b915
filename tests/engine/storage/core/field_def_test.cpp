// Labels: metadata
#include "engine/storage/core/field_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using BT = TSDBBaseFieldType;
using testing::ExpectCutCodes;
using testing::FillStream;
using testing::Saved;
using testing::RoundTrip;
using testing::CodeOf;
using testing::StreamBytes;
using Bytes = std::vector<uint8_t>;

// Each field owns one bit, and the flag bytes are the field count divided by 8, rounded up: 8
// fields fit in one byte, the 9th opens a second, and an empty list needs none. The layout test
// below starts its first field right after these bytes.
TEST(RecordLayoutTest, NullFlagBytes) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (auto [fields, bytes] : cases) EXPECT_EQ(GetNullFlagsSize(fields), bytes) << fields;
  uint8_t flags[2] = {0, 0};
  SetFieldNullFlag(flags, 0, true);
  // Field 9 lies in byte 9 / 8 = 1 at bit 9 % 8 = 1, so its mask is 0x02. Its neighbour, field 8,
  // has bit 0 of the same byte and must still read as not null.
  SetFieldNullFlag(flags, 9, true);
  EXPECT_EQ(flags[0], 0x01);
  EXPECT_EQ(flags[1], 0x02);
  EXPECT_TRUE(GetFieldNullFlag(flags, 9));
  EXPECT_FALSE(GetFieldNullFlag(flags, 8));
  // Clearing has to work as well as setting, because a record buffer is reused when a null field
  // later gets a value.
  SetFieldNullFlag(flags, 0, false);
  EXPECT_EQ(flags[0], 0x00);
}

// A record starts with the null flags, and each field follows the one before without padding. In
// the first case 3 fields need 1 flag byte, so the integer is at 1, the string at 1 + 4 = 5 and
// the blob at 5 + 11 = 16. The blob takes 10 bytes in the buffer but 6 in the stored record, which
// gives 26 and 22 as the totals.
TEST(RecordLayoutTest, OffsetsAndSizesOfBothLayouts) {
  struct Field {
    // Buffer and stored places part only behind a blob-like field, by 4 bytes for each one passed.
    // In the long case the memo moves the wide memo from 12 to 8, and after both the wide string
    // is at 22 against 14. The difference then stays 8 up to the totals 106 and 98.
    AT type;
    int32_t size;
    int32_t buffer_offset, stored_offset, data_size, stored_size;
  };
  struct Case {
    std::vector<Field> fields;
    int32_t record_size, stored_record_size;
  } cases[] = {
      {{{AT::kInteger, 0, 1, 1, 4, 4}, {AT::kString, 10, 5, 5, 11, 11}, {AT::kBlob, 0, 16, 16, 10, 6}}, 26, 22},
      {{}, 0, 0},
      {{{AT::kMemo, 0, 2, 2, 10, 6}, {AT::kWideMemo, 0, 12, 8, 10, 6}, {AT::kWideString, 3, 22, 14, 8, 8},
        {AT::kDateTime, 0, 30, 22, 8, 8}, {AT::kExtended, 0, 38, 30, 10, 10}, {AT::kLogical, 0, 48, 40, 2, 2},
        {AT::kGuid, 38, 50, 42, 39, 39}, {AT::kBytes, 16, 89, 81, 16, 16}, {AT::kByte, 0, 105, 97, 1, 1}},
       106, 98},  // 9 fields: 2 null-flag bytes
  };
  for (const Case& c : cases) {
    TSDBFieldDefs defs;
    for (const Field& f : c.fields) defs.AddFieldDef()->SetDataType(f.type, f.size);
    // Read after the fields have been added, so the change seen below can come only from
    // CalculateOffsets. The empty list must get a new generation too.
    const uint64_t before = defs.Generation();
    defs.CalculateOffsets();
    // What was worked out from the former places no longer holds.
    EXPECT_NE(defs.Generation(), before);
    EXPECT_EQ(defs.GetRecordSize(), c.record_size);
    EXPECT_EQ(defs.GetStoredRecordSize(), c.stored_record_size);
    for (size_t i = 0; i < c.fields.size(); ++i) {
      const TSDBFieldDef* def = defs.GetItem(static_cast<int32_t>(i));
      EXPECT_EQ(def->BufferOffset, c.fields[i].buffer_offset) << i;
      EXPECT_EQ(def->StoredOffset, c.fields[i].stored_offset) << i;
      EXPECT_EQ(def->DataSize, c.fields[i].data_size) << i;
      EXPECT_EQ(def->StoredSize, c.fields[i].stored_size) << i;
    }
  }
}

// A GUID is kept as text: 38 characters plus a terminator make 39 bytes of base type kChar.
TEST(FieldDefTest, SetDataType) {
  TSDBFieldDef guid;
  guid.SetDataType(AT::kGuid, 38);
  EXPECT_EQ(guid.BaseType, BT::kChar);
  EXPECT_EQ(guid.DataSize, 39);
  TSDBFieldDef none;
  try {
    // A type without a base type is refused with an error that carries its name. FAIL on the next
    // line catches the case where no exception comes at all.
    none.SetDataType(AT::kUnknown, 0);
    FAIL();
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.NativeError(), 30007);
    EXPECT_EQ(e.Message(), "Unsupported data type 'Unknown' - Native error: 30007");
  }
  // A negative size raises the same code as a damaged size met while loading, so both ways of
  // setting a size share one refusal.
  EXPECT_EQ(CodeOf([&] { none.SetDataType(AT::kString, -1); }), 10189);
}

// A new definition must be usable as it stands: no object id yet (-1), an increment of 1 up to the
// largest 64-bit value, and a default value that is null and has no type.
TEST(FieldDefTest, DefaultsAndAssign) {
  TSDBFieldDef def;
  EXPECT_EQ(def.ObjectID, -1);
  EXPECT_EQ(def.BlobBlockSize, 102400);
  EXPECT_EQ(def.AutoincIncrement, 1);
  EXPECT_EQ(def.AutoincMaxValue, INT64_MAX);
  EXPECT_TRUE(def.DefaultValue.IsNull());
  EXPECT_EQ(def.DefaultValue.Type(), BT::kUnknown);

  TSDBFieldDef source;
  source.Name = "Amount";
  source.ObjectID = 4;
  source.SetDataType(AT::kCurrency, 0);
  source.FieldNo = 3;
  source.DefaultValue.SetAsCurrency(1.5);
  source.AutoincCycled = 255;
  // The stored form serves as the comparison of the whole definition. FieldNo is not part of it,
  // which is why the bytes can agree although source has 3 and copy keeps 9.
  const Bytes source_bytes = Saved(source);
  TSDBFieldDef copy;
  // Set before Assign to a value other than the source's 3, so an Assign that overwrote it would
  // show.
  copy.FieldNo = 9;
  copy.Assign(source);
  EXPECT_EQ(Saved(copy), source_bytes);
  EXPECT_EQ(copy.FieldNo, 9);  // a cursor's own numbering stays
  EXPECT_EQ(copy.Name, "Amount");
  EXPECT_EQ(copy.DataSize, 8);
  EXPECT_EQ(copy.AutoincCycled, 255);
  source.DefaultValue.SetAsCurrency(2.5);  // the copy holds its own value
  EXPECT_EQ(copy.DefaultValue.GetAsCurrency(), 1.5);
}

// Fixes the on-disk format byte by byte: a name with a one-byte length, then fixed-width numbers
// with the low byte first. A change in order or width would make existing data unreadable, so the
// expected bytes are written out here and not produced by the code under test.
TEST(FieldDefTest, StoredFormBytes) {
  TSDBFieldDef id;
  id.Name = "ID";
  id.ObjectID = 5;
  id.SetDataType(AT::kInteger, 0);
  const Bytes expected = {
      0x02, 'I', 'D', 0x05, 0x00, 0x00, 0x00,                 // name, object id
      0x07, 0x07, 0x00, 0x00, 0x00, 0x00,                     // base, advanced, size
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,         // increment
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // initial and minimum value
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,         // maximum value
      0x00,                                                   // cycled
      0x00, 0xFF,                                             // untyped null default
  };
  // 3 bytes of name, 4 of id, 2 of types, 4 of size, 4 * 8 of autoincrement values, 1 cycled flag
  // and 2 for the default give 48. A null default ends after its type and null flag, with no
  // length or data.
  ASSERT_EQ(expected.size(), 48u);
  EXPECT_EQ(Saved(id), expected);

  TSDBMemoryStream in;
  FillStream(in, expected);
  TSDBFieldDef loaded;
  // The stored size is the declared one, here 0. The load has to derive DataSize and StoredSize
  // from the type, otherwise a later layout would give the field no room.
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.Name, "ID");
  EXPECT_EQ(loaded.ObjectID, 5);
  EXPECT_EQ(loaded.BaseType, BT::kInteger);
  EXPECT_EQ(loaded.DataSize, 4);  // sizes are computed on load
  EXPECT_EQ(loaded.StoredSize, 4);
}

// Each maker takes another path through the stored form: negative and extreme autoincrement
// values, the compression settings that blob-like types add, names and defaults beyond ASCII, and
// defaults of several value types. The bytes are compared rather than the members, so a member
// lost or changed on the way shows up without a check of its own.
TEST(FieldDefTest, EveryKindRoundTripsByteIdentically) {
  std::vector<std::function<void(TSDBFieldDef&)>> makers = {
      [](TSDBFieldDef& d) {
        d.Name = "ID";
        d.SetDataType(AT::kAutoIncLargeInt, 0);
        // A negative increment and a minimum of INT64_MIN make sure that the sign survives the
        // 64-bit fields.
        d.AutoincIncrement = -3;
        d.AutoincInitialValue = 100;
        d.AutoincMinValue = INT64_MIN;
        d.AutoincMaxValue = 77;
        d.AutoincCycled = 255;
      },
      [](TSDBFieldDef& d) {
        d.Name = "Note";
        d.SetDataType(AT::kMemo, 0);
        // Values unlike the defaults, so a load that skipped these settings and kept its own would
        // write other bytes.
        d.BlobCompressionAlgorithm = kCompAlgBzip;
        d.BlobCompressionMode = 9;
        d.BlobBlockSize = 4096;
      },
      [](TSDBFieldDef& d) {
        d.Name = testing::Tis("ชื่อ");
        d.ObjectID = 12;
        d.SetDataType(AT::kString, 40);
        d.DefaultValue.SetAsString(testing::Tis("ไม่ระบุ"));
      },
      [](TSDBFieldDef& d) {
        d.Name = "Wide";
        d.SetDataType(AT::kWideString, 5);
        d.DefaultValue.SetAsWideString(u"x");
      },
      [](TSDBFieldDef& d) {
        d.Name = "When";
        d.SetDataType(AT::kTimeStamp, 0);
        d.DefaultValue.SetAsTimeStamp({730179, 1});
      },
      [](TSDBFieldDef& d) {
        d.Name = "Flag";
        d.SetDataType(AT::kLogical, 0);
        d.DefaultValue.SetAsBoolean(true);
      },
      [](TSDBFieldDef& d) {
        d.Name = "Raw";
        d.SetDataType(AT::kVarBytes, 16);
      },
  };
  TSDBFieldDefs list;
  for (auto& make : makers) {
    TSDBFieldDef def;
    make(def);
    const Bytes bytes = Saved(def);
    EXPECT_EQ(RoundTrip<TSDBFieldDef>(bytes), bytes) << def.Name;
    // The same maker fills an entry of the list, so the second half proves that the definitions
    // can be read back to back: one that consumed a byte too few or too many would shift those
    // after it.
    make(*list.AddFieldDef());
  }
  const Bytes list_bytes = Saved(list);
  EXPECT_EQ(RoundTrip<TSDBFieldDefs>(list_bytes), list_bytes);
  // The list begins with a four-byte count, low byte first, so byte 0 equals the number of makers
  // as long as there are fewer than 256.
  EXPECT_EQ(list_bytes[0], makers.size());
}

// Each pair holds the offset where a stored part begins and the code raised when the input ends
// inside that part. For "ID" the name text covers offsets 1 and 2, so a cut at either gives 10167,
// and from offset 3 the object id fails with 10169.
TEST(FieldDefTest, InputCutAtAnyFieldRaisesThatFieldsCode) {
  TSDBFieldDef id;
  id.Name = "ID";
  id.ObjectID = 5;
  id.SetDataType(AT::kInteger, 0);
  // A default that is not null adds its four-byte length at 48 and its data at 52, two parts that
  // a null default does not have.
  id.DefaultValue.SetAsInteger(7);
  ExpectCutCodes(Saved(id),
                 {{0, 10166}, {1, 10167}, {3, 10169}, {7, 10187}, {8, 10188}, {9, 10189}, {13, 30407},
                  {21, 30408}, {29, 30409}, {37, 30410}, {45, 30411}, {46, 10183}, {47, 10184},
                  {48, 10185}, {52, 10186}},
                 [](TStream& s) { TSDBFieldDef d; d.LoadFromStream(s); });
  TSDBFieldDef blob;
  blob.Name = "B";
  // Blob-like types store two single bytes and a four-byte number between the size and the
  // increment. Hence the increment starts at 12 + 6 = 18, where other types would have it at 12
  // for this one-letter name.
  blob.SetDataType(AT::kBlob, 0);
  ExpectCutCodes(Saved(blob),
                 {{0, 10166}, {1, 10167}, {2, 10169}, {6, 10187}, {7, 10188}, {8, 10189}, {12, 10192},
                  {13, 10193}, {14, 10194}, {18, 30407}, {26, 30408}, {34, 30409}, {42, 30410},
                  {50, 30411}, {51, 10183}, {52, 10184}},
                 [](TStream& s) { TSDBFieldDef d; d.LoadFromStream(s); });
  TSDBFieldDefs list;
  list.AddFieldDef()->Assign(blob);
  const Bytes bytes = Saved(list);
  // Five bytes are enough here: four for the count and one for the first name length. They show
  // that a short count has its own code and that later cuts raise the codes of the single
  // definition.
  ExpectCutCodes(Bytes(bytes.begin(), bytes.begin() + 5), {{0, 10159}, {4, 10166}},
                 [](TStream& s) { TSDBFieldDefs l; l.LoadFromStream(s); });
}

TEST(FieldDefTest, DamagedSizesAreRefused) {
  TSDBFieldDef def;
  def.Name = "S";
  def.SetDataType(AT::kString, 10);
  Bytes bytes = Saved(def);
  // With a one-letter name the size follows 2 bytes of name, 4 of id and 2 of types, so it covers
  // bytes 8 to 11. Four times 0xFF reads as -1.
  bytes[8] = 0xFF;  // Size -> negative
  bytes[9] = 0xFF;
  bytes[10] = 0xFF;
  bytes[11] = 0xFF;
  TSDBMemoryStream in;
  FillStream(in, bytes);
  TSDBFieldDef loaded;
  EXPECT_EQ(CodeOf([&] { loaded.LoadFromStream(in); }), 10189);
}

TEST(FieldDefTest, SizesWhoseRecordCannotExistAreRefused) {
  // The largest declared size still has a positive 32-bit buffer size, also for wide texts.
  TSDBFieldDef widest;
  // The buffer size of a wide text is (characters + 1) * 2. For 2^30 - 2 characters that is 2^31 -
  // 2 and still fits; one character more gives exactly 2^31, which a signed 32-bit number cannot
  // hold.
  widest.SetDataType(AT::kWideString, (1 << 30) - 2);
  EXPECT_EQ(widest.DataSize, 2147483646);
  TSDBFieldDef wider;
  EXPECT_EQ(CodeOf([&] { wider.SetDataType(AT::kWideString, (1 << 30) - 1); }), 10189);

  // Stored fields each within the limit, together beyond 32 bits: refused on load and by the
  // layout, never a wrapped (negative) size or offset.
  TSDBFieldDefs list;
  for (const char* name : {"A", "B", "C"}) {
    TSDBFieldDef* field = list.AddFieldDef();
    field->Name = name;
    field->SetDataType(AT::kString, 1 << 29);
  }
  // Three strings of 2^29 + 1 bytes and one flag byte come to 1610612740, below the limit of
  // 2147483647. The fourth brings the sum to 2147483653, so each way of asking for the total must
  // raise.
  EXPECT_EQ(list.GetRecordSize(), 3 * ((1 << 29) + 1) + 1);
  list.AddFieldDef()->SetDataType(AT::kString, 1 << 29);
  EXPECT_EQ(CodeOf([&] { list.GetRecordSize(); }), 10189);
  EXPECT_EQ(CodeOf([&] { list.GetStoredRecordSize(); }), 10189);
  EXPECT_EQ(CodeOf([&] { list.CalculateOffsets(); }), 10189);
  TSDBMemoryStream in;
  // Saving does not work out the record size, so the oversized list can still be written and the
  // refusal has to come from the load.
  FillStream(in, Saved(list));
  TSDBFieldDefs loaded;
  EXPECT_EQ(CodeOf([&] { loaded.LoadFromStream(in); }), 10189);
}

TEST(FieldDefTest, LongNamesAreCutWhenWritten) {
  TSDBFieldDef def;
  def.Name = std::string(300, 'n');
  def.SetDataType(AT::kInteger, 0);
  const Bytes bytes = Saved(def);
  // The length is a single byte, so 255 characters is the most a name can have on disk. Writing
  // 300 uncut would leave 44 in that byte and every later part would be read from the wrong place.
  EXPECT_EQ(bytes[0], 255);
  TSDBMemoryStream in;
  FillStream(in, bytes);
  TSDBFieldDef loaded;
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.Name, std::string(255, 'n'));
}

TEST(MetaObjectDefsTest, ListOperationsAndLookups) {
  TSDBFieldDefs defs;
  const char* names[] = {"Id", "Name", "Amount"};
  for (int i = 0; i < 3; ++i) {
    TSDBFieldDef* d = defs.AddFieldDef();
    d->Name = names[i];
    d->ObjectID = 10 + i;
  }
  // Lookups by name ignore case but need the whole name, so "Amoun" finds nothing. A miss gives -1
  // from the index lookups and a null pointer from those that return a definition.
  EXPECT_EQ(defs.IndexOfName("AMOUNT"), 2);
  EXPECT_EQ(defs.IndexOfName("amount"), 2);
  EXPECT_EQ(defs.IndexOfName("Amoun"), -1);
  EXPECT_EQ(defs.GetDefByName("name"), defs.GetItem(1));
  EXPECT_EQ(defs.IndexOfObjectID(11), 1);
  EXPECT_EQ(defs.GetDefByObjectID(99), nullptr);
  // The steps build on each other: Move takes the first entry to the end (Name, Amount, Id),
  // Delete leaves Amount, Id, Insert gives First, Amount, Id, and SetDef turns the middle one into
  // Other.
  defs.Move(0, 2);
  EXPECT_EQ(defs.GetItem(2)->Name, "Id");
  defs.Delete(0);
  EXPECT_EQ(defs.GetCount(), 2);
  EXPECT_EQ(defs.GetItem(0)->Name, "Amount");
  auto inserted = std::make_unique<TSDBFieldDef>();
  inserted->Name = "First";
  // The list takes ownership through the unique_ptr, so the caller's pointer is empty afterwards.
  defs.Insert(0, std::move(inserted));
  EXPECT_EQ(defs.GetItem(0)->Name, "First");
  auto replaced = std::make_unique<TSDBFieldDef>();
  replaced->Name = "Other";
  defs.SetDef(1, std::move(replaced));
  EXPECT_EQ(defs.GetItem(1)->Name, "Other");
  // Three entries remain, so 3 is the first index past the end. GetDef raises there and does not
  // return null.
  EXPECT_THROW(defs.GetDef(3), std::out_of_range);
  defs.Clear();
  EXPECT_EQ(defs.GetCount(), 0);
}

// Adding entries and naming them checks nothing, so a list can hold the same name twice. Assign is
// where a name equal but for case is refused.
TEST(MetaObjectDefsTest, AssignRefusesDuplicateNamesAndTheBaseCannotCreate) {
  TSDBFieldDefs source;
  source.AddFieldDef()->Name = "Id";
  source.AddFieldDef()->Name = "ID";
  TSDBFieldDefs copy;
  try {
    copy.Assign(source);
    FAIL();
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.NativeError(), 10424);
    EXPECT_EQ(e.Message(), "Duplicate field name ID - Native error: 10424");
  }
  // Assign copies in order and stops at the repeat without undoing its work, so the first entry
  // stays in the target.
  EXPECT_EQ(copy.GetCount(), 1);

  // The base list has no class of its own to create; a typed list has to supply
  // InternalAddCreated, and the base reports its absence as an engine error.
  TSDBMetaObjectDefs base;
  try {
    base.InternalAddCreated();
    FAIL();
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.Message(),
              "The method 'InternalAddCreated' not overrided in class 'TSDBMetaObjectDefs' - Native "
              "error: 30339");
  }
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// Lists as long as a wide table's: a name repeated in another case anywhere in the list is
// refused at the repeat, and names that differ only past ASCII (Thai letters) are different.
TEST(MetaObjectDefsTest, AssignFindsDuplicatesAnywhereInLongLists) {
  struct Case {
    const char* label;
    int first;   // position of the name repeated, -1 for none
    int repeat;  // where it comes again
    const char* spelled_again;
    int count = 40;
  };
  const Case cases[] = {
      {"no repeat", -1, -1, ""},
      {"first and last", 0, 39, "FIELD_0"},
      {"neighbours", 20, 21, "field_20"},
      {"far apart in mixed case", 3, 35, "FiElD_3"},
      // Wider than the names a copy tells apart on the stack.
      {"no repeat in a very wide list", -1, -1, "", 300},
      {"first and last of a very wide list", 0, 299, "field_0", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TSDBFieldDefs source;
    for (int i = 0; i < c.count; ++i) {
      TSDBFieldDef* def = source.AddFieldDef();
      def->Name = i == c.repeat ? std::string(c.spelled_again) : "Field_" + std::to_string(i);
      def->ObjectID = 100 + i;
    }
    // Two Thai names, the same but for one letter (bytes above 0x7F, no case).
    source.GetItem(10)->Name = "\xA1\xD2\xC3";
    // No case puts its repeat or the name it repeats at position 10 or 11, so overwriting these
    // two does not disturb what is being tested.
    source.GetItem(11)->Name = "\xA2\xD2\xC3";
    TSDBFieldDefs copy;
    const uint64_t before = copy.Generation();
    if (c.first < 0) {
      copy.Assign(source);
      ASSERT_EQ(copy.GetCount(), c.count);
      for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(copy.GetItem(i)->Name, source.GetItem(i)->Name);
        EXPECT_EQ(copy.GetItem(i)->ObjectID, 100 + i);
      }
      EXPECT_NE(copy.Generation(), before);
      // The generation is not copied along with the entries. If it were, something cached for one
      // list could be taken as valid for the other.
      EXPECT_NE(copy.Generation(), source.Generation());
      // Past the copy every append moves it again.
      const uint64_t copied = copy.Generation();
      copy.AddFieldDef()->Name = "Added";
      EXPECT_NE(copy.Generation(), copied);
      continue;
    }
    try {
      copy.Assign(source);
      FAIL();
    } catch (const ESDBException& e) {
      EXPECT_EQ(e.Message(),
                std::string("Duplicate field name ") + c.spelled_again + " - Native error: 10424");
    }
    // The entries before the repeat have been copied: with the repeat at 21 the copy holds entries
    // 0 to 20, which is 21 of them.
    EXPECT_EQ(copy.GetCount(), c.repeat);
    // A copy that failed part-way leaves its list under a generation of its own.
    EXPECT_NE(copy.Generation(), before);
  }
}

// A typed list hands its entries out as its own class, so an object of the base class, or none at
// all, has to be stopped on the way in by both AddDef and Insert.
TEST(MetaObjectDefsTest, TypedListsHoldOnlyTheirOwnClass) {
  TSDBFieldDefs fields;
  EXPECT_THROW(fields.AddDef(std::make_unique<TSDBMetaObjectDef>()), std::invalid_argument);
  EXPECT_THROW(fields.Insert(0, nullptr), std::invalid_argument);
  fields.AddDef(std::make_unique<TSDBFieldDef>());
  EXPECT_EQ(fields.GetCount(), 1);
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// Name and object id are the part that field and index definitions also begin with. The id is
// signed with its low byte first, so -2 becomes FE FF FF FF.
TEST(MetaObjectDefTest, NamedPartRoundTrips) {
  TSDBMetaObjectDef def;
  def.Name = "Named";
  def.ObjectID = -2;
  const Bytes bytes = Saved(def);
  EXPECT_EQ(bytes, (Bytes{5, 'N', 'a', 'm', 'e', 'd', 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(RoundTrip<TSDBMetaObjectDef>(bytes), bytes);
}

}  // namespace
}  // namespace sdb
