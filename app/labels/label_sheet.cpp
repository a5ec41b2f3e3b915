/*
 * Builds printable barcode label sheets from a table of measured positions. MakeLabelSheet looks
 * up the sheet's row in kSheets, sets up the page and adds one detail band holding a barcode and a
 * name per position plus the dotted lines. The code, name and ticked positions are not fixed at
 * that point: FillPositions copies them from AppState when the band is about to print. The two
 * halves meet only through element names such as "QrEan1", "QRLabel1" and "Line1", so a prefix or
 * numbering changed in one must change in the other.
 */
#include "app/labels/label_sheet.h"

#include <string>

#include "app/shell/app_state.h"

namespace sdb::app {
namespace {

using R3 = std::array<double, 3>;
using enum TBarcodeSymbology;

// Per-row arrays have ten entries even for a sheet of eight rows. Where such a sheet lists only
// eight values, as Tbarcode_a10_ean13 does for its box heights, the last two are zero.
constexpr std::array<double, 10> Same10(double v) { return {v, v, v, v, v, v, v, v, v, v}; }
constexpr std::array<R3, 10> SameColumns(R3 c) { return {c, c, c, c, c, c, c, c, c, c}; }

// The six sheets, as measured off the sticker stock they print on.
// clang-format off
const LabelSheet kSheets[] = {
    {.Name = "Tbarcode_a4_ean13", .Symbology = kEan13, .Rows = 10, .Paper = "Letter",
     .RightMargin = 10, .BottomMargin = 10, .BoxWidth = 29.90, .BoxHeights = Same10(15.08),
     .ColumnLefts = SameColumns({6.88, 66.67, 126.47}),
     .RowTops = {10.58, 32.01, 53.45, 74.88, 96.31, 117.74, 139.17, 160.60, 182.30, 203.73},
     .FitCode = true, .NameWidth = 30.2, .NameShiftLeft = {0, 0.26, 0.26}, .NameAbove = Same10(0),
     .SmallNameFrom = 0, .LineLeft = 4.23, .LineLength = 178.33,
     .LineTops = {5.82, 27.25, 48.68, 70.11, 91.55, 112.98, 134.41, 155.84, 177.27, 198.97, 220.40}},
    {.Name = "Tbarcode_a4_128", .Symbology = kCode128, .Rows = 10, .Paper = "A4",
     .RightMargin = 10, .BottomMargin = 10, .BoxWidth = 31.75, .BoxHeights = Same10(13.23),
     .ColumnLefts = SameColumns({1.32, 61.12, 120.91}),
     .RowTops = {1.06, 22.49, 43.92, 65.35, 86.78, 107.69, 129.12, 150.55, 172.24, 193.68},
     .FitCode = true, .NameWidth = 32.0, .NameShiftLeft = {0, 0, 0}, .NameAbove = Same10(0),
     .SmallNameFrom = 7, .LineLeft = 0.53, .LineLength = 178.33,
     .LineTops = {17.20, 38.63, 60.06, 81.49, 102.66, 124.09, 145.52, 166.69, 188.12, 209.29}},
    {.Name = "Tbarcode_a9_ean13", .Symbology = kEan13, .Rows = 10, .Paper = nullptr,
     .RightMargin = 1, .BottomMargin = 0, .BoxWidth = 29.90, .BoxHeights = Same10(14.55),
     .ColumnLefts = SameColumns({4.76, 59.00, 113.24}),
     .RowTops = {2.38, 24.08, 46.57, 68.79, 90.75, 112.98, 134.94, 157.43, 179.39, 201.08},
     .FitCode = true, .NameWidth = 30.16, .NameShiftLeft = {0, 0, 0}, .NameAbove = Same10(0),
     .SmallNameFrom = 0, .LineLeft = 1.06, .LineLength = 144.46,
     .LineTops = {19.31, 41.01, 63.76, 85.20, 107.42, 129.65, 152.14, 173.83, 197.11}},
    {.Name = "Tbarcode_a9_128", .Symbology = kCode128, .Rows = 10, .Paper = nullptr,
     .RightMargin = 1, .BottomMargin = 1, .BoxWidth = 31.75, .BoxHeights = Same10(14.55),
     .ColumnLefts = {R3{4.76, 57.94, 112.45}, R3{4.76, 57.94, 112.45}, R3{4.76, 57.94, 112.45},
                     R3{4.76, 57.94, 112.18}, R3{4.76, 57.94, 112.45}, R3{4.76, 57.94, 112.45},
                     R3{4.76, 57.94, 112.45}, R3{4.76, 57.94, 112.45}, R3{4.76, 57.94, 112.45},
                     R3{4.76, 57.94, 112.45}},
     .RowTops = {2.38, 24.08, 46.04, 68.26, 89.96, 112.71, 134.94, 156.37, 178.86, 201.08},
     .FitCode = false, .NameWidth = 32.0, .NameShiftLeft = {0, 0, 0}, .NameAbove = Same10(0),
     .SmallNameFrom = 0, .LineLeft = 1.06, .LineLength = 144.46,
     .LineTops = {18.79, 41.01, 64.03, 85.46, 107.95, 129.91, 152.14, 173.83, 197.11}},
    {.Name = "Tbarcode_a10_ean13", .Symbology = kEan13, .Rows = 8, .Paper = nullptr,
     .RightMargin = 1, .BottomMargin = 1, .BoxWidth = 29.90,
     .BoxHeights = {14.29, 14.29, 14.29, 14.29, 14.29, 14.29, 14.29, 14.02},
     .ColumnLefts = {R3{6.09, 59.53, 112.98}, R3{6.09, 59.53, 112.98}, R3{6.09, 59.27, 112.71},
                     R3{6.09, 59.27, 112.71}, R3{6.09, 58.21, 111.65}, R3{6.09, 58.21, 111.65},
                     R3{6.09, 58.21, 111.65}, R3{6.09, 58.21, 111.65}},
     .RowTops = {7.67, 34.92, 63.24, 91.02, 118.80, 147.64, 175.68, 202.94},
     .FitCode = true, .NameWidth = 30.16, .NameShiftLeft = {0, 0, 0},
     .NameAbove = {5.03, 5.03, 5.03, 5.03, 5.03, 5.03, 5.03, 4.76},
     .SmallNameFrom = 0, .LineLeft = 1.06, .LineLength = 144.46,
     .LineTops = {25.40, 53.45, 81.49, 109.01, 137.05, 165.89, 194.20}},
    {.Name = "Tbarcode_a10_128", .Symbology = kCode128, .Rows = 8, .Paper = nullptr,
     .RightMargin = 1, .BottomMargin = 0, .BoxWidth = 31.75, .BoxHeights = Same10(15.08),
     .ColumnLefts = SameColumns({6.09, 59.27, 112.71}),
     .RowTops = {5.29, 32.81, 60.85, 87.84, 116.42, 144.46, 174.10, 199.76},
     .FitCode = true, .NameWidth = 32.0, .NameShiftLeft = {0, 0, 0}, .NameAbove = Same10(2.12),
     .SmallNameFrom = 0, .LineLeft = 1.06, .LineLength = 144.46,
     .LineTops = {25.14, 53.18, 81.23, 108.74, 137.05, 165.63, 193.94}},
};
// clang-format on

std::string Numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

// Index 0 is left and 2 is right; 1 and any value out of range fall back to centre.
TTextAlign AlignmentOf(int index) {
  if (index == 0) return TTextAlign::kLeft;
  if (index == 2) return TTextAlign::kRight;
  return TTextAlign::kCenter;
}

// QRBand1BeforePrint: every position from the hand-over as it is now.
void FillPositions(const LabelSheet& sheet, TReportBand& band) {
  // Read at print time, so a change made in AppState after the layout was built still reaches the
  // paper.
  const TAppState& state = AppState();
  const TTextAlign alignment = AlignmentOf(state.LabelNameAlignment);
  for (int n = 1; n <= sheet.Positions(); ++n) {
    // Positions count from 1 and the array from 0, so position 1 reads LabelPositions[0].
    const bool ticked = state.LabelPositions[static_cast<size_t>(n - 1)];
    // The lookup has to succeed, which holds because MakeLabelSheet adds a "QrEan" and a "QRLabel"
    // element for the same range of n.
    TReportElement* code = band.Find(Numbered("QrEan", n));
    code->Code = state.LabelCode;
    code->Enabled = ticked;
    TReportElement* name = band.Find(Numbered("QRLabel", n));
    name->Caption = state.LabelName;
    name->Alignment = alignment;
    // A name never prints without its barcode: an unticked position hides both, and LabelShowName
    // must be exactly 1.
    name->Enabled = ticked && state.LabelShowName == 1;
  }
  // The dotted lines are switched all together, whichever positions are ticked. Their number
  // differs by sheet, eleven on Tbarcode_a4_ean13 and seven on the a10 sheets, so the loop follows
  // LineTops and not the rows.
  for (size_t k = 1; k <= sheet.LineTops.size(); ++k)
    band.Find(Numbered("Line", static_cast<int>(k)))->Enabled = state.LabelDottedLines != 0;
}

}  // namespace

// The enumerator's value is the index, so TLabelSheetKind must list the sheets in the order of
// kSheets. The reference stays valid for the whole run, as the table is static.
const LabelSheet& LabelSheetOf(TLabelSheetKind kind) { return kSheets[static_cast<int>(kind)]; }

QString LabelSheetTitle(TLabelSheetKind kind) {
  const LabelSheet& sheet = LabelSheetOf(kind);
  // "Tbarcode_a4_ean13": the sheet's size is the class name's second part.
  const QString size = QString::fromLatin1(sheet.Name).section(QLatin1Char('_'), 1, 1).toUpper();
  // For "Tbarcode_a9_128" the middle part gives the size "A9", and the title reads "ป้ายบาร์โค้ด
  // Code128 ขนาด A9".
  return QStringLiteral("ป้ายบาร์โค้ด %1 ขนาด %2")
      .arg(sheet.Symbology == TBarcodeSymbology::kEan13 ? QStringLiteral("EAN13")
                                                        : QStringLiteral("Code128"),
           size);
}

std::unique_ptr<TReportLayout> MakeLabelSheet(TLabelSheetKind kind) {
  const LabelSheet& sheet = LabelSheetOf(kind);
  auto report = std::make_unique<TReportLayout>();
  report->Title = LabelSheetTitle(kind);
  TReportPage& page = report->Page;
  // A sheet with a paper name takes fixed margins of 10 on all four sides. A null name means a
  // custom page, whose right and bottom margins come from the table and whose top and left ones
  // come from AppState.
  if (sheet.Paper != nullptr) {
    page.SetPaper(sheet.Paper);
    for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                              TPageValue::kLeftMargin, TPageValue::kRightMargin})
      page.SetValue(margin, 10);
  } else {
    page.SetSizeMm(160, 220);
    page.SetValue(TPageValue::kRightMargin, sheet.RightMargin);
    page.SetValue(TPageValue::kBottomMargin, sheet.BottomMargin);
    // quickrep1BeforePrint: the margins the tool set last.
    report->BeforePrint = [](TReportLayout& layout, bool&) {
      // Set just before printing, so adjusting the margins needs no new layout.
      layout.Page.SetValue(TPageValue::kTopMargin, AppState().LabelTop);
      layout.Page.SetValue(TPageValue::kLeftMargin, AppState().LabelLeft);
    };
  }

  TReportBand& band = report->AddBand(TBandKind::kDetail, 200, "QRBand1");
  // The band takes the full length between the top and bottom margins, so one band carries the
  // whole sheet.
  band.Height = page.Value(TPageValue::kLength) - page.Value(TPageValue::kTopMargin) -
                page.Value(TPageValue::kBottomMargin);
  for (int n = 1; n <= sheet.Positions(); ++n) {
    // Positions run left to right, then down, three to a row. Position 5 gives row 4 / 3 = 1 and
    // column 4 % 3 = 1, the middle of the second row; on Tbarcode_a4_ean13 that is left 66.67, top
    // 32.01.
    const size_t row = static_cast<size_t>((n - 1) / 3);
    const size_t column = static_cast<size_t>((n - 1) % 3);
    // Only geometry and symbology are set here; the code text and whether it prints come from
    // FillPositions.
    TReportElement code;
    code.Name = Numbered("QrEan", n);
    code.Kind = TElementKind::kBarcode;
    code.Left = sheet.ColumnLefts[row][column];
    code.Top = sheet.RowTops[row];
    code.Width = sheet.BoxWidth;
    code.Height = sheet.BoxHeights[row];
    code.Barcode = {sheet.Symbology, false, true};
    code.BarcodeFitCode = sheet.FitCode;
    code.ModuleMm = kLabelModuleMm;
    code.Transparent = false;
    band.Add(std::move(code));
  }
  // Names after the barcodes: a name over the top of the bars covers them.
  for (int n = 1; n <= sheet.Positions(); ++n) {
    const size_t row = static_cast<size_t>((n - 1) / 3);
    const size_t column = static_cast<size_t>((n - 1) % 3);
    TReportElement name;
    name.Name = Numbered("QRLabel", n);
    // Moves the name left of the barcode's edge where the table asks for it: in the middle column
    // of Tbarcode_a4_ean13, 66.67 - 0.26 = 66.41.
    name.Left = sheet.ColumnLefts[row][column] - sheet.NameShiftLeft[column];
    // A NameAbove of zero starts the name level with the top of the bars. The first row of
    // Tbarcode_a10_ean13 lifts it to 7.67 - 5.03 = 2.64.
    name.Top = sheet.RowTops[row] - sheet.NameAbove[row];
    name.Width = sheet.NameWidth;
    name.Height = kLabelNameHeight;
    name.Font.Family = QStringLiteral("EucrosiaUPC");
    // Zero means no position uses the smaller size. With 7, as on Tbarcode_a4_128, positions 1 to
    // 6 print at 12 and those from 7 on at 11.
    name.Font.Size = sheet.SmallNameFrom != 0 && n >= sheet.SmallNameFrom ? 11 : 12;
    // Only a starting value, as FillPositions sets the chosen alignment before printing.
    name.Alignment = TTextAlign::kCenter;
    name.WordWrap = true;
    // An opaque background is what lets the name hide the bars beneath it.
    name.Transparent = false;
    band.Add(std::move(name));
  }
  for (size_t k = 0; k < sheet.LineTops.size(); ++k) {
    TReportElement line;
    // Numbered from 1 to match the names FillPositions looks up.
    line.Name = Numbered("Line", static_cast<int>(k + 1));
    line.Kind = TElementKind::kShape;
    line.Shape = TShapeKind::kHorLine;
    line.Dotted = true;
    line.Left = sheet.LineLeft;
    line.Top = sheet.LineTops[k];
    line.Width = sheet.LineLength;
    line.Height = kDottedStrip;
    band.Add(std::move(line));
  }
  // Capturing by reference is sound because sheet refers to an entry of the static table, not to a
  // local, and so outlives this function and the report.
  band.BeforePrint = [&sheet](TReportBand& b, bool&) { FillPositions(sheet, b); };
  return report;
}

}  // namespace sdb::app
