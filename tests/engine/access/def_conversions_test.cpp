// Labels: tablecomp
// A table's structure in its three forms: advanced definitions made into a "MEMORY" table by a
// table component and read back, the checks before creation, index definitions from field lists, and the
// conversions to and from the framework's definitions.
#include "engine/access/def_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/platform_error.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/access/access_test_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using BT = TSDBBaseFieldType;
using sdb::testing::CodeOf;
using sdb::testing::RaisedBy;

// The list keeps ownership of the definition. Callers hold the returned pointer across later
// calls, as the normalising test does with N, S and W, so adding a definition must not move
// earlier ones.
TSDBAdvFieldDef* AddAdv(TSDBAdvFieldDefs& defs, const std::string& name, AT type,
                        int32_t size = 0) {
  TSDBAdvFieldDef* def = defs.Add();
  def->Name = name;
  def->DataType = type;
  def->Size = size;
  return def;
}

// The names come in list order, so a test can compare the whole vector and thereby pin the order
// of the constraints too.
std::vector<std::string> ConstraintNames(const TSDBConstraintDefs& constraints) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < constraints.GetCount(); ++i) names.push_back(constraints.GetItem(i)->Name);
  return names;
}

std::vector<std::string> ColumnNames(const TSDBIndexDef& index) {
  std::vector<std::string> names;
  for (const TSDBIndexColumn& column : index.Columns) names.push_back(column.FieldName);
  return names;
}

// --- One table: made from advanced definitions, read back --------------------------------------

class AdvancedTableTest : public ::testing::Test {
 protected:
  // The session is connected to the same "MEMORY" database that Create names for its table
  // component, which is how a table made there can be opened and looked up here.
  void SetUp() override {
    session_.DatabaseName = "MEMORY";
    session_.SetConnected(true);
  }
  // The order matters: the table components go first, then the cursor, which was opened on this
  // session, and the session is disconnected only when nothing of the test uses it any more.
  void TearDown() override {
    window_.FreeComponents();
    cursor_.reset();
    session_.SetConnected(false);
  }

  // Table `name` made by a table component from the advanced definitions.
  void Create(const std::string& name, TSDBAdvFieldDefs& fields, const TSDBAdvIndexDefs& indexes) {
    // Each call makes a further component owned by window_, so nothing is freed here and TearDown
    // releases them together. Both definition lists must be assigned before CreateTable, which
    // builds the table from them.
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName("MEMORY");
    table.SetTableName(name);
    table.AdvFieldDefs().Assign(fields);
    table.AdvIndexDefs().Assign(indexes);
    table.CreateTable();
  }
  // Replaces the cursor of an earlier call, so a reference obtained before is dead after the next
  // Open. Insert works on this same cursor and needs Open to have run first.
  TSDBLocalCursor& Open(const std::string& name) {
    cursor_ = access_test::OpenCursor(session_, name);
    return *cursor_;
  }
  // Posts a new record with CODE, A, B and QTY (negative QTY: NULL); answers the status.
  int32_t Insert(const std::string& code, int32_t a, const std::string& b, int32_t qty) {
    // The numbers 0, 1, 2 and 6 are positions in the list OneTable builds: CODE, A, B and QTY. A
    // field inserted before QTY there shifts them.
    TSDBLocalCursor& c = *cursor_;
    c.InitRecord(c.RecordBuffer, true);
    access_test::SetText(c, 0, code);  // "" is NULL
    access_test::SetInt(c, 1, a);
    access_test::SetText(c, 2, b);
    // With a negative qty the field stays as InitRecord left it. The first row of the big test is
    // posted that way and reads back 7, the column's default.
    if (qty >= 0) access_test::SetInt(c, 6, qty);
    c.Post(true);
    return static_cast<int32_t>(c.Status());
  }

  TSDBDataAccess access_;
  TSDBLocalSession session_;
  TSDBComponentOwner window_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
};

// The definitions of one table: CODE STRING(10) NOT NULL, A INTEGER(10), B STRING(5), G GUID,
// ID AUTOINC with its settings, PIC BLOB compressed, QTY INTEGER DEFAULT 7 CHECK 0..100,
// NOTE STRING(20) DEFAULT ''; a primary key over A,B, a unique index on CODE, an index on
// NOTE;QTY with QTY descending, NOTE case-insensitive and a key size only for QTY.
void OneTable(TSDBAdvFieldDefs& fields, TSDBAdvIndexDefs& indexes) {
  // Required, MinValue and MaxValue have no place in the engine's field definitions: creation
  // turns them into NOT NULL and CHECK constraints, which the tests count. This field gives the
  // one NOT NULL.
  AddAdv(fields, "CODE", AT::kString, 10)->Required = true;
  // An INTEGER takes no size, so the 10 is there to be dropped: the engine's definition is
  // expected to show 0.
  AddAdv(fields, "A", AT::kInteger, 10);
  AddAdv(fields, "B", AT::kString, 5);
  AddAdv(fields, "G", AT::kGuid);
  TSDBAdvFieldDef* id = AddAdv(fields, "ID", AT::kAutoInc);
  id->AutoincIncrement = 5;
  id->AutoincInitialValue = 100;
  id->AutoincMinValue = 1;
  id->AutoincMaxValue = 1000;
  id->AutoincCycled = true;
  TSDBAdvFieldDef* pic = AddAdv(fields, "PIC", AT::kBlob);
  pic->BlobCompressionAlgorithm = kCompAlgZlib;
  pic->BlobCompressionMode = 6;
  pic->BlobBlockSize = 4096;
  // Both bounds go into a single CHECK constraint, so this field adds one constraint, not two.
  TSDBAdvFieldDef* qty = AddAdv(fields, "QTY", AT::kInteger);
  qty->DefaultValue.SetAsString("7");  // a text, made an INTEGER before creation
  qty->MinValue.SetAsInteger(0);
  qty->MaxValue.SetAsInteger(100);
  TSDBAdvFieldDef* note = AddAdv(fields, "NOTE", AT::kString, 20);
  note->DefaultValue.SetData("", 1, BT::kString, true);  // a present, empty text

  // The list is written with a comma on purpose; it comes back from the engine as "A;B". The empty
  // size list gives both columns the default key size, read back as "20;20".
  indexes.Add("PK", "A,B", "", "", "", false, {TIndexOption::ixPrimary, TIndexOption::ixUnique});
  indexes.Add("UQ", "CODE", "", "", "", false, {TIndexOption::ixUnique});
  // The sizes pair with the columns by position: the empty entry before the semicolon belongs to
  // NOTE and becomes 20, the 8 belongs to QTY, so the list reads back as "20;8".
  indexes.Add("BYNOTE", "NOTE;QTY", ";8", "NOTE", "QTY", false, {});
}

