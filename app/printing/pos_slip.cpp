/*
 * Prints a sales slip from an invoice, its lines and the settings row. The constructor builds the
 * title, detail and summary bands from a row table and hooks QuickRepBeforePrint to the report. At
 * each preparation that method opens the three queries, fills the title, has PlaceSummaryRows
 * arrange the totals and hands the lines to the report as its data set. Both methods depend on the
 * element names in the tables, and the summary needs the invoice and line queries to be open.
 */
#include "app/printing/pos_slip.h"

#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"

namespace sdb::app {

// The boxes end at 59.0 mm on the right. The discount and tax rows start hidden at 2.4 mm, the
// same top as the total; PlaceSummaryRows spreads them out when they are needed, so moving
// QRLabel19 moves the whole group.
std::vector<TElementRow> PosSlipRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel90", kTitle, kLabel, "ใบจำหน่ายสินค้า", "", 3.2, 1.6, 55.0, 5.6, "EucrosiaUPC 12 bold",
       kCenter},
      {"QRDBText1", kTitle, kField, "INV_NO", "", 33.3, 8.5, 25.7, 6.1, "CordiaUPC 12", kRight},
      {"QRImage1", kTitle, kImage, "", "", 3.2, 8.7, 13.2, 13.2, "", kLeft},
      {"QRLabel91", kTitle, kRunTime, "", "", 26.2, 13.5, 32.5, 5.3, "EucrosiaUPC 11", kRight},
      {"QRLabel95", kTitle, kRunTime, "", "", 19.1, 18.3, 39.7, 5.3, "EucrosiaUPC 11", kRight},
      {"QRLabel20", kTitle, kRunTime, "", "", 3.2, 23.3, 55.0, 5.6, "EucrosiaUPC 12 bold", kLeft},
      {"QRShape1", kTitle, kHorLine, "", "", 2.9, 27.5, 56.1, 2.4, "", kLeft},
      {"QRLabel1", kTitle, kLabel, "เลขบัญชี", "", 3.2, 29.4, 9.8, 5.6, "EucrosiaUPC 11", kLeft},
      {"QRDBText6", kTitle, kField, "CUST_NO", "", 14.6, 29.4, 42.6, 5.3, "EucrosiaUPC 11", kLeft},
      {"QRLabel4", kTitle, kLabel, "ชื่อบัญชี", "", 3.2, 33.9, 9.0, 5.6, "EucrosiaUPC 11", kLeft},
      {"QRDBText8", kTitle, kField, "CUST_NAME", "", 14.6, 33.9, 43.7, 5.3, "EucrosiaUPC 11",
       kLeft},
      {"QRLabel6", kTitle, kLabel, "จำนวนเงินคงเหลือ", "", 3.4, 38.9, 23.5, 5.3, "EucrosiaUPC 12",
       kLeft},
      {"QRLabel99", kTitle, kRunTime, "", "", 27.0, 38.9, 20.1, 6.1, "CordiaUPC 12", kLeft},
      {"QRShape3", kTitle, kHorLine, "", "", 2.9, 45.0, 56.1, 2.4, "", kLeft},
      {"QRLabel2", kTitle, kLabel, "จำนวน", "", 2.9, 46.8, 8.2, 5.6,
       "EucrosiaUPC 11 bold underlined", kLeft},
      {"QRLabel13", kTitle, kLabel, "รายการ", "", 24.3, 46.8, 8.7, 5.6,
       "EucrosiaUPC 11 bold underlined", kLeft},
      {"QRLabel14", kTitle, kLabel, "จำนวนเงิน", "", 46.3, 46.8, 12.4, 5.6,
       "EucrosiaUPC 11 bold underlined", kLeft},
      {"QRDBText2", kDetail, kField, "PRO_QTY", "", 2.9, -0.5, 6.3, 6.1, "CordiaUPC 12", kLeft},
      {"QRDBText4", kDetail, kField, "PRO_NAME", "", 10.3, -0.5, 34.7, 6.1, "CordiaUPC 12", kLeft},
      {"QRDBText5", kDetail, kField, "PRICE", "###,###,##0.00", 45.0, -0.3, 13.5, 6.1,
       "CordiaUPC 12", kRight},
      {"QRShape2", kSummary, kHorLine, "", "", 2.9, 0.0, 56.1, 2.4, "", kLeft},
      {"SlipDiscountCaption", kSummary, kRunTime, "", "", 3.2, 2.4, 35.2, 5.3, "EucrosiaUPC 12",
       kRight, true},
      {"SlipDiscount", kSummary, kRunTime, "", "", 38.9, 2.4, 20.1, 6.1, "CordiaUPC 12", kRight,
       true},
      {"SlipVatCaption", kSummary, kRunTime, "", "", 3.2, 2.4, 35.2, 5.3, "EucrosiaUPC 12", kRight,
       true},
      {"SlipVat", kSummary, kRunTime, "", "", 38.9, 2.4, 20.1, 6.1, "CordiaUPC 12", kRight, true},
      {"QRLabel19", kSummary, kLabel, "รวมเงิน", "", 21.7, 2.4, 16.7, 5.3, "EucrosiaUPC 12", kRight},
      {"QRLabel56", kSummary, kRunTime, "", "", 38.9, 2.4, 20.1, 6.1, "CordiaUPC 12", kRight},
      {"QRShape4", kSummary, kHorLine, "", "", 2.9, 8.2, 56.1, 2.4, "", kLeft},
  };
}

