// Labels: xdisplay
// What a clerk's screen shows, on a real X server with a window manager (Xvfb and openbox
// started by this program on a free display, 1366 x 768, the size of a common laptop), the
// program started as `main` starts it and its main window maximised as `main` shows it:
// - the period close's result box is mapped on the screen at once when the close ends;
// - every window of the menu opens wholly inside the workspace;
// - the sales and purchase windows show at least eight lines of their bill, and more when the
//   window grows;
// - every document window opens as wide as the workspace and shows each header field's whole
//   text (a party's name of 40 Thai characters, an 11-character number, a date);
// - the member register opens wholly inside the workspace, every button in sight, also after
//   other windows.
// With SDB_SCREEN_SHOTS naming a folder, the tests leave there what the screen showed.
// Without Xvfb or openbox the tests skip themselves, saying so.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/documents/mobile.h"
#include "app/shell/main_menu.h"
#include "tests/app/main/program_xdisplay_fixture.h"

namespace sdb::app::testing {
namespace {

// Started before main(), so before the QApplication is made on it.
[[maybe_unused]] const bool kDisplayStarted = (Display(), true);

// The boxes of the test's rules, but the period close's result box: that one is the real Qt
// box in its own modal loop, as TQtMessageBoxService shows it.  While the loop runs, a thread of
// the test asks the X server every 20 ms whether the box's window is viewable; nothing wakes
// the program's loop meanwhile (a timer of the test's would), and once the box is on the screen,
// or after 20 s, the thread closes it as the clerk's "ตกลง" would.
class TRealCloseBox : public IMessageBoxService {
 public:
  explicit TRealCloseBox(IMessageBoxService& rules) : rules_(rules) {}

  TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                  TMsgButtons buttons) override {
    if (!text.contains(QString::fromUtf8("ปรับฐานข้อมูลเรียบร้อย")))
      return rules_.Show(kind, caption, text, buttons);
    Shown = true;
    const std::unique_ptr<QMessageBox> box = TQtMessageBoxService::MakeBox(
        kind, caption, text, buttons, TQtMessageBoxService::BoxParent());
    const WId id = box->winId();
    const WId main = box->parentWidget() != nullptr ? box->parentWidget()->window()->winId() : 0;
    QPointer<QMessageBox> closing(box.get());
    std::thread watch([this, id, main, closing] {
      QElapsedTimer since_end;
      since_end.start();
      while (since_end.elapsed() < 20000) {
        const std::string info = Display().Run({"xwininfo", "-id", std::to_string(id)});
        const size_t at = info.find("Map State: ");
        State =
            at == std::string::npos ? info : info.substr(at + 11, info.find('\n', at) - at - 11);
        if (State == "IsViewable" && !Above(id, main)) State = "IsViewable, under the main window";
        if (State == "IsViewable") {
          MappedAfter = since_end.elapsed();
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      QMetaObject::invokeMethod(closing, "accept", Qt::QueuedConnection);
    });
    box->exec();
    watch.join();
    return TMsgAnswer::kOk;
  }
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& value) override {
    return rules_.InputQuery(caption, prompt, value);
  }

  // True when the window manager stacks window `id` above window `main` (bottom to top in
  // _NET_CLIENT_LIST_STACKING); a box without a parent window is above nothing.
  static bool Above(WId id, WId main) {
    if (main == 0) return false;
    const std::string stacking = Display().Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    const auto at = [&stacking](WId window) {
      char hex[32];
      const int length =
          std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(window));
      for (size_t from = 0; (from = stacking.find(hex, from)) != std::string::npos; ++from) {
        const size_t end = from + static_cast<size_t>(length);
        if (end == stacking.size() || stacking[end] == ',' || stacking[end] == '\n')
          return static_cast<long>(from);
      }
      return -1L;
    };
    return at(main) >= 0 && at(id) > at(main);
  }

  bool Shown = false;
  std::optional<qint64> MappedAfter;  // ms from the close's end to the box viewable
  std::string State;                  // the last map state the X server gave

 private:
  IMessageBoxService& rules_;
};

class ProgramXDisplayTest : public TXDisplayProgramTest {
 protected:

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

