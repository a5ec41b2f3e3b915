// Labels: products
// The product register on a real data file: the columns it owns saved and read back, the tax
// rate check, the stock on hand, the 13th digit, duplicates refused, failed saves that say so
// and keep the edit, code changes refused while document lines carry the code, the price-level
// captions, the label sheets and the photo.
#include "app/masterdata/ref_part_sql.h"

#include <gtest/gtest.h>

#include "app/masterdata/masterdata_messages.h"
#include "app/platform/db_navigator.h"
#include "app/platform/platform_messages.h"
#include "app/platform/text_bridge.h"
#include "app/registers/register_messages.h"
#include "tests/app/masterdata/product_test_util.h"

namespace sdb::app {
namespace {

using testing::TProductFolderTest;

// Drives the product register as a user would, through its click handlers and navigator, and
// checks the outcome in the window's fields and in the product table. Rows put in before
// onActivated make up the list the window opens on, so the order of the codes decides which
// product is shown first and where the navigator goes. The edit state text, normal, add or edit,
// tells whether a save went through: a refused one leaves it in add or edit with the typed values,
// and the test must cancel or correct before going on.
class ProductRegisterTest : public TProductFolderTest {
 protected:
  std::vector<QString> Boxes() const { return fakes_.Boxes.Texts(); }
};

const QString kSaveFailed = QString::fromUtf8(kMsgSaveFailed);

// The tax rate is compared as text, not as a number: 7.0, a leading blank and 07 are all worth 7
// and are still refused. An empty rate is refused as well, which leaves 0 and 7.
TEST_F(ProductRegisterTest, ANewProductSavesItsFourteenColumnsAndOnlyTheTaxRates0And7Pass) {
  TRef_Part_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" ทะเบียน สินค้า อะไหล่ และค่าบริการ"));
  struct Case {
    QString tax;
    bool saved;
  };
  const Case cases[] = {{"7.0", false}, {" 7", false}, {"07", false},
                        {"", false},    {"0", true},   {"7", true}};
  int n = 0;
  for (const Case& c : cases) {
    const QString code = QStringLiteral("ก%1").arg(++n);
    window.AddClick();
    EXPECT_EQ(window.Value("TAX_RATE"), "7");
    EXPECT_EQ(window.Value("PRO_BPRICE"), "0");
    window.SetValue("PRO_NO", code);
    window.SetValue("PRO_NAME", QStringLiteral("ปากกา \"ลื่น\""));
    window.SetValue("PRO_UNIT", QStringLiteral("ด้าม"));
    window.SetValue("PRO_GROUP", "G1");
    window.SetValue("TAX_RATE", c.tax);
    window.SetValue("CUT_STOCK", "1");
    window.SetValue("PRO_SPRICE", "12.5");
    window.SetValue("PRO_SP2", "12");
    window.SetValue("PRO_SP3", "11.25");
    window.SetValue("PRO_SP4", "11");
    window.SetValue("PRO_SP5", "10");
    window.SetValue("PRO_RORDER", "3");
    window.SetValue("WARN_TERM", QStringLiteral("1 ป."));
    window.SaveClick();
    const QString count =
        file_.Value("select count(*) from product where pro_no = :p1", {code.toStdString()});
    if (c.saved) {
      EXPECT_EQ(window.EditStateText(), "normal") << c.tax.toStdString();
      EXPECT_EQ(count, "1");
      EXPECT_EQ(window.Value("PRO_NO"), code);  // the list stands on the new product
      EXPECT_EQ(window.StockLabel->text(), "0");
    } else {
      EXPECT_EQ(Boxes().back(), QString::fromUtf8(kMsgBadTaxRate)) << c.tax.toStdString();
      EXPECT_EQ(window.EditStateText(), "add");
      EXPECT_EQ(count, "0");
      window.CancelClick();
    }
  }
  // These are read from the last case, ก6. pro_bprice was not typed and holds the 0 that adding
  // filled in; pro_total is empty because this save does not set it. The quotes in the name must
  // come back unchanged.
  const std::pair<const char*, QString> stored[] = {{"pro_name", QStringLiteral("ปากกา \"ลื่น\"")},
                                                    {"pro_unit", QStringLiteral("ด้าม")},
                                                    {"pro_group", "G1"},
                                                    {"tax_rate", "7"},
                                                    {"cut_stock", "1"},
                                                    {"pro_bprice", "0"},
                                                    {"pro_sprice", "12.5"},
                                                    {"pro_sp3", "11.25"},
                                                    {"pro_sp5", "10"},
                                                    {"pro_rorder", "3"},
                                                    {"warn_term", QStringLiteral("1 ป.")},
                                                    {"pro_total", ""}};
  for (const auto& [column, text] : stored)
    EXPECT_EQ(
        file_.Value(std::string("select ") + column + " from product where pro_no = :p1", {"ก6"}),
        text)
        << column;
}

