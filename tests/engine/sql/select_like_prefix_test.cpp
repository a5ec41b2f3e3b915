// Labels: sqlselect
// LIKE with a fixed prefix over an indexed text column: the index range the prefix gives holds
// every text LIKE accepts, and the LIKE test still decides.  Randomised names (Latin in both
// cases, Thai with leading vowels and tone marks, the character that sorts last) and patterns
// (prefixes with "%" and "_", no wildcard, an empty prefix, an empty pattern) against LIKE
// applied to every row, with the index ascending and descending and without one.  BETWEEN
// (which ignores case) over an index that keeps case, the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/collation.h"
#include "engine/storage/core/like_match.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class LikePrefixTest : public SqlFixture {};

TEST_F(LikePrefixTest, RandomPrefixesAgainstEveryRow) {
  std::mt19937 random(4409);
  const std::string alphabet = std::string("aAbB ") + "\xA1\xA2\xE0\xE1\xE8\xE9\xD4\xD2" +
                               platform::HighestCharA();
  auto text = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += alphabet[random() % alphabet.size()];
    return t;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const bool descending = round % 3 == 1;
    const bool indexed = round % 3 != 2;
    CreateTable("m", {{"ID", AT::kInteger}, {"NAME", AT::kString, 6}}, {"ID"});
    if (indexed) {
      TSDBTable table(nullptr);
      table.SetDatabaseName("MEMORY");
      table.SetTableName("m");
      table.AddIndex("BYNAME", "NAME", descending ? TIndexOptions{TIndexOption::ixDescending}
                                                  : TIndexOptions{});
    }
    std::vector<std::string> names;
    std::vector<TSDBValues> rows;
    for (int i = 0; i < 300; ++i) {
      names.push_back(random() % 15 == 0 ? std::string() : text(1 + random() % 6));
      rows.push_back({i, names.back().empty() ? TSDBValue() : TSDBValue(names.back())});
    }
    Fill("m", rows);
    for (int p = 0; p < 60; ++p) {
      std::string pattern = text(random() % 4);
      switch (random() % 5) {
        case 0: pattern += "%"; break;
        case 1: pattern += "_%"; break;
        case 2: pattern += "%" + text(1); break;
        case 3: pattern += "_" + text(1) + "%"; break;
        default: break;  // no wildcard
      }
      if (p == 0) pattern = "";
      if (p == 1) pattern = std::string(1, platform::HighestCharA()) + "%";
      SCOPED_TRACE(pattern);
      std::vector<std::string> expected;
      for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty() && LikeMatch(names[i], pattern, false))
          expected.push_back(std::to_string(i));
      EXPECT_EQ(Text("select id from m where name like :p order by id",
                     [&](TSDBSQLParams& params) { Param(params, "p", pattern); }),
                Joined(expected));
      // Beside another condition, and through a live result.
      query_.request_live = true;
      std::vector<std::string> odd;
      for (const std::string& id : expected)
        if (std::stoi(id) % 2 == 1) odd.push_back(id);
      EXPECT_EQ(Text("select id from m where id - (id / 2) * 2 = 1 and name like :p order by id",
                     [&](TSDBSQLParams& params) { Param(params, "p", pattern); }),
                Joined(odd));
      query_.request_live = false;
    }
    DropIfThere("m");
  }
}

TEST_F(LikePrefixTest, BetweenOverACaseKeepingIndexAgainstEveryRow) {
  // BETWEEN ignores case; an index that keeps case serves it when case cannot matter for its
  // bounds (dates, codes of digits).  Random texts with and without case under random bounds,
  // some of digits and "/" only, some with letters (those read every row): the rows BETWEEN
  // accepts, against the comparison ignoring case applied to every row, ascending and
  // descending index, and without one.
  std::mt19937 random(6607);
  const std::string alphabet = "aAbB0129/.";
  auto text = [&](const std::string& letters, size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += letters[random() % letters.size()];
    return t;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CreateTable("m", {{"ID", AT::kInteger}, {"D", AT::kString, 5}}, {"ID"});
    if (round != 2) {
      TSDBTable table(nullptr);
      table.SetDatabaseName("MEMORY");
      table.SetTableName("m");
      table.AddIndex("BYD", "D", round == 1 ? TIndexOptions{TIndexOption::ixDescending}
                                             : TIndexOptions{});
    }
    std::vector<std::string> texts;
    std::vector<TSDBValues> rows;
    for (int i = 0; i < 300; ++i) {
      texts.push_back(random() % 15 == 0 ? std::string() : text(alphabet, 1 + random() % 5));
      rows.push_back({i, texts.back().empty() ? TSDBValue() : TSDBValue(texts.back())});
    }
    Fill("m", rows);
    for (int p = 0; p < 40; ++p) {
      const std::string& letters = p % 2 == 0 ? std::string("0129/") : alphabet;
      std::string low = text(letters, 1 + random() % 4), high = text(letters, 1 + random() % 4);
      if (platform::CompareStringA(low, high, true) > 0) std::swap(low, high);
      SCOPED_TRACE(low + " .. " + high);
      std::vector<std::string> expected;
      for (size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].empty() && platform::CompareStringA(texts[i], low, true) >= 0 &&
            platform::CompareStringA(texts[i], high, true) <= 0)
          expected.push_back(std::to_string(i));
      EXPECT_EQ(Text("select id from m where d between :a and :b order by id",
                     [&](TSDBSQLParams& params) {
                       Param(params, "a", low);
                       Param(params, "b", high);
                     }),
                Joined(expected));
    }
    DropIfThere("m");
  }
}

}  // namespace
}  // namespace sdb::sql_test
