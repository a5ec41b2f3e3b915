// Labels: sqlselect
// Aggregates without GROUP BY over a whole disk table are folded from its record pages (no
// cursor move per row, sums in native numbers).  Every result must be the one the row-by-row
// walk gives: the same type, the same bits of every total (sums of SINGLE, FLOAT and MONEY are
// rounded as the typed addition rounds them), the same NULLs and counts, and the same error
// where a total overflows.  A condition that every row passes sends the same statement down the
// walk, which is the reference here; integer totals are also checked against the test's own.
#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

// Every numeric type, and a text and a logical for COUNT, MIN and MAX.
const std::vector<Column> kColumns = {
    {"ID", AT::kInteger},   {"SH", AT::kShortInt},  {"SI", AT::kSmallInt}, {"I", AT::kInteger},
    {"L", AT::kLargeInt},   {"B", AT::kByte},       {"W", AT::kWord},      {"C", AT::kCardinal},
    {"S", AT::kSingle},     {"F", AT::kFloat},      {"X", AT::kExtended},  {"M", AT::kCurrency},
    {"T", AT::kString, 12}, {"G", AT::kLogical},
};
const std::vector<std::string> kNumeric = {"SH", "SI", "I", "L", "B", "W", "C", "S", "F", "X", "M"};

// The fold's result and the walk's must be equal to the bit; a row shows each value with its
// field type, a real number in hexadecimal.
class AggregateFoldTest : public SqlFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    InstallLocalEngines();
    testing::CreateDiskDatabase(path_, 4);
    UseDiskDatabase(path_).MultiUser = GetParam();
    TSDBTable table(&window_);
    table.SetDatabaseName("club");
    table.SetTableName("T");
    for (const Column& column : kColumns) {
      TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
      def->Name = column.name;
      def->DataType = column.type;
      def->Size = column.size;
    }
    table.CreateTable();
  }

  void Append(const std::vector<TSDBValues>& rows) {
    TSDBTable table(&window_);
    table.SetDatabaseName("club");
    table.SetTableName("T");
    table.Open();
    for (const TSDBValues& row : rows) table.AppendRecord(row);
    table.Close();
  }

  // The result of `sql` with every value shown exactly, or the error it raised.
  std::string Exact(const std::string& sql) {
    std::string text;
    try {
      TSDBSQLProcessor& processor = Processor(sql);
      if (processor.ExecuteAndOpen() == nullptr) return "no result";
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      for (table.First(); !table.Eof(); table.Next()) {
        for (int32_t i = 0; i < table.FieldCount(); ++i) {
          const TSDBField& field = table.Fields(i);
          const int type = static_cast<int>(field.DataType());
          std::string value = "~";
          const bool real = field.DataType() == TFieldType::ftFloat ||
                            field.DataType() == TFieldType::ftCurrency ||
                            field.DataType() == TFieldType::ftBCD;
          if (!field.IsNull() && real) {
            char bits[64];
            std::snprintf(bits, sizeof bits, "%a", field.AsFloat());
            value = bits;
          } else if (!field.IsNull()) {
            value = field.AsString();
          }
          text += std::to_string(type) + ":" + value + "|";
        }
        text += "\n";
      }
    } catch (const std::exception& e) {
      text = std::string("error: ") + e.what();
    }
    processor_.reset();
    return text;
  }

  // Runs `aggregates` over the whole table, folded and walked, and expects one answer;
  // returns it.
  std::string Same(const std::string& aggregates) {
    SCOPED_TRACE(aggregates);
    const std::string folded = Exact("select " + aggregates + " from T");
    const std::string walked = Exact("select " + aggregates + " from T where id >= 0");
    EXPECT_EQ(folded, walked);
    return folded;
  }

  void ExpectEveryColumnSame() {
    for (const std::string& c : kNumeric)
      Same("count(*), count(" + c + "), sum(" + c + "), avg(" + c + "), min(" + c + "), max(" +
           c + ")");
    for (const char* c : {"T", "G"})
      Same(std::string("count(") + c + "), min(" + c + "), max(" + c + "), count(*)");
    // Several aggregates of several columns, and expressions over them.
    Same("sum(l) * 2, count(*) + 1, avg(s), max(t), min(g), sum(m), sum(f) - sum(x)");
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

// Random rows of every type (a fifth of each column NULL), over many pages, some deleted; the
// integer totals also against the test's own sums.
TEST_P(AggregateFoldTest, RandomRowsGiveTheWalksResultToTheBit) {
  std::mt19937_64 random(GetParam() ? 4711 : 815);
  auto maybe = [&](TSDBValue value) { return random() % 5 == 0 ? TSDBValue() : value; };
  auto real = [&] {
    // Magnitudes far apart, so that the order and the rounding of the additions show.
    const double mantissa = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000);
    const int scale = static_cast<int>(random() % 25) - 12;
    return mantissa * std::pow(10.0, scale);
  };
  std::map<int, std::optional<int64_t>> large;  // by ID, for the reference
  std::vector<TSDBValues> rows;
  for (int id = 0; id < 900; ++id) {
    const TSDBValue l = maybe(static_cast<int64_t>(random() % 2000000000001ULL) - int64_t{1000000000000});
    large[id] = l.IsNull() ? std::nullopt : std::optional<int64_t>(l.AsInteger());
    rows.push_back({id, maybe(static_cast<int>(random() % 256) - 128),
                    maybe(static_cast<int>(random() % 65536) - 32768),
                    maybe(static_cast<int>(random() % 2000001) - 1000000), l,
                    maybe(static_cast<int>(random() % 256)), maybe(static_cast<int>(random() % 65536)),
                    maybe(static_cast<int64_t>(random() % 4294967296ULL)), maybe(real()),
                    maybe(real()), maybe(real()),
                    maybe(static_cast<double>(static_cast<int64_t>(random() % 200000001) - 100000000) / 10000.0),
                    maybe(std::string(1 + random() % 11, static_cast<char>('A' + random() % 26))),
                    maybe(random() % 2 == 0)});
  }
  Append(rows);
  ExpectEveryColumnSame();
  // Deleted rows leave holes in the pages: a range, and single rows.
  Run("delete from T where id between 100 and 180");
  processor_.reset();
  for (int id = 0; id < 900; id += 7) {
    Run("delete from T where id = " + std::to_string(id));
    processor_.reset();
  }
  for (int id = 100; id <= 180; ++id) large.erase(id);
  for (int id = 0; id < 900; id += 7) large.erase(id);
  ExpectEveryColumnSame();
  int64_t count = 0, sum = 0;
  for (const auto& [id, value] : large)
    if (value) {
      ++count;
      sum += *value;
    }
  EXPECT_EQ(Text("select count(*), count(l), sum(l) from T"),
            std::to_string(large.size()) + "|" + std::to_string(count) + "|" +
                std::to_string(sum));
  processor_.reset();
}