// A narrower table whose boxes end at 47.6 mm on the right. It uses the same element names as
// PosSlipRows, so the code that fills the slip works with either; a name changed in one table must
// change in the other and in that code.
std::vector<TElementRow> PosSlip25Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  return {
      {"QRLabel90", kTitle, kLabel, "ใบจำหน่ายสินค้า", "", 0.5, 1.1, 46.3, 5.6, "EucrosiaUPC 12 bold",
       kCenter},
      {"QRImage1", kTitle, kImage, "", "", 1.1, 6.9, 13.2, 13.2, "", kLeft},
      {"QRDBText1", kTitle, kField, "INV_NO", "", 21.7, 6.6, 25.7, 6.1, "CordiaUPC 12", kRight},
      {"QRLabel91", kTitle, kRunTime, "", "", 18.8, 13.0, 28.6, 5.3, "EucrosiaUPC 11", kRight},
      {"QRLabel95", kTitle, kRunTime, "", "", 11.6, 18.3, 35.7, 5.3, "EucrosiaUPC 11", kRight},
      {"QRLabel20", kTitle, kRunTime, "", "", 1.1, 22.8, 46.0, 5.6, "EucrosiaUPC 12 bold", kLeft},
      {"QRShape1", kTitle, kHorLine, "", "", 0.3, 27.0, 47.1, 2.4, "", kLeft},
      {"QRLabel1", kTitle, kLabel, "เลขบัญชี", "", 1.1, 28.8, 9.8, 5.6, "EucrosiaUPC 11", kLeft},
      {"QRDBText6", kTitle, kField, "CUST_NO", "", 11.6, 28.8, 35.5, 5.3, "EucrosiaUPC 11", kLeft},
      {"QRLabel4", kTitle, kLabel, "ชื่อบัญชี", "", 1.1, 33.9, 9.0, 5.6, "EucrosiaUPC 11", kLeft},
      {"QRDBText8", kTitle, kField, "CUST_NAME", "", 11.6, 33.9, 35.5, 5.3, "EucrosiaUPC 11",
       kLeft},
      {"QRLabel6", kTitle, kLabel, "จำนวนเงินคงเหลือ", "", 1.1, 39.2, 22.8, 5.3, "EucrosiaUPC 12",
       kLeft},
      {"QRLabel99", kTitle, kRunTime, "", "", 23.8, 39.2, 20.1, 6.1, "CordiaUPC 12", kLeft},
      {"QRShape3", kTitle, kHorLine, "", "", 0.3, 44.5, 47.1, 2.4, "", kLeft},
      {"QRLabel2", kTitle, kLabel, "จำนวน", "", 0.8, 46.3, 8.2, 5.3,
       "EucrosiaUPC 11 bold underlined", kLeft},
      {"QRLabel13", kTitle, kLabel, "รายการ", "", 16.9, 46.3, 8.7, 5.3,
       "EucrosiaUPC 11 bold underlined", kLeft},
      {"QRLabel14", kTitle, kLabel, "จำนวนเงิน", "", 35.2, 46.3, 12.4, 5.3,
       "EucrosiaUPC 11 bold underlined", kLeft},
      {"QRDBText2", kDetail, kField, "PRO_QTY", "", 1.9, -0.5, 6.3, 5.6, "CordiaUPC 11", kLeft},
      {"QRDBText4", kDetail, kField, "PRO_NAME", "", 8.7, -0.5, 26.2, 5.6, "CordiaUPC 11", kLeft},
      {"QRDBText5", kDetail, kField, "PRICE", "###,###,##0.00", 34.9, -0.3, 12.2, 5.6,
       "CordiaUPC 11", kRight},
      {"QRShape2", kSummary, kHorLine, "", "", -2.9, 0.8, 50.5, 2.4, "", kLeft},
      {"SlipDiscountCaption", kSummary, kRunTime, "", "", 0.5, 3.2, 26.8, 5.3, "EucrosiaUPC 12",
       kRight, true},
      {"SlipDiscount", kSummary, kRunTime, "", "", 27.5, 3.2, 20.1, 6.1, "CordiaUPC 12", kRight,
       true},
      {"SlipVatCaption", kSummary, kRunTime, "", "", 0.5, 3.2, 26.8, 5.3, "EucrosiaUPC 12", kRight,
       true},
      {"SlipVat", kSummary, kRunTime, "", "", 27.5, 3.2, 20.1, 6.1, "CordiaUPC 12", kRight, true},
      {"QRLabel19", kSummary, kLabel, "รวมเงิน", "", 10.3, 3.2, 16.7, 5.3, "EucrosiaUPC 12", kRight},
      {"QRLabel56", kSummary, kRunTime, "", "", 27.5, 3.2, 20.1, 6.1, "CordiaUPC 12", kRight},
      {"QRShape4", kSummary, kHorLine, "", "", -2.9, 8.2, 50.5, 2.4, "", kLeft},
  };
}