// Follows one set of definitions through creation, the engine's own lists, the conversion back and
// finally real inserts, so a setting lost at any of these stages shows up at its own expectation.
TEST_F(AdvancedTableTest, OneTableKeepsEverySettingThroughTheEngine) {
  TSDBAdvFieldDefs fields;
  TSDBAdvIndexDefs indexes;
  OneTable(fields, indexes);
  Create("T", fields, indexes);
  TSDBLocalCursor& c = Open("T");

  // The engine's view: sizes as created, the index constraints by their names.
  const TSDBFieldDefs& engine = *c.TableFieldDefs;
  EXPECT_EQ(engine.GetDefByName("A")->Size, 0);
  // The GUID was defined without a size. Normalising gives it 38, and the record buffer takes one
  // byte more, hence a data size of 39.
  EXPECT_EQ(engine.GetDefByName("G")->Size, 38);
  EXPECT_EQ(engine.GetDefByName("G")->DataSize, 39);
  const std::vector<std::string> names = ConstraintNames(*c.ConstraintDefs);
  // A key constraint's name is made of its kind and its columns joined by "$", so the key over A
  // and B is C_PK$A$B. The names are searched for, not indexed, as the position does not matter
  // here.
  EXPECT_NE(std::find(names.begin(), names.end(), "C_PK$A$B"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "C_Unique$CODE"), names.end());
  // The four are the primary key, the unique key on CODE, NOT NULL on CODE and the CHECK on QTY.
  // BYNOTE is neither primary nor unique and adds none.
  EXPECT_EQ(names.size(), 4u);  // and a NOT NULL and a CHECK

  TSDBAdvFieldDefs back;
  // The constraints go in together with the fields because Required and the bounds can only be
  // recovered from them.
  EngineFieldDefsToAdvFieldDefs(engine, *c.ConstraintDefs, back);
  // An ASSERT, not an EXPECT: the lines below dereference what Find returns, so the test must stop
  // if fields are missing.
  ASSERT_EQ(back.Count(), 8);
  EXPECT_TRUE(back.Find("CODE")->Required);
  EXPECT_FALSE(back.Find("A")->Required);
  EXPECT_EQ(back.Find("A")->Size, 0);
  EXPECT_EQ(back.Find("G")->Size, 0);  // a GUID's size is implied
  EXPECT_EQ(back.Find("G")->ObjectId, engine.GetDefByName("G")->ObjectID);
  const TSDBAdvFieldDef& id = *back.Find("ID");
  EXPECT_EQ(id.DataType, AT::kAutoInc);
  EXPECT_EQ(id.AutoincIncrement, 5);
  EXPECT_EQ(id.AutoincInitialValue, 100);
  EXPECT_EQ(id.AutoincMinValue, 1);
  EXPECT_EQ(id.AutoincMaxValue, 1000);
  EXPECT_TRUE(id.AutoincCycled);
  const TSDBAdvFieldDef& pic = *back.Find("PIC");
  EXPECT_EQ(pic.BlobCompressionAlgorithm, kCompAlgZlib);
  EXPECT_EQ(pic.BlobCompressionMode, 6);
  EXPECT_EQ(pic.BlobBlockSize, 4096);
  const TSDBAdvFieldDef& qty = *back.Find("QTY");
  ASSERT_FALSE(qty.DefaultValue.IsNull());
  // The default was given as the text "7". Its type here shows that it was converted before
  // creation and stored as an INTEGER.
  EXPECT_EQ(qty.DefaultValue.Type(), BT::kInteger);
  EXPECT_EQ(qty.DefaultValue.GetAsInteger(), 7);
  EXPECT_EQ(qty.MinValue.GetAsInteger(), 0);
  EXPECT_EQ(qty.MaxValue.GetAsInteger(), 100);
  EXPECT_TRUE(back.Find("NOTE")->DefaultValue.IsNull());
  EXPECT_TRUE(back.Find("B")->MinValue.IsNull());

  TSDBAdvIndexDefs index_back;
  EngineIndexDefsToAdvIndexDefs(*c.GetIndexDefs(), index_back);
  // The indexes keep the order in which they were added, so item 0 is PK and item 2 is BYNOTE.
  ASSERT_EQ(index_back.Count(), 3);
  const TSDBAdvIndexDef& pk = *index_back.GetItem(0);
  EXPECT_EQ(pk.Name, "PK");
  EXPECT_EQ(pk.Fields, "A;B");
  EXPECT_EQ(pk.Options, (TIndexOptions{TIndexOption::ixPrimary, TIndexOption::ixUnique}));
  EXPECT_EQ(pk.MaxIndexedSizes, "20;20");
  const TSDBAdvIndexDef& by_note = *index_back.GetItem(2);
  EXPECT_EQ(by_note.Fields, "NOTE;QTY");
  EXPECT_EQ(by_note.DescFields, "QTY");
  EXPECT_EQ(by_note.CaseInsFields, "NOTE");
  EXPECT_EQ(by_note.MaxIndexedSizes, "20;8");
  EXPECT_EQ(by_note.Options, TIndexOptions{});
  EXPECT_FALSE(by_note.Temporary);

  // The constraints work: the default, the bounds, NOT NULL, both keys.
  ASSERT_EQ(Insert("X1", 1, "b", -1), 0);
  // Each refused row breaks one rule only. Here 101 is over the maximum of 100 while the code and
  // the key are new. The next rows repeat just the code X1, then just the key 1,"b" under the new
  // code X3, then leave out CODE.
  EXPECT_EQ(Insert("X2", 2, "b", 101), -8);
  EXPECT_NE(c.ErrorText().find("QTY"), std::string::npos) << c.ErrorText();
  EXPECT_EQ(Insert("X1", 3, "b", 5), -8);  // C_Unique$CODE
  EXPECT_EQ(Insert("X3", 1, "b", 5), -8);  // C_PK$A$B
  EXPECT_EQ(Insert("", 4, "b", 5), -8);    // CODE NOT NULL
  c.First();
  // The one stored row is read again from the start, since the refused posts left their own values
  // in the record buffer.
  ASSERT_EQ(c.GetRecord(grmNext), grrRecord);
  EXPECT_EQ(access_test::GetInt(c, 6), 7);
  // One row means that none of the four refused posts left a record behind.
  EXPECT_EQ(c.GetRecordCount(), 1);
}

