// Labels: sqlselect
// Keys made of parts of text columns (the period key of a date text, the type digit of a
// document number) in conditions and in the select list: the parts joined and cut in place
// give the rows the plain way gives, on random rows (dates of every shape, NULL, empty text,
// Thai text; STRING and CHAR columns), in a scan's condition, beside a number, and under a
// join.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node_string_function.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class TextKeyTest : public SqlFixture {
 protected:
  void TearDown() override {
    TSDBExprNodeStringFunction::SetTextsJoinedInPlace(true);
    SqlFixture::TearDown();
  }
};

TEST_F(TextKeyTest, RandomRowsGiveThePlainRows) {
  std::mt19937 random(2567);
  auto digits = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += static_cast<char>('0' + random() % 10);
    return t;
  };
  CreateTable("h",
              {{"ID", AT::kInteger}, {"D", AT::kString, 10}, {"N", AT::kString, 11},
               {"C", AT::kChar, 10}},
              {"ID"});
  CreateTable("l", {{"ID", AT::kInteger}, {"N", AT::kString, 11}, {"Q", AT::kFloat}}, {"ID"},
              {"N"});
  std::vector<TSDBValues> heads, lines;
  for (int i = 0; i < 400; ++i) {
    std::string date;
    switch (random() % 8) {
      case 0: break;                                                    // NULL
      case 1: date = digits(1 + static_cast<int>(random() % 6)); break;  // short
      case 2: date = platform::Utf8ToCp874("๑๒/๐๑/") + digits(4); break;
      default:
        date = digits(2) + "/" + digits(1) + std::to_string(random() % 3) + "/256" + digits(1);
    }
    const std::string no = random() % 10 == 0 ? std::string(random() % 5, 'S')
                                               : "SALN" + std::to_string(1 + random() % 2) + digits(6);
    const std::string fixed = random() % 3 == 0 ? date : digits(2) + "/0" + digits(1) + "/2567";
    heads.push_back({i, date.empty() ? TSDBValue() : TSDBValue(date),
                     no.empty() ? TSDBValue() : TSDBValue(no),
                     fixed.empty() ? TSDBValue() : TSDBValue(fixed)});
    for (int k = static_cast<int>(random() % 3); k > 0; --k)
      lines.push_back({static_cast<int32_t>(lines.size()), no.empty() ? TSDBValue() : TSDBValue(no),
                       static_cast<double>(random() % 50)});
  }
  Fill("h", heads);
  Fill("l", lines);
  const std::string key =
      "substring(d from 7 for 4)+substring(d from 4 for 2)+substring(d from 1 for 2)";
  const std::vector<std::string> statements = {
      "select id, d from h where " + key + " between :b and :e order by id",
      "select id, " + key + " as k from h where " + key +
          " between :b and :e and substring(n from 5 for 1)=\"1\" order by id",
      "select id, n || d as a, d + n || n as b, substring(n from 4) as c, "
      "substring(d from 3 for 8) as e from h order by id",
      "select id, d || id as a, id || d as b, d || 1.5 || n as c from h order by id",
      "select h.id, h.d, l.id, l.q from h, l where h.n = l.n and " + key +
          " between :b and :e and substring(h.n from 5 for 1)=\"1\" order by h.id, l.id",
      "select distinct " + key + " as k from h order by 1",
      // CHAR: the same parts of a CHAR column, and CHAR joined with STRING.
      "select id, c from h where substring(c from 7 for 4)+substring(c from 4 for 2)+"
      "substring(c from 1 for 2) between :b and :e order by id",
      "select id, c || d as a, d || c || n as b, substring(c from 2 for 3) || c as e from h "
      "order by id",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    for (const auto& [begin, end] : std::vector<std::pair<std::string, std::string>>{
             {"25600000", "25699999"}, {"25630300", "25650131"}, {"0", "9"}}) {
      auto params = [&, b = begin, e = end](TSDBSQLParams& p) {
        if (sql.find(":b") == std::string::npos) return;
        Param(p, "b", b);
        Param(p, "e", e);
      };
      TSDBExprNodeStringFunction::SetTextsJoinedInPlace(false);
      const std::string plain = Outcome([&] { return Run(sql, params); });
      TSDBExprNodeStringFunction::SetTextsJoinedInPlace(true);
      const std::string joined = Outcome([&] { return Run(sql, params); });
      EXPECT_EQ(joined, plain);
      EXPECT_GT(std::count(plain.begin(), plain.end(), '\n'), 1) << plain;
    }
  }
}

}  // namespace
}  // namespace sdb::sql_test
