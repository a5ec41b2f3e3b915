/*
 * Turns one member's values into a printable card. MakeMemberCard finds the layout's table by
 * name, lets BuildReportTable create the elements and fill the keyed texts, then goes through the
 * same rows to set what the table cannot carry: the photo, the barcode and automatic widths.
 * MemberCardLayoutOf gives the layout number, and its 0 must be handled before MakeMemberCard is
 * called.
 */
#include "app/members/member_cards.h"

#include <string>

#include "app/members/member_layouts.h"

namespace sdb::app {

int MemberCardLayoutOf(const QString& card_type) {
  if (card_type == QStringLiteral("0")) return 1;
  if (card_type == QStringLiteral("1")) return 2;
  if (card_type == QStringLiteral("2")) return 3;
  return 0;
}

TBarcodeOptions MemberCardBarcode() {
  TBarcodeOptions options;
  options.Symbology = TBarcodeSymbology::kCode39;
  options.CheckCharacter = true;
  options.ShowText = false;
  return options;
}

QString CardBarcodeProblem(const QString& code) {
  // The labels' message: a small letter is refused too, since Code 39 would print it capital.
  return BarcodeCodeProblem(TBarcodeSymbology::kCode39, code);
}

std::unique_ptr<TReportLayout> MakeMemberCard(int layout, const TMemberCardData& data) {
  auto report = std::make_unique<TReportLayout>();
  report->Page.SetPaper("A4");
  report->Title = QStringLiteral("บัตรสมาชิก");
  // Layout 2 looks up "MemberCard2". The result is dereferenced at once, so the number must name a
  // table registered in member_layouts.cpp.
  const TReportTable& table = *FindMemberTable("MemberCard" + std::to_string(layout));
  BuildReportTable(*report, table,
                   {{"of_name", data.OfName},
                    {"of_add1", data.OfAdd1},
                    {"of_add2", data.OfAdd2},
                    {"of_add4", data.OfAdd4},
                    {"cust_no", data.CustNo},
                    {"cust_name", data.CustName},
                    {"type_name", data.TypeName},
                    {"begin_date", QStringLiteral("วันเริ่มต้น ") + data.BeginDate},
                    {"end_date", QStringLiteral("วันสิ้นสุด ") + data.EndDate}});
  // Decided once for the card, because layout 3 has two barcodes and both carry the same code.
  const bool carried = CardBarcodeProblem(data.CustNo).isEmpty();
  for (const TElementRow& row : table.rows) {
    TReportElement& element = *report->Element(row.name);
    // A text placed without a width grows with what it prints.
    if (row.kind == TRowKind::kRunTime && row.width == 0) element.AutoSize = true;
    if (row.kind == TRowKind::kImage) element.Picture = data.Photo;
    if (row.kind == TRowKind::kBarcode) {
      element.Barcode = MemberCardBarcode();
      element.Code = data.CustNo;
      element.Enabled = carried;
    }
  }
  return report;
}

}  // namespace sdb::app