// The bands must exist before AddElementRows, which drops rows without a band. The table is kept
// in `rows_` because FillHeaderFields reads it at each preparation; the parameter `rows` has been
// moved from and is not used again.
tPos_Slip_Detail::tPos_Slip_Detail(std::vector<TElementRow> rows, double title_mm,
                                   double summary_mm, double bottom_margin_mm, bool margins)
    : TDocumentLayout("d_pos_de"), rows_(std::move(rows)), margins_(margins) {
  TitleElement = "QRLabel90";
  Page.SetPaper("Letter");
  Page.SetValue(TPageValue::kBottomMargin, bottom_margin_mm);
  AddBand(TBandKind::kTitle, title_mm, BandName(TBandKind::kTitle));
  AddBand(TBandKind::kDetail, 4.2, BandName(TBandKind::kDetail));
  AddBand(TBandKind::kSummary, summary_mm, BandName(TBandKind::kSummary));
  AddElementRows(*this, rows_);
  // The callback holds `this`, so the layout must stay at its address for as long as it can be
  // printed.
  BeforePrint = [this](TReportLayout&, bool& print) { QuickRepBeforePrint(print); };
}

// Amounts are whole satang, so the comparison is exact. Lines of 10000, a discount of 1000 and a
// tax of 630 with a total of 9630 show both rows, as 10000 - 1000 + 630 = 9630. Lines of 10700
// with a tax of 700 and a total of 10700 show no tax row, as 11400 is not 10700.
TSlipSummary SlipSummaryOf(int64_t lines, int64_t discount, int64_t tax, int64_t sum_total) {
  TSlipSummary summary;
  summary.Discount = discount != 0;
  // Prices with the tax inside already hold it: only a tax on top of the lines is a row.
  summary.Vat = tax != 0 && lines - discount + tax == sum_total;
  return summary;
}

