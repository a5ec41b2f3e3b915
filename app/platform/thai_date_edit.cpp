#include "app/platform/thai_date_edit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QRegularExpression>
#include <QToolButton>

#include "app/platform/thai_date.h"

namespace sdb::app {

namespace {

// The popup's calendar names its shown year in the Buddhist era, as the field does.  The
// calendar writes the Gregorian year into its year button whenever it lays out its navigation
// bar; the bar's layout request is where it is written over.  The year button's own spin box
// would edit the Gregorian year, so the button is not clicked: the month arrows and the typed
// date move the year.
class TBuddhistEraCalendar : public QCalendarWidget {
 public:
  explicit TBuddhistEraCalendar(QWidget* parent = nullptr) : QCalendarWidget(parent) {
    year_button_ = findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    if (year_button_ == nullptr) return;
    year_button_->installEventFilter(this);
    if (year_button_->parentWidget() != nullptr)
      year_button_->parentWidget()->installEventFilter(this);
    connect(this, &QCalendarWidget::currentPageChanged, this, [this] { ShowYear(); });
    ShowYear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == year_button_) {
      switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
          return true;
        default:
          break;
      }
    } else if (year_button_ != nullptr && watched == year_button_->parentWidget() &&
               event->type() == QEvent::LayoutRequest) {
      ShowYear();
    }
    return QCalendarWidget::eventFilter(watched, event);
  }
  void showEvent(QShowEvent* event) override {
    ShowYear();
    QCalendarWidget::showEvent(event);
  }

 private:
  void ShowYear() {
    if (year_button_ != nullptr)
      year_button_->setText(QString::number(yearShown() + kBuddhistEraOffset));
  }

  QToolButton* year_button_ = nullptr;
};

}  // namespace

QCalendarWidget* NewBuddhistEraCalendar(QWidget* parent) {
  return new TBuddhistEraCalendar(parent);
}

TThaiDateEdit::TThaiDateEdit(QWidget* parent) : QDateEdit(parent) {
  // The sections (day, month, four-digit year) sit where the Buddhist-era text has them.
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  setCalendarPopup(true);
  setCalendarWidget(NewBuddhistEraCalendar(this));
  setMaximumDate(QDate(9999 - kBuddhistEraOffset, 12, 31));
}

QString TThaiDateEdit::TextOf(const QDate& date) {
  if (!date.isValid()) return QString();
  return QString::fromStdString(
      ThaiDateText(date.day(), date.month(), date.year() + kBuddhistEraOffset));
}

QDate TThaiDateEdit::DateOf(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return QDate();
  return QDate(match.captured(3).toInt() - kBuddhistEraOffset, match.captured(2).toInt(),
               match.captured(1).toInt());
}

QString TThaiDateEdit::textFromDateTime(const QDateTime& value) const {
  return TextOf(value.date());
}

QDateTime TThaiDateEdit::dateTimeFromText(const QString& text) const {
  const QDate date = DateOf(text);
  if (!date.isValid()) return dateTime();
  return QDateTime(date, time());
}

QValidator::State TThaiDateEdit::validate(QString& input, int& pos) const {
  // A one-digit day or month is still being typed ("2" on the way to "20"): taken as a date
  // only when the field is left (fixup), never in the middle of the typing.
  static const QRegularExpression whole(QStringLiteral("^\\s*\\d{2}/\\d{2}/\\d{4}\\s*$"));
  const QDate date = DateOf(input);
  if (date.isValid() && date >= minimumDate() && date <= maximumDate() &&
      whole.match(input).hasMatch())
    return QValidator::Acceptable;
  // Digits and the two separators while a day is being typed.
  static const QRegularExpression partial(QStringLiteral("^\\s*\\d{0,2}/\\d{0,2}/\\d{0,4}\\s*$"));
  return partial.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void TThaiDateEdit::fixup(QString& input) const {
  const QDate typed = DateOf(input);
  input = TextOf(typed.isValid() ? typed : date());
}

}  // namespace sdb::app
