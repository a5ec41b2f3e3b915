#include "app/printing/prn_do8.h"

#include "app/platform/money.h"

namespace sdb::app {
namespace {

const std::vector<std::string> kFrames = {"QRShape10", "QRShape3", "QRShape4", "QRShape7",
                                          "QRShape6"};
const std::vector<std::string> kFieldCaptions = {"QRLabel2",  "QRLabel3",  "QRLabel4",
                                                 "QRLabel5",  "QRLabel6",  "QRLabel14",
                                                 "QRLabel15", "QRLabel16", "QRLabel17"};
const std::vector<std::string> kHeadings = {"QRLabel7",  "QRLabel9",  "QRLabel8", "QRLabel37",
                                            "QRLabel10", "QRLabel11", "QRLabel12"};
const std::vector<std::string> kTotalCaptions = {"QRLabel28", "QRLabel29", "QRLabel31",
                                                 "QRLabel38", "QRLabel19"};
const std::vector<std::string> kSignatureLines = {"QRShape5", "QRShape11", "QRShape15",
                                                  "QRShape2"};
const std::vector<std::string> kTitles = {"QRLabel1", "QRLabel27"};
const std::vector<std::string> kCompany = {"QRLabel20", "QRLabel21", "QRLabel22"};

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
constexpr TVis S = TVis::kShow, H = TVis::kHide, K = TVis::kKeep;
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

std::vector<std::string> Join(std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> all;
  for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

QString Money(int64_t satang) {
  return QString::fromStdString(FormatSatang("##,###,##0.00", satang));
}

}  // namespace

std::vector<TElementRow> PrnDO8Rows() {
  return {
    {"QRLabel1", 'H', "L", "ใบส่งของชั่วคราว", "", 59.0, 2.4, 82.8, 8.2, "EucrosiaUPC 18 bold", 'C'},
    {"QRImage1", 'H', "image", "", "", 3.4, 4.5, 15.9, 15.9, "", 'L'},
    {"QRLabel27", 'H', "R", "", "", 59.0, 9.0, 82.8, 5.6, "EucrosiaUPC 12", 'C'},
    {"QRLabel20", 'H', "R", "", "", 22.2, 14.6, 177.0, 7.9, "EucrosiaUPC 18", 'L'},
    {"QRLabel21", 'H', "R", "", "", 2.6, 22.8, 199.2, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel22", 'H', "R", "", "", 2.6, 28.6, 199.5, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel30", 'H', "R", "", "", 2.6, 34.7, 87.0, 5.3, "EucrosiaUPC 12", 'L'},
    {"QRLabel95", 'H', "R", "", "", 100.3, 34.7, 47.4, 6.1, "CordiaUPC 12", 'L'},
    {"QRLabel42", 'H', "L", "จำนวนเงินคงเหลือ", "", 157.2, 34.7, 22.8, 5.3, "EucrosiaUPC 12", 'L'},
    {"QRLabel99", 'H', "R", "", "", 181.0, 34.7, 22.0, 6.1, "CordiaUPC 12", 'R'},
    {"QRShape10", 'H', "rect", "", "", 1.6, 40.2, 202.4, 32.8, "", 'L'},
    {"QRShape3", 'H', "vline", "", "", 133.9, 40.5, 1.9, 32.3, "", 'L'},
    {"QRLabel6", 'H', "L", "เลขบัญชี", "", 2.6, 41.8, 15.1, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText9", 'H', "F", "CUST_NO", "", 18.3, 41.8, 39.2, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel3", 'H', "L", "วันที่", "", 136.5, 42.1, 8.2, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText3", 'H', "F", "INV_DATE", "", 165.4, 41.5, 34.4, 7.1, "CordiaUPC 14", 'C'},
    {"QRLabel4", 'H', "L", "ชื่อบัญชี", "", 2.9, 47.1, 11.9, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText8", 'H', "F", "CUST_NAME", "", 18.3, 47.1, 119.6, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel2", 'H', "L", "เลขที่", "", 136.5, 47.1, 22.8, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel57", 'H', "R", "", "", 164.8, 47.4, 36.0, 7.1, "CordiaUPC 14", 'C'},
    {"QRLabel5", 'H', "L", "ที่อยู่", "", 3.2, 53.2, 6.9, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel13", 'H', "R", "", "", 17.7, 53.2, 121.4, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel17", 'H', "L", "พนักงานขาย", "", 136.8, 52.9, 18.0, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText14", 'H', "F", "SALE_NO", "", 165.1, 53.2, 36.2, 7.1, "CordiaUPC 14", 'C'},
    {"QRLabel18", 'H', "R", "", "", 17.7, 59.3, 121.2, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel15", 'H', "L", "กำหนดชำระเงิน", "", 136.5, 58.7, 30.2, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText11", 'H', "F", "CUST_CRE", "", 174.4, 59.0, 17.5, 7.1, "CordiaUPC 14", 'C'},
    {"QRLabel14", 'H', "L", "อ้างถึง", "", 2.6, 64.8, 10.3, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText10", 'H', "F", "REF_ORDER", "", 18.0, 64.8, 70.6, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel16", 'H', "L", "วันครบกำหนด", "", 136.5, 64.8, 22.5, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRDBText12", 'H', "F", "DUE_DATE", "", 171.2, 65.4, 25.1, 7.1, "CordiaUPC 14", 'C'},
    {"QRShape4", 'H', "rect", "", "", 1.6, 77.8, 202.4, 12.4, "", 'L'},
    {"QRLabel9", 'H', "L", "รายการ", "", 35.7, 80.4, 67.7, 6.6, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel7", 'H', "L", "รหัสสินค้า", "", 10.1, 80.7, 14.8, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel8", 'H', "L", "จำนวน", "", 112.7, 80.7, 14.0, 6.6, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel37", 'H', "L", "หน่วย", "", 131.5, 80.7, 14.0, 6.6, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel10", 'H', "L", "ราคา/หน่วย", "", 146.8, 80.7, 21.4, 6.6, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel11", 'H', "L", "ลด%", "", 170.1, 80.7, 7.9, 6.6, "EucrosiaUPC 14 bold", 'C'},
    {"QRLabel12", 'H', "L", "จำนวนเงิน", "", 183.9, 80.7, 18.5, 6.6, "EucrosiaUPC 14 bold", 'R'},
    {"QRDBText1", 'D', "F", "PRO_NO", "", 1.1, 0.0, 30.7, 6.3, "EucrosiaUPC 14", 'C'},
    {"QRDBText2", 'D', "F", "PRO_NAME", "", 32.3, 0.0, 77.8, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRDBText5", 'D', "F", "PRO_QTY", "###,###,##0.00", 110.6, 0.0, 18.3, 7.1, "CordiaUPC 14", 'C'},
    {"QRDBText16", 'D', "F", "PRO_UNIT", "", 130.2, 0.0, 16.9, 6.3, "EucrosiaUPC 14", 'C'},
    {"QRDBText4", 'D', "F", "UNIT_PRICE", "##,###,##0.00", 148.2, 0.0, 19.6, 7.1, "CordiaUPC 14", 'R'},
    {"QRDBText6", 'D', "F", "DISCOUNT", "", 170.4, 0.0, 7.4, 7.1, "CordiaUPC 14", 'C'},
    {"QRDBText7", 'D', "F", "PRICE", "###,###,##0.00", 180.4, 0.0, 21.7, 7.1, "CordiaUPC 14", 'R'},
    {"QRLabel40", 'D', "R", "", "", 32.3, 5.8, 77.5, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRLabel41", 'D', "R", "", "", 32.3, 11.6, 77.5, 6.3, "EucrosiaUPC 14", 'L'},
    {"QRShape7", 'F', "hline", "", "", 1.6, 0.3, 201.9, 4.5, "", 'L'},
    {"QRLabel48", 'F', "L", "** ได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว", "", 3.7, 5.6, 68.8, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel28", 'F', "L", "รวมเงิน ", "", 160.3, 5.8, 13.2, 7.1, "EucrosiaUPC 16 bold", 'R'},
    {"QRLabel56", 'F', "R", "", "", 177.0, 6.3, 25.7, 7.1, "CordiaUPC 14", 'R'},
    {"QRLabel32", 'F', "L", "ชำระเงินโดย", "", 3.7, 12.2, 19.1, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel35", 'F', "L", "( ในกรณีชำระด้วยเช็ค โปรดสั่งจ่ายและขีดคร่อมในนาม บริษัทฯ เท่านั้น )", "", 24.9, 12.4, 98.2, 6.6, "EucrosiaUPC 14", 'L'},
    {"QRDBText15", 'F', "F", "CUST_DISC", "", 129.4, 14.3, 7.7, 7.1, "CordiaUPC 14", 'C', true},
    {"QRLabel36", 'F', "L", "%", "", 137.6, 14.0, 3.2, 6.3, "EucrosiaUPC 14", 'L', true},
    {"QRLabel31", 'F', "L", "ส่วนลด", "", 161.7, 13.8, 11.9, 7.1, "EucrosiaUPC 16 bold", 'R'},
    {"QRLabel55", 'F', "R", "", "", 181.2, 14.3, 21.4, 7.1, "CordiaUPC 14", 'R'},
    {"QRLabel33", 'F', "L", "(  ) เงินสด", "", 3.2, 18.5, 16.7, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel38", 'F', "L", "ราคาหลังหักส่วนลด", "", 138.4, 21.7, 35.2, 7.1, "EucrosiaUPC 16 bold", 'R'},
    {"QRLabel59", 'F', "R", "", "", 177.0, 22.2, 25.7, 7.1, "CordiaUPC 14", 'R'},
    {"QRLabel39", 'F', "L", "(  ) บัตรเครดิต  ...............................................................................................................", "", 3.2, 24.6, 114.3, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel29", 'F', "L", "ภาษี", "", 145.3, 29.6, 20.1, 6.6, "EucrosiaUPC 14 bold", 'R'},
    {"QRDBText13", 'F', "F", "TAX_RATE", "", 167.2, 29.9, 6.6, 7.1, "CordiaUPC 14", 'C'},
    {"QRLabel26", 'F', "L", "%", "", 174.9, 29.9, 3.4, 6.6, "EucrosiaUPC 14 bold", 'L', true},
    {"QRLabel54", 'F', "R", "", "", 179.4, 30.2, 23.3, 7.1, "CordiaUPC 14", 'R'},
    {"QRLabel34", 'F', "L", "(  ) เช็คธนาคาร ......................... สาขา .................. เลขที่ ................ ลงวันที่ ................", "", 3.2, 30.7, 116.9, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRShape6", 'F', "rect", "", "", 1.6, 39.2, 201.9, 9.5, "", 'L'},
    {"QRLabel23", 'F', "R", "", "", 7.7, 40.7, 137.1, 6.3, "EucrosiaUPC 14 italic", 'L'},
    {"QRLabel19", 'F', "L", "รวมเงินทั้งสิ้น", "", 150.3, 40.7, 22.2, 7.1, "EucrosiaUPC 16 bold", 'L'},
    {"QRLabel53", 'F', "R", "", "", 177.0, 41.0, 25.7, 7.1, "CordiaUPC 14", 'R'},
    {"QRLabel25", 'F', "L", "ผู้รับของ", "", 20.4, 53.7, 13.8, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel44", 'F', "L", "ผู้ส่งของ", "", 70.9, 53.7, 12.2, 7.1, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel24", 'F', "L", "ผู้รับเงิน", "", 122.5, 54.0, 12.7, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRLabel58", 'F', "L", "ผู้จัดการ", "", 174.1, 54.0, 12.7, 6.6, "EucrosiaUPC 14 bold", 'L'},
    {"QRShape5", 'F', "hline", "", "", 5.3, 70.1, 42.3, 6.3, "", 'L'},
    {"QRShape11", 'F', "hline", "", "", 55.6, 70.4, 42.1, 6.3, "", 'L'},
    {"QRShape15", 'F', "hline", "", "", 107.2, 70.4, 42.1, 6.3, "", 'L'},
    {"QRShape2", 'F', "hline", "", "", 158.5, 70.4, 42.1, 6.3, "", 'L'},
      // A tax invoice's buyer tax number, under the party address, ending at the box's middle.
      {"BuyerTaxLine", 'H', "R", "", "", 70.0, 64.8, 63.0, 6.3, "EucrosiaUPC 12", 'R'},
  };
}

TPrnDO8::TPrnDO8(std::vector<TElementRow> rows) : rows_(std::move(rows)) {
  Page.SetPaper("Letter");
  Page.SetValue(TPageValue::kRightMargin, 5.08);
  AddBand(TBandKind::kPageHeader, 91.0, BandName('H'));
  TReportBand& detail = AddBand(TBandKind::kDetail, 18.3, BandName('D'));
  AddBand(TBandKind::kPageFooter, 81.8, BandName('F'));
  AddElementRows(*this, rows_);
  detail.BeforePrint = [this](TReportBand& band, bool&) { QRBand2BeforePrint(band); };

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
  LogoMoves = {Names.CompanyName};
  LogoOffsetMm = 22.2;
  NoLogoOffsetMm = 2.6;
}

void TPrnDO8::ApplyTitles() {
  ApplyTitleRows(*this, kTitleColumns, kTitleRows, DocKind(), PrintKindOf());
  const QString form = Text(*queryOf, "LINE1");
  if (form == "0") {
    ShowElements(*this, Join({&kFrames, &kFieldCaptions, &kHeadings, &kTotalCaptions,
                              &kSignatureLines}),
                 false);
    ShowElements(*this, {"QRLabel26"}, false);
    ShowElements(*this, Join({&kTitles, &kCompany}), true);
  } else if (form == "1") {
    ShowElements(*this, Join({&kFrames, &kFieldCaptions, &kHeadings, &kTotalCaptions, &kTitles,
                              &kCompany}),
                 true);
    ShowElements(*this, {"QRLabel18"}, true);
  }
  if (PrintKindOf() == 0) {
    ShowElements(*this, Join({&kFrames, &kFieldCaptions, &kTitles, &kHeadings, &kTotalCaptions,
                              &kSignatureLines}),
                 false);
    ShowElements(*this, kCompany, true);
  }
}

void TPrnDO8::AfterFill() {
  FillHeaderFields(*this, rows_, *Query1);
  const int kind = DocKind();
  const TDocumentTotals& t = Totals();
  SetText(*this, Names.Vat, kind == 2 || kind == 4 || kind == 0 ? Money(t.Tax) : QString());
  SetText(*this, Names.BillDiscount, t.BillDiscount > 0 ? Money(t.BillDiscount) : QString());
}

void TPrnDO8::QRBand2BeforePrint(TReportBand& band) {
  const QString attrib = Text(*Query2, "ATTRIB");
  const QString attrib2 = Text(*Query2, "ATTRIB2");
  TReportElement* first = band.Find("QRLabel40");
  TReportElement* second = band.Find("QRLabel41");
  if (first == nullptr || second == nullptr) return;
  first->Caption = attrib;
  second->Caption = attrib2;
  if (!attrib2.isEmpty()) {
    band.Height = 18.3;  // both description lines
    first->Enabled = second->Enabled = true;
  } else if (!attrib.isEmpty()) {
    band.Height = 13.5;
    first->Enabled = true;
    second->Enabled = false;
  } else {
    band.Height = 6.6;
    first->Enabled = second->Enabled = false;
  }
}

}  // namespace sdb::app
