/*
 * Builds the report layout of an envelope from a fixed table of element rows and a set of address
 * texts. MakeMemberEnvelope adds the detail band, turns the rows into elements of that band and
 * then writes the texts into them by name. That order matters: a row whose band is missing is
 * dropped, and a text for an element that does not exist yet is lost without an error.
 */
#include "app/printing/envelope.h"

#include <QStringList>

namespace sdb::app {

const std::vector<TElementRow>& EnvelopeRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  constexpr const char* kLine = "Microsoft Sans Serif 12";
  // clang-format off
  static const std::vector<TElementRow> rows = {
      {"SenderName", kDetail, kRunTime, "", "", 6.9, 4.2, 178.6, 4.5, "Microsoft Sans Serif 10", kLeft},
      {"SenderAddress", kDetail, kRunTime, "", "", 6.9, 9.5, 184.9, 3.7, "Microsoft Sans Serif 8", kLeft},
      {"PleaseSend", kDetail, kLabel, "กรุณาส่ง", "", 33.9, 18.8, 0, 6.3, "MS Sans Serif 14 bold italic", kLeft},
      {"Addressee", kDetail, kRunTime, "", "", 48.7, 32.3, 142.1, 6.6, kLine, kLeft},
      {"Address1", kDetail, kRunTime, "", "", 48.7, 42.1, 142.3, 6.6, kLine, kLeft},
      {"Address2", kDetail, kRunTime, "", "", 48.7, 52.1, 142.3, 6.6, kLine, kLeft},
      {"Address3", kDetail, kRunTime, "", "", 48.4, 62.2, 142.6, 6.6, kLine, kLeft},
  };
  // clang-format on
  return rows;
}

QString EnvelopeSenderAddress(const TEnvelopeData& data) {
  QStringList parts;
  // Trimming serves the blank test alone; a part that passes is added as it stands. The parts "12
  // Main Road", "", " " and "10200" give "12 Main Road 10200".
  for (const QString* part : {&data.OfAdd1, &data.OfAdd2, &data.OfAdd4, &data.OfZip})
    if (!part->trimmed().isEmpty()) parts << *part;
  return parts.join(QLatin1Char(' '));
}

std::unique_ptr<TReportLayout> MakeMemberEnvelope(const TEnvelopeData& data) {
  auto report = std::make_unique<TReportLayout>();
  report->Page.SetSizeMm(210, 297);
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    report->Page.SetValue(margin, 10);
  report->Title = QStringLiteral("ซองจดหมาย");
  // The lowest row, Address3, ends at 62.2 + 6.6 = 68.8 mm, inside the band's 84.1 mm.
  report->AddBand(TBandKind::kDetail, 84.1, BandName(TBandKind::kDetail));
  AddElementRows(*report, EnvelopeRows());
  SetText(*report, "SenderName", data.OfName.trimmed());
  SetText(*report, "SenderAddress", EnvelopeSenderAddress(data));
  SetText(*report, "Addressee", data.CustName);
  SetText(*report, "Address1", data.CustAdd1);
  SetText(*report, "Address2", data.CustAdd2);
  SetText(*report, "Address3", data.CustAdd4 + QLatin1Char(' ') + data.CustZip);
  return report;
}

}  // namespace sdb::app
