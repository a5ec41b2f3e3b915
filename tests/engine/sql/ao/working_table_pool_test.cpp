// Labels: sqlselect
// A processor run again and again over one text uses its working table again instead of
// creating and dropping one per run: every run must still give what a fresh processor gives,
// whatever changed in between (parameter values and types, rows, the table's structure, a
// failed run), and nothing may stay in TEMP once the processor is freed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/adv_field_defs.h"
#include "engine/access/field.h"
#include "engine/access/local_cursor.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/sql/ao/ao_table.h"
#include "engine/sql/ao/working_table_pool.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

void DropMemoryTable(const char* name) {
  TSDBTable drop(nullptr);
  drop.SetDatabaseName("MEMORY");
  drop.SetTableName(name);
  drop.DeleteTable();
}

class WorkingTableReuseTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateFilledProducts();
  }

  // The kept processor runs `sql` again with `params`; a fresh one runs it too; both must
  // give the same columns and rows.  The kept one's rows, joined by blanks.
  std::string RunBoth(TSDBSQLProcessor& kept, const std::function<void(TSDBSQLParams&)>& params) {
    kept.Params().Clear();
    params(kept.Params());
    const Rows again = ReadResult(kept, kept.ExecuteAndOpen());
    TSDBSQLProcessor fresh(&query_);
    fresh.SetSQLText(kept.SQLText());
    params(fresh.Params());
    const Rows first = ReadResult(fresh, fresh.ExecuteAndOpen());
    EXPECT_EQ(Joined(again.columns), Joined(first.columns));
    EXPECT_EQ(Joined(again.rows), Joined(first.rows));
    EXPECT_EQ(again.read_only, first.read_only);
    return Joined(again.rows);
  }
};

TEST_F(WorkingTableReuseTest, EachRunGivesWhatAFreshRunGives) {
  struct Case {
    const char* what;
    std::function<void(TSDBSQLParams&)> params;
    const char* rows;
  };
  auto text = [](const char* value) {
    return [value](TSDBSQLParams& p) { Param(p, "k", value); };
  };
  auto integer = [](int32_t value) {
    return [value](TSDBSQLParams& p) { IntParam(p, "k", value); };
  };
  const std::vector<Case> cases = {
      {"a key", text("P1"), "Pen|10|P1"},
      {"another key", text("P3"), "Pad|7.5|P3"},
      {"no such key", text("P9"), ""},
      {"the first key again", text("P1"), "Pen|10|P1"},
      // The parameter's type changes the computed column's: a table of another shape.
      {"an integer", integer(7), "Pen|10|7 Ink|25|7 Pad|7.5|7 Box|3|7"},
      {"a text again", text("P2"), "Ink|25|P2"},
  };
  TSDBSQLProcessor& kept = Processor(
      "select pro_name, pro_sprice, :k as k from product where pro_no = :k or :k = 7");
  for (bool live : {false, true}) {
    query_.request_live = live;
    kept.RequestLive = live;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (live ? " (live)" : ""));
      EXPECT_EQ(RunBoth(kept, c.params), c.rows);
      // The last run's result is all TEMP holds (nothing at all for a live one).
      std::vector<std::string> tables;
      temp_keeper_.ListTables(tables);
      EXPECT_LE(tables.size(), 1u) << TempTables();
    }
  }
  processor_.reset();
  EXPECT_EQ(TempTables(), "");
}

TEST_F(WorkingTableReuseTest, TheSameShapeRunsInTheSameTableEmptiedFirst) {
  TSDBSQLProcessor& kept =
      Processor("select pro_name, pro_sprice from product where pro_no = :k");
  std::string name;
  for (const char* key : {"P1", "P2", "P2", "P9", "P4"}) {
    SCOPED_TRACE(key);
    RunBoth(kept, [key](TSDBSQLParams& p) { Param(p, "k", key); });
    const TSDBTable& result = *kept.Command(0)->GetResultTable();
    if (name.empty()) name = result.TableName();
    EXPECT_EQ(result.TableName(), name);
    EXPECT_EQ(TempTables(), name);
  }
  // Sorted by an index of its own, a working table is not used again: still one table only.
  TSDBSQLProcessor& sorted = Processor("select pro_name from product where pro_group = :k "
                                       "order by pro_name desc");
  for (const char* group : {"A", "B", "A"}) {
    SCOPED_TRACE(group);
    RunBoth(sorted, [group](TSDBSQLParams& p) { Param(p, "k", group); });
    std::vector<std::string> tables;
    temp_keeper_.ListTables(tables);
    EXPECT_EQ(tables.size(), 1u) << TempTables();
  }
}

