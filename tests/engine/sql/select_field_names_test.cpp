// Labels: sqlselect sqljoin
// How a statement's names find their fields and how its result's columns are named: columns
// of joined tables that share a name (in any letter case) get "_1", then further digits while
// the name is still taken; qualified names, aliases and select-list aliases find the field
// they name; a name no field has is refused; a join key that names no field or two is
// refused; UNION takes the first statement's column names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class FieldNamesTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateTable("fn_a", {{"ID", AT::kInteger}, {"NAME", AT::kString, 10}, {"Val", AT::kInteger}});
    CreateTable("fn_b", {{"id", AT::kInteger},
                         {"name", AT::kString, 10},
                         {"VAL", AT::kInteger},
                         {"Extra", AT::kString, 10}});
    // Its second column is spelt as a renamed first column of a join would be.
    CreateTable("fn_c", {{"Id", AT::kInteger}, {"ID_1", AT::kInteger}, {"name_", AT::kString, 10}});
    // Wider than a join's few found positions: twenty columns, C1 .. C19 after the key.
    std::vector<Column> wide = {{"ID", AT::kInteger}};
    TSDBValues row = {1};
    for (int i = 1; i < 20; ++i) {
      wide.push_back({"C" + std::to_string(i), AT::kInteger});
      row.push_back(i);
    }
    CreateTable("fn_w", wide);
    Fill("fn_w", {row});
    Fill("fn_a", {{1, "one", 10}, {2, "two", 20}, {3, "three", 30}});
    Fill("fn_b", {{1, "uno", 11, "x"}, {3, "tres", 33, "y"}, {4, "cuatro", 44, "z"}});
    Fill("fn_c", {{1, 100, "c1"}, {3, 300, "c3"}});
  }
};

TEST_F(FieldNamesTest, NamesFindTheirFieldsAndResultColumnsAreUnique) {
  struct Case {
    const char* sql;
    const char* outcome;  // columns, then the rows (sorted), or the error
  };
  const Case cases[] = {
      // Every column of both sides: the right side's names taken on the left, in any case,
      // get "_1".
      {"select * from fn_a join fn_b on fn_a.ID = fn_b.id",
       "ID,NAME,Val,id_1,name_1,VAL_1,Extra\n1|one|10|1|uno|11|x\n3|three|30|3|tres|33|y"},
      // A renamed column meets a table column of that name, and a name ending in "_".
      {"select * from fn_a join fn_c on fn_a.ID = fn_c.Id",
       "ID,NAME,Val,Id_1,ID_1_1,name_\n1|one|10|1|100|c1\n3|three|30|3|300|c3"},
      // Three tables: "ID_" and "ID_1" taken, so the third ID is "ID_12".
      {"select * from fn_a join fn_c on fn_a.ID = fn_c.Id join fn_b on fn_a.ID = fn_b.id",
       "ID,NAME,Val,Id_1,ID_1_1,name_,id_12,name_1,VAL_1,Extra\n"
       "1|one|10|1|100|c1|1|uno|11|x\n3|three|30|3|300|c3|3|tres|33|y"},
      // More columns than a lookup holds without allocating, all of them found by "*".
      {"select * from fn_a join fn_w on fn_a.ID = fn_w.ID",
       "ID,NAME,Val,ID_1,C1,C2,C3,C4,C5,C6,C7,C8,C9,C10,C11,C12,C13,C14,C15,C16,C17,C18,C19\n"
       "1|one|10|1|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19"},
      {"select fn_w.*, Val from fn_a join fn_w on fn_a.ID = fn_w.ID",
       "ID_1,C1,C2,C3,C4,C5,C6,C7,C8,C9,C10,C11,C12,C13,C14,C15,C16,C17,C18,C19,Val\n"
       "1|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|10"},
      // Qualified names and table aliases pick their side, whatever the case; the result
      // shows a column under the join's name of it.
      {"select FN_B.NAME, fn_a.name from fn_a join fn_b on fn_a.ID = fn_b.ID",
       "name_1,NAME\ntres|three\nuno|one"},
      {"select b.val, a.VAL, b.Extra from fn_a a left outer join fn_b b on a.id = b.id",
       "VAL_1,Val,Extra\n11|10|x\n33|30|y\n~|20|~"},
      // A name only one side has needs no qualifier.
      {"select extra, Val from fn_a join fn_b on fn_a.ID = fn_b.id", "Extra,Val\nx|10\ny|30"},
      // Select-list aliases name the result's columns; a computed column named like a table
      // column.
      {"select fn_a.ID as K, Val + 1 as name from fn_a order by K", "K,name\n1|11\n2|21\n3|31"},
      // Conditions find qualified fields of either side.
      {"select fn_a.ID from fn_a join fn_b on fn_a.ID = fn_b.id where FN_B.name = 'tres'", "ID\n3"},
      // UNION: the first statement's names.
      {"select ID, NAME from fn_a where ID < 3 union select id, name from fn_b where id > 3",
       "ID,NAME\n1|one\n2|two\n4|cuatro"},
      // Refused: a name no field has, qualified or not, and a join key naming no field.
      {"select nothere from fn_a", "error 10305 Cannot find field nothere"},
      {"select fn_b.ID from fn_a", "error 30327 Invalid table name in ref"},
      {"select fn_a.ID from fn_a join fn_b on fn_a.ID = fn_b.nothere", "error"},
      // A name both sides have, unqualified: the select list shows the first side's, a
      // condition binds to neither (no row passes), a join key is refused.
      {"select id from fn_a join fn_b on fn_a.ID = fn_b.id", "ID\n1\n3"},
      {"select fn_a.ID from fn_a join fn_b on fn_a.ID = fn_b.id where name = 'uno'", "ID\n"},
      {"select fn_a.ID from fn_a join fn_b on ID = fn_b.id",
       "error 10404 Ambiguous field reference to 'ID'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string outcome = FreshOutcome(c.sql, false, {});
    const std::string expected = c.outcome;
    if (expected == "error") {
      EXPECT_EQ(outcome.rfind("error", 0), 0u) << outcome;
      continue;
    }
    if (expected.rfind("error", 0) == 0) outcome = outcome.substr(0, expected.size());
    EXPECT_EQ(outcome, expected);
  }
}

}  // namespace
}  // namespace sdb::sql_test
