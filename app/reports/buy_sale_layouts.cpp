#include "app/reports/buy_sale_layouts.h"

#include "app/platform/dataset_table_model.h"

#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/layout_parts.h"
#include "app/reports/report_rules.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

constexpr const char* kMask = "##,###,##0.00";

// The sums of the document being printed, and what its footer names.
struct TDocSums {
  TFixed4Sum qty, amount, price, tax, total;
  TFixed4Sum all_amount, all_price, all_tax, all_total;
  QString inv_no, inv_date, inv_time, sale_no;
};

QString Amount(const TFixed4Sum& sum) { return sum.Format(kMask); }

TReportElement Bold(std::string name, const QString& caption, double left, double top,
                    double width, TTextAlign align = TTextAlign::kLeft) {
  return LayoutText(std::move(name), caption, left, top, width, align,
                    QStringLiteral("EucrosiaUPC"), 14, true);
}

TReportElement Right(std::string name, double right_edge, double top, double width = 22) {
  return LayoutText(std::move(name), {}, right_edge - width, top, width, TTextAlign::kRight,
                    QStringLiteral("CordiaUPC"), 12);
}

}  // namespace

void BuildLineListLayout(TReportLayout& layout, TSDBQuery& rows,
                         const TLineLayoutOptions& options) {
  const bool lod = options.window == TLineListWindow::kLod;
  const bool l2 = options.landscape;
  const bool detail_form = !options.summary;
  const double width = l2 ? 257.7 : 195.0;
  LetterPageLayout(layout, l2);
  layout.DataSet = &rows;
  layout.Title = options.title;
  auto sums = std::make_shared<TDocSums>();

  // Page header: the title, the print date and time.
  TReportBand& head = layout.AddBand(TBandKind::kPageHeader, 21.4, "PageHeader");
  head.White = true;
  head.Add(LayoutText(l2 ? "QRLabel16" : "QRLabel11", options.title, l2 ? 36.2 : 4.2, 2, 188.6,
                      TTextAlign::kCenter, QStringLiteral("EucrosiaUPC"), 18, true));
  head.Elements.back().Font.Underline = true;
  head.Elements.back().Height = 9;
  TReportElement date;
  date.Name = "PrintDate";
  date.Kind = TElementKind::kSysData;
  date.Sys = TSysData::kDateTime;
  date.Left = l2 ? 221.3 : 155.9;
  date.Top = 13;
  date.Width = 37;
  date.Height = 6;
  date.Alignment = TTextAlign::kRight;
  head.Add(std::move(date));

  // Which titles, sums and footer texts print (the two forms of both layouts).
  const bool amount_shown = detail_form || l2;
  const bool discount_title = lod ? detail_form : (detail_form || l2);
  const bool qty_title = lod || detail_form;

  TReportBand& columns = layout.AddBand(TBandKind::kColumnHeader, 11.9, "ColumnHeader");
  columns.White = true;
  columns.Add(LayoutRule("ColumnTop", 0, 0.5, width, false));
  if (detail_form) {
    columns.Add(Bold("TitleNo", QStringLiteral("เลขใบสำคัญ"), 0.5, 3, 25));
    columns.Add(Bold("TitleDate", QStringLiteral("วันที่"), l2 ? 34.9 : 29.4, 3, 15));
    if (!lod)
      columns.Add(Bold("TitleKey",
                       options.window == TLineListWindow::kTime ? QStringLiteral("เวลา")
                                                                : QStringLiteral("พนักงาน"),
                       l2 ? 50.0 : 38.0, 3, 16, TTextAlign::kCenter));
    if (l2 && lod) columns.Add(Bold("TitleParty", options.party_title, 53.4, 3, 16.1,
                                    TTextAlign::kCenter));
    columns.Add(Bold("TitleItem", QStringLiteral("รายการ"), l2 ? 85.7 : 55.8, 3, 20));
  }
  const double x_qty = l2 ? 151.0 : 110.5, x_amount = l2 ? 172.7 : 130.4,
               x_disc = l2 ? 186.5 : 140.7, x_price = l2 ? 212.9 : 158.4,
               x_tax = l2 ? 233.1 : 174.1, x_total = l2 ? 258.0 : 194.5;
  if (qty_title)
    columns.Add(Bold("TitleQty", QStringLiteral("จำนวน"), x_qty - 20, 3, 20, TTextAlign::kRight));
  if (amount_shown)
    columns.Add(Bold("TitleAmount", QStringLiteral("เป็นเงิน"), x_amount - 20, 3, 20,
                     TTextAlign::kRight));
  if (discount_title)
    columns.Add(Bold("TitleDiscount", QStringLiteral("ลด %"), x_disc - 12, 3, 12,
                     TTextAlign::kRight));
  columns.Add(Bold("TitlePrice", QStringLiteral("รวม"), x_price - 16, 3, 16, TTextAlign::kRight));
  columns.Add(Bold("TitleTax", QStringLiteral("ภาษี"), x_tax - 16, 3, 16, TTextAlign::kRight));
  columns.Add(Bold("TitleTotal", QStringLiteral("รวมสุทธิ"), x_total - 20, 3, 20,
                   TTextAlign::kRight));
  columns.Add(LayoutRule("ColumnBottom", 0, 11.4, width, false));

  // Detail: one line per row; in the summary form it sums without printing.
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 7.7, "Detail");
  detail.White = true;
  detail.Add(LayoutField("InvNo", "inv_no", 0.5, 0.5, 23.3));
  detail.Add(LayoutField("InvDate", "inv_date", l2 ? 27.5 : 23.8, 0.5, 17.5, TTextAlign::kCenter));
  if (!lod)
    detail.Add(LayoutField("Key", options.window == TLineListWindow::kTime ? "inv_time" : "sale_no",
                           l2 ? 48.2 : 41.8, 0.5, 13.8));
  if (l2 && lod) detail.Add(LayoutField("CustNo", "cust_no", 49.5, 0.5, 24.6, TTextAlign::kCenter));
  detail.Add(LayoutField("ProName", "PRO_NAME", l2 ? 86.0 : 55.8, 0.5, l2 ? 48.4 : 43.7));
  detail.Add(LayoutField("ProQty", "PRO_QTY", x_qty - 14, 0.5, 14, TTextAlign::kRight, kMask));
  detail.Add(Right("TtPrice", x_amount, 0.5));
  detail.Add(LayoutField("Discount", "DISCOUNT_1", x_disc - 9, 0.5, 9, TTextAlign::kRight, kMask));
  detail.Add(Right("TotalPrice", x_price, 0.5, 18));
  detail.Add(Right("TotalRateVat", x_tax, 0.5, 16));
  detail.Add(Right("TotalVat", x_total, 0.5, 20));
  // One size for the whole line, the computed amounts as the fields beside them: 12 points in
  // the time window's portrait list, 14 elsewhere.
  const double detail_points = options.window == TLineListWindow::kTime && !l2 ? 12 : 14;
  for (TReportElement& element : detail.Elements) element.Font.Size = detail_points;
  TSDBQuery* query = &rows;
  detail.BeforePrint = [sums, query, detail_form](TReportBand& band, bool& print) {
    const TLineValues v = LineValuesOf(*query);
    const TSDBField& qty = query->FieldByName("PRO_QTY");
    sums->qty.Add(qty.IsNull() ? 0.0 : qty.AsFloat());
    sums->amount.Add(v.tt_price);
    sums->price.Add(v.total_price);
    sums->tax.Add(v.total_rate_vat);
    sums->total.Add(v.total_vat);
    sums->all_amount.Add(v.tt_price);
    sums->all_price.Add(v.total_price);
    sums->all_tax.Add(v.total_rate_vat);
    sums->all_total.Add(v.total_vat);
    const auto text = [query](const char* name) {
      const TSDBField* field = query->FindField(name);
      return field == nullptr ? QString() : FromCp874(field->AsString());
    };
    sums->inv_no = text("inv_no");
    sums->inv_date = text("inv_date");
    sums->inv_time = text("inv_time");
    sums->sale_no = text("sale_no");
    band.Find("TtPrice")->Caption = FormatReportFloat(kMask, v.tt_price);
    band.Find("TotalPrice")->Caption = FormatReportFloat(kMask, v.total_price);
    band.Find("TotalRateVat")->Caption = FormatReportFloat(kMask, v.total_rate_vat);
    band.Find("TotalVat")->Caption = FormatReportFloat(kMask, v.total_vat);
    print = detail_form;
  };

  // The document footer: the sums of one document's lines, reset after each.
  const bool footer_on = lod ? (!l2 || !detail_form) : !detail_form;
  TReportBand& group = layout.AddBand(TBandKind::kGroupHeader, 0, "GroupHeader");
  group.GroupField = "inv_no";
  group.Enabled = false;
  TReportBand& footer = layout.AddBand(TBandKind::kGroupFooter, 11.4, "GroupFooter");
  footer.GroupField = "inv_no";
  footer.White = true;
  footer.Enabled = footer_on;
  const bool names_doc = lod ? !detail_form : l2;
  if (names_doc) {
    footer.Add(Bold("FootNoTitle", QStringLiteral("เลขใบสำคัญ"), 1.6, 2, 20));
    footer.Add(LayoutText("FootNo", {}, 22.0, 2, 25));
  }
  if (names_doc || !lod) {
    // The portrait purchase/sale list names the document first, so its date comes after the
    // number (ending at 54.5), not at the start of the line where it would print over it.
    const bool date_after_number = lod && !l2;
    footer.Add(Bold("FootDateTitle", QStringLiteral("วันที่"),
                    l2 ? 45.5 : (date_after_number ? 42.5 : 0), 2, 12, TTextAlign::kRight));
    footer.Add(LayoutText("FootDate", {}, l2 ? 58.7 : (date_after_number ? 55.8 : 13.0), 2, 20));
  }
  if (!lod) {
    footer.Add(Bold("FootKeyTitle",
                    options.window == TLineListWindow::kTime ? QStringLiteral("เวลา")
                                                             : QStringLiteral("พนักงาน"),
                    l2 ? 79.5 : 34.2, 2, 15, TTextAlign::kRight));
    footer.Add(LayoutText("FootKey", {}, l2 ? 95.8 : 50.8, 2, 20));
  }
  footer.Add(Bold("FootTitle", QStringLiteral("รวม"), l2 ? 117.1 : 82.5 - 10, 2, 10,
                  TTextAlign::kRight));
  if (lod) footer.Add(Right("FootQty", x_qty, 2, 16));
  if (amount_shown) footer.Add(Right("FootAmount", x_amount, 2));
  footer.Add(Right("FootPrice", x_price, 2, 18));
  footer.Add(Right("FootTax", x_tax, 2, 16));
  footer.Add(Right("FootTotal", x_total, 2, 20));
  // The purchase and sale list sums its documents in the type of its lines (14 points); the
  // time and salesperson lists keep their 12-point sums.
  if (lod)
    for (const char* name : {"FootQty", "FootAmount", "FootPrice", "FootTax", "FootTotal"})
      if (TReportElement* sum = footer.Find(name)) sum->Font.Size = 14;
  footer.Add(LayoutRule("FootRuleTop", l2 ? 107.7 : 87.3, 0.5, width - (l2 ? 107.7 : 87.3), false));
  footer.Add(LayoutRule("FootRuleBottom", l2 ? 107.7 : 87.3, 10.5, width - (l2 ? 107.7 : 87.3),
                        false));
  const TLineListWindow window = options.window;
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
    for (TFixed4Sum* sum : {&sums->qty, &sums->amount, &sums->price, &sums->tax, &sums->total})
      sum->Clear();
  };

  TReportBand& page_footer = layout.AddBand(TBandKind::kPageFooter, 11.4, "PageFooter");
  TReportElement page;
  page.Name = "PageNumber";
  page.Kind = TElementKind::kSysData;
  page.Sys = TSysData::kPageNumber;
  page.Caption = QStringLiteral("หน้า ");
  page.Left = l2 ? 228.0 : 161.0;
  page.Top = 2;
  page.Width = 30;
  page.Height = 6;
  page.Alignment = TTextAlign::kRight;
  page_footer.Add(std::move(page));

  TReportBand& summary = layout.AddBand(TBandKind::kSummary, 12.4, "Summary");
  summary.White = true;
  summary.Add(LayoutRule("SummaryTop", 0, 0.5, width, false));
  if (lod) {
    // The window's totals, by tax kind.  Each value is right-aligned in a box that ends before
    // the next title begins, so a value never prints into that title.
    const double s = l2 ? 258.5 / 194.5 : 1.0;
    summary.Add(Bold("SumBeforeTaxTitle", QStringLiteral("รวม"), 1.9, 3, 8));
    summary.Add(LayoutText(l2 ? "QRLabel41" : "QRLabel36", options.sum_before_tax, 9.5 * s, 3, 24,
                           TTextAlign::kRight));
    if (options.discount_pairs) {
      summary.Add(Bold("SumDiscountTitle", QStringLiteral("ส่วนลดรวม"), 52.7 * s - 20, 3, 20,
                       TTextAlign::kRight));
      summary.Add(LayoutText(l2 ? "QRLabel43" : "QRLabel37", options.sum_discount, 53.7 * s, 3,
                             20, TTextAlign::kRight));
      summary.Add(Bold("SumAfterTitle", QStringLiteral("หลังส่วนลดรวม"), 100.5 * s - 25, 3, 25,
                       TTextAlign::kRight));
      summary.Add(LayoutText(l2 ? "QRLabel45" : "QRLabel38", options.sum_after_discount,
                             101.3 * s, 3, 20, TTextAlign::kRight));
    } else {
      summary.Add(Bold("SumTaxTitle", QStringLiteral("ภาษี"), 134.4 * s - 10, 3, 10,
                       TTextAlign::kRight));
      summary.Add(LayoutText(l2 ? "QRLabel47" : "QRLabel39", options.sum_tax, 135.5 * s, 3, 17,
                             TTextAlign::kRight));
    }
    summary.Add(Bold("SumNetTitle", QStringLiteral("รวมสุทธิ"), 169.6 * s - 18, 3, 18,
                     TTextAlign::kRight));
    summary.Add(LayoutText(l2 ? "QRLabel49" : "QRLabel40", options.sum_net, (l2 ? 258.5 : 194.5) - 24,
                           3, 24, TTextAlign::kRight));
  } else {
    summary.Add(Bold("SumTitle", QStringLiteral("รวมทั้งสิ้น"), (l2 ? 136.6 : 105.3) - 25, 3, 25,
                     TTextAlign::kRight));
    if (amount_shown) summary.Add(Right("SumAmount", x_amount, 3));
    summary.Add(Right("SumPrice", x_price, 3, 18));
    summary.Add(Right("SumTax", x_tax, 3, 16));
    summary.Add(Right("SumTotal", x_total, 3, 20));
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
  summary.Add(LayoutRule("SummaryBottom", 0, 11.9, width, false));
}

namespace {
constexpr const char* kLineGridMask = "###,###,##0.00";
}  // namespace

QString LineAmountText(const TSDBField& unit_price) {
  const TSDBField& qty = unit_price.DataSet().FieldByName("PRO_QTY");
  return FormatReportFloat(kLineGridMask, (unit_price.IsNull() ? 0.0 : unit_price.AsFloat()) *
                                              (qty.IsNull() ? 0.0 : qty.AsFloat()));
}

QString LineFigureText(const TSDBField& figure) {
  return FormatReportFloat(kLineGridMask, figure.IsNull() ? 0.0 : figure.AsFloat());
}

}  // namespace sdb::app