TEST_F(WorkingTableReuseTest, RowsAndStructureChangedBetweenRunsAreSeen) {
  TSDBSQLProcessor& kept = Processor("select * from product where pro_group = :g");
  auto group = [](const char* value) {
    return [value](TSDBSQLParams& p) { Param(p, "g", value); };
  };
  EXPECT_EQ(RunBoth(kept, group("A")), "P1|Pen|A|10|100|1 P2|Ink|A|25|40|1");
  // Another component changes the rows.
  InOtherSession("product", [](TSDBTable& table) {
    table.Open();
    table.AppendRecord({"P5", "Cup", "A", 4.0, 1.0, "1"});
    table.Close();
  });
  EXPECT_EQ(RunBoth(kept, group("A")), "P1|Pen|A|10|100|1 P2|Ink|A|25|40|1 P5|Cup|A|4|1|1");
  // The table is made again with a column more and a wider name.
  DropMemoryTable("product");
  CreateTable("product", {{"PRO_NO", AT::kString, 15},
                          {"PRO_NAME", AT::kString, 80},
                          {"PRO_GROUP", AT::kString, 5},
                          {"PRO_UNIT", AT::kString, 10}},
              {"PRO_NO"});
  Fill("product", {{"P1", "Pen", "A", "box"}, {"P2", "Ink", "B", "bottle"}});
  EXPECT_EQ(RunBoth(kept, group("A")), "P1|Pen|A|box");
  EXPECT_EQ(Joined(ReadResult(kept, kept.ExecuteAndOpen()).columns),
            "PRO_NO PRO_NAME PRO_GROUP PRO_UNIT");
  EXPECT_EQ(kept.Command(0)->GetResultTable()->Fields(1).Size(), 80);
}

// The last run's result table goes to the next run still open and is emptied through its
// cursor: large values, a filter or range its user put on the cursor, the read-only mark and
// the position must not reach the next result.
TEST_F(WorkingTableReuseTest, AResultTableUsedAgainOpenStartsEmptyAndPlain) {
  CreateTable("note",
              {{"NOTE_NO", AT::kString, 5}, {"GRP", AT::kString, 1}, {"BODY", AT::kMemo}},
              {"NOTE_NO"});
  const std::string long_text(70000, 'x');
  Fill("note", {{"N1", "A", "short"}, {"N2", "A", long_text}, {"N3", "B", TSDBValue()},
                {"N4", "B", "four"}});
  TSDBSQLProcessor& kept = Processor("select note_no, body from note where grp = :g");
  auto group = [](const char* value) {
    return [value](TSDBSQLParams& p) { Param(p, "g", value); };
  };
  EXPECT_EQ(RunBoth(kept, group("A")), "N1|short N2|" + long_text);
  const std::string name = kept.Command(0)->GetResultTable()->TableName();
  // The user of the result narrows and marks its cursor.
  TSDBLocalCursor& cursor = *kept.Command(0)->GetResultCursor();
  cursor.SetFilterText("NOTE_NO = 'N2'", false, true);
  EXPECT_TRUE(cursor.ReadOnly);
  EXPECT_EQ(RunBoth(kept, group("B")), "N3|~ N4|four");
  EXPECT_EQ(kept.Command(0)->GetResultTable()->TableName(), name);
  EXPECT_EQ(RunBoth(kept, group("C")), "");
  EXPECT_EQ(RunBoth(kept, group("A")), "N1|short N2|" + long_text);
  EXPECT_EQ(kept.Command(0)->GetResultTable()->TableName(), name);
  EXPECT_EQ(TempTables(), name);
  // A result that shows its columns under other names goes back closed; still one table.
  TSDBSQLProcessor& renamed = Processor("select body as text, note_no as number from note "
                                        "where grp = :g");
  for (const char* g : {"A", "B", "A"}) {
    SCOPED_TRACE(g);
    RunBoth(renamed, group(g));
    std::vector<std::string> tables;
    temp_keeper_.ListTables(tables);
    EXPECT_EQ(tables.size(), 1u) << TempTables();
  }
}

