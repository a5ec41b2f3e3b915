// Labels: program
// The figures a new club sees first, on the data folder the program's own first start made: the
// stock card of a purchase and a sale counts the purchase only in and the sale only out, and a
// tax invoice names the seller as the head office.  The documents are written into the file as
// another workstation's saves would leave them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <string>

#include "app/platform/window_database.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "tests/app/main/program_fixture.h"

namespace sdb::app::testing {
namespace {

class ProgramFiguresTest : public TProgramTest {
 protected:
  // Runs `sql` (UTF-8) on the program's data file through a connection of the test's own.
  void Sql(const std::string& sql) {
    TSDBComponentOwner owner;
    TSDBDatabase& database =
        MakeWindowDatabase(owner, "figures", {(DataFolder() + "data.sdb").toStdString(), 5, true});
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database.DatabaseName());
    query.SetSQL(platform::Utf8ToCp874(sql));
    query.ExecSQL();
    owner.FreeComponents();
  }

  // A one-line document of `quantity` of product P1 on today's date (15/12/2569).
  void Document(const char* header, const char* lines, const char* no, int quantity) {
    Sql(std::string("insert into ") + header +
        " (INV_NO, INV_TYPE, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, TAX_RATE, TOTAL, TAX, "
        "SUM_TOTAL) values ('" + no + "', '" + no[4] + "', '15/12/2569', '15/12/2569', '0', "
        "'ลูกค้า', 7, 100, 7, 107)");
    Sql(std::string("insert into ") + lines +
        " (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, TAX_RATE, PRICE, TOTAL, "
        "STK_POST) values ('" + no + "', 'P1', 'น้ำดื่ม', " + std::to_string(quantity) +
        ", 'ขวด', 10, 7, 100, 107, " + (header == std::string("order0") ? "2" : "1") + ")");
  }
};

TEST_F(ProgramFiguresTest, TheStockCardCountsAPurchaseInAndASaleOut) {
  ASSERT_TRUE(Login("admin", "7192"));
  Document("order0", "order1", "BUYV4000001", 5);
  Document("invoice", "invoice1", "SALV2000001", 2);
  TMdiChildWindow* card = Menu("mmStockCard");
  ASSERT_NE(card, nullptr);
  auto* product = Find<QComboBox>(card, "ComboBox1");
  product->setCurrentText(QStringLiteral("P1"));
  ASSERT_TRUE(Press(card, QStringLiteral("ประมวลผล")));
  const std::vector<QStringList> rows = GridRows(Find<QAbstractItemView>(card, "DBGrid1"));
  ASSERT_EQ(rows.size(), 2u);
  // Columns: number, date, name, code, product, in, out, amount.
  EXPECT_EQ(rows[0].at(0), QStringLiteral("BUYV4000001"));
  EXPECT_EQ(rows[0].at(5), QStringLiteral("5.00"));
  EXPECT_EQ(rows[0].at(6), QStringLiteral("0.00"));
  EXPECT_EQ(rows[1].at(0), QStringLiteral("SALV2000001"));
  EXPECT_EQ(rows[1].at(5), QStringLiteral("0.00"));
  EXPECT_EQ(rows[1].at(6), QStringLiteral("2.00"));
  EXPECT_EQ(Find<QLabel>(card, "Label4")->text(), QStringLiteral("3.00"));
}

TEST_F(ProgramFiguresTest, ANewClubsTaxInvoiceNamesTheHeadOffice) {
  // A club that charges value-added tax: set, then the program started again, as the settings
  // window does.
  Sql("update tovansys set HAVE_VAT = '1', OF_TAXID = '0105551234567'");
  Stop();
  Start();
  ASSERT_TRUE(Login("admin", "7192"));
  Document("invoice", "invoice1", "SALV2000001", 1);
  TMdiChildWindow* sales = Menu("mmoutstock");
  ASSERT_NE(sales, nullptr);
  ASSERT_TRUE(Press(sales, QStringLiteral("ใบจำหน่าย")));
  ASSERT_EQ(Printer.Printed.size(), 1u);
  // The PDF's text is what was drawn, Thai marks and all: compared exactly.
  const QString text = PdfText(Printer.Printed[0].Path);
  EXPECT_TRUE(text.contains(QStringLiteral("ใบกำกับภาษี"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("เลขประจำตัวผู้เสียภาษี"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("0105551234567"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("สำนักงานใหญ่"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("สาขาที่"))) << text.toStdString();
}

}  // namespace
}  // namespace sdb::app::testing