// The edges: an empty table, a column of NULLs, totals beyond their type, a text summed.
TEST_P(AggregateFoldTest, EdgesGiveTheWalksResultOrError) {
  Same("count(*), count(f), sum(f), avg(i), min(t), max(g), sum(m)");
  EXPECT_EQ(Text("select count(*), count(f), sum(f), avg(i), min(t) from T"), "0|0|~|~|~");
  processor_.reset();
  Append({{1}, {2}, {3}});
  Same("count(*), count(f), sum(f), sum(l), avg(i), min(t), max(g), sum(m)");
  EXPECT_EQ(Text("select count(*), count(f), sum(l), avg(s), max(t) from T"), "3|0|~|~|~");
  processor_.reset();

  struct Case {
    const char* name;
    std::vector<TSDBValues> rows;  // ID and the one column
    const char* column;
    bool raises;
  };
  auto row = [](int id, int column, TSDBValue value) {
    TSDBValues values(static_cast<size_t>(column) + 1);
    values[0] = id;
    values[static_cast<size_t>(column)] = std::move(value);
    return values;
  };
  const int kL = 4, kC = 7, kS = 8, kF = 9, kM = 11, kT = 12;
  const std::vector<Case> cases = {
      {"LARGEINT total beyond 64 bits", {row(10, kL, int64_t{INT64_MAX - 5}), row(11, kL, int64_t{6})}, "L", true},
      {"LARGEINT total back inside", {row(10, kL, int64_t{INT64_MAX - 5}), row(11, kL, int64_t{-6}), row(12, kL, int64_t{5})}, "L", false},
      {"CARDINAL totals past 32 bits", {row(10, kC, int64_t{4294967295}), row(11, kC, int64_t{4294967295})}, "C", false},
      {"FLOAT total beyond its range", {row(10, kF, DBL_MAX), row(11, kF, DBL_MAX / 2)}, "F", true},
      {"FLOAT total of opposite extremes", {row(10, kF, DBL_MAX), row(11, kF, -DBL_MAX), row(12, kF, 1e-300)}, "F", false},
      {"SINGLE total beyond its range", {row(10, kS, 3.0e38), row(11, kS, 3.0e38)}, "S", true},
      {"SINGLE rounding", {row(10, kS, 16777216.0), row(11, kS, 1.0), row(12, kS, 1.0), row(13, kS, 0.1)}, "S", false},
      {"FLOAT rounding", {row(10, kF, 1e16), row(11, kF, 1.0), row(12, kF, 1.0), row(13, kF, 0.1), row(14, kF, -1e16)}, "F", false},
      {"MONEY cents", {row(10, kM, 0.1), row(11, kM, 0.2), row(12, kM, 0.3), row(13, kM, 1234567.8901)}, "M", false},
      {"MONEY beyond its range", {row(10, kM, DBL_MAX), row(11, kM, DBL_MAX)}, "M", true},
      {"text summed", {row(10, kT, "abc")}, "T", true},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    Run("delete from T");
    processor_.reset();
    Append(one.rows);
    const std::string c = one.column;
    const std::string answer = Same("sum(" + c + "), avg(" + c + "), count(" + c + ")");
    EXPECT_EQ(answer.rfind("error: ", 0) == 0, one.raises) << answer;
  }
}

INSTANTIATE_TEST_SUITE_P(SharedAndSingleUser, AggregateFoldTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Shared") : std::string("SingleUser");
                         });

}  // namespace
}  // namespace sdb::sql_test
