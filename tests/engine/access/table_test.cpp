// Labels: tablecomp
// The table component over "MEMORY" tables (and the scripted disk engine where another user
// holds a lock): definition operations and their refusals, index order, ranges, master and
// detail, and whether a table exists.
#include "engine/access/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dataset_test_util.h"
#include "disk_test_engine.h"
#include "engine/access/data_source.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using dataset_test::DatabaseErrorOf;
using dataset_test::DataSetFixture;
using dataset_test::EngineErrorOf;
using testing::CodeOf;
using testing::RaisedBy;
using State = TDataSetState;

// Fixture for the table component tests. The builders return references to components that live in
// window_, so a test owns nothing it gets from them. They differ in the state they leave:
// MakeNamesTable returns a closed, empty table, MakeTwoKeyTable a filled one, open in index order.
class TableTest : public DataSetFixture {
 protected:
  // A table component of the window named `component` over MEMORY table `table`.
  TSDBTable& Named(const std::string& component, const std::string& table) {
    TSDBTable& t = NewTable(table);
    // The name matters for the tests of error text: a database error starts with it, as in
    // "Numbers: Field 'NOSUCH' not found".
    t.SetName(component);
    return t;
  }

  // Table `name`: ID INTEGER (unique index PK), NAME STRING(20), made by the component.
  TSDBTable& MakeNamesTable(const std::string& name) {
    TSDBTable& table = NewTable(name);
    table.FieldDefs().Add("ID", TFieldType::ftInteger);
    table.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    table.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    table.CreateTable();
    return table;
  }

  // Table `name` with two INTEGER key fields, NAME STRING(10) and index `index` over the two
  // keys; rows (a, b, "a.b"), open in that index's order.
  TSDBTable& MakeTwoKeyTable(const std::string& name, const std::string& first,
                             const std::string& second, const std::string& index,
                             const std::vector<std::pair<int, int>>& rows) {
    TSDBTable& table = NewTable(name);
    table.FieldDefs().Add(first, TFieldType::ftInteger);
    table.FieldDefs().Add(second, TFieldType::ftInteger);
    table.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    // Key fields are joined by a semicolon, so A and B give "A;B", and their order here is the
    // order of comparison.
    table.IndexDefs().Add(index, first + ";" + second);
    table.CreateTable();
    table.Open();
    // Rows go in before an index is chosen, so storage order is the order of the list. NAME spells
    // out the key, (2, 1) giving "2.1", which lets the expected strings below be read as key
    // pairs.
    for (const auto& [a, b] : rows)
      table.AppendRecord({a, b, std::to_string(a) + "." + std::to_string(b)});
    table.SetIndexName(index);
    return table;
  }
  // Table R: A, B, NAME, index AB.
  TSDBTable& MakeKeyTable(const std::vector<std::pair<int, int>>& rows) {
    return MakeTwoKeyTable("R", "A", "B", "AB", rows);
  }

  // The NAME of every row from the first, joined by blanks.
  static std::string Names(TSDBDataSetBase& ds) {
    // Walks the dataset from First to Eof, so the caller's current record is lost. An empty
    // dataset or range gives "". A blank inside a name looks the same as the blank between two
    // rows.
    std::string out;
    for (ds.First(); !ds.Eof(); ds.Next())
      out += (out.empty() ? "" : " ") + ds.FieldByName("NAME").AsString();
    return out;
  }

  // Gives a test the database component it needs to start and end a transaction around the tables
  // of MEMORY.
  TSDBDatabase& MemoryDatabase() {
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName("MEMORY");
    db.Open();
    return db;
  }
};

// --- Definition operations ------------------------------------------------------------------

