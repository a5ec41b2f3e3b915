// Labels: accounts
// The deposit and withdrawal slips: the layout by kind and setting, preview or print by
// PrintView, margins from the print offsets, copies, the company lines with and without the
// logo, and the logo loaded only when it prints.
#include "app/members/account_slips.h"

#include <gtest/gtest.h>

#include "app/members/member_layouts.h"
#include "app/members/ref_tran.h"
#include "tests/app/members/account_test_util.h"
#include "tests/app/reports/report_table_checks.h"

namespace sdb::app {
namespace {

// Only the setting of the movement's own kind counts: kind 0 with deposit 0 and withdrawal 3 still
// gives kBill55. The same digit can mean different layouts, since 1 gives kBill25 for a deposit
// but kBill3 for a withdrawal. Setting 3, or a kind other than 0 and 1, gives no layout.
TEST(SlipLayoutChoice, ByKindAndSetting) {
  using enum TSlipLayout;
  struct Case {
    const char* kind;
    const char* deposit;
    const char* withdrawal;
    std::optional<TSlipLayout> layout;
  };
  const Case cases[] = {
      {"0", "0", "3", kBill55}, {"0", "1", "0", kBill25},      {"0", "2", "0", kBill25},
      {"0", "3", "0", std::nullopt}, {"1", "3", "0", kBill55}, {"1", "0", "1", kBill3},
      {"1", "0", "2", kBill25}, {"1", "0", "3", std::nullopt}, {"2", "0", "0", std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSlipLayout(QString::fromLatin1(c.kind), QString::fromLatin1(c.deposit),
                               QString::fromLatin1(c.withdrawal)),
              c.layout)
        << c.kind << c.deposit << c.withdrawal;
}

// Each test starts with one deposit and one withdrawal of M001, sets layouts and print options,
// opens the window for one kind and reads what reached sink_.
class AccountSlipsTest : public testing::TAccountsTest {
 protected:
  // The two rows leave a balance of 250.75 - 50.50 = 200.25, which the withdrawal slip has to
  // show. The padded fax, blank telephone and empty e-mail exercise the contact line.
  AccountSlipsTest() {
    AddRow("M001", "250.75", "0");
    AddRow("M001", "50.50", "1");
    // The business as saved in the settings row, which a slip reads when it prints; the
    // start-up's copies say otherwise.
    file_.Exec("update tovansys set of_name = :p1, of_fax = :p2, of_tel = :p3, of_email = ''",
               {"สโมสร", " 02-111 ", "   "});
    // These values differ from the settings row on purpose: a slip printing 00-000 as its fax
    // would have used the start-up copy.
    AppState().CompanyName = QStringLiteral("ชื่อเมื่อเริ่มโปรแกรม");
    AppState().CompanyFax = QStringLiteral("00-000");
  }
  // The kind is set before the window is constructed, so the window never sees a value left from
  // earlier.
  std::unique_ptr<TRef_Tran> Open(const char* kind) {
    AppState().TransKind = QString::fromLatin1(kind);
    auto window = std::make_unique<TRef_Tran>(Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Relies on there being a single row per kind; a test that adds another movement of the same
  // kind can no longer tell which slip this returns.
  int64_t Auto(const char* kind) {
    return file_.Value(std::string("select auto from bank where fg_tran = '") + kind + "'").toLongLong();
  }
  // The first argument is for deposits, the second for withdrawals. A change also reaches a window
  // that is already open, as the layout is chosen when a slip prints.
  void SetLayouts(const char* in, const char* out) {
    file_.Exec("update tovansys set bill_in = :p1, bill_out = :p2", {in, out});
  }
};

// The withdrawal setting 1 selects a real layout, so in the loop PrintView alone decides whether
// there is a run and of which output.
TEST_F(AccountSlipsTest, PrintViewChoosesPreviewPrintOrNothing) {
  SetLayouts("0", "1");
  auto window = Open("1");
  const std::pair<const char*, std::optional<TReportOutput>> cases[] = {
      {"0", TReportOutput::kPreview}, {"1", TReportOutput::kPrint}, {"2", std::nullopt}};
  for (const auto& [view, output] : cases) {
    sink_.Runs.clear();
    AppState().PrintView = QString::fromLatin1(view);
    window->PrintSlip("M001", Auto("1"), 0);
    ASSERT_EQ(sink_.Runs.size(), output ? 1u : 0u);
    // With PrintView 2 there is no run, and Runs[0] would be out of range.
    if (output) {
      EXPECT_EQ(sink_.Runs[0].Output, *output);
    }
  }
  // Now the reverse: PrintView asks for printing, but withdrawal setting 3 has no layout, so
  // nothing may reach the sink.
  SetLayouts("0", "3");
  sink_.Runs.clear();
  AppState().PrintView = QStringLiteral("1");
  window->PrintSlip("M001", Auto("1"), 0);
  EXPECT_TRUE(sink_.Runs.empty());
}

// The slip is printed through the window first and then as a layout object held by the test,
// because margins and element positions can be read only from that object.
TEST_F(AccountSlipsTest, TheHalfLetterSlipWithoutLogoMarginsCopiesAndTexts) {
  SetLayouts("0", "0");
  AppState().PrintView = QStringLiteral("1");
  AppState().PrintTopOffset = 5;
  AppState().CopyCount = 3;
  auto window = Open("1");
  TPrn_Bill55 layout(*window);
  window->PrintSlip("M001", Auto("1"), 0);  // opens the slip row
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // Drops the window's own run, so that Runs[0] below belongs to the layout printed directly.
  sink_.Runs.clear();
  ASSERT_EQ(sink_.Print(layout), TReportResult::kDone);
  EXPECT_DOUBLE_EQ(layout.Page.Value(TPageValue::kTopMargin), 5);
  EXPECT_DOUBLE_EQ(layout.Page.Value(TPageValue::kBottomMargin), 17);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(pages.Copies, 3);
  EXPECT_EQ(pages.AllTexts("Title"), std::vector<QString>{QStringLiteral("ใบถอนเงิน")});
  EXPECT_EQ(pages.AllTexts("Signer"), std::vector<QString>{QStringLiteral("ผู้ถอนเงิน")});
  EXPECT_EQ(pages.AllTexts("Amount"), std::vector<QString>{QStringLiteral("50.50")});
  EXPECT_EQ(pages.AllTexts("Balance"), std::vector<QString>{QStringLiteral("200.25")});
  EXPECT_EQ(pages.AllTexts("AccountName"), std::vector<QString>{QStringLiteral("สมชาย ใจดี")});
  // The blank telephone and empty e-mail leave no label behind, and the fax loses its outer
  // spaces.
  EXPECT_EQ(pages.AllTexts("ContactLine"), std::vector<QString>{QStringLiteral(" Fax. 02-111")});
  EXPECT_EQ(pages.AllTexts("AmountWords"),
            std::vector<QString>{QStringLiteral("<ห้าสิบบาทห้าสิบสตางค์>")});
  EXPECT_TRUE(pages.AllTexts("TaxNo").empty() || pages.AllTexts("TaxNo")[0].isEmpty());
  EXPECT_DOUBLE_EQ(layout.Element("CompanyName")->Left, 2.9);
  EXPECT_FALSE(layout.Element("Logo")->Enabled);
  // Checks the load requests, not just the page: with the logo off, the image file must not even
  // be asked for.
  EXPECT_TRUE(fakes_.Images.Loaded.filter(QStringLiteral("logo.bmp")).isEmpty());
}

// Deposit setting 1 makes the window print kBill25; the half-letter layout is then previewed
// separately for its position with the logo on.
TEST_F(AccountSlipsTest, TheLogoIsLoadedWhenItPrintsAndMovesTheCompanyLines) {
  SetLayouts("1", "0");
  AppState().PrintView = QStringLiteral("0");
  AppState().PrintLogo = QStringLiteral("1");
  auto window = Open("0");
  // No logo.bmp: its error, no slip.
  EXPECT_FALSE(RunHandler([&] { window->PrintSlip("M001", Auto("0"), 0); }));
  EXPECT_TRUE(fakes_.Boxes.Texts().back().contains(QStringLiteral("logo.bmp")));
  EXPECT_TRUE(sink_.Runs.empty());

  QImage logo(4, 4, QImage::Format_RGB32);
  logo.fill(Qt::black);
  // Registering the image under the data folder's path lets the same call that just failed
  // succeed, on the same window.
  fakes_.Images.Images[QString::fromStdString(data_.AppDataPath()) + "logo.bmp"] = logo;
  window->PrintSlip("M001", Auto("0"), 0);
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("SlipNo"),
            std::vector<QString>{QStringLiteral("เลขที่ ") + QString::number(Auto("0"))});
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("Title"), std::vector<QString>{QStringLiteral("ใบฝากเงิน")});

  {
    TPrn_Bill55 half(*window);
    ASSERT_EQ(sink_.Preview(half), TReportResult::kDone);
    EXPECT_DOUBLE_EQ(half.Element("ContactLine")->Left, 16.7);
  }
}

// Logo, tax number and address are all filled in, so that rows depending on them have something to
// print when each layout is compared with its table.
TEST_F(AccountSlipsTest, EachSlipFindsItsTableAndPrintsEveryRow) {
  file_.Exec("update tovansys set of_taxid = '0105500000001', of_add1 = '1 Main Rd'");
  AppState().CompanyTaxId = QStringLiteral("0105500000001");
  AppState().PrintLogo = QStringLiteral("1");
  QImage logo(4, 4, QImage::Format_RGB32);
  logo.fill(Qt::black);
  fakes_.Images.Images[QString::fromStdString(data_.AppDataPath()) + "logo.bmp"] = logo;
  SetLayouts("0", "0");
  AppState().PrintView = QStringLiteral("1");
  auto window = Open("0");
  // All three layouts below take their data from this window, so the slip row has to be open
  // before any of them prints.
  window->PrintSlip("M001", Auto("0"), 0);  // opens the slip row
  sink_.Runs.clear();
  TPrn_Bill55 half(*window);
  tPrn_Bill3 roll3(*window);
  tPrn_Bill25 roll25(*window);
  // The names are lookup keys for FindMemberTable and must match its entries exactly, including
  // the lower-case t of two of them.
  const std::pair<const char*, TReportLayout*> slips[] = {
      {"TPrn_Bill55", &half}, {"tPrn_Bill3", &roll3}, {"tPrn_Bill25", &roll25}};
  for (const auto& [name, layout] : slips) {
    sink_.Runs.clear();
    ASSERT_EQ(sink_.Print(*layout), TReportResult::kDone) << name;
    const TReportTable* table = FindMemberTable(name);
    // Has to stop the test, as the table is dereferenced on the next line.
    ASSERT_NE(table, nullptr) << name;
    testing::ExpectEveryRowPrinted(*table, sink_.Runs[0].Pages, name);
  }
}

}  // namespace
}  // namespace sdb::app
