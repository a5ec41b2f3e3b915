// Labels: metadata
#include "engine/storage/core/index_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::ExpectCutCodes;
using testing::FillStream;
using testing::Saved;
using testing::CodeOf;
using testing::StreamBytes;
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

// The three lists describe the columns in parallel, one entry per column in each. SetColumns
// raises an error if their lengths differ.
void MakeIndex(TSDBIndexDef& def, const char* name, int32_t id, const Texts& names, const Texts& directions,
               const Texts& cases) {
  def.Name = name;
  def.ObjectID = id;
  def.SetColumns(names, directions, cases);
}

// Fixes the on-disk format of an index and shows which members exist in memory only. DESC and
// NO_CASE are stored as 0xFF, ASC and CASE as 0, and each column made by SetColumns ends with an
// indexed size of 20, whatever its field type.
TEST(IndexDefTest, StoredFormBytesAndRoundTrip) {
  TSDBIndexDef def;
  MakeIndex(def, "IX", 3, {"ID", "Name"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"});
  def.Unique = 255;
  // Two different bytes make the order visible: 0x0102 is stored as 02 01 00 00.
  def.RootPageNo = 0x0102;
  def.Temporary = true;      // not stored
  def.OwnerSessionID = 4;    // not stored
  def.Version = 9;           // not stored
  const Bytes expected = {
      0x02, 'I', 'X', 0x03, 0, 0, 0,       // name, object id
      0x00, 0xFF, 0x00,                    // kind, unique, primary
      0x02, 0, 0, 0, 0x02, 0x01, 0, 0,     // column count, root page
      0x02, 'I', 'D', 0xFF, 0x00, 20, 0, 0, 0,
      0x04, 'N', 'a', 'm', 'e', 0x00, 0xFF, 20, 0, 0, 0,
  };
  EXPECT_EQ(Saved(def), expected);

  TSDBMemoryStream in;
  FillStream(in, expected);
  TSDBIndexDef loaded;
  // Set beforehand to prove that a load resets the members that are not stored and does not leave
  // old values behind.
  loaded.Temporary = true;
  loaded.LoadFromStream(in);
  EXPECT_FALSE(loaded.Temporary);
  EXPECT_EQ(loaded.OwnerSessionID, -1);
  EXPECT_EQ(loaded.GetColumnCount(), 2);
  EXPECT_EQ(loaded.GetColumn(1).FieldName, "Name");
  EXPECT_EQ(Saved(loaded), expected);

  TSDBIndexDef copy;
  // Unlike saving and loading, Assign also carries over the members kept in memory only.
  copy.Assign(def);
  EXPECT_EQ(Saved(copy), expected);
  EXPECT_EQ(copy.OwnerSessionID, 4);
  EXPECT_TRUE(copy.Temporary);
}

// Pairs of offset and error code. Ten bytes of name, id and flags are followed by the column count
// at 10 and the root page at 14; the column begins at 18 with its name length, and its indexed
// size at 23 is the last part.
TEST(IndexDefTest, InputCutAtAnyFieldRaisesThatFieldsCode) {
  TSDBIndexDef def;
  MakeIndex(def, "IX", 3, {"ID"}, {"ASC"}, {"CASE"});
  ExpectCutCodes(Saved(def),
                 {{0, 10166}, {1, 10167}, {3, 10169}, {7, 10349}, {8, 10350}, {9, 10351}, {10, 10352},
                  {14, 10353}, {18, 10358}, {19, 10359}, {21, 10360}, {22, 10361}, {23, 20168}},
                 [](TStream& s) { TSDBIndexDef d; d.LoadFromStream(s); });
}

TEST(IndexDefTest, ColumnsAndTheirLists) {
  TSDBIndexDef def;
  // Columns made by count alone are zeroed and have no indexed size; it is SetColumns that gives
  // them 20.
  def.SetColumnCount(2);
  EXPECT_EQ(def.GetColumn(1).MaxIndexedSize, 0);
  EXPECT_EQ(def.GetColumn(1).Descending, 0);
  def.SetColumns({"A", "B"}, {"desc", "DESC"}, {"no_case", "NO_CASE"});
  EXPECT_EQ(def.GetColumn(0).Descending, 0);  // the texts must match exactly
  EXPECT_EQ(def.GetColumn(0).CaseInsensitive, 0);
  EXPECT_EQ(def.GetColumn(1).Descending, 255);
  EXPECT_EQ(def.GetColumn(1).CaseInsensitive, 255);
  EXPECT_EQ(def.GetColumn(1).MaxIndexedSize, 20);
  def.SetColumnCount(1);
  EXPECT_EQ(def.GetColumnCount(), 1);
  // In each call just one list has the wrong length, so the code tells which one: 10278 for
  // directions, 10279 for cases.
  EXPECT_EQ(CodeOf([&] { def.SetColumns({"A"}, {}, {""}); }), 10278);
  EXPECT_EQ(CodeOf([&] { def.SetColumns({"A"}, {""}, {"", ""}); }), 10279);
}

TEST(IndexDefsTest, TemporaryIndexesAreNotStored) {
  TSDBIndexDefs defs;
  MakeIndex(*defs.AddIndexDef(), "A", 1, {"ID"}, {""}, {""});
  TSDBIndexDef* temp = defs.AddIndexDef();
  MakeIndex(*temp, "T", 2, {"ID"}, {""}, {""});
  temp->Temporary = true;
  MakeIndex(*defs.AddIndexDef(), "B", 3, {"Name"}, {""}, {""});
  const Bytes bytes = Saved(defs);
  // The count must leave out the temporary index. If it said 3, a load would try to read a
  // definition that was never written.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{2, 0, 0, 0}));
  TSDBMemoryStream in;
  FillStream(in, bytes);
  TSDBIndexDefs loaded;
  loaded.LoadFromStream(in);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetItem(0)->Name, "A");
  EXPECT_EQ(loaded.GetItem(1)->Name, "B");
  EXPECT_EQ(Saved(loaded), bytes);
  EXPECT_EQ(loaded.GetDefByName("b"), loaded.GetItem(1));

  TSDBIndexDefs copy;
  copy.Assign(defs);  // copies temporary ones too
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_TRUE(copy.GetItem(1)->Temporary);
  auto replacement = std::make_unique<TSDBIndexDef>();
  replacement->Name = "R";
  // Replaces the temporary index in place; the list owns the new object and its order stays as it
  // was.
  copy.SetItem(1, std::move(replacement));
  EXPECT_EQ(copy.GetItem(1)->Name, "R");
}

// FindIndex goes through the list in order and returns the object id of the first index whose
// leading columns fit, or -1. Order therefore matters: IdNoCase, id 5, comes last and is reached
// only when NO_CASE is asked for, since IdAsc fits the looser requests first.
TEST(IndexDefsTest, FindIndex) {
  TSDBFieldDefs fields;
  TSDBFieldDef* id = fields.AddFieldDef();
  id->Name = "ID";
  id->SetDataType(AT::kInteger, 0);
  TSDBFieldDef* name = fields.AddFieldDef();
  name->Name = "Name";
  name->SetDataType(AT::kString, 20);

  TSDBIndexDefs defs;
  MakeIndex(*defs.AddIndexDef(), "IdAsc", 1, {"ID"}, {"ASC"}, {"CASE"});
  MakeIndex(*defs.AddIndexDef(), "IdDesc", 2, {"ID"}, {"DESC"}, {"CASE"});
  MakeIndex(*defs.AddIndexDef(), "NameNoCase", 3, {"Name", "ID"}, {"ASC", "ASC"}, {"NO_CASE", "CASE"});
  TSDBIndexDef* temp = defs.AddIndexDef();
  MakeIndex(*temp, "TempName", 4, {"Name"}, {"ASC"}, {"CASE"});
  temp->Temporary = true;
  temp->OwnerSessionID = 7;
  MakeIndex(*defs.AddIndexDef(), "IdNoCase", 5, {"ID"}, {"ASC"}, {"NO_CASE"});

  // An empty direction or case text means that any will do. For "Name" with CASE in session 0,
  // index 3 fails because its column ignores case and index 4 because it belongs to session 7, so
  // the result is -1. An empty column list puts no condition at all and gives the first index.
  struct Case {
    Texts names, directions, cases;
    int32_t session;
    int32_t expected;
  } cases[] = {
      {{"ID"}, {"DESC"}, {""}, 0, 2},
      {{"id"}, {"ASC"}, {""}, 0, 1},
      {{"ID"}, {""}, {""}, 0, 1},              // no direction: the first on ID
      {{"ID"}, {"ASC"}, {"NO_CASE"}, 0, 5},    // NO_CASE whatever the type
      {{"ID"}, {"ASC"}, {"CASE"}, 0, 1},
      {{"Name"}, {""}, {"NO_CASE"}, 0, 3},     // extra columns do not matter
      {{"Name"}, {""}, {"CASE"}, 0, -1},       // a text field needs a case-sensitive column
      {{"Name"}, {""}, {"CASE"}, 7, 4},        // the session's own temporary index
      {{"Name"}, {""}, {"CASE"}, 8, -1},       // another session's is never found
      {{"Name", "ID"}, {"ASC", "DESC"}, {"", ""}, 0, -1},
      {{"Name", "ID"}, {"ASC", "ASC"}, {"NO_CASE", ""}, 0, 3},
      {{"Name", "ID", "X"}, {"", "", ""}, {"", "", ""}, 0, -1},
      {{}, {}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defs.FindIndex(&c.names, &c.directions, &fields, c.session, &c.cases), c.expected)
        << (c.names.empty() ? "" : c.names[0]) << " " << (c.directions.empty() ? "" : c.directions[0]) << " "
        << (c.cases.empty() ? "" : c.cases[0]) << " session " << c.session;
  }
  const Texts one{"ID"}, none{}, two{"", ""};
  // Each call breaks one argument alone, so every missing list and every length that differs from
  // the column names is tied to its own code.
  EXPECT_EQ(CodeOf([&] { defs.FindIndex(nullptr, &one, &fields, 0, &one); }), 10389);
  EXPECT_EQ(CodeOf([&] { defs.FindIndex(&one, nullptr, &fields, 0, &one); }), 10390);
  EXPECT_EQ(CodeOf([&] { defs.FindIndex(&one, &one, &fields, 0, nullptr); }), 10391);
  EXPECT_EQ(CodeOf([&] { defs.FindIndex(&one, &two, &fields, 0, &one); }), 10276);
  EXPECT_EQ(CodeOf([&] { defs.FindIndex(&one, &one, &fields, 0, &none); }), 10277);
}

}  // namespace
}  // namespace sdb