// Shows the discount and tax rows that apply, one below the other from the place designed for the
// total, and pushes the total, its closing line and the band's height down by the space they take.
void tPos_Slip_Detail::PlaceSummaryRows() {
  TReportBand* summary = Band(BandName(TBandKind::kSummary));
  if (summary == nullptr) return;
  // The design is recorded once, before anything moves. Reading it again at a later preparation
  // would take shifted tops for designed ones, and the summary would sink further with each print.
  if (!summary_designed_) {
    summary_designed_ = true;
    summary_height_ = summary->Height;
    for (const char* name : {"QRLabel19", "QRLabel56", "QRShape4"})
      if (const TReportElement* e = Element(name)) designed_tops_.push_back(e->Top);
  }
  // The lines as printed, each to the satang.
  int64_t lines = 0;
  // PRICE is what the slip prints in its amount column, so it is added without multiplying by
  // PRO_QTY.
  for (Query2->First(); !Query2->Eof(); Query2->Next())
    lines += SatangFromDouble(Float(*Query2, "PRICE"));
  // The loop leaves the query at its end, so it is put back on the first line for whoever reads it
  // next.
  Query2->First();
  const int64_t discount = SatangFromDouble(Float(*Query1, "DISCOUNT"));
  const int64_t tax = SatangFromDouble(Float(*Query1, "TAX"));
  const TSlipSummary rows =
      SlipSummaryOf(lines, discount, tax, SatangFromDouble(Float(*Query1, "SUM_TOTAL")));

  // The first recorded top is that of QRLabel19, the caption of the total.
  const double first_top = designed_tops_.empty() ? 0 : designed_tops_[0];
  double shift = 0;
  // Handles one optional row. A hidden row returns before `shift` grows and so leaves no gap: with
  // no discount the tax row takes the first place, and with neither the total stays where it was
  // designed. With both, the discount stands at the first top, the tax one kSlipRowMm lower and
  // the total two lower.
  const auto place = [&](const char* caption, const char* amount, bool shown, const QString& text,
                         int64_t value) {
    ShowElements(*this, {caption, amount}, shown);
    if (!shown) return;
    SetText(*this, caption, text);
    SetText(*this, amount, MoneyText(value));
    for (const char* name : {caption, amount})
      if (TReportElement* e = Element(name)) e->Top = first_top + shift;
    shift += kSlipRowMm;
  };
  place("SlipDiscountCaption", "SlipDiscount", rows.Discount, QStringLiteral("ส่วนลด"), discount);
  // The 'g' format drops trailing zeros: 7.0 prints as "7" and 7.5 as "7.5".
  const QString rate = QString::number(Float(*Query1, "TAX_RATE"), 'g', 6);
  place("SlipVatCaption", "SlipVat", rows.Vat, QStringLiteral("ภาษีมูลค่าเพิ่ม %1 %").arg(rate), tax);
  size_t i = 0;
  for (const char* name : {"QRLabel19", "QRLabel56", "QRShape4"}) {
    TReportElement* e = Element(name);
    // The index advances only for elements that exist, just as the recording loop stored only
    // those. Both loops must list the names in the same order, or a top goes to the wrong element.
    if (e != nullptr && i < designed_tops_.size()) e->Top = designed_tops_[i++] + shift;
  }
  // Computed from the designed height and not the current one, so a slip without extra rows
  // shrinks back after one that had them.
  summary->Height = summary_height_ + shift;
}

