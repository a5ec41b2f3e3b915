#include "app/printing/prn_do2.h"

#include <functional>

#include "app/platform/money.h"

namespace sdb::app {
namespace {

const std::vector<std::string> kRectangles = {"QRShape10", "QRShape8", "QRShape1", "QRShape7",
                                              "QRShape14"};
const std::vector<std::string> kSignatureLines = {"QRShape15", "QRShape11", "QRShape5"};
const std::vector<std::string> kCaptions = {
    "QRLabel2",  "QRLabel3",  "QRLabel4",  "QRLabel31", "QRLabel5",  "QRLabel32", "QRLabel6",
    "QRLabel49", "QRLabel14", "QRLabel39", "QRLabel15", "QRLabel40", "QRLabel16", "QRLabel41",
    "QRLabel18", "QRLabel42", "QRLabel50", "QRLabel51", "QRLabel17", "QRLabel43"};
const std::vector<std::string> kHeadings = {
    "QRLabel7",  "QRLabel8",  "QRLabel57", "QRLabel9",  "QRLabel10", "QRLabel11", "QRLabel12",
    "QRLabel33", "QRLabel34", "QRLabel58", "QRLabel35", "QRLabel36", "QRLabel37", "QRLabel38"};
const std::vector<std::string> kTotalCaptions = {"QRLabel28", "QRLabel52", "QRLabel59",
                                                 "QRLabel29", "QRLabel19"};
const std::vector<std::string> kTitles = {"QRLabel1", "QRLabel27"};
const std::vector<std::string> kCompany = {"QRLabel20", "QRLabel21", "QRLabel22"};
const std::vector<std::string> kPayment = {"QRLabel66", "QRLabel67", "QRLabel68", "QRLabel69",
                                           "QRLabel70"};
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
constexpr TVis S = TVis::kShow, H = TVis::kHide;
#define SIGNATURES {"ผู้ส่งของ"}, {"SENDER"}, {"ผู้รับเงิน"}, {"COLLECTION"}, {"ผู้รับของ"}, {"RECEIVER"}
const std::vector<TTitleRow> kTitleRows = {
    {1, 1, {{"ใบส่งของชั่วคราว"}, {"TEMP DELIVERY ORDER"}, {""}, {""}, {""}, {nullptr, H},
            {nullptr, S}, {nullptr, H}, {nullptr, S}, {nullptr, H}, SIGNATURES}},
    {1, 2, {{"ใบเสร็จรับเงิน"}, {"RECEIPT"}, {""}, {""}, {""}, {nullptr, H}, {nullptr, S},
            {nullptr, S}, {nullptr, S}, {nullptr, S}, SIGNATURES}},
    {2, 1, {{"ใบส่งสินค้าและใบกำกับภาษี"}, {"TAX INVOICE"}, {"อัตราภาษี"}, {"TAX RATE"},
            {"ภาษี  [ VAT ]"}, {nullptr, S}, {nullptr, S}, {nullptr, H}, {nullptr, S},
            {nullptr, H}, SIGNATURES}},
    {2, 2, {{"ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"RECEIPT/TAX INVOICE"}, {"อัตราภาษี"}, {"TAX RATE"},
            {"ภาษี  [ VAT ]"}, {nullptr, S}, {nullptr, S}, {nullptr, S}, {nullptr, S},
            {nullptr, S}, SIGNATURES}},
    {2, 0, {{""}, {""}, {"อัตราภาษี"}, {"TAX RATE"}, {"ภาษี  [ VAT ]"}, {nullptr, S}, {}, {}, {},
            {nullptr, H}, {""}, {""}, {""}, {""}, {""}, {""}}},
};
#undef SIGNATURES

std::vector<std::string> Join(std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> all;
  for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

QString Money(int64_t satang) {
  return QString::fromStdString(FormatSatang("##,###,##0.00", satang));
}

void Change(std::vector<TElementRow>& rows, const std::string& name,
            const std::function<void(TElementRow&)>& change) {
  for (TElementRow& row : rows) {
    if (name == row.name) change(row);
  }
}

}  // namespace

std::vector<TElementRow> PrnDO2Rows() {
  return {
    {"QRLabel1", 'H', "L", "ใบส่งของชั่วคราว", "", 62.2, 2.6, 82.8, 8.1, "EucrosiaUPC 18 bold", 'C'},
    {"QRLabel2", 'H', "L", "เลขที่", "", 152.4, 4.0, 8.2, 7.2, "EucrosiaUPC 16", 'L'},
    {"QRDBText1", 'H', "F", "INV_NO", "", 162.2, 4.8, 34.4, 6.3, "EucrosiaUPC 14", 'R'},
    {"QRImage1", 'H', "image", "", "", 10.6, 8.7, 15.9, 15.9, "", 'L'},
    {"QRLabel27", 'H', "R", "", "", 62.2, 10.8, 82.8, 5.4, "EucrosiaUPC 12", 'C'},
    {"QRLabel3", 'H', "L", "วันที่", "", 153.5, 11.6, 6.9, 7.2, "EucrosiaUPC 16", 'L'},
    {"QRDBText3", 'H', "F", "INV_DATE", "", 161.9, 12.2, 34.4, 6.3, "EucrosiaUPC 14", 'R'},
    {"QRLabel20", 'H', "R", "", "", 29.9, 19.3, 165.1, 8.1, "EucrosiaUPC 18", 'L'},
    {"QRLabel21", 'H', "R", "", "", 10.3, 29.1, 187.9, 5.4, "EucrosiaUPC 12", 'L'},
    {"QRLabel22", 'H', "R", "", "", 10.1, 35.7, 187.9, 5.4, "EucrosiaUPC 12", 'L'},
    {"QRLabel30", 'H', "R", "", "", 10.3, 42.1, 92.1, 5.4, "EucrosiaUPC 12", 'L'},
    {"QRShape10", 'H', "rect", "", "", 6.9, 50.3, 191.3, 19.3, "", 'L'},
    {"QRLabel4", 'H', "L", "ชื่อบัญชี", "", 10.1, 50.5, 11.9, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText8", 'H', "F", "CUST_NAME", "", 24.6, 50.5, 121.2, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel6", 'H', "L", "เลขบัญชี", "", 150.0, 50.8, 15.1, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText9", 'H', "F", "CUST_NO", "", 165.6, 50.8, 30.4, 6.3, "CordiaUPC 14", 'R'},
    {"QRLabel31", 'H', "L", "ACCOUNT  NAME", "", 10.3, 56.4, 31.0, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel49", 'H', "L", "ACCOUNT  NO", "", 150.5, 56.6, 13.2, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel5", 'H', "L", "ที่อยู่", "", 10.3, 60.3, 6.9, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel13", 'H', "R", "", "", 20.4, 60.9, 176.7, 5.4, "EucrosiaUPC 12", 'L'},
    {"QRLabel32", 'H', "L", "ADDRESS", "", 10.6, 65.6, 9.5, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRShape8", 'H', "rect", "", "", 6.9, 71.2, 191.3, 18.3, "", 'L'},
    {"QRLabel14", 'H', "L", "เลขที่ใบสั่งลูกค้า", "", 9.0, 72.2, 25.1, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel15", 'H', "L", "เงื่อนไขการชำระเงิน", "", 42.1, 72.5, 30.2, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel16", 'H', "L", "วันครบกำหนด", "", 79.9, 72.5, 22.5, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel18", 'H', "L", "อัตราภาษี", "", 114.8, 72.5, 14.3, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel50", 'H', "L", "ส่วนลด", "", 143.9, 72.5, 10.8, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel17", 'H', "L", "พนักงานขาย", "", 177.8, 72.5, 18.0, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel51", 'H', "L", "Discount", "", 144.5, 76.5, 12.4, 5.4, "EucrosiaUPC 12", 'L'},
    {"QRLabel39", 'H', "L", "PURCHASE ORDER NO.", "", 9.3, 77.5, 21.2, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel40", 'H', "L", "TERMS", "", 52.4, 77.5, 7.1, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel41", 'H', "L", "DUE DATE", "", 85.5, 77.5, 10.1, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel42", 'H', "L", "TAX RATE", "", 116.7, 77.5, 10.1, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel43", 'H', "L", "SALESMAN", "", 184.4, 77.5, 10.8, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRDBText10", 'H', "F", "REF_ORDER", "", 9.3, 81.8, 29.4, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRDBText11", 'H', "F", "CUST_CRE", "", 47.1, 81.8, 17.5, 6.3, "CordiaUPC 14", 'C'},
    {"QRDBText12", 'H', "F", "DUE_DATE", "", 78.1, 81.8, 25.1, 6.3, "CordiaUPC 14", 'C'},
    {"QRDBText13", 'H', "F", "TAX_RATE", "", 111.9, 81.8, 20.4, 6.3, "CordiaUPC 14", 'C'},
    {"QRDBText18", 'H', "F", "CUST_DISC", "", 140.5, 81.8, 18.3, 6.3, "CordiaUPC 14", 'C'},
    {"QRDBText14", 'H', "F", "SALE_NO", "", 161.4, 81.8, 34.1, 6.3, "CordiaUPC 14", 'R'},
    {"QRShape1", 'H', "rect", "", "", 6.9, 91.8, 191.3, 10.6, "", 'L'},
    {"QRLabel7", 'H', "L", "รหัสสินค้า", "", 13.8, 93.1, 14.8, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel8", 'H', "L", "จำนวน", "", 37.6, 93.1, 14.0, 6.3, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel57", 'H', "L", "หน่วย", "", 53.4, 93.1, 14.0, 6.3, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel9", 'H', "L", "รายการ", "", 73.6, 93.4, 55.6, 6.3, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel10", 'H', "L", "ราคา/หน่วย", "", 140.0, 93.1, 18.5, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel11", 'H', "L", "ลด %", "", 160.6, 93.1, 9.0, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel12", 'H', "L", "จำนวนเงิน", "", 176.5, 93.1, 18.5, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel33", 'H', "L", "PRODUCT_CODE", "", 14.0, 97.9, 15.6, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel34", 'H', "L", "QUANTITY", "", 39.7, 97.9, 10.1, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel58", 'H', "L", "UNIT", "", 57.9, 97.9, 4.8, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel35", 'H', "L", "DESCRIPTION", "", 95.5, 97.9, 12.7, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel36", 'H', "L", "UNIT PRICE", "", 146.6, 97.9, 10.8, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel37", 'H', "L", "DISCOUNT", "", 159.8, 97.9, 9.8, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel38", 'H', "L", "AMOUNT", "", 186.0, 97.9, 8.7, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRDBText2", 'D', "F", "PRO_NO", "", 7.9, 0.3, 29.1, 6.3, "CordiaUPC 14", 'L'},
    {"QRDBText5", 'D', "F", "PRO_QTY", "", 37.3, 0.3, 14.6, 6.3, "CordiaUPC 14", 'C'},
    {"QRDBText15", 'D', "F", "PRO_UNIT", "", 52.7, 0.3, 16.4, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel65", 'D', "R", "", "", 69.6, 0.0, 69.1, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRDBText4", 'D', "F", "UNIT_PRICE", "##,###,##0.00", 139.7, 0.3, 18.8, 6.3, "CordiaUPC 14", 'R'},
    {"QRDBText6", 'D', "F", "DISCOUNT", "", 159.5, 0.3, 10.1, 6.3, "CordiaUPC 14", 'C'},
    {"QRDBText7", 'D', "F", "PRICE", "###,###,##0.00", 170.4, 0.3, 24.3, 6.3, "CordiaUPC 14", 'R'},
    {"QRShape14", 'F', "hline", "", "", 7.7, 2.5, 188.1, 0, "", 'L'},
    {"QRLabel66", 'F', "L", "ชำระเงินโดย", "", 7.7, 5.0, 19.1, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel67", 'F', "L", "( ในกรณีชำระด้วยเช็ค โปรดสั่งจ่ายและขีดคร่อมในนาม บริษัทฯ เท่านั้น )", "", 27.8, 5.3, 98.2, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel28", 'F', "L", "รวม  [ SUB TOTAL ]", "", 134.9, 5.3, 32.8, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel56", 'F', "R", "", "", 169.9, 5.8, 24.9, 6.3, "CordiaUPC 14", 'R'},
    {"QRLabel68", 'F', "L", "(  ) เงินสด", "", 7.1, 11.9, 16.7, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel52", 'F', "L", "ส่วนลด  [ DISCOUNT ]", "", 132.8, 13.8, 34.7, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel55", 'F', "R", "", "", 169.9, 14.3, 24.9, 6.3, "CordiaUPC 14", 'R'},
    {"QRLabel69", 'F', "L", "(  ) บัตรเครดิต  .....................................................................................................", "", 7.1, 20.6, 123.8, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel59", 'F', "L", "ราคาหลังหักส่วนลด", "", 137.1, 21.7, 30.4, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel60", 'F', "R", "", "", 169.9, 22.2, 24.9, 6.3, "CordiaUPC 14", 'R'},
    {"QRLabel70", 'F', "L", "(  ) เช็คธนาคาร ......................... สาขา .................... เลขที่ .................. ลงวันที่ ...................", "", 7.1, 29.6, 122.5, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel29", 'F', "L", "ภาษี  [ VAT ]", "", 137.1, 29.6, 30.4, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel54", 'F', "R", "", "", 169.9, 30.2, 24.9, 6.3, "CordiaUPC 14", 'R'},
    {"QRShape7", 'F', "rect", "", "", 6.9, 38.1, 190.8, 10.6, "", 'L'},
    {"QRLabel23", 'F', "R", "", "", 9.5, 40.2, 106.9, 6.3, "EucrosiaUPC 14 italic", 'L'},
    {"QRLabel19", 'F', "L", "รวมเงิน  [ GRAND TOTAL ]", "", 119.1, 40.0, 43.7, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel53", 'F', "R", "", "", 163.0, 40.2, 32.0, 6.3, "CordiaUPC 14", 'R'},
    {"QRLabel48", 'F', "L", "ข้าพเจ้าได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว", "", 110.6, 52.9, 79.6, 6.3, "EucrosiaUPC 14 bold", 'R'},
    {"QRLabel24", 'F', "L", "ผู้ส่งของ", "", 11.4, 65.6, 12.7, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel44", 'F', "L", "ผู้รับเงิน", "", 72.2, 65.6, 11.9, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel25", 'F', "L", "ผู้รับของ", "", 134.9, 65.4, 13.8, 6.3, "EucrosiaUPC 14 bold", 'L'},
    {"QRShape15", 'F', "hline", "", "", 25.1, 70.2, 39.7, 0, "", 'L'},
    {"QRShape11", 'F', "hline", "", "", 87.3, 70.2, 39.7, 0, "", 'L'},
    {"QRShape5", 'F', "hline", "", "", 149.8, 70.0, 39.7, 0, "", 'L'},
    {"QRLabel46", 'F', "L", "SENDER", "", 11.9, 70.9, 7.9, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel45", 'F', "L", "COLLECTOR", "", 72.8, 71.2, 12.2, 3.6, "EucrosiaUPC 8", 'L'},
    {"QRLabel47", 'F', "L", "RECEIVER", "", 135.5, 70.6, 10.1, 3.6, "EucrosiaUPC 8", 'L'},
      // A tax invoice's buyer tax number, under the party address.
      {"BuyerTaxLine", 'H', "R", "", "", 100.0, 64.6, 96.0, 5.0, "EucrosiaUPC 12", 'L'},
  };
}

TPrnDO2::TPrnDO2(std::vector<TElementRow> rows) : rows_(std::move(rows)) {
  Page.SetPaper("Letter");
  Page.SetValue(TPageValue::kRightMargin, 0);
  AddBand(TBandKind::kPageHeader, 103.2, BandName('H'));
  TReportBand& detail = AddBand(TBandKind::kDetail, 6.1, BandName('D'));
  AddBand(TBandKind::kPageFooter, 81.0, BandName('F'));
  AddElementRows(*this, rows_);
  // Each line's description: its name, a blank and its first description, untrimmed.
  detail.BeforePrint = [this](TReportBand& band, bool&) {
    if (TReportElement* e = band.Find("QRLabel65"))
      e->Caption = Text(*Query2, "PRO_NAME") + " " + Text(*Query2, "ATTRIB");
  };

  Names.DocNumber = "";
  Names.CompanyName = "QRLabel20";
  Names.CompanyAddress = "QRLabel21";
  Names.CompanyContact = "QRLabel22";
  Names.CompanyTaxLine = "QRLabel30";
  Names.PartyAddress1 = "QRLabel13";
  Names.PartyAddress2 = "";
  Names.DocDate = "QRDBText3";
  Names.DueDate = "QRDBText12";
  Names.Total = "QRLabel56";
  Names.Vat = "QRLabel54";
  Names.BillDiscount = "QRLabel55";
  Names.AfterDiscount = "QRLabel60";
  Names.GrandTotal = "QRLabel53";
  Names.Words = "QRLabel23";
  Names.Balance = Names.Reference = Names.BalanceCaption = "";
  MemberBalance = false;
  UseNoCopy = false;
  LogoMoves = {Names.CompanyName};
  LogoOffsetMm = 29.9;
  NoLogoOffsetMm = 10.3;
}

void TPrnDO2::ApplyTitles() {
  ApplyTitleRows(*this, kTitleColumns, kTitleRows, DocKind(), PrintKindOf());
  const QString line1 = Text(*queryOf, "LINE1");
  if (line1 == "0") {
    ShowElements(*this, Join({&kRectangles, &kSignatureLines, &kCaptions, &kHeadings,
                              &kTotalCaptions}),
                 false);
    ShowElements(*this, Join({&kTitles, &kCompany}), true);
    ShowElements(*this, {"QRLabel25", "QRLabel47", "QRLabel48"}, true);
  } else if (line1 == "1") {
    ShowElements(*this, Join({&kRectangles, &kCaptions, &kHeadings, &kTotalCaptions, &kTitles}),
                 true);
    ShowElements(*this, {"QRShape15", "QRShape5", "QRLabel48", "QRLabel24", "QRLabel46",
                         "QRLabel25", "QRLabel47"},
                 true);
  }
  if (PrintKindOf() == 0) {
    ShowElements(*this, Join({&kRectangles, &kSignatureLines, &kCaptions, &kHeadings,
                              &kTotalCaptions, &kPayment, &kSignatureCaptions}),
                 false);
    ShowElements(*this, {"QRLabel48"}, false);
    ShowElements(*this, Join({&kTitles, &kCompany}), true);
  }
}

void TPrnDO2::AfterFill() {
  FillHeaderFields(*this, rows_, *Query1);
  // Every amount prints whatever the kind; the VAT's visibility is the titles'.
  const TDocumentTotals& t = Totals();
  SetText(*this, Names.Vat, Money(t.Tax));
  SetText(*this, Names.BillDiscount, Money(t.BillDiscount));
  // One party address line with the telephone.
  QString address;
  for (const char* field : {"CUST_ADD1", "CUST_ADD2", "CUST_ADD4", "CUST_ZIP"}) {
    const QString part = Text(*Query3, field).trimmed();
    if (!part.isEmpty()) address += (address.isEmpty() ? "" : " ") + part;
  }
  const QString tel = Text(*Query3, "CUST_TEL").trimmed();
  if (!tel.isEmpty()) address += " Tel. " + tel;
  SetText(*this, "QRLabel13", address);
}

TPrnDO1::TPrnDO1() : TPrnDO2([] {
  std::vector<TElementRow> rows = PrnDO2Rows();
  Change(rows, "QRLabel7", [](TElementRow& r) { r.text = "ที่", r.left = 12.4, r.width = 2.6; });
  Change(rows, "QRLabel33", [](TElementRow& r) { r.text = "NO.", r.left = 11.9; });
  Change(rows, "QRLabel8", [](TElementRow& r) { r.left = 18.0; });
  Change(rows, "QRLabel57", [](TElementRow& r) { r.left = 34.4; });
  Change(rows, "QRLabel9", [](TElementRow& r) { r.left = 53.2, r.width = 75.4; });
  Change(rows, "QRLabel34", [](TElementRow& r) { r.left = 19.6; });
  Change(rows, "QRLabel58", [](TElementRow& r) { r.left = 37.6; });
  Change(rows, "QRLabel35", [](TElementRow& r) { r.left = 86.0; });
  PatchRow(rows, "QRDBText2", nullptr);
  rows.push_back({"QRExpr1", 'D', "count", "", "0", 8.7, 0.3, 9.0, 6.3, "CordiaUPC 14", 'C'});
  Change(rows, "QRDBText5", [](TElementRow& r) { r.left = 18.0, r.width = 13.5; });
  Change(rows, "QRDBText15", [](TElementRow& r) { r.left = 32.3; });
  Change(rows, "QRLabel65", [](TElementRow& r) { r.left = 49.5, r.width = 89.7; });
  Change(rows, "QRDBText8", [](TElementRow& r) { r.left = 25.1, r.width = 116.9; });
  Change(rows, "QRLabel6", [](TElementRow& r) { r.left = 150.8; });
  Change(rows, "QRDBText9", [](TElementRow& r) { r.left = 166.4, r.width = 29.9; });
  Change(rows, "QRDBText11", [](TElementRow& r) { r.font = "EucrosiaUPC 14"; });
  Change(rows, "QRShape14", [](TElementRow& r) { r.left = 8.7, r.width = 187.1; });
  return rows;
}()) {}

}  // namespace sdb::app
