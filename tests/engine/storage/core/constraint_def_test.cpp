// Labels: metadata
#include "engine/storage/core/constraint_def.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace sdb {
namespace {

using testing::ExpectCutCodes;
using testing::FillStream;
using testing::Saved;
using testing::RoundTrip;
using testing::CodeOf;
using testing::StreamBytes;
using Bytes = std::vector<uint8_t>;

// Gives the shared fields values that differ from each other, so two fields swapped while saving
// or loading would change the bytes.
void FillPairs(TSDBConstraintDef& def) {
  def.Name = "C";
  def.ObjectID = 9;
  def.ReservedName = "R";
  def.ReservedObjectID = 1;
  def.TableName = "T";
  def.TableObjectID = 2;
  def.TargetName = "F";
  def.TargetObjectID = 3;
}

// The type numbers are written into stored lists, so they must not change. Unique and primary
// definitions start with object id -1, the other two with 0.
TEST(ConstraintDefTest, DefaultsOfEachClass) {
  EXPECT_EQ(static_cast<int>(TSDBConstraintDefNotNull().ConstraintType), 3);
  EXPECT_EQ(TSDBConstraintDefNotNull().ObjectID, 0);
  EXPECT_EQ(static_cast<int>(TSDBConstraintDefCheck().ConstraintType), 4);
  EXPECT_EQ(TSDBConstraintDefCheck().ObjectID, 0);
  EXPECT_EQ(static_cast<int>(TSDBConstraintDefUnique().ConstraintType), 2);
  EXPECT_EQ(TSDBConstraintDefUnique().ObjectID, -1);
  EXPECT_EQ(static_cast<int>(TSDBConstraintDefPrimary().ConstraintType), 0);
  EXPECT_EQ(TSDBConstraintDefPrimary().ObjectID, -1);
  EXPECT_EQ(TSDBConstraintDefNotNull().TableName, "");
  EXPECT_EQ(TSDBConstraintDefNotNull().ReservedObjectID, 0);
}

TEST(ConstraintDefTest, StoredFormBytes) {
  TSDBConstraintDefNotNull not_null;
  FillPairs(not_null);
  // These 27 bytes start with the definition's own name and id, followed by the three related ids
  // together and then the three related names. Numbers are little-endian, and each related name
  // has two length bytes in front.
  const Bytes pairs_short = {
      0x01, 'C', 0x09, 0, 0, 0,                          // name, object id
      0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0,       // reserved, table, target ids
      0x02, 0x01, 'R', 0x02, 0x01, 'T', 0x02, 0x01, 'F',  // names: L + 1, L, characters
  };
  EXPECT_EQ(Saved(not_null), pairs_short);

  TSDBConstraintDefCheck check;
  FillPairs(check);
  check.MinValue.SetAsInteger(5);
  Bytes with_bounds = pairs_short;
  // The integer bound takes ten bytes: two leading bytes, a four-byte length of 4 and the value 5.
  // The upper bound was never set and adds only the pair 00 FF.
  for (uint8_t b : {0x07, 0x00, 0x04, 0, 0, 0, 0x05, 0, 0, 0, 0x00, 0xFF}) with_bounds.push_back(b);
  EXPECT_EQ(Saved(check), with_bounds);

  TSDBConstraintDefUnique unique;
  FillPairs(unique);
  unique.Columns.push_back({"ID", 7});
  // Unlike the short form, the length L + 1 takes four bytes here while the inner length stays one
  // byte. A column stores its id first and then its name in the same manner, so "ID" has 3 and 2
  // in front.
  const Bytes expected_unique = {
      0x01, 'C', 0x09, 0, 0, 0,
      0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0,
      0x02, 0, 0, 0, 0x01, 'R',
      0x02, 0, 0, 0, 0x01, 'T',
      0x02, 0, 0, 0, 0x01, 'F',
      0x01, 0, 0, 0,                    // one column
      0x07, 0, 0, 0, 0x03, 0, 0, 0, 0x02, 'I', 'D',
  };
  EXPECT_EQ(Saved(unique), expected_unique);
}

// Loads and saves each class again and compares bytes rather than fields, so a field that is lost
// or altered on the way shows up without being listed here.
TEST(ConstraintDefTest, EveryClassRoundTripsByteIdentically) {
  TSDBConstraintDefs list;
  FillPairs(*list.AddNotNull());
  TSDBConstraintDefCheck* check = list.AddCheck();
  FillPairs(*check);
  // A name outside ASCII checks that its bytes pass through unchanged.
  check->TargetName = testing::Tis("ราคา");
  check->MinValue.SetAsCurrency(0.5);
  check->MaxValue.SetAsString("zz");
  TSDBConstraintDefUnique* unique = list.AddUnique();
  FillPairs(*unique);
  unique->Columns = {{"A", 1}, {"B", 2}};
  TSDBConstraintDefPrimary* primary = list.AddPrimaryKey();
  FillPairs(*primary);
  primary->Columns = {{"ID", 3}};
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const TSDBConstraintDef* def = list.GetItem(i);
    const Bytes bytes = Saved(*def);
    Bytes again;
    // A single definition's bytes do not tell its class, so the reader has to be chosen from
    // ConstraintType. In a stored list, the type byte in front does that job.
    switch (def->ConstraintType) {
      case kConstraintNotNull: again = RoundTrip<TSDBConstraintDefNotNull>(bytes); break;
      case kConstraintCheck: again = RoundTrip<TSDBConstraintDefCheck>(bytes); break;
      case kConstraintUnique: again = RoundTrip<TSDBConstraintDefUnique>(bytes); break;
      default: again = RoundTrip<TSDBConstraintDefPrimary>(bytes); break;
    }
    EXPECT_EQ(again, bytes) << "type " << int(def->ConstraintType);
  }
  const Bytes bytes = Saved(list);
  EXPECT_EQ(RoundTrip<TSDBConstraintDefs>(bytes), bytes);
  // The first four bytes hold the number of definitions, so index 4 is the type of the first one,
  // here not-null.
  EXPECT_EQ(bytes[4], 3);  // type byte before each definition

