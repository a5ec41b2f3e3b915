/*
 * Turns dates, payment terms and money amounts into the texts that windows and documents show, and
 * reads such texts back. Date work converts the QString to single bytes, leaves the calendar rules
 * to the Qt-free functions and wraps their result again. The term functions cut day, month and
 * year out by position, match the term against fixed lists and then compute with either date
 * values or month numbers. Amounts are split into millions, baht and satang, each put into words
 * by ThaiNumberWords.
 */
#include "app/shell/ruvifunc.h"

#include <QCoreApplication>
#include <array>
#include <string>

#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/shell/shell_messages.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {

namespace {

// 999,990,000,000 baht in ten-thousandths: the largest amount written in words.
constexpr int64_t kLargestWordAmount = 9'999'900'000'000'000;

std::string ToCp874(const QString& text) { return platform::Utf16ToCp874(text.toStdU16String()); }

// A date text for the rules of app/platform/thai_date.h: one byte for each UTF-16 unit, so
// positions and lengths are those of the QString.
std::string DateBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (const QChar c : text) bytes += static_cast<char>(platform::UnicodeToCp874(c.unicode()));
  return bytes;
}

// Blanks and control characters off both ends, as the platform's trim does.
QString TrimBlanks(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= ' ') ++begin;
  while (end > begin && text[end - 1].unicode() <= ' ') --end;
  // When the text is all blanks, begin has reached end and the result is empty.
  return text.mid(begin, end - begin);
}

// StrToInt of `length` characters from 1-based `position`.
int PartInt(const QString& text, int position, int length) {
  // mid() counts from 0, hence the - 1: in "15/03/2567", position 7 with length 4 gives "2567".
  return StrToInt(ToCp874(text.mid(position - 1, length)));
}

QString DateText(int day, int month, int buddhist_year) {
  return QString::fromLatin1(ThaiDateText(day, month, buddhist_year));
}

void ShowInformation(const QString& text) {
  MessageBoxes().Show(TMsgKind::kInformation, QCoreApplication::applicationName(), text,
                      TMsgButtons::kOk);
}

// The n of a term "n <unit>" when n is one of `allowed`, else -1.
template <size_t N>
int TermCount(const QString& term, const QString& unit, const std::array<int, N>& allowed) {
  // The whole term must match exactly, with one blank and no leading zero, so "07" with a unit is
  // unknown. Not found is -1 because 0 is a real count in kDueMonthTerms; callers therefore test
  // for >= 0.
  for (const int n : allowed)
    if (term == QString::number(n) + QLatin1Char(' ') + unit) return n;
  return -1;
}

// Due dates and period ends accept different terms: 180 days is known only to period ends, 0
// months only to due dates. A count missing from its list makes the term unknown, and the date
// comes back unchanged.
constexpr std::array<int, 8> kDueDayTerms = {3, 7, 15, 30, 45, 60, 90, 120};
constexpr std::array<int, 9> kEndDayTerms = {3, 7, 15, 30, 45, 60, 90, 120, 180};
constexpr std::array<int, 7> kDueMonthTerms = {0, 1, 2, 3, 4, 5, 6};
constexpr std::array<int, 6> kEndMonthTerms = {1, 2, 3, 4, 5, 6};
constexpr std::array<int, 3> kEndYearTerms = {1, 2, 3};

const QString& DayUnit() {
  static const QString unit = QStringLiteral("ว.");
  return unit;
}
const QString& MonthUnit() {
  static const QString unit = QStringLiteral("ด.");
  return unit;
}
const QString& YearUnit() {
  static const QString unit = QStringLiteral("ป.");
  return unit;
}

// Indexed directly by the digit; entry 0 is empty because a zero is not spoken.
const std::array<QString, 10>& DigitNames() {
  static const std::array<QString, 10> names = {QString(),
                                                QStringLiteral("หนึ่ง"),
                                                QStringLiteral("สอง"),
                                                QStringLiteral("สาม"),
                                                QStringLiteral("สี่"),
                                                QStringLiteral("ห้า"),
                                                QStringLiteral("หก"),
                                                QStringLiteral("เจ็ด"),
                                                QStringLiteral("แปด"),
                                                QStringLiteral("เก้า")};
  return names;
}

}  // namespace

QString DateToThaiText(double date) { return QString::fromLatin1(ThaiDateOf(date)); }

