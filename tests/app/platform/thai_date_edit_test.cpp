// Labels: reportlayer
// The date picker as a clerk types into it: the whole date from wherever the cursor lands, after
// select-all, over one selected section, with and without separators, a short year, Thai
// digits, Backspace, two dates in a row; a date that names no day is told and never taken.
#include "app/platform/thai_date_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <vector>

#include "app/platform/message_box_service.h"
#include "app/platform/platform_messages.h"
#include "tests/app/platform/qt_test_app.h"

namespace sdb::app {
namespace {

// Where the typing starts in "17/12/2569".
enum class TStart {
  kDayStart,      // the cursor before the day (a click at the left edge)
  kMonthMiddle,   // the cursor between the month's digits (a click in the middle)
  kEnd,           // the cursor after the year
  kSelectAll,     // the whole text selected
  kMonthSelected  // the month alone selected (a double click on it)
};

class ThaiDateEditTest : public ::testing::Test {
 protected:
  ThaiDateEditTest() : previous_(SetMessageBoxService(&boxes_)) {
    edit_.setDate(QDate(2026, 12, 17));
    edit_.show();
  }
  ~ThaiDateEditTest() override { SetMessageBoxService(previous_); }

  void Start(TStart start) {
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&edit_, &in);
    QLineEdit* line = edit_.findChild<QLineEdit*>("qt_spinbox_lineedit");
    ASSERT_NE(line, nullptr);
    line->deselect();
    switch (start) {
      case TStart::kDayStart:
        line->setCursorPosition(0);
        break;
      case TStart::kMonthMiddle:
        line->setCursorPosition(4);
        break;
      case TStart::kEnd:
        line->setCursorPosition(10);
        break;
      case TStart::kSelectAll:
        line->selectAll();
        break;
      case TStart::kMonthSelected:
        line->setSelection(3, 2);
        break;
    }
  }
  // Each character a key: '\b' Backspace, '\r' Enter.
  void Keys(const QString& keys) {
    for (const QChar c : keys) {
      const int key = c == u'\b' ? Qt::Key_Backspace : c == u'\r' ? Qt::Key_Return : 0;
      const QString text = key == 0 ? QString(c) : QString();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(&edit_, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QApplication::sendEvent(&edit_, &release);
    }
  }
  void Leave() {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit_, &out);
  }

  TScriptedMessageBoxService boxes_;
  IMessageBoxService* previous_;
  TThaiDateEdit edit_;
};

struct TTyping {
  const char* Name;
  TStart Start;
  const char* Keys;  // UTF-8
  QDate Expected;
};

TEST_F(ThaiDateEditTest, EveryTypingOfAWholeDateGivesTheDateTyped) {
  const QDate october(2026, 10, 1);
  const std::vector<TTyping> cases = {
      {"from the day, with separators", TStart::kDayStart, "01/10/2569", october},
      {"from the day, without separators", TStart::kDayStart, "01102569", october},
      {"from the middle, with separators", TStart::kMonthMiddle, "01/10/2569", october},
      {"from the middle, without separators", TStart::kMonthMiddle, "01102569", october},
      {"from the end", TStart::kEnd, "01/10/2569", october},
      {"after select-all, with separators", TStart::kSelectAll, "01/10/2569", october},
      {"after select-all, without separators", TStart::kSelectAll, "01102569", october},
      {"one-digit day and month", TStart::kMonthMiddle, "1/10/2569", october},
      {"one-digit day and month, dots", TStart::kSelectAll, "5.1.2570", QDate(2027, 1, 5)},
      {"the last day of a leap February", TStart::kDayStart, "29/02/2567", QDate(2024, 2, 29)},
      {"a short year and Enter", TStart::kMonthMiddle, "05/01/70\r", QDate(2027, 1, 5)},
      {"Thai digits", TStart::kSelectAll, "๐๑/๑๐/๒๕๖๙", october},
      {"a digit taken back", TStart::kDayStart, "01/11\b0/2569", october},
      {"two dates in a row, the second kept", TStart::kDayStart, "02/11/256901/10/2569", october},
      {"the month selected and typed over", TStart::kMonthSelected, "10\r", QDate(2026, 10, 17)},
  };
  for (const TTyping& c : cases) {
    SCOPED_TRACE(c.Name);
    edit_.setDate(QDate(2026, 12, 17));
    Start(c.Start);
    Keys(QString::fromUtf8(c.Keys));
    Leave();
    EXPECT_EQ(edit_.date(), c.Expected) << edit_.text().toStdString();
    EXPECT_EQ(edit_.text(), TThaiDateEdit::TextOf(c.Expected));
  }
  EXPECT_TRUE(boxes_.Log.empty());
}

TEST_F(ThaiDateEditTest, AWholeDateEndsTheTypingAtItsLastDigitAndAPartIsTakenAsShown) {
  Start(TStart::kMonthMiddle);
  Keys("01/10/2569");
  EXPECT_EQ(edit_.date(), QDate(2026, 10, 1));
  EXPECT_FALSE(edit_.Typing());

  // The day alone: the month and year shown stay.
  edit_.setDate(QDate(2026, 12, 17));
  Start(TStart::kMonthMiddle);
  Keys("5");
  EXPECT_TRUE(edit_.Typing());
  EXPECT_EQ(edit_.text(), "05/12/2569");
  EXPECT_EQ(edit_.date(), QDate(2026, 12, 5));
  EXPECT_TRUE(edit_.FinishTyping());
  EXPECT_EQ(edit_.date(), QDate(2026, 12, 5));

  // On the way through a day that does not exist the date stays the last one shown whole, and
  // the typing's end refuses the text and goes back to the date before it.
  edit_.setDate(QDate(2026, 12, 17));
  Start(TStart::kSelectAll);
  Keys("31/02");
  EXPECT_EQ(edit_.text(), "31/02/2569");
  EXPECT_EQ(edit_.date(), QDate(2026, 12, 31));
  EXPECT_FALSE(edit_.FinishTyping());
  EXPECT_EQ(edit_.date(), QDate(2026, 12, 17));
  EXPECT_EQ(boxes_.Log.size(), 1u);
}

TEST_F(ThaiDateEditTest, ADateThatNamesNoDayIsToldAndTheDateBeforeItStays) {
  for (const char* keys : {"31/02/2569", "31022569", "29/02/2570", "00/10/2569", "31/04\r"}) {
    SCOPED_TRACE(keys);
    boxes_.Log.clear();
    edit_.setDate(QDate(2026, 12, 17));
    Start(TStart::kSelectAll);
    Keys(keys);
    Leave();
    EXPECT_EQ(edit_.date(), QDate(2026, 12, 17));
    EXPECT_EQ(edit_.text(), "17/12/2569");
    ASSERT_EQ(boxes_.Log.size(), 1u);
    EXPECT_EQ(boxes_.Log[0].text, QString::fromUtf8(kMsgDateWrong));
  }
}

}  // namespace
}  // namespace sdb::app
