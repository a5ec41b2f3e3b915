// Labels: reportlayer
// The document-layout frame on a creator-made data folder, through a stand-in note layout of
// the frame's elements: the totals the header stores, whatever TYPE_VAT is now,
// the company and party lines, the member balance and account reference (parameters, not
// pasted text), dates hidden, the dashed number, the logo read only when shown, the page
// set-up, two generations alike, and the opener's VIEW1 with the layout freed every time.
#include "app/printing/document_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/platform/report/report_engine.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/shell/app_state.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;

// The note: company block, number, dates, party lines and logo in the page header; the line's
// name and amount in the detail; the amounts and the balance part in the page footer.
class TTestNote : public TDocumentLayout {
 public:
  TTestNote() {
    Page.SetPaper("Letter");
    auto label = [](const std::string& name, double left, double top) {
      TReportElement e;
      e.Name = name;
      e.Left = left;
      e.Top = top;
      e.Width = 60;
      e.Height = 6;
      return e;
    };
    TReportBand& head = AddBand(TBandKind::kPageHeader, 60, "PageHeader");
    TReportElement logo = label(Names.Logo, 0, 0);
    logo.Kind = TElementKind::kImage;
    logo.Width = logo.Height = 20;
    head.Add(std::move(logo));
    double top = 0;
    for (const std::string* name :
         {&Names.CompanyName, &Names.CompanyAddress, &Names.CompanyContact,
          &Names.CompanyTaxLine, &Names.DocNumber, &Names.DocDate, &Names.DueDate,
          &Names.PartyAddress1, &Names.PartyAddress2})
      head.Add(label(*name, 0, top += 6));
    TReportBand& detail = AddBand(TBandKind::kDetail, 7, "Detail");
    TReportElement name = label("LineName", 0, 0);
    name.Kind = TElementKind::kDBText;
    name.DataField = "PRO_NAME";
    detail.Add(std::move(name));
    TReportBand& foot = AddBand(TBandKind::kPageFooter, 60, "PageFooter");
    top = 0;
    for (const std::string* n :
         {&Names.Total, &Names.Vat, &Names.BillDiscount, &Names.AfterDiscount,
          &Names.GrandTotal, &Names.Words, &Names.Balance, &Names.Reference,
          &Names.BalanceCaption})
      foot.Add(label(*n, 100, top += 6));
    SetCaption(Names.BalanceCaption, QStringLiteral("จำนวนเงินคงเหลือ"));
  }
  ~TTestNote() override { ++Freed; }
  static inline int Freed = 0;
};

struct Line {
  double qty, price, discount, rate;
};

class DocumentLayoutTest : public TDataFolderTest {
 protected:
  void SetUp() override {
    TAppState& s = AppState();
    s.AppDataPath = QString::fromStdString(data_.AppDataPath());
    s.DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    s.DbMaxConnections = 16;
    s.DbMultiUser = true;
    s.NoCopy = 1;
    fakes_.Services.ReportSink = &sink_;
    fakes_.Images.Images.insert(s.AppDataPath + "logo.bmp", Logo());
  }

  static QImage Logo() {
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    return logo;
  }

