// Labels: core
#include "engine/storage/core/sdb_exception.h"

#include <gtest/gtest.h>

namespace sdb {
namespace {

TEST(ESDBExceptionTest, CreateWritesFiveDigitZeroPaddedCode) {
  EXPECT_EQ(ESDBException::Create(Err{30005}, "Invalid pointer").Message(),
            "Invalid pointer - Native error: 30005");
  EXPECT_EQ(ESDBException::Create(Err{2011}, "x").Message(), "x - Native error: 02011");
  EXPECT_EQ(ESDBException::Create(Err{2011}, "x").NativeError(), 2011);
}

TEST(ESDBExceptionTest, CreateFmtRightAlignsCode) {
  EXPECT_EQ(ESDBException::CreateFmt(Err{2011}, "Bad %s at %d", {"token", 7}).Message(),
            "Bad token at 7 - Native error:  2011");
  EXPECT_EQ(ESDBException::CreateFmt(Err{30004}, "Memory limit exceeded (Limit = %d bytes)", {100})
                .Message(),
            "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004");
}

TEST(ESDBExceptionTest, MismatchedArgumentsFallBackToFormatText) {
  struct Case {
    const char* format;
    std::initializer_list<FormatArg> args;
  };
  const char* expected_suffix = " Arguments are invalid! - Native error: 10146";
  for (const auto& c : {Case{"Position = %d", {"text"}}, Case{"Name = %s", {5}},
                        Case{"%d and %d", {1}}, Case{"%f", {1}}, Case{"%q", {1}},
                        Case{"trailing %", {}}}) {
    std::string msg = ESDBException::CreateFmt(Err{10146}, c.format, c.args).Message();
    EXPECT_EQ(msg, std::string(c.format) + expected_suffix) << c.format;
  }
}

TEST(SdbFormatTest, Conversions) {
  struct Case {
    const char* format;
    std::initializer_list<FormatArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"%d|%5d|%-5d|%.3d", {-12, 42, 42, 7}, "-12|   42|42   |007"},
      {"%u %x %.4x", {4000000000u, 255, 10}, "4000000000 FF 000A"},
      {"%s|%.2s|%6s|%-4s|", {"abc", "abc", "abc", "ab"}, "abc|ab|   abc|ab  |"},
      {"%f %.3f %n", {1.5, 2.0, 1234567.891}, "1.50 2.000 1,234,567.89"},
      {"%g %e", {0.5, 1500.0}, "0.5 1.50000000000000E+003"},
      {"%1:s %0:s %%", {"a", "b"}, "b a %"},
      {"%*d", {4, 5}, "   5"},
      {"%s", {'c'}, "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(SdbFormat(c.format, c.args), c.expected) << c.format;
}

}  // namespace
}  // namespace sdb