// The base table's component goes from run to run closed, keeping what it converted from the
// table's definitions while they stay the same: each change another session makes to the
// table between runs must show in the next run (columns, their settings, indexes), read-only
// and live, as a fresh processor shows it.
TEST_F(WorkingTableReuseTest, ABaseTableRedefinedBetweenRunsIsReadAsItIsNow) {
  // The columns of the last result with their settings, and its indexes.
  auto settings = [](TSDBSQLProcessor& processor) {
    std::vector<std::string> out;
    TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
    for (int32_t i = 0; i < table.FieldCount(); ++i) {
      const TSDBField& field = table.Fields(i);
      out.push_back(field.FieldName() + ":" + std::to_string(static_cast<int>(field.DataType())) +
                    ":" + std::to_string(field.Size()) + (field.Required ? ":nn" : ""));
    }
    // The indexes the result table knows of (a live result is the table itself).
    table.UpdateIndexDefs();
    for (int32_t i = 0; i < table.IndexDefs().Count(); ++i)
      out.push_back("index:" + table.IndexDefs().Items(i).Name + ":" +
                    table.IndexDefs().Items(i).Fields);
    return Joined(out);
  };
  auto other = [](const std::function<void(TSDBTable&)>& change) {
    InOtherSession("product", change);
  };
  // The product table made again by `make` (definitions), filled with two rows.
  auto remake = [&](const std::function<void(TSDBTable&)>& make) {
    other([](TSDBTable& table) { table.DeleteTable(); });
    other([&](TSDBTable& table) {
      make(table);
      table.CreateTable();
    });
    Fill("product", {{"P1", "Pen", "A"}, {"P2", "Ink", "A"}});
  };
  auto column = [](TSDBTable& table, const char* name, AT type, int32_t size) {
    TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
    def->Name = name;
    def->DataType = type;
    def->Size = size;
    return def;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"nothing changed", [] {}},
      {"a field renamed", [&] { other([](TSDBTable& t) { t.RenameField("PRO_NAME", "PRO_TITLE"); }); }},
      {"an index added", [&] { other([](TSDBTable& t) { t.AddIndex("BY_GROUP", "PRO_GROUP", {}); }); }},
      {"the index dropped", [&] { other([](TSDBTable& t) { t.DeleteIndex("BY_GROUP"); }); }},
      {"restructured, a column added", [&] {
         other([](TSDBTable& t) {
           t.UpdateFieldDefs();
           TSDBAdvFieldDef* note = t.RestructureFieldDefs().Add();
           note->Name = "PRO_NOTE";
           note->DataType = AT::kString;
           note->Size = 20;
           std::string log;
           ASSERT_TRUE(t.RestructureTable(log)) << log;
         });
       }},
      {"made again, a wider column", [&] {
         remake([&](TSDBTable& t) {
           column(t, "PRO_NO", AT::kString, 15);
           column(t, "PRO_NAME", AT::kString, 80);
           column(t, "PRO_GROUP", AT::kString, 5);
         });
       }},
      {"made again, NOT NULL and a default", [&] {
         remake([&](TSDBTable& t) {
           column(t, "PRO_NO", AT::kString, 15)->Required = true;
           column(t, "PRO_NAME", AT::kString, 80)->DefaultValue.SetAsString("none");
           column(t, "PRO_GROUP", AT::kString, 5);
         });
       }},
      {"made again, other types", [&] {
         remake([&](TSDBTable& t) {
           column(t, "PRO_NO", AT::kString, 15);
           column(t, "PRO_NAME", AT::kMemo, 0);
           column(t, "PRO_GROUP", AT::kString, 1);
         });
       }},
  };
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "read-only");
    query_.request_live = live;
    TSDBSQLProcessor& kept = Processor("select * from product where pro_group = :g");
    auto group = [](TSDBSQLParams& p) { Param(p, "g", "A"); };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      // As a closing query does: the last result lets go of the table.
      kept.CloseResult();
      step.change();
      EXPECT_EQ(RunBoth(kept, group).empty(), false);
      const std::string now = settings(kept);
      TSDBSQLProcessor fresh(&query_);
      fresh.RequestLive = live;
      fresh.SetSQLText(kept.SQLText());
      group(fresh.Params());
      fresh.ExecuteAndOpen();
      EXPECT_EQ(now, settings(fresh));
    }
    kept.CloseResult();
    remake([&](TSDBTable& t) {
      column(t, "PRO_NO", AT::kString, 15);
      column(t, "PRO_NAME", AT::kString, 50);
      column(t, "PRO_GROUP", AT::kString, 5);
    });
  }
}

