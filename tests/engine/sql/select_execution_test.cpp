// Labels: sqlselect
// SELECT run end to end over MEMORY tables shaped like the club's sale lines and products:
// parameters, grouping, DISTINCT and TOP against a reference, computed column names, BETWEEN
// over indexes, the read-only decision and SELECT ... INTO.  The fixture checks after each test
// that no working table is left in TEMP.  Statements with their rows or errors over the same
// tables (ORDER BY, grouping, HAVING, DISTINCT, TOP, subqueries, the SQL the application's
// windows rely on) are cases of cases/select_execution.cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/sql/ao/ao.h"
#include "engine/sql/sql_union.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SelectTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateInvoiceLines();
    Fill("invoice1", {Line("SA001000001", "C1", "P1", "Pen", 2, 10, "05/01/2567", 1),
                      Line("SA001000001", "C1", "P2", "Ink", 1, 25, "05/01/2567", 1),
                      Line("SA001000002", "C2", "P1", "Pen", 5, 10, "17/02/2567", 1),
                      Line("PU003000001", "S1", "P2", "Ink", 10, 20, "28/12/2566", 2),
                      Line("SA001000003", "C1", "P3", "Pad", 3, 7.5, "  /  /    ", 0, "B1")});
    CreateFilledProducts();
  }
};

// --- Parameters ----------------------------------------------------------------------------

TEST_F(SelectTest, NamedAndPositionalParametersBindTheirValues) {
  EXPECT_EQ(Text("select pro_name from product where pro_no = :pPro_No",
                 [](TSDBSQLParams& p) { Param(p, "ppro_no", "P2"); }),
            "Ink");
  EXPECT_EQ(Text("select pro_no from product where pro_sprice > ? and pro_group = ? order by 1",
                 [](TSDBSQLParams& p) {
                   IntParam(p, "", 5);
                   Param(p, "", "A");
                 }),
            "P1 P2");
  // A parameter's text stays a value: quotes in it change nothing of the statement.
  EXPECT_EQ(Text("select pro_no from product where pro_name = :n",
                 [](TSDBSQLParams& p) { Param(p, "n", "x' or '1'='1"); }),
            "");
}

// --- Grouping, DISTINCT and TOP --------------------------------------------------------------

TEST_F(SelectTest, RandomGroupingDistinctAndWindowsAgainstAReference) {
  // Rows (ID, A, N): A from a few texts (cases differ, a Thai one) and NULL, N small numbers
  // and NULL; sometimes indexes on A and N, so both the sort and the filter may use one.
  std::mt19937 random(4711);
  const std::vector<std::string> texts = {"a", "b", "B", "\xA1\xA2", ""};  // "" stands for NULL
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const bool indexed = round % 2 == 1;
    CreateTable("r", {{"ID", AT::kInteger}, {"A", AT::kString, 5}, {"N", AT::kInteger}}, {"ID"},
                indexed ? std::vector<std::string>{"A", "N"} : std::vector<std::string>{});
    struct Row {
      int id;
      std::string a;  // "" NULL
      int n;          // -1 NULL
    };
    std::vector<Row> rows;
    const int count = static_cast<int>(random() % 40);
    std::vector<TSDBValues> values;
    for (int i = 0; i < count; ++i) {
      Row row{i + 1, texts[random() % texts.size()], static_cast<int>(random() % 8) - 1};
      rows.push_back(row);
      values.push_back({row.id, row.a.empty() ? TSDBValue() : TSDBValue(row.a),
                        row.n < 0 ? TSDBValue() : TSDBValue(row.n)});
    }
    Fill("r", values);
    const int threshold = static_cast<int>(random() % 6);
    auto passes = [&](const Row& row) { return row.n >= threshold; };
    auto show = [](const std::string& a) { return a.empty() ? std::string("~") : a; };
    auto sorted = [](std::vector<std::string> list) {
      std::sort(list.begin(), list.end());
      return Joined(list);
    };
    // Grouping with HAVING.
    std::map<std::string, std::vector<int>> groups;  // A -> the N of its rows (-1 NULL)
    for (const Row& row : rows)
      if (passes(row)) groups[row.a].push_back(row.n);
    std::vector<std::string> expected;
    for (const auto& [a, ns] : groups) {
      if (ns.size() < 2) continue;
      int64_t sum = 0;
      int present = 0, low = 99, high = -1;
      for (int n : ns) {
        if (n < 0) continue;
        ++present;
        sum += n;
        low = std::min(low, n);
        high = std::max(high, n);
      }
      expected.push_back(show(a) + "|" + std::to_string(ns.size()) + "|" +
                         std::to_string(present) + "|" +
                         (present ? std::to_string(sum) + "|" + std::to_string(low) + "|" +
                                        std::to_string(high)
                                  : "~|~|~"));
    }
    const std::string where = " where n >= " + std::to_string(threshold);
    EXPECT_EQ(sorted(Run("select a, count(*), count(n), sum(n), min(n), max(n) from r" + where +
                         " group by a having count(*) > 1")
                         .rows),
              sorted(expected));
    // DISTINCT keeps one row per value, NULL included.
    std::set<std::string> distinct;
    for (const Row& row : rows) distinct.insert(show(row.a));
    for (bool live : {false, true}) {
      query_.request_live = live;
      EXPECT_EQ(sorted(Run("select distinct a from r").rows),
                Joined(std::vector<std::string>(distinct.begin(), distinct.end())));
    }
    query_.request_live = false;
    // A window of the rows in ID order.
    const int top = static_cast<int>(random() % 6), first = 1 + static_cast<int>(random() % 5);
    std::vector<std::string> window;
    for (const Row& row : rows)
      if (passes(row) && static_cast<int>(window.size()) < top + first - 1)
        window.push_back(std::to_string(row.id));
    window.erase(window.begin(), window.begin() + std::min<size_t>(window.size(), first - 1));
    EXPECT_EQ(Text("select top " + std::to_string(top) + ", " + std::to_string(first) +
                   " id from r" + where + " order by id"),
              Joined(window));
    processor_.reset();
    TSDBTable drop(nullptr);
    drop.SetDatabaseName("MEMORY");
    drop.SetTableName("r");
    drop.DeleteTable();
  }
}