TEST(AdvancedDefsToEngineTest, ATemporaryTableGetsOnlyTheKeyConstraints) {
  TSDBAdvFieldDefs fields;
  TSDBAdvIndexDefs indexes;
  OneTable(fields, indexes);
  // Called directly here, as the conversions below are used without a table component, which
  // otherwise sees to the normalising before it creates.
  NormalizeAdvFieldDefs(fields);
  TFieldDefs framework;
  // The steps feed each other: the framework's fields are needed to look up the index columns, and
  // the engine indexes made from them supply the key constraints of the last conversion.
  AdvFieldDefsToFieldDefs(fields, framework);
  TSDBIndexDefs engine_indexes;
  AdvIndexDefsToEngineIndexDefs(indexes, framework, engine_indexes);
  TSDBFieldDefs engine_fields;
  TSDBConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(fields, engine_indexes, true, engine_fields, constraints);
  // A query's DISTINCT working table finds its duplicates through the unique constraint.
  EXPECT_EQ(ConstraintNames(constraints), (std::vector<std::string>{"C_PK$A$B", "C_Unique$CODE"}));
  // Runs into the same two output lists as before. The result is 4 constraints, not 2 + 4 = 6, so
  // the conversion empties its targets first.
  AdvFieldDefsToEngineDefs(fields, engine_indexes, false, engine_fields, constraints);
  ASSERT_EQ(constraints.GetCount(), 4);
  // The field constraints stand ahead of the key constraints: NOT NULL on CODE, then CHECK on QTY,
  // and the two keys after them.
  EXPECT_EQ(constraints.GetItem(0)->ConstraintType, kConstraintNotNull);
  EXPECT_EQ(constraints.GetItem(0)->TargetName, "CODE");
  EXPECT_EQ(constraints.GetItem(1)->ConstraintType, kConstraintCheck);
  EXPECT_EQ(constraints.GetItem(1)->TargetName, "QTY");
}

TEST_F(AdvancedTableTest, FieldsWithoutSizeOrWithABadCompressionModeCreateNothing) {
  // A code of 0 stands for a creation that must succeed. The message is compared as a prefix, so
  // an empty one accepts whatever text there is.
  struct Case {
    AT type;
    int32_t size;
    TSDBCompressionAlgorithm algorithm;
    uint8_t mode;
    int32_t code;
    std::string message;  // start of the text
  };
  const std::vector<Case> cases = {
      {AT::kString, 0, kCompAlgNone, 0, 30453, "Cannot create table 'T2' with field: F STRING(0)"},
      {AT::kChar, -3, kCompAlgNone, 0, 30453, "Cannot create table 'T2' with field: F CHAR(-3)"},
      {AT::kBytes, 0, kCompAlgNone, 0, 30453, "Cannot create table 'T2' with field: F BYTES(0)"},
      {AT::kVarBytes, 0, kCompAlgNone, 0, 30453,
       "Cannot create table 'T2' with field: F VARBYTES(0)"},
      {AT::kMemo, 0, kCompAlgBzip, 0, 20257,
       "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'F'. Cannot create "
       "table 'T2'"},
      {AT::kGraphic, 0, kCompAlgPpm, 10, 20257, "Invalid BlobCompressionMode"},
      {AT::kGuid, 0, kCompAlgNone, 0, 0, ""},  // normalised to 38
      {AT::kBlob, 0, kCompAlgNone, 0, 0, ""},  // no compression, no mode needed
      {AT::kBlob, 0, kCompAlgZlib, 9, 0, ""},
  };
  // The cases share the table name T2, so the order of the rows counts. The three accepted cases
  // come last and create T2 one after another, the second and third while the table already
  // exists.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(AdvancedFieldTypeName(k.type)) + " " + std::to_string(k.size));
    TSDBAdvFieldDefs fields;
    // A valid field stands before the bad one, so the checks must look past the first definition,
    // and the message must name F and not ID.
    AddAdv(fields, "ID", AT::kInteger);
    TSDBAdvFieldDef* f = AddAdv(fields, "F", k.type, k.size);
    f->BlobCompressionAlgorithm = k.algorithm;
    f->BlobCompressionMode = k.mode;
    const auto raised = RaisedBy([&] { Create("T2", fields, TSDBAdvIndexDefs()); });
    EXPECT_EQ(raised.code, k.code);
    // rfind with start position 0 can match only at the beginning, which makes this a "starts
    // with" test.
    EXPECT_EQ(raised.message.rfind(k.message, 0), 0u) << raised.message;
    EXPECT_EQ(session_.TableExists("T2"), k.code == 0);  // the refused ones come first
  }
}

