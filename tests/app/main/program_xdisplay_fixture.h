// The program on a clerk's screen, for the tests that look at what a real X server shows: Xvfb
// and openbox started by the test program (1366 x 768, the size of a common laptop), the
// program started as `main` starts it and its main window maximised as `main` shows it.
// Without Xvfb, openbox or the X tools the tests skip themselves, saying so.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiArea>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <cstdint>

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

  // Half a second of the event loop: the X server has what the program drew.
  static void Drawn() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500) Settle(1);
  }
  // The share (0 to 1) of `widget`'s pixels on the screen that differ from what it paints when
  // asked to paint itself whole.
  static double UnpaintedShare(QWidget* widget) {
    Drawn();
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    const QImage shown = widget->screen()
                             ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != drawn.size()) return 1;
    int64_t differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (drawn.pixel(x, y) != shown.pixel(x, y)) ++differ;
    return static_cast<double>(differ) / (drawn.width() * drawn.height());
  }
};

}  // namespace sdb::app::testing
