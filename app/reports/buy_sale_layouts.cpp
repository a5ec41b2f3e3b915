/*
 * Builds the printed layouts of three line-list windows, each portrait or landscape and as lines
 * or summary, from two tables of elements. BuildLineListLayout picks the table rows of one form by
 * a bit mask, adds bands and elements, fills in the window's texts and sets handlers on the bands.
 * During printing the detail handler adds each row to sums that the handlers share, the group
 * footer prints and clears those of one document, and the summary prints the list's own in the
 * time and salesperson windows. Documents are told apart by inv_no, so the rows need to come
 * grouped by it.
 */
#include "app/reports/buy_sale_layouts.h"

#include "app/platform/dataset_table_model.h"
#include "app/platform/text_bridge.h"
#include "app/printing/layout_elements.h"
#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/layout_parts.h"
#include "app/reports/report_rules.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

constexpr const char* kMask = "##,###,##0.00";

// The lists a row belongs to.
enum : unsigned {
  // Each window's lines bit sits directly below its summary bit, and ListBit depends on that when
  // it shifts left by one: 1 to 2, 4 to 8, 16 to 32. A new window needs the same pairing.
  kLodLines = 1,
  kLodSums = 2,
  kTimeLines = 4,
  kTimeSums = 8,
  kNameLines = 16,
  kNameSums = 32,
  // The combined masks cover both forms of a window: kLod is 3, kTime is 12 and kName is 48.
  // kLines, 21, takes the lines form of all three.
  kLod = kLodLines | kLodSums,
  kTime = kTimeLines | kTimeSums,
  kName = kNameLines | kNameSums,
  kLines = kLodLines | kTimeLines | kNameLines,
  kAll = kLod | kTime | kName,
};

// The lod summary's middle: the discount pairs or the tax pair, as the tax kind shows them.
enum class TPair : char { kAny, kDiscount, kTax };

// One element and the lists that carry it. An element that differs between lists has several rows
// under one name, such as InvNo at 14 points for kLod | kName and at 12 for kTime. The masks of
// such rows must not overlap, or one layout would get two elements of the same name while the
// handlers look them up by name. A pair left at kAny is kept for either tax kind.
struct TListRow {
  unsigned lists;
  TElementRow row;
  TPair pair = TPair::kAny;
};

constexpr const char* kTitleFont = "EucrosiaUPC 18 bold underlined";
constexpr const char* kBold = "EucrosiaUPC 14 bold";
constexpr const char* kPlain = "EucrosiaUPC 14";
// Figures in the lines and sums use this type or the next; they share a face and differ only in
// size.
constexpr const char* kLine = "CordiaUPC 14";
constexpr const char* kSmall = "CordiaUPC 12";
// The landscape lod summary spreads the portrait places over the wider line.
constexpr double kWide = 258.5 / 194.5;

using enum TBandKind;
using enum TRowKind;
using enum TTextAlign;