// --- Normalising ----------------------------------------------------------------------------

TEST(NormalizeAdvFieldDefsTest, ValuesTakeTheFieldsTypeAndSizesOnlyWhereTheyMean) {
  TSDBAdvFieldDefs fields;
  TSDBAdvFieldDef* n = AddAdv(fields, "N", AT::kSmallInt, 10);
  // Values given in another type are converted to the field's own: the text "12" becomes the
  // SMALLINT 12, and the double -3 becomes the SMALLINT -3.
  n->DefaultValue.SetAsString("12");
  n->MinValue.SetAsDouble(-3);
  TSDBAdvFieldDef* s = AddAdv(fields, "S", AT::kString, 15);
  s->DefaultValue.SetData("", 1, BT::kString, true);
  TSDBAdvFieldDef* w = AddAdv(fields, "W", AT::kWideString, 4);
  w->MaxValue.SetAsString("zz");
  AddAdv(fields, "BY", AT::kBytes, 16);
  // A GUID's size is fixed, so a wrong 5 is replaced by 38 and not kept. The sizes 30 and 7 of the
  // next two fields mean nothing for their types and become 0.
  AddAdv(fields, "G", AT::kGuid, 5);
  AddAdv(fields, "M", AT::kMemo, 30);
  AddAdv(fields, "X", AT::kUnknown, 7);

  // Works in place: n, s and w still point at the definitions in the list, so the new values are
  // read through them.
  NormalizeAdvFieldDefs(fields);
  EXPECT_EQ(n->Size, 0);
  EXPECT_EQ(n->DefaultValue.Type(), BT::kSmallInt);
  EXPECT_EQ(n->DefaultValue.GetAsInteger(), 12);
  EXPECT_EQ(n->MinValue.Type(), BT::kSmallInt);
  EXPECT_EQ(n->MinValue.GetAsInteger(), -3);
  EXPECT_TRUE(n->MaxValue.IsNull());
  // A value that was never set is given the field's type as well but stays NULL, so the type alone
  // does not tell whether there is a bound.
  EXPECT_EQ(n->MaxValue.Type(), BT::kSmallInt);
  EXPECT_EQ(s->Size, 15);
  EXPECT_TRUE(s->DefaultValue.IsNull());
  EXPECT_EQ(s->DefaultValue.Type(), BT::kString);
  EXPECT_EQ(w->MaxValue.Type(), BT::kWideString);
  // The text was set as a narrow string; on a wide string field it has to be converted, not merely
  // relabelled.
  EXPECT_EQ(w->MaxValue.GetAsWideString(), u"zz");
  EXPECT_EQ(fields.Find("BY")->Size, 16);
  EXPECT_EQ(fields.Find("G")->Size, 38);
  EXPECT_EQ(fields.Find("M")->Size, 0);
  EXPECT_EQ(fields.Find("X")->Size, 0);
}

// --- Engine definitions read back ---------------------------------------------------------

class EngineToAdvancedTest : public ::testing::Test {
 protected:
  // Makes F0 and F1 as INTEGER and F2 as BLOB, with the object ids 10, 11 and 12. The ids are set
  // by hand because the conversion to advanced definitions matches a constraint to its field by
  // TargetObjectID, not by position.
  void SetUp() override {
    for (int32_t i = 0; i < 3; ++i) {
      TSDBFieldDef* f = fields_.AddFieldDef();
      f->Name = "F" + std::to_string(i);
      f->ObjectID = 10 + i;
      f->SetDataType(i == 2 ? AT::kBlob : AT::kInteger, 0);
    }
  }
  TSDBFieldDefs fields_;
  TSDBConstraintDefs constraints_;
  TSDBAdvFieldDefs target_;
};

TEST_F(EngineToAdvancedTest, ConstraintsOnMissingFieldsAndUnknownKindsFail) {
  // Id 11 is F1, item 1 of the result, and id 12 is F2, item 2.
  constraints_.AddNotNull()->TargetObjectID = 11;
  TSDBConstraintDefCheck* check = constraints_.AddCheck();
  check->TargetObjectID = 12;
  check->MinValue.SetAsInteger(1);
  EngineFieldDefsToAdvFieldDefs(fields_, constraints_, target_);
  EXPECT_TRUE(target_.GetItem(1)->Required);
  EXPECT_EQ(target_.GetItem(2)->MinValue.GetAsInteger(), 1);
  // The check has only a lower bound, so the missing upper one must arrive as NULL and not as a
  // zero.
  EXPECT_TRUE(target_.GetItem(2)->MaxValue.IsNull());

  check->TargetObjectID = 99;  // the field is gone
  const auto check_missing = RaisedBy([&] { EngineFieldDefsToAdvFieldDefs(fields_, constraints_, target_); });
  EXPECT_EQ(check_missing.code, 30031);
  EXPECT_EQ(check_missing.message.rfind("Field #99 not found", 0), 0u);
  // The fields are filled in before the constraints are applied, so after the exception the target
  // holds all three fields. It was also emptied first, or the earlier call would make it six.
  EXPECT_EQ(target_.Count(), 3);  // filled as far as it got

  // Now both constraints point to missing fields. The code changes from 30031 to 30032 because the
  // NOT NULL stands first in the list and is the one reported.
  constraints_.GetItem(0)->TargetObjectID = 98;
  EXPECT_EQ(CodeOf([&] { EngineFieldDefsToAdvFieldDefs(fields_, constraints_, target_); }), 30032);

  TSDBConstraintDefs other;
  // A base constraint definition of a kind the conversion does not handle is an error, not
  // something to skip.
  other.AddDef(std::make_unique<TSDBConstraintDef>(static_cast<TSDBConstraintType>(1)));
  EXPECT_EQ(CodeOf([&] { EngineFieldDefsToAdvFieldDefs(fields_, other, target_); }), 30039);
}