  // The screen as it is now, into SDB_SCREEN_SHOTS/<name>.png when that names a folder.
  static void Shot(const QString& name) {
    const QString folder = qEnvironmentVariable("SDB_SCREEN_SHOTS");
    if (folder.isEmpty() || QGuiApplication::primaryScreen() == nullptr) return;
    Settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png"));
  }

  // The width a field draws its text in, as its painting finds it: a line edit inside its
  // frame, its text margins and the 2 px Qt keeps either side; a list box in its edit field
  // less the pixel its label keeps either side; a label inside its contents and margin.
  static int TextRoom(QWidget* field) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
      QStyleOptionFrame panel;
      panel.initFrom(edit);
      panel.rect = edit->rect();
      panel.lineWidth = edit->hasFrame()
                            ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit)
                            : 0;
      panel.midLineWidth = 0;
      panel.state |= QStyle::State_Sunken;
      panel.features = QStyleOptionFrame::None;
      const QRect contents =
          edit->style()->subElementRect(QStyle::SE_LineEditContents, &panel, edit);
      return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
    }
    if (auto* box = qobject_cast<QComboBox*>(field)) {
      QStyleOptionComboBox option;
      option.initFrom(box);
      option.editable = box->isEditable();
      option.frame = box->hasFrame();
      option.currentText = box->currentText();
      option.subControls = QStyle::SC_All;
      return box->style()
                 ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                 .width() -
             2;
    }
    auto* label = qobject_cast<QLabel*>(field);
    return label != nullptr ? label->contentsRect().width() - 2 * label->margin() : 0;
  }
  // The text `field` shows: a line edit's, a closed list box's current entry, a label's.
  static QString ShownText(QWidget* field) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(field); box != nullptr && !box->isEditable())
      return box->currentText();
    if (auto* label = qobject_cast<QLabel*>(field); label != nullptr && label->pixmap().isNull())
      return label->text();
    return {};
  }
  // Every field of `w` on the screen (outside its grids) has room for its whole text; answers
  // how many fields with a text were looked at.
  static int ExpectWholeTexts(QWidget* w, const char* what) {
    int looked = 0;
    for (QWidget* field : w->findChildren<QWidget*>()) {
      if (!field->isVisible()) continue;
      bool in_grid = false;
      for (QWidget* up = field->parentWidget(); up != nullptr && up != w; up = up->parentWidget())
        in_grid = in_grid || qobject_cast<QAbstractItemView*>(up) != nullptr;
      const QString text = ShownText(field);
      if (in_grid || text.trimmed().isEmpty()) continue;
      ++looked;
      const int advance = field->fontMetrics().horizontalAdvance(text);
      EXPECT_GE(TextRoom(field), advance)
          << what << ": " << field->metaObject()->className() << " "
          << field->objectName().toStdString() << " \"" << text.toStdString() << "\" is "
          << field->width() << " px wide";
    }
    return looked;
  }
  // The fields' room is their own, not a share of a wide workspace: narrowed to the least its
  // layout allows, `w` still shows every text whole.  Back to the workspace's width after.
  static void ExpectWholeTextsNarrowed(TMdiChildWindow* w, const char* what) {
    QMdiSubWindow* frame = w->SubWindow();
    ASSERT_NE(frame, nullptr) << what;
    const QSize wide = frame->size();
    frame->resize(w->minimumSizeHint().width() + frame->width() - w->width(), wide.height());
    Settle();
    EXPECT_LT(frame->width(), wide.width()) << what;
    ExpectWholeTexts(w, what);
    frame->resize(wide);
    Settle();
  }
  // `w`'s sub-window spans its workspace's width.
  static void ExpectAsWideAsTheWorkspace(TMdiChildWindow* w, const char* what) {
    ASSERT_NE(w->SubWindow(), nullptr) << what;
    const QRect frame = w->SubWindow()->geometry();
    EXPECT_EQ(frame.x(), 0) << what;
    EXPECT_EQ(frame.width(), w->SubWindow()->mdiArea()->viewport()->width()) << what;
  }
};