// Run-time texts named in `text` come from the window (TLineLayoutOptions); the others are set
// as the bands print.  Letter portrait, 195 mm of line.
// clang-format off
const std::vector<TListRow>& PortraitRows() {
  // Built once, at the first call. The first two numbers of a row are left and top, the next two
  // width and height, in millimetres: ProQty starts at 96.5 and is 14 wide, so it ends at 110.5,
  // where TtPrice starts. The four run-time detail elements TtPrice, TotalPrice, TotalRateVat and
  // TotalVat need a row for every list, summaries included, because SumLines writes to them
  // without a null test. Footer and summary elements may be missing from a list, since their
  // handlers skip a name they don't find.
  static const std::vector<TListRow> rows = {
      {kAll, {"QRLabel11", kPageHeader, kRunTime, "title", "", 4.2, 2, 188.6, 9, kTitleFont, kCenter}},
      {kAll, {"PrintDate", kPageHeader, kPrintDateTime, "", "", 155.9, 13, 37, 6, "", kRight}},
      {kAll, {"ColumnTop", kColumnHeader, kHorLine, "", "", 0, 0.5, 195.0, 0.5, "", kLeft}},
      {kLines, {"TitleNo", kColumnHeader, kText, "เลขใบสำคัญ", "", 0.5, 3, 25, 6, kBold, kLeft}},
      {kLines, {"TitleDate", kColumnHeader, kText, "วันที่", "", 29.4, 3, 15, 6, kBold, kLeft}},
      {kTimeLines, {"TitleKey", kColumnHeader, kText, "เวลา", "", 38.0, 3, 16, 6, kBold, kCenter}},
      {kNameLines, {"TitleKey", kColumnHeader, kText, "พนักงาน", "", 38.0, 3, 16, 6, kBold, kCenter}},
      {kLines, {"TitleItem", kColumnHeader, kText, "รายการ", "", 55.8, 3, 20, 6, kBold, kLeft}},
      {kLod | kLines, {"TitleQty", kColumnHeader, kText, "จำนวน", "", 90.5, 3, 20, 6, kBold, kRight}},
      {kLines, {"TitleAmount", kColumnHeader, kText, "เป็นเงิน", "", 110.4, 3, 20, 6, kBold, kRight}},
      {kLines, {"TitleDiscount", kColumnHeader, kText, "ลด %", "", 128.7, 3, 12, 6, kBold, kRight}},
      {kAll, {"TitlePrice", kColumnHeader, kText, "รวม", "", 142.4, 3, 16, 6, kBold, kRight}},
      {kAll, {"TitleTax", kColumnHeader, kText, "ภาษี", "", 158.1, 3, 16, 6, kBold, kRight}},
      {kAll, {"TitleTotal", kColumnHeader, kText, "รวมสุทธิ", "", 174.5, 3, 20, 6, kBold, kRight}},
      {kAll, {"ColumnBottom", kColumnHeader, kHorLine, "", "", 0, 11.4, 195.0, 0.5, "", kLeft}},
      // The time list prints its lines in 12 points, the others in 14.
      {kLod | kName, {"InvNo", kDetail, kField, "inv_no", "", 0.5, 0.5, 23.3, 6, kLine, kLeft}},
      {kTime, {"InvNo", kDetail, kField, "inv_no", "", 0.5, 0.5, 23.3, 6, kSmall, kLeft}},
      {kLod | kName, {"InvDate", kDetail, kField, "inv_date", "", 23.8, 0.5, 17.5, 6, kLine, kCenter}},
      {kTime, {"InvDate", kDetail, kField, "inv_date", "", 23.8, 0.5, 17.5, 6, kSmall, kCenter}},
      {kTime, {"Key", kDetail, kField, "inv_time", "", 41.8, 0.5, 13.8, 6, kSmall, kLeft}},
      {kName, {"Key", kDetail, kField, "sale_no", "", 41.8, 0.5, 13.8, 6, kLine, kLeft}},
      {kLod | kName, {"ProName", kDetail, kField, "PRO_NAME", "", 55.8, 0.5, 43.7, 6, kLine, kLeft}},
      {kTime, {"ProName", kDetail, kField, "PRO_NAME", "", 55.8, 0.5, 43.7, 6, kSmall, kLeft}},
      {kLod | kName, {"ProQty", kDetail, kField, "PRO_QTY", kMask, 96.5, 0.5, 14, 6, kLine, kRight}},
      {kTime, {"ProQty", kDetail, kField, "PRO_QTY", kMask, 96.5, 0.5, 14, 6, kSmall, kRight}},
      // The amount starts where the quantity ends (its right edge as designed): overlapping
      // it, a wide amount ran into the quantity.
      {kLod | kName, {"TtPrice", kDetail, kRunTime, "", "", 110.5, 0.5, 19.9, 6, kLine, kRight}},
      {kTime, {"TtPrice", kDetail, kRunTime, "", "", 110.5, 0.5, 19.9, 6, kSmall, kRight}},
      {kLod | kName, {"Discount", kDetail, kField, "DISCOUNT_1", kMask, 131.7, 0.5, 9, 6, kLine, kRight}},
      {kTime, {"Discount", kDetail, kField, "DISCOUNT_1", kMask, 131.7, 0.5, 9, 6, kSmall, kRight}},
      {kLod | kName, {"TotalPrice", kDetail, kRunTime, "", "", 140.4, 0.5, 18, 6, kLine, kRight}},
      {kTime, {"TotalPrice", kDetail, kRunTime, "", "", 140.4, 0.5, 18, 6, kSmall, kRight}},
      {kLod | kName, {"TotalRateVat", kDetail, kRunTime, "", "", 158.1, 0.5, 16, 6, kLine, kRight}},
      {kTime, {"TotalRateVat", kDetail, kRunTime, "", "", 158.1, 0.5, 16, 6, kSmall, kRight}},
      {kLod | kName, {"TotalVat", kDetail, kRunTime, "", "", 174.5, 0.5, 20, 6, kLine, kRight}},
      {kTime, {"TotalVat", kDetail, kRunTime, "", "", 174.5, 0.5, 20, 6, kSmall, kRight}},
      // The purchase/sale summary names the document first, so its date comes after the
      // number (ending at 54.5), not at the start of the line where it would print over it.
      {kLodSums, {"FootNoTitle", kGroupFooter, kText, "เลขใบสำคัญ", "", 1.6, 2, 20, 6, kBold, kLeft}},
      {kLodSums, {"FootNo", kGroupFooter, kRunTime, "", "", 22.0, 2, 25, 6, kPlain, kLeft}},
      {kLodSums, {"FootDateTitle", kGroupFooter, kText, "วันที่", "", 42.5, 2, 12, 6, kBold, kRight}},
      {kTime | kName, {"FootDateTitle", kGroupFooter, kText, "วันที่", "", 0, 2, 12, 6, kBold, kRight}},
      {kLodSums, {"FootDate", kGroupFooter, kRunTime, "", "", 55.8, 2, 20, 6, kPlain, kLeft}},
      {kTime | kName, {"FootDate", kGroupFooter, kRunTime, "", "", 13.0, 2, 20, 6, kPlain, kLeft}},
      {kTime, {"FootKeyTitle", kGroupFooter, kText, "เวลา", "", 34.2, 2, 15, 6, kBold, kRight}},
      {kName, {"FootKeyTitle", kGroupFooter, kText, "พนักงาน", "", 34.2, 2, 15, 6, kBold, kRight}},
      {kTime | kName, {"FootKey", kGroupFooter, kRunTime, "", "", 50.8, 2, 20, 6, kPlain, kLeft}},
      {kAll, {"FootTitle", kGroupFooter, kText, "รวม", "", 72.5, 2, 10, 6, kBold, kRight}},
      // The purchase/sale list sums its documents in the type of its lines; the time and
      // salesperson lists keep their 12-point sums.
      {kLod, {"FootQty", kGroupFooter, kRunTime, "", "", 94.5, 2, 16, 6, kLine, kRight}},
      {kLodLines, {"FootAmount", kGroupFooter, kRunTime, "", "", 110.5, 2, 19.9, 6, kLine, kRight}},
      {kTimeLines | kNameLines, {"FootAmount", kGroupFooter, kRunTime, "", "", 110.5, 2, 19.9, 6, kSmall, kRight}},
      {kLod, {"FootPrice", kGroupFooter, kRunTime, "", "", 140.4, 2, 18, 6, kLine, kRight}},
      {kTime | kName, {"FootPrice", kGroupFooter, kRunTime, "", "", 140.4, 2, 18, 6, kSmall, kRight}},
      {kLod, {"FootTax", kGroupFooter, kRunTime, "", "", 158.1, 2, 16, 6, kLine, kRight}},
      {kTime | kName, {"FootTax", kGroupFooter, kRunTime, "", "", 158.1, 2, 16, 6, kSmall, kRight}},
      {kLod, {"FootTotal", kGroupFooter, kRunTime, "", "", 174.5, 2, 20, 6, kLine, kRight}},
      {kTime | kName, {"FootTotal", kGroupFooter, kRunTime, "", "", 174.5, 2, 20, 6, kSmall, kRight}},
      {kAll, {"FootRuleTop", kGroupFooter, kHorLine, "", "", 87.3, 0.5, 195.0 - 87.3, 0.5, "", kLeft}},
      {kAll, {"FootRuleBottom", kGroupFooter, kHorLine, "", "", 87.3, 10.5, 195.0 - 87.3, 0.5, "", kLeft}},
      {kAll, {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 161.0, 2, 30, 6, "", kRight}},
      {kAll, {"SummaryTop", kSummary, kHorLine, "", "", 0, 0.5, 195.0, 0.5, "", kLeft}},
      // The lod window's totals, by tax kind.  Each value is right-aligned in a box that ends
      // before the next title begins, so a value never prints into that title.
      {kLod, {"SumBeforeTaxTitle", kSummary, kText, "รวม", "", 1.9, 3, 8, 6, kBold, kLeft}},
      {kLod, {"QRLabel36", kSummary, kRunTime, "sum_before_tax", "", 9.5, 3, 24, 6, kPlain, kRight}},
      {kLod, {"SumDiscountTitle", kSummary, kText, "ส่วนลดรวม", "", 52.7 - 20, 3, 20, 6, kBold, kRight}, TPair::kDiscount},
      {kLod, {"QRLabel37", kSummary, kRunTime, "sum_discount", "", 53.7, 3, 20, 6, kPlain, kRight}, TPair::kDiscount},
      {kLod, {"SumAfterTitle", kSummary, kText, "หลังส่วนลดรวม", "", 100.5 - 25, 3, 25, 6, kBold, kRight}, TPair::kDiscount},
      {kLod, {"QRLabel38", kSummary, kRunTime, "sum_after_discount", "", 101.3, 3, 20, 6, kPlain, kRight}, TPair::kDiscount},
      {kLod, {"SumTaxTitle", kSummary, kText, "ภาษี", "", 134.4 - 10, 3, 10, 6, kBold, kRight}, TPair::kTax},
      {kLod, {"QRLabel39", kSummary, kRunTime, "sum_tax", "", 135.5, 3, 17, 6, kPlain, kRight}, TPair::kTax},
      {kLod, {"SumNetTitle", kSummary, kText, "รวมสุทธิ", "", 169.6 - 18, 3, 18, 6, kBold, kRight}},
      {kLod, {"QRLabel40", kSummary, kRunTime, "sum_net", "", 194.5 - 24, 3, 24, 6, kPlain, kRight}},
      {kTime | kName, {"SumTitle", kSummary, kText, "รวมทั้งสิ้น", "", 105.3 - 25, 3, 25, 6, kBold, kRight}},
      {kTimeLines | kNameLines, {"SumAmount", kSummary, kRunTime, "", "", 110.5, 3, 19.9, 6, kSmall, kRight}},
      {kTime | kName, {"SumPrice", kSummary, kRunTime, "", "", 140.4, 3, 18, 6, kSmall, kRight}},
      {kTime | kName, {"SumTax", kSummary, kRunTime, "", "", 158.1, 3, 16, 6, kSmall, kRight}},
      {kTime | kName, {"SumTotal", kSummary, kRunTime, "", "", 174.5, 3, 20, 6, kSmall, kRight}},
      {kAll, {"SummaryBottom", kSummary, kHorLine, "", "", 0, 11.9, 195.0, 0.5, "", kLeft}},
  };
  return rows;
}
// clang-format on

