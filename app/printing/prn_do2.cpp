/*
 * Builds a full-page sales document from a table of element rows and fits it to the kind of
 * document printed. The constructor turns the rows into elements on three bands and records in
 * Names which element plays which part. ApplyTitles sets titles and visibility in layers, a later
 * one overruling an earlier one; AfterFill writes amounts and the party address and fits the
 * buyer's name. TPrnDO1 changes the rows before the base constructor uses them. Element names tie
 * this together, so one renamed in the table must be renamed in the lists, Names and methods too.
 */
#include "app/printing/prn_do2.h"

#include <algorithm>
#include <functional>
#include <string>

#include "app/platform/money.h"

namespace sdb::app {
namespace {

// clang-format off
const std::vector<std::string> kRectangles = {"QRShape10", "QRShape8", "QRShape1", "QRShape7",
                                              "QRShape14"};
// These lines also stand in the title columns: a title row decides on them first, and LINE1 or
// print kind 0 may overrule it in ApplyTitles.
const std::vector<std::string> kSignatureLines = {"QRShape15", "QRShape11", "QRShape5"};
// The captions of the page header's number, party and terms parts, Thai and English. A caption
// added to the table there belongs here too, or it would stay visible when LINE1 "0" hides the
// others.
const std::vector<std::string> kCaptions = {
    "QRLabel2",  "QRLabel3",  "QRLabel4",  "QRLabel31", "QRLabel5",  "QRLabel32", "QRLabel6",
    "QRLabel49", "QRLabel14", "QRLabel39", "QRLabel15", "QRLabel40", "QRLabel16", "QRLabel41",
    "QRLabel18", "QRLabel42", "QRLabel50", "QRLabel51", "QRLabel17", "QRLabel43"};
const std::vector<std::string> kHeadings = {
    "QRLabel7",  "QRLabel8",  "QRLabel57", "QRLabel9",  "QRLabel10", "QRLabel11", "QRLabel12",
    "QRLabel33", "QRLabel34", "QRLabel58", "QRLabel35", "QRLabel36", "QRLabel37", "QRLabel38"};
// QRLabel29, the VAT caption, takes its text from the title row and its visibility from this list.
const std::vector<std::string> kTotalCaptions = {"QRLabel28", "QRLabel52", "QRLabel59",
                                                 "QRLabel29", "QRLabel19"};
const std::vector<std::string> kTitles = {"QRLabel1", "QRLabel27"};
const std::vector<std::string> kCompany = {"QRLabel20", "QRLabel21", "QRLabel22"};
// LINE1 does not touch this block. The title row shows it for print kind 2 and hides it for the
// others, so a receipt keeps it even when LINE1 "0" hides the frame.
const std::vector<std::string> kPayment = {"QRLabel66", "QRLabel67", "QRLabel68", "QRLabel69",
                                           "QRLabel70"};
// Used for print kind 0, where the captions go together with the signature lines. For print kinds
// 1 and 2 the title columns handle them one signature at a time.
const std::vector<std::string> kSignatureCaptions = {"QRLabel24", "QRLabel46", "QRLabel44",
                                                     "QRLabel45", "QRLabel25", "QRLabel47"};

// Titles, tax-rate captions, VAT caption, the VAT amount with the rate, the three signatures,
// the payment block, then the six signature captions' texts.
const TTitleColumns kTitleColumns = {
    {"QRLabel1"},  {"QRLabel27"}, {"QRLabel18"}, {"QRLabel42"}, {"QRLabel29"},
    {"QRLabel54", "QRDBText13"},
    {"QRLabel24", "QRLabel46", "QRShape15"},
    {"QRLabel44", "QRLabel45", "QRShape11"},
    {"QRLabel25", "QRLabel47", "QRShape5"},
    {"QRLabel66", "QRLabel67", "QRLabel68", "QRLabel69", "QRLabel70"},
    {"QRLabel24"}, {"QRLabel46"}, {"QRLabel44"}, {"QRLabel45"}, {"QRLabel25"}, {"QRLabel47"},
};
// Short names that keep the title table readable; a cell with a null text and one of these carries
// visibility without a new text.
constexpr TVis S = TVis::kShow, H = TVis::kHide;
// A row of print kind 1 or 2: its cells, then the six signature captions as designed.
std::vector<TCell> Signed(std::vector<TCell> cells) {
  // The captions are appended in the order of the last six title columns: QRLabel24, 46, 44, 45,
  // 25, 47. The cells passed in must therefore number exactly ten, giving 10 + 6 = 16 for the 16
  // columns; one cell more or less would shift each caption to the wrong element.
  for (const char* caption :
       {"ผู้ส่งของ", "SENDER", "ผู้รับเงิน", "COLLECTION", "ผู้รับของ", "RECEIVER"})
    cells.push_back({caption});
  return cells;
}
// The first number is the document kind, the second the print kind. Document kind 2 brings the
// tax-rate captions, the VAT caption and the VAT values; print kind 2 brings the collector's
// signature and the payment block. So {1, 2} is a receipt with payment but no VAT, and {2, 1} a
// tax invoice with VAT but no payment. The row {2, 0} skips Signed because its six signature
// captions are blank.
const std::vector<TTitleRow> kTitleRows = {
    {1, 1, Signed({{"ใบส่งของชั่วคราว"}, {"TEMP DELIVERY ORDER"}, {""}, {""}, {""}, {nullptr, H},
                   {nullptr, S}, {nullptr, H}, {nullptr, S}, {nullptr, H}})},
    {1, 2, Signed({{"ใบเสร็จรับเงิน"}, {"RECEIPT"}, {""}, {""}, {""}, {nullptr, H}, {nullptr, S},
            {nullptr, S}, {nullptr, S}, {nullptr, S}})},
    {2, 1, Signed({{"ใบส่งสินค้าและใบกำกับภาษี"}, {"TAX INVOICE"}, {"อัตราภาษี"}, {"TAX RATE"},
            {"ภาษี  [ VAT ]"}, {nullptr, S}, {nullptr, S}, {nullptr, H}, {nullptr, S},
            {nullptr, H}})},
    {2, 2, Signed({{"ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"RECEIPT/TAX INVOICE"}, {"อัตราภาษี"}, {"TAX RATE"},
            {"ภาษี  [ VAT ]"}, {nullptr, S}, {nullptr, S}, {nullptr, S}, {nullptr, S},
            {nullptr, S}})},
    {2, 0, {{""}, {""}, {"อัตราภาษี"}, {"TAX RATE"}, {"ภาษี  [ VAT ]"}, {nullptr, S}, {}, {}, {},
            {nullptr, H}, {""}, {""}, {""}, {""}, {""}, {""}}},
};

// Applies the change to each row of that name, comparing the characters and not the pointers. A
// name that matches no row changes nothing and gives no error, so a misspelt name shows up only on
// the printed page.
void Change(std::vector<TElementRow>& rows, const std::string& name,
            const std::function<void(TElementRow&)>& change) {
  for (TElementRow& row : rows) {
    if (name == row.name) change(row);
  }
}

}  // namespace

// The party box holds the buyer's whole name and address: the name takes two rows of 12 points
// when one row does not hold it (AfterFill moves it clear of "ACCOUNT  NAME" under its caption);
// the address, which ends where the name does, two rows of 10 points; the buyer's tax number has
// the right column beside the address.
std::vector<TElementRow> PrnDO2Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  // The four numbers of a row are left, top, width and height in millimetres, the top counted from
  // the row's own band, which is why the tops start again near zero for the detail and the footer.
  // A kField row names a query field where a kLabel row has its text; a kRunTime row starts empty
  // and is filled by code.
  return {
    {"QRLabel1", kPageHeader, kLabel, "ใบส่งของชั่วคราว", "", 62.2, 2.6, 82.8, 8.1, "EucrosiaUPC 18 bold", kCenter},
    {"QRLabel2", kPageHeader, kLabel, "เลขที่", "", 152.4, 4.0, 8.2, 7.2, "EucrosiaUPC 16", kLeft},
    {"QRDBText1", kPageHeader, kField, "INV_NO", "", 162.2, 4.8, 34.4, 6.3, "EucrosiaUPC 14", kRight},
    {"QRImage1", kPageHeader, kImage, "", "", 10.6, 8.7, 15.9, 15.9, "", kLeft},
    {"QRLabel27", kPageHeader, kRunTime, "", "", 62.2, 10.8, 82.8, 5.4, "EucrosiaUPC 12", kCenter},
    {"QRLabel3", kPageHeader, kLabel, "วันที่", "", 153.5, 11.6, 6.9, 7.2, "EucrosiaUPC 16", kLeft},
    {"QRDBText3", kPageHeader, kField, "INV_DATE", "", 161.9, 12.2, 34.4, 6.3, "EucrosiaUPC 14", kRight},
    {"QRLabel20", kPageHeader, kRunTime, "", "", 29.9, 19.3, 165.1, 8.1, "EucrosiaUPC 18", kLeft},
    {"QRLabel21", kPageHeader, kRunTime, "", "", 10.3, 29.1, 187.9, 5.4, "EucrosiaUPC 12", kLeft},
    {"QRLabel22", kPageHeader, kRunTime, "", "", 10.1, 35.7, 187.9, 5.4, "EucrosiaUPC 12", kLeft},
    {"QRLabel30", kPageHeader, kRunTime, "", "", 10.3, 42.1, 92.1, 5.4, "EucrosiaUPC 12", kLeft},
    {"QRShape10", kPageHeader, kRectangle, "", "", 6.9, 50.3, 191.3, 19.3, "", kLeft},
    {"QRLabel4", kPageHeader, kLabel, "ชื่อบัญชี", "", 10.1, 50.5, 11.9, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText8", kPageHeader, kField, "CUST_NAME", "", 24.6, 50.5, 121.2, 9.2, "EucrosiaUPC 14 rows 2 wrap 12", kLeft},
    {"QRLabel6", kPageHeader, kLabel, "เลขบัญชี", "", 150.0, 50.8, 15.1, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText9", kPageHeader, kField, "CUST_NO", "", 165.6, 50.8, 30.4, 6.3, "CordiaUPC 14", kRight},
    {"QRLabel31", kPageHeader, kLabel, "ACCOUNT  NAME", "", 10.3, 56.4, 31.0, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel49", kPageHeader, kLabel, "ACCOUNT  NO", "", 150.5, 56.6, 13.2, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel5", kPageHeader, kLabel, "ที่อยู่", "", 10.3, 60.3, 6.9, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel13", kPageHeader, kRunTime, "", "", 20.4, 60.9, 125.4, 8.2, "EucrosiaUPC 12 rows 2 wrap 10", kLeft},
    {"QRLabel32", kPageHeader, kLabel, "ADDRESS", "", 10.6, 65.6, 9.5, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRShape8", kPageHeader, kRectangle, "", "", 6.9, 71.2, 191.3, 18.3, "", kLeft},
    {"QRLabel14", kPageHeader, kLabel, "เลขที่ใบสั่งลูกค้า", "", 9.0, 72.2, 25.1, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel15", kPageHeader, kLabel, "เงื่อนไขการชำระเงิน", "", 42.1, 72.5, 30.2, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel16", kPageHeader, kLabel, "วันครบกำหนด", "", 79.9, 72.5, 22.5, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel18", kPageHeader, kLabel, "อัตราภาษี", "", 114.8, 72.5, 14.3, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel50", kPageHeader, kLabel, "ส่วนลด", "", 143.9, 72.5, 10.8, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel17", kPageHeader, kLabel, "พนักงานขาย", "", 177.8, 72.5, 18.0, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel51", kPageHeader, kLabel, "Discount", "", 144.5, 76.5, 12.4, 5.4, "EucrosiaUPC 12", kLeft},
    {"QRLabel39", kPageHeader, kLabel, "PURCHASE ORDER NO.", "", 9.3, 77.5, 21.2, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel40", kPageHeader, kLabel, "TERMS", "", 52.4, 77.5, 7.1, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel41", kPageHeader, kLabel, "DUE DATE", "", 85.5, 77.5, 10.1, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel42", kPageHeader, kLabel, "TAX RATE", "", 116.7, 77.5, 10.1, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel43", kPageHeader, kLabel, "SALESMAN", "", 184.4, 77.5, 10.8, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRDBText10", kPageHeader, kField, "REF_ORDER", "", 9.3, 81.8, 29.4, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRDBText11", kPageHeader, kField, "CUST_CRE", "", 47.1, 81.8, 17.5, 6.3, "CordiaUPC 14", kCenter},
    {"QRDBText12", kPageHeader, kField, "DUE_DATE", "", 78.1, 81.8, 25.1, 6.3, "CordiaUPC 14", kCenter},
    {"QRDBText13", kPageHeader, kField, "TAX_RATE", "", 111.9, 81.8, 20.4, 6.3, "CordiaUPC 14", kCenter},
    {"QRDBText18", kPageHeader, kField, "CUST_DISC", "", 140.5, 81.8, 18.3, 6.3, "CordiaUPC 14", kCenter},
    {"QRDBText14", kPageHeader, kField, "SALE_NO", "", 161.4, 81.8, 34.1, 6.3, "CordiaUPC 14", kRight},
    {"QRShape1", kPageHeader, kRectangle, "", "", 6.9, 91.8, 191.3, 10.6, "", kLeft},
    {"QRLabel7", kPageHeader, kLabel, "รหัสสินค้า", "", 13.8, 93.1, 14.8, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel8", kPageHeader, kLabel, "จำนวน", "", 37.6, 93.1, 14.0, 6.3, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel57", kPageHeader, kLabel, "หน่วย", "", 53.4, 93.1, 14.0, 6.3, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel9", kPageHeader, kLabel, "รายการ", "", 73.6, 93.4, 55.6, 6.3, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel10", kPageHeader, kLabel, "ราคา/หน่วย", "", 140.0, 93.1, 18.5, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel11", kPageHeader, kLabel, "ลด %", "", 160.6, 93.1, 9.0, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel12", kPageHeader, kLabel, "จำนวนเงิน", "", 176.5, 93.1, 18.5, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel33", kPageHeader, kLabel, "PRODUCT_CODE", "", 14.0, 97.9, 15.6, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel34", kPageHeader, kLabel, "QUANTITY", "", 39.7, 97.9, 10.1, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel58", kPageHeader, kLabel, "UNIT", "", 57.9, 97.9, 4.8, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel35", kPageHeader, kLabel, "DESCRIPTION", "", 95.5, 97.9, 12.7, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel36", kPageHeader, kLabel, "UNIT PRICE", "", 146.6, 97.9, 10.8, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel37", kPageHeader, kLabel, "DISCOUNT", "", 159.8, 97.9, 9.8, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel38", kPageHeader, kLabel, "AMOUNT", "", 186.0, 97.9, 8.7, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRDBText2", kDetail, kField, "PRO_NO", "", 7.9, 0.3, 29.1, 6.3, "CordiaUPC 14", kLeft},
    {"QRDBText5", kDetail, kField, "PRO_QTY", "", 37.3, 0.3, 14.6, 6.3, "CordiaUPC 14", kCenter},
    {"QRDBText15", kDetail, kField, "PRO_UNIT", "", 52.7, 0.3, 16.4, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel65", kDetail, kRunTime, "", "", 69.6, 0.0, 69.1, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRDBText4", kDetail, kField, "UNIT_PRICE", "##,###,##0.00", 139.7, 0.3, 18.8, 6.3, "CordiaUPC 14", kRight},
    {"QRDBText6", kDetail, kField, "DISCOUNT", "", 159.5, 0.3, 10.1, 6.3, "CordiaUPC 14", kCenter},
    {"QRDBText7", kDetail, kField, "PRICE", "###,###,##0.00", 170.4, 0.3, 24.3, 6.3, "CordiaUPC 14", kRight},
    {"QRShape14", kPageFooter, kHorLine, "", "", 7.7, 2.5, 188.1, 0, "", kLeft},
    {"QRLabel66", kPageFooter, kLabel, "ชำระเงินโดย", "", 7.7, 5.0, 19.1, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel67", kPageFooter, kLabel, "( ในกรณีชำระด้วยเช็ค โปรดสั่งจ่ายและขีดคร่อมในนาม บริษัทฯ เท่านั้น )", "", 27.8, 5.3, 98.2, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel28", kPageFooter, kLabel, "รวม  [ SUB TOTAL ]", "", 134.9, 5.3, 32.8, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel56", kPageFooter, kRunTime, "", "", 169.9, 5.8, 24.9, 6.3, "CordiaUPC 14", kRight},
    {"QRLabel68", kPageFooter, kLabel, "(  ) เงินสด", "", 7.1, 11.9, 16.7, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel52", kPageFooter, kLabel, "ส่วนลด  [ DISCOUNT ]", "", 132.8, 13.8, 34.7, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel55", kPageFooter, kRunTime, "", "", 169.9, 14.3, 24.9, 6.3, "CordiaUPC 14", kRight},
    {"QRLabel69", kPageFooter, kLabel, "(  ) บัตรเครดิต  .....................................................................................................", "", 7.1, 20.6, 123.8, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel59", kPageFooter, kLabel, "ราคาหลังหักส่วนลด", "", 137.1, 21.7, 30.4, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel60", kPageFooter, kRunTime, "", "", 169.9, 22.2, 24.9, 6.3, "CordiaUPC 14", kRight},
    {"QRLabel70", kPageFooter, kLabel, "(  ) เช็คธนาคาร ......................... สาขา .................... เลขที่ .................. ลงวันที่ ...................", "", 7.1, 29.6, 122.5, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel29", kPageFooter, kLabel, "ภาษี  [ VAT ]", "", 137.1, 29.6, 30.4, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel54", kPageFooter, kRunTime, "", "", 169.9, 30.2, 24.9, 6.3, "CordiaUPC 14", kRight},
    {"QRShape7", kPageFooter, kRectangle, "", "", 6.9, 38.1, 190.8, 10.6, "", kLeft},
    {"QRLabel23", kPageFooter, kRunTime, "", "", 9.5, 40.2, 106.9, 6.3, "EucrosiaUPC 14 italic", kLeft},
    {"QRLabel19", kPageFooter, kLabel, "รวมเงิน  [ GRAND TOTAL ]", "", 119.1, 40.0, 43.7, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel53", kPageFooter, kRunTime, "", "", 163.0, 40.2, 32.0, 6.3, "CordiaUPC 14", kRight},
    {"QRLabel48", kPageFooter, kLabel, "ข้าพเจ้าได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว", "", 110.6, 52.9, 79.6, 6.3, "EucrosiaUPC 14 bold", kRight},
    {"QRLabel24", kPageFooter, kLabel, "ผู้ส่งของ", "", 11.4, 65.6, 12.7, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel44", kPageFooter, kLabel, "ผู้รับเงิน", "", 72.2, 65.6, 11.9, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel25", kPageFooter, kLabel, "ผู้รับของ", "", 134.9, 65.4, 13.8, 6.3, "EucrosiaUPC 14 bold", kLeft},
    {"QRShape15", kPageFooter, kHorLine, "", "", 25.1, 70.2, 39.7, 0, "", kLeft},
    {"QRShape11", kPageFooter, kHorLine, "", "", 87.3, 70.2, 39.7, 0, "", kLeft},
    {"QRShape5", kPageFooter, kHorLine, "", "", 149.8, 70.0, 39.7, 0, "", kLeft},
    {"QRLabel46", kPageFooter, kLabel, "SENDER", "", 11.9, 70.9, 7.9, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel45", kPageFooter, kLabel, "COLLECTOR", "", 72.8, 71.2, 12.2, 3.6, "EucrosiaUPC 8", kLeft},
    {"QRLabel47", kPageFooter, kLabel, "RECEIVER", "", 135.5, 70.6, 10.1, 3.6, "EucrosiaUPC 8", kLeft},
      // A tax invoice's buyer tax number, in the right column under the account number, beside
      // the party address.
      {"BuyerTaxLine", kPageHeader, kRunTime, "", "", 150.0, 60.9, 46.5, 8.2, "EucrosiaUPC 12 rows 2 wrap 10", kLeft},
  };
}
// clang-format on

TPrnDO2::TPrnDO2(std::vector<TElementRow> rows) : rows_(std::move(rows)) {
  // The furthest elements end at 198.2 mm (6.9 + 191.3) on a sheet 215.9 mm wide, so widening a
  // row or the left margin has 17.7 mm to use up.
  Page.SetPaper("Letter");
  Page.SetValue(TPageValue::kRightMargin, 0);
  // The header's lowest element, the heading rectangle, ends at 91.8 + 10.6 = 102.4 mm, just
  // inside the band. Header and footer together take 184.2 of the sheet's 279.4 mm, which leaves
  // 95.2 mm, less the top and bottom margins, for lines of 6.1 mm: 15 at the very most.
  AddBand(TBandKind::kPageHeader, 103.2, BandName(TBandKind::kPageHeader));
  TReportBand& detail = AddBand(TBandKind::kDetail, 6.1, BandName(TBandKind::kDetail));
  AddBand(TBandKind::kPageFooter, 81.0, BandName(TBandKind::kPageFooter));
  // Pass the member here, not the parameter, which has already been moved from. The rows are kept
  // after this call because AfterFill goes back to them for the designed position of the name.
  AddElementRows(*this, rows_);
  // Each line's description: its name, a blank and its first description, untrimmed.
  detail.BeforePrint = [this](TReportBand& band, bool&) {
    // Runs before a detail row prints and reads the record Query2 then stands on. The text joins
    // two fields, so the element cannot be a plain kField row.
    if (TReportElement* e = band.Find("QRLabel65"))
      e->Caption = Text(*Query2, "PRO_NAME") + " " + Text(*Query2, "ATTRIB");
  };

  // An empty name means that this layout has no element for the part. The number needs none, as
  // QRDBText1 prints INV_NO as a field.
  Names.DocNumber = "";
  Names.CompanyName = "QRLabel20";
  Names.CompanyAddress = "QRLabel21";
  Names.CompanyContact = "QRLabel22";
  Names.CompanyTaxLine = "QRLabel30";
  Names.PartyAddress1 = "QRLabel13";
  // There is no second address row: AfterFill joins the whole address into QRLabel13.
  Names.PartyAddress2 = "";
  Names.DocDate = "QRDBText3";
  Names.DueDate = "QRDBText12";
  Names.Total = "QRLabel56";
  Names.Vat = "QRLabel54";
  Names.BillDiscount = "QRLabel55";
  Names.AfterDiscount = "QRLabel60";
  Names.GrandTotal = "QRLabel53";
  Names.Words = "QRLabel23";
  // No element of the table shows a balance or an account reference, so all three parts are left
  // empty.
  Names.Balance = Names.Reference = Names.BalanceCaption = "";
  MemberBalance = false;
  UseNoCopy = false;
  // Takes the name's value at this moment, so it must follow the assignment of Names.CompanyName
  // above.
  LogoMoves = {Names.CompanyName};
  // The designed left of QRLabel20, clear of the logo that ends at 10.6 + 15.9 = 26.5 mm; keep it
  // equal to the table. The offset without a logo, 10.3, is the left of the address line below, so
  // the name then lines up with it.
  LogoOffsetMm = 29.9;
  NoLogoOffsetMm = 10.3;
}

// Three steps in a fixed order: the title row for the document and print kind, then LINE1, then
// print kind 0. Each may undo what the one before it showed or hid.
void TPrnDO2::ApplyTitles() {
  ApplyTitleRows(*this, kTitleColumns, kTitleRows, DocKind(), PrintKindOf());
  const QString line1 = Text(*queryOf, "LINE1");
  // LINE1 "0" takes away the frame, the captions and the signature lines, while the field values
  // stay. A value other than "0" or "1" leaves the title row's result as it is.
  if (line1 == "0") {
    ShowElements(
        *this,
        JoinNameLists({&kRectangles, &kSignatureLines, &kCaptions, &kHeadings, &kTotalCaptions}),
        false);
    ShowElements(*this, JoinNameLists({&kTitles, &kCompany}), true);
    // The receiver's captions and the receipt statement stay on without their line. The sender's
    // and collector's captions are not named here and keep what the title row gave them.
    ShowElements(*this, {"QRLabel25", "QRLabel47", "QRLabel48"}, true);
  } else if (line1 == "1") {
    // These lists include the tax-rate and VAT captions (QRLabel18, 42 and 29), so they become
    // visible for document kind 1 as well. Nothing prints there, because its title rows set their
    // texts to empty.
    ShowElements(*this,
                 JoinNameLists({&kRectangles, &kCaptions, &kHeadings, &kTotalCaptions, &kTitles}),
                 true);
    // The collector's QRShape11, QRLabel44 and QRLabel45 are left out on purpose of the title row:
    // it hides them for print kind 1 and shows them for print kind 2, and naming them here would
    // bring them back on a delivery note.
    ShowElements(
        *this,
        {"QRShape15", "QRShape5", "QRLabel48", "QRLabel24", "QRLabel46", "QRLabel25", "QRLabel47"},
        true);
  }
  // Must come last: with LINE1 "1" the step above has just shown the frame and captions that print
  // kind 0 has to be without.
  if (PrintKindOf() == 0) {
    ShowElements(*this,
                 JoinNameLists({&kRectangles, &kSignatureLines, &kCaptions, &kHeadings,
                                &kTotalCaptions, &kPayment, &kSignatureCaptions}),
                 false);
    // QRLabel48 belongs to none of the lists and both LINE1 branches show it, so it is hidden by
    // name.
    ShowElements(*this, {"QRLabel48"}, false);
    ShowElements(*this, JoinNameLists({&kTitles, &kCompany}), true);
  }
}

void TPrnDO2::AfterFill() {
  // Comes first because the name is measured below, and that needs the buyer's text already in the
  // element.
  FillHeaderFields(*this, rows_, *Query1);
  // A name on two rows starts clear of "ACCOUNT  NAME" under its caption, its right edge kept.
  constexpr double kTwoRowsLeft = 27.4;
  TReportElement* name = Element("QRDBText8");
  // Looks in this object's own rows, so TPrnDO1 finds its changed position and not the one of
  // TPrnDO2.
  const auto row = std::find_if(rows_.begin(), rows_.end(), [](const TElementRow& r) {
    return r.name == std::string("QRDBText8");
  });
  if (name != nullptr && row != rows_.end()) {
    // Back to the designed place before measuring. Otherwise a long name from an earlier fill
    // would leave the box narrowed, and the next name would be measured against the wrong width.
    name->Left = row->left;
    name->Width = row->width;
    if (TextNeedsRows(*this, "QRDBText8")) {
      name->Left = kTwoRowsLeft;
      // The width shrinks by as much as the left edge moves. In TPrnDO2 it is 24.6 + 121.2 - 27.4
      // = 118.4, ending at 145.8 mm as before; in TPrnDO1 it is 25.1 + 116.9 - 27.4 = 114.6,
      // ending at 142.0.
      name->Width = row->left + row->width - kTwoRowsLeft;
    }
  }
  // Every amount prints whatever the kind; the VAT's visibility is the titles'.
  const TDocumentTotals& t = Totals();
  // Sets the text and leaves visibility alone: for document kind 1 the title row has hidden
  // QRLabel54, and no later step in ApplyTitles shows it again.
  SetText(*this, Names.Vat, MoneyText(t.Tax));
  SetText(*this, Names.BillDiscount, MoneyText(t.BillDiscount));
  // One party address line with the telephone.
  QString address;
  // Parts are trimmed and blank ones skipped, so a missing field leaves no double space: "A", "",
  // "B", "10200" gives "A B 10200". The order of the names is the order on paper.
  for (const char* field : {"CUST_ADD1", "CUST_ADD2", "CUST_ADD4", "CUST_ZIP"}) {
    const QString part = Text(*Query3, field).trimmed();
    if (!part.isEmpty()) address += (address.isEmpty() ? "" : " ") + part;
  }
  // Tested after trimming, so a number of blanks alone does not leave a bare "Tel." at the end.
  const QString tel = Text(*Query3, "CUST_TEL").trimmed();
  if (!tel.isEmpty()) address += " Tel. " + tel;
  // The same element as Names.PartyAddress1; this text replaces whatever it held before. Change
  // both names together.
  SetText(*this, "QRLabel13", address);
}

// The rows are built by a lambda called on the spot, because the base constructor creates the
// elements from them at once and a later change to the rows would not move anything. The lambda
// captures nothing, as the object does not exist yet. Names is set by the base constructor, so the
// elements it refers to must keep their names here.
TPrnDO1::TPrnDO1()
    : TPrnDO2([] {
        using enum TBandKind;
        using enum TRowKind;
        using enum TTextAlign;
        // A fresh table at each call, so these changes do not reach TPrnDO2.
        std::vector<TElementRow> rows = PrnDO2Rows();
        Change(rows, "QRLabel7",
               [](TElementRow& r) { r.text = "ที่", r.left = 12.4, r.width = 2.6; });
        Change(rows, "QRLabel33", [](TElementRow& r) { r.text = "NO.", r.left = 11.9; });
        // The headings move left with their columns in the detail band. A column moved in one
        // place has to be moved in the other, the Thai and the English heading both.
        Change(rows, "QRLabel8", [](TElementRow& r) { r.left = 18.0; });
        Change(rows, "QRLabel57", [](TElementRow& r) { r.left = 34.4; });
        Change(rows, "QRLabel9", [](TElementRow& r) { r.left = 53.2, r.width = 75.4; });
        Change(rows, "QRLabel34", [](TElementRow& r) { r.left = 19.6; });
        Change(rows, "QRLabel58", [](TElementRow& r) { r.left = 37.6; });
        Change(rows, "QRLabel35", [](TElementRow& r) { r.left = 86.0; });
        PatchRow(rows, "QRDBText2", nullptr);
        // A running count stands where the product code was. It ends at 8.7 + 9.0 = 17.7 mm, just
        // before the quantity at 18.0.
        rows.push_back(
            {"QRExpr1", kDetail, kCount, "", "0", 8.7, 0.3, 9.0, 6.3, "CordiaUPC 14", kCenter});
        Change(rows, "QRDBText5", [](TElementRow& r) { r.left = 18.0, r.width = 13.5; });
        Change(rows, "QRDBText15", [](TElementRow& r) { r.left = 32.3; });
        // The room won from the product code goes to the description, 89.7 mm wide instead of
        // 69.1. It ends at 139.2, still short of the unit price at 139.7, which does not move.
        Change(rows, "QRLabel65", [](TElementRow& r) { r.left = 49.5, r.width = 89.7; });
        // AfterFill reads these two values back when it places the name, so they also set the
        // right edge of a name on two rows.
        Change(rows, "QRDBText8", [](TElementRow& r) { r.left = 25.1, r.width = 116.9; });
        Change(rows, "QRLabel6", [](TElementRow& r) { r.left = 150.8; });
        Change(rows, "QRDBText9", [](TElementRow& r) { r.left = 166.4, r.width = 29.9; });
        Change(rows, "QRDBText11", [](TElementRow& r) { r.font = "EucrosiaUPC 14"; });
        // Starts 1 mm further right and is 1 mm shorter, so the rule still ends at 195.8 mm.
        Change(rows, "QRShape14", [](TElementRow& r) { r.left = 8.7, r.width = 187.1; });
        return rows;
      }()) {}

}  // namespace sdb::app