TEST_F(EngineToAdvancedTest, OnlyKnownCompressionAlgorithmsAreRead) {
  // The byte is written straight into the engine's definition, as if read from a table. 0 to 3
  // come through unchanged, while 4, 7 and 255 turn into 0. The mode is copied in either case.
  for (uint8_t algorithm : {0, 1, 2, 3, 4, 7, 255}) {
    fields_.GetItem(2)->BlobCompressionAlgorithm = static_cast<TSDBCompressionAlgorithm>(algorithm);
    fields_.GetItem(2)->BlobCompressionMode = 4;
    EngineFieldDefsToAdvFieldDefs(fields_, constraints_, target_);
    // Both sides are compared as int so that a failure prints numbers; a uint8_t would be printed
    // as a character.
    EXPECT_EQ(static_cast<int>(target_.GetItem(2)->BlobCompressionAlgorithm),
              algorithm <= 3 ? algorithm : 0)
        << int{algorithm};
    EXPECT_EQ(target_.GetItem(2)->BlobCompressionMode, 4);
  }
}

TEST_F(EngineToAdvancedTest, BlockSizeZeroBecomesTheDefaultOnTheWayIn) {
  TSDBAdvFieldDefs adv;
  AddAdv(adv, "M", AT::kMemo)->BlobBlockSize = 0;
  AddAdv(adv, "B", AT::kBlob)->BlobBlockSize = 512;
  // A name of 300 characters is cut to the engine's limit of 255 without an error.
  AddAdv(adv, std::string(300, 'n'), AT::kInteger);
  TSDBFieldDefs engine;
  TSDBConstraintDefs constraints;
  // There are no indexes, required fields or bounds here, so the constraint list must stay empty.
  AdvFieldDefsToEngineDefs(adv, TSDBIndexDefs(), false, engine, constraints);
  EXPECT_EQ(engine.GetItem(0)->BlobBlockSize, 102400);
  EXPECT_EQ(engine.GetItem(1)->BlobBlockSize, 512);
  EXPECT_EQ(engine.GetItem(2)->Name.size(), 255u);
  EXPECT_EQ(constraints.GetCount(), 0);

  // A type that is not known cannot be stored and raises, whereas normalising lets the same type
  // pass and only clears its size.
  adv.GetItem(0)->DataType = AT::kUnknown;
  EXPECT_EQ(CodeOf([&] { AdvFieldDefsToEngineDefs(adv, TSDBIndexDefs(), false, engine, constraints); }),
            30007);
}

// --- Engine index definitions from field lists -----------------------------------------------

class BuildIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fields_.Add("A", TFieldType::ftString, 10);
    fields_.Add("B", TFieldType::ftInteger);
    fields_.Add("C", TFieldType::ftString, 30);
  }
  // Returns the definition by unique_ptr. A one-line use such as Build(...)->Columns is fine
  // within its statement, but a reference into the definition needs the pointer kept in a
  // variable, as the loops below do.
  std::unique_ptr<TSDBIndexDef> Build(std::string_view names, std::string_view sizes = "",
                                      std::string_view case_ins = "", std::string_view desc = "",
                                      TIndexOptions options = {}) {
    auto def = std::make_unique<TSDBIndexDef>();
    BuildEngineIndexDef(*def, "IX", names, fields_, sizes, case_ins, desc, false, options);
    return def;
  }
  TFieldDefs fields_;
};

TEST_F(BuildIndexTest, CommasAndSemicolonsSeparateAlike) {
  // The last form also has blanks around the names and a separator at the end: the blanks are
  // trimmed and the trailing separator adds no column.
  for (std::string_view names : {"A;B;C", "A,B,C", "A;B,C", " A , B;C;"}) {
    // The sizes "5,;7" split into 5, an empty entry and 7, giving A 5, B the default 20 and C 7.
    // The other two lists work by name, in any letter case and any order: "a" marks A, and "c,B"
    // marks B and C.
    const auto built = Build(names, "5,;7", "a", "c,B");
    const TSDBIndexDef& def = *built;
    ASSERT_EQ(ColumnNames(def), (std::vector<std::string>{"A", "B", "C"})) << names;
    EXPECT_EQ(def.Columns[0].MaxIndexedSize, 5);
    EXPECT_EQ(def.Columns[1].MaxIndexedSize, 20);  // empty entry
    EXPECT_EQ(def.Columns[2].MaxIndexedSize, 7);
    // The column flags are bytes, not booleans: 255 is set and 0 is not, so comparing with true or
    // 1 would fail.
    EXPECT_EQ(def.Columns[0].CaseInsensitive, 255);
    EXPECT_EQ(def.Columns[1].CaseInsensitive, 0);
    EXPECT_EQ(def.Columns[0].Descending, 0);
    EXPECT_EQ(def.Columns[1].Descending, 255);
    EXPECT_EQ(def.Columns[2].Descending, 255);
  }
  // A size list shorter than the column list is allowed. The 9 goes to A, and B falls back to 20.
  EXPECT_EQ(Build("A;B", "9")->Columns[1].MaxIndexedSize, 20);  // no entry
}

TEST_F(BuildIndexTest, OptionsSetEveryColumnAndTheKeyKind) {
  // The name lists are empty, so the flags on both columns can come only from the options, which
  // apply to the index as a whole.
  const auto built =
      Build("A;B", "", "", "",
            {TIndexOption::ixPrimary, TIndexOption::ixDescending, TIndexOption::ixCaseInsensitive});
  const TSDBIndexDef& def = *built;
  EXPECT_EQ(def.Primary, 255);
  // ixPrimary alone does not set Unique. A caller that wants both must pass both, as the PK
  // definition further up does.
  EXPECT_EQ(def.Unique, 0);
  EXPECT_EQ(def.IndexKind, 0);
  for (const TSDBIndexColumn& column : def.Columns) {
    EXPECT_EQ(column.Descending, 255);
    EXPECT_EQ(column.CaseInsensitive, 255);
  }
  EXPECT_EQ(Build("A", "", "", "", {TIndexOption::ixUnique})->Unique, 255);
  TSDBIndexDef temporary;
  // The lower-case "b" finds field B, but the column keeps the spelling it was given.
  BuildEngineIndexDef(temporary, "TEMPORARY_INDEX_1", "b", fields_, "", "", "", true, {});
  EXPECT_TRUE(temporary.Temporary);
  EXPECT_EQ(ColumnNames(temporary), (std::vector<std::string>{"b"}));
}

