/*
 * Lays out one envelope as a report of a single detail band on a 210 x 297 mm page. The sender's
 * name and address go at the top, the posting phrase below them and the addressee's lines under
 * that, each text at a fixed place. The caller owns the report it gets.
 */
#include "app/registers/envelope.h"

#include <QStringList>
#include <string>
#include <utility>

namespace sdb::app {

namespace {

const QString kEnvelopeFont = QStringLiteral("Microsoft Sans Serif");

// A text at `place`, in the envelope's font unless told.
TReportElement Text(std::string name, const QString& text, TElementPlace place, double points,
                    bool bold = false, bool centred = false,
                    const QString& family = kEnvelopeFont) {
  return PlacedText(std::move(name), text, place, points, bold, centred, family);
}

}  // namespace

QString EnvelopeSenderAddress(const TEnvelopeData& data) {
  QStringList parts;
  // Blank parts are skipped so the join leaves no doubled spaces: "12 A Road", " ", "" and "10110"
  // give "12 A Road 10110". All blank gives an empty text.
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
  // The lowest text starts at 62.2 and is 6.6 high, so it ends at 68.8, inside the band's 84.1.
  TReportBand& band = report->AddBand(TBandKind::kDetail, 84.1, "DetailBand1");
  band.Add(Text("SenderName", data.OfName.trimmed(), {6.9, 4.2, 178.6, 4.5}, 10));
  band.Add(Text("SenderAddress", EnvelopeSenderAddress(data), {6.9, 9.5, 184.9, 3.7}, 8));
  TReportElement please = Text("PleaseSend", QStringLiteral("กรุณาส่ง"), {33.9, 18.8, 0, 0}, 14, true,
                               false, QStringLiteral("MS Sans Serif"));
  please.Font.Italic = true;
  band.Add(please);
  band.Add(Text("Addressee", data.CustName, {48.7, 32.3, 142.1, 6.6}, 12));
  band.Add(Text("Address1", data.CustAdd1, {48.7, 42.1, 142.3, 6.6}, 12));
  band.Add(Text("Address2", data.CustAdd2, {48.7, 52.1, 142.3, 6.6}, 12));
  // The joining space is added even when the zip is empty, unlike in the sender's address.
  band.Add(Text("Address3", data.CustAdd4 + QLatin1Char(' ') + data.CustZip,
                {48.4, 62.2, 142.6, 6.6}, 12));
  return report;
}

}  // namespace sdb::app