// The stock is the carried-forward quantity plus order1 lines with stk_post 2, less invoice1 lines
// with stk_post 1 and 8: 10 + 5 + 3 - 4 - (-2) = 16. The lines of 7, 9 and 6 have other stock
// codes and are left out. Both cut_stock values give 16, so the flag has no part in the sum.
TEST_F(ProductRegisterTest, StockOnHandCountsPurchasesLessSalesWithReturnsBackInWhateverCutStock) {
  for (const char* cut : {"0", "1"}) {
    const std::string code = std::string("S") + cut;
    AddProduct(code, "stock", "10");
    file_.Exec("update product set cut_stock = :p2 where pro_no = :p1", {code, cut});
    AddLine("order1", code, 5, 2);
    AddLine("order1", code, 3, 2);
    AddLine("order1", code, 7, 3);  // purchase order
    AddLine("invoice1", code, 4, 1);
    AddLine("invoice1", code, -2, 8);  // two returned on a credit note: back in
    AddLine("invoice1", code, 9, 4);  // quotation
    AddLine("invoice1", code, 6, 0);
  }
  AddProduct("S2", "no lines", "");
  TRef_Part_Sql window(Settings());
  window.onActivated();
  for (const char* shown : {"16", "16", "0"}) {
    EXPECT_EQ(window.StockLabel->text(), shown) << window.Value("PRO_NO").toStdString();
    window.Navigator->BtnClick(TDbNavigator::TButton::kNext);
  }
  window.Navigator->BtnClick(TDbNavigator::TButton::kFirst);
  // The movement leaves out the carried-forward 10: 8 bought less 2 net sold is 6.
  EXPECT_DOUBLE_EQ(window.StockMovement(), 6.0);
}

// The digit follows the EAN-13 rule. For 123456789012 the digits in odd places add up to 26 and
// those in even places to 22, which count three times: 26 + 66 = 92, and 8 brings it to 100. A
// wrong 13th digit is replaced, 5 by 8 in the second case. Eleven digits, twelve letters or choice
// 0 leave the code as typed.
TEST_F(ProductRegisterTest, TheThirteenthDigitIsSetOnlyWhenChosen) {
  TRef_Part_Sql window(Settings());
  window.onActivated();
  struct Case {
    const char* typed;
    int choice;
    const char* code;
  };
  const Case cases[] = {{"123456789012", 1, "1234567890128"},
                        {"1234567890125", 1, "1234567890128"},
                        {"12345678901", 1, "12345678901"},
                        {"ABCDEFGHIJKL", 1, "ABCDEFGHIJKL"},
                        {"123456789012", 0, "123456789012"}};
  for (const Case& c : cases) {
    window.AddClick();
    EXPECT_TRUE(window.EanChoice->isVisibleTo(&window));
    window.EanChoice->setCurrentIndex(c.choice);
    window.SetValue("PRO_NO", c.typed);
    window.CodeReturn();
    EXPECT_EQ(window.Value("PRO_NO"), c.code) << c.typed;
    EXPECT_TRUE(window.SaveButton->isEnabled());
    window.CancelClick();
    EXPECT_FALSE(window.EanChoice->isVisibleTo(&window));
  }
}