  TSDBConstraintDefs copy;
  copy.Assign(list);
  EXPECT_EQ(Saved(copy), bytes);
  check->MinValue.SetAsCurrency(9);  // bounds were copied by value
  EXPECT_EQ(Saved(copy), bytes);
}

// Each pair names the offset where a field starts and the code expected when the input ends there.
// A change to the stored layout shifts these offsets, so the tables must be changed along with it.
TEST(ConstraintDefTest, InputCutAtAnyFieldRaisesThatFieldsCode) {
  TSDBConstraintDefNotNull not_null;
  FillPairs(not_null);
  // The one-letter name puts the object id at offset 2 and the related ids at 6, 10 and 14. Offset
  // 18 is the L + 1 byte of the first related name, and 19 its inner length and character, read as
  // one field.
  ExpectCutCodes(Saved(not_null),
                 {{0, 10166}, {1, 10167}, {2, 10169}, {6, 10249}, {10, 10250}, {14, 10251}, {18, 10252},
                  {19, 10253}, {21, 10254}, {22, 10255}, {24, 10256}, {25, 10257}},
                 [](TStream& s) { TSDBConstraintDefNotNull d; d.LoadFromStream(s); });
  TSDBConstraintDefCheck check;
  FillPairs(check);
  check.MaxValue.SetAsInteger(1);
  // The bounds begin at offset 27. The unset lower bound takes two bytes, so the upper one starts
  // at 29 and raises the same codes again, followed by its length at 31 and its data at 35.
  ExpectCutCodes(Saved(check),
                 {{0, 10166}, {1, 10167}, {2, 10169}, {6, 10230}, {10, 10231}, {14, 10232}, {18, 10233},
                  {19, 10234}, {21, 10235}, {22, 10236}, {24, 10237}, {25, 10238}, {27, 10183}, {28, 10184},
                  {29, 10183}, {30, 10184}, {31, 10185}, {35, 10186}},
                 [](TStream& s) { TSDBConstraintDefCheck d; d.LoadFromStream(s); });
  TSDBConstraintDefUnique unique;
  FillPairs(unique);
  unique.Columns.push_back({"ID", 7});
  // The four-byte name lengths move the later fields: the second name starts at 24, the third at
  // 30 and the column count at 36. The only column follows at 40 with its id, then its name length
  // at 44 and its name at 48.
  ExpectCutCodes(Saved(unique),
                 {{0, 10166}, {1, 10167}, {2, 10169}, {6, 30303}, {10, 30304}, {14, 30317}, {18, 30305},
                  {22, 30306}, {24, 30307}, {28, 30308}, {30, 30321}, {34, 30322}, {36, 30309}, {40, 30310},
                  {44, 30311}, {48, 30312}},
                 [](TStream& s) { TSDBConstraintDefUnique d; d.LoadFromStream(s); });
  TSDBConstraintDefs list;
  FillPairs(*list.AddNotNull());
  const Bytes bytes = Saved(list);
  // Six bytes are enough for the list's own fields: the count at 0, the type byte at 4 and the
  // first byte of the definition at 5. The rest of the definition is covered above.
  ExpectCutCodes(Bytes(bytes.begin(), bytes.begin() + 6), {{0, 10159}, {4, 10220}, {5, 10166}},
                 [](TStream& s) { TSDBConstraintDefs l; l.LoadFromStream(s); });
}

