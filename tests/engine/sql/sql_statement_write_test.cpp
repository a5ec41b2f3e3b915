// Labels: sqldml
// AssignValueToField over a MEMORY table with a column of each kind the statements store into:
// a value of one type stored into a field of another (dates and times, MEMO with Thai text,
// BLOB bytes with zeros inside, LARGEINT beyond 32 bits, CURRENCY), NULL clearing, an empty MEMO
// stored as NULL, and a missing value refused.  And INSERT storing through it from SQL.
#include "engine/sql/sql_statement_write.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/field.h"
#include "engine/access/value.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class AssignValueTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateTable("kinds", {{"D", AT::kDate},
                          {"T", AT::kTime},
                          {"DT", AT::kTimeStamp},
                          {"M", AT::kMemo},
                          {"B", AT::kBlob},
                          {"L", AT::kLargeInt},
                          {"C", AT::kCurrency},
                          {"I", AT::kInteger},
                          {"S", AT::kString, 20}});
    table_ = std::make_unique<TSDBTable>(nullptr);
    table_->SetDatabaseName("MEMORY");
    table_->SetTableName("kinds");
    table_->Open();
  }
  void TearDown() override {
    table_.reset();
    SqlFixture::TearDown();
  }
  // Appends a row whose field `name` gets the value `set` makes, and answers that field of the
  // stored row.
  TSDBField& Stored(const char* name, const std::function<void(TSDBVariant&)>& set) {
    TSDBVariant value;
    set(value);
    table_->Append();
    AssignValueToField(&value, table_->FieldByName(name));
    table_->Post();
    table_->Last();
    return table_->FieldByName(name);
  }
  std::unique_ptr<TSDBTable> table_;
};

TEST_F(AssignValueTest, EachFieldKindTakesTheValueByItsOwnType) {
  // 2025-03-14 18:30 as a platform date-time.
  const double moment = 45730.0 + 18.5 / 24;
  EXPECT_DOUBLE_EQ(Stored("D", ([&](TSDBVariant& v) { v.SetAsDateTime(moment); })).AsDateTime(),
                   45730.0);
  EXPECT_DOUBLE_EQ(Stored("T", ([&](TSDBVariant& v) { v.SetAsDateTime(moment); })).AsDateTime(),
                   18.5 / 24);
  EXPECT_DOUBLE_EQ(Stored("DT", ([&](TSDBVariant& v) { v.SetAsDateTime(moment); })).AsDateTime(),
                   moment);
  EXPECT_DOUBLE_EQ(Stored("DT", ([](TSDBVariant& v) { v.SetAsDateNumber(739324); })).AsDateTime(),
                   45730.0);
  // Thai text in code page 874 ("สมาชิก", member) and a text with a stored terminator.
  const std::string thai = "\xca\xc1\xd2\xaa\xd4\xa1";
  EXPECT_EQ(Stored("M", ([&](TSDBVariant& v) { v.SetAsString(thai); })).AsString(), thai);
  EXPECT_EQ(Stored("M", ([&](TSDBVariant& v) {
                      v.SetTypedValue("abc\0", 4, TSDBBaseFieldType::kMemo);
                    })).AsString(),
            "abc");
  const std::string bytes("\x01\x00\x02\xff", 4);
  EXPECT_EQ(Stored("B", ([&](TSDBVariant& v) {
                      v.SetTypedValue(bytes.data(), 4, TSDBBaseFieldType::kBlob);
                    })).AsString(),
            bytes);
  EXPECT_EQ(Stored("B", ([&](TSDBVariant& v) { v.SetAsString(thai); })).AsString(), thai);
  EXPECT_EQ(Stored("L", ([](TSDBVariant& v) { v.SetAsString("9000000000"); })).AsLargeInt(),
            9000000000);
  EXPECT_DOUBLE_EQ(Stored("C", ([](TSDBVariant& v) { v.SetAsDouble(12.34); })).AsCurrency(),
                   12.34);
  EXPECT_DOUBLE_EQ(Stored("C", ([](TSDBVariant& v) { v.SetAsCurrency(-0.5); })).AsCurrency(),
                   -0.5);
  EXPECT_EQ(Stored("I", ([](TSDBVariant& v) { v.SetAsString("42"); })).AsInteger(), 42);
  EXPECT_EQ(Stored("S", ([](TSDBVariant& v) { v.SetAsLargeInt(-7); })).AsString(), "-7");
}

