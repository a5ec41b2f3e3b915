// Labels: sqlnodes
// ROWNUM and LASTAUTOINC over a MEMORY table.
#include "engine/sql/expr/expr_node_system.h"

#include <gtest/gtest.h>

#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// Evaluates system nodes built by hand, with no parser between them and the test: first the row
// counter and an operator this node class cannot evaluate, then LASTAUTOINC against a MEMORY
// table. Answers depend on earlier calls, since each evaluation advances the counter and
// LASTAUTOINC has a value only after an insert, so the order of the checks matters.
TEST(SystemNodeTest, RowNumCountsOnAndNeverRestarts) {
  TSDBExprNodeSystem rownum(Op::kRowNum, false, "", "", "");
  EXPECT_EQ(rownum.GetDataType(), AT::kInteger);
  EXPECT_EQ(Eval(rownum), "INTEGER 1");
  EXPECT_EQ(Eval(rownum), "INTEGER 2");
  // Resetting aggregates must leave the counter alone: after 2 comes 3, not 1.
  rownum.ResetAggregate();
  EXPECT_EQ(Eval(rownum), "INTEGER 3");
  TSDBExprNodeSystem other(Op::kNow, false, "", "", "");
  EXPECT_EQ(RaisedBy([&] { other.GetValue(); }).message,
            "Unknown operator: 'unknown' - Native error: 30338");
  EXPECT_EQ(other.GetDataType(), AT::kUnknown);
}

TEST(SystemNodeTest, LastAutoincOfAMemoryTable) {
  MemoryDatabase db;
  TSDBFieldDefs fields;
  MemoryDatabase::AddField(fields, "ID", AT::kAutoInc);
  MemoryDatabase::AddField(fields, "NAME", AT::kString, 10);
  db.Create("MEMBERS", fields);
  TSDBLocalCursor& c = db.Open("MEMBERS");
  // The lower-case "id" must find the field ID.
  TSDBExprNodeSystem last(Op::kLastAutoinc, true, "id", "MEMBERS", "", &db.session);
  EXPECT_EQ(last.GetDataType(), AT::kAutoInc);
  EXPECT_EQ(CodeOf([&] { last.GetValue(); }), 30012);  // nothing generated yet
  // ID is never set, so each insert generates it: 1, 2, then 3.
  for (int i = 0; i < 3; ++i)
    MemoryDatabase::Insert(c, [](TSDBLocalCursor& cur) {
      MemoryDatabase::Set(cur, "NAME", [](TSDBVariant& v) { v.SetAsString("x"); });
    });
  EXPECT_EQ(Eval(last), "INTEGER 3");
  // A session of its own has generated nothing.
  TSDBExprNodeSystem elsewhere(Op::kLastAutoinc, true, "ID", "MEMBERS", "");
  EXPECT_EQ(CodeOf([&] { elsewhere.GetValue(); }), 30012);

  // Names are resolved in the constructor, so the error comes without any GetValue call.
  EXPECT_EQ(
      RaisedBy([] { TSDBExprNodeSystem(Op::kLastAutoinc, true, "NOPE", "MEMBERS", ""); }).message,
      "Field 'NOPE' not found - Native error: 30337");
  EXPECT_NE(CodeOf([] { TSDBExprNodeSystem(Op::kLastAutoinc, true, "ID", "MISSING", ""); }), 0);
}

}  // namespace
}  // namespace sdb::expr_test
