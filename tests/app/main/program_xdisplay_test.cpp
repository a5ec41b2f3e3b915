// Labels: xdisplay
// What a clerk's screen shows, on a real X server with a window manager (Xvfb and openbox
// started by this program on a free display, 1366 x 768, the size of a common laptop), the
// program started as `main` starts it and its main window maximised as `main` shows it:
// - the period close's result box is mapped on the screen at once when the close ends;
// - every window of the menu opens wholly inside the workspace;
// - the sales and purchase windows show at least eight lines of their bill, and more when the
//   window grows.
// Without Xvfb or openbox the tests skip themselves, saying so.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>
#include <functional>
#include <optional>
#include <string>

#include "app/documents/mobile.h"
#include "app/shell/main_menu.h"
#include "tests/app/main/program_documents_util.h"
#include "tests/app/main/virtual_display.h"

namespace sdb::app::testing {
namespace {

TVirtualDisplay& Display() { return TVirtualDisplay::Started(1366, 768); }
// Started before main(), so before the QApplication is made on it.
[[maybe_unused]] const bool kDisplayStarted = (Display(), true);

// The boxes of the test's rules, but the period close's result box: that one is the real Qt
// box, shown in its own modal loop.  While it runs, `watch` is called every 10 ms with the box.
class TRealCloseBox : public IMessageBoxService {
 public:
  TRealCloseBox(IMessageBoxService& rules, std::function<void(QMessageBox*)> watch)
      : rules_(rules), watch_(std::move(watch)) {}

  TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                  TMsgButtons buttons) override {
    if (!text.contains(QString::fromUtf8("ปรับฐานข้อมูลเรียบร้อย")))
      return rules_.Show(kind, caption, text, buttons);
    Shown = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
          watch_(box);
    });
    poll.start(10);
    return real_.Show(kind, caption, text, buttons);
  }
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& value) override {
    return rules_.InputQuery(caption, prompt, value);
  }

  bool Shown = false;

 private:
  IMessageBoxService& rules_;
  std::function<void(QMessageBox*)> watch_;
  TQtMessageBoxService real_;
};

class ProgramXDisplayTest : public TDocumentsProgramTest {
 protected:
  void SetUp() override {
    if (!Display().Available()) GTEST_SKIP() << Display().Why();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TDocumentsProgramTest::SetUp();
  }
  void Start() override {
    TDocumentsProgramTest::Start();
    // As the program shows itself: maximised on the screen, the window manager's frame around.
    Main().showMaximized();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 &&
           Main().MdiArea().viewport()->height() < Display().Height() / 2)
      Settle();
    Settle();
  }

  // The X server's word on window `id`: "IsViewable" once it is mapped with its parents.
  std::string MapState(WId id) {
    const std::string info = Display().Run({"xwininfo", "-id", std::to_string(id)});
    const size_t at = info.find("Map State: ");
    return at == std::string::npos ? info : info.substr(at + 11, info.find('\n', at) - at - 11);
  }

  // The sub-window of `w` lies wholly inside its workspace's viewport; a window whose layout
  // needs more than the viewport has starts at the viewport's edge in that direction.
  static void ExpectInside(TMdiChildWindow* w, const char* what) {
    ASSERT_NE(w->SubWindow(), nullptr) << what;
    QRect room = w->SubWindow()->mdiArea()->viewport()->rect();
    const QRect frame = w->SubWindow()->geometry();
    const QSize least = w->SubWindow()->size() - w->size() + w->minimumSizeHint();
    if (least.width() > room.width()) {
      EXPECT_EQ(frame.x(), 0) << what << " is wider than the workspace";
      room.setWidth(frame.width());
    }
    if (least.height() > room.height()) {
      EXPECT_EQ(frame.y(), 0) << what << " is taller than the workspace";
      room.setHeight(frame.height());
    }
    EXPECT_TRUE(room.contains(frame))
        << what << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " in " << room.width() << "x" << room.height();
  }

  // Lines of `grid` that its viewport shows whole.
  static int LinesShown(QTableView* grid) {
    return grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
  }
};

