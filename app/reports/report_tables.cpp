#include "app/reports/report_tables.h"

#include <utility>

namespace sdb::app {
namespace {

using enum TBandKind;
using enum TRowKind;
using enum TTextAlign;

constexpr const char* kBold = "EucrosiaUPC 14 bold";
constexpr const char* kPlain = "EucrosiaUPC 14";
constexpr const char* kLine = "CordiaUPC 14";
constexpr const char* kAmount = "##,###,##0.00";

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
        {"SQty", kDetail, kField, "S_QTY", "###,###,##0.00", 146.1, 0.5, 24.1, 6, kLine, kRight},
        {"SPrice", kDetail, kField, "S_PRICE", "###,###,##0.00", 175.2, 0.5, 22.0, 6, kLine, kRight},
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

// clang-format on

// The windows of each table.
const std::pair<const char*, const TReportTable*> kTables[] = {
    {"TsTax", &kTaxReport},
    {"TbTax", &kTaxReport},
    {"TBest_Sale", &kBestReport},
    {"TBest_Buy", &kBestReport},
    {"TRproduct_Budget", &kProductBudget},
};

}  // namespace

const TReportTable* FindReportTable(std::string_view name) {
  for (const auto& [window, table] : kTables)
    if (name == window) return table;
  return nullptr;
}

std::vector<std::string> ReportTableNames() {
  std::vector<std::string> names;
  for (const auto& entry : kTables) names.emplace_back(entry.first);
  return names;
}

const TReportTable* FindNamedTable(std::span<const TNamedReportTable> tables,
                                   std::string_view name) {
  for (const TNamedReportTable& entry : tables)
    if (name == entry.name) return entry.table;
  return nullptr;
}

std::vector<std::string> NamedTableNames(std::span<const TNamedReportTable> tables) {
  std::vector<std::string> names;
  for (const TNamedReportTable& entry : tables) names.emplace_back(entry.name);
  return names;
}

std::vector<TElementRow> JoinRows(std::initializer_list<std::vector<TElementRow>> parts) {
  std::vector<TElementRow> rows;
  for (const std::vector<TElementRow>& part : parts)
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

void BuildReportTable(TReportLayout& layout, const TReportTable& table,
                      const TRunTimeTexts& texts) {
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    layout.Page.SetValue(margin, table.margins);
  for (const TReportBandRow& row : table.bands)
    layout.AddBand(row.kind, row.height, BandName(row.kind)).White = row.white;
  AddElementRows(layout, table.rows);
  for (const TElementRow& row : table.rows) {
    if (row.kind != TRowKind::kRunTime || *row.text == '\0') continue;
    const auto text = texts.find(row.text);
    if (text != texts.end()) layout.Element(row.name)->Caption = text->second;
  }
}

}  // namespace sdb::app