TEST_F(TableTest, DefinitionOperationsRefuseInsideATransactionAndChangeNothing) {
  TSDBDatabase& db = MemoryDatabase();
  // The table and its row have to be there before StartTransaction, since CreateTable is itself
  // one of the refused operations.
  TSDBTable& t = MakeNamesTable("T");
  t.Open();
  t.AppendRecord({1, "anna"});
  t.Close();
  struct Case {
    // Used both as the trace label and inside the expected message, so it must match the operation
    // name in the error text letter for letter.
    std::string operation;
    Err code;
    std::function<void(TSDBTable&)> run;
  };
  const std::vector<Case> cases = {
      {"CreateTable", Err::kCreateTableInTransaction, [](TSDBTable& x) { x.CreateTable(); }},
      {"DeleteTable", Err::kDeleteTableInTransaction, [](TSDBTable& x) { x.DeleteTable(); }},
      {"RenameTable", Err::kRenameTableInTransaction, [](TSDBTable& x) { x.RenameTable("U"); }},
      {"RenameField", Err::kRenameFieldInTransaction,
       [](TSDBTable& x) { x.RenameField("NAME", "TITLE"); }},
      {"AddIndex", Err::kAddIndexInTransaction,
       [](TSDBTable& x) { x.AddIndex("BYNAME", "NAME", {}); }},
      {"DeleteIndex", Err::kDeleteIndexInTransaction, [](TSDBTable& x) { x.DeleteIndex("PK"); }},
  };
  db.StartTransaction();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Each case gets a fresh component, freed at the end of the loop body, so nothing one refusal
    // leaves behind can affect the next. For CreateTable it also has no field definitions, and the
    // expected code is still the transaction one.
    TSDBTable& x = NewTable("T");
    const auto raised = RaisedBy([&] { c.run(x); });
    EXPECT_EQ(raised.code, ErrNumber(c.code));
    EXPECT_EQ(raised.message, "Cannot perform '" + c.operation +
                                  "' operation on a database in transaction - Native error: " +
                                  std::to_string(ErrNumber(c.code)));
    EXPECT_FALSE(x.Active());
    EXPECT_EQ(x.TableName(), "T");
    window_.FreeComponent(x);
  }
  db.Rollback();
  // A new component reads the definitions and rows again, instead of trusting what t remembers
  // from before the transaction.
  TSDBTable& after = NewTable("T");
  after.Open();
  EXPECT_EQ(Rows(after), "1:anna");
  EXPECT_EQ(after.IndexDefs().Count(), 1);
  EXPECT_FALSE(NewTable("U").Exists());
  // EmptyTable has no transaction check of its own.
  after.Close();
  db.StartTransaction();
  after.EmptyTable();
  db.Commit(false);
  after.Open();
  EXPECT_TRUE(after.IsEmpty());
}

// T is described through FieldDefs and U through AdvFieldDefs; each table fills just one of the
// two lists before CreateTable. Afterwards both are checked through definitions read back, not
// through the objects that were filled in.
TEST_F(TableTest, CreateTableFromFrameworkOrAdvancedDefinitions) {
  TSDBTable& t = NewTable("T");
  // The 0 is the size, which an integer does not need, and true makes the field required; the
  // Required check after Open reads that back.
  t.FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
  t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
  t.FieldDefs().Add("G", TFieldType::ftGuid);
  t.IndexDefs().Add("PK", "ID", {TIndexOption::ixPrimary});
  t.CreateTable();
  EXPECT_TRUE(t.Exists());
  // No size was given for G. 38 is the length of a GUID as text with braces: 32 hexadecimal
  // digits, 4 hyphens and 2 braces.
  EXPECT_EQ(t.FieldDefs().Find("G")->Size, 38);
  t.Open();
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs().Items(0).Name, "PK");
  EXPECT_TRUE(t.IndexDefs().Items(0).Options.Has(TIndexOption::ixPrimary));
  EXPECT_TRUE(t.FieldDefs().Find("ID")->Required);  // NOT NULL read back
  t.AppendRecord({1, "anna"});
  // The key constraint of the primary index holds.
  t.Append();
  t.FieldByName("ID").SetAsInteger(1);
  // ID 1 is already stored, so it is Post that fails; setting the field alone raises nothing.
  EXPECT_EQ(EngineErrorOf([&] { t.Post(); }).first, -8);
  t.Cancel();
  t.Close();

  // Advanced definitions carry what the framework's cannot: a default here.
  TSDBTable& u = NewTable("U");
  TSDBAdvFieldDef* id = u.AdvFieldDefs().Add();
  id->Name = "ID";
  id->DataType = TSDBAdvancedFieldType::kInteger;
  TSDBAdvFieldDef* qty = u.AdvFieldDefs().Add();
  qty->Name = "QTY";
  qty->DataType = TSDBAdvancedFieldType::kSmallInt;
  qty->Size = 10;  // a size that means nothing for the type
  qty->DefaultValue.SetAsString("7");
  u.CreateTable();
  // Only AdvFieldDefs was filled in, so finding QTY here shows that the framework definitions were
  // derived from it, with kSmallInt turned into ftSmallint.
  EXPECT_EQ(u.FieldDefs().Find("QTY")->DataType, TFieldType::ftSmallint);
  u.Open();
  // The default was given as the string "7" and comes back as the integer 7.
  EXPECT_EQ(u.RestructureFieldDefs().Find("QTY")->DefaultValue.GetAsInteger(), 7);
  // QTY is left unset on purpose: the 7 read after Post can come only from the default.
  u.Append();
  u.FieldByName("ID").SetAsInteger(1);
  u.Post();
  EXPECT_EQ(u.FieldByName("QTY").AsInteger(), 7);
}