// The check is made on leaving the code field: a code already in the table turns Save off, and
// leaving the field again with a free code turns it back on.
TEST_F(ProductRegisterTest, ADuplicateCodeDisablesSaveAfterAddAndAfterAddFromACopy) {
  AddProduct("P1", "first");
  TRef_Part_Sql window(Settings());
  window.onActivated();
  for (bool copy : {false, true}) {
    if (copy) {
      // The copy brings the code P1 along with the other values, so leaving the field at once
      // already meets the duplicate.
      window.CopyClick();
      EXPECT_EQ(window.Value("PRO_NAME"), "first");
      EXPECT_EQ(window.Value("PRO_BPRICE"), "5");  // the copied product's buy price
    } else {
      window.AddClick();
      window.SetValue("PRO_NO", "P1");
    }
    window.CodeExit();
    EXPECT_EQ(Boxes().back(), QString::fromUtf8(kMsgDuplicateCode)) << copy;
    EXPECT_FALSE(window.SaveButton->isEnabled());
    window.SetValue("PRO_NO", "P2");
    window.CodeExit();
    EXPECT_TRUE(window.SaveButton->isEnabled());
    window.CancelClick();
  }
  EXPECT_EQ(Boxes().size(), 2u);
}

// After each failure the window stays in add or edit, so the typed values can be corrected and
// saved again without starting over.
TEST_F(ProductRegisterTest, AFailedSaveSaysSoAndKeepsTheEdit) {
  AddProduct("P1", "first");
  AddProduct("P2", "second");
  TRef_Part_Sql window(Settings());
  window.onActivated();
  // Letters in a price: nothing written.
  window.AddClick();
  window.SetValue("PRO_NO", "P3");
  window.SetValue("PRO_SP3", "12a");
  window.SaveClick();
  EXPECT_EQ(Boxes().back(), kSaveFailed);
  EXPECT_EQ(window.EditStateText(), "add");
  EXPECT_EQ(window.Value("PRO_SP3"), "12a");
  EXPECT_EQ(file_.Value("select count(*) from product"), "2");
  window.CancelClick();
  // An edit onto another product's code: the database refuses it.
  window.Navigator->BtnClick(TDbNavigator::TButton::kFirst);
  window.EditClick();
  window.SetValue("PRO_NO", "P2");
  window.SaveClick();
  EXPECT_EQ(Boxes().back(), kSaveFailed);
  EXPECT_EQ(window.EditStateText(), "edit");
  EXPECT_EQ(file_.Value("select pro_name from product where pro_no = 'P1'"), "first");
  EXPECT_EQ(file_.Value("select pro_name from product where pro_no = 'P2'"), "second");
  // Corrected, the same edit saves and the list returns to the product.
  window.SetValue("PRO_NO", "P1B");
  window.SaveClick();
  EXPECT_EQ(window.EditStateText(), "normal");
  EXPECT_EQ(window.Value("PRO_NO"), "P1B");
  // An empty code.
  window.AddClick();
  window.SaveClick();
  EXPECT_EQ(Boxes().back(), QString::fromUtf8(kMsgIncomplete));
  EXPECT_EQ(window.EditStateText(), "add");
}

// The old code is looked for in four line tables, and one line in one of them is enough to refuse
// the change. Deleting is not tied to these lines, so the same product goes after a Yes.
TEST_F(ProductRegisterTest, ACodeOnDocumentLinesIsNotChangedButTheProductMayBeDeleted) {
  struct Case {
    const char* table;  // nullptr: no line carries the code
    bool refused;
  };
  const Case cases[] = {{"invoice1", true},
                        {"order1", true},
                        {"Tmpord1", true},
                        {"Quotation1", true},
                        {nullptr, false}};
  for (const Case& c : cases) {
    file_.Exec("delete from product");
    AddProduct("OLD", "used");
    if (c.table != nullptr) AddLine(c.table, "OLD", 1, 1);
    TRef_Part_Sql window(Settings());
    window.onActivated();
    window.EditClick();
    window.SetValue("PRO_NO", "NEW");
    window.SaveClick();
    const char* label = c.table != nullptr ? c.table : "none";
    EXPECT_EQ(window.EditStateText(), c.refused ? "edit" : "normal") << label;
    EXPECT_EQ(file_.Value("select count(*) from product where pro_no = 'NEW'"),
              c.refused ? "0" : "1")
        << label;
    if (c.refused) {
      EXPECT_TRUE(Boxes().back().contains(QStringLiteral("ไม่สามารถเปลี่ยนรหัสได้"))) << label;
      window.CancelClick();
      // The delete asks first, so the answer must be queued before the click.
      fakes_.Boxes.Answers = {TMsgAnswer::kYes};
      window.DeleteClick();
      EXPECT_EQ(file_.Value("select count(*) from product"), "0") << label;
      // A line left here would refuse the change in the next rounds too and hide which table
      // caused it; the last case needs all four tables free of OLD.
      file_.Exec(std::string("delete from ") + c.table);
    }
  }
}

