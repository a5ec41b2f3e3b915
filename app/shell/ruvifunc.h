// The text conventions every window and printed layout shares: dates as texts with the
// Buddhist-era year, due dates and period ends from term texts, first and last days of a month,
// leading zeros, and amounts in Thai words.
//
//   date text   10 characters "dd/mm/yyyy", the year of the Buddhist era (Gregorian + 543);
//               the empty date is kEmptyThaiDate "  /  /    ".
//   date value  the platform date-time, days since 1899-12-30; 0 stands for no date.
//   term text   compared exactly: "สด"; "3 ว." ... "120 ว." (and "180 ว." for period ends);
//               "0 ด." (due dates only) to "6 ด."; "1 ป." to "3 ป." (period ends only).
//
// The dates' rules without Qt are in app/platform/thai_date.h; the functions here are their
// QString forms, with the messages the windows show.
//
// Character positions below count from 1 in the untrimmed text.  Day, month and year parts are
// read with StrToInt (app/platform/format.h): a part that is not a number raises EConvertError
// where a function says so.  Leap years follow the Gregorian rule (29/02/2443, the year 1900,
// does not exist).  The results never depend on the machine's regional settings.
//
// ThaiTextToDate and IsValidNumber show their messages through MessageBoxes()
// (app/platform/message_box_service.h).  User-interface thread only; no state between calls.
#pragma once

#include <QString>
#include <cstdint>

#include "app/platform/money.h"
#include "app/platform/thai_date.h"

namespace sdb::app {

inline const QString kEmptyThaiDate = QStringLiteral("  /  /    ");

// "dd/mm/<year + 543>" of the day of `date` (its time ignored); 0 gives kEmptyThaiDate.
// Raises EConvertError for a value outside the years 1 to 9999.
QString DateToThaiText(double date);

// The date value of a date text.  A text whose trimmed length is not 10 shows the information
// "ข้อมูล วัน เดือน ปี  ไม่ครบ" and gives 0; a text that names no day (a part not a number, a
// day or month out of range, a year before 1 or after 9999) shows "ข้ อ ม ู ล วัน เดือน ปี ผิด
// ต้องตรวจสอบทันที" and gives 0.  Never raises.
double ThaiTextToDate(const QString& text);

// True when the trimmed text has 10 characters, the month (characters 4-5) is 1 to 12, the year
// (7-10, minus 543) is at least 1, and the day (1-2) is not above the days of that month; a
// day of 00 is valid.  Raises EConvertError when a part is not a number (kEmptyThaiDate).
bool IsValidThaiDate(const QString& text);

// True when StrToFloat accepts `text`; otherwise shows "ตัวเลข...ไม่ถูกต้อง " and gives false.
bool IsValidNumber(const QString& text);

// The due date of a document dated `date` with payment term `term`: "" gives ""; "สด" and an
// unknown term give the date; a day term adds its days; "n ด." gives the last day of the month
// n months on.  Raises EConvertError when a part of a non-empty date is not a number.
QString DueDateFromTerm(const QString& date, const QString& term);

// The last day of a period of `term` starting on `date` (a warranty end): an empty term gives
// the date; "n ว." adds n - 1 days; "n ด." and "n ป." end the day before the same day n months
// or years on, by the month-end rules of the program.  Raises EConvertError when a part of the
// date is not a number, whatever the term.
QString TermEndDate(const QString& date, const QString& term);

// "01/mm/yyyy" and "<last day>/mm/yyyy" of a month (1..12) of a Buddhist-era year.
QString MonthFirstDayText(int month, int buddhist_year);
QString MonthLastDayText(int month, int buddhist_year);

// The trimmed text with "0"s in front up to `width`; a blank text gives "", a longer one is
// returned whole.
QString ZeroPad(const QString& text, int width);

// A time of day with a one-digit hour ("9:05:03") made "09:05:03": one "0" in front of any text
// that is not 8 characters long.
QString PadTime8(const QString& text);

// The characters before the first blank; "" for a text without a blank or starting with one.
QString FirstWord(const QString& text);

// The amount in Thai words for printed documents: baht with "ล้าน" and "บาท", then satang with
// "สตางค์" or "ถ้วน".  Empty for an amount not above 0 or above 999,990,000,000.  The satang are
// the amount's fraction truncated (0.999 gives เก้าสิบเก้าสตางค์).
QString BahtText(TCurrency amount);
// A double amount is first rounded to the ten-thousandth, so a stored 1234.56 (just below it
// in binary) keeps its 56 satang.
QString BahtText(double amount);

// The words of a whole number 0 to 999,999 ("เอ็ด" for a units 1 only after a tens digit above
// 0: 101 is หนึ่งร้อยหนึ่ง, 11 สิบเอ็ด); 0 and numbers outside the range give "".
QString ThaiNumberWords(int64_t n);

}  // namespace sdb::app