// Letter landscape, 257.7 mm of line.
// clang-format off
const std::vector<TListRow>& LandscapeRows() {
  // The lod totals reuse the portrait places times kWide, about 1.329, with their widths
  // unchanged. For a right-aligned title the right edge is scaled first and the width then taken
  // off: the discount title ends at 52.7 * kWide, about 70.0, and so starts at about 50.0.
  // Run-time rows keep the text keys of the portrait table even where the element names differ,
  // QRLabel16 for QRLabel11 for example, so WindowText serves both tables.
  static const std::vector<TListRow> rows = {
      {kAll, {"QRLabel16", kPageHeader, kRunTime, "title", "", 36.2, 2, 188.6, 9, kTitleFont, kCenter}},
      {kAll, {"PrintDate", kPageHeader, kPrintDateTime, "", "", 221.3, 13, 37, 6, "", kRight}},
      {kAll, {"ColumnTop", kColumnHeader, kHorLine, "", "", 0, 0.5, 257.7, 0.5, "", kLeft}},
      {kLines, {"TitleNo", kColumnHeader, kText, "เลขใบสำคัญ", "", 0.5, 3, 25, 6, kBold, kLeft}},
      {kLines, {"TitleDate", kColumnHeader, kText, "วันที่", "", 34.9, 3, 15, 6, kBold, kLeft}},
      {kTimeLines, {"TitleKey", kColumnHeader, kText, "เวลา", "", 50.0, 3, 16, 6, kBold, kCenter}},
      {kNameLines, {"TitleKey", kColumnHeader, kText, "พนักงาน", "", 50.0, 3, 16, 6, kBold, kCenter}},
      {kLodLines, {"TitleParty", kColumnHeader, kRunTime, "party", "", 53.4, 3, 16.1, 6, kBold, kCenter}},
      {kLines, {"TitleItem", kColumnHeader, kText, "รายการ", "", 85.7, 3, 20, 6, kBold, kLeft}},
      {kLod | kLines, {"TitleQty", kColumnHeader, kText, "จำนวน", "", 131.0, 3, 20, 6, kBold, kRight}},
      {kAll, {"TitleAmount", kColumnHeader, kText, "เป็นเงิน", "", 152.7, 3, 20, 6, kBold, kRight}},
      {kLodLines | kTime | kName, {"TitleDiscount", kColumnHeader, kText, "ลด %", "", 174.5, 3, 12, 6, kBold, kRight}},
      {kAll, {"TitlePrice", kColumnHeader, kText, "รวม", "", 196.9, 3, 16, 6, kBold, kRight}},
      {kAll, {"TitleTax", kColumnHeader, kText, "ภาษี", "", 217.1, 3, 16, 6, kBold, kRight}},
      {kAll, {"TitleTotal", kColumnHeader, kText, "รวมสุทธิ", "", 238.0, 3, 20, 6, kBold, kRight}},
      {kAll, {"ColumnBottom", kColumnHeader, kHorLine, "", "", 0, 11.4, 257.7, 0.5, "", kLeft}},
      {kAll, {"InvNo", kDetail, kField, "inv_no", "", 0.5, 0.5, 23.3, 6, kLine, kLeft}},
      {kAll, {"InvDate", kDetail, kField, "inv_date", "", 27.5, 0.5, 17.5, 6, kLine, kCenter}},
      {kTime, {"Key", kDetail, kField, "inv_time", "", 48.2, 0.5, 13.8, 6, kLine, kLeft}},
      {kName, {"Key", kDetail, kField, "sale_no", "", 48.2, 0.5, 13.8, 6, kLine, kLeft}},
      {kLod, {"CustNo", kDetail, kField, "cust_no", "", 49.5, 0.5, 24.6, 6, kLine, kCenter}},
      {kAll, {"ProName", kDetail, kField, "PRO_NAME", "", 86.0, 0.5, 48.4, 6, kLine, kLeft}},
      {kAll, {"ProQty", kDetail, kField, "PRO_QTY", kMask, 137.0, 0.5, 14, 6, kLine, kRight}},
      {kAll, {"TtPrice", kDetail, kRunTime, "", "", 150.7, 0.5, 22, 6, kLine, kRight}},
      {kAll, {"Discount", kDetail, kField, "DISCOUNT_1", kMask, 177.5, 0.5, 9, 6, kLine, kRight}},
      {kAll, {"TotalPrice", kDetail, kRunTime, "", "", 194.9, 0.5, 18, 6, kLine, kRight}},
      {kAll, {"TotalRateVat", kDetail, kRunTime, "", "", 217.1, 0.5, 16, 6, kLine, kRight}},
      {kAll, {"TotalVat", kDetail, kRunTime, "", "", 238.0, 0.5, 20, 6, kLine, kRight}},
      {kLodSums | kTime | kName, {"FootNoTitle", kGroupFooter, kText, "เลขใบสำคัญ", "", 1.6, 2, 20, 6, kBold, kLeft}},
      {kLodSums | kTime | kName, {"FootNo", kGroupFooter, kRunTime, "", "", 22.0, 2, 25, 6, kPlain, kLeft}},
      {kLodSums | kTime | kName, {"FootDateTitle", kGroupFooter, kText, "วันที่", "", 45.5, 2, 12, 6, kBold, kRight}},
      {kLodSums | kTime | kName, {"FootDate", kGroupFooter, kRunTime, "", "", 58.7, 2, 20, 6, kPlain, kLeft}},
      {kTime, {"FootKeyTitle", kGroupFooter, kText, "เวลา", "", 79.5, 2, 15, 6, kBold, kRight}},
      {kName, {"FootKeyTitle", kGroupFooter, kText, "พนักงาน", "", 79.5, 2, 15, 6, kBold, kRight}},
      {kTime | kName, {"FootKey", kGroupFooter, kRunTime, "", "", 95.8, 2, 20, 6, kPlain, kLeft}},
      {kAll, {"FootTitle", kGroupFooter, kText, "รวม", "", 117.1, 2, 10, 6, kBold, kRight}},
      {kLod, {"FootQty", kGroupFooter, kRunTime, "", "", 135.0, 2, 16, 6, kLine, kRight}},
      {kLod, {"FootAmount", kGroupFooter, kRunTime, "", "", 150.7, 2, 22, 6, kLine, kRight}},
      {kTime | kName, {"FootAmount", kGroupFooter, kRunTime, "", "", 150.7, 2, 22, 6, kSmall, kRight}},
      {kLod, {"FootPrice", kGroupFooter, kRunTime, "", "", 194.9, 2, 18, 6, kLine, kRight}},
      {kTime | kName, {"FootPrice", kGroupFooter, kRunTime, "", "", 194.9, 2, 18, 6, kSmall, kRight}},
      {kLod, {"FootTax", kGroupFooter, kRunTime, "", "", 217.1, 2, 16, 6, kLine, kRight}},
      {kTime | kName, {"FootTax", kGroupFooter, kRunTime, "", "", 217.1, 2, 16, 6, kSmall, kRight}},
      {kLod, {"FootTotal", kGroupFooter, kRunTime, "", "", 238.0, 2, 20, 6, kLine, kRight}},
      {kTime | kName, {"FootTotal", kGroupFooter, kRunTime, "", "", 238.0, 2, 20, 6, kSmall, kRight}},
      {kAll, {"FootRuleTop", kGroupFooter, kHorLine, "", "", 107.7, 0.5, 257.7 - 107.7, 0.5, "", kLeft}},
      {kAll, {"FootRuleBottom", kGroupFooter, kHorLine, "", "", 107.7, 10.5, 257.7 - 107.7, 0.5, "", kLeft}},
      {kAll, {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 228.0, 2, 30, 6, "", kRight}},
      {kAll, {"SummaryTop", kSummary, kHorLine, "", "", 0, 0.5, 257.7, 0.5, "", kLeft}},
      {kLod, {"SumBeforeTaxTitle", kSummary, kText, "รวม", "", 1.9, 3, 8, 6, kBold, kLeft}},
      {kLod, {"QRLabel41", kSummary, kRunTime, "sum_before_tax", "", 9.5 * kWide, 3, 24, 6, kPlain, kRight}},
      {kLod, {"SumDiscountTitle", kSummary, kText, "ส่วนลดรวม", "", 52.7 * kWide - 20, 3, 20, 6, kBold, kRight}, TPair::kDiscount},
      {kLod, {"QRLabel43", kSummary, kRunTime, "sum_discount", "", 53.7 * kWide, 3, 20, 6, kPlain, kRight}, TPair::kDiscount},
      {kLod, {"SumAfterTitle", kSummary, kText, "หลังส่วนลดรวม", "", 100.5 * kWide - 25, 3, 25, 6, kBold, kRight}, TPair::kDiscount},
      {kLod, {"QRLabel45", kSummary, kRunTime, "sum_after_discount", "", 101.3 * kWide, 3, 20, 6, kPlain, kRight}, TPair::kDiscount},
      {kLod, {"SumTaxTitle", kSummary, kText, "ภาษี", "", 134.4 * kWide - 10, 3, 10, 6, kBold, kRight}, TPair::kTax},
      {kLod, {"QRLabel47", kSummary, kRunTime, "sum_tax", "", 135.5 * kWide, 3, 17, 6, kPlain, kRight}, TPair::kTax},
      {kLod, {"SumNetTitle", kSummary, kText, "รวมสุทธิ", "", 169.6 * kWide - 18, 3, 18, 6, kBold, kRight}},
      {kLod, {"QRLabel49", kSummary, kRunTime, "sum_net", "", 258.5 - 24, 3, 24, 6, kPlain, kRight}},
      {kTime | kName, {"SumTitle", kSummary, kText, "รวมทั้งสิ้น", "", 136.6 - 25, 3, 25, 6, kBold, kRight}},
      {kTime | kName, {"SumAmount", kSummary, kRunTime, "", "", 150.7, 3, 22, 6, kSmall, kRight}},
      {kTime | kName, {"SumPrice", kSummary, kRunTime, "", "", 194.9, 3, 18, 6, kSmall, kRight}},
      {kTime | kName, {"SumTax", kSummary, kRunTime, "", "", 217.1, 3, 16, 6, kSmall, kRight}},
      {kTime | kName, {"SumTotal", kSummary, kRunTime, "", "", 238.0, 3, 20, 6, kSmall, kRight}},
      {kAll, {"SummaryBottom", kSummary, kHorLine, "", "", 0, 11.9, 257.7, 0.5, "", kLeft}},
  };
  return rows;
}
// clang-format on

