// Labels: table
#include "engine/storage/table/base_constraint_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/table_random.h"
#include "tests/engine/storage/table/fake_engine.h"

namespace sdb {
namespace {

using fake_engine::AddField;
using fake_engine::FakeTable;
using AT = TSDBAdvancedFieldType;

// Exercises the constraint manager of a fake table: checking records, resolving names to ids,
// naming constraints and keeping them in step with indexes. The fixture defines the fields,
// AddKeyIndex creates an index with its constraint, and Record and Check build a row and run it
// through the manager. Violations are recognised by the native error code that RaisedBy captures.
// Constraints added by hand hold just a target name, so their ids must be resolved before a record
// is checked. The last test calls the index conversion directly, without a table.
struct Raised {
  int32_t code = 0;
  std::string text;
};

// Returns code 0 and an empty text when nothing is raised, so comparing the code with 0 asserts
// success. Exceptions of other types pass through and fail the test.
template <typename F>
Raised RaisedBy(F&& f) {
  try {
    f();
  } catch (const ESDBException& e) {
    return {e.NativeError(), e.what()};
  }
  return {};
}

// Table ITEMS: A INTEGER, B INTEGER, NAME STRING(10), PRICE CURRENCY.
class ConstraintTest : public ::testing::Test {
 protected:
  // The order matters: Record addresses the fields by the numbers 0 to 3, and the tests expect the
  // ids 101 for B and 103 for PRICE.
  void SetUp() override {
    TSDBFieldDefs& defs = table_.fields.FieldDefs;
    AddField(defs, "A", AT::kInteger);
    AddField(defs, "B", AT::kInteger);
    AddField(defs, "NAME", AT::kString, 10);
    AddField(defs, "PRICE", AT::kCurrency);
    table_.Define();
  }

  // An index on the columns, and its constraint through the manager.
  int32_t AddKeyIndex(const std::string& name, const std::vector<std::string>& columns,
                      bool primary) {
    TSDBIndexDef def;
    def.Name = name;
    // The three lists run in parallel, so every column needs its own sort order and case entry.
    def.SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                   std::vector<std::string>(columns.size(), "CASE"));
    def.Unique = 255;
    def.Primary = primary ? 255 : 0;
    // The index goes in before its constraint because the constraint takes its target from
    // def.ObjectID, the same id returned for dropping it later.
    table_.indexes.AddIndex(nullptr, def);
    table_.constraints.AddIndexConstraint(def);
    return def.ObjectID;
  }

  std::vector<uint8_t> Record(std::optional<int32_t> a, std::optional<int32_t> b,
                              const char* name = nullptr, std::optional<double> price = {}) {
    const TSDBFieldDefs& defs = table_.fields.FieldDefs;
    std::vector<uint8_t> r(static_cast<size_t>(defs.GetRecordSize()), 0);
    // All four fields start out as NULL. The put helper copies a value to its field's offset and
    // clears that field's flag, so an argument left out stays NULL.
    r[0] = 0xFF;
    auto put = [&](int no, const void* p, size_t n) {
      std::memcpy(r.data() + defs.GetItem(no)->BufferOffset, p, n);
      SetFieldNullFlag(r.data(), no, false);
    };
    if (a) put(0, &*a, 4);
    if (b) put(1, &*b, 4);
    // The terminating zero is copied too. Nothing here shortens the name, so it has to fit the ten
    // characters of the field.
    if (name) put(2, name, std::strlen(name) + 1);
    if (price) put(3, &*price, 8);
    return r;
  }

  // With raise set a violation comes out as an exception, otherwise as a false result. An update
  // passes the old record so that its own key can be told from a duplicate.
  bool Check(const std::vector<uint8_t>& r, bool insert = true,
             const std::vector<uint8_t>* old = nullptr, bool raise = true) {
    return table_.constraints.CheckRecord(0, r.data(), old ? old->data() : nullptr, insert,
                                          raise);
  }