// Runs before each print, so it sets its texts and visibility anew for the current document. The
// order counts: the invoice is opened before its lines, whose parameter comes from the invoice
// row, and the queries before the texts taken from them.
void tPos_Slip_Detail::QuickRepBeforePrint(bool& print) {
  Connect();
  const TAppState& state = AppState();
  // Both titles are set explicitly, since the layout may have been prepared for the other kind
  // before. Another PrintKind leaves the caption as it is.
  if (state.PrintKind == 1) SetText(*this, "QRLabel90", QStringLiteral("ใบจำหน่ายสินค้า"));
  if (state.PrintKind == 2) SetText(*this, "QRLabel90", QStringLiteral("ใบเสร็จ"));

  Query1->Close();
  Query1->SQL().Clear();
  Query1->SQL().Add("select * from Invoice where Inv_No = :mInv_No ");
  Query1->Prepare();
  // Text goes to the database in code page 874, hence ToCp874 on parameters and FromCp874 on raw
  // strings read back.
  Query1->ParamByName("mInv_No").SetAsString(ToCp874(state.PrintDocNo));
  Query1->Open();
  // The lines of the header row (none without one).
  Query2->Close();
  Query2->SQL().Clear();
  Query2->SQL().Add("select * from invoice1 where inv_no =:inv_no  order by auto");
  Query2->Prepare();
  Query2->ParamByName("inv_no").SetAsString(ToCp874(Text(*Query1, "INV_NO")));
  Query2->Open();
  queryOf->Close();
  queryOf->SQL().Clear();
  queryOf->SQL().Add("select * from tovansys");
  queryOf->Open();

  // The slip printers' logo only for LINE4 "1"; its file is read only then.
  if (!LoadLogo(Text(*queryOf, "LINE4") == "1")) {
    // Stops the print when LoadLogo reports failure; the margins, texts and data set have not been
    // touched for this document by then.
    print = false;
    return;
  }
  Page.Units = TReportUnits::kMillimetres;
  // Read at each preparation, so changed settings apply to the next print. Without `margins_` both
  // margins are 0, whatever the settings row holds.
  Page.SetValue(TPageValue::kTopMargin, margins_ ? Float(*queryOf, "PRN_TOP") : 0.0);
  Page.SetValue(TPageValue::kLeftMargin, margins_ ? Float(*queryOf, "PRN_LEFT") : 0.0);
  Copies = state.NoCopy;

  SetText(*this, "QRLabel20", Text(*queryOf, "OF_NAME"));
  ShowElements(*this, {"QRLabel20", "QRLabel4", "QRLabel19"}, true);
  // Fills INV_NO, CUST_NO and CUST_NAME in the title; the detail fields of the same table are left
  // to the report.
  FillHeaderFields(*this, rows_, *Query1);
  // What the customer pays: the stored grand total, after tax and bill discount.
  SetText(*this, "QRLabel56", MoneyText(SatangFromDouble(Float(*Query1, "SUM_TOTAL"))));
  PlaceSummaryRows();

  const QString cust_no = Text(*Query1, "CUST_NO");
  // The test is on the text: exactly "0" means no account, and then neither the balance nor the
  // withdrawal reference is looked up.
  const bool member = cust_no != "0";
  if (member) {
    SetText(*this, "QRLabel99", MoneyText(AccountBalance(ToCp874(cust_no))));
    SetText(*this, "QRLabel95",
            QStringLiteral("อ้างถึงเลขใบถอน  ") +
                FromCp874(AccountRowNo(ToCp874(Text(*Query1, "INV_NO")))));
  }
  // Set in both directions, so that a slip without an account hides the balance and reference left
  // in the elements by an earlier one.
  ShowElements(*this, {"QRLabel6", "QRLabel95", "QRLabel99"}, member);
  SetText(*this, "QRLabel91", QStringLiteral("วันที่ ") + Text(*Query1, "INV_DATE"));
  // The detail band prints PRO_QTY, PRO_NAME and PRICE from this query, which PlaceSummaryRows has
  // left on its first line.
  DataSet = Query2;
}

}  // namespace sdb::app