// The sums of the document being printed, and what its footer names.
struct TDocSums {
  // These five belong to the current document and are cleared once its footer has taken them. The
  // all_ sums on the next line run through the whole list, and no handler clears them; they start
  // empty because each layout built gets its own TDocSums.
  TFixed4Sum qty, amount, price, tax, total;
  TFixed4Sum all_amount, all_price, all_tax, all_total;
  // Copied from each detail row, so the footer can name the document whose lines it sums without
  // reading the query, which may have moved on to the next document by then.
  QString inv_no, inv_date, inv_time, sale_no;
};

QString Amount(const TFixed4Sum& sum) { return sum.Format(kMask); }

// Gives the single bit that stands for a form in the tables. The time window gives 4 for lines and
// 4 << 1 = 8 for its summary. A window that is neither kLod nor kTime counts as the salesperson
// list.
unsigned ListBit(const TLineListLayout& form) {
  const unsigned lines = form.window == TLineListWindow::kLod    ? kLodLines
                         : form.window == TLineListWindow::kTime ? kTimeLines
                                                                 : kNameLines;
  return form.summary ? lines << 1 : lines;
}

// The rows of `form`, and the window's texts of its run-time rows.
std::vector<TElementRow> RowsOf(const TLineListLayout& form, bool discount_pairs) {
  const unsigned bit = ListBit(form);
  // Names the pair to leave out, not the one to keep, so rows marked kAny pass either way. With
  // discount_pairs set, the tax title and value are dropped and the four discount elements stay;
  // without it, the reverse. Only lod rows carry a pair, so the flag has no effect on the other
  // two windows.
  const TPair skipped = discount_pairs ? TPair::kTax : TPair::kDiscount;
  std::vector<TElementRow> rows;
  // A row is taken when its mask shares the form's bit. The table's order is kept in the result.
  for (const TListRow& row : form.landscape ? LandscapeRows() : PortraitRows())
    if ((row.lists & bit) != 0 && row.pair != skipped) rows.push_back(row.row);
  return rows;
}

