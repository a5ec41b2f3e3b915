// Labels: members
// Member cards and the envelope from the register: the layout CARD_TYPE chooses, one layout's
// boxes to the tenth of a millimetre, the Code 39 of the member code with its check character
// and no text, every layout's card scanned on its whole page, a code Code 39 cannot carry, and
// the envelope's lines.
#include "app/members/member_cards.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/members/member_layouts.h"
#include "app/members/ref_cust_sql.h"
#include "app/platform/platform_messages.h"
#include "app/platform/report/report_painter.h"
#include "app/platform/report/report_sink.h"
#include "app/printing/envelope.h"
#include "tests/app/members/member_test_util.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_table_checks.h"

namespace sdb::app {
namespace {

using testing::TMemberFolderTest;

// The recording sink takes the place of the report output, so a test reads back the page models
// the window made instead of looking at a preview.
class MemberCardTest : public TMemberFolderTest {
 protected:
  // The services keep the bare address of sink_, which is constructed before this body runs and
  // lives as long as the fixture. A window that prints needs the sink in place first.
  MemberCardTest() { fakes_.Services.ReportSink = &sink_; }

  // The pages of the card printed for the first member.
  const TReportPageModel* PrintCard(const QString& card_type) {
    // The card type is application state, not an argument of the window, so it is set before the
    // window is made and clicked.
    AppState().CardType = card_type;
    TRef_Cust_Sql window(Settings());
    window.onActivated();
    // Comparing the number of runs before and after the click tells a card that was not printed
    // (null) from pages left by an earlier call in the same test. The pointer leads into the sink,
    // so it outlives the local window; callers are done with it before they print again.
    const size_t before = sink_.Runs.size();
    window.CardClick();
    return sink_.Runs.size() == before ? nullptr : &sink_.Runs.back().Pages;
  }

