// Labels: labels
// The label tool on a real data file: first activation, list order, prefix search, a click on
// one of two equal names, the automatic 13th digit, which codes each button accepts (and the
// messages of the others), the hand-over, the margins converted before anything changes and
// kept apart from the slips' margins.
#include "app/labels/print_barcode.h"

#include <gtest/gtest.h>

#include "app/labels/label_messages.h"
#include "app/labels/label_windows.h"
#include "app/platform/platform_messages.h"
#include "app/platform/report/report_sink.h"
#include "app/shell/window_registry.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app {
namespace {

// Number and name of each product. Apple comes first by number and by name, so either order starts
// with it. The others vary in length (12 to 15 digits), hold a letter, share a name, or differ in
// the case of the first letter (Cake, crumb).
const char* const kProducts[][2] = {
    {"885710646045", "Bread"},
    {"8857106460451", "Cake"},
    {"885000000001", "Apple"},
    {"88571064604511", "Dough"},
    {"885710646045111", "Egg"},
    {"88571064604A5", "Flour"},
    {"P1", "Twin"},
    {"P2", "Twin"},
    {"AB-12x", "crumb"},
};

const QString kEanMessage = QString::fromUtf8(kMsgEan13SheetOnly);
const QString kEvenMessage =
    QString::fromUtf8(kMsgEvenDigitsOnly);

class PrintBarcodeTest : public testing::TWindowFolderTest {
 protected:
  PrintBarcodeTest() {
    // Sheets sent to print land in sink_.Runs, where a test can count them and look at their
    // pages.
    fakes_.Services.ReportSink = &sink_;
    // Emptied first, so that the order and the first product depend on kProducts alone.
    file_.Exec("delete from product");
    for (const auto& p : kProducts)
      file_.Exec("insert into product (pro_no, pro_name) values (:p1, :p2)", {p[0], p[1]});
    AppState().PrnTop = 7;
    AppState().PrnLeft = 9;
  }
  // The first activation already takes a product, so a test that changes the table has to do it
  // before calling this.
  std::unique_ptr<Tprint_barcode> Open() {
    auto window = std::make_unique<Tprint_barcode>(Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Takes the product with name `name` by a search on names.
  static void Pick(Tprint_barcode& window, const QString& name) {
    // Item 1 searches names, item 0 codes. The group stays on names afterwards, and a test that
    // wants a code search must set it back.
    window.RadioGroup6->SetItemIndex(1);
    window.Edit5->setText(name);
    window.Edit5Enter();
  }
  // EAN-13 and Code 128 buttons alternate: 1, 2 and 3 are EAN-13, 6, 7 and 4 are Code 128.
  // EmptyProductTableRefusesEveryButton expects its messages in this order.
  std::vector<QPushButton*> Buttons(Tprint_barcode& w) {
    return {w.Button1, w.Button6, w.Button2, w.Button7, w.Button3, w.Button4};
  }
  TRecordingReportSink sink_;
};

TEST_F(PrintBarcodeTest, FirstActivationTicksAllAndTakesTheFirstProduct) {
  auto window = Open();
  EXPECT_EQ(window->objectName(), QStringLiteral("Tprint_barcode"));
  EXPECT_EQ(window->PageControl1->currentWidget(), window->Tab_Data);
  // The boxes of all sheets are numbered through: 30 for A9, 24 for A10 from box 31 on, and 30 for
  // A4 make 84.
  for (int n = 1; n <= 84; ++n) EXPECT_TRUE(window->CheckBox(n)->isChecked()) << n;
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("885000000001"));
  EXPECT_EQ(window->Edit4->text(), QStringLiteral("Apple"));
  // The samples stay until a pick, and the 13th digit is not applied.
  EXPECT_EQ(window->Ean1->Code(), QStringLiteral("8857106460458"));
  EXPECT_EQ(window->Ean2->Code(), QStringLiteral("123456789012"));
  EXPECT_TRUE(window->Edit2->text() == "2" && window->Edit3->text() == "6");
  // Later activations change nothing: ticks survive.
  window->CheckBox(3)->setChecked(false);
  window->onActivated();
  EXPECT_FALSE(window->CheckBox(3)->isChecked());
}

TEST_F(PrintBarcodeTest, TheMenuOpensTheToolOnTheProgramsDataFile) {
  // The factory takes no arguments, so the data file and connection settings must be in AppState
  // before it is called.
  AppState().DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
  AppState().DbMaxConnections = 5;
  AppState().DbMultiUser = true;
  RegisterLabelWindows();
  const TWindowFactory factory = FindWindowClass("Tprint_barcode");
  ASSERT_TRUE(factory);
  std::unique_ptr<TMdiChildWindow> window(factory());
  EXPECT_TRUE(window->onFirstActivation());
  EXPECT_EQ(static_cast<Tprint_barcode&>(*window).Edit4->text(), QStringLiteral("Apple"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral(" สร้างรหัสบาร์โค๊ดเอง"));
  UnregisterWindowClass("Tprint_barcode");
}

TEST_F(PrintBarcodeTest, OrderSearchAndClickTakeTheRightProduct) {
  auto window = Open();
  Pick(*window, "Cake");
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("8857106460451"));
  EXPECT_EQ(window->Ean2->Code(), QStringLiteral("8857106460451"));

  // A new order takes its first product into the fields; the previews keep the pick.
  window->RadioGroup6->SetItemIndex(0);
  // The handler is called directly after the item is set, as a click by the user would do.
  window->RadioGroup6Click();
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("885000000001"));
  EXPECT_EQ(window->Ean2->Code(), QStringLiteral("8857106460451"));

