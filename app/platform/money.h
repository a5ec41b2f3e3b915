// Exact money of the program.
//
// Amounts are stored as doubles in the data file.  Sums, products and tax shares are never
// taken in binary floating point: a stored double is turned once into an exact count, either
// whole satang (hundredths of a baht) or the four-decimal currency (ten-thousandths), by
// rounding its 15-significant-digit decimal form with halves away from zero (so 1.005 gives
// 101 satang although the double lies just below 1.005).  Products and quotients of counts are
// computed exactly and rounded once, halves away from zero.
//
// Rounding is done here, never in SQL: the engine's ROUND gives an integer and rounds halves
// to even.
//
// Errors: EConvertError for a double that is not a number or whose count leaves 64 bits;
// EIntOverflow for a product or sum that leaves 64 bits; EDivByZero for a zero divisor.
// Pure functions, thread-safe.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace sdb::app {

inline constexpr int64_t kSatangPerBaht = 100;

// `value` * 10^`scale` rounded to an integer, halves away from zero, on the 15-digit form.
// 0 <= scale <= 18.
int64_t RoundToScale(double value, int scale);

// Whole satang of an amount in baht: 1234.56 gives 123456, 0.125 gives 13, -0.125 gives -13.
int64_t SatangFromDouble(double baht);
// The amount in baht as the nearest double (for storing in a floating-point column).
double SatangToDouble(int64_t satang);

// The platform's currency: a signed 64-bit count of ten-thousandths.
struct TCurrency {
  static constexpr int64_t kTicksPerUnit = 10000;
  int64_t Ticks = 0;

  // Rounded to the ten-thousandth (halves away from zero on the 15-digit form).
  static TCurrency FromDouble(double value);
  static constexpr TCurrency FromSatang(int64_t satang) { return TCurrency{satang * 100}; }
  double ToDouble() const;
  // Rounded to the satang, halves away from zero.
  int64_t ToSatang() const;

  friend auto operator<=>(const TCurrency&, const TCurrency&) = default;
};

// amount * factor, rounded once to the amount's own unit, halves away from zero.  The factor
// is taken as its 15-digit decimal form (a quantity of 1.5 or a rate of 0.07 exactly).
int64_t MulRound(int64_t amount, double factor);
// amount * numerator / denominator, computed exactly and rounded once, halves away from zero.
int64_t MulDivRound(int64_t amount, int64_t numerator, int64_t denominator);
// amount / divisor rounded, halves away from zero.
int64_t DivRound(int64_t amount, int64_t divisor);
// `percent` per cent of `amount`, rounded once in the amount's unit (7 % of 1050 satang is 74).
int64_t PercentOf(int64_t amount, double percent);

// An amount split into the value before tax and the tax, all in satang.
struct TVatSplit {
  int64_t Net = 0;
  int64_t Tax = 0;
  int64_t Gross = 0;  // Net + Tax
};
// Prices that include the tax at `rate_percent`: Tax = Gross * rate / (100 + rate) rounded
// once, Net = Gross - Tax (25000 satang at 7 %: tax 1636, net 23364).
TVatSplit SplitVatIncluded(int64_t gross_satang, double rate_percent);
// Prices that exclude it: Tax = Net * rate / 100 rounded once, Gross = Net + Tax.
TVatSplit AddVatExcluded(int64_t net_satang, double rate_percent);

// Satang written by a display mask, exactly ("##,###,##0.00": 123456 gives "1,234.56").
std::string FormatSatang(std::string_view mask, int64_t satang);
// Currency written by a display mask, exactly.
std::string FormatCurrency(std::string_view mask, TCurrency amount);

}  // namespace sdb::app
