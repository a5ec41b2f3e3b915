// The six sticker sheets of the label tool: one product's barcode on up to 30 (or 24) fixed
// positions, with an optional name over each and optional dotted cutting lines.  The sheets are
// one report layout built from a row of constants each (LabelSheetOf); they differ only in
// symbology, positions, paper and margins.
//
// A sheet reads the label hand-over of AppState() when it prints (so every preview shows the
// values as they are then): LabelCode, LabelName, LabelPositions, LabelDottedLines,
// LabelShowName, LabelNameAlignment, and on the 160 x 220 mm sheets LabelTop / LabelLeft as its
// top and left margin.  The Letter and A4 sheets keep fixed 10 mm margins.
//
// Element names: barcode box n "QrEan<n>", name box n "QRLabel<n>", the dotted lines "Line<k>"
// (k from 1), the band "QRBand1".  Boxes are millimetres from the band's top-left corner.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "app/platform/barcode/barcode.h"
#include "app/platform/report/report_layout.h"

namespace sdb::app {

enum class TLabelSheetKind { kA4Ean13, kA4Code128, kA9Ean13, kA9Code128, kA10Ean13, kA10Code128 };

// One sheet's constants.  Rows are listed top to bottom, columns left to right.
struct LabelSheet {
  const char* Name;  // the sheet's class name
  TBarcodeSymbology Symbology;
  int Rows;                          // 10 or 8; three columns each
  const char* Paper;                 // "Letter" or "A4"; null: 160 x 220 mm with the label margins
  double RightMargin, BottomMargin;  // of the 160 x 220 mm sheets
  double BoxWidth;
  std::array<double, 10> BoxHeights;
  std::array<std::array<double, 3>, 10> ColumnLefts;
  std::array<double, 10> RowTops;
  bool FitCode;  // box width taken from the code (module 1/96 inch)
  double NameWidth;
  std::array<double, 3> NameShiftLeft;  // name box left of the barcode box, by column
  std::array<double, 10> NameAbove;     // name box top above the barcode box's, by row
  int SmallNameFrom;                    // positions from here have 11 pt names (0: none)
  double LineLeft, LineLength;
  std::vector<double> LineTops;  // tops of the 2.38 mm strips the dotted lines run through

  int Positions() const { return Rows * 3; }
};

const LabelSheet& LabelSheetOf(TLabelSheetKind kind);
// The sheet's name for the clerk (its preview's title): "ป้ายบาร์โค้ด EAN13 ขนาด A4".
QString LabelSheetTitle(TLabelSheetKind kind);

// Module width of a box sized to the code: 1/96 inch.
inline constexpr double kLabelModuleMm = 25.4 / 96;
// Height of a name box.
inline constexpr double kLabelNameHeight = 5.29;
// Height of a dotted line's strip.
inline constexpr double kDottedStrip = 2.38;

// The sheet `kind` as a report layout (no dataset: one page).
std::unique_ptr<TReportLayout> MakeLabelSheet(TLabelSheetKind kind);

}  // namespace sdb::app