  // Prefix search, case kept; no match leaves the row and takes it again.
  window->Edit5->setText("AB");
  window->Edit5Enter();
  EXPECT_EQ(window->Edit4->text(), QStringLiteral("crumb"));
  window->Edit5->setText("ab");
  window->Edit5Enter();
  EXPECT_EQ(window->Edit4->text(), QStringLiteral("crumb"));
  // Names are matched with their case: "c" finds crumb and passes over Cake, "C" finds Cake.
  Pick(*window, "c");
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("AB-12x"));
  Pick(*window, "C");
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("8857106460451"));
  Pick(*window, "B");
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("885710646045"));

  // The second of two equal names, clicked, gives its own code.
  int second = -1;
  // The row is looked up by its code, so the test does not depend on how two equal names are
  // sorted. The click then goes to the name column, where both rows read the same.
  for (int row = 0; row < window->DBGrid1->model()->rowCount(); ++row)
    if (window->DBGrid1->model()->index(row, 0).data().toString() == "P2") second = row;
  ASSERT_GE(second, 0);
  emit window->DBGrid1->clicked(window->DBGrid1->model()->index(second, 1));
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("P2"));
  EXPECT_EQ(window->Edit5->text(), QStringLiteral("Twin"));
  EXPECT_EQ(AppState().LabelCode, QStringLiteral("P2"));
}

TEST_F(PrintBarcodeTest, AutomaticThirteenthDigit) {
  struct Case {
    const char* name;
    const char* off;  // "ไม่กำหนด"
    const char* on;   // "กำหนด"
  };
  // For 885710646045 the weighted sum is 30 + 3 x 24 = 102, and 8 is missing to 110. That digit is
  // appended to twelve digits or replaces the 13th of a longer code, with later digits kept:
  // 88571064604511 becomes 88571064604581. A letter among the digits leaves the code as it is.
  const Case cases[] = {
      {"Bread", "885710646045", "8857106460458"},    {"Cake", "8857106460451", "8857106460458"},
      {"Apple", "885000000001", "8850000000010"},    {"Dough", "88571064604511", "88571064604581"},
      {"Egg", "885710646045111", "885710646045811"}, {"Flour", "88571064604A5", "88571064604A5"},
  };
  auto window = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int automatic : {0, 1}) {
      window->RadioGroup2->SetItemIndex(automatic);
      Pick(*window, c.name);
      const QString expected = QString::fromLatin1(automatic ? c.on : c.off);
      EXPECT_EQ(window->Edit1->text(), expected);
      EXPECT_EQ(AppState().LabelCode, expected);
      // The EAN-13 preview shows the completed code under both settings; the field and the
      // hand-over follow the setting.
      EXPECT_EQ(window->Ean1->Code(), QString::fromLatin1(c.on));
    }
  }
  // The previews draw what their symbology carries and mark the rest.
  Pick(*window, "Flour");
  // The letter rules Flour out for EAN-13, while Code 128 can draw it.
  EXPECT_EQ(window->Ean1->Symbol().Status, TBarcodeStatus::kInvalidData);
  EXPECT_TRUE(window->Ean2->Symbol().Ok());
  Pick(*window, "Bread");
  EXPECT_TRUE(window->Ean1->Symbol().Ok());
  EXPECT_FALSE(window->Ean1->grab().isNull());
  // Leaving the code field applies it too.
  window->RadioGroup2->SetItemIndex(0);
  Pick(*window, "Bread");
  // The setting changes after the pick, so the field still holds twelve digits until leaving it
  // adds the 8.
  window->RadioGroup2->SetItemIndex(1);
  window->Edit1Exit();
  EXPECT_EQ(window->Edit1->text(), QStringLiteral("8857106460458"));
}