TEST(ConstraintDefTest, DamagedAndUnknownForms) {
  // Unknown type byte in a list.
  TSDBMemoryStream in;
  FillStream(in, {1, 0, 0, 0, 0x01});
  TSDBConstraintDefs list;
  try {
    list.LoadFromStream(in);
    FAIL();
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.Message(), "Unknown Constraint Type: '1' - Native error: 30316");
  }
  // A name length that cannot be a name is refused before anything is read for it.
  TSDBConstraintDefUnique unique;
  Bytes bytes = Saved(unique);
  bytes[18] = 0x00;
  bytes[19] = 0x10;  // 4096 bytes
  FillStream(in, bytes);
  TSDBConstraintDefUnique loaded;
  EXPECT_EQ(CodeOf([&] { loaded.LoadFromStream(in); }), 30305);
  // An inner length byte larger than the stored bytes is held to them.
  TSDBConstraintDefNotNull not_null;
  FillPairs(not_null);
  bytes = Saved(not_null);
  // Offset 19 is the inner length of the first related name, now 240. The byte before it still
  // says that two bytes are stored, which leaves room for one character, so the name loads as "R".
  bytes[19] = 0xF0;
  FillStream(in, bytes);
  TSDBConstraintDefNotNull damaged;
  damaged.LoadFromStream(in);
  EXPECT_EQ(damaged.ReservedName, "R");
}

TEST(ConstraintDefTest, LongNamesAreCutToFitTheirLengthFields) {
  TSDBConstraintDefNotNull not_null;
  not_null.TableName = std::string(300, 't');
  Bytes bytes = Saved(not_null);
  TSDBMemoryStream in;
  FillStream(in, bytes);
  TSDBConstraintDefNotNull loaded;
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.TableName, std::string(254, 't'));  // L + 1 must fit one byte
  TSDBConstraintDefUnique unique;
  // The outer length has four bytes here, so only the one-byte inner length sets the limit. That
  // allows 255 characters, one more than in the not-null form.
  unique.TableName = std::string(300, 't');
  FillStream(in, Saved(unique));
  TSDBConstraintDefUnique loaded_unique;
  loaded_unique.LoadFromStream(in);
  EXPECT_EQ(loaded_unique.TableName, std::string(255, 't'));
}

TEST(ConstraintDefsTest, AssignAndTheBaseCreator) {
  TSDBConstraintDefs source;
  TSDBConstraintDefNotNull* odd = source.AddNotNull();
  // Types 1 and 5 belong to none of the four classes; one lies between the known values and the
  // other just past them. Assign must raise an error for such an entry.
  odd->ConstraintType = static_cast<TSDBConstraintType>(1);
  TSDBConstraintDefs copy;
  EXPECT_EQ(CodeOf([&] { copy.Assign(source); }), 30035);
  odd->ConstraintType = static_cast<TSDBConstraintType>(5);
  EXPECT_EQ(CodeOf([&] { copy.Assign(source); }), 30035);
  // Constraints of one name are allowed.
  TSDBConstraintDefs same_names;
  same_names.AddNotNull()->Name = "X";
  same_names.AddCheck()->Name = "x";
  copy.Assign(same_names);
  EXPECT_EQ(copy.GetCount(), 2);
  // The base creator cannot tell which kind of constraint is wanted and raises an error. Entries
  // are added through the typed Add methods instead.
  EXPECT_EQ(CodeOf([&] { copy.InternalAddCreated(); }), 30339);
}

}  // namespace
}  // namespace sdb
