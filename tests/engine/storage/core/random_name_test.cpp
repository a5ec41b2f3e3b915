// Labels: core
#include "engine/storage/core/random_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sdb {
namespace {

// Draws 200 names and requires each to be the 16-character prefix plus one to six decimal digits
// without a leading zero, a lone 0 being allowed. More than 150 must differ, so some repeats are
// tolerated.
TEST(RandomNameTest, PrefixAndNumberWithoutLeadingZeros) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = MakeRandomName("TEMPORARY_INDEX_");
    ASSERT_EQ(name.rfind("TEMPORARY_INDEX_", 0), 0u) << name;
    const std::string digits = name.substr(16);
    ASSERT_FALSE(digits.empty());
    ASSERT_LE(digits.size(), 6u);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    ASSERT_TRUE(digits == "0" || digits[0] != '0') << name;
    names.insert(name);
  }
  EXPECT_GT(names.size(), 150u);
}

}  // namespace
}  // namespace sdb
