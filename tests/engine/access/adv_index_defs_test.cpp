// Labels: tablecomp
// The advanced index definition list: adding with every value, copying with and without the
// working indexes of queries.
#include "engine/access/adv_index_defs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdb {
namespace {

// Collects the names in list order, so one comparison checks which indexes a copy kept and their
// order. The tests fill a list through Add, copy it with Assign and read the entries back by
// position.
std::vector<std::string> Names(const TSDBAdvIndexDefs& defs) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < defs.Count(); ++i) names.push_back(defs.GetItem(i)->Name);
  return names;
}

TEST(TSDBAdvIndexDefsTest, AddTakesEveryValueInItsPlace) {
  TSDBAdvIndexDefs defs;
  const TSDBAdvIndexDef& empty = *defs.Add();
  EXPECT_EQ(empty.Fields, "");
  EXPECT_EQ(empty.Options.Byte(), 0);
  EXPECT_FALSE(empty.Temporary);
  const TSDBAdvIndexDef& def =
      *defs.Add("IX", "A;B", "10;", "A", "B", true, {TIndexOption::ixUnique});
  EXPECT_EQ(def.Name, "IX");
  EXPECT_EQ(def.Fields, "A;B");
  EXPECT_EQ(def.MaxIndexedSizes, "10;");
  EXPECT_EQ(def.CaseInsFields, "A");
  EXPECT_EQ(def.DescFields, "B");
  EXPECT_TRUE(def.Temporary);
  // The options pack into one byte with a bit for each: ixUnique alone gives 2, and ixPrimary
  // alone gives 1 in the next test.
  EXPECT_EQ(def.Options.Byte(), 2);
  EXPECT_EQ(defs.Count(), 2);
}

TEST(TSDBAdvIndexDefsTest, AssignCanLeaveOutTemporaryIndexesMarkedOrNamed) {
  TSDBAdvIndexDefs source;
  source.Add("PK", "ID", "", "", "", false, {TIndexOption::ixPrimary});
  source.Add("TEMPORARY_INDEX_1", "NAME", "", "", "", false, {});  // not marked
  source.Add("BYDATE", "D", "", "", "", true, {});                 // marked
  source.Add("my_temporary_sort", "D", "", "", "", false, {});     // any letter case
  source.Add("TEMPO", "D", "", "", "", false, {});

  TSDBAdvIndexDefs all;
  all.Add("STALE", "X", "", "", "", false, {});
  all.Assign(source);
  // Without the second argument all five entries are copied, and STALE is replaced, not kept as a
  // sixth.
  EXPECT_EQ(Names(all), Names(source));
  EXPECT_EQ(all.GetItem(0)->Options.Byte(), 1);

  TSDBAdvIndexDefs kept;
  kept.Assign(source, true);
  // BYDATE goes by its mark, the two others by name although unmarked. TEMPO stays, as it shares
  // only the first letters.
  EXPECT_EQ(Names(kept), (std::vector<std::string>{"PK", "TEMPO"}));
  // Changing the source afterwards shows that the copy holds its own entries.
  source.GetItem(0)->Fields = "CHANGED";
  EXPECT_EQ(kept.GetItem(0)->Fields, "ID");
}

}  // namespace
}  // namespace sdb
