// Labels: xdisplay
// The column captions of a document's lines on a clerk's screen, on a real X server with a window
// manager (Xvfb and openbox started by this program, 1366 x 768), the program started as `main`
// starts it and maximised as `main` shows it: a document window opened on an empty list, and
// opened again on a document without lines, shows every column's caption above its grid.
// Without Xvfb, openbox or the X tools the tests skip themselves, saying so.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QScreen>
#include <QTableView>

#include "tests/app/main/program_xdisplay_fixture.h"

namespace sdb::app::testing {
namespace {

// Started before main(), so before the QApplication is made on it.
[[maybe_unused]] const bool kDisplayStarted = (Display(), true);

class ProgramCaptionsTest : public TXDisplayProgramTest {
 protected:
  void SetUp() override {
    TXDisplayProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Boxes.Input(QString(), U("000001"), false);
  }

  // Every column's caption, as the model gives it.
  static QStringList Captions(QTableView* grid) {
    QStringList captions;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      if (!grid->isColumnHidden(c))
        captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    return captions;
  }
  // The grid `grid_name` of `w` has at least seven columns, every caption on the screen.
  void ExpectEveryCaptionShown(TMdiChildWindow* w, const char* grid_name) {
    auto* grid = Find<QTableView>(w, grid_name);
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(Captions(grid).size(), 7) << Captions(grid).join(u'|').toStdString();
    EXPECT_LT(UnpaintedShare(grid->horizontalHeader()), 0.02);
  }
};

TEST_F(ProgramCaptionsTest, ADocumentWindowShowsEveryCaptionOnAnEmptyListAndOnADocument) {
  struct TCase {
    const char* Item;
    const char* Class;
    const char* Grid;
    const char* Party;
  };
  for (const TCase& c : {TCase{"mmoutstock", "Tmobile", "DBGrid1", "M001"},
                         TCase{"mmquotation", "Tmobile", "DBGrid1", "M001"},
                         TCase{"mminstock", "Tinstock", "DBGrid1", "S01"},
                         TCase{"mmorder", "Tinstock", "DBGrid1", "S01"}}) {
    SCOPED_TRACE(c.Item);
    for (const bool on_a_document : {false, true}) {
      SCOPED_TRACE(on_a_document ? "on a document" : "on an empty list");
      TMdiChildWindow* w = Open(c.Item, c.Class);
      ASSERT_NE(w, nullptr);
      ASSERT_NO_FATAL_FAILURE(ExpectEveryCaptionShown(w, c.Grid));
      if (!on_a_document) NewDocument(w, U(c.Party));
      CloseWindow(w);
    }
  }
  // The receiving and credit-note windows, on their empty lists.
  for (const TCase& c : {TCase{"mmin_from_order", "Tmove_order", "DBGrid2", ""},
                         TCase{"mmcredit_note", "Tcreditnote1", "DBGrid2", ""}}) {
    SCOPED_TRACE(c.Item);
    TMdiChildWindow* w = Open(c.Item, c.Class);
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectEveryCaptionShown(w, c.Grid));
    CloseWindow(w);
  }
}

}  // namespace
}  // namespace sdb::app::testing