  FakeTable table_;
};

TEST_F(ConstraintTest, PrimaryKeyNullRuleAndDuplicates) {
  AddKeyIndex("PK_AB", {"A", "B"}, true);
  const TSDBConstraintDef& pk = *table_.constraints.ConstraintDefs.GetItem(0);
  // The name is built from the key columns, not from the index name PK_AB.
  EXPECT_EQ(pk.Name, "C_PK$A$B");
  // One NULL key field: not a NULL violation; the duplicate test follows.
  EXPECT_TRUE(Check(Record(1, std::nullopt)));
  // The NULL rule fires when the whole key is NULL, and the message then lists both columns.
  const Raised both_null = RaisedBy([&] { Check(Record(std::nullopt, std::nullopt)); });
  EXPECT_EQ(both_null.code, 30330);
  EXPECT_NE(both_null.text.find("Constraint 'C_PK$A$B' violated. Value in field 'A,B' cannot "
                                "be null"),
            std::string::npos)
      << both_null.text;

  table_.Store(Record(1, 2).data());
  // Check does not store anything, so the duplicate is the row put in by Store just above.
  EXPECT_EQ(RaisedBy([&] { Check(Record(1, 2)); }).code, 30319);
  EXPECT_TRUE(Check(Record(1, 3)));
  // An update keeping its own key is no duplicate of itself.
  const auto old = Record(1, 2);
  EXPECT_TRUE(Check(Record(1, 2, "X"), false, &old));
}

TEST_F(ConstraintTest, UniqueDuplicatesOnInsertAndUpdate) {
  AddKeyIndex("U_NAME", {"NAME"}, false);
  EXPECT_EQ(table_.constraints.ConstraintDefs.GetItem(0)->Name, "C_Unique$NAME");
  EXPECT_TRUE(Check(Record(1, 1, "ANN")));  // an empty table holds no duplicate
  table_.Store(Record(1, 1, "ANN").data());
  table_.Store(Record(2, 2, "BOB").data());
  // A and B differ from the stored rows; the repeated NAME alone makes this a duplicate.
  const Raised dup = RaisedBy([&] { Check(Record(3, 3, "ANN")); });
  EXPECT_EQ(dup.code, 30320);
  EXPECT_NE(dup.text.find("Constraint unique 'C_Unique$NAME' violated. Duplicate found."),
            std::string::npos);
  const auto bob = Record(2, 2, "BOB");
  EXPECT_TRUE(Check(Record(9, 9, "BOB"), false, &bob));                 // keeps its key
  // Changing BOB to ANN gives the row a new key, which then collides with the other stored row.
  EXPECT_EQ(RaisedBy([&] { Check(Record(2, 2, "ANN"), false, &bob); }).code, 30320);
}

TEST_F(ConstraintTest, NotNullAndCheckBounds) {
  TSDBConstraintDefNotNull* nn = table_.constraints.ConstraintDefs.AddNotNull();
  nn->TargetName = "NAME";
  TSDBConstraintDefCheck* check = table_.constraints.ConstraintDefs.AddCheck();
  check->TargetName = "PRICE";
  check->MinValue.SetAsCurrency(10.0);
  check->MaxValue.SetAsCurrency(99.5);
  // Resolving turns the target names set above into field ids, and the automatic names asserted
  // below come from the second call.
  table_.constraints.ResolveAllIDs();
  table_.constraints.NameConstraints();
  EXPECT_EQ(nn->Name, "$C_NotNull$ITEMS$NAME");
  EXPECT_EQ(check->Name, "$C_Check$ITEMS$PRICE");

  struct Case {
    const char* name;
    std::optional<double> price;
    int32_t code;
  };
  // Both bounds are inclusive: 10.0 and 99.5 pass, while 9.99 is too low and 100.0 too high. A
  // NULL price passes the bounds, whereas a NULL name breaks the other constraint.
  for (const Case& c : {Case{"X", std::nullopt, 0}, Case{"X", 10.0, 0}, Case{"X", 99.5, 0},
                        Case{"X", 50.0, 0}, Case{"X", 9.99, 30029}, Case{"X", 100.0, 30030},
                        Case{nullptr, 50.0, 30026}}) {
    EXPECT_EQ(RaisedBy([&] { Check(Record(1, 1, c.name, c.price)); }).code, c.code)
        << (c.price ? *c.price : -1);
  }
  const Raised low = RaisedBy([&] { Check(Record(1, 1, "X", 1.0)); });
  EXPECT_NE(low.text.find("Constraint '$C_Check$ITEMS$PRICE' violated. Value in field 'PRICE' "
                          "cannot be lower than '10'"),
            std::string::npos)
      << low.text;
  const Raised null_name = RaisedBy([&] { Check(Record(1, 1, nullptr, 50.0)); });
  EXPECT_NE(null_name.text.find("Constraint '$C_NotNull$ITEMS$NAME' violated. Value in field "
                                "'NAME' cannot be null"),
            std::string::npos);
}

TEST_F(ConstraintTest, WithoutRaisingTheFirstViolationEndsTheCheck) {
  TSDBConstraintDefNotNull* nn = table_.constraints.ConstraintDefs.AddNotNull();
  nn->TargetName = "NAME";
  // Resolving must happen before the broken constraint is added, which has no target name and gets
  // its id by hand.
  table_.constraints.ResolveAllIDs();
  TSDBConstraintDefNotNull* broken = table_.constraints.ConstraintDefs.AddNotNull();
  broken->TargetObjectID = 555;  // no such field
  EXPECT_FALSE(Check(Record(1, 1), true, nullptr, false));  // stops before the broken one
  // With NAME filled the check moves on to the second constraint. Its missing field raises even
  // though raise is false, since that flag covers violations and not broken definitions.
  EXPECT_EQ(RaisedBy([&] { Check(Record(1, 1, "X"), true, nullptr, false); }).code, 30024);

  table_.constraints.ConstraintDefs.Clear();
  // The cast makes a constraint of a type that the check does not handle, which also raises
  // regardless of the flag.
  table_.constraints.ConstraintDefs.AddDef(
      std::make_unique<TSDBConstraintDef>(static_cast<TSDBConstraintType>(1)));
  EXPECT_EQ(RaisedBy([&] { Check(Record(1, 1), true, nullptr, false); }).code, 30036);
}

TEST_F(ConstraintTest, ResolvingNamesToIds) {
  TSDBConstraintDefs& defs = table_.constraints.ConstraintDefs;
  // Resolves just the newest constraint, so the unresolvable ones left in the list by earlier
  // steps do not get in the way.
  auto resolve_last = [&] { table_.constraints.ResolveIDs(*defs.GetItem(defs.GetCount() - 1)); };
  defs.AddCheck()->TargetName = "price";
  resolve_last();
  // The lower-case name found PRICE, so field names match without regard to case.
  EXPECT_EQ(defs.GetItem(0)->TargetObjectID, 103);
  defs.AddNotNull()->TargetName = "NOPE";
  EXPECT_EQ(RaisedBy(resolve_last).code, 30027);
  defs.AddPrimaryKey()->TargetName = "NO_INDEX";
  EXPECT_EQ(RaisedBy(resolve_last).code, 30325);
  defs.AddUnique()->TargetName = "NO_INDEX";
  EXPECT_EQ(RaisedBy(resolve_last).code, 30326);

  TSDBIndexDef index;
  index.Name = "IX";
  index.SetColumns({"A"}, {"ASC"}, {"CASE"});
  table_.indexes.AddIndex(nullptr, index);
  TSDBConstraintDefPrimary* pk = defs.AddPrimaryKey();
  pk->TargetName = "ix";
  pk->Columns.push_back({"MISSING", 0});
  // The index itself is found as ix, so the error comes from the column list. The missing column
  // has a different code for a primary key than for a unique constraint.
  EXPECT_EQ(RaisedBy(resolve_last).code, 30331);
  TSDBConstraintDefUnique* unique = defs.AddUnique();
  unique->TargetName = "IX";
  unique->Columns.push_back({"b", 0});
  resolve_last();
  EXPECT_EQ(unique->TargetObjectID, index.ObjectID);
  // Column names are looked up among the fields of the table: B resolves although the index IX
  // covers A alone.
  EXPECT_EQ(unique->Columns[0].FieldObjectID, 101);
  unique->Columns.push_back({"MISSING", 0});
  EXPECT_EQ(RaisedBy(resolve_last).code, 30332);
  defs.AddDef(std::make_unique<TSDBConstraintDef>(static_cast<TSDBConstraintType>(5)));
  EXPECT_EQ(RaisedBy(resolve_last).code, 30037);
}

TEST_F(ConstraintTest, AutomaticNames) {
  TSDBConstraintDefs& defs = table_.constraints.ConstraintDefs;
  defs.AddNotNull()->TargetName = "NAME";
  defs.AddNotNull()->TargetName = "NAME";
  // A fixed source makes the number predictable. It returns one less than the range it is given,
  // so the 65534 below means a range of 65535.
  SetTableRandomSource([](int32_t range) { return range - 1; });
  table_.constraints.NameConstraints();
  EXPECT_EQ(defs.GetItem(0)->Name, "$C_NotNull$ITEMS$NAME");
  // The first constraint keeps the plain name, and the second, which would repeat it, gets the
  // number appended.
  EXPECT_EQ(defs.GetItem(1)->Name, "$C_NotNull$ITEMS$NAME65534");

  // A long name keeps room for its number.
  table_.TableName = std::string(300, 'T');
  defs.AddCheck()->TargetName = "PRICE";
  defs.AddCheck()->TargetName = "PRICE";
  table_.constraints.NameConstraints();
  SetTableRandomSource(nullptr);
  EXPECT_EQ(defs.GetItem(2)->Name.size(), 255u);
  EXPECT_EQ(defs.GetItem(3)->Name.size(), 255u);
  // Names are limited to 255 characters. The second one is cut to 250 before its five digits are
  // added, so the number that makes it unique is not cut off.
  EXPECT_EQ(defs.GetItem(3)->Name.substr(250), "65534");

  defs.AddUnique();  // unnamed
  // A unique constraint gets no automatic name, so a missing one is an error.
  EXPECT_EQ(RaisedBy([&] { table_.constraints.NameConstraints(); }).code, 30038);
}

TEST_F(ConstraintTest, IndexConstraintsFollowTheirIndexes) {
  // The id is kept because DropIndexConstraint finds the constraint by the id of its index.
  const int32_t pk = AddKeyIndex("PK", {"A"}, true);
  AddKeyIndex("UQ", {"NAME"}, false);
  TSDBIndexDef plain;
  plain.Name = "PLAIN";
  plain.SetColumns({"B"}, {"ASC"}, {"CASE"});
  table_.constraints.AddIndexConstraint(plain);  // no constraint for a plain index
  TSDBConstraintDefs& defs = table_.constraints.ConstraintDefs;
  ASSERT_EQ(defs.GetCount(), 2);
  EXPECT_EQ(defs.GetItem(0)->ConstraintType, kConstraintPrimaryKey);
  EXPECT_EQ(defs.GetItem(0)->TargetObjectID, pk);
  // The conversion itself leaves the constraint's own id at -1, so this shows that the manager has
  // assigned one.
  EXPECT_GE(defs.GetItem(0)->ObjectID, 1000);
  table_.constraints.DropIndexConstraint(pk);
  ASSERT_EQ(defs.GetCount(), 1);
  EXPECT_EQ(defs.GetItem(0)->ConstraintType, kConstraintUnique);
  // An id that belongs to no index is ignored, without an error and without removing anything.
  table_.constraints.DropIndexConstraint(12345);
  EXPECT_EQ(defs.GetCount(), 1);
}

TEST(IndexDefToConstraintsTest, NamesColumnsAndTheCut) {
  TSDBConstraintDefs defs;
  TSDBIndexDef index;
  index.Name = "IDX";
  index.ObjectID = 33;
  index.SetColumns({"X", "Y"}, {"ASC", "DESC"}, {"CASE", "CASE"});
  // An index that is neither unique nor primary yields no constraint, and the list stays empty.
  EXPECT_EQ(IndexDefToConstraints(index, defs), nullptr);
  EXPECT_EQ(defs.GetCount(), 0);

  index.Unique = 255;
  TSDBConstraintDefUnique* unique = IndexDefToConstraints(index, defs);
  ASSERT_NE(unique, nullptr);
  EXPECT_EQ(unique->ConstraintType, kConstraintUnique);
  EXPECT_EQ(unique->Name, "C_Unique$X$Y");
  EXPECT_EQ(unique->TargetName, "IDX");
  EXPECT_EQ(unique->TargetObjectID, 33);
  ASSERT_EQ(unique->Columns.size(), 2u);
  EXPECT_EQ(unique->Columns[1].FieldName, "Y");
  EXPECT_EQ(unique->ObjectID, -1);  // left for the caller

  // Unique is still set from above, so this also shows that the primary flag takes precedence.
  index.Primary = 255;
  index.SetColumns({std::string(200, 'P'), std::string(200, 'Q')}, {"ASC", "ASC"},
                   {"CASE", "CASE"});
  TSDBConstraintDefUnique* pk = IndexDefToConstraints(index, defs);
  EXPECT_EQ(pk->ConstraintType, kConstraintPrimaryKey);
  // Uncut, the name would have 5 + 200 + 1 + 200 = 406 characters. The cut to 255 removes the end,
  // so the prefix survives.
  EXPECT_EQ(pk->Name.size(), 255u);
  EXPECT_EQ(pk->Name.substr(0, 5), "C_PK$");
  EXPECT_EQ(defs.GetCount(), 2);
}

}  // namespace
}  // namespace sdb
