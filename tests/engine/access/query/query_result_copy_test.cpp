// Labels: query
// A read-only result over one table whose columns are the table's own is copied record by
// record; the query component must read it as it reads a result copied value by value (the
// same statement with a computed column added): the count, moving back and forth, record
// numbers, Locate and a filter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/access/query/query.h"
#include "engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class QueryResultCopyTest : public SqlFixture {};

TEST_F(QueryResultCopyTest, AQueryMovesThroughTheCopyAsThroughTheValueCopy) {
  CreateTable("m", {{"MNO", AT::kString, 6}, {"NAME", AT::kString, 10}, {"N", AT::kInteger}},
              {"MNO"}, {"NAME"});
  std::vector<TSDBValues> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back({"M" + std::to_string(1000 + i),
                    i % 7 == 0 ? TSDBValue() : TSDBValue((i % 3 == 0 ? "Sup" : "Som") +
                                                         std::to_string(i % 11)),
                    i % 5 == 0 ? TSDBValue() : TSDBValue(i)});
  Fill("m", rows);
  auto open = [&](const std::string& extra) -> TSDBQuery& {
    TSDBQuery& query = window_.Create<TSDBQuery>();
    query.SetDatabaseName("MEMORY");
    query.SetSQL("select name, mno, n" + extra + " from m where name like :p order by name");
    query.ParamByName("p").SetAsString("Su%");
    query.Open();
    return query;
  };
  TSDBQuery& copied = open("");
  TSDBQuery& reference = open(", 0 as zz_ref");
  // What each step shows: the record number and the first three fields.
  auto shown = [](TSDBQuery& query) {
    std::string text = std::to_string(query.RecNo()) + (query.Bof() ? "B" : "") +
                       (query.Eof() ? "E" : "");
    for (int32_t i = 0; i < 3; ++i)
      text += "|" + (query.Fields(i).IsNull() ? std::string("~") : query.Fields(i).AsString());
    return text;
  };
  const std::vector<std::function<void(TSDBQuery&)>> steps = {
      [](TSDBQuery& q) { q.First(); },
      [](TSDBQuery& q) { q.Next(); },
      [](TSDBQuery& q) { q.MoveBy(5); },
      [](TSDBQuery& q) { q.Prior(); },
      [](TSDBQuery& q) { q.Last(); },
      [](TSDBQuery& q) { q.Next(); },
      [](TSDBQuery& q) { q.MoveBy(-3); },
      [](TSDBQuery& q) { q.SetRecNo(4); },
      [](TSDBQuery& q) { q.Locate("MNO", {TSDBValue("M1033")}, {}); },
      [](TSDBQuery& q) { q.Locate("MNO", {TSDBValue("M1001")}, {}); },  // not in the result
      [](TSDBQuery& q) {
        q.SetFilter("N > 20");
        q.SetFiltered(true);
        q.First();
      },
      [](TSDBQuery& q) { q.Next(); },
      [](TSDBQuery& q) { q.Last(); },
  };
  EXPECT_GT(copied.RecordCount(), 5);
  EXPECT_EQ(copied.RecordCount(), reference.RecordCount());
  EXPECT_EQ(copied.ReadOnly(), reference.ReadOnly());
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i](copied);
    steps[i](reference);
    EXPECT_EQ(shown(copied), shown(reference));
  }
  copied.Close();
  reference.Close();
}

}  // namespace
}  // namespace sdb::sql_test