  // Runs `sql` (Thai in code page 874) on a connection of its own.
  void Sql(const QString& sql) {
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "maker", {data_.DatabaseFile(), 16, true});
    TSDBQuery& q = owner.Create<TSDBQuery>();
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQL(ToCp874(sql));
    q.ExecSQL();
  }
  void Settings(const QString& assignments) { Sql("update tovansys set " + assignments); }

  void Document(const QString& no, const QString& cust_no, double discount,
                const std::vector<Line>& lines) {
    Sql(QString("insert into invoice (INV_NO, INV_DATE, DUE_DATE, CUST_NO, DISCOUNT) values "
                "('%1', '05/03/2567', '05/04/2567', '%2', %3)")
            .arg(no, QString(cust_no).replace("'", "''"))
            .arg(discount));
    int n = 0;
    for (const Line& l : lines) {
      Sql(QString("insert into invoice1 (INV_NO, PRO_NAME, PRO_QTY, UNIT_PRICE, DISCOUNT, "
                  "TAX_RATE) values ('%1', 'item %2', %3, %4, %5, %6)")
              .arg(no)
              .arg(++n)
              .arg(l.qty)
              .arg(l.price)
              .arg(l.discount)
              .arg(l.rate));
    }
  }

  // The header of `no` given the stored totals `t`, as the window's save writes them.
  void Store(const QString& no, const TDocumentTotals& t) {
    const auto baht = [](int64_t satang) { return QString::number(satang / 100.0, 'f', 2); };
    Sql(QString("update invoice set TOTAL = %1, DISCOUNT = %2, TAX = %3, SUM_TOTAL = %4 where "
                "INV_NO = '%5'")
            .arg(baht(t.Total), baht(t.BillDiscount), baht(t.Tax), baht(t.GrandTotal), no));
  }

  // The pages of the note for document `no` of `kind`.
  TReportPageModel Pages(const QString& no, int kind, int print_kind = 1) {
    AppState().PrintDocNo = no;
    AppState().PrintDocKind = kind;
    AppState().PrintKind = print_kind;
    TTestNote note;
    return BuildPages(note);
  }

  // The one text of element `name` over the pages; "<none>" when it did not print.
  static QString One(const TReportPageModel& pages, const std::string& name) {
    const std::vector<QString> texts = pages.AllTexts(name);
    return texts.empty() ? QString("<none>") : texts.front();
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

TEST_F(DocumentLayoutTest, TheHeadersStoredTotalsPrintWhateverTheTaxTypeIsNow) {
  const std::vector<Line> lines = {{2, 100.00, 0, 7}, {1, 50.00, 0, 7}};
  // Each document as the window stored it (the core's totals of its lines under the tax type
  // of the save), printed under both tax types.
  struct Case {
    const char* no;
    int kind;
    const char* type_vat;  // of the save
    double header_discount;
    std::vector<Line> lines;
    const char *total, *vat, *discount, *after, *grand;
  } cases[] = {
      {"SALV2000001", 2, "0", 0, lines, "250.00", "17.50", "", "250.00", "267.50"},
      // The tax inside the prices, over the nets and rounded once.
      {"SALV2000002", 2, "1", 0, lines, "233.64", "16.36", "", "233.64", "250.00"},
      {"SALN1000001", 1, "0", 20, lines, "250.00", "", "20.00", "230.00", "230.00"},
      // A VAT document applies no bill discount.
      {"SALV2000003", 2, "0", 20, lines, "250.00", "17.50", "", "250.00", "267.50"},
      // A discount of 0 or less takes nothing; a rate of 0 or less adds no tax.
      {"SALV2000004", 2, "0", 0, {{1, 100, -5, 7}, {1, 100, 10, 0}, {3, 0.335, 0, -7}},
       "191.01", "7.00", "", "191.01", "198.01"},
      // Another tax type adds no tax.
      {"SALV2000005", 2, "x", 0, lines, "250.00", "0.00", "", "250.00", "250.00"},
  };
  for (const Case& c : cases) {
    std::vector<TTotalsLine> totals_lines;
    for (const Line& l : c.lines) totals_lines.push_back({l.price, l.qty, l.discount, l.rate});
    Document(c.no, "0", c.header_discount, c.lines);
    Store(c.no, RecalcTotals(c.kind, c.type_vat, c.header_discount, totals_lines));
  }
  for (const char* type_vat_now : {"0", "1"}) {
    Settings(QString("TYPE_VAT = '%1'").arg(type_vat_now));
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.no << " TYPE_VAT now " << type_vat_now);
      const TReportPageModel pages = Pages(c.no, c.kind);
      EXPECT_EQ(One(pages, "TotalLabel"), c.total);
      EXPECT_EQ(One(pages, "VatLabel"), c.vat);
      EXPECT_EQ(One(pages, "DiscountLabel"), c.discount);
      EXPECT_EQ(One(pages, "AfterDiscountLabel"), c.after);
      EXPECT_EQ(One(pages, "GrandTotalLabel"), c.grand);
      EXPECT_EQ(pages.AllTexts("LineName").size(), c.lines.size());
    }
  }
  // Neither the lines' V_STATUS nor the lines themselves change what prints: the header's
  // figures are what was declared.
  Document("SALV2000006", "0", 0, lines);
  Sql("update invoice1 set V_STATUS = '1' where INV_NO = 'SALV2000006'");
  Sql("update invoice set TOTAL = 250, TAX = 17.5, SUM_TOTAL = 267.5 where INV_NO = 'SALV2000006'");
  const TReportPageModel pages = Pages("SALV2000006", 2);
  EXPECT_EQ(One(pages, "VatLabel"), "17.50");
  EXPECT_EQ(One(pages, "GrandTotalLabel"), "267.50");
  EXPECT_EQ(One(pages, "WordsLabel"), "<สองร้อยหกสิบเจ็ดบาทห้าสิบสตางค์>");

  // A number without a header: an empty document, amounts 0.00, "<>", the balance part shown.
  const TReportPageModel empty = Pages("SALV2999999", 2);
  EXPECT_TRUE(empty.AllTexts("LineName").empty());
  EXPECT_EQ(One(empty, "GrandTotalLabel"), "0.00");
  EXPECT_EQ(One(empty, "TotalLabel"), "0.00");
  EXPECT_EQ(One(empty, "WordsLabel"), "<>");
  EXPECT_EQ(One(empty, "BalanceLabel"), "0.00");
  EXPECT_EQ(One(empty, "ReferenceLabel"), "อ้างถึงเลขใบถอน  ");
}