double ThaiTextToDate(const QString& text) {
  double value = 0;
  switch (ReadThaiDate(DateBytes(text), value)) {
    case TThaiDateRead::kRead:
      return value;
    case TThaiDateRead::kIncomplete:
      ShowInformation(QString::fromUtf8(kMsgDateIncomplete));
      return 0;
    // Leaves the switch for the message below it; the other two outcomes have returned by then.
    case TThaiDateRead::kWrong:
      break;
  }
  ShowInformation(QString::fromUtf8(kMsgDateWrong));
  return 0;
}

bool IsValidThaiDate(const QString& text) { return IsValidThaiDateText(DateBytes(text)); }

bool IsValidNumber(const QString& text) {
  try {
    StrToFloat(ToCp874(text));
    // Only the success of the conversion matters here; the number itself is dropped.
    return true;
  } catch (const EConvertError&) {
    ShowInformation(QString::fromUtf8(kMsgBadNumber));
    return false;
  }
}

QString DueDateFromTerm(const QString& date, const QString& term) {
  if (date.isEmpty()) return QString();
  PartInt(date, 1, 2);  // the day is read, and refused when not a number, but not used
  // The parts are read before the term is looked at, so a malformed date raises even when the term
  // would return it unchanged.
  const int month = PartInt(date, 4, 2);
  int year = PartInt(date, 7, 4);
  if (term == QStringLiteral("สด")) return date;
  if (const int days = TermCount(term, DayUnit(), kDueDayTerms); days >= 0)
    return DateToThaiText(ThaiTextToDate(date) + days);
  if (const int months = TermCount(term, MonthUnit(), kDueMonthTerms); months >= 0) {
    // The day of the document plays no part. For 15/11/2567 and three months, 11 + 3 = 14 becomes
    // month 2 of 2568, and the result is 28/02/2568.
    int due_month = month + months;
    // One subtraction is enough, since the longest month term is 6: 12 + 6 = 18 gives month 6 of
    // the next year.
    if (due_month > 12) {
      due_month -= 12;
      ++year;
    }
    return DateText(DaysOfBuddhistMonth(year, due_month), due_month, year);
  }
  return date;
}

QString TermEndDate(const QString& date, const QString& term) {
  const int day = PartInt(date, 1, 2);
  const int month = PartInt(date, 4, 2);
  const int year = PartInt(date, 7, 4);
  if (term.isEmpty()) return date;
  // The starting day counts as the first day of the period, hence the - 1: 30 days from 01/01/2567
  // end on 30/01/2567.
  if (const int days = TermCount(term, DayUnit(), kEndDayTerms); days >= 0)
    return DateToThaiText(ThaiTextToDate(date) + days - 1);
  if (const int months = TermCount(term, MonthUnit(), kEndMonthTerms); months >= 0) {
    int end_month = month + months;
    int end_year = year;
    if (end_month > 12) {
      end_month -= 12;
      ++end_year;
    }
    const int days_of_end_month = DaysOfBuddhistMonth(end_year, end_month);
    // A period from the first of a month ends with the last day of the month before end_month: one
    // month from 01/03/2567 ends on 31/03/2567.
    if (day == 1) {
      // The month before January lies in the previous year: one month from 01/12/2567 reaches
      // month 1 of 2568 and ends on 31/12/2567.
      if (end_month == 1) return DateText(31, 12, end_year - 1);
      return DateText(DaysOfBuddhistMonth(end_year, end_month - 1), end_month - 1, end_year);
    }
    // These days exist in each month, so day - 1 needs no check against the month's length: one
    // month from 15/01/2567 ends on 14/02/2567.
    if (day >= 2 && day <= 27) return DateText(day - 1, end_month, end_year);
    // Day 28 runs to the end of the month, however long that is: one month from 28/02/2567 ends on
    // 31/03/2567.
    if (day == 28) return DateText(days_of_end_month, end_month, end_year);
    // 29 or more (and a day 00, which no rule names, is kept as it stands).
    return DateText(day <= days_of_end_month ? day : days_of_end_month, end_month, end_year);
  }
  if (const int years = TermCount(term, YearUnit(), kEndYearTerms); years >= 0) {
    const int end_year = year + years;
    // Whole calendar years end in December: one year from 01/01/2567 ends on 31/12/2567.
    if (day == 1 && month == 1) return DateText(31, 12, end_year - 1);
    // Only 29 February can be missing in the end year: 29/02/2567 plus one year becomes
    // 28/02/2568.
    const int february = DaysOfBuddhistMonth(end_year, 2);
    return DateText(month == 2 && day > february ? february : day, month, end_year);
  }
  return date;
}

