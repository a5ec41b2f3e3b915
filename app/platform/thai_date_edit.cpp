#include "app/platform/thai_date_edit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/platform/app_services.h"
#include "app/platform/platform_messages.h"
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
  // The date changes when a typing is taken, never on a digit half-way through it.
  setKeyboardTracking(false);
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

namespace {

// Day, month and year of "dd/mm/yyyy": where each starts and how many digits it has.
constexpr std::array<int, 3> kSectionStart = {0, 3, 6};
constexpr std::array<int, 3> kSectionDigits = {2, 2, 4};

int SectionAt(int position) { return position < 3 ? 0 : position < 6 ? 1 : 2; }

}  // namespace

QString TThaiDateEdit::Composed() const {
  QString text = before_text_;
  for (int i = 0; i < 3; ++i) {
    const QString& digits = typed_.Digits[static_cast<size_t>(i)];
    if (digits.isEmpty()) continue;
    const int width = kSectionDigits[static_cast<size_t>(i)];
    // A day or month of one digit is that digit; a short year keeps the leading digits shown.
    const QString part = i < 2 ? digits.rightJustified(width, QLatin1Char('0'))
                               : before_text_.mid(kSectionStart[2], width - digits.size()) + digits;
    text.replace(kSectionStart[static_cast<size_t>(i)], width, part);
  }
  return text;
}

void TThaiDateEdit::StartTyping() {
  const QDate shown = DateOf(lineEdit()->text());
  before_text_ = TextOf(shown.isValid() ? shown : date());
  typed_ = TTyped{};
  typed_.Section = 0;
  // One section selected (a double click, or the section a Tab selected) is typed over from
  // its start; a cursor anywhere, or the whole text selected, types the whole date.
  QLineEdit* line = lineEdit();
  if (line->hasSelectedText() && line->selectedText() != line->text())
    typed_.Section = SectionAt(line->selectionStart());
  undo_.clear();
}

void TThaiDateEdit::ShowTyped() {
  const QString text = Composed();
  // What is shown is the date as soon as it names a day; one that names none (31/02 on the way)
  // leaves the date as it was until the typing ends, which then refuses it.
  const QDate shown = DateOf(text);
  if (shown.isValid() && shown >= minimumDate() && shown <= maximumDate()) setDate(shown);
  // Unseen by the spin box, which would take the text itself when the cursor crosses into
  // another section.
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(text);
  const int section = typed_.Section;
  lineEdit()->setCursorPosition(
      section >= 3 ? text.size()
                   : kSectionStart[static_cast<size_t>(section)] +
                         static_cast<int>(typed_.Digits[static_cast<size_t>(section)].size()));
}

void TThaiDateEdit::TypeDigit(QChar digit) {
  if (!Typing() || typed_.Section >= 3) StartTyping();
  undo_.push_back(typed_);
  const auto section = static_cast<size_t>(typed_.Section);
  typed_.Digits[section].append(digit);
  if (typed_.Digits[section].size() >= kSectionDigits[section]) ++typed_.Section;
  ShowTyped();
  if (typed_.Section >= 3) FinishTyping();
}

void TThaiDateEdit::TypeSeparator() {
  // Closes a day or month typed with one digit; after a section just filled it is the
  // separator the clerk types anyway, and nothing moves.
  if (!Typing() || typed_.Section >= 2) return;
  if (typed_.Digits[static_cast<size_t>(typed_.Section)].isEmpty()) return;
  undo_.push_back(typed_);
  ++typed_.Section;
  ShowTyped();
}

bool TThaiDateEdit::FinishTyping() {
  if (!Typing()) return true;
  const QString text = Composed();
  const QDate before = DateOf(before_text_);
  typed_ = TTyped{};
  undo_.clear();
  const QDate typed = DateOf(text);
  if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
    setDate(typed);
    lineEdit()->setText(TextOf(typed));
    return true;
  }
  // Never another date in place of the one typed: the date before it, and the clerk told.
  setDate(before.isValid() ? before : date());
  lineEdit()->setText(TextOf(date()));
  lineEdit()->selectAll();
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgDateWrong));
  return false;
}

void TThaiDateEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool plain = (event->modifiers() &
                      (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == Qt::NoModifier;
  if (plain && text.size() == 1 && text[0].digitValue() >= 0 && text[0].digitValue() <= 9) {
    TypeDigit(QChar(u'0' + text[0].digitValue()));
    event->accept();
    return;
  }
  if (plain &&
      (text == QLatin1String("/") || text == QLatin1String(".") || text == QLatin1String("-"))) {
    TypeSeparator();
    event->accept();
    return;
  }
  if (Typing() && event->key() == Qt::Key_Backspace) {
    if (!undo_.empty()) {
      typed_ = undo_.back();
      undo_.pop_back();
      ShowTyped();
    }
    event->accept();
    return;
  }
  // Any other key ends the typing first; a date that names no day goes no further.
  if (Typing() && !FinishTyping()) {
    event->accept();
    return;
  }
  QDateEdit::keyPressEvent(event);
}

void TThaiDateEdit::focusInEvent(QFocusEvent* event) {
  typed_ = TTyped{};
  undo_.clear();
  QDateEdit::focusInEvent(event);
}

void TThaiDateEdit::focusOutEvent(QFocusEvent* event) {
  FinishTyping();
  QDateEdit::focusOutEvent(event);
}

void TThaiDateEdit::mousePressEvent(QMouseEvent* event) {
  FinishTyping();
  QDateEdit::mousePressEvent(event);
}

void TThaiDateEdit::fixup(QString& input) const {
  const QDate typed = DateOf(input);
  input = TextOf(typed.isValid() ? typed : date());
}

}  // namespace sdb::app