TEST(DocumentTotalsTest, TaxOfSeveralRatesIsRoundedOnce) {
  // 0.05 at 7 % and 0.05 at 10 %: 0.0035 + 0.005 = 0.0085 baht rounds to 0.01 once; line by
  // line it would be 0.00 + 0.01.
  const TDocumentTotals t = RecalcTotals(2, "0", 0, {{0.05, 1, 0, 7}, {0.05, 1, 0, 10}});
  EXPECT_EQ(t.Tax, 1);
  EXPECT_EQ(t.GrandTotal, 11);
  // Credit notes and orders total nothing here.
  EXPECT_EQ(RecalcTotals(0, "0", 0, {{100, 1, 0, 7}}), TDocumentTotals{});
}

TEST_F(DocumentLayoutTest, CompanyAndPartyLinesWithEmptyParts) {
  Settings(
      "OF_NAME = 'บริษัท ทดสอบ', OF_ADD1 = '  99 ถนนหนึ่ง ', OF_ADD2 = NULL, OF_ADD4 = "
      "'กรุงเทพ', OF_ZIP = '10110', OF_TEL = '02-111', OF_FAX = NULL, OF_EMAIL = 'a@b.th', "
      "OF_TAXID = '1234567890123'");
  Sql("insert into customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD4, CUST_TEL) values "
      "('M01', 'สมชาย', '1 ซอยสอง', 'นนทบุรี', '081')");
  Document("SALN1000001", "M01", 0, {{1, 10, 0, 0}});
  TReportPageModel pages = Pages("SALN1000001", 1);
  EXPECT_EQ(One(pages, "CompanyName"), "บริษัท ทดสอบ");
  EXPECT_EQ(One(pages, "CompanyAddress"), "99 ถนนหนึ่ง  กรุงเทพ 10110 ");
  EXPECT_EQ(One(pages, "CompanyContact"), " Tel. 02-111 Email : a@b.th");
  EXPECT_EQ(One(pages, "CompanyTaxLine"), "เลขประจำตัวผู้เสียภาษี  1234567890123");
  EXPECT_EQ(One(pages, "PartyAddress1"), "1 ซอยสอง");
  EXPECT_EQ(One(pages, "PartyAddress2"), " นนทบุรี Tel. 081");
  EXPECT_EQ(One(pages, "QRLabel57"), "SALN-1-000001");

  Settings("OF_ADD1 = NULL, OF_ADD4 = NULL, OF_ZIP = NULL, OF_TEL = NULL, OF_EMAIL = NULL, "
           "OF_TAXID = NULL");
  Sql("update customer set CUST_ADD1 = NULL, CUST_ADD4 = NULL, CUST_TEL = NULL");
  pages = Pages("SALN1000001", 1);
  EXPECT_EQ(One(pages, "CompanyAddress"), "    ");  // every empty part keeps its blank
  EXPECT_EQ(One(pages, "CompanyContact"), "");
  EXPECT_EQ(One(pages, "CompanyTaxLine"), "");
  EXPECT_EQ(One(pages, "PartyAddress1"), "");
  EXPECT_EQ(One(pages, "PartyAddress2"), "");
}

