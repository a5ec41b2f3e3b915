/*
 * Lays out and previews a page of 30 price labels for one product, three across and ten down.
 * PrintProductLabels reads the source, refuses unusable values with a message, and passes the rest
 * to MakeProductLabels. That function places barcodes, texts and dotted lines from the millimetre
 * tables, with a separate set of positions for each kind. The values are copied into the elements,
 * so the finished layout needs neither the source nor AppState(). The order in which elements are
 * added matters, because later ones cover earlier ones.
 */
#include "app/labels/product_labels.h"

#include <QRegularExpression>
#include <array>
#include <string>

#include "app/masterdata/masterdata_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/barcode/barcode.h"
#include "app/platform/format.h"
#include "app/platform/money.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/shell/shell_messages.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {
namespace {

constexpr std::array<double, 3> k13Columns = {11.38, 71.17, 130.97};
constexpr std::array<double, 10> k13Rows = {22.23,  43.66,  65.09,  86.52,  107.95,
                                            129.38, 150.81, 172.24, 193.94, 215.37};
// Eleven lines for ten rows: line k runs above row k and line k + 1 below it. Row 1 at 22.23 lies
// between 20.11 and 41.54. Moving a row means moving its lines too.
constexpr std::array<double, 11> k13Lines = {20.11,  41.54,  62.97,  84.40,  105.83, 127.26,
                                             148.70, 170.13, 191.56, 213.25, 234.69};
constexpr std::array<double, 3> k128Columns = {4.50, 68.26, 130.97};
constexpr std::array<double, 10> k128Rows = {24.34,  45.77,  67.20,  88.64,  110.07,
                                             131.50, 152.93, 174.36, 196.06, 217.49};
constexpr std::array<double, 11> k128Lines = {19.31,  40.75,  62.18,  83.61,  105.04, 126.47,
                                              147.90, 169.33, 190.76, 212.46, 233.89};
constexpr double kModuleMm = 25.4 / 96;

std::string Numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

TReportElement Text(std::string name, const QString& text, double left, double top, double width,
                    double height, const char* family, double size, TTextAlign align) {
  TReportElement e;
  e.Name = std::move(name);
  e.Caption = text;
  e.Left = left;
  e.Top = top;
  e.Width = width;
  e.Height = height;
  e.Font.Family = QString::fromLatin1(family);
  e.Font.Size = size;
  e.Alignment = align;
  // An opaque box hides what was added to the band before it; the label texts need this where they
  // overlap the bars.
  e.Transparent = false;
  return e;
}

void AddLines(TReportBand& band, const std::array<double, 11>& tops, double left, double length) {
  for (size_t k = 0; k < tops.size(); ++k) {
    TReportElement line;
    line.Name = Numbered("Line", static_cast<int>(k + 1));
    line.Kind = TElementKind::kShape;
    line.Shape = TShapeKind::kHorLine;
    line.Dotted = true;
    line.Left = left;
    line.Top = tops[k];
    line.Width = length;
    line.Height = 2.38;
    band.Add(std::move(line));
  }
}

// The price field's text as a number: as StrToFloat reads it, also with "," between the
// thousands as a price field may show it.
double PriceOf(const std::string& text) {
  // Commas are dropped only from a properly grouped number: "1,234.50" becomes 1234.50, while
  // "12,34" keeps its comma and goes to StrToFloat as it stands. Latin-1 maps bytes one to one, so
  // code page 874 text comes through the round trip unchanged.
  static const QRegularExpression kGrouped(R"(^\s*-?\d{1,3}(,\d{3})+(\.\d*)?\s*$)");
  QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (kGrouped.match(value).hasMatch()) value.remove(u',');
  return StrToFloat(value.toLatin1().toStdString());
}

}  // namespace

// The 2 is the number of decimals held in the integer: 123450 satang prints as 1,234.50.
QString ProductLabelPrice(int64_t satang) {
  return QStringLiteral("ราคา  ") +
         QString::fromStdString(FormatScaled("###,###,##0.00", satang, 2));
}