// One table read twice in a statement (a join of the table with itself, a subquery over it)
// goes twice to the pool and serves both readers of the next run; nothing holds it between
// runs, so another session may drop it.
TEST_F(WorkingTableReuseTest, ATableReadTwiceInOneStatementServesBothReadersAgain) {
  TSDBSQLProcessor& kept = Processor(
      "select a.pro_no, b.pro_name from product a join product b on a.pro_no = b.pro_no "
      "where a.pro_group = :g and b.pro_no in (select pro_no from product where pro_total > 0)");
  auto group = [](const char* value) {
    return [value](TSDBSQLParams& p) { Param(p, "g", value); };
  };
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "read-only");
    query_.request_live = live;
    kept.RequestLive = live;
    EXPECT_EQ(RunBoth(kept, group("A")), "P1|Pen P2|Ink");
    EXPECT_EQ(RunBoth(kept, group("B")), "");
    EXPECT_EQ(RunBoth(kept, group("A")), "P1|Pen P2|Ink");
  }
  kept.CloseResult();
  InOtherSession("product", [](TSDBTable& table) { table.DeleteTable(); });
  kept.Params().Clear();
  group("A")(kept.Params());
  EXPECT_EQ(CodeOf([&] { kept.ExecuteAndOpen(); }), ErrNumber(Err::kBaseTableOpen));
  EXPECT_EQ(TempTables(), "");
}

// A base table's component goes back to the pool under that table's name: the next operator
// of a table reads through the component that table's last read left, never through one
// another table left, in whatever order the operators went.
TEST_F(WorkingTableReuseTest, EachTableIsReadAgainThroughItsOwnComponent) {
  CreateInvoiceLines();
  TSDBWorkingTablePool pool;
  TSDBWorkingTablePool::Scope scope(&pool);
  auto reader = [&](const char* name) {
    return std::make_unique<TSDBAOTable>(name, "", "MEMORY", "", "", false, true, "", &window_);
  };
  std::map<std::string, const TSDBTable*> last;  // each table and the component it was read by
  const std::vector<std::vector<const char*>> rounds = {
      {"product"}, {"invoice1"}, {"product", "invoice1"}, {"invoice1", "product"}, {"product"}};
  for (const std::vector<const char*>& round : rounds) {
    std::vector<std::unique_ptr<TSDBAOTable>> readers;
    for (const char* name : round) readers.push_back(reader(name));
    for (size_t i = 0; i < round.size(); ++i) {
      SCOPED_TRACE(round[i]);
      const TSDBTable* component = readers[i]->WorkingTable();
      ASSERT_NE(component, nullptr);
      EXPECT_EQ(component->TableName(), round[i]);
      for (const auto& [table, seen] : last)
        if (table != round[i]) EXPECT_NE(seen, component) << "the component " << table << " left";
      if (last.count(round[i]) != 0) EXPECT_EQ(last[round[i]], component);
      last[round[i]] = component;
    }
    for (std::unique_ptr<TSDBAOTable>& r : readers) r.reset();
    EXPECT_EQ(pool.ComponentCount(), static_cast<int32_t>(last.size()));
  }
}