TEST_F(BuildIndexTest, BadDefinitionsRaise) {
  TSDBIndexDef def;
  EXPECT_EQ(CodeOf([&] { BuildEngineIndexDef(def, "", "A", fields_, "", "", "", false, {}); }),
            20048);
  EXPECT_EQ(CodeOf([&] { BuildEngineIndexDef(def, "IX", "", fields_, "", "", "", false, {}); }),
            20049);
  // The message names the column that was not found, ZZ, and not the list or the index.
  const auto unknown = RaisedBy([&] { Build("A;ZZ"); });
  EXPECT_EQ(unknown.code, 20050);
  EXPECT_EQ(unknown.message.rfind("Cannot find index field 'ZZ'", 0), 0u);
  // Differs from the trailing separator accepted above: an empty name between two separators is
  // looked up like a name and is not found.
  EXPECT_EQ(CodeOf([&] { Build("A;;B"); }), 20050);  // an empty name inside the list
  // A size that is not a number surfaces as the conversion error itself, not as one of the
  // engine's coded errors.
  EXPECT_THROW(Build("A", "x1"), EConvertError);
}

// --- The framework's definitions ------------------------------------------------------------

// The lookup made once for many names answers as Find does: the first definition of a name
// in any case, none for a name the list lacks, in short lists and in wide ones alike.
TEST(FrameworkDefsLookupTest, AnswersAsFindForShortAndWideLists) {
  for (const int count : {3, 9, 60}) {
    // Two more definitions are added below, so the lists hold 5, 11 and 62 entries.
    SCOPED_TRACE(count);
    TFieldDefs defs;
    for (int i = 0; i < count; ++i) defs.Add("Col_" + std::to_string(i), TFieldType::ftInteger);
    defs.Add("COL_1", TFieldType::ftString, 5);  // the same name again: Find keeps the first
    defs.Add("\xA1\xD2\xC3", TFieldType::ftString, 5);  // Thai bytes, no case
    // Built only after the last Add, so that it covers the finished list, duplicate included.
    const TFieldDefLookup lookup(defs);
    // Hits in other letter cases stand beside near misses: a name one byte off, a bare prefix, and
    // "Col_00", which must not pass for "Col_0".
    const std::string names[] = {"col_0",        "COL_1",        "Col_2",
                                 "col_" + std::to_string(count - 1), "\xA1\xD2\xC3",
                                 "\xA2\xD2\xC3", "Col_",         "Col_00",
                                 ""};
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // Pointers are compared, so the lookup must return the very same definition, not one with
      // equal contents.
      EXPECT_EQ(lookup.Find(name), defs.Find(name));
    }
    // Item 1 is the INTEGER. The STRING added later under the same name must never be the answer.
    EXPECT_EQ(lookup.Find("col_1"), &defs.Items(1));
  }
}

TEST(FrameworkDefsConversionTest, FieldsBothWays) {
  TFieldDefs framework;
  framework.Add("CODE", TFieldType::ftString, 12, true);
  framework.Add("N", TFieldType::ftInteger, 0, false);
  framework.Add("G", TFieldType::ftGuid, 38, false);
  framework.Add(std::string(260, 'x'), TFieldType::ftMemo);

  TSDBAdvFieldDefs adv;
  FieldDefsToAdvFieldDefs(framework, adv);
  ASSERT_EQ(adv.Count(), 4);
  EXPECT_EQ(adv.GetItem(0)->DataType, AT::kString);
  EXPECT_EQ(adv.GetItem(0)->Size, 12);
  EXPECT_TRUE(adv.GetItem(0)->Required);
  EXPECT_EQ(adv.GetItem(2)->DataType, AT::kGuid);

  TFieldDefs again;
  AdvFieldDefsToFieldDefs(adv, again);
  ASSERT_EQ(again.Count(), 4);
  EXPECT_EQ(again.Items(0).DataType, TFieldType::ftString);
  EXPECT_TRUE(again.Items(0).Required);
  EXPECT_EQ(again.Items(2).DataType, TFieldType::ftGuid);
  // The GUID gets back the size of 38 that the framework's definition had, although the engine's
  // way back to advanced definitions reports 0.
  EXPECT_EQ(again.Items(2).Size, 38);

  TSDBFieldDefs engine;
  FieldDefsToEngineFieldDefs(framework, engine);
  EXPECT_EQ(engine.GetItem(0)->BaseType, BT::kString);
  // The string's 12 characters take 13 bytes and the GUID's 38 take 39, one byte more than the
  // size in both cases.
  EXPECT_EQ(engine.GetItem(0)->DataSize, 13);
  EXPECT_EQ(engine.GetItem(2)->AdvancedType, AT::kGuid);
  EXPECT_EQ(engine.GetItem(2)->DataSize, 39);
  EXPECT_EQ(engine.GetItem(3)->Name.size(), 255u);

  // A cursor field has no counterpart among the engine's types, so both conversions refuse the
  // list with the same code.
  framework.Add("CUR", TFieldType::ftCursor);
  EXPECT_EQ(CodeOf([&] { FieldDefsToAdvFieldDefs(framework, adv); }), 30289);
  EXPECT_EQ(CodeOf([&] { FieldDefsToEngineFieldDefs(framework, engine); }), 30289);
}

