// Labels: dialogs
// The wait window through the Qt user-interface hooks: when it appears, how it blocks the other
// windows, Abort, and the way back from Background Mode.  The show timer's shot is fired by the
// test, standing for the 500 ms passing.
#include "app/platform/wait_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/platform/qt_ui_hooks.h"
#include "qt_test_app.h"

namespace sdb::app {
namespace {

class WaitFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window_.resize(400, 300);
    main_window_.show();
  }
  void TearDown() override { hooks_.WaitFinish(); }

  TfrmWait& Wait() { return TfrmWait::Instance(); }

  QWidget main_window_;
  TQtUiHooks hooks_;
};

TEST_F(WaitFormTest, ShortWorkOrWorkPastHalfWayShowsNoWindow) {
  hooks_.WaitStart("Copy Table...");
  EXPECT_EQ(Wait().lMessage->text(), "Copy Table...");
  EXPECT_TRUE(Wait().ShowTimer->isActive());
  EXPECT_EQ(Wait().ShowTimer->interval(), 500);
  EXPECT_TRUE(hooks_.WaitProgress(40));
  hooks_.WaitFinish();  // done within the 500 ms
  EXPECT_FALSE(Wait().ShowTimer->isActive());
  Wait().ShowTimerTimer();
  EXPECT_FALSE(Wait().isVisible());

  hooks_.WaitStart("Import Table...");
  EXPECT_EQ(Wait().pb->value(), 0);
  EXPECT_TRUE(hooks_.WaitProgress(51));
  Wait().ShowTimerTimer();  // past half-way when the timer fires
  EXPECT_FALSE(Wait().isVisible());
  EXPECT_TRUE(main_window_.isEnabled());
}

TEST_F(WaitFormTest, SlowWorkShowsTheWindowAndBlocksTheOthersUntilFinish) {
  hooks_.WaitStart("Restructure Table...");
  EXPECT_TRUE(hooks_.WaitProgress(10));
  Wait().ShowTimerTimer();
  EXPECT_TRUE(Wait().isVisible());
  EXPECT_FALSE(main_window_.isEnabled());
  EXPECT_EQ(Wait().windowTitle(), "Please Wait...");
  EXPECT_TRUE(hooks_.WaitProgress(70));
  EXPECT_EQ(Wait().pb->value(), 70);
  hooks_.WaitFinish();
  EXPECT_FALSE(Wait().isVisible());
  EXPECT_TRUE(main_window_.isEnabled());
}

TEST_F(WaitFormTest, AbortStopsTheWorkAtItsNextStep) {
  hooks_.WaitStart("Compacting Database...");
  Wait().ShowTimerTimer();
  ASSERT_TRUE(Wait().isVisible());
  EXPECT_EQ(Wait().btnCancel->text(), "Abort");
  EXPECT_TRUE(hooks_.WaitProgress(20));
  Wait().btnCancel->click();
  EXPECT_FALSE(hooks_.WaitProgress(21));
  hooks_.WaitFinish();
  hooks_.WaitStart("Repairing Database...");  // a new operation starts unaborted
  EXPECT_TRUE(hooks_.WaitProgress(1));
}

TEST_F(WaitFormTest, BackToTheForegroundTheWindowShowsAgainAndAnAbortStays) {
  hooks_.WaitStart("Copy Table...");
  EXPECT_TRUE(hooks_.WaitProgress(60));
  // Shown only by the timer at 50 % or less; here the work went on past it in the meantime.
  Wait().pb->setValue(10);
  Wait().ShowTimerTimer();
  ASSERT_TRUE(Wait().isVisible());
  EXPECT_TRUE(hooks_.WaitProgress(80));
  Wait().btnCancel->click();
  Wait().Button1->click();  // "Background Mode"
  EXPECT_FALSE(Wait().isVisible());
  EXPECT_TRUE(main_window_.isMinimized());
  EXPECT_TRUE(main_window_.isEnabled());
  main_window_.showNormal();  // the user brings the program back
  QApplication::processEvents();
  EXPECT_TRUE(Wait().isVisible());
  EXPECT_FALSE(main_window_.isEnabled());
  EXPECT_FALSE(hooks_.WaitProgress(90));
  hooks_.WaitFinish();
  EXPECT_FALSE(Wait().isVisible());
  EXPECT_TRUE(main_window_.isEnabled());
  EXPECT_FALSE(main_window_.isMinimized());
}

}  // namespace
}  // namespace sdb::app