TEST_F(AssignValueTest, NullClearsAnEmptyMemoIsNullAndNoValueIsRefused) {
  table_->Append();
  table_->FieldByName("S").SetAsString("x");
  const TSDBVariant null_value;
  AssignValueToField(&null_value, table_->FieldByName("S"));
  EXPECT_TRUE(table_->FieldByName("S").IsNull());
  TSDBVariant only_terminator;
  only_terminator.SetTypedValue("\0", 1, TSDBBaseFieldType::kMemo);
  table_->FieldByName("M").SetAsString("x");
  AssignValueToField(&only_terminator, table_->FieldByName("M"));
  table_->FieldByName("I").SetAsInteger(1);
  const testing::Raised raised =
      RaisedBy([&] { AssignValueToField(nullptr, table_->FieldByName("I")); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kAssignValueNull));
  EXPECT_EQ(raised.message, "Value is Null - Native error: 30359");
  table_->Post();
  EXPECT_EQ(Text("select i, s, m from kinds"), "1|~|~");
}

TEST_F(AssignValueTest, InsertStoresThroughIt) {
  table_->Close();
  TSDBSQLProcessor& processor =
      Processor("insert into kinds (d, t, m, l, c, s) values (:d, :t, :m, :l, 12.5, :m)");
  TSDBSQLParam& date = processor.Params().AddParam();
  date.SetName("d");
  date.SetAsDateNumber(739324);
  TSDBSQLParam& time = processor.Params().AddParam();
  time.SetName("t");
  time.SetAsString("18:30:00");
  Param(processor.Params(), "m", "\xca\xc1\xd2\xaa\xd4\xa1");
  TSDBSQLParam& large = processor.Params().AddParam();
  large.SetName("l");
  large.SetAsString("9000000000");
  processor.ExecuteAndOpen();
  EXPECT_EQ(processor.RowsAffected(), 1);
  EXPECT_EQ(Text("select m, l, c, s from kinds"),
            "\xca\xc1\xd2\xaa\xd4\xa1|9000000000|12.5|\xca\xc1\xd2\xaa\xd4\xa1");
  table_->Open();
  table_->First();
  EXPECT_DOUBLE_EQ(table_->FieldByName("D").AsDateTime(), 45730.0);
  EXPECT_DOUBLE_EQ(table_->FieldByName("T").AsDateTime(), 18.5 / 24);
}

TEST_F(AssignValueTest, UpdateClearsAMemoThatHeldAValue) {
  table_->Close();
  TSDBSQLProcessor& insert = Processor("insert into kinds (i, m, b) values (1, 'note', 'bytes')");
  insert.ExecuteAndOpen();
  EXPECT_EQ(Text("select i, m, b from kinds"), "1|note|bytes");
  Processor("update kinds set m = null, b = null").ExecuteAndOpen();
  EXPECT_EQ(Text("select i, m, b from kinds"), "1|~|~");
  Processor("update kinds set m = 'again'").ExecuteAndOpen();
  EXPECT_EQ(Text("select i, m, b from kinds"), "1|again|~");
}

TEST_F(AssignValueTest, AParameterGivenWithoutAValueStoresNull) {
  // Every parsed value has an expression, so none evaluates to nothing (the undefined-value
  // error stays for a value without one); a parameter without a value is NULL.
  table_->Close();
  TSDBSQLProcessor& processor = Processor("insert into kinds (i, s) values (1, :unset)");
  processor.Params().AddParam().SetName("unset");
  processor.ExecuteAndOpen();
  EXPECT_EQ(processor.RowsAffected(), 1);
  EXPECT_EQ(Text("select i, s from kinds"), "1|~");
}