TEST_F(DocumentLayoutTest, MemberBalanceAndReferenceOnlyForAMember) {
  // A member number holding a quote: it reaches the lookups as a parameter.
  const QString member = "M'01";
  Document("SALV2000007", member, 0, {{1, 120.5, 0, 7}});
  Document("SALV2000008", "0", 0, {{1, 10, 0, 7}});
  Sql("insert into bank (INV_NO, CUST_NO, AMOUNT, FG_TRAN) values ('', 'M''01', 500, '0')");
  Sql("insert into bank (INV_NO, CUST_NO, AMOUNT, FG_TRAN) values ('SALV2000007', 'M''01', "
      "120.5, '1')");
  Sql("insert into bank (INV_NO, CUST_NO, AMOUNT, FG_TRAN) values ('', 'M02', 70, '0')");
  TReportPageModel pages = Pages("SALV2000007", 2);
  EXPECT_EQ(One(pages, "BalanceLabel"), "379.50");
  EXPECT_EQ(One(pages, "ReferenceLabel"), "อ้างถึงเลขใบถอน  2");
  EXPECT_EQ(One(pages, "BalanceCaption"), "จำนวนเงินคงเหลือ");

  pages = Pages("SALV2000008", 2);  // the walk-in customer
  for (const char* name : {"BalanceLabel", "ReferenceLabel", "BalanceCaption"})
    EXPECT_EQ(One(pages, name), "<none>") << name;
}

TEST_F(DocumentLayoutTest, DatesLogoAndPageSetUp) {
  Document("SALV2000009", "0", 0, {{1, 10, 0, 7}});
  Settings("HIDE_DATE = '1', LINE4 = '1', PRN_TOP = 20, PRN_LEFT = 4");
  AppState().PrintDocNo = "SALV2000009";
  AppState().PrintDocKind = 2;
  AppState().NoCopy = 2;
  {
    TTestNote note;
    const TReportPageModel pages = BuildPages(note);
    EXPECT_EQ(One(pages, "DocDate"), "05/03/2567");
    EXPECT_EQ(One(pages, "DueDate"), "05/04/2567");
    EXPECT_EQ(pages.Items(0, "QRImage1").size(), 1u);
    EXPECT_DOUBLE_EQ(note.Element("CompanyName")->Left, 22.2);
    EXPECT_DOUBLE_EQ(note.Page.Value(TPageValue::kTopMargin), 20);
    EXPECT_DOUBLE_EQ(note.Page.Value(TPageValue::kLeftMargin), 4);
    EXPECT_DOUBLE_EQ(note.Page.Value(TPageValue::kBottomMargin), 0);  // not 12.5 - 20
    EXPECT_EQ(pages.Copies, 2);
  }
  // Shown and missing: reported, no page.
  fakes_.Images.Images.clear();
  EXPECT_TRUE(Pages("SALV2000009", 2).Pages.empty());
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("logo.bmp"));

  // Hidden: the file is not read, the page prints without it; HIDE_DATE "0" hides both dates
  // (of a document set: a tax invoice keeps its date).
  fakes_.Images.Loaded.clear();
  AppState().PrintKind = 0;
  Settings("HIDE_DATE = '0', LINE4 = '0', PRN_TOP = 5");
  TTestNote note;
  const TReportPageModel pages = BuildPages(note);
  EXPECT_TRUE(fakes_.Images.Loaded.empty());
  ASSERT_EQ(pages.Pages.size(), 1u);
  EXPECT_TRUE(pages.Items(0, "QRImage1").empty());
  EXPECT_EQ(One(pages, "DocDate"), "<none>");
  EXPECT_EQ(One(pages, "DueDate"), "<none>");
  EXPECT_DOUBLE_EQ(note.Element("CompanyName")->Left, 2.6);
  EXPECT_DOUBLE_EQ(note.Page.Value(TPageValue::kBottomMargin), 7.5);
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
}

