#include "app/members/member_cards.h"

namespace sdb::app {

namespace {

const QString kCardFont = QStringLiteral("EucrosiaUPC");

using TPlace = TElementPlace;

// A text at `place`, in the card's font unless told.
TReportElement Text(std::string name, const QString& text, TPlace place, double points,
                    bool bold = false, bool centred = false, const QString& family = kCardFont) {
  return PlacedText(std::move(name), text, place, points, bold, centred, family);
}

TReportElement Shape(std::string name, TShapeKind kind, TPlace place) {
  TReportElement e = PlacedElement(std::move(name), TElementKind::kShape, place);
  e.Shape = kind;
  return e;
}

TReportElement Barcode(std::string name, const QString& code, TPlace place, bool carried) {
  TReportElement e = PlacedElement(std::move(name), TElementKind::kBarcode, place);
  e.Barcode = MemberCardBarcode();
  e.Code = code;
  e.Enabled = carried;
  return e;
}

TReportElement Photo(std::string name, const QImage& picture, TPlace place) {
  TReportElement e = PlacedElement(std::move(name), TElementKind::kImage, place);
  e.Picture = picture;
  return e;
}

// The two panels, the signatures and the dates, placed per layout.
struct TCardFrame {
  double DatesTop, BeginLeft, EndLeft;
  double LinesTop, Line1Left, Line2Left;
  double UnderTop, Under1Left, Under2Left;
};

void AddFrame(TReportBand& band, const TMemberCardData& data, const TCardFrame& f) {
  band.Add(Shape("ShapeLeft", TShapeKind::kRectangle, {10.1, 10.3, 79.9, 50.0}));
  band.Add(Shape("ShapeRight", TShapeKind::kRectangle, {90.0, 10.3, 79.9, 50.0}));
  band.Add(Text("BeginDate", QStringLiteral("วันเริ่มต้น ") + data.BeginDate,
                {f.BeginLeft, f.DatesTop, 0, 0}, 12));
  band.Add(
      Text("EndDate", QStringLiteral("วันสิ้นสุด ") + data.EndDate, {f.EndLeft, f.DatesTop, 0, 0}, 12));
  band.Add(Shape("Line1", TShapeKind::kHorLine, {f.Line1Left, f.LinesTop, 21.4, 0}));
  band.Add(Shape("Line2", TShapeKind::kHorLine, {f.Line2Left, f.LinesTop, 21.4, 0}));
  band.Add(Text("Approver", QStringLiteral("ผู้อนุมัติ"), {f.Under1Left, f.UnderTop, 15.6, 4.5}, 10,
                true, true));
  band.Add(Text("Holder", QStringLiteral("เจ้าของบัตร"), {f.Under2Left, f.UnderTop, 15.6, 4.5}, 10,
                true, true));
}

const QString kNotice = QStringLiteral("โปรดนำบัตรนี้มาแสดงทุกครั้งที่ใช้บริการ");

void AddCompanyAddress(TReportBand& band, const TMemberCardData& data, const double tops[3],
                       const double points[3]) {
  band.Add(Text("OfAdd1", data.OfAdd1, {92.9, tops[0], 75, 5.0}, points[0], false, true));
  band.Add(Text("OfAdd2", data.OfAdd2, {92.6, tops[1], 75, 5.0}, points[1], false, true));
  band.Add(Text("OfAdd4", data.OfAdd4, {92.6, tops[2], 75, 5.0}, points[2], false, true));
}

}  // namespace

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
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    report->Page.SetValue(margin, 10);
  report->Title = QStringLiteral("บัตรสมาชิก");
  TReportBand& band = report->AddBand(TBandKind::kDetail, layout == 3 ? 70.6 : 68.5, "DetailBand1");
  const bool carried = CardBarcodeProblem(data.CustNo).isEmpty();