TEST(FrameworkDefsConversionTest, EngineFieldsGiveSizesOnlyWhereTheyMeanAndRequiredByConstraint) {
  TSDBFieldDefs engine;
  const std::vector<std::pair<AT, int32_t>> types = {
      {AT::kString, 8}, {AT::kGuid, 38}, {AT::kVarBytes, 6}, {AT::kInteger, 10}, {AT::kAutoInc, 0}};
  for (size_t i = 0; i < types.size(); ++i) {
    TSDBFieldDef* f = engine.AddFieldDef();
    f->Name = "F" + std::to_string(i);
    // Ids start at 1, so field Fi has the id i + 1. This keeps ids and positions apart, and a
    // mix-up of the two would show in the Required flags.
    f->ObjectID = static_cast<int32_t>(i) + 1;
    f->SetDataType(types[i].first, types[i].second);
  }
  TSDBConstraintDefs constraints;
  // Ids 1, 4 and 5 are F0, F3 and F4; 77 belongs to no field. This conversion passes over the
  // unknown id, where the one to advanced definitions raises 30032.
  for (int32_t id : {1, 4, 5, 77}) constraints.AddNotNull()->TargetObjectID = id;
  TFieldDefs framework;
  EngineFieldDefsToFieldDefs(engine, constraints, framework);
  ASSERT_EQ(framework.Count(), 5);
  EXPECT_EQ(framework.Items(0).Size, 8);
  EXPECT_EQ(framework.Items(1).Size, 0);  // GUID
  EXPECT_EQ(framework.Items(2).Size, 6);
  EXPECT_EQ(framework.Items(3).Size, 0);
  EXPECT_EQ(framework.Items(4).DataType, TFieldType::ftAutoInc);
  // F4 has a NOT NULL constraint and still comes out as not required, because it is an
  // autoincrement field.
  const std::vector<bool> required = {true, false, false, true, false};  // never an autoinc
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(framework.Items(i).Required, required[i]) << i;
}

TEST(FrameworkDefsConversionTest, IndexesBothWays) {
  TIndexDefs framework;
  TIndexDef* pk = framework.Add("PK", "A;B", {TIndexOption::ixPrimary, TIndexOption::ixUnique});
  pk->DescFields = "B";
  pk->CaseInsFields = "A";
  framework.Add("BYC", "C");
  TSDBAdvIndexDefs adv;
  IndexDefsToAdvIndexDefs(framework, adv);
  ASSERT_EQ(adv.Count(), 2);
  EXPECT_EQ(adv.GetItem(0)->Fields, "A;B");
  EXPECT_EQ(adv.GetItem(0)->DescFields, "B");
  EXPECT_EQ(adv.GetItem(0)->CaseInsFields, "A");
  // The options pack into one bit each: primary and unique give 1 + 2 = 3.
  EXPECT_EQ(adv.GetItem(0)->Options.Byte(), 3);
  EXPECT_EQ(adv.GetItem(0)->MaxIndexedSizes, "");
  EXPECT_FALSE(adv.GetItem(0)->Temporary);

  // 12 is 4 + 8, the bits of descending and case-insensitive, which the conversion has to carry
  // over for the whole index.
  adv.GetItem(1)->Options = TIndexOptions::FromByte(12);
  TIndexDefs again;
  AdvIndexDefsToIndexDefs(adv, again);
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.Items(0).Name, "PK");
  EXPECT_EQ(again.Items(0).DescFields, "B");
  EXPECT_EQ(again.Items(0).CaseInsFields, "A");
  EXPECT_TRUE(again.Items(1).Options.Has(TIndexOption::ixDescending));
  EXPECT_TRUE(again.Items(1).Options.Has(TIndexOption::ixCaseInsensitive));
}

