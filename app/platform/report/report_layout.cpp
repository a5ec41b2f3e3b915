/*
 * Holds the geometry and content of a report before pagination: sheet sizes and margins, bands,
 * and the elements placed on them. Page values are stored in millimetres whatever unit the caller
 * uses, and orientation is applied only when the sheet size is read. Lookups by name are linear
 * and return the first match, or null when there is none.
 */
#include "app/platform/report/report_layout.h"

#include <algorithm>
#include <cmath>

#include "app/platform/format.h"

namespace sdb::app {
namespace {

constexpr double kMmPerInch = 25.4;

struct Paper {
  const char* name;
  double width, length;
};
constexpr Paper kPapers[] = {
    {"Letter", 215.9, 279.4},
    {"A4", 210.0, 297.0},
    {"HalfLetter", 215.9, 139.7},
};

}  // namespace

TReportPage::TReportPage() {
  // The default is a Letter sheet with 10 mm margins, which leaves 215.9 - 20 = 195.9 mm across
  // for the bands.
  SetPaper("Letter");
  for (TPageValue v : {TPageValue::kTopMargin, TPageValue::kBottomMargin, TPageValue::kLeftMargin,
                       TPageValue::kRightMargin})
    SetValue(v, 10.0);
}

// The name must match exactly, case included: "a4" returns false and leaves the current size as it
// was.
bool TReportPage::SetPaper(std::string_view name) {
  for (const Paper& paper : kPapers) {
    if (name == paper.name) {
      SetSizeMm(paper.width, paper.length);
      return true;
    }
  }
  return false;
}

void TReportPage::SetSizeMm(double width, double length) {
  SetValue(TPageValue::kWidth, width);
  SetValue(TPageValue::kLength, length);
}

// An index outside Values is ignored here and reads as 0 in Value. Inches are converted on the way
// in, so 0.5 is stored as 12.7.
void TReportPage::SetValue(int index, double value, TReportUnits units) {
  if (index < 0 || index >= static_cast<int>(Values.size())) return;
  Values[static_cast<size_t>(index)] = units == TReportUnits::kInches ? value * kMmPerInch : value;
}

double TReportPage::Value(int index, TReportUnits units) const {
  if (index < 0 || index >= static_cast<int>(Values.size())) return 0;
  const double mm = Values[static_cast<size_t>(index)];
  return units == TReportUnits::kInches ? mm / kMmPerInch : mm;
}

// Landscape swaps the two sides without touching the stored values: Letter then reads 279.4 wide
// and 215.9 high.
double TReportPage::SheetWidth() const {
  return Landscape ? Value(TPageValue::kLength) : Value(TPageValue::kWidth);
}

double TReportPage::SheetHeight() const {
  return Landscape ? Value(TPageValue::kWidth) : Value(TPageValue::kLength);
}

TReportElement& TReportBand::Add(TReportElement element) {
  Elements.push_back(std::move(element));
  return Elements.back();
}

TReportElement* TReportBand::Find(std::string_view name) {
  for (TReportElement& element : Elements)
    if (element.Name == name) return &element;
  return nullptr;
}

// Each band is its own heap object, so the returned reference stays good when later calls grow
// bands_.
TReportBand& TReportLayout::AddBand(TBandKind kind, double height, std::string name) {
  auto band = std::make_unique<TReportBand>();
  band->Kind = kind;
  band->Height = height;
  band->Name = std::move(name);
  bands_.push_back(std::move(band));
  return *bands_.back();
}

TReportBand* TReportLayout::Band(std::string_view name) {
  for (auto& band : bands_)
    if (band->Name == name) return band.get();
  return nullptr;
}

TReportElement* TReportLayout::Element(std::string_view name) {
  for (auto& band : bands_)
    if (TReportElement* element = band->Find(name)) return element;
  return nullptr;
}

const TReportElement* TReportLayout::Element(std::string_view name) const {
  for (const auto& band : bands_)
    for (const TReportElement& element : band->Elements)
      if (element.Name == name) return &element;
  return nullptr;
}

// An empty mask falls back to the plain FloatToStr form.
QString FormatReportFloat(const std::string& mask, double value) {
  return QString::fromStdString(mask.empty() ? FloatToStr(value) : FormatFloat(mask, value));
}

TReportElement PlacedElement(std::string name, TElementKind kind, TElementPlace place) {
  TReportElement e;
  e.Name = std::move(name);
  e.Kind = kind;
  e.Left = place.Left;
  e.Top = place.Top;
  e.Width = place.Width;
  e.Height = place.Height;
  return e;
}

TReportElement PlacedText(std::string name, const QString& text, TElementPlace place, double points,
                          bool bold, bool centred, const QString& family) {
  TReportElement e = PlacedElement(std::move(name), TElementKind::kLabel, place);
  e.Caption = text;
  // A height of 0 or less means the default row of 6.3 mm.
  e.Height = place.Height > 0 ? place.Height : 6.3;
  // Without a width the box is sized from the measured text at pagination; a centred text given
  // width 0 then spreads equally to both sides of Left.
  e.AutoSize = place.Width <= 0;
  e.Font.Family = family;
  e.Font.Size = points;
  e.Font.Bold = bold;
  e.Alignment = centred ? TTextAlign::kCenter : TTextAlign::kLeft;
  return e;
}

}  // namespace sdb::app