// The close of a small file ends with its result box on the screen: mapped (the X server says
// the window is viewable) and stacked above the program's main window, within a second of the
// close's end.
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

  TRealCloseBox boxes(Boxes);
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
  ASSERT_TRUE(boxes.MappedAfter.has_value())
      << "the result box was not on the screen after 20 s; map state: " << boxes.State;
  EXPECT_LT(*boxes.MappedAfter, 1000) << "ms from the close's end to the box on the screen";
  RecordProperty("box_mapped_ms", static_cast<int>(*boxes.MappedAfter));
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

// A party with a name of 40 Thai characters and a long address, on documents numbered with 11
// characters: each document window, opened from the menu, is as wide as the workspace and shows
// the whole number, date, name, address and every other text of its header; the staff box
// keeps its width when a member is chosen.
TEST_F(ProgramXDisplayTest, EveryDocumentWindowShowsItsHeaderWhole) {
  const std::string member = "นางสาวพรรณพิลาศ ศรีสุวรรณเจริญพงษ์ไพศาลย";
  const std::string supplier = "บริษัท ไทยประดิษฐ์อุตสาหกรรมพลาสติกจำกัด";
  const std::string address =
      "CUST_ADD1 = '999/123 หมู่บ้านพฤกษาวิลล์ ถนนแจ้งวัฒนะ', "
      "CUST_ADD2 = 'ตำบลบางพูด อำเภอปากเกร็ด', CUST_ADD4 = 'นนทบุรี', "
      "CUST_ZIP = '11120', CUST_TEL = '02-583-1234', CUST_FAX = '02-583-1235'";
  Sql("update customer set CUST_NAME = '" + member + "', " + address + " where CUST_NO = 'M001'");
  Sql("update supply set CUST_NAME = '" + supplier + "', " + address + " where CUST_NO = 'S01'");
  // A type name as long as its column holds, shown beside the member's balance.
  Sql("update cust_type set TYPE_NAME = 'สามัญตลอดชีพพิเศษทอง' where TYPE_NO = 5");

  struct TDocumentCase {
    const char* Item;
    const char* Class;
    const char* Party;
    const char* Number;
    const char* NumberField;
    const char* StaffBox;
  };
  const TDocumentCase cases[] = {
      {"mmoutstock", "Tmobile", "M001", "SALN1000001", "Edit_InvNo", "ComboBox_Sale"},
      {"mmquotation", "Tmobile", "M001", "TQUO7000001", "Edit_InvNo", "ComboBox_Sale"},
      {"mmorder", "Tinstock", "S01", "TORD5000001", "DBEdit2", "ComboBox3"},
      {"mminstock", "Tinstock", "S01", "BUYN3000001", "DBEdit2", "ComboBox3"},
  };
  for (const TDocumentCase& c : cases) {
    SCOPED_TRACE(c.Item);
    TMdiChildWindow* w = Open(c.Item, c.Class);
    ASSERT_NE(w, nullptr);
    ExpectAsWideAsTheWorkspace(w, c.Item);
    QWidget* staff = Find(w, c.StaffBox);
    ASSERT_NE(staff, nullptr);
    const int staff_width = staff->width();
    NewDocument(w, c.Party);
    if (std::string(c.Item) == "mmorder") {
      AddLine(w, "8851234567898", "24", "6");
      Press(w, U("จบ/ยกเลิก"));
    }
    Boxes.TakeTexts();
    EXPECT_EQ(Find<QLineEdit>(w, c.NumberField)->text(), c.Number);
    EXPECT_EQ(Find<QLineEdit>(w, "Edit2")->text(), c.Party);
    EXPECT_EQ(staff->width(), staff_width) << "the staff box once a party is chosen";
    if (std::string(c.Party) == "M001")
      EXPECT_EQ(Find<QLabel>(w, "Label_MemberType")->text(), U("สมาชิกประเภท สามัญตลอดชีพพิเศษทอง"));
    EXPECT_GE(ExpectWholeTexts(w, c.Item), 12);
    ExpectWholeTextsNarrowed(w, c.Item);
    ExpectAsWideAsTheWorkspace(w, c.Item);
    EXPECT_GE(LinesShown(qobject_cast<Tmobile*>(w)->LineGrid), 11);
    // The balance and its caption are the member's, shown by the sales side alone.
    EXPECT_EQ(Find(w, "Caption_Balance")->isVisible(), std::string(c.Party) == "M001");
    Shot(QString::fromLatin1(c.Item));
    CloseWindow(w);
  }

  // The order received: the receive window shows it with its supplier.
  TMdiChildWindow* receive = Menu("mmin_from_order");
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(Find<QLineEdit>(receive, "DBEdit2")->text(), "TORD5000001");
  EXPECT_EQ(Find<QLineEdit>(receive, "Edit3")->text(), U(supplier.c_str()));
  EXPECT_GE(ExpectWholeTexts(receive, "mmin_from_order"), 12);
  ExpectWholeTextsNarrowed(receive, "mmin_from_order");
  // Its own button under the lines costs the receive window one line of the others'.
  EXPECT_GE(LinesShown(qobject_cast<Tmobile*>(receive)->LineGrid), 10);
  ExpectAsWideAsTheWorkspace(receive, "mmin_from_order");
  Shot("mmin_from_order");
  CloseWindow(receive);

  TMdiChildWindow* note = Open("mmcredit_note", "Tcreditnote1");
  ASSERT_NE(note, nullptr);
  ExpectAsWideAsTheWorkspace(note, "mmcredit_note");
  Press(Find(note, "Panel2"), U("เพิ่ม"));
  QLineEdit* code = Find<QLineEdit>(note, "Edit2");
  Type(code, "M001");
  Key(code, Qt::Key_Return);
  Find<QComboBox>(note, "ComboBox1")->setCurrentText(U("120 ว."));
  Find<QComboBox>(note, "ComboBox3")->setCurrentText(U("ผู้ดูแลระบบ"));
  Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
  Press(Find(note, "Panel2"), U("บันทึก"));
  Boxes.TakeTexts();
  EXPECT_EQ(Find<QLineEdit>(note, "DBEdit2")->text().size(), 11);
  EXPECT_EQ(Find<QLineEdit>(note, "Edit3")->text(), U(member.c_str()));
  EXPECT_GE(ExpectWholeTexts(note, "mmcredit_note"), 12);
  ExpectWholeTextsNarrowed(note, "mmcredit_note");
  EXPECT_GE(LinesShown(Find<QTableView>(note, "DBGrid2")), 11);
  ExpectAsWideAsTheWorkspace(note, "mmcredit_note");
  Shot("mmcredit_note");
  CloseWindow(note);

  for (const auto& [item, window_class] :
       {std::pair{"mmrbill", "TR_Bill"}, std::pair{"mmpbill", "TP_Bill2"}}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* bills = Open(item, window_class);
    ASSERT_NE(bills, nullptr);
    EXPECT_GE(ExpectWholeTexts(bills, item), 2);
    ExpectWholeTextsNarrowed(bills, item);
    ExpectAsWideAsTheWorkspace(bills, item);
    Shot(QString::fromLatin1(item));
    CloseWindow(bills);
  }
}

// The member register opened after three other windows lies wholly inside the workspace, the
// workspace shows no scroll bar, and every button of the register is in sight.
TEST_F(ProgramXDisplayTest, TheMemberRegisterOpensWholeAfterOtherWindows) {
  for (const char* item : {"N28", "SQL1", "N27"}) ASSERT_NE(Menu(item), nullptr) << item;
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  Shot("N48");
  QMdiArea* area = members->SubWindow()->mdiArea();
  const QRect room = area->viewport()->rect();
  const QRect frame = members->SubWindow()->geometry();
  EXPECT_TRUE(room.contains(frame))
      << "at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " in " << room.width() << "x" << room.height();
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  int buttons = 0;
  for (QAbstractButton* button : members->findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    ++buttons;
    const QRect at(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(room.contains(at)) << button->objectName().toStdString() << " \""
                                   << button->text().toStdString() << "\" out of sight";
  }
  EXPECT_GE(buttons, 12);
  CloseWindow(members);
}

}  // namespace
}  // namespace sdb::app::testing
