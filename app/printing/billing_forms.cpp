/*
 * Lays out and previews four billing documents: a bill and a receipt for one group of invoices,
 * and two lists of bill groups. PrintBillingForm picks the form by name and hands it to the
 * installed report sink. Each form's constructor adds its bands first and then its elements from a
 * static row table. At print time Prepare takes the window's rows from the source, sets the
 * run-time texts by element name, and has FillRows rebuild the MEMORY table that the detail band
 * reads. The bill and the receipt also read the company's details through a database component of
 * their own. Element names and field names are the links between the row tables and Prepare, so
 * both sides have to change together.
 */
#include "app/printing/billing_forms.h"

#include <atomic>
#include <exception>
#include <memory>

#include "app/platform/app_services.h"
#include "app/platform/message_box_service.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/printing/document_layout.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"

namespace sdb::app {
namespace {

// For the totals that Prepare sets as ready text. The amounts in the detail rows carry their own
// mask in the element tables.
constexpr const char* kTotalMask = "##,###,##0.00";

// A text of the current row, converted from code page 874 ("" on an empty result or NULL).
QString Text(TSDBQuery& query, const char* field) {
  // Bof and Eof both true means the result has no rows, so there is no current row to read a field
  // from.
  if (!query.Active() || (query.Bof() && query.Eof())) return {};
  const TSDBField* f = query.FindField(field);
  if (f == nullptr || f->IsNull()) return {};
  return FromCp874(f->AsString());
}

// The same guards as Text, with 0 for a value that is not there. The receipt's margins are read
// this way, so a NULL PRN_TOP gives a top margin of 0.
double Float(TSDBQuery& query, const char* field) {
  if (!query.Active() || (query.Bof() && query.Eof())) return 0;
  const TSDBField* f = query.FindField(field);
  return f == nullptr || f->IsNull() ? 0 : f->AsFloat();
}

QString Money(TCurrency amount) {
  return QString::fromStdString(FormatCurrency(kTotalMask, amount));
}

// The window's current row of its list; null when the list is empty or nothing is selected.
const TBillListRow* CurrentListRow(const TBillingPrintRows& rows) {
  // The result points into rows.List, so the caller has to keep its TBillingPrintRows alive and
  // unchanged while using it. Both Prepare methods hold theirs in a local for that reason. The
  // sign is tested before the cast to size_t, which would turn -1 into a huge index.
  if (rows.CurrentRow < 0 || rows.CurrentRow >= static_cast<int>(rows.List.size())) return nullptr;
  return &rows.List[static_cast<size_t>(rows.CurrentRow)];
}

// Each form's rows live in a MEMORY table of its own name, so two forms never share one.
std::string NewRowsTableName() {
  // Atomic, so forms made on different threads still get different names. The first is
  // "billing_rows_1".
  static std::atomic<int> next{0};
  return "billing_rows_" + std::to_string(++next);
}

// The page number has no row kind of its own: the element is made a page number after it is
// added.
void MakePageNumber(TReportLayout& layout, const char* name) {
  // Has to run after AddElementRows, since it looks the element up by name and does nothing when
  // it is not there. The row tables declare QRSysData1 as kDetailNo, and without this change it
  // would stay a detail number in the page footer.
  if (TReportElement* e = layout.Element(name)) {
    e->Kind = TElementKind::kSysData;
    e->Sys = TSysData::kPageNumber;
  }
}

}  // namespace

// The bill's elements: name, band, kind, caption or field, mask, then left, top, width and height
// in millimetres within the band, font and alignment. The kRunTime rows are blank here and get
// their text in TBillGroupForm::Prepare; the kField rows name columns that Prepare passes to
// FillRows. The detail frame follows the page: 205.7 is the Letter width of 215.9 less two side
// margins of 5.08, and the bottom line sits at 8.5, the height of the detail band.
std::vector<TElementRow> PrnBill1Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel1", kPageHeader, kLabel, "ใบวางบิล", "", 90.5, 4.5, 16.9, 8.2, "EucrosiaUPC 18 bold",
       kLeft},
      {"QRLabel10", kPageHeader, kLabel, "เลขที่", "", 143.1, 9.0, 8.2, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel22", kPageHeader, kRunTime, "", "", 154.5, 9.0, 34.4, 6.3, "EucrosiaUPC 14", kRight},
      {"QRLabel23", kPageHeader, kLabel, "______________________", "", 154.0, 18.3, 34.7, 6.3,
       "EucrosiaUPC 14", kLeft},
      {"QRLabel11", kPageHeader, kLabel, "วันที่   ", "", 143.9, 18.5, 8.5, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRLabel3", kPageHeader, kRunTime, "", "", 17.5, 27.3, 171.7, 8.2, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel7", kPageHeader, kLabel, "ที่อยู่", "", 17.5, 37.8, 13.2, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRLabel4", kPageHeader, kRunTime, "", "", 33.1, 37.8, 155.8, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRLabel8", kPageHeader, kLabel, "โทร.", "", 17.5, 46.3, 13.0, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRLabel5", kPageHeader, kRunTime, "", "", 32.8, 46.3, 156.1, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRShape1", kPageHeader, kHorLine, "", "", 16.9, 53.4, 171.2, 4.5, "", kLeft},
      {"QRLabel12", kPageHeader, kLabel, "บริษัท/ห้าง/ร้าน", "", 17.5, 67.2, 23.3, 6.6,
       "EucrosiaUPC 14", kLeft},
      {"QRLabel6", kPageHeader, kRunTime, "", "", 44.2, 67.2, 137.8, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel13", kPageHeader, kLabel, "ได้รับบิลจาก", "", 17.5, 75.4, 17.5, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel14", kPageHeader, kRunTime, "", "", 38.4, 75.1, 101.1, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel15", kPageHeader, kLabel, "เพื่อเตรียมเบิกจ่าย  ดังนี้", "", 145.5, 75.9, 33.3, 6.6,
       "EucrosiaUPC 14", kLeft},
      {"QRShape11", kTitle, kHorLine, "", "", 17.5, -0.3, 174.4, 2.4, "", kLeft},
      {"QRLabel9", kTitle, kLabel, "ที่", "", 21.4, 3.4, 2.6, 6.6, "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel27", kTitle, kLabel, "เลขที่ใบส่งของ", "", 44.7, 3.4, 21.7, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel28", kTitle, kLabel, "วันที่สั่งซื้อ", "", 85.2, 3.4, 14.6, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel29", kTitle, kLabel, "กำหนดชำระ", "", 121.2, 3.4, 18.3, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel30", kTitle, kLabel, "เป็นเงิน", "", 170.4, 3.4, 11.1, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRShape12", kTitle, kHorLine, "", "", 17.5, 10.3, 174.4, 2.4, "", kLeft},
      // The detail band is framed top and bottom.
      {"DetailFrameTop", kDetail, kHorLine, "", "", 0.0, 0.0, 205.7, 0.0, "", kLeft},
      {"QRExpr1", kDetail, kCount, "", "0", 13.8, 1.6, 18.0, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRDBText2", kDetail, kField, "Inv_No", "####-#-######", 34.9, 1.6, 40.0, 6.3,
       "EucrosiaUPC 14", kCenter},
      {"QRDBText1", kDetail, kField, "Inv_Date", "", 77.5, 1.6, 28.8, 6.3, "EucrosiaUPC 14",
       kCenter},
      {"QRDBText4", kDetail, kField, "Due_Date", "", 115.9, 1.6, 28.0, 6.3, "EucrosiaUPC 14",
       kCenter},
      {"QRDBText3", kDetail, kField, "Sum_Total", "###,###,##0.00", 154.0, 1.6, 28.8, 6.3,
       "EucrosiaUPC 14", kRight},
      {"DetailFrameBottom", kDetail, kHorLine, "", "", 0.0, 8.5, 205.7, 0.0, "", kLeft},
      {"QRShape6", kPageFooter, kHorLine, "", "", 16.1, 2.9, 176.2, 2.9, "", kLeft},
      {"QRLabel26", kPageFooter, kRunTime, "", "", 16.7, 6.3, 116.7, 7.9, "EucrosiaUPC 16", kLeft},
      {"QRLabel18", kPageFooter, kLabel, "รวมเงิน", "", 138.4, 6.9, 12.4, 6.6, "MS Sans Serif 12",
       kLeft},
      {"QRLabel19", kPageFooter, kRunTime, "", "", 154.5, 6.9, 28.3, 6.3, "EucrosiaUPC 14", kRight},
      {"QRLabel20", kPageFooter, kLabel, "บาท", "", 184.7, 6.9, 7.1, 6.6, "MS Sans Serif 12",
       kLeft},
      {"QRShape7", kPageFooter, kHorLine, "", "", 16.4, 14.0, 175.9, 2.9, "", kLeft},
      {"QRLabel2", kPageFooter, kLabel, "นัดชำระวันที่", "", 19.1, 22.8, 16.9, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRShape10", kPageFooter, kHorLine, "", "", 37.8, 26.2, 63.0, 2.4, "", kLeft},
      {"QRLabel17", kPageFooter, kLabel, "ผู้รับบิล", "", 19.1, 34.7, 10.6, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel16", kPageFooter, kLabel, "ผู้วางบิล", "", 105.8, 34.9, 11.4, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRShape8", kPageFooter, kHorLine, "", "", 31.2, 38.1, 69.3, 2.4, "", kLeft},
      {"QRShape9", kPageFooter, kHorLine, "", "", 122.2, 38.1, 61.9, 2.4, "", kLeft},
  };
}