// The close of a small file ends with its result box on the screen: mapped (the X server says
// the window is viewable) and exposed, within a second of the close's end.
TEST_F(ProgramXDisplayTest, ThePeriodClosesResultBoxIsOnTheScreenAtOnce) {
  Boxes.Input(QString(), U("000001"), false);
  TMdiChildWindow* sale = Menu("mmoutstock");
  NewDocument(sale, "M001");
  AddLine(sale, "8851234567898", "2", "12");
  Press(sale, U("จบ/ยกเลิก"));
  CloseWindow(sale);
  TMdiChildWindow* w = Menu("mmcut");
  ASSERT_NE(w, nullptr);
  Settle();

  QElapsedTimer since_end;
  std::optional<qint64> mapped_after;
  std::string state;
  TRealCloseBox boxes(Boxes, [&](QMessageBox* box) {
    if (!since_end.isValid()) since_end.start();
    if (!mapped_after && box->windowHandle() != nullptr && box->windowHandle()->isExposed()) {
      state = MapState(box->winId());
      if (state == "IsViewable") mapped_after = since_end.elapsed();
    }
    // Mapped, or given 20 seconds: the box goes as the clerk's "ตกลง" would take it.
    if (mapped_after || since_end.elapsed() > 20000) box->accept();
  });
  IMessageBoxService* rules = SetMessageBoxService(&boxes);
  WatchModals(false);
  // The clerk's click, through the X server: the mouse moved onto "ตัดข้อมูล", pressed and
  // released there.
  QAbstractButton* run = Button(w, U("ตัดข้อมูล"));
  ASSERT_NE(run, nullptr);
  const QPoint at = run->mapToGlobal(run->rect().center());
  Display().Run(
      {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
  QElapsedTimer clicked;
  clicked.start();
  while (!boxes.Shown && clicked.elapsed() < 30000) Settle(1);
  WatchModals(true);
  SetMessageBoxService(rules);
  ASSERT_TRUE(boxes.Shown) << Shown();
  ASSERT_TRUE(mapped_after.has_value())
      << "the result box was not on the screen after 20 s; map state: " << state;
  EXPECT_LT(*mapped_after, 1000) << "ms from the close's end to the box on the screen";
  CloseWindow(w);
}

// At 1366 x 768 each window of the menu opens wholly inside the workspace, also beside the
// member register kept open.
TEST_F(ProgramXDisplayTest, EveryWindowOfTheMenuOpensInsideTheWorkspace) {
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  ExpectInside(members, "N48");
  int opened = 0;
  for (const TMenuItem& item : MenuItems()) {
    if (item.Command != TMenuCommand::kWindow || std::string(item.Name) == "N48" ||
        std::string(item.Name) == "mmlogin1" || !Reachable(item.Name))
      continue;
    SCOPED_TRACE(item.Name);
    Main().MenuAction(QString::fromUtf8(item.Name))->trigger();
    Settle();
    TMdiChildWindow* w = Main().FindWindow(QString::fromUtf8(item.Target));
    if (w == nullptr || w == members) continue;  // a layout shown in its preview
    Activate(w);
    ++opened;
    ExpectInside(w, item.Name);
    CloseWindow(w);
  }
  EXPECT_GT(opened, 30);
  CloseWindow(members);
}

// The bill's grid of the sales and purchase windows: at least eight lines at 1366 x 768, with
// no scrolling of the workspace, and more when the window is made taller.
TEST_F(ProgramXDisplayTest, TheBillShowsEightLinesAndGrowsWithTheWindow) {
  for (const char* item : {"mmoutstock", "mminstock", "mmorder"}) {
    SCOPED_TRACE(item);
    auto* w = qobject_cast<Tmobile*>(Menu(item));
    ASSERT_NE(w, nullptr);
    ExpectInside(w, item);
    EXPECT_GE(LinesShown(w->LineGrid), 8) << "grid " << w->LineGrid->height() << " px high";
    QMdiSubWindow* frame = w->SubWindow();
    const int lines = LinesShown(w->LineGrid);
    frame->resize(frame->width(), frame->height() - 120);
    Settle();
    EXPECT_LT(LinesShown(w->LineGrid), lines);
    frame->showMaximized();
    Settle();
    EXPECT_GE(LinesShown(w->LineGrid), lines);
    CloseWindow(w);
  }
}

}  // namespace
}  // namespace sdb::app::testing
