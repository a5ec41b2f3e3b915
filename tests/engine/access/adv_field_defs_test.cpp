// Labels: tablecomp
// The advanced field definition list: initial values, lookup and removal by name, deep copies.
#include "engine/access/adv_field_defs.h"

#include <gtest/gtest.h>

#include "engine/storage/core/platform_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using sdb::testing::RaisedBy;

// Checks the list through entries filled in place: Add() returns a pointer to the new entry, and
// GetItem() reaches the same entry by its position from 0. Each test builds its own lists, so they
// share no state and can run in any order.
TEST(TSDBAdvFieldDefsTest, AddGivesTheInitialValues) {
  TSDBAdvFieldDefs defs;
  const TSDBAdvFieldDef& def = *defs.Add();
  EXPECT_EQ(def.ObjectId, -1);
  EXPECT_EQ(def.DataType, TSDBAdvancedFieldType::kUnknown);
  EXPECT_FALSE(def.Required);
  EXPECT_TRUE(def.DefaultValue.IsNull());
  EXPECT_TRUE(def.MinValue.IsNull());
  EXPECT_TRUE(def.MaxValue.IsNull());
  EXPECT_EQ(def.AutoincIncrement, 1);
  EXPECT_EQ(def.AutoincMaxValue, INT64_MAX);
  EXPECT_FALSE(def.AutoincCycled);
  EXPECT_EQ(def.BlobBlockSize, 102400);
  EXPECT_EQ(defs.Count(), 1);
  // With one entry, index 1 is the first past the end.
  EXPECT_THROW(defs.GetItem(1), EListError);
}

TEST(TSDBAdvFieldDefsTest, FindAndDeleteByNameInAnyCase) {
  TSDBAdvFieldDefs defs;
  for (const char* name : {"CODE", "Name", "name", "QTY"}) defs.Add()->Name = name;
  // Compares pointers, not names, since entries 1 and 2 both match when case is ignored.
  EXPECT_EQ(defs.Find("NAME"), defs.GetItem(1));  // the first of that name
  EXPECT_EQ(defs.Find("missing"), nullptr);
  defs.Delete("NAME");
  ASSERT_EQ(defs.Count(), 3);
  // Only the first match goes: CODE, Name, name, QTY becomes CODE, name, QTY.
  EXPECT_EQ(defs.GetItem(1)->Name, "name");
  const auto missing = RaisedBy([&] { defs.Delete("PRICE"); });
  EXPECT_EQ(missing.code, 30349);
  // Searching backwards from position 0 can match only at the start, so text after this prefix is
  // left open.
  EXPECT_EQ(missing.message.rfind("Field 'PRICE' not found", 0), 0u);
  EXPECT_EQ(defs.Count(), 3);
}

TEST(TSDBAdvFieldDefsTest, AssignCopiesEveryFieldAndTheValuesByValue) {
  TSDBAdvFieldDefs source;
  source.Add()->Name = "OLD";
  TSDBAdvFieldDef* def = source.Add();
  def->Name = "QTY";
  def->ObjectId = 12;
  def->DataType = TSDBAdvancedFieldType::kAutoIncLargeInt;
  def->Required = true;
  def->Size = 3;
  def->DefaultValue.SetAsInteger(5);
  def->MinValue.SetAsString("a");
  def->MaxValue.SetAsDouble(2.5);
  // The four values 2, 3, 4 and 5 differ from each other and from the defaults checked above, so a
  // skipped or swapped member shows.
  def->AutoincIncrement = 2;
  def->AutoincInitialValue = 3;
  def->AutoincMinValue = 4;
  def->AutoincMaxValue = 5;
  def->AutoincCycled = true;
  def->BlobCompressionAlgorithm = kCompAlgBzip;
  def->BlobCompressionMode = 7;
  def->BlobBlockSize = 99;

  TSDBAdvFieldDefs copy;
  // This entry must vanish: Assign replaces the list, giving 2 entries and not 3.
  copy.Add()->Name = "GONE";
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 2);
  def->DefaultValue.SetAsInteger(6);  // the copy keeps its own values
  def->MinValue.Clear();
  const TSDBAdvFieldDef& c = *copy.GetItem(1);
  EXPECT_EQ(copy.GetItem(0)->Name, "OLD");
  EXPECT_EQ(c.Name, "QTY");
  EXPECT_EQ(c.ObjectId, 12);
  EXPECT_EQ(c.DataType, TSDBAdvancedFieldType::kAutoIncLargeInt);
  EXPECT_TRUE(c.Required);
  EXPECT_EQ(c.Size, 3);
  EXPECT_EQ(c.DefaultValue.GetAsInteger(), 5);
  EXPECT_EQ(c.MinValue.GetAsString(), "a");
  EXPECT_EQ(c.MaxValue.GetAsDouble(), 2.5);
  EXPECT_EQ(c.AutoincIncrement, 2);
  EXPECT_EQ(c.AutoincInitialValue, 3);
  EXPECT_EQ(c.AutoincMinValue, 4);
  EXPECT_EQ(c.AutoincMaxValue, 5);
  EXPECT_TRUE(c.AutoincCycled);
  EXPECT_EQ(c.BlobCompressionAlgorithm, kCompAlgBzip);
  EXPECT_EQ(c.BlobCompressionMode, 7);
  EXPECT_EQ(c.BlobBlockSize, 99);
}

}  // namespace
}  // namespace sdb