TEST_F(TableTest, AFieldWithoutSizeCreatesNothingAndKeepsTheTableOfThatName) {
  TSDBTable& t = MakeNamesTable("T");
  t.Open();
  t.AppendRecord({1, "anna"});
  t.Close();
  // A second component with the same table name, so a create that failed halfway could damage the
  // table that t describes.
  TSDBTable& again = NewTable("T");
  again.FieldDefs().Add("CODE", TFieldType::ftString, 0);
  const auto raised = RaisedBy([&] { again.CreateTable(); });
  EXPECT_EQ(raised.code, 30453);
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // message is left open.
  EXPECT_EQ(raised.message.rfind("Cannot create table 'T' with field: CODE STRING(0)", 0), 0u);
  // The row is still there, so the refused create neither replaced nor emptied the existing table.
  t.Open();
  EXPECT_EQ(Rows(t), "1:anna");
  // A name of one blank counts as missing. "Names" is the component's name, which starts the
  // message.
  EXPECT_EQ(DatabaseErrorOf([&] { Named("Names", " ").CreateTable(); }),
            "Names: Missing TableName property");
}

// One table goes through rename, emptying and deletion, each step starting from the state the last
// one left. RenameTable refuses an open table, while DeleteTable closes it itself, so the explicit
// Close calls before the renames are needed.
TEST_F(TableTest, RenameEmptyAndDeleteTable) {
  TSDBTable& t = MakeNamesTable("T");
  t.Open();
  t.AppendRecord({1, "anna"});
  EXPECT_EQ(DatabaseErrorOf([&] { t.RenameTable("U"); }),
            "Cannot perform this operation on an open dataset");
  t.Close();
  // The table's own name in other letters is taken as well.
  EXPECT_EQ(CodeOf([&] { t.RenameTable("t"); }), 30451);
  t.RenameTable("U");
  // The component follows its table to the new name, so the same t can go on without SetTableName.
  EXPECT_EQ(t.TableName(), "U");
  EXPECT_FALSE(NewTable("T").Exists());
  t.Open();
  EXPECT_EQ(Rows(t), "1:anna");
  t.Close();
  t.EmptyTable();
  t.Open();
  EXPECT_TRUE(t.IsEmpty());
  t.DeleteTable();  // closes first
  EXPECT_FALSE(t.Active());
  EXPECT_FALSE(t.Exists());
}

TEST_F(TableTest, RenameFieldKeepsTheDataAndLeavesTheTableClosed) {
  TSDBTable& t = MakeNamesTable("T");
  t.Open();
  t.AppendRecord({1, "anna"});
  t.Close();
  t.RenameField("NAME", "TITLE");
  EXPECT_FALSE(t.Active());
  // Neither an open table nor a set Exclusive property may be left behind, or the next Open would
  // differ from one made before the rename.
  EXPECT_FALSE(t.Exclusive());
  t.Open();
  EXPECT_EQ(t.FieldByName("TITLE").AsString(), "anna");
  EXPECT_EQ(t.FindField("NAME"), nullptr);
  t.Close();
  // Checks only that some error code comes back, not which one; what counts is that the table is
  // closed after a failure too.
  EXPECT_NE(CodeOf([&] { t.RenameField("NOSUCH", "X"); }), 0);
  EXPECT_FALSE(t.Active());
}

TEST_F(TableTest, AddAndDeleteIndexOnAClosedAndAnOpenTable) {
  TSDBTable& t = MakeNamesTable("T");
  t.Open();
  t.AppendRecord({2, "bert"});
  t.AppendRecord({1, "carl"});
  t.AppendRecord({3, "anna"});
  t.Close();
  struct Bad {
    std::string name, fields;
    int32_t code;
  };
  // One bad argument per row: no index name, no fields, and a list whose second field does not
  // exist. The last shows that the check goes past the first field of the list.
  for (const Bad& bad : std::vector<Bad>{{"", "NAME", 20046},
                                         {"BYNAME", "", 20047},
                                         {"BYNAME", "NAME;NOSUCH", 20050}}) {
    SCOPED_TRACE(bad.name + "/" + bad.fields);
    EXPECT_EQ(CodeOf([&] { t.AddIndex(bad.name, bad.fields, {}); }), bad.code);
  }
  t.AddIndex("BYNAME", "NAME", {}, "NAME");  // descending
  EXPECT_FALSE(t.Active());
  // The definitions are read again before counting, so the count is that of the table and not of
  // an older list.
  t.UpdateIndexDefs();
  EXPECT_EQ(t.IndexDefs().Count(), 2);
  t.SetIndexName("BYNAME");
  t.Open();
  EXPECT_EQ(Names(t), "carl bert anna");
  // On the open table: it stays open and the unique key holds at once.
  t.AddIndex("UNAME", "NAME", {TIndexOption::ixUnique}, "", "NAME");
  EXPECT_TRUE(t.Active());
  t.AppendRecord({4, "dora"});
  // "ANNA" collides with the stored "anna" because UNAME compares NAME without regard to case;
  // "dora" just before it had no such match.
  EXPECT_NE(EngineErrorOf([&] { t.AppendRecord({5, "ANNA"}); }).first, 0);
  t.UpdateIndexDefs();
  EXPECT_EQ(t.IndexDefs().Count(), 3);
  t.DeleteIndex("UNAME");
  // The row refused above is accepted once UNAME is gone. The count of 5 is the first three rows,
  // "dora" and this one.
  t.AppendRecord({5, "ANNA"});
  EXPECT_EQ(t.RecordCount(), 5);
  t.Close();
  t.DeleteIndex("BYNAME");
  t.UpdateIndexDefs();
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs().Items(0).Name, "PK");
}