// --- Columns ---------------------------------------------------------------------------------

TEST_F(SelectTest, ComputedColumnsAndTheirNames) {
  Rows r = Run("select pro_no, pro_qty * unit_price as amount, 'x' || pro_no tag from invoice1 "
               "where auto = 2");
  EXPECT_EQ(Joined(r.columns), "PRO_NO amount tag");
  EXPECT_EQ(Joined(r.rows), "P2|25|xP2");
  // A column without an alias gets a made-up name.
  Rows unnamed = Run("select pro_qty + 1 from invoice1 where auto = 1");
  ASSERT_EQ(unnamed.columns.size(), 1u);
  EXPECT_EQ(unnamed.columns[0].substr(0, 4), "Expr");
  EXPECT_EQ(Joined(unnamed.rows), "3");
  // Three columns shown under one name: the later ones get "_1" and "_2".
  for (bool live : {false, true}) {
    query_.request_live = live;
    EXPECT_EQ(Joined(Run("select pro_no x, cust_no x, inv_no x from invoice1").columns),
              "x x_1 x_2");
  }
  query_.request_live = false;
  // A WHERE may name a computed alias.
  EXPECT_EQ(Text("select pro_no, pro_qty * unit_price as amount from invoice1 "
                 "where amount > 40 order by amount"),
            "P1|50 P2|200");
}

TEST_F(SelectTest, StarBesideOtherItemsLosesNone) {
  CreateTable("s", {{"A", AT::kInteger}, {"B", AT::kInteger}});
  Fill("s", {{1, 2}, {3, 4}});
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    query_.request_live = live;
    Rows expr = Run("select *, a + b as s from s order by a");
    EXPECT_EQ(Joined(expr.columns), "A B s");
    EXPECT_EQ(Joined(expr.rows), "1|2|3 3|4|7");
    // A column shown twice appears the second time under its name and "_1".
    Rows twice = Run("select b, * from s order by a");
    EXPECT_EQ(Joined(twice.columns), "B A B_1");
    EXPECT_EQ(Joined(twice.rows), "2|1|2 4|3|4");
    Rows qualified = Run("select s.*, a x from s order by a");
    EXPECT_EQ(Joined(qualified.columns), "A B x");
    EXPECT_EQ(Joined(qualified.rows), "1|2|1 3|4|3");
  }
}

TEST_F(SelectTest, AnAutoincrementColumnArrivesAsInteger) {
  TSDBSQLProcessor& processor = Processor("select auto, inv_no from invoice1 order by auto");
  TSDBLocalCursor* cursor = processor.ExecuteAndOpen();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->FieldDefs->GetItem(0)->AdvancedType, AT::kInteger);
  EXPECT_EQ(Joined(ReadResult(processor, cursor).rows).substr(0, 15), "1|SA001000001 2");
}

// --- What the application's statements rely on ----------------------------------------------

TEST_F(SelectTest, TheApplicationsSqlFormsWithParameters) {
  // LIKE written straight before its parameter.
  EXPECT_EQ(Text(" select pro_no from product where pro_name like:m_Cust_No order by pro_no",
                 [](TSDBSQLParams& p) { Param(p, "m_Cust_No", "P%"); }),
            "P1 P3");
  EXPECT_EQ(Text(" select count(*) from invoice1 where substring(warn_date from 7 for 4)+"
                 "substring(warn_date from 4 for 2)+substring(warn_date from 1 for 2) "
                 "between :mBegin and :mEnd",
                 [](TSDBSQLParams& p) {
                   Param(p, "mBegin", "25670201");
                   Param(p, "mEnd", "25670229");
                 }),
            "1");
}

