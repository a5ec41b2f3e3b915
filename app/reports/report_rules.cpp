#include "app/reports/report_rules.h"

#include <cfenv>
#include <cmath>

#include "app/platform/money.h"
#include "engine/storage/core/arithmetic_error.h"

namespace sdb::app {
namespace {
const QDate kDayZero(1899, 12, 30);
}

QString PeriodKey(const QString& date_text) {
  return date_text.mid(6, 4) + date_text.mid(3, 2) + date_text.mid(0, 2);
}

QString DocTypeDigit(const QString& inv_no) { return inv_no.mid(4, 1); }

QString TaxKindName(const QString& digit) {
  if (digit == "1" || digit == "3") return QStringLiteral("ภาษีเหมาจ่าย");
  if (digit == "2" || digit == "4") return QStringLiteral("ภาษีมูลค่าเพิ่ม");
  return {};
}

double DateValue(const QDate& date) { return static_cast<double>(kDayZero.daysTo(date)); }

QDate DateOfValue(double value) { return kDayZero.addDays(static_cast<qint64>(std::floor(value))); }

void TFixed4Sum::Add(double value) {
  // In extended precision the sum of a count below 2^53 and a scaled double is exact enough
  // that only true ties meet the rounding rule.
  const long double sum =
      static_cast<long double>(count_) + static_cast<long double>(value) * 10000.0L;
  if (!std::isfinite(sum) || std::fabs(sum) >= 9.2e18L) throw EIntOverflow();
  // Setting the rounding mode is costly next to the sum itself, and nearly always it is
  // nearest already: it is set (and put back) only when some caller changed it.
  const int previous = std::fegetround();
  if (previous != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  // The whole count in the current mode (nearest, ties to even) in one conversion: the sum's
  // magnitude is below 2^63.
  const long long rounded = std::llrintl(sum);
  if (previous != FE_TONEAREST) std::fesetround(previous);
  count_ = static_cast<int64_t>(rounded);
}

QString TFixed4Sum::Format(const std::string& mask) const {
  return QString::fromStdString(FormatCurrency(mask, TCurrency{count_}));
}

}  // namespace sdb::app
