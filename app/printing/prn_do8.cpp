/*
 * Builds and fills the full-page sale from one table of rows. The constructor turns the table into
 * three bands of elements and keeps it in rows_, because the party box is later placed again from
 * it. ApplyTitles picks texts and visible groups by document kind and print kind, then lets the
 * form mode overrule the visibility. AfterFill fills the header fields, places the party rows by
 * the length of their texts and settles the VAT and discount figures. While the sale's lines
 * print, QRBand2BeforePrint sizes the detail band. Elements are found by name, so the table, the
 * name lists and Names must agree.
 */
#include "app/printing/prn_do8.h"

#include "app/platform/money.h"

namespace sdb::app {
namespace {

// clang-format off
const std::vector<std::string> kFrames = {"QRShape10", "QRShape3", "QRShape4", "QRShape7",
                                          "QRShape6"};
// The name lists group elements that ApplyFormMode shows or hides together. A new caption or frame
// that a pre-printed form already carries belongs in one of them, or form mode "0" would go on
// printing it.
const std::vector<std::string> kFieldCaptions = {"QRLabel2",  "QRLabel3",  "QRLabel4",
                                                 "QRLabel5",  "QRLabel6",  "QRLabel14",
                                                 "QRLabel15", "QRLabel16", "QRLabel17"};
const std::vector<std::string> kHeadings = {"QRLabel7",  "QRLabel9",  "QRLabel8", "QRLabel37",
                                            "QRLabel10", "QRLabel11", "QRLabel12"};
// QRLabel29 is the VAT caption. On kind 1 the title row has emptied its text, so form mode "1" can
// show the whole list without a VAT caption appearing.
const std::vector<std::string> kTotalCaptions = {"QRLabel28", "QRLabel29", "QRLabel31",
                                                 "QRLabel38", "QRLabel19"};
// Kept apart from the other frames because form mode "1" must not show them: QRShape15 belongs to
// the money receiver, whom the title rows hide on print kind 1.
const std::vector<std::string> kSignatureLines = {"QRShape5", "QRShape11", "QRShape15",
                                                  "QRShape2"};
const std::vector<std::string> kTitles = {"QRLabel1", "QRLabel27"};
const std::vector<std::string> kCompany = {"QRLabel20", "QRLabel21", "QRLabel22"};

// Takes the place of the longer text that QRLabel48 has in PrnDO8Rows, so a change of wording in
// the table alone does not reach a page whose title row sets the note.
constexpr const char* kNote = "** ได้รับสินค้าตามรายการข้างบนนี้แล้ว";

// Title, English title, VAT caption, "%", rate, note, payment block, money receiver, the other
// signatures.
const TTitleColumns kTitleColumns = {
    {"QRLabel1"},
    {"QRLabel27"},
    {"QRLabel29"},
    {"QRLabel26"},
    {"QRDBText13"},
    {"QRLabel48"},
    {"QRLabel32", "QRLabel33", "QRLabel39", "QRLabel34", "QRLabel35"},
    {"QRLabel24", "QRShape15"},
    {"QRLabel25", "QRShape5", "QRLabel44", "QRShape11", "QRLabel58", "QRShape2"},
};
constexpr TVis S = TVis::kShow, H = TVis::kHide;
// The first two numbers are matched with DocKind() and PrintKindOf(), and the cells follow the
// order of kTitleColumns. A cell with nullptr carries visibility only, as one text would overwrite
// the different captions of a group. Kind 2 with print kind 1, for example, gets "TAX INVOICE",
// the VAT caption with rate and percent sign, and no payment block or money receiver.
const std::vector<TTitleRow> kTitleRows = {
    {1, 1, {{"ใบจำหน่ายสินค้า"}, {"DELIVERY ORDER"}, {""}, {"", H}, {nullptr, H}, {kNote, S},
            {nullptr, H}, {nullptr, H}, {nullptr, S}}},
    {1, 2, {{"ใบเสร็จ"}, {"RECEIPT"}, {""}, {"", H}, {nullptr, H}, {kNote, S}, {nullptr, S},
            {nullptr, S}, {nullptr, S}}},
    {2, 1, {{"ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, {"TAX INVOICE"}, {"ภาษี [VAT]"}, {"%", S},
            {nullptr, S}, {kNote, S}, {nullptr, H}, {nullptr, H}, {nullptr, S}}},
    {2, 2, {{"ใบเสร็จ/ใบกำกับภาษี"}, {"RECEIPT/TAX INVOICE"}, {"ภาษี [VAT]"}, {"%", S},
            {nullptr, S}, {kNote, S}, {nullptr, S}, {nullptr, S}, {nullptr, S}}},
    {2, 0, {{""}, {""}, {"ภาษี [VAT]"}, {"%", H}, {nullptr, S}, {kNote, H}, {nullptr, H},
            {nullptr, H}, {nullptr, H}}},
};

}  // namespace

// The party box holds the buyer's whole name and address, as a tax invoice must.  Its texts end
// 1.2 mm before the divider.  A name or first address line that one row at 14 points does not
// hold takes two rows of 12 points; the party rows then move down and the box grows 4 mm into
// the gap above the column headings, so that the reference and the buyer's tax number keep a row
// of their own under the address.  Otherwise every row stays where a pre-printed form has it.
namespace {
// The new top in mm, then a new height where one is needed. The rows follow each other without a
// gap: the name from 46.9 takes 9.0 and ends at 55.9, the address ends at 64.9, its second line at
// 70.6, and the 6.3 mm reference at 76.9. The box ends at 40.2 + 36.8 = 77.0, just above the
// headings' frame at 77.8, so there is no room for a further row.
const std::vector<TMovedRow> kLongParty = {
    {"QRShape10", 40.2, 36.8},       {"QRShape3", 40.5, 36.3},   {"QRDBText8", 46.9, 9.0},
    {"QRLabel5", 55.9},              {"QRLabel13", 55.9, 9.0},   {"QRLabel18", 64.9, 5.7},
    {"QRLabel14", 70.6},             {"QRDBText10", 70.6},       {"BuyerTaxLine", 70.6},
};
}  // namespace

// Returns a new vector on each call, so PrnDO9Rows can alter its copy without touching this sale.
// A change to a position or name here does reach that report too, except where it sets its own
// value.
std::vector<TElementRow> PrnDO8Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  // The four numbers are left, top, width and height in mm, with the top counted from the row's
  // own band. An element must end inside its band: the headings' frame ends at 77.8 + 12.4 = 90.2
  // in a header of 91.0.
  return {
    {"QRLabel1", kPageHeader, kLabel, "ใบส่งของชั่วคราว", "", 59.0, 2.4, 82.8, 8.2, "EucrosiaUPC 18 bold", kCenter},
    {"QRImage1", kPageHeader, kImage, "", "", 3.4, 4.5, 15.9, 15.9, "", kLeft},
    {"QRLabel27", kPageHeader, kRunTime, "", "", 59.0, 9.0, 82.8, 5.6, "EucrosiaUPC 12", kCenter},
    {"QRLabel20", kPageHeader, kRunTime, "", "", 22.2, 14.6, 177.0, 7.9, "EucrosiaUPC 18", kLeft},
    {"QRLabel21", kPageHeader, kRunTime, "", "", 2.6, 22.8, 199.2, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel22", kPageHeader, kRunTime, "", "", 2.6, 28.6, 199.5, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel30", kPageHeader, kRunTime, "", "", 2.6, 34.7, 87.0, 5.3, "EucrosiaUPC 12", kLeft},
    {"QRLabel95", kPageHeader, kRunTime, "", "", 100.3, 34.7, 47.4, 6.1, "CordiaUPC 12", kLeft},
    {"QRLabel42", kPageHeader, kLabel, "จำนวนเงินคงเหลือ", "", 157.2, 34.7, 22.8, 5.3, "EucrosiaUPC 12", kLeft},
    {"QRLabel99", kPageHeader, kRunTime, "", "", 181.0, 34.7, 22.0, 6.1, "CordiaUPC 12", kRight},
    {"QRShape10", kPageHeader, kRectangle, "", "", 1.6, 40.2, 202.4, 32.8, "", kLeft},
    {"QRShape3", kPageHeader, kVertLine, "", "", 133.9, 40.5, 1.9, 32.3, "", kLeft},
    {"QRLabel6", kPageHeader, kLabel, "เลขบัญชี", "", 2.6, 41.8, 15.1, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText9", kPageHeader, kField, "CUST_NO", "", 18.3, 41.8, 39.2, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel3", kPageHeader, kLabel, "วันที่", "", 136.5, 42.1, 8.2, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText3", kPageHeader, kField, "INV_DATE", "", 165.4, 41.5, 34.4, 7.1, "CordiaUPC 14", kCenter},
    {"QRLabel4", kPageHeader, kLabel, "ชื่อบัญชี", "", 2.9, 47.1, 11.9, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText8", kPageHeader, kField, "CUST_NAME", "", 18.3, 47.1, 115.3, 6.3, "EucrosiaUPC 14 rows 2 wrap 12", kLeft},
    {"QRLabel2", kPageHeader, kLabel, "เลขที่", "", 136.5, 47.1, 22.8, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel57", kPageHeader, kRunTime, "", "", 164.8, 47.4, 36.0, 7.1, "CordiaUPC 14", kCenter},
    {"QRLabel5", kPageHeader, kLabel, "ที่อยู่", "", 3.2, 53.2, 6.9, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel13", kPageHeader, kRunTime, "", "", 17.7, 53.2, 115.9, 6.3, "EucrosiaUPC 14 rows 2 wrap 12", kLeft},
    {"QRLabel17", kPageHeader, kLabel, "พนักงานขาย", "", 136.8, 52.9, 18.0, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText14", kPageHeader, kField, "SALE_NO", "", 165.1, 53.2, 36.2, 7.1, "CordiaUPC 14", kCenter},
    {"QRLabel18", kPageHeader, kRunTime, "", "", 17.7, 59.3, 115.9, 6.3, "EucrosiaUPC 14 wrap 12", kLeft},
    {"QRLabel15", kPageHeader, kLabel, "กำหนดชำระเงิน", "", 136.5, 58.7, 30.2, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText11", kPageHeader, kField, "CUST_CRE", "", 174.4, 59.0, 17.5, 7.1, "CordiaUPC 14", kCenter},
    {"QRLabel14", kPageHeader, kLabel, "อ้างถึง", "", 2.6, 64.8, 10.3, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText10", kPageHeader, kField, "REF_ORDER", "", 18.0, 64.8, 70.6, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel16", kPageHeader, kLabel, "วันครบกำหนด", "", 136.5, 64.8, 22.5, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRDBText12", kPageHeader, kField, "DUE_DATE", "", 171.2, 65.4, 25.1, 7.1, "CordiaUPC 14", kCenter},
    {"QRShape4", kPageHeader, kRectangle, "", "", 1.6, 77.8, 202.4, 12.4, "", kLeft},
    {"QRLabel9", kPageHeader, kLabel, "รายการ", "", 35.7, 80.4, 67.7, 6.6, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel7", kPageHeader, kLabel, "รหัสสินค้า", "", 10.1, 80.7, 14.8, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel8", kPageHeader, kLabel, "จำนวน", "", 112.7, 80.7, 14.0, 6.6, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel37", kPageHeader, kLabel, "หน่วย", "", 131.5, 80.7, 14.0, 6.6, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel10", kPageHeader, kLabel, "ราคา/หน่วย", "", 146.8, 80.7, 21.4, 6.6, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel11", kPageHeader, kLabel, "ลด%", "", 170.1, 80.7, 7.9, 6.6, "EucrosiaUPC 14 bold", kCenter},
    {"QRLabel12", kPageHeader, kLabel, "จำนวนเงิน", "", 183.9, 80.7, 18.5, 6.6, "EucrosiaUPC 14 bold", kRight},
    {"QRDBText1", kDetail, kField, "PRO_NO", "", 1.1, 0.0, 30.7, 6.3, "EucrosiaUPC 14", kCenter},
    {"QRDBText2", kDetail, kField, "PRO_NAME", "", 32.3, 0.0, 77.8, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRDBText5", kDetail, kField, "PRO_QTY", "###,###,##0.00", 110.6, 0.0, 18.3, 7.1, "CordiaUPC 14", kCenter},
    {"QRDBText16", kDetail, kField, "PRO_UNIT", "", 130.2, 0.0, 16.9, 6.3, "EucrosiaUPC 14", kCenter},
    {"QRDBText4", kDetail, kField, "UNIT_PRICE", "##,###,##0.00", 148.2, 0.0, 19.6, 7.1, "CordiaUPC 14", kRight},
    {"QRDBText6", kDetail, kField, "DISCOUNT", "", 170.4, 0.0, 7.4, 7.1, "CordiaUPC 14", kCenter},
    {"QRDBText7", kDetail, kField, "PRICE", "###,###,##0.00", 180.4, 0.0, 21.7, 7.1, "CordiaUPC 14", kRight},
    {"QRLabel40", kDetail, kRunTime, "", "", 32.3, 5.8, 77.5, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRLabel41", kDetail, kRunTime, "", "", 32.3, 11.6, 77.5, 6.3, "EucrosiaUPC 14", kLeft},
    {"QRShape7", kPageFooter, kHorLine, "", "", 1.6, 0.3, 201.9, 4.5, "", kLeft},
    {"QRLabel48", kPageFooter, kLabel, "** ได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว", "", 3.7, 5.6, 68.8, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel28", kPageFooter, kLabel, "รวมเงิน ", "", 160.3, 5.8, 13.2, 7.1, "EucrosiaUPC 16 bold", kRight},
    {"QRLabel56", kPageFooter, kRunTime, "", "", 177.0, 6.3, 25.7, 7.1, "CordiaUPC 14", kRight},
    {"QRLabel32", kPageFooter, kLabel, "ชำระเงินโดย", "", 3.7, 12.2, 19.1, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel35", kPageFooter, kLabel, "( ในกรณีชำระด้วยเช็ค โปรดสั่งจ่ายและขีดคร่อมในนาม บริษัทฯ เท่านั้น )", "", 24.9, 12.4, 98.2, 6.6, "EucrosiaUPC 14", kLeft},
    {"QRDBText15", kPageFooter, kField, "CUST_DISC", "", 129.4, 14.3, 7.7, 7.1, "CordiaUPC 14", kCenter, true},
    {"QRLabel36", kPageFooter, kLabel, "%", "", 137.6, 14.0, 3.2, 6.3, "EucrosiaUPC 14", kLeft, true},
    {"QRLabel31", kPageFooter, kLabel, "ส่วนลด", "", 161.7, 13.8, 11.9, 7.1, "EucrosiaUPC 16 bold", kRight},
    {"QRLabel55", kPageFooter, kRunTime, "", "", 181.2, 14.3, 21.4, 7.1, "CordiaUPC 14", kRight},
    {"QRLabel33", kPageFooter, kLabel, "(  ) เงินสด", "", 3.2, 18.5, 16.7, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel38", kPageFooter, kLabel, "ราคาหลังหักส่วนลด", "", 138.4, 21.7, 35.2, 7.1, "EucrosiaUPC 16 bold", kRight},
    {"QRLabel59", kPageFooter, kRunTime, "", "", 177.0, 22.2, 25.7, 7.1, "CordiaUPC 14", kRight},
    {"QRLabel39", kPageFooter, kLabel, "(  ) บัตรเครดิต  ...............................................................................................................", "", 3.2, 24.6, 114.3, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel29", kPageFooter, kLabel, "ภาษี", "", 145.3, 29.6, 20.1, 6.6, "EucrosiaUPC 14 bold", kRight},
    {"QRDBText13", kPageFooter, kField, "TAX_RATE", "", 167.2, 29.9, 6.6, 7.1, "CordiaUPC 14", kCenter},
    {"QRLabel26", kPageFooter, kLabel, "%", "", 174.9, 29.9, 3.4, 6.6, "EucrosiaUPC 14 bold", kLeft, true},
    {"QRLabel54", kPageFooter, kRunTime, "", "", 179.4, 30.2, 23.3, 7.1, "CordiaUPC 14", kRight},
    {"QRLabel34", kPageFooter, kLabel, "(  ) เช็คธนาคาร ......................... สาขา .................. เลขที่ ................ ลงวันที่ ................", "", 3.2, 30.7, 116.9, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRShape6", kPageFooter, kRectangle, "", "", 1.6, 39.2, 201.9, 9.5, "", kLeft},
    {"QRLabel23", kPageFooter, kRunTime, "", "", 7.7, 40.7, 137.1, 6.3, "EucrosiaUPC 14 italic", kLeft},
    {"QRLabel19", kPageFooter, kLabel, "รวมเงินทั้งสิ้น", "", 150.3, 40.7, 22.2, 7.1, "EucrosiaUPC 16 bold", kLeft},
    {"QRLabel53", kPageFooter, kRunTime, "", "", 177.0, 41.0, 25.7, 7.1, "CordiaUPC 14", kRight},
    {"QRLabel25", kPageFooter, kLabel, "ผู้รับของ", "", 20.4, 53.7, 13.8, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel44", kPageFooter, kLabel, "ผู้ส่งของ", "", 70.9, 53.7, 12.2, 7.1, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel24", kPageFooter, kLabel, "ผู้รับเงิน", "", 122.5, 54.0, 12.7, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRLabel58", kPageFooter, kLabel, "ผู้จัดการ", "", 174.1, 54.0, 12.7, 6.6, "EucrosiaUPC 14 bold", kLeft},
    {"QRShape5", kPageFooter, kHorLine, "", "", 5.3, 70.1, 42.3, 6.3, "", kLeft},
    {"QRShape11", kPageFooter, kHorLine, "", "", 55.6, 70.4, 42.1, 6.3, "", kLeft},
    {"QRShape15", kPageFooter, kHorLine, "", "", 107.2, 70.4, 42.1, 6.3, "", kLeft},
    {"QRShape2", kPageFooter, kHorLine, "", "", 158.5, 70.4, 42.1, 6.3, "", kLeft},
      // A tax invoice's buyer tax number, under the party address, ending at the box's middle.
      {"BuyerTaxLine", kPageHeader, kRunTime, "", "", 70.0, 64.8, 63.0, 6.3, "EucrosiaUPC 12", kRight},
  };
}
// clang-format on

TPrnDO8::TPrnDO8(std::vector<TElementRow> rows, std::string_view alias)
    : TDocumentLayout(alias), rows_(std::move(rows)) {
  // The bands come before AddElementRows because each row names the band it goes into. Header and
  // footer take 91.0 + 81.8 = 172.8 mm of Letter's 279.4, which leaves at most 106.6 mm for the
  // sale's lines, less the margins.
  Page.SetPaper("Letter");
  Page.SetValue(TPageValue::kRightMargin, 5.08);
  AddBand(TBandKind::kPageHeader, 91.0, BandName(TBandKind::kPageHeader));
  TReportBand& detail = AddBand(TBandKind::kDetail, 18.3, BandName(TBandKind::kDetail));
  AddBand(TBandKind::kPageFooter, 81.8, BandName(TBandKind::kPageFooter));
  AddElementRows(*this, rows_);
  // The handler holds this object's address, so the layout must stay where it is while the band
  // can still print. The bool argument is ignored, so the handler never changes it.
  detail.BeforePrint = [this](TReportBand& band, bool&) { QRBand2BeforePrint(band); };

  // Ties each role to an element of the table. A derived layout that drops or reuses one of these
  // rows has to clear or change its name here as well, after this constructor has run.
  Names.CompanyName = "QRLabel20";
  Names.CompanyAddress = "QRLabel21";
  Names.CompanyContact = "QRLabel22";
  Names.CompanyTaxLine = "QRLabel30";
  Names.PartyAddress1 = "QRLabel13";
  Names.PartyAddress2 = "QRLabel18";
  Names.DocDate = "QRDBText3";
  Names.DueDate = "QRDBText12";
  Names.Total = "QRLabel56";
  Names.Vat = "QRLabel54";
  Names.BillDiscount = "QRLabel55";
  Names.AfterDiscount = "QRLabel59";
  Names.GrandTotal = "QRLabel53";
  Names.Words = "QRLabel23";
  Names.Balance = "QRLabel99";
  Names.Reference = "QRLabel95";
  Names.BalanceCaption = "QRLabel42";
  // Copies the name's present value, so it must follow the assignment of CompanyName. The logo
  // ends at 3.4 + 15.9 = 19.3 mm and the company name starts at 22.2 beside it; 2.6 is the left
  // edge of the company lines below.
  LogoMoves = {Names.CompanyName};
  LogoOffsetMm = 22.2;
  NoLogoOffsetMm = 2.6;
}

// The order matters: the title rows show groups that the form mode may have to hide again. On a
// tax invoice they show the percent sign, and form mode "0" then takes it away.
void TPrnDO8::ApplyTitles() {
  ApplyTitleRows(*this, kTitleColumns, kTitleRows, DocKind(), PrintKindOf());
  ApplyFormMode();
}

// LINE1 is compared as text, so any value other than "0" or "1", an empty one included, leaves
// what the title rows decided, unless the print kind is 0.
void TPrnDO8::ApplyFormMode() {
  const QString form = Text(*queryOf, "LINE1");
  if (form == "0") {
    // The fixed frames and captions go and the values stay, for paper that already has the form
    // printed on it. Titles and company lines are still shown, as they depend on the document and
    // the seller.
    ShowElements(
        *this,
        JoinNameLists({&kFrames, &kFieldCaptions, &kHeadings, &kTotalCaptions, &kSignatureLines}),
        false);
    // The percent sign is in none of the lists, because form mode "1" would then show it on kind 1
    // too, where the title row has hidden both it and the rate.
    ShowElements(*this, {"QRLabel26"}, false);
    ShowElements(*this, JoinNameLists({&kTitles, &kCompany}), true);
  } else if (form == "1") {
    // The signature lines are left out on purpose, so that they keep the state from the title row.
    // Showing them would draw the money receiver's line on print kind 1 without its caption.
    ShowElements(*this,
                 JoinNameLists(
                     {&kFrames, &kFieldCaptions, &kHeadings, &kTotalCaptions, &kTitles, &kCompany}),
                 true);
    ShowElements(*this, {"QRLabel18"}, true);
  }
  // Runs last so that it wins over either form mode: with LINE1 "1" and print kind 0, the frames
  // and captions just shown are hidden again.
  if (PrintKindOf() == 0) {
    ShowElements(*this,
                 JoinNameLists({&kFrames, &kFieldCaptions, &kTitles, &kHeadings, &kTotalCaptions,
                                &kSignatureLines}),
                 false);
    // Needed for a LINE1 that is neither "0" nor "1", where no branch above has shown the company
    // lines.
    ShowElements(*this, kCompany, true);
  }
}

// One long text is enough to move the whole group, since the rows depend on each other's height.
// rows_ supplies the designed places for when both texts fit on one row, so those rows must stay
// unchanged after construction.
void TPrnDO8::PlacePartyRows() {
  PlaceMovedRows(*this, rows_, kLongParty,
                 TextNeedsRows(*this, "QRDBText8") || TextNeedsRows(*this, "QRLabel13"));
}

void TPrnDO8::AfterFill() {
  // The header fields come first because PlacePartyRows measures the texts; measured earlier, the
  // buyer's name would not yet be the one to print.
  FillHeaderFields(*this, rows_, *Query1);
  PlacePartyRows();
  const int kind = DocKind();
  const TDocumentTotals& t = Totals();
  // Kinds 0, 2 and 4 print the tax even when it is zero; other kinds get an empty text instead of
  // an amount.
  SetText(*this, Names.Vat, kind == 2 || kind == 4 || kind == 0 ? MoneyText(t.Tax) : QString());
  // A zero or negative discount leaves the place empty rather than printing 0.00.
  SetText(*this, Names.BillDiscount, t.BillDiscount > 0 ? MoneyText(t.BillDiscount) : QString());
}

// Reads the current record of Query2, so it must run once for each line, before the band is laid
// out. Both elements are reused from line to line, so each branch sets the height and both Enabled
// flags; otherwise a short line would inherit the state of a longer one before it.
void TPrnDO8::QRBand2BeforePrint(TReportBand& band) {
  const QString attrib = Text(*Query2, "ATTRIB");
  const QString attrib2 = Text(*Query2, "ATTRIB2");
  TReportElement* first = band.Find("QRLabel40");
  TReportElement* second = band.Find("QRLabel41");
  if (first == nullptr || second == nullptr) return;
  first->Caption = attrib;
  second->Caption = attrib2;
  // ATTRIB2 is tested first: when it alone is filled, the first line stays blank and the second
  // keeps its place at 11.6 mm, ending at 17.9 inside the 18.3.
  if (!attrib2.isEmpty()) {
    band.Height = 18.3;  // both description lines
    first->Enabled = second->Enabled = true;
  } else if (!attrib.isEmpty()) {
    // The first description line ends at 5.8 + 6.3 = 12.1 mm, so 13.5 holds it and cuts off the
    // space of the second.
    band.Height = 13.5;
    first->Enabled = true;
    second->Enabled = false;
  } else {
    band.Height = 6.6;
    first->Enabled = second->Enabled = false;
  }
}

}  // namespace sdb::app