TEST_F(TableTest, AddIndexWaitsForTheExclusiveLockOfTheScriptedDiskTable) {
  // Another workstation holding the table open stands as the scripted disk table refusing
  // the exclusive lock: the disk engine's tables cannot yet be shared by real processes.
  disk_test::DiskScope disk;
  disk_test::ScriptedUiHooks hooks;
  // This session keeps the database in use, so the scripted table object can be fetched from it
  // below and stays there while the component works.
  TSDBLocalSession keeper;
  disk.CreateTable(keeper, /*with_note=*/false);
  TSDBDatabase& db = window_.Create<TSDBDatabase>();
  db.SetDatabaseName("club");
  db.SetDatabaseFileName(disk.Path());
  db.MultiUser = true;
  TSDBTable& t = window_.Create<TSDBTable>();
  t.SetDatabaseName("club");
  t.SetTableName("T");
  // The cast is unchecked: it holds only because the table comes from the scripted engine that
  // DiskScope sets up.
  auto& table = *static_cast<access_test::DiskTable*>(keeper.GetDatabase()->FindTableByName("T"));
  // One scripted refusal. It is used up by the first AddIndex, so the second gets the lock without
  // further scripting.
  table.table_answers = {false};
  const auto raised = RaisedBy([&] { t.AddIndex("BYNAME", "NAME", {}); });
  EXPECT_EQ(raised.code, 20228);
  EXPECT_EQ(raised.message,
            "Cannot access table 'T' in exclusive mode. Probably the table is open by another "
            "user - Native error: 20228");
  EXPECT_EQ(table.log, std::vector<std::string>{"T6/50/100"});  // 50 tries, sleep base 100 ms
  t.UpdateIndexDefs();
  // The lock is asked for before the index is made, so a refusal leaves just the one index the
  // table had.
  EXPECT_EQ(t.IndexDefs().Count(), 1);
  table.log.clear();
  t.AddIndex("BYNAME", "NAME", {});  // the other user has gone
  // A granted lock is given back, seen as "-T6" after the request. The refused attempt above
  // logged no such entry, as there was nothing to release.
  EXPECT_EQ(table.log, (std::vector<std::string>{"T6/50/100", "-T6"}));
  t.UpdateIndexDefs();
  EXPECT_EQ(t.IndexDefs().Count(), 2);
}

TEST_F(TableTest, LastAutoincValueOfAField) {
  TSDBTable& t = Named("Numbers", "T");
  TSDBAdvFieldDef* id = t.AdvFieldDefs().Add();
  id->Name = "ID";
  id->DataType = TSDBAdvancedFieldType::kAutoInc;
  TSDBAdvFieldDef* name = t.AdvFieldDefs().Add();
  name->Name = "NAME";
  name->DataType = TSDBAdvancedFieldType::kString;
  name->Size = 10;
  t.CreateTable();
  t.Open();
  // An empty value leaves the numbering to the engine, so the two rows get 1 and 2.
  t.AppendRecord({TSDBValue(), "a"});
  t.AppendRecord({TSDBValue(), "b"});
  EXPECT_EQ(t.GetLastAutoincValue("ID"), 2);
  // The overload that takes a field position; 0 is ID, the first field defined.
  EXPECT_EQ(t.GetLastAutoincValue(0), 2);
  EXPECT_EQ(DatabaseErrorOf([&] { t.GetLastAutoincValue("NOSUCH"); }),
            "Numbers: Field 'NOSUCH' not found");
}