// There are five price levels whatever the number of types. With fewer types the last name
// repeats, so three types give levels 3, 4 and 5 the name ประเภท 3; with none only the number,
// point and blank remain.
TEST_F(ProductRegisterTest, PriceCaptionsFollowTheMemberTypes) {
  struct Case {
    int rows;
    std::array<const char*, 5> captions;
  };
  const Case cases[] = {
      {0, {"1. ", "2. ", "3. ", "4. ", "5. "}},
      {3, {"1. ประเภท 1", "2. ประเภท 2", "3. ประเภท 3", "4. ประเภท 3", "5. ประเภท 3"}},
      {5, {"1. ประเภท 1", "2. ประเภท 2", "3. ประเภท 3", "4. ประเภท 4", "5. ประเภท 5"}}};
  for (const Case& c : cases) {
    file_.Exec("delete from cust_type");
    for (int type = 1; type <= c.rows; ++type)
      file_.Exec(
          "insert into cust_type (type_no, type_name) values (" + std::to_string(type) + ", :p1)",
          {"ประเภท " + std::to_string(type)});
    ASSERT_EQ(file_.Value("select count(*) from cust_type"), QString::number(c.rows));
    TRef_Part_Sql window(Settings());
    window.onActivated();
    for (int level = 0; level < 5; ++level)
      EXPECT_EQ(window.PriceCaptions[level]->text(), QString::fromUtf8(c.captions[level]))
          << c.rows << " " << level;
  }
}

// The window itself is the source the printer reads from. Button1 asks for sheet kind 13 and
// Button2 for 128; X1 has only two characters, so Button1 answers with the message and does not
// reach the printer.
TEST_F(ProductRegisterTest, LabelSheetsReadTheShownProductAndTheEan13SheetNeeds13Characters) {
  AddProduct("1234567890128", "ean");
  AddProduct("X1", "short");
  struct Call {
    int kind;
    std::string code, name, price;
  };
  std::vector<Call> calls;
  TRef_Part_Sql* seen = nullptr;
  // The printer is registered outside the window and this lambda refers to local variables, so the
  // earlier one must be put back before they go.
  TProductLabelPrinter previous =
      SetProductLabelPrinter([&](int kind, IProductLabelSource& source) {
        calls.push_back({kind, source.Code(), source.Name(), source.Price()});
        seen = dynamic_cast<TRef_Part_Sql*>(&source);
        seen->Model().List().Last();  // whatever the sheet does to the list, the window returns
      });
  TRef_Part_Sql window(Settings());
  window.onActivated();
  window.Button1->click();
  window.Button2->click();
  window.Navigator->BtnClick(TDbNavigator::TButton::kNext);
  window.Button1->click();
  EXPECT_EQ(Boxes(), std::vector<QString>{QString::fromUtf8(kMsgEan13Only)});
  window.Button2->click();
  // Restored ahead of the ASSERT, which leaves the test at once when it fails.
  SetProductLabelPrinter(previous);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, 13);
  EXPECT_EQ(calls[0].code, "1234567890128");
  EXPECT_EQ(calls[0].name, "ean");
  EXPECT_EQ(calls[0].price, "10");
  EXPECT_EQ(calls[1].kind, 128);
  EXPECT_EQ(calls[2].kind, 128);
  EXPECT_EQ(calls[2].code, "X1");
  EXPECT_EQ(seen, &window);
  EXPECT_EQ(window.Value("PRO_NO"), "X1");
}

