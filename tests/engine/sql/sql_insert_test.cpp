// Labels: sqldml
// INSERT over MEMORY tables shaped like the club's sale lines and products: VALUES by position
// and by column list, parameters, NULL, INSERT ... SELECT (of the target table itself too)
// through a working table that never stays in TEMP, and the stock card's working table as the
// application uses it; a statement of many rows that meets a duplicate key stores none of them,
// on MEMORY and on a database file, outside and inside a transaction.  The grammar's errors with
// their places are cases of cases/sql_insert.cases and cases/insert_all_or_nothing.cases.
#include "engine/sql/sql_insert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/sql_select.h"
#include "sql_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

class InsertTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateFilledProducts(2);
  }
  // Runs a statement without a result and answers the rows it affected.
  int64_t Exec(const std::string& sql, const std::function<void(TSDBSQLParams&)>& params = {}) {
    TSDBSQLProcessor& processor = Processor(sql);
    if (params) params(processor.Params());
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
    return processor.RowsAffected();
  }
  std::string Products() { return Text("select * from product order by pro_no"); }
};

TEST_F(InsertTest, ValuesByPositionAndByColumnList) {
  EXPECT_EQ(Exec("insert into product values ('P3', 'Pad', 'B', 7.5, 0, '0')"), 1);
  // Without a column list the first fields take the values; the rest stay NULL.
  EXPECT_EQ(Exec("INSERT INTO product VALUES ('P4', 'Box')"), 1);
  EXPECT_EQ(Exec("insert into product (pro_total, pro_no, pro_sprice) values (5, 'P5', 1.25)"), 1);
  EXPECT_EQ(Products(),
            "P1|Pen|A|10|100|1 P2|Ink|A|25|40|1 P3|Pad|B|7.5|0|0 P4|Box|~|~|~|~ P5|~|~|1.25|5|~");
}

TEST_F(InsertTest, ParametersNullAndAColumnNamedTwice) {
  EXPECT_EQ(Exec("insert into product (pro_no, pro_name, pro_group, pro_name) "
                 "values (:no, :name, NULL, :name)",
                 [](TSDBSQLParams& p) {
                   Param(p, "no", "P7");
                   Param(p, "NAME", "x' , 'y");
                 }),
            1);
  EXPECT_EQ(Text("select pro_no, pro_name, pro_group from product where pro_no = 'P7'"),
            "P7|x' , 'y|~");
}

TEST_F(InsertTest, AFourDigitCodeIsWrittenRightAligned) {
  // The code after "Native error:" takes five places.
  const testing::Raised raised =
      RaisedBy([&] { Processor("insert into product (pro_no, 5) values (1, 2)").ExecuteAndOpen(); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kInsertFieldNameExpected));
  EXPECT_EQ(raised.message,
            "Field name expected, but '5' found at line 1, column 30 - Native error:  2156");
  EXPECT_EQ(Products(), "P1|Pen|A|10|100|1 P2|Ink|A|25|40|1");
}

TEST_F(InsertTest, SelectOfTheTargetTableCopiesTheRowsThatWereThere) {
  CreateTable("log", {{"DOC", AT::kString, 15}, {"QTY", AT::kFloat}});
  EXPECT_EQ(Exec("insert into log select pro_no, pro_total from product"), 2);
  EXPECT_EQ(Exec("insert into log (select * from log)"), 2);
  EXPECT_EQ(Exec("INSERT INTO log SELECT * FROM log"), 4);
  EXPECT_EQ(Exec("insert into log (qty, doc) select pro_sprice, pro_name from product "
                 "where pro_no = 'P2'"),
            1);
  EXPECT_EQ(Text("select doc, count(*), sum(qty) from log group by doc order by doc"),
            "Ink|1|25 P1|4|400 P2|4|160");
}