  TRecordingReportSink sink_;
};

TEST_F(MemberCardTest, CardTypeChoosesTheLayout) {
  AddMember("M001", "member", "31/12/2570", "9");  // a type without a cust_type row
  struct Case {
    QString card_type;
    int layout;  // 0: nothing printed
  };
  // The layout is the card type plus one: "2" gives layout 3. "3" and the empty text both give 0,
  // and then no run is added.
  for (const Case& c : {Case{"0", 1}, Case{"1", 2}, Case{"2", 3}, Case{"3", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.card_type.toStdString());
    EXPECT_EQ(MemberCardLayoutOf(c.card_type), c.layout);
    const TReportPageModel* pages = PrintCard(c.card_type);
    ASSERT_EQ(pages != nullptr, c.layout != 0);
    if (pages == nullptr) continue;
    ASSERT_EQ(pages->Pages.size(), 1u);
    EXPECT_EQ(sink_.Runs.back().Output, TReportOutput::kPreview);
    // What tells the layouts apart: the photo is on 1 and 3, the notice on 1 and 2, and the second
    // barcode on 3 alone.
    EXPECT_EQ(pages->Items(0, "Photo").size(), c.layout != 2 ? 1u : 0u);
    EXPECT_EQ(pages->Items(0, "Notice").size(), c.layout != 3 ? 1u : 0u);
    EXPECT_EQ(pages->Items(0, "Barcode2").size(), c.layout == 3 ? 1u : 0u);
    EXPECT_EQ(pages->Texts(0, "CustNo"), std::vector<QString>{"M001"});
    // One empty text is expected, not a missing element: type 9 has no name to show, yet the card
    // is printed with its box in place.
    EXPECT_EQ(pages->Texts(0, "TypeName"), std::vector<QString>{QString()});
  }
  // A card type without a layout prints nothing and shows no message either.
  EXPECT_TRUE(fakes_.Boxes.Texts().empty());
}

TEST_F(MemberCardTest, LayoutOneIsPlacedToTheTenthOfAMillimetreWithTheEditorsDates) {
  AddMember("M001", "สมชาย");
  file_.Exec("update tovansys set of_name = :p1", {"สโมสรตัวอย่าง"});
  const QImage photo = Filled(Qt::red);
  // The fake image store is keyed by the picture's path, so the photo belongs to the member
  // through the file name made of the code, M001.jpg.
  fakes_.Images.Images[Picture("M001.jpg")] = photo;
  AppState().CardType = "0";
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  window.SetValue("CUST_BEGIN", "01/01/2599");  // typed, not saved: the card prints it
  window.CardClick();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_NEAR(pages.Width, 210, 0.1);
  EXPECT_NEAR(pages.Height, 297, 0.1);
  // Band boxes plus the 10 mm margins.
  struct Place {
    std::string element;
    double left, top, width, height;
  };
  // The expected values are page coordinates. ShapeLeft at 20.1 lies 10.1 mm into its band, and
  // 20.1 + 79.9 = 100.0 is where ShapeRight starts, so the two halves of the card meet at the fold
  // without a gap.
  for (const Place& p :
       {Place{"ShapeLeft", 20.1, 20.3, 79.9, 50.0}, Place{"ShapeRight", 100.0, 20.3, 79.9, 50.0},
        Place{"LeftTitle", 22.4, 21.9, 74.9, 5.8}, Place{"TypeName", 24.6, 40.7, 45.8, 6.3},
        Place{"CustName", 38.6, 61.1, 59.3, 6.3}, Place{"Photo", 71.9, 33.8, 21.7, 24.9},
        Place{"Barcode", 103.9, 34.1, 72.2, 9.0}, Place{"Notice", 103.4, 65.3, 73.8, 4.5}}) {
    SCOPED_TRACE(p.element);
    const auto items = pages.Items(0, p.element);
    ASSERT_EQ(items.size(), 1u);
    const QRectF& box = items[0]->Box;
    EXPECT_NEAR(box.left(), p.left, 0.1);
    EXPECT_NEAR(box.top(), p.top, 0.1);
    EXPECT_NEAR(box.width(), p.width, 0.1);
    EXPECT_NEAR(box.height(), p.height, 0.1);
  }
  // For these texts just the corner is compared, not the width and height.
  for (const auto& [element, left, top] :
       {std::tuple{"BeginDate", 104.2, 46.8}, std::tuple{"EndDate", 148.6, 46.8},
        std::tuple{"CustNo", 41.2, 53.4}}) {
    const auto items = pages.Items(0, element);
    ASSERT_EQ(items.size(), 1u) << element;
    EXPECT_NEAR(items[0]->Box.left(), left, 0.1) << element;
    EXPECT_NEAR(items[0]->Box.top(), top, 0.1) << element;
  }
  EXPECT_EQ(pages.Texts(0, "LeftTitle"), std::vector<QString>{QStringLiteral("สโมสรตัวอย่าง")});
  EXPECT_EQ(pages.Texts(0, "BeginDate"),
            std::vector<QString>{QStringLiteral("วันเริ่มต้น 01/01/2599")});
  EXPECT_EQ(pages.Texts(0, "EndDate"), std::vector<QString>{QStringLiteral("วันสิ้นสุด 31/12/2570")});
  EXPECT_EQ(pages.Texts(0, "TypeName"), std::vector<QString>{QStringLiteral("ประเภท 2")});
  EXPECT_EQ(pages.Items(0, "Photo")[0]->Picture, photo);

  // Code 39 of the code with its modulo-43 check character ("M001": 22 + 0 + 0 + 1 = 23, "N")
  // and no text: the same bars as "M001N" without a check character.
  const TBarcodeVector& symbol = *pages.Items(0, "Barcode")[0]->Barcode;
  ASSERT_TRUE(symbol.Ok());
  EXPECT_TRUE(symbol.Texts.empty());
  // The reference symbol has its check character spelled out in the data. Equal bars therefore
  // prove both that "N" was added and that it stands last, after the code.
  TBarcodeOptions plain;
  plain.Symbology = TBarcodeSymbology::kCode39;
  plain.ShowText = false;
  const TBarcodeVector spelled = EncodeBarcode(plain, "M001N");
  EXPECT_EQ(symbol.Bars, spelled.Bars);
  // Guards the comparison above: if the check character made no difference to the bars, the
  // equality would prove nothing.
  EXPECT_NE(symbol.Bars, EncodeBarcode(plain, "M001").Bars);
}

TEST_F(MemberCardTest, EveryLayoutsCardScansOnTheWholePage) {
  AddMember("M001", "สมชาย ใจดี", "31/12/2570", "2");
  QTemporaryDir dir;
  for (const char* card_type : {"0", "1", "2"}) {
    SCOPED_TRACE(card_type);
    const TReportPageModel* pages = PrintCard(card_type);
    ASSERT_NE(pages, nullptr);
    // A file name of its own for each card type keeps one layout's PDF from being scanned for
    // another's. The folder is removed with `dir` at the end of the test.
    const QString pdf = dir.filePath(QString("card%1.pdf").arg(card_type));
    ASSERT_TRUE(WriteReportPdf(*pages, pdf));
    // Each barcode of the card ("M001" and its check character "N"), read on the page as
    // printed at 300 dpi, border and all.
    const QStringList read = report_testing::ScanBarcodes(pdf, dir.path());
    // Without this the loop below would pass on a page where no barcode could be read.
    ASSERT_FALSE(read.isEmpty());
    for (const QString& code : read) EXPECT_EQ(code, "CODE-39:M001N");
  }
}

TEST_F(MemberCardTest, ACodeCode39CannotCarryPrintsNoBarcodeAndSaysSo) {
  AddMember("M!1", "member");
  // Type "2" is used because its layout has two barcode boxes, so both must be seen to stay empty.
  // The rest of the card is still printed, with the code as text.
  const TReportPageModel* pages = PrintCard("2");
  ASSERT_NE(pages, nullptr);
  EXPECT_TRUE(pages->Items(0, "Barcode").empty());
  EXPECT_TRUE(pages->Items(0, "Barcode2").empty());
  EXPECT_EQ(pages->Texts(0, "CustNo"), std::vector<QString>{"M!1"});
  // One message for the card, although two barcodes were left out.
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("M!1"));
  // An empty result means the code can be encoded. Code 39 has digits, capitals, the blank and the
  // signs - . $ / + %, so the Thai letter fails and the second text, which uses all those signs,
  // passes. "m01" fails too: small letters are refused, not turned into capitals.
  EXPECT_FALSE(CardBarcodeProblem(QStringLiteral("ก01")).isEmpty());
  EXPECT_TRUE(CardBarcodeProblem(QStringLiteral("AB-12 $/+%.")).isEmpty());
  EXPECT_EQ(CardBarcodeProblem(QStringLiteral("m01")),
            QString::fromUtf8(kMsgBarcodeCannot).arg("m01", "Code 39"));
}

TEST_F(MemberCardTest, TheEnvelopeJoinsTheSendersNonBlankPartsAndTheMembersAddress) {
  // The name has blanks around it, the second address part is blanks alone and of_add3 is not set.
  // The sender's line must come out trimmed, with single blanks between the parts that remain.
  file_.Exec(
      "update tovansys set of_name = :p1, of_add1 = :p2, of_add2 = :p3, of_add4 = :p4, "
      "of_zip = :p5",
      {"  สโมสรตัวอย่าง  ", "1 ถนนพระราม 4", "   ", "กรุงเทพฯ", "10500"});
  AddMember("E1", "นายไม่มี ที่อยู่");
  AddMember("E2", "นางมี ที่อยู่");
  file_.Exec(
      "update customer set cust_add1 = :p1, cust_add2 = :p2, cust_add4 = :p3, "
      "cust_zip = :p4 where cust_no = 'E2'",
      {"5 ซอยหนึ่ง", "ตำบลสอง", "เชียงใหม่", "50000"});
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  // The window stands at the first member after its activation, so this prints E1. FindCode then
  // moves to E2, which makes Runs[0] the member without an address and Runs[1] the one with it.
  window.EnvelopeClick();  // E1
  ASSERT_TRUE(window.Model().FindCode("E2"));
  window.EnvelopeClick();
  ASSERT_EQ(sink_.Runs.size(), 2u);
  for (const auto& run : sink_.Runs) {
    EXPECT_EQ(run.Pages.Texts(0, "SenderName"),
              std::vector<QString>{QStringLiteral("สโมสรตัวอย่าง")});
    EXPECT_EQ(run.Pages.Texts(0, "SenderAddress"),
              std::vector<QString>{QStringLiteral("1 ถนนพระราม 4 กรุงเทพฯ 10500")});
    EXPECT_EQ(run.Pages.Texts(0, "PleaseSend"), std::vector<QString>{QStringLiteral("กรุณาส่ง")});
  }
  const TReportPageModel& empty = sink_.Runs[0].Pages;
  EXPECT_EQ(empty.Texts(0, "Addressee"), std::vector<QString>{QStringLiteral("นายไม่มี ที่อยู่")});
  // Unlike the sender's line, town and postcode keep the blank between them even when both are
  // empty, so E1 gets " " where E2 gets the town, a blank and 50000.
  EXPECT_EQ(empty.Texts(0, "Address3"), std::vector<QString>{" "});
  const TReportPageModel& full = sink_.Runs[1].Pages;
  EXPECT_EQ(full.Texts(0, "Addressee"), std::vector<QString>{QStringLiteral("นางมี ที่อยู่")});
  EXPECT_EQ(full.Texts(0, "Address1"), std::vector<QString>{QStringLiteral("5 ซอยหนึ่ง")});
  EXPECT_EQ(full.Texts(0, "Address2"), std::vector<QString>{QStringLiteral("ตำบลสอง")});
  EXPECT_EQ(full.Texts(0, "Address3"), std::vector<QString>{QStringLiteral("เชียงใหม่ 50000")});
  const auto addressee = full.Items(0, "Addressee");
  ASSERT_EQ(addressee.size(), 1u);
  EXPECT_NEAR(addressee[0]->Box.left(), 58.7, 0.1);
  EXPECT_NEAR(addressee[0]->Box.top(), 42.3, 0.1);
  EXPECT_EQ(addressee[0]->Font.Family, QStringLiteral("Microsoft Sans Serif"));
}

TEST_F(MemberCardTest, EachCardAndTheEnvelopeFindTheirRowsAndPrintEveryOne) {
  file_.Exec(
      "update tovansys set of_name = 'Club', of_add1 = '1 Main Rd', of_add2 = 'Town', "
      "of_add4 = 'Bangkok', of_zip = '10110'");
  AddMember("M001", "member");
  // No where clause is needed, as M001 is the one member on file. The dates and address lines are
  // filled so that the rows reading them have something to print.
  file_.Exec("update customer set cust_begin = '01/01/2567', cust_add1 = 'a1', cust_add2 = 'a2'");
  for (const char* card_type : {"0", "1", "2"}) {
    const TReportPageModel* pages = PrintCard(card_type);
    ASSERT_NE(pages, nullptr) << card_type;
    // The table is named after the layout, not the card type: type "0" looks for "MemberCard1".
    const std::string name = "MemberCard" + std::to_string(MemberCardLayoutOf(card_type));
    const TReportTable* table = FindMemberTable(name);
    ASSERT_NE(table, nullptr) << name;
    testing::ExpectEveryRowPrinted(*table, *pages, name);
  }
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  window.EnvelopeClick();
  // The envelope's table is put together here from its rows and a single detail band, not found by
  // name as the cards' tables are.
  const TReportTable envelope = {10, {{TBandKind::kDetail, 84.1, false}}, EnvelopeRows()};
  testing::ExpectEveryRowPrinted(envelope, sink_.Runs.back().Pages, "envelope");
}

}  // namespace
}  // namespace sdb::app
