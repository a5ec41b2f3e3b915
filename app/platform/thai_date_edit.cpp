#include "app/platform/thai_date_edit.h"

#include <QRegularExpression>

#include "app/platform/thai_date.h"

namespace sdb::app {

TThaiDateEdit::TThaiDateEdit(QWidget* parent) : QDateEdit(parent) {
  // The sections (day, month, four-digit year) sit where the Buddhist-era text has them.
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  setCalendarPopup(true);
  setMaximumDate(QDate(9999 - kBuddhistEraOffset, 12, 31));
}

QString TThaiDateEdit::TextOf(const QDate& date) {
  if (!date.isValid()) return QString();
  return QStringLiteral("%1/%2/%3")
      .arg(date.day(), 2, 10, QChar(u'0'))
      .arg(date.month(), 2, 10, QChar(u'0'))
      .arg(date.year() + kBuddhistEraOffset, 4, 10, QChar(u'0'));
}

QDate TThaiDateEdit::DateOf(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return QDate();
  return QDate(match.captured(3).toInt() - kBuddhistEraOffset, match.captured(2).toInt(),
               match.captured(1).toInt());
}

QString TThaiDateEdit::textFromDateTime(const QDateTime& value) const { return TextOf(value.date()); }

QDateTime TThaiDateEdit::dateTimeFromText(const QString& text) const {
  const QDate date = DateOf(text);
  if (!date.isValid()) return dateTime();
  return QDateTime(date, time());
}

QValidator::State TThaiDateEdit::validate(QString& input, int& pos) const {
  const QDate date = DateOf(input);
  if (date.isValid() && date >= minimumDate() && date <= maximumDate()) return QValidator::Acceptable;
  // Digits and the two separators while a day is being typed.
  static const QRegularExpression partial(QStringLiteral("^\\s*\\d{0,2}/\\d{0,2}/\\d{0,4}\\s*$"));
  return partial.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void TThaiDateEdit::fixup(QString& input) const {
  if (!DateOf(input).isValid()) input = TextOf(date());
}

}  // namespace sdb::app
