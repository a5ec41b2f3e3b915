#include "app/printing/prn_do4s.h"

#include <algorithm>

#include "app/platform/money.h"
#include "app/platform/report/report_engine.h"

namespace sdb::app {
namespace {

// The party box's rows (between the rules at 20.1 and 34.7 mm, left of the divider at 151.0),
// in four arrangements: as designed (name, address); with the buyer's tax number between them on
// three tighter rows; with a name too long for its row at 14 points, which takes one or two rows
// of 11 points (3.5 mm apart); and with both,
// the tax number and the address then at 10 points.  The name and the buyer's tax number stay
// whole, as a tax invoice must carry them, and nothing reaches the rules.
struct TPartyRow {
  const char* name;
  // By arrangement: designed, tax number, two-row name, two-row name and tax number; a top of 0
  // leaves the element where it is.
  double top[4];
  double size[4];  // points; 0 leaves the font as it is
};
constexpr TPartyRow kPartyRows[] = {
    {"QRLabel4", {21.2, 20.0, 20.4, 20.2}, {}},
    {"QRDBText8", {21.2, 20.0, 20.4, 20.2}, {}},
    {"BuyerTaxLine", {0, 24.6, 0, 27.0}, {12, 12, 12, 10}},
    {"QRLabel5", {27.3, 28.6, 28.4, 30.2}, {14, 14, 14, 10}},
    {"QRLabel13", {27.8, 29.1, 28.4, 30.2}, {12, 12, 12, 10}},
};
// Two name rows: 3.5 mm apart, or 3.4 above the tax number.
constexpr double kNameRowsHeight[4] = {6.3, 6.3, 7.0, 6.8};

// An address too long for its one row (the member register holds up to three lines of 80 and
// a postcode) takes two rows, or three, under the rows above it, by arrangement: where the
// address block starts, the largest size it may take, and where a name on two rows and the tax
// number then stand (made smaller with it, the name at most `name_size`).  The block's box ends
// 1 mm above the rule at 34.7 mm (its last row's descenders reach below the box); its size is the
// largest of the ladder whose rows hold the whole address and fit there.
struct TLongAddress {
  double top;  // the caption's and the first row's top
  double largest;
  double name_top, name_height, name_size;  // a name on two rows (arrangements 2 and 3)
  double tax_top, tax_size;                 // the tax number (arrangements 1 and 3)
};
constexpr TLongAddress kLongAddress[4] = {
    {27.2, 10, 0, 0, 0, 0, 0},
    {27.4, 9.5, 0, 0, 0, 24.3, 10},
    {27.1, 9.5, 20.6, 6.4, 10, 0, 0},
    {28.5, 9, 20.2, 5.8, 9, 25.6, 9},
};
constexpr double kAddressBottom = 33.7;
// Millimetres from one row's top to the next at a size of the Thai family, in points.
constexpr double kRowPitchPerPoint = 0.34;
constexpr double kSmallestAddressSize = 7.5;

const std::vector<std::string> kLines = {"QRShape10", "QRShape1", "QRShape3",  "QRShape8",
                                         "QRShape9",  "QRShape6", "QRShape15", "QRShape5"};
const std::vector<std::string> kCaptions = {"QRLabel2", "QRLabel3",  "QRLabel4",
                                            "QRLabel5", "QRLabel15", "QRLabel16"};
const std::vector<std::string> kHeadings = {"QRLabel7",  "QRLabel9",  "QRLabel8", "QRLabel6",
                                            "QRLabel10", "QRLabel11", "QRLabel12"};
const std::vector<std::string> kTotalCaptions = {"QRLabel28", "QRLabel31", "QRLabel14", "QRLabel29",
                                                 "QRLabel19"};
const std::vector<std::string> kCompany = {"QRLabel20", "QRLabel21", "QRLabel18"};
const std::vector<std::string> kSignatureCaptions = {"QRLabel24", "QRLabel25"};

// Title, VAT caption, party caption, the two signature captions.
const TTitleColumns kTitleColumns = {
    {"QRLabel1"}, {"QRLabel29"}, {"QRLabel4"}, {"QRLabel24"}, {"QRLabel25"}};
const std::vector<TTitleRow> kTitleRows = {
    {1, 1, {{"ใบจำหน่ายสินค้า"}, {""}, {"ชื่อลูกค้า"}, {"ผู้ส่งของ"}, {"ผู้รับของ"}}},
    {1, 2, {{"ใบเสร็จ"}, {""}, {"ชื่อลูกค้า"}, {"ผู้รับเงิน"}, {"ผู้รับของ"}}},
    {2, 1, {{"ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, {"ภาษี [VAT]"}, {"ชื่อลูกค้า"}, {"ผู้ส่งของ"}, {"ผู้รับของ"}}},
    {2, 2, {{"ใบเสร็จ/ใบกำกับภาษี"}, {"ภาษี [VAT]"}, {"ชื่อลูกค้า"}, {"ผู้รับเงิน"}, {"ผู้รับของ"}}},
    {2, 0, {{""}, {"ภาษี [VAT]"}, {"ชื่อลูกค้า"}, {}, {}}},
    {3, -1, {{"ใบสั่งซื้อ"}, {""}, {"ผู้ขาย"}, {}, {}}},
    {4, -1, {{"ใบสั่งซื้อ"}, {"ภาษี [VAT]"}, {"ผู้ขาย"}, {}, {}}},
};

}  // namespace

std::vector<TElementRow> PrnDO4sRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel20", kPageHeader, kRunTime, "", "", 16.7, 0.5, 142.6, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel1", kPageHeader, kLabel, "ใบส่งของชั่วคราว", "", 160.1, 0.5, 41.5, 6.6,
       "EucrosiaUPC 14 bold italic", kRight},
      {"QRImage1", kPageHeader, kImage, "", "", 3.2, 2.6, 11.6, 11.6, "", kLeft},
      {"QRLabel21", kPageHeader, kRunTime, "", "", 16.7, 6.1, 144.5, 5.3, "EucrosiaUPC 12", kLeft},
      {"QRLabel2", kPageHeader, kLabel, "เลขที่", "", 161.7, 7.9, 9.5, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRLabel57", kPageHeader, kRunTime, "", "", 171.4, 7.9, 30.4, 7.1, "CordiaUPC 14", kRight},
      {"QRLabel18", kPageHeader, kRunTime, "", "", 16.7, 10.8, 144.5, 5.3, "EucrosiaUPC 12", kLeft},
      {"QRDBText3", kPageHeader, kField, "INV_DATE", "", 169.1, 14.3, 32.5, 7.1, "CordiaUPC 14",
       kRight},
      {"QRLabel30", kPageHeader, kRunTime, "", "", 2.9, 15.3, 110.1, 5.3, "EucrosiaUPC 12", kLeft},
      {"QRLabel95", kPageHeader, kRunTime, "", "", 114.0, 14.8, 46.3, 6.1, "CordiaUPC 12", kLeft},
      {"QRLabel3", kPageHeader, kLabel, "วันที่", "", 163.0, 14.6, 8.2, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRShape10", kPageHeader, kHorLine, "", "", 2.1, 18.8, 201.9, 2.6, "", kLeft},
      {"QRShape3", kPageHeader, kVertLine, "", "", 150.0, 20.1, 1.9, 14.6, "", kLeft},
      {"QRLabel4", kPageHeader, kLabel, "ชื่อลูกค้า", "", 2.6, 21.2, 12.7, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRDBText8", kPageHeader, kField, "CUST_NAME", "", 16.4, 21.2, 133.3, 6.3,
       "EucrosiaUPC 14 rows 2 wrap 11", kLeft},
      {"QRLabel15", kPageHeader, kLabel, "กำหนดชำระเงิน", "", 152.9, 21.2, 25.4, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRDBText11", kPageHeader, kField, "CUST_CRE", "", 183.9, 21.2, 17.5, 6.3, "EucrosiaUPC 14",
       kCenter},
      {"QRLabel5", kPageHeader, kLabel, "ที่อยู่", "", 2.9, 27.3, 6.9, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel16", kPageHeader, kLabel, "วันครบกำหนด", "", 152.9, 27.3, 22.5, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRDBText12", kPageHeader, kField, "DUE_DATE", "", 178.3, 27.3, 23.0, 7.1, "CordiaUPC 14",
       kRight},
      {"QRLabel13", kPageHeader, kRunTime, "", "", 11.4, 27.8, 138.3, 5.3, "EucrosiaUPC 12 wrap 10",
       kLeft},
      {"BuyerTaxLine", kPageHeader, kRunTime, "", "", 11.4, 24.6, 138.3, 5.0, "EucrosiaUPC 12",
       kLeft},
      {"QRShape1", kPageHeader, kHorLine, "", "", 2.1, 33.6, 201.9, 2.1, "", kLeft},
      {"QRLabel7", kPageHeader, kLabel, "ลำดับ", "", 5.0, 35.5, 8.7, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel9", kPageHeader, kLabel, "รายการ", "", 25.4, 35.2, 67.7, 6.6, "EucrosiaUPC 14 bold",
       kCenter},
      {"QRLabel8", kPageHeader, kLabel, "จำนวน", "", 107.4, 35.5, 14.0, 6.6, "EucrosiaUPC 14 bold",
       kCenter},
      {"QRLabel6", kPageHeader, kLabel, "หน่วย", "", 128.1, 35.5, 14.0, 6.6, "EucrosiaUPC 14 bold",
       kCenter},
      {"QRLabel10", kPageHeader, kLabel, "ราคา/หน่วย", "", 145.5, 35.5, 18.5, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRLabel11", kPageHeader, kLabel, "ลด %", "", 166.7, 35.5, 9.0, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel12", kPageHeader, kLabel, "จำนวนเงิน", "", 182.3, 35.5, 18.5, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRShape9", kPageHeader, kHorLine, "", "", 2.4, 41.8, 201.6, 0.3, "", kLeft},
      {"QRSysData1", kDetail, kDetailNo, "", "", 4.2, -0.3, 9.5, 6.3, "EucrosiaUPC 14", kCenter},
      {"QRLabel17", kDetail, kRunTime, "", "", 16.1, -0.3, 87.0, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRDBText5", kDetail, kField, "PRO_QTY", "###,###,##0.00", 104.5, -0.3, 19.3, 7.1,
       "CordiaUPC 14", kCenter},
      {"QRDBText1", kDetail, kField, "PRO_UNIT", "", 125.9, -0.3, 17.7, 6.3, "EucrosiaUPC 14",
       kCenter},
      {"QRDBText4", kDetail, kField, "UNIT_PRICE", "##,###,##0.00", 144.7, -0.3, 19.6, 6.3,
       "EucrosiaUPC 14", kRight},
      {"QRDBText6", kDetail, kField, "DISCOUNT", "", 165.6, -0.3, 10.8, 7.1, "CordiaUPC 14",
       kCenter},
      {"QRDBText7", kDetail, kField, "PRICE", "###,###,##0.00", 177.0, -0.3, 23.3, 7.1,
       "CordiaUPC 14", kRight},
      {"QRShape6", kPageFooter, kHorLine, "", "", 2.4, 0.0, 201.3, 1.6, "", kLeft},
      {"QRLabel28", kPageFooter, kLabel, "รวม", "", 4.0, 1.3, 6.3, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel56", kPageFooter, kRunTime, "", "", 11.4, 1.3, 20.6, 7.1, "CordiaUPC 14", kLeft},
      {"QRLabel31", kPageFooter, kLabel, "ส่วนลด", "", 37.3, 1.3, 10.8, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel55", kPageFooter, kRunTime, "", "", 49.7, 1.3, 22.5, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRLabel14", kPageFooter, kLabel, "ราคาสุทธิ", "", 76.7, 1.3, 14.3, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel34", kPageFooter, kRunTime, "", "", 92.3, 1.3, 22.8, 7.1, "CordiaUPC 14", kLeft},
      {"QRDBText13", kPageFooter, kField, "TAX_RATE", "", 124.6, 1.3, 6.3, 7.1, "CordiaUPC 14",
       kRight},
      {"QRLabel26", kPageFooter, kLabel, "%", "", 131.8, 1.3, 3.4, 6.6, "EucrosiaUPC 14 bold",
       kLeft, true},
      {"QRLabel54", kPageFooter, kRunTime, "", "", 138.4, 1.3, 20.4, 7.1, "CordiaUPC 14", kLeft},
      {"QRLabel53", kPageFooter, kRunTime, "", "", 177.3, 1.3, 23.5, 7.1, "CordiaUPC 14", kRight},
      {"QRLabel29", kPageFooter, kLabel, "ภาษี", "", 116.4, 1.6, 7.4, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRLabel19", kPageFooter, kLabel, "รวมทั้งสิ้น", "", 161.1, 1.6, 15.1, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRShape8", kPageFooter, kHorLine, "", "", 2.1, 6.9, 201.6, 1.3, "", kLeft},
      {"QRLabel23", kPageFooter, kRunTime, "", "", 2.6, 8.5, 201.1, 5.3, "EucrosiaUPC 12", kLeft},
      {"QRDBText15", kPageFooter, kField, "CUST_DISC", "", 89.7, 11.9, 7.9, 7.1, "CordiaUPC 14",
       kRight, true},
      {"QRLabel36", kPageFooter, kLabel, "%", "", 102.4, 11.9, 3.2, 6.3, "EucrosiaUPC 14", kLeft,
       true},
      {"QRLabel24", kPageFooter, kLabel, "ผู้รับเงิน", "", 117.5, 13.0, 12.7, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel25", kPageFooter, kLabel, "ผู้รับของ", "", 162.5, 12.7, 13.8, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel22", kPageFooter, kLabel, "จำนวนเงินคงเหลือ", "", 2.4, 13.8, 22.8, 5.3,
       "EucrosiaUPC 12", kLeft},
      {"QRLabel99", kPageFooter, kRunTime, "", "", 25.4, 13.8, 22.0, 6.1, "CordiaUPC 12", kLeft},
      {"QRShape15", kPageFooter, kHorLine, "", "", 132.6, 15.1, 24.1, 4.5, "", kLeft},
      {"QRShape5", kPageFooter, kHorLine, "", "", 178.1, 14.8, 25.7, 4.5, "", kLeft},
  };
}

TPrnDO4s::TPrnDO4s(std::vector<TElementRow> rows) : rows_(std::move(rows)) {
  HalfPage = true;
  Page.SetSizeMm(215.9, 139.7);
  Page.SetValue(TPageValue::kRightMargin, 5.08);
  AddBand(TBandKind::kPageHeader, 42.6, BandName(TBandKind::kPageHeader));
  TReportBand& detail = AddBand(TBandKind::kDetail, 5.6, BandName(TBandKind::kDetail));
  AddBand(TBandKind::kPageFooter, 23.5, BandName(TBandKind::kPageFooter));
  AddElementRows(*this, rows_);
  // Each line: its name and first description, the band as designed.
  detail.BeforePrint = [this](TReportBand& band, bool&) {
    if (TReportElement* e = band.Find("QRLabel17"))
      e->Caption = Text(*Query2, "PRO_NAME") + " " + Text(*Query2, "ATTRIB");
  };

  Names.CompanyName = "QRLabel20";
  Names.CompanyAddress = "QRLabel21";
  Names.CompanyContact = "QRLabel18";
  Names.CompanyTaxLine = "QRLabel30";
  Names.PartyAddress1 = "QRLabel13";
  Names.PartyAddress2 = "";
  Names.DocDate = "QRDBText3";
  Names.DueDate = "QRDBText12";
  Names.Total = "QRLabel56";
  Names.Vat = "QRLabel54";
  Names.BillDiscount = "QRLabel55";
  Names.AfterDiscount = "QRLabel34";
  Names.GrandTotal = "QRLabel53";
  Names.Words = "QRLabel23";
  Names.Balance = "QRLabel99";
  Names.Reference = "QRLabel95";
  Names.BalanceCaption = "QRLabel22";
  // The buyer's tax number has a row of its own inside the party box, under the name.
  Names.BuyerTaxLine = "BuyerTaxLine";
  LogoMoves = kCompany;
  LogoOffsetMm = 16.7;
  NoLogoOffsetMm = 2.9;
}

void TPrnDO4s::ApplyTitles() {
  ApplyTitleRows(*this, kTitleColumns, kTitleRows, DocKind(), PrintKindOf());
  const std::vector<std::string> form =
      JoinNameLists({&kLines, &kCaptions, &kHeadings, &kTotalCaptions});
  const std::vector<std::string> always = JoinNameLists({&kCompany, &kSignatureCaptions});
  const QString line1 = Text(*queryOf, "LINE1");
  if (line1 == "0") {
    ShowElements(*this, form, false);
    ShowElements(*this, always, true);
    ShowElements(*this, {"QRLabel1"}, true);
  } else if (line1 == "1") {
    ShowElements(*this, form, true);
    ShowElements(*this, always, true);
    ShowElements(*this, {"QRLabel1"}, true);
  }
  if (PrintKindOf() == 0) {
    ShowElements(*this, form, false);
    ShowElements(*this, JoinNameLists({&kSignatureCaptions}), false);
    ShowElements(*this, {"QRLabel1", "QRLabel26"}, false);
    ShowElements(*this, kCompany, true);
  }
}

void TPrnDO4s::AfterFill() {
  FillHeaderFields(*this, rows_, *Query1);
  const int kind = DocKind();
  const int print_kind = PrintKindOf();
  const bool captions = (print_kind == 1 || print_kind == 2) && Text(*queryOf, "LINE1") != "0";
  const TDocumentTotals& t = Totals();

  // The VAT part.
  if (kind == 2 || kind == 4) {
    SetText(*this, "QRLabel54", MoneyText(t.Tax));
    ShowElements(*this, {"QRDBText13"}, true);
    ShowElements(*this, {"QRLabel29", "QRLabel26"}, captions);
  } else {
    SetText(*this, "QRLabel54", QString());
    ShowElements(*this, {"QRLabel29", "QRDBText13", "QRLabel26"}, false);
  }

  // The discount part, by the member's discount or a bill discount.
  double flag = Float(*Query1, "CUST_DISC");
  if (Float(*Query1, "DISCOUNT") > 0) flag = 1;
  if (flag > 0) {
    SetText(*this, "QRLabel55", MoneyText(t.BillDiscount));
    ShowElements(*this, {"QRLabel31"}, captions);
  } else {
    SetText(*this, "QRLabel55", QString());
    ShowElements(*this, {"QRLabel31"}, false);
  }
  ShowElements(*this, {"QRLabel14", "QRLabel34", "QRDBText15"}, false);

  // The contact line starts with its telephone, without a leading blank.
  if (TReportElement* contact = Element("QRLabel18")) {
    if (contact->Caption.startsWith(" Tel. ")) contact->Caption.remove(0, 1);
  }
  // One party address line.
  QString address;
  for (const char* field : {"CUST_ADD1", "CUST_ADD2", "CUST_ADD4", "CUST_ZIP"}) {
    const QString part = Text(*Query3, field).trimmed();
    if (!part.isEmpty()) address += " " + part;
  }
  SetText(*this, "QRLabel13", address.trimmed());
  PlacePartyRows();
}

void TPrnDO4s::PlacePartyRows() {
  const TReportElement* tax = Element("BuyerTaxLine");
  const bool buyer = tax != nullptr && tax->Enabled && !tax->Caption.isEmpty();
  TReportElement* name = Element("QRDBText8");
  const bool smaller = name != nullptr && ReportTextRows(name->Caption, *name).Reduced;
  const int arrangement = (smaller ? 2 : 0) + (buyer ? 1 : 0);
  if (name != nullptr) name->Height = kNameRowsHeight[arrangement];
  for (const TPartyRow& row : kPartyRows) {
    TReportElement* e = Element(row.name);
    if (e == nullptr) continue;
    if (row.top[arrangement] > 0) e->Top = row.top[arrangement];
    if (row.size[arrangement] > 0) e->Font.Size = row.size[arrangement];
  }
  TReportElement* address = Element("QRLabel13");
  if (address != nullptr && !ReportTextRows(address->Caption, *address).Whole)
    PlaceLongAddress(arrangement, *address);
}

void TPrnDO4s::PlaceLongAddress(int arrangement, TReportElement& address) {
  const TLongAddress& at = kLongAddress[arrangement];
  // The first size of the ladder, half a point at a time, at which as many rows as fit above
  // the rule (at least two, at most three) hold the whole address.
  for (double size = at.largest;; size -= 0.5) {
    const double pitch = size * kRowPitchPerPoint;
    address.MaxRows = std::clamp(static_cast<int>((kAddressBottom - at.top) / pitch), 1, 3);
    address.WrapSize = size;
    address.Font.Size = size;
    address.Height = address.MaxRows * pitch;
    if (size <= kSmallestAddressSize) break;
    if (address.MaxRows >= 2 && ReportTextRows(address.Caption, address).Whole) break;
  }
  address.Top = at.top;
  if (TReportElement* caption = Element("QRLabel5")) {
    caption->Top = at.top;
    caption->Font.Size = std::min(caption->Font.Size, at.largest + 2);
  }
  if (TReportElement* name = Element("QRDBText8"); name != nullptr && at.name_height > 0) {
    name->Top = at.name_top;
    name->Height = at.name_height;
    name->WrapSize = at.name_size;
    if (TReportElement* caption = Element("QRLabel4")) caption->Top = at.name_top;
  }
  if (TReportElement* tax = Element("BuyerTaxLine"); tax != nullptr && at.tax_top > 0) {
    tax->Top = at.tax_top;
    tax->Font.Size = at.tax_size;
  }
}

}  // namespace sdb::app
