/*
 * Holds the printed layouts of the report windows as data and turns one of them into a
 * TReportLayout. A window finds its table by name with FindReportTable and passes it to
 * BuildReportTable, which sets the margins, adds the bands, adds the elements and last fills in
 * the run-time captions. Layouts that differ in a few columns share one list of marked rows, from
 * which RowsOf picks each layout's own. The tables are constants filled during static
 * initialisation, so they should not be looked up from another file's static initialiser.
 * FindNamedTable and NamedTableNames do the same lookups over a list the caller supplies.
 */
#include "app/reports/report_tables.h"

#include <utility>

namespace sdb::app {
namespace {

using enum TBandKind;
using enum TRowKind;
using enum TTextAlign;

// A font text gives the family, the size and, where wanted, the style in one string. Several
// tables share each of these three fonts, while the boxes around the text have fixed sizes, so a
// larger size here means checking the widths and heights of every row that uses it. A row that
// needs a font of its own spells it out, as the titles in 18 bold do.
constexpr const char* kBold = "EucrosiaUPC 14 bold";
constexpr const char* kPlain = "EucrosiaUPC 14";
constexpr const char* kLine = "CordiaUPC 14";
// Both masks group thousands and show two decimals, so 1234.5 prints as "1,234.50" and zero as
// "0.00". This one serves the tax report's two amounts and the sales amount of the salespeople's
// results.
constexpr const char* kAmount = "##,###,##0.00";
// Has room for one more leading digit than kAmount and serves the other masked columns, quantities
// as well as money.
constexpr const char* kPrintAmount = "###,###,##0.00";

// A row of a table shared by several layouts, marked with the layouts it belongs to.
struct TMarkedRow {
  // A set of bits, one for each layout of the family. The bits have a meaning only within their
  // own list: 1 is the product view in kHistoryRows but the flat list in kProRows. Both enums
  // convert silently to unsigned, so the compiler does not notice a list filtered with the other
  // family's bit.
  unsigned layouts;
  TElementRow row;
};

// Copies the rows whose mark shares a bit with `layout`, in their listed order. A row marked 3 is
// kept for layout 2, as 3 & 2 is 2, while a row marked 1 is dropped, as 1 & 2 is 0. Passing
// several bits would gather the rows of all those layouts, and with them rows of the same name,
// which BuildReportTable could no longer tell apart.
std::vector<TElementRow> RowsOf(const std::vector<TMarkedRow>& rows, unsigned layout) {
  std::vector<TElementRow> kept;
  for (const TMarkedRow& row : rows)
    if ((row.layouts & layout) != 0) kept.push_back(row.row);
  return kept;
}

// clang-format off
// The sales and purchase tax reports (TsTax, TbTax): the heading repeats the company, its tax
// number and branch, and the tax month on every page.
const TReportTable kTaxReport = {
    10,
    {{kPageHeader, 37.6, true}, {kColumnHeader, 14.0, true}, {kDetail, 6.6, true},
     {kPageFooter, 10.6, true}},
    {
        {"Title", kPageHeader, kRunTime, "title", "", 0, 0, 195.9, 9, "EucrosiaUPC 20 bold", kCenter},
        {"Note", kPageHeader, kText, "(ใช้อ้างอิงเท่านั้น ไม่สามารถยื่นหน่วยราชการโดยตรงได้)", "", 65.6, 9, 90, 6, "EucrosiaUPC 12", kLeft},
        {"OfNameCaption", kPageHeader, kText, "ชื่อสถานประกอบการ", "", 1.9, 16, 35, 6, kBold, kLeft},
        {"OfName", kPageHeader, kRunTime, "of_name", "", 37.8, 16, 130, 6, kPlain, kLeft},
        {"OfTaxIdCaption", kPageHeader, kText, "เลขประจำตัวผู้เสียภาษี", "", 1.9, 23, 35, 6, kBold, kLeft},
        {"OfTaxId", kPageHeader, kRunTime, "of_taxid", "", 37.8, 23, 60, 6, kPlain, kLeft},
        {"OfBranch", kPageHeader, kRunTime, "of_branch", "", 100.0, 23, 60, 6, kPlain, kLeft},
        {"PeriodCaption", kPageHeader, kText, "เดือนภาษี", "", 1.9, 30, 35, 6, kBold, kLeft},
        {"Period", kPageHeader, kRunTime, "period", "", 37.8, 30, 100, 6, kPlain, kLeft},
        {"PageNumber", kPageHeader, kPageNumber, "หน้า ", "", 166.0, 23, 30, 6, "", kRight},
        {"ColumnTop", kColumnHeader, kHorLine, "", "", 0, 0.5, 195.9, 0.5, "", kLeft},
        {"HeadDate", kColumnHeader, kText, "วัน/เดือน/ปี", "", 2.4, 4, 30, 6, "EucrosiaUPC 16 bold", kLeft},
        {"HeadNo", kColumnHeader, kText, "เลขใบสำคัญ", "", 27.8, 4, 30, 6, "EucrosiaUPC 16 bold", kLeft},
        {"HeadName", kColumnHeader, kText, "รายการ", "", 53.4, 4, 30, 6, "EucrosiaUPC 16 bold", kLeft},
        {"HeadTotal", kColumnHeader, kText, "มูลค่าสินค้า/บริการ", "", 132.0, 4, 30, 6, "EucrosiaUPC 16 bold", kLeft},
        {"HeadTax", kColumnHeader, kText, "ภาษีมูลค่าเพิ่ม", "", 169.9, 4, 30, 6, "EucrosiaUPC 16 bold", kLeft},
        {"ColumnBottom", kColumnHeader, kHorLine, "", "", 0, 13.0, 195.9, 0.5, "", kLeft},
        {"InvDate", kDetail, kField, "INV_DATE", "", 0.3, 0.3, 23.5, 6, kPlain, kCenter},
        {"InvNo", kDetail, kField, "INV_NO", "", 25.4, 0.3, 25.7, 6, kPlain, kCenter},
        {"CustName", kDetail, kField, "CUST_NAME", "", 53.2, 0.3, 78.1, 6, kPlain, kLeft},
        {"Total", kDetail, kField, "TOTAL", kAmount, 133.9, 0.3, 29.9, 6, kPlain, kRight},
        {"Tax", kDetail, kField, "TAX", kAmount, 167.2, 0.3, 25.9, 6, kPlain, kRight},
        {"FooterTop", kPageFooter, kHorLine, "", "", 0, 0.5, 195.9, 0.5, "", kLeft},
        {"GrandLine", kPageFooter, kRunTime, "grand_line", "", 4.2, 2.5, 99.7, 6, kPlain, kLeft},
        {"SumCaption", kPageFooter, kText, "รวม", "", 120.9, 2.5, 12, 6, "EucrosiaUPC 16 bold", kLeft},
        {"TotalSum", kPageFooter, kRunTime, "total_sum", "", 133.9, 2.5, 29.6, 6, kPlain, kRight},
        {"TaxSum", kPageFooter, kRunTime, "tax_sum", "", 166.7, 2.5, 27.3, 6, kPlain, kRight},
        {"FooterBottom", kPageFooter, kHorLine, "", "", 0, 10.0, 195.9, 0.5, "", kLeft},
    },
};

// The best-selling and most-bought products (TBest_Sale, TBest_Buy), numbered.
const TReportTable kBestReport = {
    5.08,
    {{kPageHeader, 29.4, true}, {kDetail, 7.1, true}, {kSummary, 10.3, true},
     {kPageFooter, 10.6, false}},
    {
        {"Title", kPageHeader, kRunTime, "title", "", 88.1, 1, 60, 8, "EucrosiaUPC 18 bold", kLeft},
        {"PrintDate", kPageHeader, kPrintDate, "", "", 160.0, 10, 35, 6, "", kRight},
        {"HeadTop", kPageHeader, kHorLine, "", "", 0, 17, 205.7, 0.5, "", kLeft},
        {"HeadNo", kPageHeader, kText, "ที่", "", 9.8, 20, 10, 6, kBold, kLeft},
        {"HeadCode", kPageHeader, kText, "รหัสสินค้า", "", 20.9, 20, 20, 6, kBold, kLeft},
        {"HeadName", kPageHeader, kText, "ชื่อสินค้า", "", 42.9, 20, 40, 6, kBold, kLeft},
        {"HeadQty", kPageHeader, kRunTime, "qty_caption", "", 128.2, 20, 20, 6, kBold, kRight},
        {"HeadAmount", kPageHeader, kText, "รวมเงิน", "", 164.4, 20, 20, 6, kBold, kRight},
        {"HeadBottom", kPageHeader, kHorLine, "", "", 0, 28, 205.7, 0.5, "", kLeft},
        {"LineNo", kDetail, kDetailNo, "", "", 5.8, 0.5, 10.6, 6, "", kCenter},
        {"ProNo", kDetail, kField, "PRO_NO", "", 16.7, 0.5, 24.6, 6, kLine, kCenter},
        {"ProName", kDetail, kField, "PRO_NAME", "", 42.9, 0.5, 75.9, 6, kLine, kLeft},
        {"SQty", kDetail, kField, "S_QTY", kPrintAmount, 146.1, 0.5, 24.1, 6, kLine, kRight},
        {"SPrice", kDetail, kField, "S_PRICE", kPrintAmount, 175.2, 0.5, 22.0, 6, kLine, kRight},
        {"SummaryTop", kSummary, kHorLine, "", "", 0, 0.5, 205.7, 0.5, "", kLeft},
        {"SumCaption", kSummary, kText, "รวม", "", 135.0, 2.5, 20, 6, kBold, kRight},
        {"Total", kSummary, kRunTime, "total", "", 171.4, 2.5, 25.4, 6, kLine, kRight},
        {"SummaryBottom", kSummary, kHorLine, "", "", 0, 9.5, 205.7, 0.5, "", kLeft},
        {"FooterRule", kPageFooter, kHorLine, "", "", 0, 0.5, 205.7, 0.5, "", kLeft},
        {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 170, 2, 30, 6, "", kRight},
    },
};

// The product analysis (TRproduct_Budget): six figures a product, the window fills them as
// each line prints.
const TReportTable kProductBudget = {
    10,
    {{kPageHeader, 34.9, false}, {kDetail, 7.1, false}, {kSummary, 26.2, false},
     {kPageFooter, 9.0, false}},
    {
        {"Title", kPageHeader, kText, "วิเคราะห์สินค้า", "", 70, 1, 56, 8, "EucrosiaUPC 18 bold", kCenter},
        {"Company", kPageHeader, kRunTime, "company", "", 0.8, 10, 120, 8, "EucrosiaUPC 18 bold", kLeft},
        {"PageNumber", kPageHeader, kPageNumber, "หน้า ", "", 165.7, 10, 30, 6, "", kRight},
        {"HeadTop", kPageHeader, kHorLine, "", "", 0, 25, 195.6, 0.5, "", kLeft},
        {"HeadCode", kPageHeader, kText, "รหัส", "", 0.8, 27, 20, 6, kBold, kLeft},
        {"HeadName", kPageHeader, kText, "ชื่อสินค้า", "", 28.8, 27, 40, 6, kBold, kLeft},
        {"Head_in", kPageHeader, kText, "นำเข้า", "", 84.1, 27, 17.2, 6, kBold, kRight},
        {"Head_out", kPageHeader, kText, "จำหน่าย", "", 101.6, 27, 16.7, 6, kBold, kRight},
        {"Head_balance", kPageHeader, kText, "คงเหลือ", "", 119.1, 27, 14.6, 6, kBold, kRight},
        {"Head_aver_in", kPageHeader, kText, "ทุนรวม", "", 133.6, 27, 20.4, 6, kBold, kRight},
        {"Head_aver_out", kPageHeader, kText, "ขายรวม", "", 154.5, 27, 18.8, 6, kBold, kRight},
        {"Head_average", kPageHeader, kText, "ส่วนต่าง", "", 174.6, 27, 20.1, 6, kBold, kRight},
        {"HeadBottom", kPageHeader, kHorLine, "", "", 0, 34, 195.6, 0.5, "", kLeft},
        {"ProNo", kDetail, kField, "PRO_NO", "", 0.5, 0.5, 28.6, 6, kLine, kLeft},
        {"ProName", kDetail, kField, "PRO_NAME", "", 29.4, 0.5, 54.2, 6, kLine, kLeft},
        {"in", kDetail, kRunTime, "", "", 84.1, 0.5, 17.2, 6, kLine, kRight},
        {"out", kDetail, kRunTime, "", "", 101.6, 0.5, 16.7, 6, kLine, kRight},
        {"balance", kDetail, kRunTime, "", "", 119.1, 0.5, 14.6, 6, kLine, kRight},
        {"aver_in", kDetail, kRunTime, "", "", 133.6, 0.5, 20.4, 6, kLine, kRight},
        {"aver_out", kDetail, kRunTime, "", "", 154.5, 0.5, 18.8, 6, kLine, kRight},
        {"average", kDetail, kRunTime, "", "", 174.6, 0.5, 20.1, 6, kLine, kRight},
        {"SummaryTop", kSummary, kHorLine, "", "", 0, 0.5, 195.6, 0.5, "", kLeft},
        {"Sum_in", kSummary, kRunTime, "sum_in", "", 84.1, 2, 17.2, 6, kLine, kRight},
        {"Sum_out", kSummary, kRunTime, "sum_out", "", 101.6, 2, 16.7, 6, kLine, kRight},
        {"Sum_balance", kSummary, kRunTime, "sum_balance", "", 119.1, 2, 14.6, 6, kLine, kRight},
        {"TotalCostCaption", kSummary, kText, "ทุนรวม", "", 140, 2, 25, 6, kBold, kRight},
        {"TotalCost", kSummary, kRunTime, "total_cost", "", 170, 2, 25, 6, kLine, kRight},
        {"TotalSalesCaption", kSummary, kText, "ขายรวม", "", 140, 9.5, 25, 6, kBold, kRight},
        {"TotalSales", kSummary, kRunTime, "total_sales", "", 170, 9.5, 25, 6, kLine, kRight},
        {"TotalMarginCaption", kSummary, kText, "ส่วนต่าง", "", 140, 17, 25, 6, kBold, kRight},
        {"TotalMargin", kSummary, kRunTime, "total_margin", "", 170, 17, 25, 6, kLine, kRight},
        {"SummaryBottom", kSummary, kHorLine, "", "", 0, 25.5, 195.6, 0.5, "", kLeft},
        {"FooterRule", kPageFooter, kHorLine, "", "", 0, 0.5, 195.6, 0.5, "", kLeft},
    },
};

// The stock card (TrStock_Card): the heading names the business, the product and its unit; the
// brought-forward line and the in, out and balance figures are set as the bands print.  Rules
// part the columns; "รับ", "จ่าย" and "คงเหลือ" are parted only below the heading that spans them,
// and the figures end 0.8 mm before the rule on their right.
const TReportTable kStockCard = {
    9.906,
    {{kPageHeader, 76.2, true}, {kDetail, 7.1, true},
     {kGroupHeader, 0, false, false, "PRO_NO"}, {kGroupFooter, 7.4, false, true, "PRO_NO"},
     {kPageFooter, 10.6, false}},
    {
        {"QRLabel1", kPageHeader, kText, "รายงานสินค้าและวัตถุดิบ", "", 36.0, 1, 123.0, 8, "EucrosiaUPC 18 bold", kCenter},
        {"QRLabel19", kPageHeader, kRunTime, "period", "", 41.5, 10, 113.8, 6, kPlain, kCenter},
        {"QRLabel38", kPageHeader, kRunTime, "today", "", 165.6, 9, 28.0, 6, kLine, kRight},
        {"PageNumber", kPageHeader, kPageNumber, "หน้า ", "", 164.1, 15, 30, 6, "", kRight},
        // Four lines of 6 mm each side, all above the column heads' box at 47.9 mm.
        {"QRLabel30", kPageHeader, kText, "ชื่อผู้ประกอบการ ...........................................................", "", 4.0, 22, 120, 6, kPlain, kLeft},
        {"QRLabel32", kPageHeader, kRunTime, "of_name", "", 4.0, 28, 109.8, 6, kPlain, kLeft},
        {"QRLabel25", kPageHeader, kText, "เลขประจำตัวผู้เสียภาษี", "", 136.8, 22, 55.0, 6, kPlain, kCenter},
        {"QRLabel26", kPageHeader, kRunTime, "of_taxid", "", 136.8, 28, 55.0, 6, kPlain, kCenter},
        {"QRLabel27", kPageHeader, kRunTime, "of_branch", "", 136.8, 34, 55.0, 6, kPlain, kCenter},
        {"QRLabel29", kPageHeader, kText, "ชื่อสินค้า/วัตถุดิบ", "", 4.0, 34, 31, 6, kPlain, kLeft},
        {"ProName", kPageHeader, kRunTime, "pro_name", "", 35.7, 34, 88.6, 6, kPlain, kLeft},
        {"QRLabel31", kPageHeader, kText, "ชนิด/ขนาด   .....................................        ปริมาณนับ    .................", "", 4.0, 40, 130, 6, kPlain, kLeft},
        {"ProUnit", kPageHeader, kRunTime, "pro_unit", "", 92.3, 39.5, 30, 6, kPlain, kLeft},
        {"HeadBox", kPageHeader, kRectangle, "", "", 0, 47.9, 195.5, 67.0 - 47.9, "", kLeft},
        {"HeadRule", kPageHeader, kVertLine, "", "", 28.6, 47.9, 0.5, 67.0 - 47.9, "", kLeft},
        {"HeadRule", kPageHeader, kVertLine, "", "", 63.2, 47.9, 0.5, 67.0 - 47.9, "", kLeft},
        {"HeadRule", kPageHeader, kVertLine, "", "", 85.7, 57.5, 0.5, 67.0 - 57.5, "", kLeft},
        {"HeadRule", kPageHeader, kVertLine, "", "", 109.3, 57.5, 0.5, 67.0 - 57.5, "", kLeft},
        {"HeadRule", kPageHeader, kVertLine, "", "", 133.3, 47.9, 0.5, 67.0 - 47.9, "", kLeft},
        {"HeadMiddle", kPageHeader, kHorLine, "", "", 63.2, 57.5, 133.3 - 63.2, 0.5, "", kLeft},
        {"QRLabel2", kPageHeader, kText, "เลขใบสำคัญ", "", 0.8, 54, 27.3, 6, kPlain, kCenter},
        {"QRLabel3", kPageHeader, kText, "วัน เดือน ปี", "", 28.6, 54, 34.6, 6, kPlain, kCenter},
        {"QRLabel4", kPageHeader, kText, "ปริมาณสินค้า วัตถุดิบ", "", 63.2, 49.5, 70.1, 6, kPlain, kCenter},
        {"QRLabel5", kPageHeader, kText, "รับ", "", 63.2, 59.5, 22.5, 6, kPlain, kCenter},
        {"QRLabel6", kPageHeader, kText, "จ่าย", "", 85.7, 59.5, 23.6, 6, kPlain, kCenter},
        {"QRLabel7", kPageHeader, kText, "คงเหลือ", "", 109.3, 59.5, 24.0, 6, kPlain, kCenter},
        {"QRLabel8", kPageHeader, kText, "หมายเหตุ", "", 133.3, 54, 62, 6, kPlain, kCenter},
        // The brought-forward line: the first page's only.
        {"QRLabel34", kPageHeader, kRunTime, "begin", "", 33.3, 68.5, 29.6, 6, kLine, kCenter},
        {"QRLabel37", kPageHeader, kRunTime, "brought_forward", "", 114.0, 68.5, 18.8, 6, kLine, kRight},
        {"QRLabel36", kPageHeader, kText, "ยอดยกมา", "", 137.3, 68.5, 40, 6, kLine, kLeft},
        {"InvNo", kDetail, kField, "INV_NO", "", 0.8, 0.5, 27.3, 6, kLine, kLeft},
        {"InvDate", kDetail, kField, "INV_DATE", "", 37.6, 0.5, 22.0, 6, kLine, kCenter},
        {"MIn", kDetail, kRunTime, "", "", 67.2, 0.5, 85.7 - 0.8 - 67.2, 6, kLine, kRight},
        {"MOut", kDetail, kRunTime, "", "", 90.2, 0.5, 109.3 - 0.8 - 90.2, 6, kLine, kRight},
        {"MBalance", kDetail, kRunTime, "", "", 113.5, 0.5, 133.3 - 0.8 - 113.5, 6, kLine, kRight},
        {"CustName", kDetail, kField, "CUST_NAME", "", 137.3, 0.5, 57.4, 6, kPlain, kLeft},
        {"DetailLeft", kDetail, kVertLine, "", "", 0, 0, 0.5, 7.1, "", kLeft},
        {"DetailRule", kDetail, kVertLine, "", "", 28.6, 0, 0.5, 7.1, "", kLeft},
        {"DetailRule", kDetail, kVertLine, "", "", 63.2, 0, 0.5, 7.1, "", kLeft},
        {"DetailRule", kDetail, kVertLine, "", "", 85.7, 0, 0.5, 7.1, "", kLeft},
        {"DetailRule", kDetail, kVertLine, "", "", 109.3, 0, 0.5, 7.1, "", kLeft},
        {"DetailRule", kDetail, kVertLine, "", "", 133.3, 0, 0.5, 7.1, "", kLeft},
        {"DetailRight", kDetail, kVertLine, "", "", 195.5, 0, 0.5, 7.1, "", kLeft},
        {"GroupRule", kGroupFooter, kHorLine, "", "", 0, 0, 195.5, 0.5, "", kLeft},
        {"FooterRule", kPageFooter, kHorLine, "", "", 0, 0, 195.5, 0.5, "", kLeft},
    },
};

// The buy and sale history by product (Trep_history_pro) and by party (Trep_history_na): the
// document number's field is the result's own, set by the window.
enum : unsigned { kByProduct = 1, kByParty = 2, kByEither = kByProduct | kByParty };
// Names such as QRLabel1 and QRDBText1 appear twice, once for each view, and the marks keep one of
// each in a layout. After the mask text a row gives left, top, width and height. The column heads
// fit between the two rules: they start at 25.4 and are 6 high, so they end at 31.4, above the
// rule at 32.0. The party view is tight on the right, where the quantity ends at 153.2 + 18.0 =
// 171.2 and the line total starts at 171.4; widening either column means moving the other.
const std::vector<TMarkedRow> kHistoryRows = {
    {kByEither, {"QRLabel6", kPageHeader, kRunTime, "title", "", 38.4, 1.5, 123.0, 9, "EucrosiaUPC 18 bold", kCenter}},
    {kByEither, {"QRLabel7", kPageHeader, kRunTime, "period", "", 0, 14.3, 198.9, 7, kPlain, kCenter}},
    {kByEither, {"QRShape1", kPageHeader, kHorLine, "", "", 0, 23.5, 198.9, 0.5, "", kLeft}},
    {kByEither, {"QRShape2", kPageHeader, kHorLine, "", "", 0, 32.0, 198.9, 0.5, "", kLeft}},
    {kByEither, {"QRLabel12", kPageHeader, kLabel, "ราคา", "", 179.5, 25.4, 15, 6, kBold, kRight}},
    {kByEither, {"QRShape3", kSummary, kHorLine, "", "", 0, 0.8, 195.8, 0.5, "", kLeft}},
    {kByEither, {"QRShape4", kSummary, kHorLine, "", "", 0, 10.3, 195.8, 0.5, "", kLeft}},
    {kByEither, {"QRLabel17", kSummary, kLabel, "รวมเงิน", "", 154.3, 3, 15, 6, kBold, kLeft}},
    {kByEither, {"QRLabel18", kSummary, kRunTime, "amount", "", 165.2, 3, 30, 6, kPlain, kRight}},
    {kByEither, {"QRShape5", kPageFooter, kHorLine, "", "", 0, 0.5, 175.2, 0.5, "", kLeft}},
    {kByProduct, {"QRLabel1", kPageHeader, kLabel, "รหัสสินค้า", "", 1.1, 25.4, 25, 6, kBold, kLeft}},
    {kByProduct, {"QRLabel2", kPageHeader, kLabel, "ชื่อสินค้า", "", 33.1, 25.4, 25, 6, kBold, kLeft}},
    {kByProduct, {"QRLabel3", kPageHeader, kLabel, "เลขใบสำคัญ", "", 98.7, 25.4, 18.8, 6, kBold, kCenter}},
    {kByProduct, {"QRLabel4", kPageHeader, kLabel, "วันที่", "", 132.8, 25.4, 12, 6, kBold, kLeft}},
    {kByProduct, {"QRLabel5", kPageHeader, kLabel, "จำนวน", "", 158.8, 25.4, 14, 6, kBold, kLeft}},
    {kByProduct, {"QRDBText1", kDetail, kField, "pro_no", "", 1.1, 0.5, 31.0, 6, kPlain, kLeft}},
    {kByProduct, {"QRDBText2", kDetail, kField, "pro_name", "", 33.3, 0.5, 60.6, 6, kPlain, kLeft}},
    {kByProduct, {"QRDBText3", kDetail, kField, "INV_NO", "", 95.5, 0.5, 25.7, 6, kPlain, kCenter}},
    {kByProduct, {"QRDBText4", kDetail, kField, "inv_date", "", 125.9, 0.5, 20.9, 6, kPlain, kCenter}},
    {kByProduct, {"QRDBText5", kDetail, kField, "pro_qty", kPrintAmount, 150.5, 0.5, 18.0, 6, kPlain, kRight}},
    {kByParty, {"QRLabel1", kPageHeader, kRunTime, "party_title", "", 0.5, 25.4, 40, 6, kBold, kLeft}},
    {kByParty, {"QRLabel2", kPageHeader, kLabel, "ชื่อสินค้า", "", 49.2, 25.4, 25, 6, kBold, kLeft}},
    {kByParty, {"QRLabel3", kPageHeader, kLabel, "เลขใบสำคัญ", "", 108.5, 25.4, 20, 6, kBold, kLeft}},
    {kByParty, {"QRLabel4", kPageHeader, kLabel, "วันที่", "", 138.1, 25.4, 12, 6, kBold, kLeft}},
    {kByParty, {"QRLabel5", kPageHeader, kLabel, "จำนวน", "", 161.4, 25.4, 14, 6, kBold, kLeft}},
    {kByParty, {"QRDBText1", kDetail, kField, "cust_name", "", 0.8, 0.5, 48.4, 6, kPlain, kLeft}},
    {kByParty, {"QRDBText2", kDetail, kField, "pro_name", "", 49.7, 0.5, 55.0, 6, kPlain, kLeft}},
    {kByParty, {"QRDBText3", kDetail, kField, "INV_NO", "", 105.3, 0.5, 25.7, 6, kPlain, kLeft}},
    {kByParty, {"QRDBText4", kDetail, kField, "inv_date", "", 131.5, 0.5, 20.9, 6, kPlain, kLeft}},
    {kByParty, {"QRDBText5", kDetail, kField, "pro_qty", kPrintAmount, 153.2, 0.5, 18.0, 6, kPlain, kRight}},
    {kByEither, {"QRDBText6", kDetail, kField, "total", kPrintAmount, 171.4, 0.5, 23.5, 6, kPlain, kRight}},
    {kByEither, {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 177.3, 2, 16.9, 6, "EucrosiaUPC 10", kRight}},
};
// Both views share these bands, so a height changed here changes both. Each band must hold its
// lowest element: a detail field starts at 0.5 and is 6 high, ending at 6.5 within 7.4, and the
// page number ends at 8 within the footer's 9.0.
const std::vector<TReportBandRow> kHistoryBands = {
    {kPageHeader, 33.6, true}, {kDetail, 7.4, true}, {kSummary, 15.3, true}, {kPageFooter, 9.0, true}};
// Must stay below kHistoryRows and kHistoryBands. Objects in one file are initialised in the order
// they are declared, and RowsOf reads the list while this table is being built, so a table placed
// above it would be made from a vector that does not exist yet. The rows are copied, so each table
// owns its own. This one gets the 12 shared rows and the 10 of the product view, 22 in all.
const TReportTable kHistoryByProduct = {{10, 10, 12, 5}, kHistoryBands, RowsOf(kHistoryRows, kByProduct)};
// Takes the same bands and margins with the other bit, which gives the 12 shared rows and the 10
// of the party view. The "party_title" text is used by this view alone.
const TReportTable kHistoryByParty = {{10, 10, 12, 5}, kHistoryBands, RowsOf(kHistoryRows, kByParty)};

// The salespeople's results (TfSaleR): the documents with their commission (set as each line
// prints); both totals in the page footer of every page.
const TReportTable kSaleResults = {
    10,
    {{kPageHeader, 40.0, true}, {kDetail, 7.4, true}, {kPageFooter, 22.5, true}},
    {
        {"QRLabel1", kPageHeader, kLabel, "ผลงานพนักงานขาย", "", 1.1, 3, 194.5, 9, "EucrosiaUPC 18 bold", kCenter},
        {"QRLabel7", kPageHeader, kRunTime, "period", "", 2.1, 17.7, 150, 6, kPlain, kLeft},
        {"QRShape1", kPageHeader, kHorLine, "", "", 0, 26.7, 192.6, 0.5, "", kLeft},
        {"QRLabel2", kPageHeader, kLabel, "เลขใบสำคัญ", "", 5.8, 28.8, 22, 6, kBold, kLeft},
        {"QRLabel3", kPageHeader, kLabel, "ชื่อพนักงานขาย", "", 29.1, 28.8, 30, 6, kBold, kLeft},
        {"QRLabel4", kPageHeader, kLabel, "จำนวนเงิน", "", 99.0, 28.8, 20, 6, kBold, kRight},
        {"QRLabel5", kPageHeader, kLabel, "อัตราคอมฯ", "", 121.2, 28.8, 18, 6, kBold, kLeft},
        {"QRLabel6", kPageHeader, kLabel, "เงินค่าคอมฯ", "", 141.0, 28.8, 20, 6, kBold, kLeft},
        {"QRLabel8", kPageHeader, kLabel, "หมายเหตุ", "", 164.3, 28.8, 18, 6, kBold, kLeft},
        {"QRShape2", kPageHeader, kHorLine, "", "", 0, 36.0, 192.6, 0.5, "", kLeft},
        {"QRDBText1", kDetail, kField, "INV_NO", "", 0.8, 0.5, 27.3, 6, kPlain, kCenter},
        {"QRDBText2", kDetail, kField, "SALE_NAME", "", 29.1, 0.5, 64.6, 6, kPlain, kLeft},
        {"QRDBText3", kDetail, kField, "TOTAL", kAmount, 94.2, 0.5, 24.6, 6, kPlain, kRight},
        {"QRDBText4", kDetail, kField, "SALE_COM", kPrintAmount, 123.8, 0.5, 10.8, 6, kPlain, kCenter},
        {"value_com", kDetail, kRunTime, "", "", 137.6, 0.5, 20.4, 6, kPlain, kRight},
        // The line for a handwritten remark: a rule over the column's 35 mm (a row of underscores
        // in this type ran past the page's edge).
        {"QRLabel10", kDetail, kHorLine, "", "", 159.5, 5.5, 35, 0.5, "", kLeft},
        {"QRShape3", kPageFooter, kHorLine, "", "", 0, 0.5, 192.6, 0.5, "", kLeft},
        {"QRLabel11", kPageFooter, kLabel, "รวมเงินที่ขายสินค้า", "", 15.1, 3, 35, 6, kBold, kLeft},
        {"QRLabel9", kPageFooter, kRunTime, "sales", "", 50.9, 3, 30, 6, kPlain, kRight},
        {"QRLabel12", kPageFooter, kLabel, "รวมเงินค่าคอมมิสชั่น", "", 120.4, 3, 35, 6, kBold, kLeft},
        {"QRLabel14", kPageFooter, kRunTime, "commission", "", 151.3, 3, 30, 6, kPlain, kRight},
        {"QRShape4", kPageFooter, kHorLine, "", "", 0, 11.0, 192.6, 0.5, "", kLeft},
        {"PageNumber", kPageHeader, kPageNumber, "หน้า ", "", 175.4, 17.5, 192.1 - 175.4, 6, "EucrosiaUPC", kRight},
    },
};

// The salespeople's register (TrepSale): numbered rows of every salesperson.
const TReportTable kSaleRegister = {
    10,
    {{kPageHeader, 14.0, true}, {kColumnHeader, 10.6, true}, {kDetail, 7.4, true},
     {kPageFooter, 10.6, true}, {kSummary, 10.6, true}},
    {
        {"QRLabel1", kPageHeader, kLabel, "รายงานพนักงานขาย", "", 78.3, 3, 60, 9, "EucrosiaUPC 18 bold", kLeft},
        {"QRLabel2", kColumnHeader, kLabel, "ที่", "", 11.4, 2, 8, 6, kPlain, kLeft},
        {"QRLabel3", kColumnHeader, kLabel, "รหัส", "", 27.3, 2, 10, 6, kPlain, kLeft},
        {"QRLabel4", kColumnHeader, kLabel, "ชื่อพนักงานขาย", "", 41.3, 2, 30, 6, kPlain, kLeft},
        {"QRLabel5", kColumnHeader, kLabel, "โทรศัพท์", "", 114.3, 2, 20, 6, kPlain, kLeft},
        {"QRLabel6", kColumnHeader, kLabel, "คอมมิสขั่น", "", 174.6, 2, 20, 6, kPlain, kLeft},
        {"QRShape1", kColumnHeader, kHorLine, "", "", 6.6, 9.5, 185.5, 0.5, "", kLeft},
        {"QRSysData1", kDetail, kDetailNo, "", "", 4.5, 0.5, 16.4, 6, kPlain, kCenter},
        {"QRDBText1", kDetail, kField, "SALE_NO", "", 23.3, 0.5, 15.1, 6, kPlain, kCenter},
        {"QRDBText2", kDetail, kField, "SALE_NAME", "", 41.3, 0.5, 71.2, 6, kPlain, kLeft},
        {"QRDBText3", kDetail, kField, "SALE_TEL", "", 114.3, 0.5, 57.4, 6, kPlain, kLeft},
        {"QRDBText4", kDetail, kField, "SALE_COM", "", 173.6, 0.5, 18.3, 6, kPlain, kCenter},
        {"QRShape2", kPageFooter, kHorLine, "", "", 6.3, 0.5, 161.1, 0.5, "", kLeft},
        {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 170.4, 2, 191.3 - 170.4, 6, "EucrosiaUPC", kRight},
    },
};

// The server's product lines (TrPro): a flat list (TrPro.list), the list grouped by product
// (TrPro.grouped) and the groups without their lines (TrPro.summary); the grouping field is the
// window's order.
enum : unsigned {
  // Each layout has a bit of its own: 1, 2 and 4. A further layout would take 8 and would also
  // have to join those of the sets below whose rows it prints, kProAll among them.
  kProList = 1,
  kProGrouped = 2,
  kProSummary = 4,
  // 1 | 2 = 3: the column heads, the rule under them and the status legend, which the layout
  // without lines leaves out.
  kProLines = kProList | kProGrouped,     // with the lines
  // 2 | 4 = 6: the product's name and code in the group head, and the grouped wording of the
  // amount caption.
  kProGroups = kProGrouped | kProSummary,  // with the group heads
  // 3 | 4 = 7. The grouped bit is already part of kProLines, so adding the summary bit completes
  // the set.
  kProAll = kProLines | kProSummary,
};
// The flat list prints the product's code and name on every line; the other two layouts print them
// once in the group head, as kLineField rows. AmountCaption is listed twice with different
// wording, and its marks 1 and 6 share no bit, so no layout gets both. Some detail rows are marked
// kProAll and so reach the summary layout too, where the band they sit on is turned off. The page
// number's left edge is written as 198.9 - 30 so that its box ends at 198.9, level with the rules.
// The marks give 25 rows to the list, 25 to the grouped layout and 19 to the summary.
const std::vector<TMarkedRow> kProRows = {
    {kProAll, {"Title", kPageHeader, kRunTime, "title", "", 0, 1, 198.9, 8, "EucrosiaUPC 18 bold", kCenter}},
    {kProAll, {"Period", kPageHeader, kRunTime, "period", "", 0, 10, 198.9, 6, kPlain, kCenter}},
    {kProAll, {"HeadTop", kPageHeader, kHorLine, "", "", 0, 18, 198.9, 0.5, "", kLeft}},
    {kProLines, {"HeadInvNo", kPageHeader, kText, "เลขใบส่งของ", "", 2, 20, 28, 6, kBold, kLeft}},
    {kProLines, {"HeadInvDate", kPageHeader, kText, "ว.ด.ป.ส่งของ", "", 32, 20, 24, 6, kBold, kLeft}},
    {kProList, {"HeadProNo", kPageHeader, kText, "รหัสสินค้า", "", 58, 20, 30, 6, kBold, kCenter}},
    {kProList, {"HeadProName", kPageHeader, kText, "สินค้า", "", 90, 20, 50, 6, kBold, kLeft}},
    {kProLines, {"HeadQty", kPageHeader, kText, "จำนวน", "", 142, 20, 25, 6, kBold, kRight}},
    {kProLines, {"HeadAmount", kPageHeader, kText, "จำนวนเงิน", "", 170, 20, 28, 6, kBold, kRight}},
    {kProLines, {"HeadBottom", kPageHeader, kHorLine, "", "", 0, 28, 198.9, 0.5, "", kLeft}},
    {kProGroups, {"GroupNameCaption", kGroupHeader, kText, "** ชื่อสินค้า", "", 2, 1, 22, 6, kBold, kLeft}},
    {kProGroups, {"GroupProName", kGroupHeader, kLineField, "PRO_NAME", "", 25, 1, 90, 6, kLine, kLeft}},
    {kProGroups, {"GroupCodeCaption", kGroupHeader, kText, "รหัสสินค้า", "", 120, 1, 20, 6, kBold, kLeft}},
    {kProGroups, {"GroupProNo", kGroupHeader, kLineField, "PRO_NO", "", 142, 1, 40, 6, kLine, kLeft}},
    {kProAll, {"InvNo", kDetail, kField, "INV_NO", "", 2, 0.5, 28, 6, kLine, kLeft}},
    {kProAll, {"InvDate", kDetail, kField, "INV_DATE", "", 32, 0.5, 24, 6, kLine, kLeft}},
    {kProList, {"ProNo", kDetail, kField, "PRO_NO", "", 58, 0.5, 30, 6, kLine, kCenter}},
    {kProList, {"ProName", kDetail, kField, "PRO_NAME", "", 90, 0.5, 50, 6, kLine, kLeft}},
    {kProAll, {"ProQty", kDetail, kField, "PRO_QTY", kPrintAmount, 142, 0.5, 25, 6, kLine, kRight}},
    {kProAll, {"Price", kDetail, kField, "PRICE", kPrintAmount, 170, 0.5, 28, 6, kLine, kRight}},
    {kProAll, {"SummaryTop", kSummary, kHorLine, "", "", 0, 0.5, 198.9, 0.5, "", kLeft}},
    {kProAll, {"TaxCaption", kSummary, kText, "ภาษี", "", 120, 2, 40, 6, kBold, kRight}},
    {kProAll, {"TaxTotal", kSummary, kRunTime, "tax", "", 165, 2, 33, 6, "EucrosiaUPC 8", kRight}},
    {kProList, {"AmountCaption", kSummary, kText, "รวมเงิน", "", 120, 9, 40, 6, kBold, kRight}},
    {kProGroups, {"AmountCaption", kSummary, kText, "รวมเป็นเงินทั้งสิ้น", "", 120, 9, 40, 6, kBold, kRight}},
    {kProAll, {"AmountTotal", kSummary, kRunTime, "amount", "", 165, 9, 33, 6, "EucrosiaUPC 8", kRight}},
    {kProAll, {"SummaryBottom", kSummary, kHorLine, "", "", 0, 16, 198.9, 0.5, "", kLeft}},
    {kProLines, {"Legend", kPageFooter, kText, "สถานะ  0:ยังไม่ดำเนินการ  1:รับเงินแล้ว  2:รอเรียกเก็บ", "", 0, 0.5, 150, 6, "EucrosiaUPC 12", kLeft}},
    {kProAll, {"FooterRule", kPageFooter, kHorLine, "", "", 0, 6.5, 198.9, 0.5, "", kLeft}},
    {kProAll, {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 198.9 - 30, 7.5, 30, 6, "", kRight}},
};
// The flat list has no group bands, and none of the rows kept for it names one. The 30 mm header
// is needed for the rule under the column heads, which ends at 28.5.
const TReportTable kProListTable = {
    {10, 10, 12, 5},
    {{kPageHeader, 30, true}, {kDetail, 7, true}, {kSummary, 18, true}, {kPageFooter, 14, false}},
    RowsOf(kProRows, kProList)};
// The two group bands carry no grouping field here, unlike the stock card's, which name PRO_NO on
// both. The field depends on the order chosen, so the window has to set it on the built layout
// before printing. No row sits on the group footer; its 3 mm are the gap between one product and
// the next.
const TReportTable kProGroupedTable = {
    {10, 10, 12, 5},
    {{kPageHeader, 30, true}, {kGroupHeader, 8, true}, {kDetail, 7, true}, {kGroupFooter, 3, false},
     {kSummary, 18, true}, {kPageFooter, 14, false}},
    RowsOf(kProRows, kProGrouped)};
// The second flag after the detail height is `enabled`, and false there is what removes the lines.
// The band stays in the table because the detail rows marked kProAll still refer to it. The header
// can be 22 mm instead of 30 because the column heads are left out, and its lowest element is then
// the rule that ends at 18.5. As in the grouped table, the grouping field comes from the window.
const TReportTable kProSummaryTable = {
    {10, 10, 12, 5},
    {{kPageHeader, 22, true}, {kGroupHeader, 8, true}, {kDetail, 7, true, false},
     {kGroupFooter, 3, false}, {kSummary, 18, true}, {kPageFooter, 14, false}},
    RowsOf(kProRows, kProSummary)};

// clang-format on

// The windows of each table.
const std::pair<const char*, const TReportTable*> kTables[] = {
    {"TsTax", &kTaxReport},
    {"TbTax", &kTaxReport},
    {"TBest_Sale", &kBestReport},
    {"TBest_Buy", &kBestReport},
    {"TRproduct_Budget", &kProductBudget},
    {"TrStock_Card", &kStockCard},
    {"Trep_history_pro", &kHistoryByProduct},
    {"Trep_history_na", &kHistoryByParty},
    {"TfSaleR", &kSaleResults},
    {"TrepSale", &kSaleRegister},
    {"TrPro.list", &kProListTable},
    {"TrPro.grouped", &kProGroupedTable},
    {"TrPro.summary", &kProSummaryTable},
};

}  // namespace

// Compares the whole name, case included, and gives null when nothing matches, so the caller must
// test the result. The three product-line layouts are found by their full names: "TrPro.list" is
// known, plain "TrPro" is not. The pointer refers to a constant of this file that lasts as long as
// the program, and the caller must not delete it. Two windows may get the same table, as TsTax and
// TbTax do; what differs between them has to come through the run-time texts.
const TReportTable* FindReportTable(std::string_view name) {
  for (const auto& [window, table] : kTables)
    if (name == window) return table;
  return nullptr;
}

// Gives names, not distinct tables: 13 names stand for 11 tables, because the two tax windows
// share one and the two best-product windows another. FindReportTable finds a table for each name
// returned, so a caller can walk every layout this way.
std::vector<std::string> ReportTableNames() {
  std::vector<std::string> names;
  for (const auto& entry : kTables) names.emplace_back(entry.first);
  return names;
}

// The lookup of FindReportTable over a list the caller holds. With two entries of one name the
// first wins, and an empty list gives null. The result is the pointer stored in the entry, so it
// stays valid for as long as the table it points to, whatever happens to the list.
const TReportTable* FindNamedTable(std::span<const TNamedReportTable> tables,
                                   std::string_view name) {
  for (const TNamedReportTable& entry : tables)
    if (name == entry.name) return entry.table;
  return nullptr;
}

// Keeps the order of the list and any repeated name. The names are copied, so the result can
// outlive the list.
std::vector<std::string> NamedTableNames(std::span<const TNamedReportTable> tables) {
  std::vector<std::string> names;
  for (const TNamedReportTable& entry : tables) names.emplace_back(entry.name);
  return names;
}

// Lets a table be put together from groups of rows that several layouts have in common. Parts
// follow one another in the order given, rows keep their order within a part, and an empty part
// adds nothing. Rows are copied and not compared, so two parts that use one element name both keep
// it; where such a row is filled at run time the names must differ, because BuildReportTable finds
// its element by name.
std::vector<TElementRow> JoinRows(std::initializer_list<std::vector<TElementRow>> parts) {
  std::vector<TElementRow> rows;
  for (const std::vector<TElementRow>& part : parts)
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// Works in a fixed order: page margins, bands, elements, captions. Elements refer to their band by
// its kind, and captions are set on elements looked up by name, so each step needs the one before
// it. Nothing here clears what `layout` already holds, so it should be given a layout without
// bands or elements of its own. The table is only read and can serve any number of layouts. What
// the table leaves open, such as the product lines' grouping field, is set by the window after
// this call.
void BuildReportTable(TReportLayout& layout, const TReportTable& table,
                      const TRunTimeTexts& texts) {
  // Only the four margins are written; other page values stay as the layout had them.
  layout.Page.SetValue(TPageValue::kTopMargin, table.margins.top);
  layout.Page.SetValue(TPageValue::kBottomMargin, table.margins.bottom);
  layout.Page.SetValue(TPageValue::kLeftMargin, table.margins.left);
  layout.Page.SetValue(TPageValue::kRightMargin, table.margins.right);
  // Bands are added in the order the table lists them. That order is not the same in every table:
  // the salespeople's register lists its page footer before its summary.
  for (const TReportBandRow& row : table.bands) {
    // The name is derived from the kind alone, so a table with two bands of one kind would give
    // both the same name.
    TReportBand& band = layout.AddBand(row.kind, row.height, BandName(row.kind));
    band.White = row.white;
    // A band that is off is still added, so it can keep its elements or its grouping field. The
    // stock card uses this for a group header of height 0 that carries PRO_NO but is turned off,
    // and TrPro.summary for its detail lines.
    band.Enabled = row.enabled;
    // Copied for every band, whether or not it is a group band; it has a value in the stock card's
    // two group bands.
    band.GroupField = row.group_field;
  }
  // All rows go in before any caption is set, because the loop below looks elements up in the
  // layout and dereferences what it finds.
  AddElementRows(layout, table.rows);
  for (const TElementRow& row : table.rows) {
    // The text of a run-time row is a key into `texts`, not something to print. An empty key marks
    // a figure that the window sets as each line prints, such as the stock card's MIn or the
    // commission value_com, so there is nothing to fill in yet. Rows of other kinds hold their own
    // caption or field name and are passed over.
    if (row.kind != TRowKind::kRunTime || *row.text == '\0') continue;
    // A key the caller did not supply is no error: the element keeps what AddElementRows gave it.
    // A misspelt key therefore shows up on the printed page and nowhere else.
    const auto text = texts.find(row.text);
    // In the history layouts the row QRLabel6 has the key "title", so the caller's "title" text
    // becomes the caption of QRLabel6. The element is found by name, so a run-time row needs a
    // name that no other row of its table has. Fixed rows may share one, as the stock card's five
    // HeadRule lines do, because they are not looked up here.
    if (text != texts.end()) layout.Element(row.name)->Caption = text->second;
  }
}

}  // namespace sdb::app