// Maps the key in a run-time row's text to the matching option. An unknown key gives an empty
// string, so a misspelt key in a table shows up as a blank on paper and not as an error.
QString WindowText(const TLineLayoutOptions& options, const std::string& key) {
  if (key == "title") return options.title;
  if (key == "party") return options.party_title;
  if (key == "sum_before_tax") return options.sum_before_tax;
  if (key == "sum_discount") return options.sum_discount;
  if (key == "sum_after_discount") return options.sum_after_discount;
  if (key == "sum_tax") return options.sum_tax;
  if (key == "sum_net") return options.sum_net;
  return {};
}

void AddBands(TReportLayout& layout, const TLineListLayout& form) {
  struct TBandRow {
    TBandKind kind;
    double height;
    bool white;
  };
  // The heights are tied to the element tables: the rule at 11.4 in the column header is 0.5 thick
  // and ends at 11.9, and the one at 11.9 in the summary ends at 12.4. Moving a bottom rule means
  // changing the height here too.
  static constexpr TBandRow kBands[] = {
      {kPageHeader, 21.4, true}, {kColumnHeader, 11.9, true}, {kDetail, 7.7, true},
      {kGroupHeader, 0, false},  {kGroupFooter, 11.4, true},  {kPageFooter, 11.4, false},
      {kSummary, 12.4, true},
  };
  for (const TBandRow& row : kBands) {
    TReportBand& band = layout.AddBand(row.kind, row.height, BandName(row.kind));
    band.White = row.white;
    // Both group bands get the same field, so a document opens and closes on the same change of
    // inv_no.
    if (row.kind == kGroupHeader || row.kind == kGroupFooter) band.GroupField = "inv_no";
  }
  // The document header only breaks the groups; the footers print in the lists that have them.
  layout.Band(BandName(kGroupHeader))->Enabled = false;
  // Forms without document footers still get the band and its elements, so the code that looks it
  // up by name works the same for every form.
  layout.Band(BandName(kGroupFooter))->Enabled = form.document_footers;
}