QString MonthFirstDayText(int month, int buddhist_year) {
  return QString::fromLatin1(ThaiMonthFirstDay(month, buddhist_year));
}

QString MonthLastDayText(int month, int buddhist_year) {
  return QString::fromLatin1(ThaiMonthLastDay(month, buddhist_year));
}

QString ZeroPad(const QString& text, int width) {
  const QString trimmed = TrimBlanks(text);
  if (trimmed.isEmpty()) return QString();
  if (trimmed.size() >= width) return trimmed;
  // The count is above 0 here because longer texts have already returned: "7" with width 3 becomes
  // "007".
  return QString(width - trimmed.size(), QLatin1Char('0')) + trimmed;
}

QString PadTime8(const QString& text) { return text.size() == 8 ? text : QLatin1Char('0') + text; }

QString FirstWord(const QString& text) {
  // indexOf gives -1 when there is no blank and 0 for a leading one; both mean there is no first
  // word.
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  return blank <= 0 ? QString() : text.left(blank);
}

QString ThaiNumberWords(int64_t n) {
  if (n <= 0 || n > 999'999) return QString();
  const auto& names = DigitNames();
  // From hundred thousands down to hundreds, in step with divisor in the loop below; reordering
  // one without the other would name the wrong places. For 250,000 the first two digits are 2 and
  // 5, and the zeros add nothing.
  static const std::array<QString, 4> places = {QStringLiteral("แสน"), QStringLiteral("หมื่น"),
                                                QStringLiteral("พัน"), QStringLiteral("ร้อย")};
  QString words;
  int64_t divisor = 100'000;
  for (const QString& place : places) {
    const int digit = static_cast<int>(n / divisor % 10);
    if (digit > 0) words += names[static_cast<size_t>(digit)] + place;
    divisor /= 10;
  }
  const int tens = static_cast<int>(n / 10 % 10);
  const int units = static_cast<int>(n % 10);
  // Tens have irregular words: 1 is spoken without its digit and 2 has a form of its own; only 3
  // to 9 use DigitNames.
  if (tens == 1)
    words += QStringLiteral("สิบ");
  else if (tens == 2)
    words += QStringLiteral("ยี่สิบ");
  else if (tens > 2)
    words += names[static_cast<size_t>(tens)] + QStringLiteral("สิบ");
  if (units > 0)
    words += units == 1 && tens > 0 ? QStringLiteral("เอ็ด") : names[static_cast<size_t>(units)];
  return words;
}

QString BahtText(TCurrency amount) {
  // The upper limit also keeps millions at 999,990 or less, within the range ThaiNumberWords can
  // put into words.
  if (amount.Ticks <= 0 || amount.Ticks > kLargestWordAmount) return QString();
  const int64_t baht = amount.Ticks / TCurrency::kTicksPerUnit;
  // A tick is a ten-thousandth of a baht, so 100 ticks make one satang: 1234.56 is 12,345,600
  // ticks, the remainder is 5,600 and the satang are 56.
  const int64_t satang = amount.Ticks % TCurrency::kTicksPerUnit / 100;  // truncated
  QString words;
  int64_t millions = 0;
  int64_t rest = baht;
  if (baht >= 1'000'000) {
    millions = baht / 1'000'000;
    rest = baht - millions * 1'000'000;
    words += ThaiNumberWords(millions) + QStringLiteral("ล้าน");
  }
  // The word for baht follows the rest, or the millions when the rest is 0, as in exactly
  // 1,000,000. Below one baht neither holds, so 0.50 is worded in satang alone.
  if (rest > 0)
    words += ThaiNumberWords(rest) + QStringLiteral("บาท");
  else if (millions > 0)
    words += QStringLiteral("บาท");
  words += satang > 0 ? ThaiNumberWords(satang) + QStringLiteral("สตางค์") : QStringLiteral("ถ้วน");
  return words;
}

QString BahtText(double amount) {
  // Outside the words' range (and not a number): empty, before any count is made of it.
  if (!(amount > 0) || amount > 1e15) return QString();
  return BahtText(TCurrency::FromDouble(amount));
}

}  // namespace sdb::app