// --- Order -----------------------------------------------------------------------------------

TEST_F(TableTest, IndexNameAndIndexFieldNamesClearEachOther) {
  // Inserted as 2.1, 1.2, 1.1, the reverse of index order, so Names shows at once which order is
  // in force.
  TSDBTable& t = MakeKeyTable({{2, 1}, {1, 2}, {1, 1}});
  EXPECT_EQ(t.IndexName(), "AB");
  EXPECT_EQ(Names(t), "1.1 1.2 2.1");
  t.SetIndexFieldNames("a");  // a leading part of AB's key fields, in other letters
  EXPECT_EQ(t.IndexName(), "");
  EXPECT_EQ(t.IndexFieldNames(), "a");
  // Names left the cursor at the end, on 2.1. This has to be read before Names runs again, because
  // that moves the cursor.
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "2.1");  // the current record stays
  EXPECT_EQ(Names(t), "1.1 1.2 2.1");
  // IndexName is already empty here, yet setting it to empty must still clear IndexFieldNames.
  t.SetIndexName("");
  EXPECT_EQ(t.IndexFieldNames(), "");
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Names(t), "2.1 1.2 1.1");  // storage order
  t.SetName("Keys");
  // AB does contain no NAME field and there is no other index, so the choice fails at once on the
  // open table and the order in force stays.
  EXPECT_EQ(DatabaseErrorOf([&] { t.SetIndexFieldNames("NAME"); }),
            "Keys: No index for fields 'NAME'");
  EXPECT_EQ(CodeOf([&] { t.SetIndexName("NOSUCH"); }), 10325);
  EXPECT_EQ(Names(t), "2.1 1.2 1.1");  // still in storage order
  t.Close();
  t.SetIndexFieldNames("A;B");  // resolved when the table opens
  t.Open();
  EXPECT_EQ(Names(t), "1.1 1.2 2.1");
}