// BETWEEN on a column an index serves: the index narrows the search, the rows stay those of
// the row-by-row test (the same statements over a copy without indexes): both bounds
// included, nothing for a NULL or reversed bound, texts without regard to case (an index that
// minds case is no help), bounds of other types compared as BETWEEN compares them.
TEST_F(SelectTest, BetweenOnIndexedColumnsGivesTheRowsOfTheRowByRowTest) {
  const std::vector<Column> columns = {{"ID", AT::kInteger},
                                       {"TRAN_DATE", AT::kDateTime},
                                       {"NAME", AT::kString, 4},
                                       {"CODE", AT::kString, 4},
                                       {"QTY", AT::kInteger}};
  CreateTable("plain", columns);
  {
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName("movement");
    for (const Column& column : columns) {
      TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
      def->Name = column.name;
      def->DataType = column.type;
      def->Size = column.size;
    }
    table.AdvIndexDefs().Add("BYDATE", "TRAN_DATE", "", "", "", false, TIndexOptions{});
    table.AdvIndexDefs().Add("BYNAME", "NAME", "", "NAME", "", false, TIndexOptions{});
    table.AdvIndexDefs().Add("BYCODE", "CODE", "", "", "", false, TIndexOptions{});
    table.AdvIndexDefs().Add("BYQTY", "QTY", "", "", "QTY", false, TIndexOptions{});
    table.CreateTable();
  }
  constexpr double kDay = 46023;
  const TSDBValue null;
  std::vector<TSDBValues> rows = {
      {1, TSDBValue::DateTime(kDay), "a", "a", 1},
      {2, TSDBValue::DateTime(kDay + 1), "B", "B", 2},
      {3, TSDBValue::DateTime(kDay + 1.5), "b", "b", 3},
      {4, TSDBValue::DateTime(kDay + 2), "bz", "bz", 3},
      {5, TSDBValue::DateTime(kDay + 3), "C", "C", 4},
      {6, null, null, null, null},
      {7, TSDBValue::DateTime(kDay + 3.25), "c", "c", 5},
      {8, TSDBValue::DateTime(kDay + 4), "d", "d", 6},
      {9, TSDBValue::DateTime(kDay + 50), "zz", "zz", 30}};
  // Enough rows outside every range for a search to prefer the index to reading them all.
  for (int32_t id = 100; id < 400; ++id)
    rows.push_back({id, TSDBValue::DateTime(kDay + id), "zz", "zz", id + 1000});
  Fill("movement", rows);
  Fill("plain", rows);

  using Params = std::function<void(TSDBSQLParams&)>;
  auto dates = [](std::optional<double> low, std::optional<double> high) -> Params {
    return [=](TSDBSQLParams& p) {
      for (auto [name, day] : {std::pair{"d1", low}, std::pair{"d2", high}}) {
        TSDBSQLParam& param = p.AddParam();
        param.SetName(name);
        if (day) param.SetAsDateTime(kDay + *day);
      }
    };
  };
  struct Case {
    std::string where;
    Params params;
    std::string ids;
  };
  const std::vector<Case> cases = {
      {"tran_date between :d1 and :d2", dates(1, 3), "2 3 4 5"},
      {"tran_date between :d1 and :d2", dates(1.5, 1.5), "3"},
      {"tran_date between :d1 and :d2", dates(3, 1), ""},
      {"tran_date between :d1 and :d2", dates(std::nullopt, 3), ""},
      {"tran_date between :d1 and :d2", dates(1, std::nullopt), ""},
      {"tran_date between :d1 and :d2", dates(-10, 10), "1 2 3 4 5 7 8"},
      {"tran_date between :d1 and :d2 and tran_date > :d1", dates(1, 3), "3 4 5"},
      {"tran_date between :d1 and :d2 and id <> 3", dates(1, 3), "2 4 5"},
      {"tran_date not between :d1 and :d2 and id < 100", dates(1, 3), "1 7 8 9"},
      {"not (tran_date between :d1 and :d2) and id < 100", dates(1, 3), "1 7 8 9"},
      {"tran_date between :d1 and :d2 or id = 6", dates(1, 3), "2 3 4 5 6"},
      {"name between 'b' and 'C'", {}, "2 3 4 5 7"},
      {"name between 'B' and 'bz'", {}, "2 3 4"},
      {"name between 'c' and 'b'", {}, ""},
      {"name between 'b' and 'bzzzzz'", {}, "2 3 4"},
      {"name between 'b' and null", {}, ""},
      {"code between 'b' and 'C'", {}, "2 3 4 5 7"},
      {"qty between 2 and 4", {}, "2 3 4 5"},
      {"qty between 1.5 and 3", {}, "2 3 4"},
      {"qty between 4 and 2", {}, ""},
      // Text bounds: the numbers compared as texts ("30" is between "3" and "5").
      {"qty between '3' and '5'", {}, "3 4 5 7 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    for (const char* table : {"movement", "plain"})
      EXPECT_EQ(Text(std::string("select id from ") + table + " where " + c.where +
                         " order by id",
                     c.params),
                c.ids)
          << table;
  }
}

// --- Live and read-only results --------------------------------------------------------------

TEST_F(SelectTest, ReadOnlyDecisionTable) {
  struct Case {
    std::string sql;
    bool live;
    bool read_only;
  };
  const std::vector<Case> cases = {
      {"select * from product", true, false},
      {"select pro_no, pro_name from product where pro_sprice > 5 order by pro_name", true, false},
      {"select * from product", false, true},
      {"select pro_no from product", false, true},
      {"select pro_group, count(*) from product group by pro_group", true, true},
      {"select count(*) from product", true, true},
      {"select pro_no, pro_sprice * 2 from product", true, true},
      {"select top 2 * from product", true, true},
      {"select * into memory r from product", true, true},
      {"select * into memory r from product", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql + (c.live ? " (live)" : ""));
    query_.request_live = c.live;
    TSDBSQLProcessor& processor = Processor(c.sql);
    TSDBLocalCursor* cursor = processor.ExecuteAndOpen();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(processor.ReadOnlyResult(), c.read_only);
    EXPECT_EQ(cursor->ReadOnly != 0, c.read_only);
  }
}

TEST_F(SelectTest, ALiveResultEditedThroughItsCursorChangesTheTable) {
  query_.request_live = true;
  TSDBSQLProcessor& processor =
      Processor("select pro_no, pro_name from product where pro_no = 'P3'");
  TSDBLocalCursor* cursor = processor.ExecuteAndOpen();
  ASSERT_NE(cursor, nullptr);
  // The result is the table itself: an indexed condition makes no working table.
  EXPECT_EQ(TempTables(), "");
  TSDBTable& result = *processor.Command(0)->GetResultTable();
  result.First();
  ASSERT_FALSE(result.Eof());
  result.Edit();
  result.FieldByName("PRO_NAME").SetAsString("Notepad");
  result.Post();
  processor_.reset();
  EXPECT_EQ(Text("select pro_name from product where pro_no = 'P3'"), "Notepad");
}

// --- SELECT ... INTO -------------------------------------------------------------------------

TEST_F(SelectTest, IntoMemoryByBothPaths) {
  struct Case {
    std::string sql;
    bool live;
  };
  // Copied by importing the result; written by the operator (IMMEDIATE); from a live bare table.
  const std::vector<Case> cases = {
      {"select pro_no, pro_total * 2 as t2 into memory r from product where pro_group = 'A'",
       false},
      {"select pro_no, pro_total * 2 as t2 into memory immediate r from product "
       "where pro_group = 'A'",
       false},
      {"select pro_no, pro_total t2 into memory r from product where pro_group = 'A'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    query_.request_live = c.live;
    Run(c.sql);
    processor_.reset();
    query_.request_live = false;
    Rows r = Run("select * from r order by pro_no");
    EXPECT_EQ(Joined(r.columns), "PRO_NO t2");
    EXPECT_EQ(Joined(r.rows), c.live ? "P1|100 P2|40" : "P1|200 P2|80");
    processor_.reset();
    TSDBTable drop(nullptr);
    drop.SetDatabaseName("MEMORY");
    drop.SetTableName("r");
    drop.DeleteTable();
  }
}

TEST_F(SelectTest, IntoANamedDatabaseWritesThere) {
  // The query works on MEMORY (not as an in-memory query); the copy goes to the database INTO
  // names, not to the query's.
  query_.in_memory = false;
  Run("select pro_no into TEMP.copied from product where pro_no < 'P3'");
  processor_.reset();
  EXPECT_FALSE(keeper_.TableExists("copied"));
  ASSERT_TRUE(temp_keeper_.TableExists("copied"));
  TSDBTable copied(nullptr);
  copied.SetTemporary(true);
  copied.SetTableName("copied");
  copied.Open();
  EXPECT_EQ(copied.RecordCount(), 2);
  copied.Close();
  copied.DeleteTable();
}

TEST_F(SelectTest, AFailingCopyReportsItsCause) {
  query_.database_name = "MEMORY";
  query_.in_memory = false;
  const testing::Raised raised = RaisedBy([&] { Run("select * into nowhere.r from product"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kSelectIntoCopy));
  EXPECT_EQ(raised.message.rfind("Error importing table. Cannot copy data due to error: ", 0), 0u)
      << raised.message;
}

}  // namespace
}  // namespace sdb::sql_test