// Detail: one line per row, summed into the document's and the list's sums; in the summary
// form it sums without printing.
void SumLines(TReportBand& detail, TSDBQuery& rows, std::shared_ptr<TDocSums> sums,
              bool lines_print) {
  // The handler runs long after this function returns, so it keeps the query's address and not the
  // reference parameter. The query must outlive the printing of the layout. The sums need no such
  // care, because each handler holds a share of them.
  TSDBQuery* query = &rows;
  detail.BeforePrint = [sums, query, lines_print](TReportBand& band, bool& print) {
    // Works on the query's current row, so the query has to stand on the row being printed when
    // the band calls this.
    const TLineValues v = LineValuesOf(*query);
    const TSDBField& qty = query->FieldByName("PRO_QTY");
    // A null quantity counts as zero, while the amounts of that line are still added below.
    sums->qty.Add(qty.IsNull() ? 0.0 : qty.AsFloat());
    sums->amount.Add(v.tt_price);
    sums->price.Add(v.total_price);
    sums->tax.Add(v.total_rate_vat);
    sums->total.Add(v.total_vat);
    // The list's sums are fed from the lines themselves and not from the footers, because the
    // lines forms of the time and salesperson windows have their footers switched off and still
    // print these totals.
    sums->all_amount.Add(v.tt_price);
    sums->all_price.Add(v.total_price);
    sums->all_tax.Add(v.total_rate_vat);
    sums->all_total.Add(v.total_vat);
    // Looks the column up with FindField because not every list's query has to supply all four
    // names; a missing one gives an empty text. Values arrive in code page 874 and are converted
    // for Qt.
    const auto text = [query](const char* name) {
      const TSDBField* field = query->FindField(name);
      return field == nullptr ? QString() : FromCp874(field->AsString());
    };
    sums->inv_no = text("inv_no");
    sums->inv_date = text("inv_date");
    sums->inv_time = text("inv_time");
    sums->sale_no = text("sale_no");
    // These four lookups are used without a null test, so their rows must stay in both tables for
    // every list.
    band.Find("TtPrice")->Caption = FormatReportFloat(kMask, v.tt_price);
    band.Find("TotalPrice")->Caption = FormatReportFloat(kMask, v.total_price);
    band.Find("TotalRateVat")->Caption = FormatReportFloat(kMask, v.total_rate_vat);
    band.Find("TotalVat")->Caption = FormatReportFloat(kMask, v.total_vat);
    // Suppresses only the output, after the row has been added to the sums. A summary form
    // therefore needs this band enabled although it shows no lines: switching the band off would
    // leave the footers without figures.
    print = lines_print;
  };
}

