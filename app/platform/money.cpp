/*
 * Turns doubles into exact integer counts and does the arithmetic on them in 128-bit integers. A
 * double enters through DecimalOf as a decimal mantissa and exponent; a product is formed whole,
 * then Scale10 or DivRound128 rounds it, and the count must fit 64 bits. On the way back a count
 * is written as decimal text and read as the nearest double. Products are rounded once, at the
 * end, because rounding a step in between could shift the result by a unit.
 */
#include "app/platform/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/platform/format.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {

namespace {

using Int128 = __int128;

// value = mantissa * 10^exponent, the mantissa the 15 significant digits of the double
// without trailing zeros.
struct DecimalForm {
  int64_t mantissa = 0;
  int exponent = 0;
};

DecimalForm DecimalOf(double value) {
  if (!std::isfinite(value))
    throw EConvertError("'" + FormatFloat("", value) + "' is not a valid amount");
  DecimalForm d;
  if (value == 0) return d;
  char buf[48];
  // Fifteen significant digits drop the binary noise: 0.1 + 0.2 prints as 3.00000000000000e-01.
  // For 1.005 the digits are 100500000000000 with exponent -14, which the loop below reduces to
  // 1005 and -3.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const std::string s(buf);
  const size_t e = s.find('e');
  int64_t m = 0;
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') m = m * 10 + (s[i] - '0');
  d.exponent = std::atoi(s.c_str() + e + 1) - 14;
  while (m != 0 && m % 10 == 0) {
    m /= 10;
    ++d.exponent;
  }
  d.mantissa = s[0] == '-' ? -m : m;
  return d;
}

Int128 Pow10(int n) {
  Int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Scale10 checks after each multiplication by ten, so n enters the next one at most 2^120 in size
// and the product stays below 2^124, inside Int128.
constexpr Int128 kInt128Limit = Int128{1} << 120;

// n / d rounded, halves away from zero (d != 0).
Int128 DivRound128(Int128 n, Int128 d) {
  if (d == 0) throw EDivByZero();
  const bool negative = (n < 0) != (d < 0);
  const Int128 an = n < 0 ? -n : n;
  const Int128 ad = d < 0 ? -d : d;
  Int128 q = an / ad;
  if ((an % ad) * 2 >= ad) ++q;
  return negative ? -q : q;
}

// n * 10^exponent rounded to an integer, halves away from zero.
Int128 Scale10(Int128 n, int exponent) {
  if (exponent >= 0) {
    for (int i = 0; i < exponent; ++i) {
      n *= 10;
      if (n > kInt128Limit || n < -kInt128Limit) throw EIntOverflow();
    }
    return n;
  }
  // 10^38 is the largest power of ten an Int128 holds. The numerators passed here stay below 2^63
  // * 10^15, under 10^34, so a smaller exponent would round to 0 anyway.
  if (exponent < -38) return 0;
  return DivRound128(n, Pow10(-exponent));
}

int64_t ToInt64(Int128 n) {
  if (n > INT64_MAX || n < INT64_MIN) throw EIntOverflow();
  return static_cast<int64_t>(n);
}

}  // namespace

int64_t RoundToScale(double value, int scale) {
  const DecimalForm d = DecimalOf(value);
  // For 1.005 at scale 2 this is 1005 * 10^-1 = 100.5, which rounds to 101.
  const Int128 n = Scale10(d.mantissa, d.exponent + scale);
  if (n > INT64_MAX || n < INT64_MIN)
    throw EConvertError("'" + FormatFloat("", value) + "' is not a valid amount");
  return static_cast<int64_t>(n);
}

int64_t SatangFromDouble(double baht) { return RoundToScale(baht, 2); }

namespace {
// The double nearest to the decimal text (read without the machine's locale).
double NearestDouble(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}
}  // namespace

double SatangToDouble(int64_t satang) { return NearestDouble(FormatScaled("0.##", satang, 2)); }

TCurrency TCurrency::FromDouble(double value) { return TCurrency{RoundToScale(value, 4)}; }

double TCurrency::ToDouble() const { return NearestDouble(FormatScaled("0.####", Ticks, 4)); }

int64_t TCurrency::ToSatang() const { return DivRound(Ticks, 100); }

int64_t MulRound(int64_t amount, double factor) {
  const DecimalForm d = DecimalOf(factor);
  return ToInt64(Scale10(Int128{amount} * d.mantissa, d.exponent));
}

int64_t MulDivRound(int64_t amount, int64_t numerator, int64_t denominator) {
  return ToInt64(DivRound128(Int128{amount} * numerator, denominator));
}

int64_t DivRound(int64_t amount, int64_t divisor) { return ToInt64(DivRound128(amount, divisor)); }

int64_t PercentOf(int64_t amount, double percent) {
  const DecimalForm d = DecimalOf(percent);
  // Per cent is taken off the exponent, not by a second division, so there is one rounding: 1050 *
  // 7 * 10^-2 = 73.5 gives 74.
  return ToInt64(Scale10(Int128{amount} * d.mantissa, d.exponent - 2));
}

TVatSplit SplitVatIncluded(int64_t gross_satang, double rate_percent) {
  // rate / (100 + rate) as a ratio of integers: with rate = m * 10^e, for e < 0 multiply both
  // by 10^-e.
  const DecimalForm d = DecimalOf(rate_percent);
  // At 7.5 % the form is 75 and -1, so rate stays 75 and hundred becomes 1000; a gross of 10750
  // gives the tax 10750 * 75 / 1075 = 750.
  Int128 rate = d.mantissa;
  Int128 hundred = 100;
  if (d.exponent >= 0)
    rate = Scale10(rate, d.exponent);
  else
    hundred = Scale10(hundred, -d.exponent);
  TVatSplit split;
  split.Gross = gross_satang;
  split.Tax = ToInt64(DivRound128(Int128{gross_satang} * rate, hundred + rate));
  // Taken by subtraction, not rounded on its own, so that Net + Tax gives Gross exactly.
  split.Net = gross_satang - split.Tax;
  return split;
}

TVatSplit AddVatExcluded(int64_t net_satang, double rate_percent) {
  TVatSplit split;
  split.Net = net_satang;
  split.Tax = PercentOf(net_satang, rate_percent);
  // Added in 128 bits so that ToInt64 can throw on a sum that does not fit.
  split.Gross = ToInt64(Int128{net_satang} + split.Tax);
  return split;
}

std::string FormatSatang(std::string_view mask, int64_t satang) {
  return FormatScaled(mask, satang, 2);
}

std::string FormatCurrency(std::string_view mask, TCurrency amount) {
  return FormatScaled(mask, amount.Ticks, 4);
}

}  // namespace sdb::app
