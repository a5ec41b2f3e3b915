// Labels: sqlddl
// The table and index definitions from SQL over MEMORY tables: column definitions (types,
// sizes, AUTOINC widths and options, DEFAULT with a sign, BLOB options, index clauses and their
// names) and their errors, CREATE, ALTER (its wrapped errors quoting the inner message and
// code), DROP, TRUNCATE, RENAME, CREATE and DROP INDEX.  The errors of statements run over a
// table are cases of cases/sql_ddl.cases.
#include "engine/sql/sql_ddl_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/adv_field_defs.h"
#include "engine/access/adv_index_defs.h"
#include "engine/sql/sql_ddl_index.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

// A value of a definition: NULL, a quoted text, or the number as text.
std::string ValueText(const TSDBVariant& value) {
  if (value.IsNull()) return "NULL";
  if (value.IsString()) return "'" + value.GetAsString() + "'";
  return value.GetAsString();
}

// A parsed column: name, SQL type, size, then the attributes that were given.
std::string Describe(const TSQLFieldDef& c) {
  std::string text = c.Name + " " + std::string(AdvancedFieldTypeName(c.Type));
  if (c.Size != 0) text += "(" + std::to_string(c.Size) + ")";
  if (c.IfNotExists) text += " ifnotexists";
  if (c.NullabilityGiven) text += c.NotNull ? " notnull" : " null";
  if (c.DefaultGiven) text += " default=" + ValueText(c.Default);
  if (c.MinCheckGiven) text += " min=" + ValueText(c.MinCheck);
  if (c.MaxCheckGiven) text += " max=" + ValueText(c.MaxCheck);
  if (c.IncrementGiven) text += " inc=" + std::to_string(c.Increment);
  if (c.InitialValueGiven) text += " init=" + std::to_string(c.InitialValue);
  if (c.AutoincMinGiven) text += " amin=" + std::to_string(c.AutoincMin);
  if (c.AutoincMaxGiven) text += " amax=" + std::to_string(c.AutoincMax);
  if (c.CycledGiven) text += c.Cycled ? " cycled" : " nocycled";
  if (c.BlobBlockSizeGiven) text += " block=" + std::to_string(c.BlobBlockSize);
  if (c.CompressionModeGiven) text += " mode=" + std::to_string(c.CompressionMode);
  if (c.CompressionAlgorithmGiven)
    text += " alg=" + std::to_string(static_cast<int>(c.CompressionAlgorithm));
  return text;
}

// An index of a table: name, fields, options byte, descending and case-insensitive fields.
std::string Describe(const TSDBAdvIndexDef& index) {
  std::string text = index.Name + "(" + index.Fields + ")" +
                     std::to_string(static_cast<int>(index.Options.Byte()));
  if (!index.DescFields.empty()) text += " desc " + index.DescFields;
  if (!index.CaseInsFields.empty()) text += " nocase " + index.CaseInsFields;
  return text;
}

class DdlTest : public SqlFixture {
 protected:
  // The first command of `sql`, parsed (not run).
  struct Parsed {
    explicit Parsed(const std::string& sql) : lexer(sql, nullptr) {
      lexer.NextCommand();
      command = TSDBSQLProcessor::ParseCommand(lexer, nullptr);
    }
    template <class T>
    T& As() const {
      return dynamic_cast<T&>(*command);
    }
    TSDBLexer lexer;
    std::unique_ptr<TSDBSQLCommand> command;
  };

  int64_t Exec(const std::string& sql) {
    TSDBSQLProcessor& processor = Processor(sql);
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
    return processor.RowsAffected();
  }
  // The columns ("NAME TYPE(size)") and indexes of MEMORY table `name`.
  std::string Structure(const std::string& name) {
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName(name);
    table.Open();
    table.UpdateIndexDefs();
    std::vector<std::string> parts;
    for (int32_t i = 0; i < table.AdvFieldDefs().Count(); ++i) {
      const TSDBAdvFieldDef& def = *table.AdvFieldDefs().GetItem(i);
      std::string text = def.Name + " " + std::string(AdvancedFieldTypeName(def.DataType));
      if (def.Size != 0) text += "(" + std::to_string(def.Size) + ")";
      parts.push_back(text);
    }
    // The working indexes of queries still open are no part of the structure.
    for (int32_t i = 0; i < table.AdvIndexDefs().Count(); ++i)
      if (table.AdvIndexDefs().GetItem(i)->Name.find("TEMPORARY") == std::string::npos)
        parts.push_back(Describe(*table.AdvIndexDefs().GetItem(i)));
    table.Close();
    return Joined(parts, ", ");
  }
  std::string MemoryTables() {
    std::vector<std::string> names;
    keeper_.ListTables(names);
    return Joined(names);
  }
  std::string Products() { return Text("select * from product order by pro_no"); }
};