// The document footer: the sums of one document's lines, reset after each.
void PrintDocumentSums(TReportBand& footer, std::shared_ptr<TDocSums> sums,
                       TLineListWindow window) {
  // An element the form lacks is skipped, so one handler serves all lists. The lod lines form has
  // no FootNo, for example, and the time and salesperson lists have no FootQty. FootKey exists
  // only in those two windows, so the sale_no chosen for the lod window goes nowhere.
  footer.BeforePrint = [sums, window](TReportBand& band, bool&) {
    const auto set = [&band](const char* name, const QString& text) {
      if (TReportElement* element = band.Find(name)) element->Caption = text;
    };
    set("FootNo", sums->inv_no);
    set("FootDate", sums->inv_date);
    set("FootKey", window == TLineListWindow::kTime ? sums->inv_time : sums->sale_no);
    set("FootQty", Amount(sums->qty));
    set("FootAmount", Amount(sums->amount));
    set("FootPrice", Amount(sums->price));
    set("FootTax", Amount(sums->tax));
    set("FootTotal", Amount(sums->total));
    // Clears after the captions are set, never before. Without it a document of 100.00 followed by
    // one of 50.00 would show 150.00 in the second footer. The all_ sums are left out on purpose
    // of the list's closing totals.
    for (TFixed4Sum* sum : {&sums->qty, &sums->amount, &sums->price, &sums->tax, &sums->total})
      sum->Clear();
  };
}

// The time and salesperson lists close with the sums of every line printed.
void PrintListSums(TReportBand& summary, std::shared_ptr<TDocSums> sums) {
  // Reads the sums when the band prints and not when the layout is built, since they are still
  // empty then. The portrait summary forms have no SumAmount, and set passes over it.
  summary.BeforePrint = [sums](TReportBand& band, bool&) {
    const auto set = [&band](const char* name, const TFixed4Sum& sum) {
      if (TReportElement* element = band.Find(name)) element->Caption = Amount(sum);
    };
    set("SumAmount", sums->all_amount);
    set("SumPrice", sums->all_price);
    set("SumTax", sums->all_tax);
    set("SumTotal", sums->all_total);
  };
}

}  // namespace

