// Labels: products
// The product export on a real data file: the file's bytes, values quoted so that a quote or a
// line break stays inside its value (read back by an RFC 4180 reader), one row giving six
// lines, the prefix searches, a second export replacing the first, and a failed write that
// keeps the old file and claims no success.
#include "app/masterdata/export_product.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/masterdata/export_product_csv.h"
#include "app/masterdata/masterdata_messages.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "tests/app/masterdata/product_test_util.h"

namespace sdb::app {
namespace {

using testing::TProductFolderTest;
namespace fs = std::filesystem;

// The records of a CSV text by RFC 4180: quoted fields may hold quotes (doubled), commas and
// line breaks; records end with CR LF.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false, was_quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = was_quoted = true;
    } else if (ch == ',') {
      records.back().push_back(field);
      field.clear();
    } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.back().push_back(field);
      field.clear();
      records.emplace_back();
      ++i;
    } else {
      field += ch;
    }
  }
  (void)was_quoted;
  records.pop_back();  // after the last CR LF
  return records;
}

class ProductExportTest : public TProductFolderTest {
 protected:
  fs::path File() const { return fs::path(data_.AppDataPath()) / "Export_Product.csv"; }
  std::string Bytes() const {
    std::ifstream in(File(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Insert(const std::string& columns, const std::string& values,
              const std::vector<std::string>& texts) {
    file_.Exec("insert into product (" + columns + ") values (" + values + ")", texts);
  }
  // A window that searched with `option` and `text`, ordered by code.
  std::unique_ptr<Texport_product> Searched(int option, const QString& text) {
    auto window = std::make_unique<Texport_product>(Settings());
    window->onActivated();
    window->SortBy->setCurrentIndex(1);
    window->SearchEntry->setText(text);
    window->OptionChanged(option);
    return window;
  }
};

TEST_F(ProductExportTest, TheFileHoldsTheHeadingAndOneQuotedLinePerProductInCodePage874) {
  Insert(
      "pro_no, pro_name, pro_unit, pro_group, tax_rate, cut_stock, pro_bprice, pro_sprice, "
      "pro_sp3, pro_sp4, pro_sp5, pro_rorder, warn_term",
      ":p1, :p2, :p3, '1', 7, '1', 5, 12.5, 8.5, 8, 7.5, 20, :p4",
      {"P001", "ปากกา", "ด้าม", "1 ป."});
  Insert(
      "pro_no, pro_name, pro_unit, pro_group, tax_rate, cut_stock, pro_bprice, pro_sprice, "
      "pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_rorder",
      ":p1, 'Pen', :p2, '2', 0, '0', 0, 10, 9, 8.5, 8, 7.5, 0", {"P002", "อัน"});
  auto window = Searched(5, {});
  EXPECT_EQ(window->windowTitle(), QStringLiteral(" ค้นหา่ "));
  ASSERT_TRUE(window->ExportButton->isEnabled());
  EXPECT_TRUE(window->ExportClick());
  EXPECT_EQ(
      fakes_.Boxes.Texts(),
      std::vector<QString>{QString::fromUtf8(kMsgProductsExported)});
  const QString expected = QStringLiteral(
      "ข้อมูลสินค้า\r\n"
      "\r\n"
      "รหัส , ชื่อ , หน่วยนับ , กลุ่ม , อัตราภาษี , การตัด Stock , ราคาซื้อ , ราคาขาย(1) , "
      "ราคาขาย(2) , ราคาขาย(3) , ราคาขาย(4) , ราคาขาย(5) , จำนวนต่ำสุดที่ต้องสั่งซื้อ , "
      "เวลารับประกัน \r\n"
      "\"P001\",\"ปากกา\",\"ด้าม\",\"1\",\"7\",\"1\",\"5\",\"12.5\",\"\",\"8.5\",\"8\",\"7.5\","
      "\"20\",\"1 ป.\"\r\n"
      "\"P002\",\"Pen\",\"อัน\",\"2\",\"0\",\"0\",\"0\",\"10\",\"9\",\"8.5\",\"8\",\"7.5\",\"0\","
      "\"\"\r\n"
      " \r\n"
      " \r\n");
  EXPECT_EQ(Bytes(), ToCp874(expected));
  EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
  EXPECT_EQ(window->Model().Rows().RecNo(), 2);  // the list stands on its last row

  // The printed list of the export window.
  TRecordingReportSink sink;
  fakes_.Services.ReportSink = &sink;
  window->PrintClick();
  ASSERT_EQ(sink.Runs.size(), 1u);
  EXPECT_EQ(sink.Runs[0].Pages.AllTexts("Title"),
            std::vector<QString>{QStringLiteral("ทะเบียนหนังสือ")});
  EXPECT_EQ(sink.Runs[0].Pages.AllTexts("Value_Code"), (std::vector<QString>{"P001", "P002"}));
  EXPECT_EQ(sink.Runs[0].Pages.AllTexts("Heading_After"),
            std::vector<QString>{QStringLiteral("หลังจากเช่า-ยืม")});
}

TEST_F(ProductExportTest, AQuoteOrALineBreakStaysInsideItsValue) {
  const std::string name = "Pen \"Fine\", blue\r\nsecond line";
  Insert("pro_no, pro_name", ":p1, :p2", {"Q1", name});
  auto window = Searched(3, "Q");
  ASSERT_TRUE(window->ExportClick());
  const auto records = ReadCsv(Bytes());
  ASSERT_EQ(records.size(), 6u);  // banner, empty, heading, the product, two blanks
  ASSERT_EQ(records[3].size(), 14u);
  EXPECT_EQ(records[3][0], "Q1");
  EXPECT_EQ(records[3][1], name);
  EXPECT_EQ(records[4], std::vector<std::string>{" "});
  EXPECT_EQ(records[5], std::vector<std::string>{" "});
}

TEST_F(ProductExportTest, PrefixSearchesExportTheirRowsAndASecondExportReplacesTheFirst) {
  for (const char* code : {"P01", "P02", "XP0"}) Insert("pro_no, pro_name", ":p1, :p1", {code});
  struct Case {
    int option;
    const char* text;
    std::vector<std::string> codes;
  };
  const Case cases[] = {{2, "P0", {"P01", "P02"}},  // "3. รหัส": codes that begin with P0
                        {0, "XP", {"XP0"}},         // "1. ชื่อ": names that begin with XP
                        {3, "P0", {"P01", "P02", "XP0"}}};
  for (const Case& c : cases) {
    auto window = Searched(c.option, c.text);
    ASSERT_TRUE(window->ExportClick()) << c.text;
    const auto records = ReadCsv(Bytes());
    ASSERT_EQ(records.size(), 5 + c.codes.size()) << c.text;
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(records[3 + i][0], c.codes[i]);
  }
}

TEST_F(ProductExportTest, AnEmptyResultCannotBeExported) {
  Insert("pro_no, pro_name", ":p1, :p1", {"P01"});
  auto window = Searched(2, "NONE");
  EXPECT_FALSE(window->ExportButton->isEnabled());
  EXPECT_FALSE(window->PrintButton->isEnabled());
  EXPECT_FALSE(window->ExportClick());
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(ProductExportTest, AFailedWriteKeepsTheOldFileAndClaimsNoSuccess) {
  Insert("pro_no, pro_name", ":p1, :p1", {"P01"});
  { std::ofstream(File(), std::ios::binary) << "old"; }
  fs::create_directory(File().string() + ".tmp");  // the temporary file cannot be made
  auto window = Searched(5, {});
  EXPECT_FALSE(window->ExportClick());
  EXPECT_EQ(Bytes(), "old");
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("Export_Product.csv"));
  // A missing data folder fails the same way.
  fakes_.Services.DataFolder.SetRoot(QString::fromStdString(data_.AppDataPath()) + "missing/");
  EXPECT_FALSE(window->ExportClick());
  EXPECT_EQ(fakes_.Boxes.Log.size(), 2u);
}

}  // namespace
}  // namespace sdb::app
