#include "app/printing/prn_note8_1_1.h"

#include <algorithm>

#include "app/documents/core/document_rows.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// The frames' pen.
const QColor kFramePen(64, 128, 128);
constexpr double kPixelMm = 25.4 / 96;

const std::vector<std::string> kFrames = {"QRShape10", "QRShape3", "QRShape4", "QRShape7",
                                          "QRShape6"};
const std::vector<std::string> kSignatureLines = {"QRShape5", "QRShape11", "QRShape15", "QRShape2"};
// "เลขที่", "วันที่", "ชื่อลูกค้า", "ที่อยู่", "รหัสลูกค้า", "พนักงาน" and the reason caption.
const std::vector<std::string> kFieldCaptions = {"QRLabel2", "QRLabel3",  "QRLabel4", "QRLabel5",
                                                 "QRLabel6", "QRLabel17", "QRLabel48"};
const std::vector<std::string> kHeadings = {"QRLabel16", "QRLabel14", "QRLabel7",
                                            "QRLabel9",  "QRLabel8",  "QRLabel37",
                                            "QRLabel10", "QRLabel11", "QRLabel12"};
const std::vector<std::string> kTotalCaptions = {"QRLabel28", "QRLabel31", "QRLabel38", "QRLabel29",
                                                 "QRLabel19"};
const std::vector<std::string> kPercentSigns = {"QRLabel26", "QRLabel36"};
const std::vector<std::string> kTitlesAndCompany = {"QRLabel1",  "QRLabel27", "QRLabel20",
                                                    "QRLabel21", "QRLabel22", "QRLabel30"};

// Title, second title line, tax line, VAT amount, tax caption, "%" signs, tax rate, reason
// caption, the three signatures shown with their lines, the fourth signature and its line.
const TTitleColumns kTitleColumns = {
    {"QRLabel1"},  {"QRLabel27"}, {"QRLabel30"},  {"QRLabel54"},
    {"QRLabel29"}, kPercentSigns, {"QRDBText13"}, {"QRLabel48"},
    {"QRLabel25"}, {"QRLabel44"}, {"QRLabel58"},  {"QRShape5", "QRShape11", "QRShape2"},
    {"QRLabel24"}, {"QRShape15"},
};
constexpr TVis S = TVis::kShow, H = TVis::kHide;
const std::vector<TTitleRow> kTitleRows = {
    {0,
     1,
     {{"ใบลดหนี้ / ใบกำกับภาษี"},
      {""},
      {""},
      {""},
      {"ภาษี"},
      {"%", S},
      {nullptr, S},
      {"** เหตุผลในการลดหนี้", S},
      {"ผู้รับของ", S},
      {"ผู้คืนของ", S},
      {"ผู้จัดการ", S},
      {nullptr, S},
      {"", H},
      {nullptr, H}}},
};

}  // namespace

namespace {

// The party box holds the buyer's whole name and both address lines; its texts end 1.2 mm before
// the divider.  A name or first address line that one row at 14 points does not hold takes two
// rows of 12 points; the rows then move down, the second line prints at 12 points, and the box
// grows 2.1 mm into the column headings' box, which gives up as much.  Otherwise every row stays
// where a pre-printed form has it.
const std::vector<TMovedRow> kLongParty = {
    {"QRShape10", 40.2, 29.4}, {"QRShape3", 40.2, 29.4}, {"QRDBText8", 46.8, 8.6},
    {"QRLabel5", 55.4},        {"QRLabel13", 55.4, 8.6}, {"QRLabel18", 64.0, 5.3, 12},
    {"QRShape4", 69.6, 10.6},  {"QRLabel16", 71.6},      {"QRLabel14", 71.6},
    {"QRLabel7", 71.6},        {"QRLabel9", 71.6},       {"QRLabel8", 71.6},
    {"QRLabel37", 71.6},       {"QRLabel10", 71.6},      {"QRLabel11", 71.6},
    {"QRLabel12", 71.6},
};

}  // namespace