// Inside this function the using enum makes kLod, kTime and kName the window values and hides the
// list masks of the same names above. Outside it the plain names mean the masks, which is why
// other functions write TLineListWindow::kLod in full.
const std::vector<TLineListLayout>& LineListLayouts() {
  using enum TLineListWindow;
  // After the name and window come landscape, summary and document_footers. Every summary form has
  // footers, as they are all it prints of a document. Of the lines forms only the portrait lod
  // list has them.
  static const std::vector<TLineListLayout> layouts = {
      {"Trbuy_sale_lod.portrait.lines", kLod, false, false, true},
      {"Trbuy_sale_lod.portrait.summary", kLod, false, true, true},
      {"Trbuy_sale_lod.landscape.lines", kLod, true, false, false},
      {"Trbuy_sale_lod.landscape.summary", kLod, true, true, true},
      {"Trbuy_sale_time.portrait.lines", kTime, false, false, false},
      {"Trbuy_sale_time.portrait.summary", kTime, false, true, true},
      {"Trbuy_sale_time.landscape.lines", kTime, true, false, false},
      {"Trbuy_sale_time.landscape.summary", kTime, true, true, true},
      {"Trbuy_sale_name.portrait.lines", kName, false, false, false},
      {"Trbuy_sale_name.portrait.summary", kName, false, true, true},
      {"Trbuy_sale_name.landscape.lines", kName, true, false, false},
      {"Trbuy_sale_name.landscape.summary", kName, true, true, true},
  };
  return layouts;
}

// Matches the whole name exactly and gives null when there is none. The pointer leads into the
// static table above, so it stays valid and the caller does not own it.
const TLineListLayout* FindLineListLayout(std::string_view name) {
  for (const TLineListLayout& layout : LineListLayouts())
    if (name == layout.name) return &layout;
  return nullptr;
}

// Joins the parts into a key for FindLineListLayout: "Trbuy_sale_time", landscape and kind "2"
// give "Trbuy_sale_time.landscape.summary". Any other kind, an empty one included, means lines.
// The window class is not checked here; an unknown one fails only at the lookup.
std::string LineListLayoutName(std::string_view window_class, bool landscape,
                               const QString& layout_kind) {
  return std::string(window_class) + (landscape ? ".landscape" : ".portrait") +
         (layout_kind == "2" ? ".summary" : ".lines");
}

void BuildLineListLayout(TReportLayout& layout, TSDBQuery& rows, const TLineListLayout& form,
                         const TLineLayoutOptions& options) {
  LetterPageLayout(layout, form.landscape);
  // The layout keeps this address, as the detail handler does, so rows must stay alive until the
  // layout is done with.
  layout.DataSet = &rows;
  layout.Title = options.title;
  // The bands come before everything that depends on them: the element rows each name a band, and
  // the handlers at the end look theirs up by name.
  AddBands(layout, form);
  const std::vector<TElementRow> elements = RowsOf(form, options.discount_pairs);
  AddElementRows(layout, elements);
  // Fills in the texts that are known before printing, such as the title. It has to follow
  // AddElementRows, since Element finds by name what that call created. Run-time rows with an
  // empty text are left to the band handlers.
  for (const TElementRow& row : elements)
    if (row.kind == TRowKind::kRunTime && *row.text != '\0')
      layout.Element(row.name)->Caption = WindowText(options, row.text);

  // One set of sums for this layout, shared by the handlers below. Giving each handler its own
  // would leave the footers with nothing the detail band had added.
  auto sums = std::make_shared<TDocSums>();
  SumLines(*layout.Band(BandName(kDetail)), rows, sums, !form.summary);
  PrintDocumentSums(*layout.Band(BandName(kGroupFooter)), sums, form.window);
  // The lod window is left out because its closing totals come ready-made in the options, through
  // the sum_ keys filled in above.
  if (form.window != TLineListWindow::kLod) PrintListSums(*layout.Band(BandName(kSummary)), sums);
}

namespace {
// Has one more digit place than the printed kMask, so grid and paper do not share a mask.
constexpr const char* kLineGridMask = "###,###,##0.00";
}  // namespace

// Multiplies the unit price by PRO_QTY from the current row of the same dataset, which must have
// that column. A price of 12.50 and a quantity of 3 give 37.50. A null on either side counts as
// zero, so the amount becomes zero and not blank.
QString LineAmountText(const TSDBField& unit_price) {
  const TSDBField& qty = unit_price.DataSet().FieldByName("PRO_QTY");
  return FormatReportFloat(kLineGridMask, (unit_price.IsNull() ? 0.0 : unit_price.AsFloat()) *
                                              (qty.IsNull() ? 0.0 : qty.AsFloat()));
}

// Shows a null figure as zero, in the same mask as the amounts beside it.
QString LineFigureText(const TSDBField& figure) {
  return FormatReportFloat(kLineGridMask, figure.IsNull() ? 0.0 : figure.AsFloat());
}

}  // namespace sdb::app