TEST_F(PrintBarcodeTest, EachButtonAcceptsOnlyWhatItsSymbologyCarries) {
  struct Case {
    QString code;
    QString ean;      // message of the EAN-13 buttons, empty: a sheet
    QString code128;  // of the Code 128 buttons
  };
  const QString thai = QStringLiteral("สมดี");
  // Length is judged before content: the four Thai characters get the length message from EAN-13,
  // and the code with a letter gets the digits message from Code 128. The Code 128 buttons accept
  // 2 and 12 characters but refuse 14, so an even count alone is not enough. The EAN-13 buttons
  // refuse twelve digits and do not complete them.
  const Case cases[] = {
      {"", kEanMessage, kEvenMessage},
      {"12", kEanMessage, ""},
      {"1234567", kEanMessage, kEvenMessage},
      {"885710646045", kEanMessage, ""},
      {"8857106460458", "", kEvenMessage},
      {"88571064604581", kEanMessage, kEvenMessage},
      {"885710646045811", kEanMessage, kEvenMessage},
      {"88571064604A5", QString::fromUtf8(kMsgBarcodeCannot).arg("88571064604A5", "EAN 13"), kEvenMessage},
      {thai, kEanMessage, QString::fromUtf8(kMsgBarcodeCannot).arg(thai, "Code 128")},
  };
  auto window = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStdString());
    window->Edit1->setText(c.code);
    for (QPushButton* button : Buttons(*window)) {
      const bool ean =
          button == window->Button1 || button == window->Button2 || button == window->Button3;
      const QString& message = ean ? c.ean : c.code128;
      // A marker that shows whether the click wrote the code. Log and Runs are emptied as well, so
      // each count belongs to one click.
      AppState().LabelCode = QStringLiteral("before");
      fakes_.Boxes.Log.clear();
      sink_.Runs.clear();
      button->click();
      if (message.isEmpty()) {
        EXPECT_TRUE(fakes_.Boxes.Log.empty()) << button->objectName().toStdString();
        EXPECT_EQ(sink_.Runs.size(), 1u);
        EXPECT_EQ(AppState().LabelCode, c.code);
      } else {
        EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{message})
            << button->objectName().toStdString();
        EXPECT_TRUE(sink_.Runs.empty());
        // A refused code must leave the hand-over as it was.
        EXPECT_EQ(AppState().LabelCode, QStringLiteral("before"));
      }
    }
  }
}

TEST_F(PrintBarcodeTest, EmptyProductTableRefusesEveryButton) {
  file_.Exec("delete from product");
  auto window = Open();
  EXPECT_TRUE(window->Edit1->text().isEmpty() && window->Edit4->text().isEmpty());
  for (QPushButton* button : Buttons(*window)) button->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), (std::vector<QString>{kEanMessage, kEvenMessage, kEanMessage,
                                                        kEvenMessage, kEanMessage, kEvenMessage}));
  EXPECT_TRUE(sink_.Runs.empty());
}