std::vector<TElementRow> PrnNOTE8Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRImage1", kPageHeader, kImage, "", "", 3.4, 4.5, 15.9, 15.9, "", kLeft},
      {"QRLabel1", kPageHeader, kLabel, "ใบลดหนี้ / ใบกำกับภาษี", "", 59.0, 2.4, 82.8, 8.2,
       "EucrosiaUPC 18 bold", kCenter},
      {"QRLabel27", kPageHeader, kRunTime, "", "", 59.0, 9.0, 82.8, 5.6, "EucrosiaUPC 12", kCenter},
      {"QRLabel20", kPageHeader, kRunTime, "", "", 22.2, 14.6, 177.0, 7.9, "EucrosiaUPC 18", kLeft},
      {"QRLabel21", kPageHeader, kRunTime, "", "", 2.6, 22.8, 199.2, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRLabel22", kPageHeader, kRunTime, "", "", 2.6, 28.6, 199.5, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRLabel30", kPageHeader, kRunTime, "", "", 2.6, 34.7, 199.2, 5.3, "EucrosiaUPC 12", kLeft},
      {"QRShape10", kPageHeader, kRectangle, "", "", 0.3, 40.2, 205.1, 27.5, "", kLeft},
      {"QRShape3", kPageHeader, kVertLine, "", "", 133.9, 40.2, 1.9, 27.5, "", kLeft},
      {"QRLabel6", kPageHeader, kLabel, "รหัสลูกค้า", "", 2.6, 41.8, 15.1, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRDBText9", kPageHeader, kField, "CUST_NO", "", 18.3, 41.8, 39.2, 6.3, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel4", kPageHeader, kLabel, "ชื่อลูกค้า", "", 2.9, 47.1, 15.1, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRDBText8", kPageHeader, kField, "CUST_NAME", "", 18.3, 47.1, 115.3, 6.3,
       "EucrosiaUPC 14 rows 2 wrap 12", kLeft},
      {"QRLabel5", kPageHeader, kLabel, "ที่อยู่", "", 3.2, 53.2, 6.9, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel13", kPageHeader, kRunTime, "", "", 17.7, 53.2, 115.9, 6.3,
       "EucrosiaUPC 14 rows 2 wrap 12", kLeft},
      {"QRLabel18", kPageHeader, kRunTime, "", "", 17.7, 59.3, 115.9, 6.3, "EucrosiaUPC 14 wrap 12",
       kLeft},
      {"QRLabel3", kPageHeader, kLabel, "วันที่", "", 136.5, 42.1, 8.2, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRDBText3", kPageHeader, kField, "INV_DATE", "", 165.4, 41.5, 34.4, 7.1, "CordiaUPC 14",
       kCenter},
      {"QRLabel2", kPageHeader, kLabel, "เลขที่", "", 136.5, 47.1, 22.8, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel57", kPageHeader, kRunTime, "", "", 164.8, 47.4, 36.0, 7.1, "CordiaUPC 14", kCenter},
      {"QRLabel17", kPageHeader, kLabel, "พนักงาน", "", 136.8, 52.9, 18.0, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRDBText14", kPageHeader, kField, "SALE_NO", "", 165.1, 53.2, 36.2, 7.1, "CordiaUPC 14",
       kCenter},
      {"QRShape4", kPageHeader, kRectangle, "", "", 0.3, 67.5, 205.1, 11.4, "", kLeft},
      {"QRLabel16", kPageHeader, kLabel, "อ้างถึงใบสำคัญ", "", 3.2, 70.4, 24.0, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRLabel14", kPageHeader, kLabel, "วันที่", "", 32.3, 70.4, 10.0, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel7", kPageHeader, kLabel, "รหัสสินค้า", "", 45.8, 70.4, 20.0, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel9", kPageHeader, kLabel, "รายการ", "", 72.8, 70.4, 20.0, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      // The right-aligned and centred headings end where their columns do.
      {"QRLabel8", kPageHeader, kLabel, "จำนวน", "", 130.7, 70.4, 14.3, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRLabel37", kPageHeader, kLabel, "หน่วย", "", 146.1, 70.4, 12.4, 6.6, "EucrosiaUPC 14 bold",
       kCenter},
      {"QRLabel10", kPageHeader, kLabel, "ราคา/หน่วย", "", 156.6, 70.4, 19.9, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRLabel11", kPageHeader, kLabel, "ลด%", "", 177.0, 70.4, 6.9, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRLabel12", kPageHeader, kLabel, "จำนวนเงิน", "", 187.9, 70.4, 16.6, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      // A tax invoice's buyer tax number: the left half's rows hold the name and the address,
      // so it has the right half's free row under the employee.
      {"BuyerTaxLine", kPageHeader, kRunTime, "", "", 136.5, 59.6, 67.0, 6.3, "EucrosiaUPC 12",
       kLeft},

      {"QRLabel15", kDetail, kRunTime, "", "", 3.2, 0.0, 23.8, 6.3, "CordiaUPC 12", kLeft},
      {"QRDBText17", kDetail, kField, "P_BILL", "", 27.3, 0.0, 17.7, 6.3, "CordiaUPC 12", kCenter},
      {"QRDBText1", kDetail, kField, "PRO_NO", "", 45.8, 0.0, 27.0, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRDBText2", kDetail, kField, "PRO_NAME", "", 73.0, 0.0, 58.2, 6.3, "EucrosiaUPC 14", kLeft},
      {"QRDBText5", kDetail, kField, "PRO_QTY", "###,###,##0.00", 131.2, 0.0, 13.8, 6.3,
       "CordiaUPC 12", kRight},
      {"QRDBText16", kDetail, kField, "PRO_UNIT", "", 145.8, 0.0, 12.4, 6.3, "EucrosiaUPC 14",
       kCenter},
      {"QRDBText4", kDetail, kField, "UNIT_PRICE", "##,###,##0.00", 158.5, 0.0, 18.0, 6.3,
       "CordiaUPC 12", kRight},
      {"QRDBText6", kDetail, kField, "DISCOUNT", "", 177.0, 0.0, 6.9, 6.3, "CordiaUPC 12", kRight},
      {"QRDBText7", kDetail, kField, "PRICE", "###,###,##0.00", 183.9, 0.0, 20.6, 6.3,
       "CordiaUPC 12", kRight},

      {"QRShape7", kPageFooter, kHorLine, "", "", 0.3, 0.3, 205.1, 4.5, "", kLeft},
      {"QRLabel48", kPageFooter, kLabel, "** เหตุผลในการลดหนี้", "", 3.7, 5.0, 68.8, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRDBText10", kPageFooter, kField, "REF_ORDER", "", 3.7, 13.0, 146.8, 6.3, "EucrosiaUPC 14",
       kLeft},
      {"QRLabel28", kPageFooter, kLabel, "มูลค่าสินค้าตามใบกำกับภาษีเดิม", "", 119.6, 4.8, 54.0, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRLabel56", kPageFooter, kRunTime, "", "", 178.3, 5.3, 26.2, 7.1, "CordiaUPC 12", kRight},
      {"QRLabel31", kPageFooter, kLabel, "มูลค่าที่ถูกต้อง", "", 152.1, 12.7, 21.5, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRLabel55", kPageFooter, kRunTime, "", "", 177.0, 13.2, 27.5, 7.1, "CordiaUPC 12", kRight},
      {"QRLabel38", kPageFooter, kLabel, "มูลค่าใบลดหนี้", "", 138.4, 20.6, 35.2, 6.6,
       "EucrosiaUPC 14 bold", kRight},
      {"QRLabel59", kPageFooter, kRunTime, "", "", 178.3, 21.2, 26.2, 7.1, "CordiaUPC 12", kRight},
      {"QRLabel29", kPageFooter, kLabel, "ภาษี", "", 141.0, 28.6, 20.1, 6.6, "EucrosiaUPC 14 bold",
       kRight},
      {"QRDBText13", kPageFooter, kField, "TAX_RATE", "", 163.0, 28.3, 6.6, 7.1, "CordiaUPC 14",
       kCenter},
      {"QRLabel26", kPageFooter, kLabel, "%", "", 170.7, 28.3, 3.4, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel54", kPageFooter, kRunTime, "", "", 177.0, 29.1, 27.5, 7.1, "CordiaUPC 12", kRight},
      {"QRShape6", kPageFooter, kRectangle, "", "", 0.3, 38.1, 205.3, 9.5, "", kLeft},
      {"QRLabel23", kPageFooter, kRunTime, "", "", 7.7, 39.7, 137.1, 6.3, "EucrosiaUPC 14 italic",
       kLeft},
      {"QRLabel19", kPageFooter, kLabel, "รวมเงินทั้งสิ้น", "", 150.3, 39.7, 22.2, 7.1,
       "EucrosiaUPC 16 bold", kLeft},
      {"QRLabel53", kPageFooter, kRunTime, "", "", 177.0, 40.5, 27.5, 7.1, "CordiaUPC 12", kRight},
      {"QRLabel25", kPageFooter, kLabel, "ผู้รับของ", "", 20.4, 51.6, 13.8, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel44", kPageFooter, kLabel, "ผู้คืนของ", "", 70.9, 51.6, 12.2, 6.6, "EucrosiaUPC 14 bold",
       kLeft},
      {"QRLabel24", kPageFooter, kLabel, "", "", 122.5, 51.9, 12.7, 6.6, "EucrosiaUPC 14 bold",
       kLeft, true},
      {"QRLabel58", kPageFooter, kLabel, "ผู้จัดการ", "", 174.1, 51.9, 12.7, 6.6,
       "EucrosiaUPC 14 bold", kLeft},
      {"QRShape5", kPageFooter, kHorLine, "", "", 5.3, 67.0, 42.0, 6.3, "", kLeft},
      {"QRShape11", kPageFooter, kHorLine, "", "", 55.6, 67.0, 42.0, 6.3, "", kLeft},
      {"QRShape15", kPageFooter, kHorLine, "", "", 107.2, 67.0, 42.0, 6.3, "", kLeft, true},
      {"QRShape2", kPageFooter, kHorLine, "", "", 158.5, 67.0, 42.0, 6.3, "", kLeft},
  };
}

TPrnNOTE8_1_1::TPrnNOTE8_1_1() : TDocumentLayout("d_rep"), rows_(PrnNOTE8Rows()) {
  Page.SetPaper("Letter");
  Page.SetValue(TPageValue::kRightMargin, 5.08);
  AddBand(TBandKind::kPageHeader, 80.4, BandName(TBandKind::kPageHeader));
  TReportBand& detail = AddBand(TBandKind::kDetail, 6.3, BandName(TBandKind::kDetail));
  AddBand(TBandKind::kPageFooter, 78.6, BandName(TBandKind::kPageFooter));
  AddElementRows(*this, rows_);
  // The band prints the lines in their printed order, so its fields are texts it fills.
  for (TReportElement& e : detail.Elements) {
    if (e.Kind != TElementKind::kDBText) continue;
    e.Kind = TElementKind::kLabel;
    detail_fields_.push_back(e.Name);
  }
  detail.BeforePrint = [this](TReportBand& band, bool&) { QRBand2BeforePrint(band); };
  for (const char* name : {"QRShape10", "QRShape3", "QRShape4", "QRShape6"})
    Element(name)->PenColor = kFramePen;
  Element("QRShape3")->PenWidth = 2 * kPixelMm;

  Names.CompanyName = "QRLabel20";
  Names.CompanyAddress = "QRLabel21";
  Names.CompanyContact = "QRLabel22";
  Names.CompanyTaxLine = "QRLabel30";
  Names.PartyAddress1 = "QRLabel13";
  Names.PartyAddress2 = "QRLabel18";
  Names.DocDate = "QRDBText3";
  // No due date, and the amounts are the credit note's own (AfterFill).
  for (std::string* name : {&Names.DueDate, &Names.Total, &Names.Vat, &Names.BillDiscount,
                            &Names.AfterDiscount, &Names.GrandTotal, &Names.Words})
    name->clear();
  LogoMoves = {Names.CompanyName};
  LogoOffsetMm = 22.2;
  NoLogoOffsetMm = 2.6;
  MemberBalance = false;
  UseNoCopy = false;
}

TLayoutHandOver TPrnNOTE8_1_1::HandOver() const {
  const TAppState& state = AppState();
  return {state.CreditPrintDocNo, state.CreditPrintDocKind, state.CreditPrintKind};
}

void TPrnNOTE8_1_1::ApplyTitles() {
  ApplyTitleRows(*this, kTitleColumns, kTitleRows, DocKind(), PrintKindOf());
  const QString form = Text(*queryOf, "LINE1");
  const std::vector<std::string> form_elements =
      JoinNameLists({&kFrames, &kFieldCaptions, &kHeadings, &kTotalCaptions});
  if (form == "0") {
    // A pre-printed form: data, titles and the company lines only.
    ShowElements(*this, JoinNameLists({&form_elements, &kSignatureLines, &kPercentSigns}), false);
    ShowElements(*this, kTitlesAndCompany, true);
  } else if (form == "1") {
    ShowElements(*this, JoinNameLists({&form_elements, &kTitlesAndCompany}), true);
  }
}

std::vector<TPrnNOTE8_1_1::TPrintLine> TPrnNOTE8_1_1::OrderedLines() {
  std::vector<TPrintLine> lines;
  TSDBQuery& q = *Query2;
  if (!q.Active()) return lines;
  for (q.First(); !q.Eof(); q.Next()) {
    TPrintLine line;
    line.Credit.Line = LineOf(q);
    const TSDBField* ref = q.FindField("INV_REF");
    if (ref != nullptr && !ref->IsNull()) line.Credit.InvRef = ref->AsString();
    const TSDBField* issued = q.FindField("PRO_RESULT");
    if (issued != nullptr && !issued->IsNull()) line.Credit.IssuedValue = SatangOf(*issued);
    for (const std::string& name : detail_fields_) {
      const TReportElement* e = Element(name);
      const TSDBField* f = q.FindField(e->DataField);
      if (f == nullptr || f->IsNull())
        line.Texts.emplace_back();
      else if (!e->Mask.empty())
        line.Texts.push_back(FormatReportFloat(e->Mask, f->AsFloat()));
      else
        line.Texts.push_back(FromCp874(f->AsString()));
    }
    lines.push_back(std::move(line));
  }
  q.First();
  // An empty reference first; ties in the order the lines were entered.
  std::sort(lines.begin(), lines.end(), [](const TPrintLine& a, const TPrintLine& b) {
    const TCreditLine& x = a.Credit;
    const TCreditLine& y = b.Credit;
    return x.InvRef != y.InvRef ? x.InvRef < y.InvRef : x.Line.Auto < y.Line.Auto;
  });
  return lines;
}

TCreditNoteTotals TPrnNOTE8_1_1::TotalsOf(const std::vector<TPrintLine>& lines) {
  std::vector<TCreditLine> credit;
  credit.reserve(lines.size());
  for (const TPrintLine& line : lines) credit.push_back(line.Credit);
  // The old value by the credit-note window's routine: what the note's lines keep of each
  // credited invoice's value open when the note was issued (for a note saved before they kept
  // it, the invoice's value before VAT less what notes issued before this one took back).
  // The credit, its tax and the net are the header's, as the note was saved, and the corrected
  // value follows from the old value and that credit, so the printed difference is the printed
  // credit whatever TYPE_VAT says now or is later done to the invoice or to other notes.
  const std::string type_vat = ToCp874(Text(*queryOf, "TYPE_VAT"));
  const std::string note_no = ToCp874(Text(*Query1, "INV_NO"));
  TCreditNoteTotals totals =
      CreditNoteTotals(type_vat, credit, [this, &note_no](std::string_view ref) {
        return OpenDocumentValue(*Query_Temp, note_no, ref);
      });
  const TDocumentTotals stored = StoredTotals();
  totals.Credit = stored.Total;
  totals.Vat = stored.Tax;
  totals.Net = stored.GrandTotal;
  totals.Corrected = totals.OldValue + totals.Credit;
  return totals;
}

TCreditNoteTotals TPrnNOTE8_1_1::RecalcTotals() { return TotalsOf(OrderedLines()); }

void TPrnNOTE8_1_1::AfterFill() {
  FillHeaderFields(*this, rows_, *Query1);
  PlaceMovedRows(*this, rows_, kLongParty,
                 TextNeedsRows(*this, "QRDBText8") || TextNeedsRows(*this, "QRLabel13"));
  lines_ = OrderedLines();
  next_line_ = 0;
  credit_totals_ = TotalsOf(lines_);
  const TCreditNoteTotals& t = credit_totals_;
  SetText(*this, "QRLabel56", MoneyText(t.OldValue));
  SetText(*this, "QRLabel55", MoneyText(t.Corrected));
  SetText(*this, "QRLabel59", MoneyText(t.Credit));
  SetText(*this, "QRLabel54", MoneyText(t.Vat));
  SetText(*this, "QRLabel53", MoneyText(t.Net));
  // The amounts are negative: the words state the credited amount (none for zero or more).
  SetText(*this, "QRLabel23", "<" + BahtText(TCurrency::FromSatang(-t.Net)) + ">");
}

void TPrnNOTE8_1_1::QRBand2BeforePrint(TReportBand& band) {
  // One band per row of the lines query, so the ordered lines are never exhausted early.
  if (next_line_ >= lines_.size()) return;
  const TPrintLine& line = lines_[next_line_++];
  for (size_t i = 0; i < detail_fields_.size(); ++i) {
    if (TReportElement* e = band.Find(detail_fields_[i])) e->Caption = line.Texts[i];
  }
  if (TReportElement* ref = band.Find("QRLabel15"))
    ref->Caption = DashedDocNumber(FromCp874(line.Credit.InvRef));
}

}  // namespace sdb::app