std::unique_ptr<TReportLayout> MakeProductLabels(int kind, const TProductLabelValues& values) {
  const bool ean = kind == 13;
  auto report = std::make_unique<TReportLayout>();
  report->Title = ean ? QStringLiteral("ป้ายราคาสินค้า บาร์โค้ด EAN13")
                      : QStringLiteral("ป้ายราคาสินค้า บาร์โค้ด Code128");
  report->Page.SetPaper("Letter");
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    report->Page.SetValue(margin, 10);
  // Letter is 279.4 mm high; less the two 10 mm margins that leaves 259.4.
  TReportBand& band = report->AddBand(TBandKind::kDetail, 259.4, "QRBand1");
  const QString price = ProductLabelPrice(values.PriceSatang);
  const auto& columns = ean ? k13Columns : k128Columns;
  const auto& rows = ean ? k13Rows : k128Rows;

  band.Add(Text("QRLabel1", values.Name, ean ? 11.91 : 4.50, 12.96, 100.54, 6.35, "EucrosiaUPC", 14,
                TTextAlign::kLeft));
  // Labels count across, then down. n = 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, so on the
  // EAN-13 page it stands at 71.17, 43.66.
  for (int n = 1; n <= 30; ++n) {
    TReportElement code;
    code.Name = Numbered("QrEan", n);
    code.Kind = TElementKind::kBarcode;
    code.Left = columns[static_cast<size_t>((n - 1) % 3)];
    code.Top = rows[static_cast<size_t>((n - 1) / 3)];
    code.Width = ean ? 29.90 : 58.74;
    code.Height = ean ? 15.08 : 15.88;
    code.Code = values.Code;
    code.Barcode = ean ? TBarcodeOptions{TBarcodeSymbology::kEan13, false, true}
                       : TBarcodeOptions{TBarcodeSymbology::kCode39, true, false};
    // The bars are sized from the code, at 1/96 inch (about 0.26 mm) a module. The 95 modules of
    // an EAN-13 take about 25.1 mm, within the 29.90 set above.
    code.BarcodeFitCode = true;
    code.ModuleMm = kModuleMm;
    code.Transparent = false;
    band.Add(std::move(code));
  }
  // Texts after the barcodes, on white: where they lie over the bars they cover them.
  for (int n = 1; n <= 30; ++n) {
    const double left = columns[static_cast<size_t>((n - 1) % 3)];
    const double top = rows[static_cast<size_t>((n - 1) / 3)];
    if (ean) {
      band.Add(Text(Numbered("QRLabel", n + 1), price, left - 0.4, top + 14.29, 29.90, 5.56,
                    "CordiaUPC", 11, TTextAlign::kRight));
    } else {
      // The code text starts 10.98 down a 15.88 high barcode and so covers its foot. The price
      // beside it ends at 28.84 + 29.90 = 58.74, the barcode box's right edge.
      band.Add(Text(Numbered("QRLabel", n + 1), values.Code, left, top + 10.98, 29.63, 5.29,
                    "EucrosiaUPC", 11, TTextAlign::kLeft));
      band.Add(Text(Numbered("QRLabel", n + 31), price, left + 28.84, top + 10.85, 29.90, 5.56,
                    "CordiaUPC", 11, TTextAlign::kRight));
    }
  }
  // Names come last and lie over the top of the bars. Both kinds reach 4.24 mm into the barcode:
  // 4.50 - 0.26 and 5.56 - 1.32.
  for (int n = 1; n <= 30; ++n) {
    const double left = columns[static_cast<size_t>((n - 1) % 3)];
    const double top = rows[static_cast<size_t>((n - 1) / 3)];
    // Every row's name sits over its barcode as the upper rows' do.
    if (ean)
      band.Add(Text(Numbered("QRLabel", n + 31), values.Name, left - 0.4, top - 0.26, 30.96, 4.50,
                    "EucrosiaUPC", 9, TTextAlign::kCenter));
    else
      band.Add(Text(Numbered("QRLabel", n + 61), values.Name, left, top - 1.32, 58.74, 5.56,
                    "EucrosiaUPC", 11, TTextAlign::kCenter));
  }
  AddLines(band, ean ? k13Lines : k128Lines, ean ? 8.73 : 4.23, ean ? 178.33 : 185.47);
  return report;
}

// The three texts are read before the first message can appear. The checks then run in the order
// length, characters, price, and the first failure ends the print with one message.
bool PrintProductLabels(int kind, IProductLabelSource& source) {
  TProductLabelValues values;
  values.Code = FromCp874(source.Code());
  values.Name = FromCp874(source.Name());
  const std::string price = source.Price();
  const TDialogs& dialogs = AppServices().Dialogs;
  if (kind == 13 && values.Code.size() != 13) {
    dialogs.Info(QString::fromUtf8(kMsgEan13Only));
    return false;
  }
  const QString problem = BarcodeCodeProblem(
      kind == 13 ? TBarcodeSymbology::kEan13 : TBarcodeSymbology::kCode39, values.Code);
  if (!problem.isEmpty()) {
    dialogs.Info(problem);
    return false;
  }
  // Only a conversion error becomes the message; other exceptions pass to the caller. A price text
  // of "12.50" is stored as 1250 satang.
  try {
    values.PriceSatang = SatangFromDouble(PriceOf(price));
  } catch (const EConvertError&) {
    dialogs.Info(QString::fromUtf8(kMsgBadNumber));
    return false;
  }
  const std::unique_ptr<TReportLayout> layout = MakeProductLabels(kind, values);
  InstalledReportSink().Preview(*layout);
  return true;
}

}  // namespace sdb::app
