// What every report window's statements and totals follow.
//
// Periods: a stored date text "dd/mm/yyyy" (Buddhist-era year) is compared as its key
// yyyymmdd, rebuilt in SQL with three SUBSTRINGs joined by "+", so that text order is date
// order; the window sets :mBegin and :mEnd to the keys of its two pickers.  An empty date
// ("  /  /    ") has a key of eight blanks, below every real key; a NULL date has none.
// "All" choices compare with a sentinel that never occurs in the data, so the statement has the
// same parameters for "all" and for "one".  The engine counts `<>` with NULL as true, so such
// a condition keeps a row whose column is NULL (an empty text is stored as NULL), exactly as
// the statement without it; NOT LIKE does not keep it.
//
// Pure functions and values; thread-safe.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <string>

namespace sdb::app {

// "05/03/2567" gives "25670305" (characters 7-10, 4-5, 1-2).
QString PeriodKey(const QString& date_text);

// The period predicate of the line lists, four lines after the lines before it, on Inv_date.
inline constexpr const char* kPeriodLines[] = {
    " and substring(Inv_date from 7 for 4)+ ", " substring(Inv_date from 4 for 2)+ ",
    " substring(Inv_date from 1 for 2)  ", " between :mBegin and :mEnd "};

// The fifth character of a document number: "1"/"2" sales with flat-rate / value-added tax,
// "3"/"4" purchases; empty for a shorter text.
QString DocTypeDigit(const QString& inv_no);

// Sentinels of the "all" choices.
inline constexpr const char* kAllProductsOrParties = "1zx952";  // pro_no or cust_name
inline constexpr const char* kAllSalespeople = "q4er89123";     // invoice.sale_no
inline constexpr const char* kAllTimes = "p89p98qx23o";         // invoice.inv_time

// The names of the two tax kinds on the screens.
QString TaxKindName(const QString& digit);

// The date value of the platform (days since 30/12/1899) of a day, and back.
double DateValue(const QDate& date);
QDate DateOfValue(double value);

// A total in fixed point with four decimals: a count of ten-thousandths.  Each value read is
// multiplied by 10000 and added, and the sum rounded to a whole count, ties to even: 0.1 added
// ten times is exactly 1.0000.
class TFixed4Sum {
 public:
  void Add(double value);
  void Clear() { count_ = 0; }
  // Another sum added (negative: taken away), exactly.
  void AddCount(int64_t count) { count_ += count; }
  int64_t Count() const { return count_; }
  double Value() const { return static_cast<double>(count_) / 10000.0; }
  // By a display mask, exactly ("###,###,##0.00").
  QString Format(const std::string& mask) const;

 private:
  int64_t count_ = 0;
};

}  // namespace sdb::app