TEST_F(PrintBarcodeTest, HandOverAndMarginsApartFromTheSlips) {
  auto window = Open();
  // The wrong check digit of Cake stays, as the automatic digit is not switched on; thirteen
  // digits are enough for Button3.
  Pick(*window, "Cake");
  window->RadioGroup1->SetItemIndex(1);
  window->RadioGroup3->SetItemIndex(1);
  window->RadioGroup4->SetItemIndex(2);
  // Set beforehand because the A10 sheet has 24 positions: entries 25 to 30 must still be true
  // after its print.
  AppState().LabelPositions.fill(true);
  // Box 31 is the first of the A10 boxes and arrives as LabelPositions[0]. Box 2 belongs to A9, so
  // LabelPositions[1] must stay true in this print.
  window->CheckBox(31)->setChecked(false);  // A10 position 1
  window->CheckBox(2)->setChecked(false);   // A9 position 2
  window->Button3->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // A reference to the live state, so the checks after the later clicks read the current values.
  const TAppState& s = AppState();
  EXPECT_EQ(s.LabelCode, QStringLiteral("8857106460451"));
  EXPECT_EQ(s.LabelName, QStringLiteral("Cake"));
  EXPECT_EQ(s.LabelDottedLines, 1);
  EXPECT_EQ(s.LabelShowName, 1);
  EXPECT_EQ(s.LabelNameAlignment, 2);
  EXPECT_FALSE(s.LabelPositions[0]);
  for (size_t i = 1; i < 30; ++i) EXPECT_TRUE(s.LabelPositions[i]) << i;  // 25-30 kept
  EXPECT_DOUBLE_EQ(s.LabelTop, 2);
  EXPECT_DOUBLE_EQ(s.LabelLeft, 6);
  // The slips keep the settings' margins.
  EXPECT_DOUBLE_EQ(s.PrnTop, 7);
  EXPECT_DOUBLE_EQ(s.PrnLeft, 9);
  // The A10 sheet starts 2 mm down and 6 mm in; position 1 blank.
  const TReportPageModel& a10 = sink_.Runs[0].Pages;
  EXPECT_TRUE(a10.Items(0, "QrEan1").empty());
  EXPECT_NEAR(a10.Items(0, "QrEan2")[0]->Box.left(), 6 + 59.53, 0.05);
  EXPECT_NEAR(a10.Items(0, "QrEan2")[0]->Box.top(), 2 + 7.67, 0.05);
  // The A9 sheet hands over its own boxes: position 1 is printed again and position 2 is blank.
  window->Button2->click();
  ASSERT_EQ(sink_.Runs.size(), 2u);
  EXPECT_NEAR(sink_.Runs[1].Pages.Items(0, "QrEan1")[0]->Box.top(), 2 + 2.38, 0.05);
  EXPECT_TRUE(sink_.Runs[1].Pages.Items(0, "QrEan2").empty());
  // Ticks are kept for the next print.
  EXPECT_FALSE(window->CheckBox(2)->isChecked());

  // A margin that is no number: the conversion error, nothing handed over, no sheet.
  for (const char* bad : {"", "a", "2,5"}) {
    for (QLineEdit* edit : {window->Edit2, window->Edit3}) {
      SCOPED_TRACE(std::string(bad) + " " + edit->objectName().toStdString());
      // Both fields get valid numbers before one is spoilt, so each margin is tried alone. 4 and 5
      // differ from the stored 2 and 6, which shows that the valid one is not stored either.
      window->Edit2->setText("4");
      window->Edit3->setText("5");
      edit->setText(bad);
      // Bread's twelve digits pass the check of Button7, so the margin is what stops the print.
      Pick(*window, "Bread");
      window->RadioGroup1->SetItemIndex(0);
      fakes_.Boxes.Log.clear();
      window->Button7->click();
      ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
      EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("is not a valid floating point value"))
          << fakes_.Boxes.Log[0].text.toStdString();
      EXPECT_EQ(sink_.Runs.size(), 2u);
      EXPECT_DOUBLE_EQ(s.LabelTop, 2);
      EXPECT_DOUBLE_EQ(s.LabelLeft, 6);
      EXPECT_EQ(s.LabelDottedLines, 1);
      // The name is still Cake although Bread was picked. LabelCode is left out here because the
      // pick itself already writes it.
      EXPECT_EQ(s.LabelName, QStringLiteral("Cake"));
    }
  }
}

}  // namespace
}  // namespace sdb::app
