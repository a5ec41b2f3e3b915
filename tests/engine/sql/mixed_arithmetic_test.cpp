// Labels: sqlexpr values
// Arithmetic and comparisons between columns of different number types give one answer
// whichever operand comes first: money against every integer type stays money (2.675 times 3
// is 8.025, never the money cut to a whole number first), and a signed against an unsigned
// integer is worked in a signed type that holds both (-3 times 5 is -15, never a wrapped
// WORD).  Each case runs on a MEMORY table and on a table of a database file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

enum class Kind { kMemory, kDisk };

class MixedArithmeticTest : public SqlFixture, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    if (GetParam() == Kind::kDisk) {
      TSDBDatabase& db = UseDiskDatabase(folder_ / "mixed.sdb");
      db.CreateDatabase();
      db.Open();
    }
  }

  // The values of the one row of `sql` joined by "|", or "error: " and the error's text.
  std::string Row(const std::string& sql) {
    Rows rows;
    const std::string error = MessageOf([&] { rows = Run(sql); });
    if (!error.empty()) return "error: " + error;
    EXPECT_EQ(rows.rows.size(), 1u) << sql;
    return rows.rows.empty() ? "" : rows.rows.front();
  }
  // The field types of the last result's columns.
  std::vector<TFieldType> ResultTypes() {
    std::vector<TFieldType> types;
    TSDBTable& table = *processor_->Command(processor_->CommandCount() - 1)->GetResultTable();
    for (int32_t i = 0; i < table.FieldCount(); ++i) types.push_back(table.Fields(i).DataType());
    return types;
  }

  platform::ScratchFolder folder_;
};

TEST_P(MixedArithmeticTest, MoneyWithEveryIntegerTypeIsMoneyInEitherOrder) {
  Text(
      "create table m (c money, n1 shortint, n2 smallint, n3 integer, n4 largeint, n5 byte, "
      "n6 word, n7 cardinal)");
  Text("insert into m values (2.675, 3, 3, 3, 3, 3, 3, 3)");
  struct Case {
    const char* op;
    const char* money_first;    // c op n
    const char* integer_first;  // n op c
  };
  const Case cases[] = {
      {"+", "5.675", "5.675"},
      {"-", "-0.325", "0.325"},
      {"*", "8.025", "8.025"},
      {"/", "0.891666666666667", "1.1214953271028"},  // money is held as a double
  };
  for (const std::string n : {"n1", "n2", "n3", "n4", "n5", "n6", "n7"}) {
    for (const Case& c : cases) {
      const std::string sql =
          "select c " + std::string(c.op) + " " + n + ", " + n + " " + c.op + " c from m";
      SCOPED_TRACE(sql);
      EXPECT_EQ(Row(sql), std::string(c.money_first) + "|" + c.integer_first);
      EXPECT_EQ(ResultTypes(),
                (std::vector<TFieldType>{TFieldType::ftCurrency, TFieldType::ftCurrency}));
    }
    // Compared as money too: 2.675 lies between 2 and 3 whichever side it stands on.
    const std::string compare = "select count(*) from m where c > " + n + " * 2 / 3 and " + n +
                                " * 2 / 3 < c and c < " + n + " and " + n +
                                " > c and not c = " + n + " and not " + n + " = c";
    EXPECT_EQ(Row(compare), "1") << compare;
  }
}

TEST_P(MixedArithmeticTest, SignedWithUnsignedIntegersIsSignedInEitherOrder) {
  Text("create table u (s1 shortint, s2 smallint, w word, ca cardinal)");
  Text("insert into u values (-3, -3, 5, 5)");
  struct Case {
    const char* expression;  // {s} a signed column holding -3, {u} an unsigned one holding 5
    const char* value;
  };
  const Case cases[] = {
      {"{s} * {u}", "-15"}, {"{u} * {s}", "-15"}, {"{s} + {u}", "2"},  {"{u} + {s}", "2"},
      {"{u} - {s}", "8"},   {"{s} / {u}", "0"},   {"{u} / {s}", "-1"},
  };
  for (const std::string s : {"s1", "s2"}) {
    for (const std::string u : {"w", "ca"}) {
      for (const Case& c : cases) {
        std::string expression = c.expression;
        for (const auto& [marker, column] : {std::pair{"{s}", s}, std::pair{"{u}", u}})
          expression.replace(expression.find(marker), 3, column);
        const std::string sql = "select " + expression + " from u";
        EXPECT_EQ(Row(sql), c.value) << sql;
      }
      // Compared in a signed type: -3 lies below 5 whichever side it stands on.
      const std::string compare = "select count(*) from u where " + s + " < " + u + " and " + u +
                                  " > " + s + " and not " + s + " = " + u + " and not " + u +
                                  " = " + s;
      EXPECT_EQ(Row(compare), "1") << compare;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, MixedArithmeticTest, ::testing::Values(Kind::kMemory, Kind::kDisk),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kMemory ? "Memory" : "File";
                         });

}  // namespace
}  // namespace sdb::sql_test
