// Labels: appplatform
// Number texts by display mask, text-to-number conversions, the long time, and exact money:
// the same results under the Thai and the C locale.
#include "app/platform/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/platform/money.h"
#include "engine/storage/core/platform_error.h"
#include "tests/app/platform/locale_test_util.h"

namespace sdb::app {
namespace {

// One row of the mask table: a display mask, the number put through it and the exact text
// expected. Two tests walk the rows, the second under other locales.
struct MaskCase {
  const char* mask;
  double value;
  const char* text;
};

const std::vector<MaskCase> kMaskCases = {
    {"##,###,##0.00", 1234.5, "1,234.50"},
    {"##,###,##0.00", 0, "0.00"},
    {"##,###,##0.00", -0.004, "0.00"},  // no "-0.00"
    {"##,###,##0.00", -0.005, "-0.01"},
    {"##,###,##0.00", -1234.565, "-1,234.57"},
    {"##,###,##0.00", 1.005, "1.01"},  // the double lies below 1.005; its 15-digit form not
    {"##,###,##0.00", 2.675, "2.68"},
    {"##,###,##0.00", 0.125, "0.13"},
    {"##,###,##0.00", 1e9, "1,000,000,000.00"},
    {"##,###,##0.00", -1e9, "-1,000,000,000.00"},
    {"##,###,##0.00", 999.995, "1,000.00"},
    {"###,###,##0.00", 12345678.9, "12,345,678.90"},
    {"#######0.00", 1234567.891, "1234567.89"},
    {"#######0.00", 1e9, "1000000000.00"},
    {"##,###,#00.00", 5.5, "05.50"},
    {"##,###,#00.00", 0, "00.00"},
    {"###,###,###.00", 0.5, ".50"},
    {"###,###,###.00", 0, ".00"},
    {"###,###,###.00", -0.5, "-.50"},
    {"#,##0.##", 2.5, "2.5"},
    {"#,##0.##", 2, "2"},
    {"#,##0.##", 1234.567, "1,234.57"},
    {"#,##0.##", 0.001, "0"},
    {"#,##0.##", -0.001, "0"},
    {"#,##0", 999.5, "1,000"},
    {"0", -0.5, "-1"},
    {"0", 0.49, "0"},
    {"0.00 บาท", 3, "3.00 บาท"},
};

TEST(FormatFloatTest, MasksOverHalvesNegativesZeroAndLargeValues) {
  for (const MaskCase& c : kMaskCases)
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.text) << c.mask << " " << c.value;
}

TEST(FormatFloatTest, TenthsSummedTenTimesShowAsOne) {
  double sum = 0;
  for (int i = 0; i < 10; ++i) sum += 0.1;
  // Ten additions of 0.1 give 0.9999999999999999. If the sum were exactly 1 the next check would
  // prove nothing, so the test stops here.
  ASSERT_NE(sum, 1.0);
  EXPECT_EQ(FormatFloat("##,###,##0.00", sum), "1.00");
  int64_t satang = 0;
  // Each 0.1 becomes 10 satang before it is added, so the integer sum carries no binary error.
  for (int i = 0; i < 10; ++i) satang += SatangFromDouble(0.1);
  EXPECT_EQ(satang, 100);
  EXPECT_EQ(FormatSatang("##,###,##0.00", satang), "1.00");
}

TEST(FormatFloatTest, ShortestGeneralForm) {
  EXPECT_EQ(FloatToStr(7), "7");
  EXPECT_EQ(FloatToStr(12.5), "12.5");
  // The sum is 0.30000000000000004 as a double; rounding to 15 significant digits drops the tail.
  EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.3");
  EXPECT_EQ(FloatToStr(-0.0), "0");
  EXPECT_EQ(FloatToStr(-3.25), "-3.25");
  EXPECT_EQ(FloatToStr(123456789012345.0), "123456789012345");
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
}

TEST(StrToIntTest, AcceptedAndRefusedTexts) {
  // Leading spaces, a sign and leading zeros are allowed, and both ends of the 32-bit range must
  // convert.
  const std::vector<std::pair<const char*, int32_t>> accepted = {
      {"0", 0}, {"  42", 42}, {"+7", 7}, {"-15", -15}, {"007", 7}, {" -0", 0},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"2550", 2550}};
  for (const auto& [text, value] : accepted) EXPECT_EQ(StrToInt(text), value) << text;
  // A trailing space, hexadecimal forms, an exponent and Thai digits are all refused, as are the
  // first values past either end of the 32-bit range.
  for (const char* text : {"", "  ", "-", "12 ", "1 2", "1.0", "$1F", "0x1F", "1e3", "๑๒",
                           "2147483648", "-2147483649", "99999999999999999999", "a1"}) {
    // A plain try block rather than EXPECT_THROW, because the message is checked too: it must
    // quote the refused text unchanged, spaces included.
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(StrToFloatTest, AcceptedAndRefusedTexts) {
  // Spaces are accepted on both sides here, whereas StrToInt refuses a trailing one.
  const std::vector<std::pair<const char*, double>> accepted = {
      {"0", 0}, {"12.5", 12.5}, {" -3.25 ", -3.25}, {"+.5", 0.5}, {"1e3", 1000}, {"7", 7}};
  for (const auto& [text, value] : accepted) EXPECT_EQ(StrToFloat(text), value) << text;
  // INF and NAN are spellings that strtod would take, and 1e999 is beyond the range of a double;
  // each must throw instead of yielding a non-finite number.
  for (const char* text : {"", "1,5", "1.2.3", "abc", "INF", "NAN", "1e999", "1 000"})
    EXPECT_THROW(StrToFloat(text), EConvertError) << text;
}

TEST(TimeToStrTest, LongTimeHasAnHourWithoutLeadingZero) {
  // Times are fractions of a day, so 9:05:03 is 32703 of these units. The whole days, 39083, must
  // not show in the text.
  const double second = 1.0 / 86400;
  EXPECT_EQ(TimeToStr(0), "0:00:00");
  EXPECT_EQ(TimeToStr(39083 + (9 * 3600 + 5 * 60 + 3) * second), "9:05:03");
  EXPECT_EQ(TimeToStr(39083 + (23 * 3600 + 59 * 60 + 59) * second), "23:59:59");
}

TEST(MoneyTest, StoredDoublesBecomeExactCounts) {
  EXPECT_EQ(SatangFromDouble(1234.56), 123456);
  EXPECT_EQ(SatangFromDouble(1.005), 101);
  EXPECT_EQ(SatangFromDouble(0.125), 13);
  EXPECT_EQ(SatangFromDouble(-0.125), -13);
  EXPECT_EQ(SatangToDouble(123456), 1234.56);
  // A tick is a ten-thousandth: 0.999 is 9990 ticks, and 0.00005 is half a tick, which rounds up
  // to 1.
  EXPECT_EQ(TCurrency::FromDouble(0.999).Ticks, 9990);
  EXPECT_EQ(TCurrency::FromDouble(1234.56).Ticks, 12345600);
  EXPECT_EQ(TCurrency::FromDouble(0.00005).Ticks, 1);
  // A hundred ticks make one satang, so 12345 is 123.45 satang and rounds to 123, while 12355 is
  // 123.55 and rounds to 124.
  EXPECT_EQ(TCurrency{12345}.ToSatang(), 123);
  EXPECT_EQ(TCurrency{12355}.ToSatang(), 124);
  EXPECT_EQ(TCurrency{12345600}.ToDouble(), 1234.56);
  // A value too large for a 64-bit count, or not a number at all, has no satang count and must
  // throw.
  EXPECT_THROW(SatangFromDouble(1e30), EConvertError);
  EXPECT_THROW(SatangFromDouble(std::nan("")), EConvertError);
}

TEST(MoneyTest, ProductsAndQuotientsRoundOnceHalvesAwayFromZero) {
  EXPECT_EQ(MulRound(1999, 3), 5997);
  EXPECT_EQ(MulRound(1050, 1.5), 1575);
  EXPECT_EQ(MulRound(333, 0.5), 167);    // 166.5
  EXPECT_EQ(MulRound(-333, 0.5), -167);  // -166.5
  EXPECT_EQ(MulRound(1, 0.1 + 0.2), 0);
  EXPECT_EQ(PercentOf(1050, 7), 74);     // 73.5
  EXPECT_EQ(PercentOf(-1050, 7), -74);
  EXPECT_EQ(PercentOf(10000, 2.5), 250);
  EXPECT_EQ(DivRound(5, 2), 3);
  EXPECT_EQ(DivRound(-5, 2), -3);
  EXPECT_EQ(DivRound(4, 3), 1);
  // 100 * 2 / 3 is 66.67, rounded once at the end; rounding 2 / 3 first would give 100.
  EXPECT_EQ(MulDivRound(100, 2, 3), 67);
  EXPECT_THROW(DivRound(1, 0), std::exception);
  EXPECT_THROW(MulRound(INT64_MAX, 2), std::exception);
}

TEST(MoneyTest, VatSplit) {
  // 200 + 50 baht at 7 % included.
  const TVatSplit in = SplitVatIncluded(SatangFromDouble(200) + SatangFromDouble(50), 7);
  // The tax inside 25000 satang is 25000 * 7 / 107 = 1635.51, rounded to 1636; the net is the
  // remaining 23364, so both parts add up to the gross.
  EXPECT_EQ(FormatSatang("##,###,##0.00", in.Tax), "16.36");
  EXPECT_EQ(FormatSatang("##,###,##0.00", in.Net), "233.64");
  EXPECT_EQ(in.Gross, 25000);
  // Adding tax to that same net does not return to 25000: the tax now rounds down and the gross
  // ends one satang lower.
  const TVatSplit ex = AddVatExcluded(23364, 7);
  EXPECT_EQ(ex.Tax, 1635);  // 1635.48
  EXPECT_EQ(ex.Gross, 24999);
  const TVatSplit half = SplitVatIncluded(10700, 7);
  EXPECT_EQ(half.Tax, 700);
  EXPECT_EQ(half.Net, 10000);
  EXPECT_EQ(SplitVatIncluded(25000, 0).Tax, 0);
}

TEST(MoneyTest, FormatsOfCountsAreExact) {
  EXPECT_EQ(FormatSatang("##,###,##0.00", 123456), "1,234.56");
  EXPECT_EQ(FormatSatang("##,###,##0.00", -5), "-0.05");
  EXPECT_EQ(FormatSatang("##,###,##0.00", 0), "0.00");
  // These counts have more digits than a double can hold, so the text has to come from the integer
  // itself. INT64_MIN also has no positive counterpart in 64 bits, so simply negating it would
  // overflow.
  EXPECT_EQ(FormatSatang("##,###,##0.00", INT64_MAX), "92,233,720,368,547,758.07");
  EXPECT_EQ(FormatSatang("##,###,##0.00", INT64_MIN), "-92,233,720,368,547,758.08");
  EXPECT_EQ(FormatCurrency("##,###,##0.00", TCurrency{12345}), "1.23");
  // 12350 ticks are 1.235, a half at the second decimal, and it rounds up.
  EXPECT_EQ(FormatCurrency("##,###,##0.00", TCurrency{12350}), "1.24");
  EXPECT_EQ(FormatCurrency("#,##0.####", TCurrency{-5}), "-0.0005");
}

// Every text above again under the Thai locale and under one whose decimal separator is ",":
// no text may follow the machine's separators.
TEST(FormatFloatTest, SameUnderTheThaiAndTheCLocale) {
  std::vector<std::string> c_texts;
  // The reference texts are made before the first locale switch.
  for (const MaskCase& c : kMaskCases) c_texts.push_back(FormatFloat(c.mask, c.value));
  // Declared before the loop so that its destructor puts "C" back however the test ends, including
  // through the skip, which returns at once.
  testing::TScopedCLocale restore;
  for (const char* name : {"th_TH.UTF-8", "de_DE.UTF-8"}) {
    if (!testing::UseLocale(name)) GTEST_SKIP() << name << " cannot be had";
    for (size_t i = 0; i < kMaskCases.size(); ++i)
      EXPECT_EQ(FormatFloat(kMaskCases[i].mask, kMaskCases[i].value), c_texts[i]) << name;
    EXPECT_EQ(StrToFloat("12.5"), 12.5);
    // Under de_DE the C library's own parser would read this as 12.5, so accepting it would show
    // that the locale leaked in.
    EXPECT_THROW(StrToFloat("12,5"), EConvertError);
    EXPECT_EQ(FloatToStr(12.5), "12.5");
    EXPECT_EQ(TimeToStr(0.5), "12:00:00");
    EXPECT_EQ(SatangToDouble(123456), 1234.56);
    EXPECT_EQ(TCurrency{12345600}.ToDouble(), 1234.56);
    EXPECT_EQ(FormatSatang("##,###,##0.00", 123456), "1,234.56");
  }
}

}  // namespace
}  // namespace sdb::app