// A DISTINCT result (a UNION's, a SELECT DISTINCT's, a union of joins as the stock card runs
// it) runs again in the table of the last run with its unique index, emptied: on random rows
// changed by another session between runs, every run must give what a fresh processor gives,
// duplicates dropped as a new table's index drops them, and the result's table stays the same
// until the table's columns change.
TEST_F(WorkingTableReuseTest, ADistinctResultRunsAgainInItsTableAsAFreshRunGives) {
  std::mt19937 random(20261216);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* names[] = {"Pen", "Ink", "Pad", "pen", "Box", ""};
  const char* groups[] = {"A", "B", "C"};
  int next = 5;
  auto row = [&]() -> TSDBValues {
    const int group = pick(4);
    return {"P" + std::to_string(next++), names[pick(6)],
            group == 3 ? TSDBValue() : TSDBValue(groups[group]), static_cast<double>(pick(5)),
            static_cast<double>(pick(3)), pick(2) == 0 ? "1" : "0"};
  };
  std::vector<TSDBValues> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(row());
  Fill("product", rows);
  const char* texts[] = {
      "select pro_name, pro_group from product where pro_group = :g "
      "union select pro_name, pro_group from product where pro_sprice > :p",
      "select distinct pro_group, pro_name, pro_sprice from product where pro_sprice >= :p "
      "or pro_group = :g",
      "select a.pro_name, b.pro_sprice, a.cut_stock from product a left outer join product b "
      "on a.pro_no = b.pro_no where a.pro_group = :g union select a.pro_name, b.pro_sprice, "
      "a.cut_stock from product a left outer join product b on a.pro_no = b.pro_no "
      "where b.pro_sprice < :p",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TSDBSQLProcessor& kept = Processor(text);
    std::string name;
    for (int run = 0; run < 12; ++run) {
      SCOPED_TRACE(run);
      const std::string group = groups[pick(3)];
      const int32_t price = pick(6);
      RunBoth(kept, [&](TSDBSQLParams& p) {
        Param(p, "g", group.c_str());
        IntParam(p, "p", price);
      });
      const std::string now = kept.Command(0)->GetResultTable()->TableName();
      if (run > 0) EXPECT_EQ(now, name) << "the result's table made anew";
      name = now;
      // Another session adds rows (duplicates among them) and deletes one.
      InOtherSession("product", [&](TSDBTable& table) {
        table.Open();
        for (int i = pick(4); i > 0; --i) table.AppendRecord(row());
        if (pick(2) == 0) {
          table.First();
          table.Delete();
        }
        table.Close();
      });
    }
  }
}

// Two processors of one owner that share their table components: the base table one left
// serves the other's next read of that table (its first run included), and every run of
// either, on random rows changed by another session between runs and over a table made again
// with other columns, gives what a fresh processor gives.
TEST_F(WorkingTableReuseTest, ProcessorsSharingComponentsReadEachOthersAsAFreshRunReads) {
  std::mt19937 random(1216);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* groups[] = {"A", "B", "C"};
  int next = 5;
  auto add_rows = [&](TSDBTable& table, int count) {
    for (int i = 0; i < count; ++i)
      table.AppendRecord({"P" + std::to_string(next++), pick(2) == 0 ? "Pen" : "Cup",
                          groups[pick(3)], static_cast<double>(pick(9)), 1.0, "1"});
  };
  InOtherSession("product", [&](TSDBTable& table) {
    table.Open();
    add_rows(table, 30);
    table.Close();
  });
  // Live results are the base table's component itself.
  query_.request_live = true;
  TSDBSQLProcessor first(&query_), second(&query_);
  first.RequestLive = second.RequestLive = true;
  first.SetSQLText("select * from product where pro_group = :g");
  second.SetSQLText("select * from product where pro_sprice < :p");
  second.ShareTableComponentsWith(first);
  auto run = [&](TSDBSQLProcessor& kept, const std::function<void(TSDBSQLParams&)>& params) {
    kept.Params().Clear();
    params(kept.Params());
    const Rows again = ReadResult(kept, kept.ExecuteAndOpen());
    const TSDBTable* component = kept.Command(0)->GetResultTable();
    TSDBSQLProcessor fresh(&query_);
    fresh.RequestLive = true;
    fresh.SetSQLText(kept.SQLText());
    params(fresh.Params());
    const Rows plain = ReadResult(fresh, fresh.ExecuteAndOpen());
    EXPECT_EQ(Joined(again.columns), Joined(plain.columns));
    EXPECT_EQ(Joined(again.rows), Joined(plain.rows));
    kept.CloseResult();
    return component;
  };
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const std::string group = groups[pick(3)];
    const TSDBTable* read = run(first, [&](TSDBSQLParams& p) { Param(p, "g", group.c_str()); });
    const int32_t price = pick(9);
    EXPECT_EQ(run(second, [&](TSDBSQLParams& p) { IntParam(p, "p", price); }), read)
        << "the other processor's component not read through";
    if (round == 4) {
      // The table made again with a column more: both read it as it is now.
      DropMemoryTable("product");
      CreateTable("product", {{"PRO_NO", AT::kString, 15},
                              {"PRO_NAME", AT::kString, 80},
                              {"PRO_GROUP", AT::kString, 5},
                              {"PRO_SPRICE", AT::kFloat},
                              {"PRO_TOTAL", AT::kFloat},
                              {"CUT_STOCK", AT::kString, 1},
                              {"PRO_UNIT", AT::kString, 10}},
                  {"PRO_NO"});
      Fill("product", {{"P1", "Pen", "A", 1.0, 1.0, "1", "box"}});
      next = 100;
      continue;
    }
    InOtherSession("product", [&](TSDBTable& table) {
      table.Open();
      if (round == 6) {
        for (int i = 0; i < 3; ++i)
          table.AppendRecord({"P" + std::to_string(next++), "Ink", groups[pick(3)],
                              static_cast<double>(pick(9)), 2.0, "0", "bottle"});
      } else if (round < 4) {
        add_rows(table, pick(4));
      }
      table.First();
      if (!table.Eof()) table.Delete();
      table.Close();
    });
  }
}