  if (layout == 1) {
    band.Add(Text("LeftTitle", data.OfName, {12.4, 11.9, 74.9, 5.8}, 12, true, true));
    band.Add(Text("TypeCaption", QStringLiteral("ประเภทสมาชิก"), {14.3, 24.6, 0, 0}, 14));
    band.Add(Text("TypeName", data.TypeName, {14.6, 30.7, 45.8, 6.3}, 14));
    band.Add(Text("CodeCaption", QStringLiteral("รหัสสมาชิก"), {14.3, 42.9, 0, 0}, 14));
    band.Add(Text("CustNo", data.CustNo, {31.2, 43.4, 0, 0}, 12));
    band.Add(Text("NameCaption", QStringLiteral("ชื่อสมาชิก"), {14.0, 50.3, 0, 0}, 14));
    band.Add(Text("CustName", data.CustName, {28.6, 51.1, 59.3, 6.3}, 12));
    band.Add(Photo("Photo", data.Photo, {61.9, 23.8, 21.7, 24.9}));
    band.Add(Text("RightTitle", data.OfName, {92.9, 12.4, 74.9, 6.3}, 12, true, true));
    band.Add(Barcode("Barcode", data.CustNo, {93.9, 24.1, 72.2, 9.0}, carried));
    AddFrame(band, data, {36.8, 94.2, 138.6, 46.0, 97.9, 141.3, 48.7, 101.3, 144.7});
    band.Add(Text("Notice", kNotice, {93.4, 55.3, 73.8, 4.5}, 10, true, true));
  } else if (layout == 2) {
    band.Add(Text("LeftTitle", data.OfName, {12.7, 12.4, 74.9, 6.3}, 12, true, true));
    band.Add(Barcode("Barcode", data.CustNo, {13.8, 20.1, 72.2, 9.0}, carried));
    band.Add(Text("CodeCaption", QStringLiteral("เลขที่บัญชี"), {16.7, 31.0, 0, 0}, 14));
    band.Add(Text("CustNo", data.CustNo, {16.7, 36.8, 0, 0}, 14));
    band.Add(Text("TypeCaption", QStringLiteral("ประเภทสมาชิก"), {53.4, 31.0, 0, 0}, 14));
    band.Add(Text("TypeName", data.TypeName, {53.4, 36.8, 0, 0}, 14));
    band.Add(Text("NameCaption", QStringLiteral("ชื่อบัญชี"), {16.7, 45.8, 0, 0}, 14));
    band.Add(Text("CustName", data.CustName, {16.7, 51.6, 71.4, 6.3}, 14));
    band.Add(Text("RightTitle", data.OfName, {92.9, 12.4, 74.9, 6.3}, 12, true, true));
    const double tops[3] = {18.5, 23.5, 28.8};
    const double points[3] = {12, 12, 11};
    AddCompanyAddress(band, data, tops, points);
    AddFrame(band, data, {38.1, 93.4, 137.8, 46.3, 96.8, 140.2, 48.9, 100.3, 143.7});
    band.Add(Text("Notice", kNotice, {91.3, 55.0, 77.3, 4.5}, 10, true, true));
  } else {
    band.Add(Text("LeftTitle", data.OfName, {12.4, 11.9, 74.9, 6.3}, 12, true, true));
    band.Add(Text("CodeCaption", QStringLiteral("เลขที่บัญชี"), {13.0, 22.8, 0, 0}, 14));
    band.Add(Text("TypeCaption", QStringLiteral("ประเภทสมาชิก"), {33.3, 22.8, 0, 0}, 14));
    band.Add(Text("CustNo", data.CustNo, {13.0, 28.8, 0, 0}, 14));
    band.Add(Text("TypeName", data.TypeName, {33.3, 28.6, 0, 0}, 14));
    band.Add(Text("NameCaption", QStringLiteral("ชื่อบัญชี"), {13.0, 37.3, 0, 0}, 14));
    band.Add(Text("CustName", data.CustName, {13.0, 43.1, 75.1, 6.3}, 14));
    band.Add(Barcode("Barcode", data.CustNo, {13.0, 51.3, 74.6, 6.9}, carried));
    band.Add(Photo("Photo", data.Photo, {63.2, 19.3, 20.6, 23.5}));
    band.Add(Text("RightTitle", data.OfName, {92.9, 11.9, 74.9, 6.3}, 12, true, true));
    const double tops[3] = {17.7, 23.3, 28.8};
    const double points[3] = {11, 11, 11};
    AddCompanyAddress(band, data, tops, points);
    band.Add(Barcode("Barcode2", data.CustNo, {93.7, 34.7, 72.2, 7.4}, carried));
    AddFrame(band, data, {43.7, 93.9, 138.4, 51.9, 97.6, 140.8, 54.5, 100.8, 143.9});
  }
  return report;
}

}  // namespace sdb::app