TEST_F(InsertTest, StockCardWorkingTable) {
  // The stock card report: a MEMORY table dropped (silently when missing), created with an
  // autoincrement column, filled through parameters, read back in insertion order.
  for (int run = 0; run < 2; ++run) {
    Exec("drop table memory stock");
    Exec("create table memory stock (seq autoinc, doc_date date, inv_no varchar(11), "
         "qty_in float, qty_out float, primary key (seq))");
    const char* docs[] = {"PU003000009", "SA001000010", "SA001000004"};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Exec("insert into memory stock (doc_date, inv_no, qty_in, qty_out) "
                     "values (:pDate, :pInv, :pIn, :pOut)",
                     [&](TSDBSQLParams& p) {
                       TSDBSQLParam& date = p.AddParam();
                       date.SetName("pDate");
                       date.SetAsDateNumber(738000 + i);
                       Param(p, "pInv", docs[i]);
                       IntParam(p, "pIn", i == 0 ? 10 : 0);
                       IntParam(p, "pOut", i == 0 ? 0 : i);
                     }),
                1);
    EXPECT_EQ(Text("select seq, inv_no, qty_in, qty_out from memory stock"),
              "1|PU003000009|10|0 2|SA001000010|0|1 3|SA001000004|0|2");
  }
}

// --- All rows or none --------------------------------------------------------------------------

// Where the rows go: the MEMORY database through a database component of its own, or a shared
// database file.
enum class Store { kMemory, kFile };

class InsertAllOrNothingTest : public SqlFixture, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    TSDBDatabase* database = nullptr;
    if (GetParam() == Store::kFile) {
      database = &UseDiskDatabase(folder_ / "insert.sdb");
      database->CreateDatabase();
    } else {
      database = &window_.Create<TSDBDatabase>();
      database->SetDatabaseName("MEMORY");
      query_.database = database;
    }
    database->Open();
    Run("create table d (ID integer, V integer)");
    Run("create unique index KEY1 on d (ID)");
    Run("insert into d values (1, 0); insert into d values (2, 0)");
  }
  std::string Stored() { return Text("select id, v from d order by id"); }

  platform::ScratchFolder folder_;
};

TEST_P(InsertAllOrNothingTest, EveryRowIsStoredAndCounted) {
  TSDBSQLProcessor& processor = Processor("insert into d (id, v) values (5, 1), (6, 2), (7, 3)");
  EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
  EXPECT_EQ(processor.RowsAffected(), 3);
  EXPECT_EQ(Stored(), "1|0 2|0 5|1 6|2 7|3");
}

// A duplicate key (an error the table raises without a native code) in a row after the first:
// the statement fails and none of its rows stays; inside a transaction what the transaction
// stored before it stays for the commit.
TEST_P(InsertAllOrNothingTest, ADuplicateKeyInALaterRowStoresNothing) {
  const char* const statements[] = {
      "insert into d (id, v) values (31, 1), (32, 2), (1, 3)",
      "insert into d (id, v) values (31, 1), (31, 2)",
      "insert into d (id, v) select id + 30, 1 from d union select id, 2 from d",
      "insert into d select id + 30, v from d union all select id + 30, v from d where id = 2",
  };
  for (const bool in_transaction : {false, true})
    for (const char* sql : statements) {
      SCOPED_TRACE(std::string(in_transaction ? "in a transaction: " : "") + sql);
      if (in_transaction) Run("start transaction; insert into d values (3, 0)");
      EXPECT_NE(MessageOf([&] { Run(sql); }).find("Duplicate found"), std::string::npos);
      if (in_transaction) Run("commit");
      EXPECT_EQ(Stored(), in_transaction ? "1|0 2|0 3|0" : "1|0 2|0");
      Run("delete from d where id = 3");
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, InsertAllOrNothingTest,
                         ::testing::Values(Store::kMemory, Store::kFile),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return info.param == Store::kMemory ? "Memory" : "File";
                         });

}  // namespace
}  // namespace sdb::sql_test