TEST_F(TableTest, AnIndexForFieldsIsFoundOrMadeForTheOpenTable) {
  TSDBTable& t = MakeKeyTable({{2, 1}, {1, 2}, {1, 1}, {2, 2}});
  // The three lists run in parallel: field, direction and case handling for each key field. They
  // describe AB exactly, so its name comes back.
  const std::string by_a = t.GetIndexNameForFields({"A", "B"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  EXPECT_EQ(by_a, "AB");
  // No descending index on A exists, so one is made and becomes the current order. The rows hold A
  // = 2, 1, 1, 2, so two keys remain, and descending order puts A = 2 first.
  t.CreateIndexForFields({"A"}, {"DESC"}, {"CASE"});
  EXPECT_FALSE(t.IndexName().empty());
  EXPECT_EQ(t.RecordCount(), 2);  // one record per key
  EXPECT_EQ(t.FieldByName("A").AsInteger(), 2);
}

// --- Ranges ----------------------------------------------------------------------------------

TEST_F(TableTest, RangesInclusiveExclusiveOnOneKeyFieldAndCancelled) {
  std::vector<std::pair<int, int>> rows;
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 2; ++b) rows.push_back({a, b});
  TSDBTable& t = MakeKeyTable(rows);
  struct Case {
    const char* what;
    std::vector<int> start, end;  // key values; empty: that end not set
    bool start_exclusive, end_exclusive;
    int start_count, end_count;  // KeyFieldCount; 0 = all
    const char* names;
  };
  // KeyFieldCount decides what an exclusive end drops. Over both fields, (2,1) to (3,2) exclusive
  // loses just those two rows and leaves 2.2 and 3.1. Over A alone it loses all rows with A = 2 or
  // A = 3, and nothing lies between.
  const std::vector<Case> cases = {
      {"inclusive", {2, 1}, {3, 2}, false, false, 0, 0, "2.1 2.2 3.1 3.2"},
      {"exclusive both", {2, 1}, {3, 2}, true, true, 0, 0, "2.2 3.1"},
      {"one of two key fields", {2}, {3}, false, false, 1, 1, "2.1 2.2 3.1 3.2"},
      {"one key field, exclusive", {2}, {3}, true, true, 1, 1, ""},
      {"one key field, end exclusive", {2}, {4}, false, true, 1, 1, "2.1 2.2 3.1 3.2"},
      {"start only", {4, 2}, {}, false, false, 0, 0, "4.2"},
      {"end only", {}, {1, 2}, false, false, 0, 0, "1.1 1.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's range, so a case that leaves one end open cannot inherit that
    // end.
    t.CancelRange();
    // Each end is set anew: one left empty is posted unmodified and leaves that side open.
    t.SetRangeStart();
    EXPECT_EQ(t.State(), State::dsSetKey);
    if (!c.start.empty()) t.FieldByName("A").SetAsInteger(c.start[0]);
    if (c.start.size() > 1) t.FieldByName("B").SetAsInteger(c.start[1]);
    t.SetKeyExclusive(c.start_exclusive);
    t.SetKeyFieldCount(c.start_count);
    t.Post();
    t.SetRangeEnd();
    if (!c.end.empty()) t.FieldByName("A").SetAsInteger(c.end[0]);
    if (c.end.size() > 1) t.FieldByName("B").SetAsInteger(c.end[1]);
    t.SetKeyExclusive(c.end_exclusive);
    t.SetKeyFieldCount(c.end_count);
    t.ApplyRange();  // posts the key being set
    EXPECT_EQ(t.State(), State::dsBrowse);
    EXPECT_EQ(Names(t), c.names);
    const std::string names = c.names;
    // Each name holds exactly one dot, so the number of dots is the number of rows, and 0 for the
    // empty string.
    EXPECT_EQ(t.RecordCount(), std::count(names.begin(), names.end(), '.'));
  }
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 8);
  // SetRange compares as many key fields as it is given.
  t.SetRange({3}, {3});
  EXPECT_EQ(Names(t), "3.1 3.2");
  // An order change takes the range away.
  t.SetIndexName("");
  EXPECT_EQ(t.RecordCount(), 8);
}

TEST_F(TableTest, RangesMatchAFullScanForRandomKeys) {
  // The fixed seed gives the same rows and ranges on each run, so a failing round can be repeated.
  std::mt19937 random(20240521);
  std::vector<std::pair<int, int>> rows;
  // Both fields lie in 0 to 5, which allows 36 different keys; 60 rows therefore must contain
  // duplicates.
  for (int i = 0; i < 60; ++i) rows.push_back({int(random() % 6), int(random() % 6)});
  TSDBTable& t = MakeKeyTable(rows);
  // Returns -1, 0 or 1, not a boolean. With count 1 the second field is ignored: (2,5) against
  // (2,0) gives 0, but with count 2 it gives 1.
  auto key_less = [](int a1, int b1, int a2, int b2, int count) {
    if (a1 != a2) return a1 < a2 ? -1 : 1;
    if (count == 1 || b1 == b2) return 0;
    return b1 < b2 ? -1 : 1;
  };
  for (int round = 0; round < 40; ++round) {
    // The start's A runs from -1 to 5 and the end's from 0 to 6, so a range can begin below the
    // lowest key or end above the highest. The start can also lie after the end, where the
    // expected result is empty.
    const int sa = random() % 7 - 1, sb = random() % 6, ea = random() % 7, eb = random() % 6;
    const bool sx = random() % 2, ex = random() % 2;
    const int sc = 1 + random() % 2, ec = 1 + random() % 2;
    SCOPED_TRACE(::testing::Message() << "round " << round << ": (" << sa << "," << sb << ")/"
                                      << sc << (sx ? "x" : "") << " .. (" << ea << "," << eb
                                      << ")/" << ec << (ex ? "x" : ""));
    // No CancelRange between rounds: both ends are set anew, so each ApplyRange must replace the
    // range before it. The start is not posted either; SetRangeEnd follows directly and must keep
    // it.
    t.SetRangeStart();
    t.FieldByName("A").SetAsInteger(sa);
    t.FieldByName("B").SetAsInteger(sb);
    t.SetKeyExclusive(sx);
    t.SetKeyFieldCount(sc);
    t.SetRangeEnd();
    t.FieldByName("A").SetAsInteger(ea);
    t.FieldByName("B").SetAsInteger(eb);
    t.SetKeyExclusive(ex);
    t.SetKeyFieldCount(ec);
    t.ApplyRange();
    std::vector<std::pair<int, int>> expected;
    for (const auto& [a, b] : rows) {
      const int low = key_less(a, b, sa, sb, sc), high = key_less(a, b, ea, eb, ec);
      // An inclusive end also takes keys that compare equal, an exclusive one does not. With a
      // count of 1, equal means the same A, whatever B is.
      if ((sx ? low > 0 : low >= 0) && (ex ? high < 0 : high <= 0)) expected.push_back({a, b});
    }
    // Rows were collected in insertion order, while the table is read in index order. Duplicates
    // are equal pairs, so their order among themselves makes no difference.
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<int, int>> seen;
    for (t.First(); !t.Eof(); t.Next())
      seen.push_back({t.FieldByName("A").AsInteger(), t.FieldByName("B").AsInteger()});
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(t.RecordCount(), static_cast<int64_t>(expected.size()));
  }
}

TEST_F(TableTest, SetKeyStateTakesOnlyKeyFieldsAndCancelGivesTheKeyBack) {
  TSDBTable& t = MakeKeyTable({{1, 1}, {2, 1}, {3, 1}});
  t.SetRangeStart();
  t.FieldByName("A").SetAsInteger(2);
  // NAME is not a key field of AB, so it cannot take a value here. The refusal leaves the A = 2
  // set just before intact, and Post stores it.
  const auto raised = RaisedBy([&] { t.FieldByName("NAME").SetAsString("x"); });
  EXPECT_EQ(raised.code, 20019);
  EXPECT_EQ(raised.message, "Field NAME is not in the current index - Native error: 20019");
  t.Post();
  t.SetRangeStart();  // a new start, abandoned
  t.FieldByName("A").SetAsInteger(3);
  t.Cancel();
  EXPECT_EQ(t.State(), State::dsBrowse);
  // Cancel brought back the posted start of 2, so the range is 2.1 3.1; had the abandoned 3
  // stayed, only 3.1 would be seen.
  t.ApplyRange();
  EXPECT_EQ(Names(t), "2.1 3.1");
  EXPECT_EQ(DatabaseErrorOf([&] { t.SetKeyExclusive(true); }),
            "Dataset not in edit or insert mode");
  // Delete in set-key state leaves it like Cancel.
  t.SetRangeEnd();
  t.FieldByName("A").SetAsInteger(2);
  t.Delete();
  EXPECT_EQ(t.State(), State::dsBrowse);
  // Still both rows of the range: Delete removed no record, and the end of 2 being typed was not
  // applied.
  EXPECT_EQ(t.RecordCount(), 2);
}

// --- Master and detail -----------------------------------------------------------------------

class MasterDetailTest : public TableTest {
 protected:
  // Stores the data through components that are closed again; Link opens separate ones. Master 1
  // has two lines, master 2 none and master 3 one, so each move of the master changes what the
  // detail shows.
  void SetUp() override {
    TableTest::SetUp();
    TSDBTable& m = MakeNamesTable("M");
    m.Open();
    m.AppendRecord({1, "one"});
    m.AppendRecord({2, "two"});
    m.AppendRecord({3, "three"});
    m.Close();
    TSDBTable& d = MakeTwoKeyTable("D", "MID", "LINE", "BYMASTER", {{1, 1}, {1, 2}, {3, 1}});
    d.Close();
  }
  // Master M by its key, detail D on MID, both open.
  void Link() {
    // The links are set while both tables are closed. The master opens first, on ID 1, so the
    // detail has a master record to follow when it opens.
    master_ = &Named("Master", "M");
    master_->SetIndexName("PK");
    source_ = &window_.Create<TSDBDataSource>();
    source_->SetDataSet(master_);
    detail_ = &Named("Detail", "D");
    detail_->SetIndexFieldNames("MID;LINE");
    detail_->SetMasterSource(source_);
    // Master fields pair with the index's key fields by position, not by name: ID gives the value
    // for MID, and LINE stays free.
    detail_->SetMasterFields("ID");
    master_->Open();
    detail_->Open();
  }
  // Null until Link runs. The components belong to window_, so these pointers must not be deleted
  // here.
  TSDBTable* master_ = nullptr;
  TSDBTable* detail_ = nullptr;
  TSDBDataSource* source_ = nullptr;
};

TEST_F(MasterDetailTest, ADetailFollowsItsMaster) {
  Link();
  EXPECT_EQ(Names(*detail_), "1.1 1.2");
  master_->Next();
  EXPECT_TRUE(detail_->IsEmpty());
  EXPECT_EQ(detail_->RecordCount(), 0);
  master_->Last();
  EXPECT_EQ(Names(*detail_), "3.1");
  // Opened on a master already standing on its third record.
  TSDBTable& late = NewTable("D");
  late.SetIndexName("BYMASTER");
  late.SetMasterSource(source_);
  late.SetMasterFields("ID");
  late.Open();
  EXPECT_EQ(Names(late), "3.1");
  // The master closed: everything.
  master_->Close();
  EXPECT_EQ(detail_->RecordCount(), 3);
  master_->Open();
  // The reopened master stands on its first record, ID 1, and the detail narrows again without
  // being touched itself.
  EXPECT_EQ(Names(*detail_), "1.1 1.2");
  // Unlinked: everything.
  detail_->SetMasterSource(nullptr);
  EXPECT_EQ(detail_->RecordCount(), 3);
}

TEST_F(MasterDetailTest, ANewDetailRowTakesTheMasterKey) {
  Link();
  master_->Next();  // ID 2, no lines yet
  int new_records = 0;
  int mid_seen = -1;
  // The handler reads MID while the record is being set up, which shows that the master's key is
  // filled in before OnNewRecord runs.
  detail_->OnNewRecord = [&](TSDBDataSetBase& ds) {
    ++new_records;
    mid_seen = ds.FieldByName("MID").AsInteger();  // already filled
  };
  detail_->Append();
  detail_->FieldByName("LINE").SetAsInteger(1);
  detail_->FieldByName("NAME").SetAsString("2.1");
  detail_->Post();
  EXPECT_EQ(new_records, 1);
  EXPECT_EQ(mid_seen, 2);
  // Insert is checked as well as Append: MID is not set by the test in either case, so without the
  // master's key the row would not show under ID 2.
  detail_->Insert();
  detail_->FieldByName("LINE").SetAsInteger(2);
  detail_->FieldByName("NAME").SetAsString("2.2");
  detail_->Post();
  EXPECT_EQ(new_records, 2);
  EXPECT_EQ(Names(*detail_), "2.1 2.2");
  // Moving away and back reads the detail again, so the new rows are shown to be stored under
  // master 2.
  master_->First();
  EXPECT_EQ(Names(*detail_), "1.1 1.2");
  master_->Next();
  EXPECT_EQ(Names(*detail_), "2.1 2.2");
}

TEST_F(MasterDetailTest, AMasterMovingPostsTheDetailsPendingChange) {
  Link();
  detail_->Edit();
  detail_->FieldByName("NAME").SetAsString("1.1 new");
  // The detail is still in edit state when its range is about to change; the move has to store the
  // change first, or it would be lost with the record.
  master_->Next();
  EXPECT_EQ(detail_->State(), State::dsBrowse);
  master_->First();
  // Two rows, not three: the first is now named "1.1 new".
  EXPECT_EQ(Names(*detail_), "1.1 new 1.2");
}

TEST_F(MasterDetailTest, CircularLinksAndMasterFieldsBeyondTheKeyAreRefused) {
  Link();
  // A source over the detail makes both loops possible: the master following its own detail, and
  // the detail following itself.
  TSDBDataSource& detail_source = window_.Create<TSDBDataSource>();
  detail_source.SetDataSet(detail_);
  EXPECT_EQ(DatabaseErrorOf([&] { master_->SetMasterSource(&detail_source); }),
            "Master: Circular datalinks are not allowed");
  EXPECT_EQ(DatabaseErrorOf([&] { detail_->SetMasterSource(&detail_source); }),
            "Detail: Circular datalinks are not allowed");
  EXPECT_EQ(master_->MasterSource(), nullptr);
  // Three master fields for an index of two key fields.
  EXPECT_EQ(DatabaseErrorOf([&] { detail_->SetMasterFields("ID;ID;ID"); }),
            "Detail: Field index out of range");
  // A detail whose declared fields leave out the key field the master value goes to.
  TSDBTable& narrow = Named("Narrow", "D");
  // Declaring one field leaves the component with LINE alone, though the table's index begins with
  // MID.
  narrow.AddField("LINE", TFieldType::ftInteger);
  narrow.SetIndexName("BYMASTER");
  narrow.SetMasterSource(source_);
  narrow.SetMasterFields("ID");
  EXPECT_EQ(DatabaseErrorOf([&] { narrow.Open(); }), "Narrow: Cannot access index field 'MID'");
  EXPECT_FALSE(narrow.Active());
}

// --- Existence -------------------------------------------------------------------------------

TEST_F(TableTest, ExistsIsFalseWithoutAUsableDatabase) {
  // Made directly in the window so that DatabaseName starts out empty.
  TSDBTable& t = window_.Create<TSDBTable>();
  t.SetTableName("T");
  EXPECT_FALSE(t.Exists());  // no DatabaseName
  t.SetDatabaseName("nowhere");  // no component, no file
  EXPECT_FALSE(t.Exists());
  EXPECT_EQ(t.Database(), nullptr);
  t.SetDatabaseName("MEMORY");
  // False for another reason than above: the database can be reached now, but holds no table T
  // until the next line makes one.
  EXPECT_FALSE(t.Exists());
  MakeNamesTable("T");
  EXPECT_TRUE(t.Exists());
  EXPECT_EQ(t.Database(), nullptr);  // asked, and given back
  // Turning the table temporary changes DatabaseName to TEMP, and the T made in MEMORY is not
  // found there.
  t.SetTemporary(true);
  EXPECT_EQ(t.DatabaseName(), "TEMP");
  EXPECT_FALSE(t.Exists());
}

}  // namespace
}  // namespace sdb
