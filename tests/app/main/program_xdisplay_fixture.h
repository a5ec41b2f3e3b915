// The program on a clerk's screen, for the tests that look at what a real X server shows: Xvfb
// and openbox started by the test program (1366 x 768, the size of a common laptop), the
// program started as `main` starts it and its main window maximised as `main` shows it.
// Without Xvfb, openbox or the X tools the tests skip themselves, saying so.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>

#include "tests/app/main/program_documents_util.h"
#include "tests/app/main/virtual_display.h"

namespace sdb::app::testing {

// The display of this test program; a test program starts it from a static initialiser, so
// before the QApplication is made on it.
inline TVirtualDisplay& Display() { return TVirtualDisplay::Started(1366, 768); }

class TXDisplayProgramTest : public TDocumentsProgramTest {
 protected:
  void SetUp() override {
    if (!Display().Available()) GTEST_SKIP() << Display().Why();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TDocumentsProgramTest::SetUp();
  }
  void Start() override {
    TDocumentsProgramTest::Start();
    // As the program shows itself (TProgram::Exec): the screen's free area, then maximised, the
    // window manager's frame around.
    if (const QScreen* screen = Main().screen()) Main().setGeometry(screen->availableGeometry());
    Main().showMaximized();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 &&
           Main().MdiArea().viewport()->height() < Display().Height() / 2)
      Settle();
    Settle();
  }
};

}  // namespace sdb::app::testing