// --- Column definitions ------------------------------------------------------------------------

TEST_F(DdlTest, ColumnDefinitionsTakeEveryGivenAttribute) {
  struct Case {
    std::string columns;
    std::string expected;  // the columns described, joined by " | "
  };
  const std::vector<Case> cases = {
      {"id autoinc, name varchar(30) not null default 'x', note memo null",
       "id AUTOINC | name STRING(30) notnull default='x' | note MEMO null"},
      // A sign and a number are one value.
      {"a integer default -1, b float default +2.5, c integer default 7, d char(1) default null",
       "a INTEGER default=-1 | b FLOAT default=2.5 | c INTEGER default=7 | d CHAR(1) default=NULL"},
      {"q integer minvalue 0 maxvalue 10, r integer nominvalue nomaxvalue",
       "q INTEGER min=0 max=10 | r INTEGER min=NULL max=NULL"},
      {"a autoinc(smallint, increment 2, initialvalue 10, cycled)",
       "a AUTOINCSMALLINT inc=2 init=10 cycled"},
      {"a autoinc(largeint) , b autoinc(byte), c autoinc(autoincword nocycled)",
       "a AUTOINCLARGEINT | b AUTOINCBYTE | c AUTOINCWORD nocycled"},
      {"a autoincinteger(minvalue 5 maxvalue 99 nominvalue)", "a AUTOINCINTEGER amin=0 amax=99"},
      {"a autoinc(nomaxvalue)", "a AUTOINC amax=9223372036854775807"},
      {"b blob blobblocksize 4096 blobcompressionmode 9 blobcompressionalgorithm zlib",
       "b BLOB block=4096 mode=9 alg=1"},
      // An algorithm the engine does not know gives none; unknown words are skipped.
      {"b blob blobcompressionalgorithm lzma, c guid(38) collate thai",
       "b BLOB alg=0 | c GUID(38)"},
      {"if not exists a integer, [b c] char(2)", "a INTEGER ifnotexists | b c CHAR(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    Parsed parsed("create table t (" + c.columns + ")");
    const TSQLFieldDefs& defs = parsed.As<TSDBDDLCreateTable>().FieldDefs();
    std::vector<std::string> described;
    for (int32_t i = 0; i < defs.GetCount(); ++i) described.push_back(Describe(defs.GetItem(i)));
    EXPECT_EQ(Joined(described, " | "), c.expected);
  }
  // DEFAULT -1 is a number, not the text "-".
  Parsed parsed("create table t (a integer default -1)");
  const TSDBVariant& value = parsed.As<TSDBDDLCreateTable>().FieldDefs().GetItem(0).Default;
  EXPECT_FALSE(value.IsString());
  EXPECT_EQ(value.GetAsLargeInt(), -1);
}

TEST_F(DdlTest, IndexClausesAndTheirNames) {
  Exec("create table memory stock (id autoinc, code char(5) unique, a integer, b varchar(9), "
       "primary key (id), index (a, b desc nocase), unique index byb (b case asc, a desc))");
  EXPECT_EQ(Structure("stock"),
            "id AUTOINC, code CHAR(5), a INTEGER, b STRING(9), C_Unique$code(code)2, "
            "C_PK$id(id)1, i$a$b(a;b)0 desc b nocase b, byb(b;a)2 desc a");
  Exec("create table t2 (id integer primary key, n integer, primary key pk (n))");
  EXPECT_EQ(Structure("t2"), "id INTEGER, n INTEGER, C_PK$id(id)1, pk(n)1");
}

TEST_F(DdlTest, AFourDigitCodeIsWrittenRightAligned) {
  // The code after "Native error:" takes five places.
  const testing::Raised raised = RaisedBy([&] { Parsed parsed("create table t (a integer not 5)"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kNotNullExpected));
  EXPECT_EQ(raised.message,
            "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31 - Native error:  2011");
}

// --- CREATE TABLE --------------------------------------------------------------------------------

TEST_F(DdlTest, CreateTable) {
  EXPECT_EQ(Exec("create table t (a integer, b varchar(4))"), 0);
  EXPECT_EQ(Structure("t"), "a INTEGER, b STRING(4)");
  Exec("insert into t values (1, 'x')");
  EXPECT_EQ(Exec("create table if not exists t (c integer)"), 0);
  EXPECT_EQ(Structure("t"), "a INTEGER, b STRING(4)");
  EXPECT_EQ(Text("select * from t"), "1|x");
  EXPECT_EQ(MemoryTables(), "t");
}

// --- ALTER TABLE ---------------------------------------------------------------------------------

TEST_F(DdlTest, AlterParsesOneActionAndSkipsOnlyAParenthesisOrColumn) {
  struct Case {
    std::string sql;
    TSDBAlterAction action;
    std::string names;  // dropped columns, or old>new
  };
  const std::vector<Case> cases = {
      {"alter table t drop (a, b)", TSDBAlterAction::kDrop, "a b"},
      {"alter table t drop column a", TSDBAlterAction::kDrop, "a"},
      // No name is swallowed: a stays the dropped column and b is left unread.
      {"alter table t drop a b", TSDBAlterAction::kDrop, "a"},
      {"alter table t rename a to b", TSDBAlterAction::kRenameColumn, "a>b"},
      {"alter table t rename column a to b", TSDBAlterAction::kRenameColumn, "a>b"},
      {"alter table t rename to u", TSDBAlterAction::kRenameTable, ">u"},
      {"alter table t add (c integer)", TSDBAlterAction::kAdd, ""},
      {"alter table t modify (c float)", TSDBAlterAction::kModify, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Parsed parsed(c.sql);
    const auto& alter = parsed.As<TSDBDDLAlterTable>();
    EXPECT_EQ(alter.Action(), c.action);
    if (c.action == TSDBAlterAction::kDrop) {
      EXPECT_EQ(Joined(alter.DroppedColumns()), c.names);
    }
    if (c.action == TSDBAlterAction::kRenameColumn || c.action == TSDBAlterAction::kRenameTable) {
      EXPECT_EQ(alter.OldColumnName() + ">" + alter.NewColumnName() + alter.NewTableName(),
                c.names);
    }
  }
}

TEST_F(DdlTest, AlterRenamesColumnsAndTables) {
  CreateFilledProducts(3);
  Exec("alter table product rename pro_total to pro_stock");
  EXPECT_EQ(Text("select pro_no, pro_stock from product order by pro_no"), "P1|100 P2|40 P3|0");
  Exec("alter table product rename to goods");
  Exec("rename table goods to stock_items");
  Exec("rename stock_items to product");
  EXPECT_EQ(MemoryTables(), "product");
  EXPECT_EQ(Text("select pro_no, pro_stock from product order by pro_no"), "P1|100 P2|40 P3|0");
  // The table component's failure comes quoted in the alter error.
  const testing::Raised raised = RaisedBy([&] { Exec("alter table missing rename to other"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kAlterTableError));
  EXPECT_EQ(raised.message.rfind("Error altering table: '", 0), 0u) << raised.message;
}

TEST_F(DdlTest, AddDropAndModifyRestructureAFilledTable) {
  CreateFilledProducts(3);
  Exec("alter table product add (pro_unit varchar(10))");
  const std::string added = Structure("product");
  EXPECT_EQ(added, "PRO_NO STRING(15), PRO_NAME STRING(50), PRO_GROUP STRING(5), PRO_SPRICE FLOAT, "
            "PRO_TOTAL FLOAT, CUT_STOCK STRING(1), pro_unit STRING(10), KEY1(PRO_NO)2");
  EXPECT_EQ(Products(), "P1|Pen|A|10|100|1|~ P2|Ink|A|25|40|1|~ P3|Pad|B|7.5|0|0|~");
  // A column the table has already: nothing to do.
  Exec("alter table product add (if not exists pro_name varchar(9))");
  EXPECT_EQ(Structure("product"), added);
  Exec("alter table product drop (pro_group, cut_stock)");
  Exec("alter table product drop column pro_unit");
  EXPECT_EQ(Structure("product"), "PRO_NO STRING(15), PRO_NAME STRING(50), PRO_SPRICE FLOAT, PRO_TOTAL FLOAT, KEY1(PRO_NO)2");
  EXPECT_EQ(Products(), "P1|Pen|10|100 P2|Ink|25|40 P3|Pad|7.5|0");
  Exec("alter table product modify (pro_name varchar(80))");
  EXPECT_EQ(Structure("product"), "PRO_NO STRING(15), PRO_NAME STRING(80), PRO_SPRICE FLOAT, PRO_TOTAL FLOAT, KEY1(PRO_NO)2");
  EXPECT_EQ(Products(), "P1|Pen|10|100 P2|Ink|25|40 P3|Pad|7.5|0");
  EXPECT_EQ(MemoryTables(), "product");
}

TEST_F(DdlTest, AFailingRestructureLeavesTableAndRowsAsTheyWere) {
  CreateFilledProducts(3);
  const std::string before = Structure("product");
  // A NOT NULL column without a default cannot be given to the filled rows.
  const testing::Raised raised =
      RaisedBy([&] { Exec("alter table product add (pro_code integer not null)"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kAlterTableError));
  EXPECT_EQ(raised.message.rfind("Error altering table: 'Restructure table error: 'Engine Error # -8 ",
                                 0),
            0u)
      << raised.message;
  EXPECT_NE(raised.message.find("Value in field 'pro_code' cannot be null - Native error: 30026"),
            std::string::npos)
      << raised.message;
  EXPECT_EQ(Structure("product"), before);
  EXPECT_EQ(Products(), "P1|Pen|A|10|100|1 P2|Ink|A|25|40|1 P3|Pad|B|7.5|0|0");
  EXPECT_EQ(MemoryTables(), "product");
}

// --- DROP, TRUNCATE --------------------------------------------------------------------------------

TEST_F(DdlTest, DropAndTruncate) {
  CreateFilledProducts(3);
  EXPECT_EQ(Exec("truncate product"), 0);
  EXPECT_EQ(Products(), "");
  Fill("product", {{"P9", "Cup", "C", 1.0, 1.0, "1"}});
  Exec("truncate table product");
  EXPECT_EQ(Products(), "");
  // Missing tables are no error.
  Exec("truncate table missing");
  Exec("drop table missing");
  Exec("drop table if exists missing");
  Exec("drop table memory product");
  EXPECT_EQ(MemoryTables(), "");
}

// --- CREATE and DROP INDEX ---------------------------------------------------------------------

TEST_F(DdlTest, CreateAndDropIndex) {
  CreateTable("t", {{"A", AT::kInteger}, {"B", AT::kString, 10}});
  Fill("t", {{1, "x"}, {2, "y"}, {3, "Y"}});
  Exec("create unique index ix on t (A desc, B nocase)");
  Exec("create index byb on t (B nocase desc asc, password 'secret')");
  EXPECT_EQ(Structure("t"), "A INTEGER, B STRING(10), ix(A;B)2 desc A nocase B, byb(B)0 nocase B");
  // A unique index over keys the rows hold twice is refused, and the table keeps the indexes it
  // had; "y" and "Y" are one key only without case.
  const testing::Raised raised = RaisedBy([&] { Exec("create unique index byb2 on t (B nocase)"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kUniqueDuplicate));
  EXPECT_EQ(raised.message,
            "Constraint unique 'byb2' violated. Duplicate found. - Native error: 30320");
  EXPECT_EQ(Structure("t"), "A INTEGER, B STRING(10), ix(A;B)2 desc A nocase B, byb(B)0 nocase B");
  Exec("create unique index byb3 on t (B)");
  Exec("drop index t.byb3");
  Exec("drop index t.byb");
  Exec("drop index t.ix password 'secret'");
  EXPECT_EQ(Structure("t"), "A INTEGER, B STRING(10)");
  EXPECT_EQ(Text("select a, b from t order by a"), "1|x 2|y 3|Y");

  EXPECT_EQ(Structure("t"), "A INTEGER, B STRING(10)");
}

}  // namespace
}  // namespace sdb::sql_test