TEST_F(DocumentLayoutTest, TwoGenerationsGiveTheSamePages) {
  Document("SALV2000010", "0", 0, {{2, 100, 0, 7}, {1, 50, 5, 7}, {4, 12.25, 0, 7}});
  Store("SALV2000010", RecalcTotals(2, "0", 0, {{100, 2, 0, 7}, {50, 1, 5, 7}, {12.25, 4, 0, 7}}));
  AppState().PrintDocNo = "SALV2000010";
  AppState().PrintDocKind = 2;
  TTestNote note;
  const TReportPageModel first = BuildPages(note);
  const TReportPageModel second = BuildPages(note);  // as a print from the preview does
  ASSERT_EQ(first.Pages.size(), second.Pages.size());
  for (size_t p = 0; p < first.Pages.size(); ++p) {
    ASSERT_EQ(first.Pages[p].size(), second.Pages[p].size());
    for (size_t i = 0; i < first.Pages[p].size(); ++i) {
      EXPECT_EQ(first.Pages[p][i].Element, second.Pages[p][i].Element);
      EXPECT_EQ(first.Pages[p][i].Text, second.Pages[p][i].Text);
      EXPECT_EQ(first.Pages[p][i].Box, second.Pages[p][i].Box);
    }
  }
  EXPECT_EQ(One(second, "GrandTotalLabel"), "317.26");
}

TEST_F(DocumentLayoutTest, View1PreviewsPrintsOrCreatesNothingAndTheLayoutIsFreed) {
  Document("SALV2000011", "0", 0, {{1, 10, 0, 7}});
  Store("SALV2000011", RecalcTotals(2, "0", 0, {{10, 1, 0, 7}}));
  AppState().PrintDocNo = "SALV2000011";
  AppState().PrintDocKind = 2;
  int made = 0;
  auto make = [&] {
    ++made;
    return std::make_unique<TTestNote>();
  };
  const int freed = TTestNote::Freed;
  EXPECT_EQ(OpenDocumentLayout("0", make), TReportResult::kDone);
  EXPECT_EQ(OpenDocumentLayout("1", make), TReportResult::kDone);
  EXPECT_EQ(OpenDocumentLayout("2", make), std::nullopt);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(TTestNote::Freed - freed, 2);
  ASSERT_EQ(sink_.Runs.size(), 2u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  EXPECT_EQ(sink_.Runs[1].Output, TReportOutput::kPrint);
  EXPECT_EQ(One(sink_.Runs[1].Pages, "GrandTotalLabel"), "10.70");
  // No printer: reported by the sink, the layout freed all the same.
  sink_.HasPrinter = false;
  EXPECT_EQ(OpenDocumentLayout("1", make), TReportResult::kNoPrinter);
  EXPECT_EQ(TTestNote::Freed - freed, 3);
}

}  // namespace
}  // namespace sdb::app