TEST_F(WorkingTableReuseTest, AFailedRunLeavesNothingAndTheNextRunIsWhole) {
  TSDBSQLProcessor& kept =
      Processor("select pro_no, 100 / :d as q from product where pro_group = 'A'");
  auto divisor = [](int32_t value) {
    return [value](TSDBSQLParams& p) { IntParam(p, "d", value); };
  };
  EXPECT_EQ(RunBoth(kept, divisor(4)), "P1|25 P2|25");
  kept.Params().Clear();
  divisor(0)(kept.Params());
  EXPECT_EQ(CodeOf([&] { kept.ExecuteAndOpen(); }), ErrNumber(Err::kDivisionError));
  EXPECT_EQ(TempTables(), "");
  EXPECT_EQ(RunBoth(kept, divisor(5)), "P1|20 P2|20");
}

// A processor's end deletes the working tables it still has (sorted, with large values, after
// a failed statement too) and none of another processor's, whose result still reads whole.
TEST_F(WorkingTableReuseTest, AProcessorsEndDeletesItsTablesOnly) {
  CreateTable("note", {{"NOTE_NO", AT::kString, 5}, {"GRP", AT::kString, 1}, {"BODY", AT::kMemo}},
              {"NOTE_NO"});
  const std::string long_text(3000, 'y');
  Fill("note", {{"N1", "A", long_text},
                {"N2", "A", "two"},
                {"N3", "B", TSDBValue()},
                {"N4", "B", long_text}});
  auto other = std::make_unique<TSDBSQLProcessor>(&query_);
  other->SetSQLText("select grp, body from note where note_no > 'N1' order by body desc");
  const std::string others_rows = Joined(ReadResult(*other, other->ExecuteAndOpen()).rows);
  EXPECT_EQ(others_rows, "A|two B|" + long_text + " B|~");
  const std::string others_tables = TempTables();
  ASSERT_NE(others_tables, "");
  {
    TSDBSQLProcessor mine(&query_);
    auto run = [&](const char* sql, const std::function<void(TSDBSQLParams&)>& params) {
      mine.SetSQLText(sql);
      mine.Params().Clear();
      params(mine.Params());
      return Joined(ReadResult(mine, mine.ExecuteAndOpen()).rows);
    };
    const char* sorted = "select note_no, body from note where grp = :g order by note_no desc";
    EXPECT_EQ(run(sorted, [](TSDBSQLParams& p) { Param(p, "g", "A"); }), "N2|two N1|" + long_text);
    EXPECT_EQ(run(sorted, [](TSDBSQLParams& p) { Param(p, "g", "B"); }),
              "N4|" + long_text + " N3|~");
    EXPECT_NE(TempTables(), others_tables);
    const testing::Raised raised = RaisedBy([&] {
      run("select distinct grp, 100 / :d from note order by grp",
          [](TSDBSQLParams& p) { IntParam(p, "d", 0); });
    });
    EXPECT_EQ(raised.code, ErrNumber(Err::kDivisionError));
    EXPECT_EQ(run("select note_no, body from note where note_no < :n order by note_no",
                  [](TSDBSQLParams& p) { Param(p, "n", "N3"); }),
              "N1|" + long_text + " N2|two");
  }
  EXPECT_EQ(TempTables(), others_tables);
  EXPECT_EQ(Joined(ReadResult(*other, other->Command(0)->GetResultCursor()).rows), others_rows);
  other.reset();
  EXPECT_EQ(TempTables(), "");
}

}  // namespace
}  // namespace sdb::sql_test
