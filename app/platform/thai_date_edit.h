// TThaiDateEdit: a date picker that reads and takes dates as the program's users write them,
// Buddhist-era "dd/mm/yyyy" (2567 for 2024).  Its date() and setDate() stay Gregorian QDates,
// as every other QDateEdit's.
//
// A clerk types a whole date, wherever the click put the cursor and after select-all alike:
// the first digit starts a typing at the day (at the section a selection of one section
// starts in), the digits fill day, month and year in turn, and "/", "." or "-" close a day or
// month typed with one digit ("1/10/2569" is 01/10/2569; "01102569" the same).  A year typed
// short keeps the shown year's leading digits ("69" in 2567 gives 2569).  What the field shows
// while typing is always what it takes: the date follows each key while the text names a day.
// The typing ends when the year's fourth digit is typed, on Enter, on leaving the field, on
// another key or click, and by FinishTyping(); a typed text that names no day (31/02) shows "ข้ อ ม ู
// ล วัน เดือน ปี ผิด ต้องตรวจสอบทันที" (AppServices().Dialogs) and the field goes back to its date before
// the typing, all of it selected, so that no other date is ever taken in its place.  Backspace
// takes back the last typed digit.
#pragma once

#include <QDateEdit>
#include <QString>
#include <array>
#include <vector>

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

  // Takes a typing under way: true when none was, or when it named a day (now the date); false
  // after the message when it named none (the date as before the typing).
  bool FinishTyping();
  bool Typing() const { return typed_.Section >= 0; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  QString textFromDateTime(const QDateTime& value) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 private:
  // The typing under way: the text shown when it began, the digits typed into day, month and
  // year, the section the next digit goes to (3: all typed; -1: no typing), and the states
  // before each key for Backspace.
  struct TTyped {
    std::array<QString, 3> Digits;
    int Section = -1;
  };
  void StartTyping();
  void TypeDigit(QChar digit);
  void TypeSeparator();
  void ShowTyped();
  QString Composed() const;

  QString before_text_;
  TTyped typed_;
  std::vector<TTyped> undo_;
};

}  // namespace sdb::app