// The picture's file name is built from the product code, so a code with a path in it must end at
// the placeholder and not lead out of the picture folder.
TEST_F(ProductRegisterTest, ThePhotoOrThePlaceholderAndNoFileOutsideTheFolder) {
  fakes_.Images.Images[ProductPicture("P1.jpg")] = Filled(Qt::red);
  fakes_.Images.Images[ProductPicture("temp.jpg")] = Filled(Qt::gray);
  AddProduct("P1", "with photo");
  AddProduct("P2", "without");
  AddProduct("../P1", "outside");
  TRef_Part_Sql window(Settings());
  window.onActivated();
  struct Case {
    const char* code;
    QString caption;
    QColor colour;
  };
  const Case cases[] = {{"../P1", QString::fromUtf8(kMsgNoPicture), Qt::gray},
                        {"P1", "P1.jpg", Qt::red},
                        {"P2", QString::fromUtf8(kMsgNoPicture), Qt::gray}};
  for (const Case& c : cases) {
    EXPECT_EQ(window.Value("PRO_NO"), c.code);
    EXPECT_EQ(window.PictureName->text(), c.caption) << c.code;
    EXPECT_EQ(window.Photo().pixelColor(0, 0), c.colour) << c.code;
    window.Navigator->BtnClick(TDbNavigator::TButton::kNext);
  }
  // A missing file shows the same gray placeholder, as P2 does, so caption and colour alone cannot
  // tell whether a path with ../P1 was tried; the list of loaded paths can.
  for (const QString& path : fakes_.Images.Loaded)
    EXPECT_FALSE(path.contains("..")) << path.toStdString();
}

// The text is a prefix and its case counts: Pen finds A1, the first of Pen and Pencil, while pen
// finds nothing and the window stays on A1. Enter completes the text to the full value found, such
// as C to C3, and OK closes the panel with that product shown.
TEST_F(ProductRegisterTest, TheSearchMovesToTheFirstProductWhoseColumnBeginsWithTheText) {
  AddProduct("B2", "Pencil", "", "0", "G2");
  AddProduct("A1", "Pen", "", "0", "G1");
  AddProduct("C3", "Ink", "", "0", "G1");
  TRef_Part_Sql window(Settings());
  window.onActivated();
  struct Case {
    int by;  // 0 code, 1 name, 2 group
    const char* text;
    const char* completed;  // the search text after Enter
    const char* shown;      // the product shown after OK
  };
  const Case cases[] = {{1, "Pen", "Pen", "A1"},
                        {1, "pen", "pen", "A1"},  // no match: stays
                        {0, "C", "C3", "C3"},
                        {2, "G2", "G2", "B2"},
                        {1, "Penc", "Pencil", "B2"}};
  for (const Case& c : cases) {
    window.SearchClick();
    EXPECT_TRUE(window.SearchPanel->isVisibleTo(&window));
    window.SearchBy->setCurrentIndex(c.by);
    window.Model().OpenSearch(c.by);
    window.SearchEntry->setText(c.text);
    window.SearchReturn();
    EXPECT_EQ(window.SearchEntry->text(), c.completed) << c.text;
    window.SearchOk();
    EXPECT_FALSE(window.SearchPanel->isVisibleTo(&window));
    EXPECT_EQ(window.Value("PRO_NO"), c.shown) << c.text;
  }
}

// With no product shown the stock label is empty, not 0. Delete, edit and cancel have nothing to
// act on and must give no message; the label sheet still answers with its own, since an empty code
// does not have 13 characters.
TEST_F(ProductRegisterTest, AnEmptyRegisterShowsNothingAndRefusesNothingItCannotDo) {
  TRef_Part_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.Value("PRO_NO"), "");
  EXPECT_EQ(window.StockLabel->text(), "");
  EXPECT_DOUBLE_EQ(window.StockMovement(), 0.0);
  window.DeleteClick();
  window.EditClick();
  window.CancelClick();
  window.Button1->click();
  EXPECT_EQ(Boxes(), std::vector<QString>{QString::fromUtf8(kMsgEan13Only)});
  window.AddClick();
  window.SetValue("PRO_NO", "N1");
  window.SaveClick();
  EXPECT_EQ(window.EditStateText(), "normal");
  EXPECT_EQ(window.Value("PRO_NO"), "N1");
  // Refresh reads the list again: a product of another workstation and a changed name show.
  AddProduct("M0", "from another");
  file_.Exec("update product set pro_name = 'renamed' where pro_no = 'N1'");
  // M0 sorts before N1, yet the refresh must leave the window on N1, as the new name shows.
  window.RefreshButton->click();
  EXPECT_EQ(window.Value("PRO_NAME"), "renamed");
  EXPECT_EQ(window.Model().List().RecordCount(), 2);
}

}  // namespace
}  // namespace sdb::app
