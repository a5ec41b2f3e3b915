// TThaiDateEdit: a date picker that reads and takes dates as the program's users write them,
// Buddhist-era "dd/mm/yyyy" (2567 for 2024), day, month and year each typed or stepped.  Its
// date() and setDate() stay Gregorian QDates, as every other QDateEdit's.
#pragma once

#include <QDateEdit>

namespace sdb::app {

// A calendar that shows its year in the Buddhist era (the popup of every date field).
QCalendarWidget* NewBuddhistEraCalendar(QWidget* parent = nullptr);

class TThaiDateEdit : public QDateEdit {
 public:
  explicit TThaiDateEdit(QWidget* parent = nullptr);

  // "dd/mm/yyyy" of `date` with the Buddhist-era year; the date of such a text (null when the
  // text names no day).
  static QString TextOf(const QDate& date);
  static QDate DateOf(const QString& text);

 protected:
  QString textFromDateTime(const QDateTime& value) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

}  // namespace sdb::app