// A component keeps what it converted while the engine's definitions compare the same: every
// member a conversion or the record layout reads must make two lists differ.
TEST(SameEngineDefsTest, EveryMemberCounts) {
  // Every call builds a fresh, equal list, so a change made to one copy cannot leak into the next
  // comparison.
  auto fields = [] {
    auto defs = std::make_unique<TSDBFieldDefs>();
    TSDBFieldDef* a = defs->AddFieldDef();
    a->Name = "PRO_NO";
    a->SetDataType(AT::kString, 15);
    TSDBFieldDef* b = defs->AddFieldDef();
    b->Name = "PRO_NOTE";
    b->SetDataType(AT::kMemo, 0);
    // Must come after both fields have their types, since the offsets depend on the sizes. The
    // offset is one of the members compared below.
    defs->CalculateOffsets();
    return defs;
  };
  using FieldChange = void (*)(TSDBFieldDef&);
  // Each entry alters one aspect of the first field, so a member left out of the comparison fails
  // under its own label. "Pro_No" differs from "PRO_NO" in case only: names must match to the
  // letter here, unlike in the lookups.
  const std::vector<std::pair<const char*, FieldChange>> field_changes = {
      {"name letters", [](TSDBFieldDef& d) { d.Name = "Pro_No"; }},
      {"object id", [](TSDBFieldDef& d) { d.ObjectID = 7; }},
      {"type", [](TSDBFieldDef& d) { d.SetDataType(AT::kWideString, 15); }},
      {"size", [](TSDBFieldDef& d) { d.SetDataType(AT::kString, 16); }},
      {"offset", [](TSDBFieldDef& d) { d.BufferOffset += 1; }},
      {"default", [](TSDBFieldDef& d) { d.DefaultValue.SetAsString("x"); }},
      {"compression", [](TSDBFieldDef& d) { d.BlobCompressionAlgorithm = kCompAlgZlib; }},
      {"block size", [](TSDBFieldDef& d) { d.BlobBlockSize = 4096; }},
      {"autoincrement step", [](TSDBFieldDef& d) { d.AutoincIncrement = 2; }},
      {"autoincrement cycle", [](TSDBFieldDef& d) { d.AutoincCycled = 255; }},
  };
  // The temporary owners live until the end of the full expression, so the raw pointers stay valid
  // for the length of the call.
  EXPECT_TRUE(SameEngineFieldDefs(fields().get(), fields().get()));
  EXPECT_FALSE(SameEngineFieldDefs(fields().get(), nullptr));
  EXPECT_TRUE(SameEngineFieldDefs(nullptr, nullptr));
  for (const auto& [what, change] : field_changes) {
    SCOPED_TRACE(what);
    auto changed = fields();
    change(*changed->GetItem(0));
    EXPECT_FALSE(SameEngineFieldDefs(fields().get(), changed.get()));
  }
  // The remaining field is equal, so only the differing counts can tell these lists apart.
  auto shorter = fields();
  shorter->Delete(1);
  EXPECT_FALSE(SameEngineFieldDefs(fields().get(), shorter.get()));

  auto indexes = [] {
    auto defs = std::make_unique<TSDBIndexDefs>();
    TSDBIndexDef* def = defs->AddIndexDef();
    def->Name = "KEY1";
    def->SetColumns({"PRO_NO"}, {"ASC"}, {"CASE"});
    def->Unique = 255;
    return defs;
  };
  using IndexChange = void (*)(TSDBIndexDef&);
  // The same scheme for an index: the first four entries change the definition itself, the other
  // four its single column.
  const std::vector<std::pair<const char*, IndexChange>> index_changes = {
      {"name", [](TSDBIndexDef& d) { d.Name = "KEY2"; }},
      {"unique", [](TSDBIndexDef& d) { d.Unique = 0; }},
      {"primary", [](TSDBIndexDef& d) { d.Primary = 255; }},
      {"temporary", [](TSDBIndexDef& d) { d.Temporary = true; }},
      {"column", [](TSDBIndexDef& d) { d.GetColumn(0).FieldName = "PRO_NAME"; }},
      {"descending", [](TSDBIndexDef& d) { d.GetColumn(0).Descending = 255; }},
      {"case", [](TSDBIndexDef& d) { d.GetColumn(0).CaseInsensitive = 255; }},
      {"key size", [](TSDBIndexDef& d) { d.GetColumn(0).MaxIndexedSize = 3; }},
  };
  EXPECT_TRUE(SameEngineIndexDefs(indexes().get(), indexes().get()));
  for (const auto& [what, change] : index_changes) {
    SCOPED_TRACE(what);
    auto changed = indexes();
    change(*changed->GetItem(0));
    EXPECT_FALSE(SameEngineIndexDefs(indexes().get(), changed.get()));
  }

  // Without the bound the CHECK has the same name and target as with it, so only MaxValue can make
  // the two lists differ.
  auto constraints = [](bool with_bound) {
    auto defs = std::make_unique<TSDBConstraintDefs>();
    auto check = std::make_unique<TSDBConstraintDefCheck>();
    check->Name = "C_CHECK";
    check->TargetName = "PRO_QTY";
    if (with_bound) check->MaxValue.SetAsInteger(10);
    defs->AddDef(std::move(check));
    auto not_null = std::make_unique<TSDBConstraintDefNotNull>();
    not_null->TargetName = "PRO_NO";
    defs->AddDef(std::move(not_null));
    return defs;
  };
  EXPECT_TRUE(SameEngineConstraintDefs(constraints(true).get(), constraints(true).get()));
  EXPECT_FALSE(SameEngineConstraintDefs(constraints(true).get(), constraints(false).get()));
  auto other_target = constraints(true);
  // Changes the second constraint, so a comparison that stopped after the first would miss it.
  other_target->GetItem(1)->TargetName = "PRO_NAME";
  EXPECT_FALSE(SameEngineConstraintDefs(constraints(true).get(), other_target.get()));

  // Keys: the same columns of the same kind, else different; a check's lower bound counts too.
  auto keys = [](bool primary, const char* second_column, bool with_low_bound) {
    auto defs = std::make_unique<TSDBConstraintDefs>();
    // A primary key definition derives from the unique one, so a comparison that looked only at
    // the shared members would take the two for equal; the kind has to count as well.
    std::unique_ptr<TSDBConstraintDefUnique> key;
    if (primary)
      key = std::make_unique<TSDBConstraintDefPrimary>();
    else
      key = std::make_unique<TSDBConstraintDefUnique>();
    key->Name = "C_KEY";
    key->Columns = {{"PRO_NO", 1}, {second_column, 2}};
    defs->AddDef(std::move(key));
    auto check = std::make_unique<TSDBConstraintDefCheck>();
    check->Name = "C_CHECK";
    if (with_low_bound) check->MinValue.SetAsInteger(0);
    defs->AddDef(std::move(check));
    return defs;
  };
  struct KeyCase {
    bool primary;
    const char* second_column;
    bool with_low_bound;
    // Each row is compared with a unique key over PRO_NO and BARCODE plus a check with a lower
    // bound. The first row repeats it, and the others change the kind, the second column and the
    // bound in turn.
    bool same;
  } key_cases[] = {
      {false, "BARCODE", true, true},  {true, "BARCODE", true, false},
      {false, "PRO_NAME", true, false}, {false, "BARCODE", false, false},
  };
  for (const KeyCase& c : key_cases) {
    SCOPED_TRACE(std::string(c.primary ? "primary " : "unique ") + c.second_column);
    EXPECT_EQ(SameEngineConstraintDefs(keys(false, "BARCODE", true).get(),
                                       keys(c.primary, c.second_column, c.with_low_bound).get()),
              c.same);
  }
  // Two primary keys without a bound are equal again, so it is the difference that counts and not
  // the primary kind or the missing bound as such.
  EXPECT_TRUE(SameEngineConstraintDefs(keys(true, "BARCODE", false).get(),
                                       keys(true, "BARCODE", false).get()));
}

}  // namespace
}  // namespace sdb