// The receipt shares Prepare with the bill, so QRLabel3, 4, 5, 6, 14, 22 and 26 have to be
// run-time texts in both tables. The total differs: QRLabel19 is the fixed word "บาท" here, and
// the amount goes to QRLabel34. The column captions are in kColumnHeader, where the bill has them
// in kTitle, and the constructor adds the matching band. The numbering of the QRDBText elements
// differs from the bill's too, which does not matter because each is bound by its field name.
std::vector<TElementRow> ReceiptRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel1", kPageHeader, kLabel, "ใบเสร็จรับเงิน", "", 86.5, 3.4, 25.4, 8.2,
       "EucrosiaUPC 18 bold", kLeft},
      {"QRLabel10", kPageHeader, kLabel, "เลขที่", "", 142.9, 4.5, 8.2, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel22", kPageHeader, kRunTime, "", "", 154.3, 4.5, 34.4, 6.3, "EucrosiaUPC 14", kRight},
      {"QRLabel23", kPageHeader, kLabel, "________________________", "", 154.5, 13.5, 34.1, 6.3,
       "EucrosiaUPC 14", kLeft},
      {"QRLabel11", kPageHeader, kLabel, "วันที่   ", "", 142.9, 13.8, 8.7, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRLabel3", kPageHeader, kRunTime, "", "", 17.2, 23.5, 171.7, 8.2, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel4", kPageHeader, kRunTime, "", "", 16.9, 34.4, 179.1, 6.3, "EucrosiaUPC 12", kLeft},
      {"QRLabel5", kPageHeader, kRunTime, "", "", 17.2, 42.9, 178.6, 6.3, "EucrosiaUPC 12", kLeft},
      {"QRShape1", kPageHeader, kHorLine, "", "", 16.7, 49.5, 171.2, 4.5, "", kLeft},
      {"QRLabel12", kPageHeader, kLabel, "ได้รับเงินจาก", "", 17.2, 60.6, 18.0, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel6", kPageHeader, kRunTime, "", "", 38.6, 60.6, 161.1, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRLabel13", kPageHeader, kLabel, "ที่อยู่", "", 17.2, 69.8, 6.3, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRLabel14", kPageHeader, kRunTime, "", "", 25.1, 70.4, 174.6, 6.6, "EucrosiaUPC 12", kLeft},
      {"QRLabel15", kPageHeader, kLabel, "ตามใบส่งของ / ใบกำกับภาษี  ดังนี้", "", 17.2, 80.2, 48.7, 6.6,
       "EucrosiaUPC 14", kLeft},
      {"QRShape11", kColumnHeader, kHorLine, "", "", 17.2, -0.3, 174.4, 2.4, "", kLeft},
      {"QRLabel9", kColumnHeader, kLabel, "ที่", "", 21.2, 3.4, 2.6, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel27", kColumnHeader, kLabel, "เลขที่ใบส่งของ/ใบกำกับภาษี", "", 34.7, 3.4, 41.8, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel28", kColumnHeader, kLabel, "วันที่สั่งซื้อ", "", 84.9, 3.4, 14.6, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel29", kColumnHeader, kLabel, "กำหนดชำระ", "", 120.9, 3.4, 18.3, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel30", kColumnHeader, kLabel, "เป็นเงิน", "", 170.1, 3.4, 11.1, 6.9,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRShape12", kColumnHeader, kHorLine, "", "", 17.2, 10.3, 174.4, 2.4, "", kLeft},
      {"QRExpr1", kDetail, kCount, "", "0", 13.5, 0.8, 18.0, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRDBText1", kDetail, kField, "Inv_No", "", 37.6, 1.3, 36.5, 4.5, "Arial 10", kCenter},
      {"QRDBText2", kDetail, kField, "Inv_Date", "", 79.6, 1.3, 26.5, 4.5, "Arial 10", kCenter},
      {"QRDBText3", kDetail, kField, "Due_Date", "", 116.9, 1.3, 27.0, 4.5, "Arial 10", kCenter},
      {"QRDBText4", kDetail, kField, "Sum_Total", "###,###,##0.00", 152.1, 1.3, 30.7, 4.5,
       "Arial 10", kRight},
      {"QRShape6", kPageFooter, kHorLine, "", "", 15.9, 2.9, 175.9, 2.9, "", kLeft},
      {"QRLabel26", kPageFooter, kRunTime, "", "", 16.7, 6.1, 116.7, 7.9, "EucrosiaUPC 16", kLeft},
      {"QRLabel18", kPageFooter, kLabel, "รวมเงิน", "", 138.1, 6.9, 12.4, 6.6, "MS Sans Serif 12",
       kLeft},
      {"QRLabel19", kPageFooter, kLabel, "บาท", "", 184.9, 6.9, 6.3, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRLabel34", kPageFooter, kRunTime, "", "", 152.1, 7.7, 30.7, 4.5, "Arial 10", kRight},
      {"QRShape7", kPageFooter, kHorLine, "", "", 16.1, 14.0, 175.7, 2.9, "", kLeft},
      {"QRLabel2", kPageFooter, kLabel, "เงินสด", "", 23.3, 20.9, 9.0, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRShape16", kPageFooter, kRectangle, "", "", 35.2, 21.2, 5.6, 5.3, "", kLeft},
      {"QRLabel21", kPageFooter, kLabel, "บัตรเครดิต", "", 42.6, 20.9, 15.3, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRShape3", kPageFooter, kRectangle, "", "", 62.2, 21.4, 5.6, 5.3, "", kLeft},
      {"QRLabel35", kPageFooter, kLabel, "เช็ค / ดราฟท์     เลขที่", "", 69.6, 21.2, 31.2, 6.6,
       "EucrosiaUPC 14", kLeft},
      {"QRLabel20", kPageFooter, kLabel, "ธนาคาร", "", 135.2, 20.9, 11.1, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRShape4", kPageFooter, kRectangle, "", "", 16.4, 21.7, 5.3, 5.0, "", kLeft},
      {"QRShape10", kPageFooter, kHorLine, "", "", 101.9, 24.3, 31.8, 2.4, "", kLeft},
      {"QRShape2", kPageFooter, kHorLine, "", "", 147.6, 24.3, 43.4, 2.4, "", kLeft},
      {"QRLabel17", kPageFooter, kLabel, "สาขา", "", 25.1, 29.6, 7.1, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRLabel24", kPageFooter, kLabel, "ลงวันที่", "", 82.5, 29.6, 9.5, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel16", kPageFooter, kLabel, "จำนวนเงิน", "", 128.6, 29.6, 14.3, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel25", kPageFooter, kLabel, "บาท", "", 180.4, 29.6, 6.3, 6.6, "EucrosiaUPC 14", kLeft},
      {"QRShape8", kPageFooter, kHorLine, "", "", 35.5, 34.4, 38.6, 2.4, "", kLeft},
      {"QRShape5", kPageFooter, kHorLine, "", "", 93.4, 34.4, 28.0, 2.4, "", kLeft},
      {"QRShape9", kPageFooter, kHorLine, "", "", 143.9, 34.4, 33.6, 2.4, "", kLeft},
      {"QRLabel31", kPageFooter, kLabel, "ผู้รับเงิน", "", 39.2, 42.6, 11.1, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel32", kPageFooter, kLabel, "ผู้จัดการ", "", 115.4, 42.6, 11.6, 6.6, "EucrosiaUPC 14",
       kLeft},
      {"QRShape13", kPageFooter, kHorLine, "", "", 52.4, 47.4, 54.5, 2.4, "", kLeft},
      {"QRShape14", kPageFooter, kHorLine, "", "", 128.9, 47.4, 55.3, 2.4, "", kLeft},
      {"QRLabel33", kPageFooter, kLabel,
       "หมายเหตุ  : ชำระเงินด้วยเช็ค ใบเสร็จนี้จะสมบูรณ์ต่อเมื่อ บริษัทฯ ได้นำเช็คขึ้นเงินจากธนาคารได้แล้ว", "", 24.3,
       56.1, 114.8, 6.6, "EucrosiaUPC 12", kLeft},
  };
}

// The fields CUST_NAME and SUM_TOTAL have to match the names the TrBillRE constructor gives its
// base, because FillRows creates the columns under those names. QRLabel9 (the month) and QRLabel11
// (the total) are filled by TBillListReport::Prepare.
std::vector<TElementRow> RBillRERows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel7", kPageHeader, kLabel, "รายงานการ วางบิล", "", 79.9, 4.2, 34.4, 8.2,
       "EucrosiaUPC 18 bold", kCenter},
      {"QRLabel9", kPageHeader, kRunTime, "", "", 68.0, 14.8, 59.5, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRShape1", kPageHeader, kHorLine, "", "", 3.2, 27.3, 188.6, 0.3, "", kLeft},
      {"QRLabel10", kColumnHeader, kLabel, "ที่", "", 7.9, 2.1, 2.6, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel6", kColumnHeader, kLabel, "เลขใบวางบิล", "", 39.7, 2.1, 19.3, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel5", kColumnHeader, kLabel, "ชื่อลูกค้า", "", 87.3, 2.1, 12.7, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel2", kColumnHeader, kLabel, "จำนวนเงิน", "", 174.4, 2.1, 14.8, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRShape4", kColumnHeader, kHorLine, "", "", 2.4, 9.3, 190.0, 2.4, "", kLeft},
      {"QRSysData2", kDetail, kDetailNo, "", "", 4.0, 0.8, 10.8, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRDBText6", kDetail, kField, "p_Bill", "", 33.1, 0.8, 33.3, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRDBText2", kDetail, kField, "CUST_NAME", "", 87.0, 0.8, 71.7, 6.3, "EucrosiaUPC 14",
       kLeft},
      {"QRDBText3", kDetail, kField, "SUM_TOTAL", "###,###,##0.00", 163.0, 1.1, 26.7, 6.3,
       "EucrosiaUPC 14", kRight},
      {"QRShape3", kSummary, kHorLine, "", "", 2.4, 0.0, 190.0, 2.4, "", kLeft},
      {"QRLabel12", kSummary, kLabel, "รวมเป็นเงิน", "", 133.9, 2.1, 17.2, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel11", kSummary, kRunTime, "", "", 156.6, 2.1, 32.8, 6.6, "EucrosiaUPC 14", kRight},
      {"QRShape5", kSummary, kHorLine, "", "", 2.4, 8.2, 190.0, 2.4, "", kLeft},
      {"QRLabel8", kPageFooter, kLabel, "หน้า", "", 171.4, 0.5, 6.3, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRSysData1", kPageFooter, kDetailNo, "", "", 179.9, 0.5, 9.3, 6.6, "EucrosiaUPC 14",
       kRight},
      {"QRShape2", kPageFooter, kHorLine, "", "", 3.2, 3.7, 165.9, 0.3, "", kLeft},
  };
}

// The counterpart of RBillRERows with sellers in place of customers. QRLabel9 and QRLabel11 keep
// their names because the same Prepare fills them, while the columns are mCustname and s_total, as
// the TrPbill1 constructor passes them.
std::vector<TElementRow> RPbill1Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel7", kPageHeader, kLabel, "รายงานรับ วางบิล", "", 87.3, 5.0, 32.5, 8.2,
       "EucrosiaUPC 18 bold", kCenter},
      {"QRLabel9", kPageHeader, kRunTime, "", "", 74.3, 15.1, 59.5, 7.1, "EucrosiaUPC 16", kCenter},
      {"QRShape1", kPageHeader, kHorLine, "", "", 9.5, 28.0, 188.6, 0.3, "", kLeft},
      {"QRLabel10", kColumnHeader, kLabel, "ที่", "", 13.5, 2.1, 2.6, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel6", kColumnHeader, kLabel, "เลขใบวางบิล", "", 42.3, 2.1, 19.3, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel5", kColumnHeader, kLabel, "ชื่อผู้ขาย", "", 84.7, 2.1, 12.7, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel2", kColumnHeader, kLabel, "จำนวนเงิน", "", 180.4, 2.1, 14.8, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRShape4", kColumnHeader, kHorLine, "", "", 9.5, 10.3, 188.6, 0.3, "", kLeft},
      {"QRSysData2", kDetail, kDetailNo, "", "", 8.7, 0.8, 10.8, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRDBText6", kDetail, kField, "p_Bill", "", 34.7, 0.8, 34.4, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRDBText2", kDetail, kField, "mCustname", "", 84.7, 0.8, 75.7, 6.3, "EucrosiaUPC 14",
       kLeft},
      {"QRDBText3", kDetail, kField, "s_total", "###,###,##0.00", 168.3, 1.1, 27.8, 6.3,
       "EucrosiaUPC 14", kRight},
      {"QRShape3", kSummary, kHorLine, "", "", 8.7, 0.0, 190.0, 2.4, "", kLeft},
      {"QRLabel12", kSummary, kLabel, "รวมเป็นเงิน", "", 142.9, 2.9, 17.2, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel11", kSummary, kRunTime, "", "", 165.6, 2.9, 30.4, 6.6, "EucrosiaUPC 14", kRight},
      {"QRShape5", kSummary, kHorLine, "", "", 8.7, 10.1, 190.0, 2.4, "", kLeft},
      {"QRLabel8", kPageFooter, kLabel, "หน้า", "", 179.7, 2.1, 6.3, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRSysData1", kPageFooter, kDetailNo, "", "", 188.4, 2.1, 9.3, 6.6, "EucrosiaUPC 14",
       kRight},
      {"QRShape2", kPageFooter, kHorLine, "", "", 9.5, 5.3, 167.2, 0.3, "", kLeft},
  };
}

// Splits a key into groups of 1, 2, 2, 1 and 5 characters: "A6603100012" becomes
// "A-66-03-1-00012". Characters after the eleventh are left out. The dashes are added whatever the
// length, so an empty key, as when no row is selected, gives "----".
QString BillGroupNumber(const QString& p_bill) {
  // QString::mid past the end gives what is there, so a short key never reads past its text.
  return p_bill.mid(0, 1) + "-" + p_bill.mid(1, 2) + "-" + p_bill.mid(3, 2) + "-" +
         p_bill.mid(5, 1) + "-" + p_bill.mid(6, 5);
}

QString BillMonthName(const QString& month) {
  // Eleven names, January to November; December is the return after the loop.
  static const char* const kNames[] = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",   "เมษายน",
                                       "พฤษภาคม", "มิถุนายน",  "กรกฎาคม", "สิงหาคม",
                                       "กันยายน",  "ตุลาคม",   "พฤศจิกายน"};
  // Compares with the month as two digits, zero-filled: m = 3 gives "03", which picks kNames[2].
  // The match is on the text, so a month has to come with its leading zero, as it stands in the
  // bill key.
  for (int m = 1; m <= 11; ++m) {
    if (month == QString("%1").arg(m, 2, 10, QChar('0'))) return QString::fromUtf8(kNames[m - 1]);
  }
  return QStringLiteral("ธันวาคม");
}

// Reads the month from characters 4 and 5 of the key and the year from characters 2 and 3, the
// same groups BillGroupNumber sets apart. The year is the last two digits of a Buddhist Era year,
// so "25" goes before it: "A6603100012" gives "เดือน มีนาคม พ.ศ. 2566".
QString BillMonthLine(const QString& p_bill) {
  return QStringLiteral("เดือน ") + BillMonthName(p_bill.mid(3, 2)) + QStringLiteral(" พ.ศ. 25") +
         p_bill.mid(1, 2);
}

QString BillCompanyAddressLine(const QString& add1, const QString& add2, const QString& add4,
                               const QString& zip) {
  QString line = add1.trimmed();
  // A blank part is skipped together with its space, so a gap in the settings leaves no double
  // space: "A", "", "C", "9" gives "A C 9". The array holds pointers so that the strings are not
  // copied.
  for (const QString* part : {&add2, &add4, &zip}) {
    const QString trimmed = part->trimmed();
    if (!trimmed.isEmpty()) line += " " + trimmed;
  }
  return line;
}

// Going to satang and back gives BahtText an amount of whole satang, the smallest unit the words
// can name. The detail amounts pass through satang in FillRows as well.
QString BillWords(TCurrency amount) {
  return "<" + BahtText(TCurrency::FromSatang(amount.ToSatang())) + ">";
}

// --- TBillingForm ---------------------------------------------------------------------------

TBillingForm::TBillingForm(const IBillingRowSource& source, std::vector<TElementRow> rows)
    : source_(source), rows_(std::move(rows)) {
  // The table is a component of the form itself and lives until FreeComponents in the destructor.
  // rows_ is only stored here: the derived constructors pass it to AddElementRows once their bands
  // exist.
  rows_table_ = &Create<TSDBTable>();
  rows_table_->SetDatabaseName("MEMORY");
  rows_table_->SetTableName(NewRowsTableName());
  // Read-only is the table's resting state; FillRows lifts it just while it writes.
  rows_table_->SetReadOnly(true);
  Page.SetPaper("Letter");
  Page.Units = TReportUnits::kMillimetres;
  FirstPageHeader = true;
  LastPageFooter = true;
  // Set once: FillRows deletes and recreates the table behind this component, but the component
  // the report reads from stays the same.
  DataSet = rows_table_;
}

TBillingForm::~TBillingForm() {
  // The order matters. The report is first detached from the table, then the table is dropped
  // while its component still exists, and only then are the components freed. With DataSet left
  // set, the base class would be destroyed holding a pointer to a freed component.
  DataSet = nullptr;
  // A failed drop: the MEMORY table goes with the last session anyway.
  DropFailure([&] { DropRows(); });
  // Has to come after DropRows, which works through rows_table_, one of the components freed here.
  FreeComponents();
}

// Closes first, because a table cannot be deleted while this component has it open. Before the
// first print there is no table yet, so Exists guards the delete. Called by FillRows ahead of each
// rebuild and by the destructor.
void TBillingForm::DropRows() {
  rows_table_->Close();
  if (rows_table_->Exists()) rows_table_->DeleteTable();
}

// Rebuilds the rows table with the given columns and rows. A row's cells are matched to columns by
// position, and the column's amount flag decides which half of a cell is used, its amount or its
// text.
void TBillingForm::FillRows(const std::vector<TColumn>& columns,
                            const std::vector<std::vector<TRowCell>>& rows) {
  // One form can be prepared more than once, for instance for a preview and then for printing.
  // Starting from no table keeps the rows of the earlier run from appearing again.
  DropRows();
  TSDBAdvFieldDefs& defs = rows_table_->AdvFieldDefs();
  defs.Clear();
  for (const TColumn& column : columns) {
    TSDBAdvFieldDef* def = defs.Add();
    def->Name = column.name;
    def->DataType = column.amount ? TSDBAdvancedFieldType::kFloat : TSDBAdvancedFieldType::kString;
    // The size counts for text only. Code page 874 has one byte per character, so 250 leaves room
    // for 250 Thai characters.
    def->Size = column.amount ? 0 : 250;
  }
  // No index is defined: the rows are appended in the order the source lists them.
  rows_table_->AdvIndexDefs().Clear();
  rows_table_->CreateTable();
  // Lifted after the table is created and before it is opened, because the mode has to be settled
  // while the table is closed and AppendRecord needs a writable one.
  rows_table_->SetReadOnly(false);
  rows_table_->Open();
  for (const std::vector<TRowCell>& row : rows) {
    TSDBValues values;
    // Stops at the shorter of the two lists: cells beyond the last column are ignored, and a short
    // row passes fewer values.
    for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
      // Amounts only print, through their mask; they are never summed here.
      if (columns[c].amount)
        values.emplace_back(SatangToDouble(row[c].amount.ToSatang()));
      else
        values.emplace_back(ToCp874(row[c].text));
    }
    // The values go in by position, so they have to stand in the order in which the field
    // definitions were added above.
    rows_table_->AppendRecord(values);
  }
  // Leaves the table as the constructor did, closed and read-only, now with its rows in place.
  rows_table_->Close();
  rows_table_->SetReadOnly(true);
}

// --- TBillGroupForm -------------------------------------------------------------------------

TBillGroupForm::TBillGroupForm(const IBillingRowSource& source, std::vector<TElementRow> rows,
                               std::string_view alias, bool receipt)
    : TBillingForm(source, std::move(rows)), receipt_(receipt) {
  // These settings are only a first setup; Prepare reads the application state again before it
  // connects.
  const TAppState& state = AppState();
  Database1 = &MakeWindowDatabase(
      *this, alias,
      {state.DatabaseFilePath.toStdString(), state.DbMaxConnections, state.DbMultiUser},
      "Database1");
  QueryOf = &Create<TSDBQuery>();
  QueryOf->SetName("QueryOf");
  // The name has to be taken from Database1, since MakeWindowDatabase adds a suffix to the alias:
  // "d_pb" becomes something like "d_pb_4", and the query finds its database by that full name.
  QueryOf->SetDatabaseName(Database1->DatabaseName());
  QueryOf->RequestLive = false;  // read-only
  // Bottom and right margins as designed; the receipt takes its top and left from the settings.
  Page.SetValue(TPageValue::kTopMargin, 9.9);
  Page.SetValue(TPageValue::kBottomMargin, 9.9);
  Page.SetValue(TPageValue::kLeftMargin, 5.08);
  Page.SetValue(TPageValue::kRightMargin, 5.08);
  // Bands come before AddElementRows because the elements are placed in them, and the set has to
  // cover the bands the row table uses. Each height holds the lowest element of its band: in the
  // receipt's page footer the note starts at 56.1 and is 6.6 high, ending at 62.7 within 63.5.
  if (receipt_) {
    AddBand(TBandKind::kPageHeader, 88.0, BandName(TBandKind::kPageHeader));
    AddBand(TBandKind::kColumnHeader, 13.0, BandName(TBandKind::kColumnHeader));
    AddBand(TBandKind::kDetail, 7.5, BandName(TBandKind::kDetail));
    AddBand(TBandKind::kPageFooter, 63.5, BandName(TBandKind::kPageFooter));
  } else {
    // The same fit for the bill: the lowest page header text ends at 75.9 + 6.6 = 82.5 within
    // 84.0, and the signature lines of the footer end at 38.1 + 2.4 = 40.5 within 42.0. A taller
    // or lower element needs a taller band.
    AddBand(TBandKind::kPageHeader, 84.0, BandName(TBandKind::kPageHeader));
    AddBand(TBandKind::kTitle, 13.0, BandName(TBandKind::kTitle));
    AddBand(TBandKind::kDetail, 8.5, BandName(TBandKind::kDetail));
    AddBand(TBandKind::kPageFooter, 42.0, BandName(TBandKind::kPageFooter));
  }
  AddElementRows(*this, rows_);
  // Ends the database use that Prepare began: the query first, then the connection it runs on.
  // Prepare closes only the query itself, so without this the form would keep its connection after
  // the preview.
  AfterPreview = [this](TReportLayout&) {
    QueryOf->Close();
    Database1->Close();
  };
  // A copy of the same handler, so printing releases the connection just as a preview does.
  AfterPrint = AfterPreview;
}

// Runs in three stages: the company's details are read from the database, the run-time texts are
// set, and the invoices are written to the rows table. receipt_ chooses the few places where the
// two forms differ.
void TBillGroupForm::Prepare(bool& print) {
  print = true;
  // Held in a local for the whole method, so the texts, the totals and the rows all come from one
  // answer of the source, and the pointer from CurrentListRow stays valid.
  const TBillingPrintRows rows = source_.BillingPrintRows();

  const TAppState& state = AppState();
  // Disconnects before the file name changes, so the next open uses the new path. The connection
  // may still be open if an earlier run did not reach AfterPreview or AfterPrint.
  if (Database1->Connected()) Database1->Close();
  Database1->SetDatabaseFileName(state.DatabaseFilePath.toStdString());
  Database1->MaxConnections = state.DbMaxConnections;
  Database1->MultiUser = state.DbMultiUser;

  // The SQL is replaced with the query closed. Open then connects Database1, which is why the path
  // and limits are set above.
  QueryOf->Close();
  QueryOf->SQL().Clear();
  QueryOf->SQL().Add("select * from tovansys ");
  QueryOf->Open();
  // Another name for the same query. The fields are read from the row it stands on after opening;
  // with no row, Text gives "" and the labels print blank.
  TSDBQuery& settings = *QueryOf;
  const QString name = Text(settings, "Of_Name").trimmed() + " ";
  const QString address =
      BillCompanyAddressLine(Text(settings, "Of_Add1"), Text(settings, "Of_Add2"),
                             Text(settings, "Of_Add4"), Text(settings, "Of_Zip"));
  const QString contact = CompanyContactLine(Text(settings, "Of_Tel"), Text(settings, "Of_Fax"),
                                             Text(settings, "Of_Email"));
  // The receipt's top and left margins come from the settings row, in millimetres, and replace the
  // 9.9 and 5.08 of the constructor. Bottom and right keep the constructor's values.
  if (receipt_) {
    Page.Units = TReportUnits::kMillimetres;
    Page.SetValue(TPageValue::kTopMargin, Float(*QueryOf, "PRN_TOP"));
    Page.SetValue(TPageValue::kLeftMargin, Float(*QueryOf, "PRN_LEFT"));
  }
  // Comes after the last field is read: the texts above are copies and outlive the result. The
  // connection itself stays open until the report ends.
  QueryOf->Close();
  Copies = 1;

  SetText(*this, "QRLabel3", name);
  SetText(*this, "QRLabel4", address);
  SetText(*this, "QRLabel5", contact);
  // The bill is received from the company; the receipt names the customer's address.
  SetText(*this, "QRLabel14", receipt_ ? rows.ReceiptAddress : name);
  // Null when no row is selected. The name is then blank and the number is just the dashes of
  // BillGroupNumber, while the invoices and the total still print as the source gave them.
  const TBillListRow* current = CurrentListRow(rows);
  SetText(*this, "QRLabel6", current != nullptr ? current->Name : QString());
  SetText(*this, "QRLabel22", BillGroupNumber(current != nullptr ? current->PBill : QString()));
  // The bill has its total in QRLabel19. In the receipt that element is the currency word, so the
  // amount goes to QRLabel34.
  SetText(*this, receipt_ ? "QRLabel34" : "QRLabel19", Money(rows.GroupTotal));
  // Made from the same GroupTotal as the figure above, so the words and the number agree.
  SetText(*this, "QRLabel26", BillWords(rows.GroupTotal));

  std::vector<std::vector<TRowCell>> cells;
  cells.reserve(rows.Documents.size());
  // Each cell fills one half and leaves the other empty: text first, amount second. The four cells
  // have to follow the order of the columns named in the FillRows call below.
  for (const TBillDocumentRow& d : rows.Documents)
    cells.push_back({{d.InvNo, {}}, {d.InvDate, {}}, {d.DueDate, {}}, {{}, d.SumTotal}});
  // These names are what the kField elements of PrnBill1Rows and ReceiptRows look up. true marks
  // an amount, stored as a number so that the element's mask can format it.
  FillRows({{"Inv_No", false}, {"Inv_Date", false}, {"Due_Date", false}, {"Sum_Total", true}},
           cells);
}

// The false selects the bill's side of the shared base: a title band, fixed margins, and the
// company's name in QRLabel14.
TprnBill1::TprnBill1(const IBillingRowSource& source)
    : TBillGroupForm(source, PrnBill1Rows(), "d_pb", false) {
  Title = QStringLiteral("ใบวางบิล");
  BeforePrint = [this](TReportLayout&, bool& print) { prnBill1BeforePrint(print); };
}

// The true selects the receipt's side: a column header band, top and left margins from the
// settings, the customer's address in QRLabel14, and the total in QRLabel34.
TReceipt::TReceipt(const IBillingRowSource& source)
    : TBillGroupForm(source, ReceiptRows(), "d_pr", true) {
  Title = QStringLiteral("ใบเสร็จรับเงิน");
  BeforePrint = [this](TReportLayout&, bool& print) { ReceiptBeforePrint(print); };
}

// --- TBillListReport ------------------------------------------------------------------------

TBillListReport::TBillListReport(const IBillingRowSource& source, std::vector<TElementRow> rows,
                                 std::string name_field, std::string total_field)
    : TBillingForm(source, std::move(rows)),
      name_field_(std::move(name_field)),
      total_field_(std::move(total_field)) {}

// Needs no database of its own, unlike the group forms: the rows and the total both come from the
// source. The two list reports share it and differ only in their layout and in the names of two
// columns.
void TBillListReport::Prepare(bool& print) {
  print = true;
  const TBillingPrintRows rows = source_.BillingPrintRows();
  const TBillListRow* current = CurrentListRow(rows);
  // The month line is read from the key of the selected row, not from the whole list, so the list
  // is expected to cover that row's month.
  SetText(*this, "QRLabel9", BillMonthLine(current != nullptr ? current->PBill : QString()));
  // The total is taken as the source gives it and is not added up from the rows below, so the
  // source has to keep the two in step.
  SetText(*this, "QRLabel11", Money(rows.ListTotal));
  std::vector<std::vector<TRowCell>> cells;
  cells.reserve(rows.List.size());
  for (const TBillListRow& r : rows.List)
    cells.push_back({{r.PBill, {}}, {r.Name, {}}, {{}, r.Total}});
  // p_Bill has the same name in both reports; the other two columns take the names given to the
  // constructor, which the report's own kField elements use.
  FillRows({{"p_Bill", false}, {name_field_, false}, {total_field_, true}}, cells);
}

// The two field names have to be those in RBillRERows. The bands are added here and not in the
// base, because the two list reports differ in heights and margins.
TrBillRE::TrBillRE(const IBillingRowSource& source)
    : TBillListReport(source, RBillRERows(), "CUST_NAME", "SUM_TOTAL") {
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    Page.SetValue(margin, 10.0);
  // Heights again hold the lowest element of each band: the header line ends at 27.3 + 0.3 = 27.6
  // within 28.0, and the summary line at 8.2 + 2.4 = 10.6 within 11.0.
  AddBand(TBandKind::kPageHeader, 28.0, BandName(TBandKind::kPageHeader));
  AddBand(TBandKind::kColumnHeader, 12.0, BandName(TBandKind::kColumnHeader));
  AddBand(TBandKind::kDetail, 7.7, BandName(TBandKind::kDetail));
  AddBand(TBandKind::kSummary, 11.0, BandName(TBandKind::kSummary));
  AddBand(TBandKind::kPageFooter, 7.5, BandName(TBandKind::kPageFooter));
  // After the bands it fills and before MakePageNumber, which looks up an element added here.
  AddElementRows(*this, rows_);
  MakePageNumber(*this, "QRSysData1");
  Title = QStringLiteral("รายงานการ วางบิล");
  BeforePrint = [this](TReportLayout&, bool& print) { rBillREBeforePrint(print); };
}

// Built in the same order as TrBillRE: margins, bands, elements, page number, then the print hook.
// The field names have to be those in RPbill1Rows.
TrPbill1::TrPbill1(const IBillingRowSource& source)
    : TBillListReport(source, RPbill1Rows(), "mCustname", "s_total") {
  Page.SetValue(TPageValue::kTopMargin, 9.9);
  Page.SetValue(TPageValue::kBottomMargin, 9.9);
  Page.SetValue(TPageValue::kLeftMargin, 5.08);
  Page.SetValue(TPageValue::kRightMargin, 5.08);
  AddBand(TBandKind::kPageHeader, 29.0, BandName(TBandKind::kPageHeader));
  AddBand(TBandKind::kColumnHeader, 11.0, BandName(TBandKind::kColumnHeader));
  AddBand(TBandKind::kDetail, 7.7, BandName(TBandKind::kDetail));
  // Taller than in TrBillRE because the closing line sits lower: 10.1 + 2.4 = 12.5.
  AddBand(TBandKind::kSummary, 12.8, BandName(TBandKind::kSummary));
  AddBand(TBandKind::kPageFooter, 9.0, BandName(TBandKind::kPageFooter));
  AddElementRows(*this, rows_);
  MakePageNumber(*this, "QRSysData1");
  Title = QStringLiteral("รายงานรับ วางบิล");
  BeforePrint = [this](TReportLayout&, bool& print) { rPbill1BeforePrint(print); };
}

// --- The opener -----------------------------------------------------------------------------

std::optional<TReportResult> PrintBillingForm(const std::string& form,
                                              const IBillingRowSource& source) {
  // Owns the form for the length of the call, so leaving the function destroys it, and its
  // destructor drops the rows table. A name that matches none of the four gives nullopt, which a
  // caller can tell from kNotPrinted, the answer for a known form whose preview failed.
  std::unique_ptr<TReportLayout> layout;
  if (form == "TprnBill1")
    layout = std::make_unique<TprnBill1>(source);
  else if (form == "TReceipt")
    layout = std::make_unique<TReceipt>(source);
  else if (form == "TrBillRE")
    layout = std::make_unique<TrBillRE>(source);
  else if (form == "TrPbill1")
    layout = std::make_unique<TrPbill1>(source);
  else
    return std::nullopt;
  try {
    // The form is passed by reference and is gone after the return, so the sink must not keep it.
    return InstalledReportSink().Preview(*layout);
  } catch (const std::exception& e) {
    // The error is shown here and turned into a result, so the caller does not have to report a
    // failed preview again.
    ShowDefaultError(e);
    return TReportResult::kNotPrinted;
  }
}

}  // namespace sdb::app