// A text or a double is stored into a field of a kind without a conversion of its own above
// (texts, numbers other than INTEGER and LARGEINT, logicals) as the field takes that value given
// directly (TSDBField::SetValue): the same text, number, NULL, truncation or refusal.
TEST_F(AssignValueTest, ATextOrADoubleIsStoredAsTheFieldTakesIt) {
  table_.reset();
  CreateTable("given", {{"S", AT::kString, 4},
                        {"W", AT::kWideString, 6},
                        {"F", AT::kFloat},
                        {"SI", AT::kSmallInt},
                        {"C", AT::kCurrency},
                        {"B", AT::kLogical}});
  TSDBTable table(nullptr);
  table.SetDatabaseName("MEMORY");
  table.SetTableName("given");
  table.Open();
  // The field `name` of a new row as `store` left it (or the error it raised), the row posted.
  auto outcome = [&](const std::string& name, const std::function<void(TSDBField&)>& store) {
    table.Append();
    TSDBField& field = table.FieldByName(name);
    try {
      store(field);
    } catch (const std::exception& e) {
      table.Cancel();
      return std::string("error ") + e.what();
    }
    table.Post();
    table.Last();
    TSDBField& stored = table.FieldByName(name);
    return stored.IsNull() ? std::string("~") : stored.AsString();
  };
  struct Value {
    const char* what;
    std::function<void(TSDBVariant&)> set;
    TSDBValue plain;
  };
  const std::string thai = "\xca\xc1\xd2\xaa\xd4\xa1";
  const std::vector<Value> values = {
      {"text 12", [](TSDBVariant& v) { v.SetAsString("12"); }, TSDBValue("12")},
      {"text 1.5", [](TSDBVariant& v) { v.SetAsString("1.5"); }, TSDBValue("1.5")},
      {"text -7", [](TSDBVariant& v) { v.SetAsString("-7"); }, TSDBValue("-7")},
      {"long text", [](TSDBVariant& v) { v.SetAsString("abcdefgh"); }, TSDBValue("abcdefgh")},
      {"Thai text", [&](TSDBVariant& v) { v.SetAsString(thai); }, TSDBValue(thai)},
      {"empty text", [](TSDBVariant& v) { v.SetAsString(""); }, TSDBValue("")},
      {"text TRUE", [](TSDBVariant& v) { v.SetAsString("TRUE"); }, TSDBValue("TRUE")},
      {"a character", [](TSDBVariant& v) { v.SetTypedValue("7", 1, TSDBBaseFieldType::kChar); },
       TSDBValue("7")},
      {"double 2.75", [](TSDBVariant& v) { v.SetAsDouble(2.75); }, TSDBValue(2.75)},
      {"double -3", [](TSDBVariant& v) { v.SetAsDouble(-3.0); }, TSDBValue(-3.0)},
      {"double 1e10", [](TSDBVariant& v) { v.SetAsDouble(1e10); }, TSDBValue(1e10)},
      {"double 0.1", [](TSDBVariant& v) { v.SetAsDouble(0.1); }, TSDBValue(0.1)},
  };
  for (const char* column : {"S", "W", "F", "SI", "C", "B"}) {
    for (const Value& value : values) {
      SCOPED_TRACE(std::string(column) + " <- " + value.what);
      const std::string expected =
          outcome(column, [&](TSDBField& field) { field.SetValue(value.plain); });
      const std::string assigned = outcome(column, [&](TSDBField& field) {
        TSDBVariant given;
        value.set(given);
        AssignValueToField(&given, field);
      });
      EXPECT_EQ(assigned, expected);
    }
  }
  table.Close();
}

}  // namespace
}  // namespace sdb::sql_test
