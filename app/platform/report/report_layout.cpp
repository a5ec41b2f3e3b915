#include "app/platform/report/report_layout.h"

#include <algorithm>
#include <cmath>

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

// Reads "#", "0", "," and "." of a display mask: the digits before the point at least as many
// as its zeros there, groups of three when it has a comma, at least its zeros and at most its
// zeros and hashes after the point.  Halves round away from zero.
QString BuiltInFormat(const std::string& mask, double value) {
  if (mask.empty()) return QString::number(value, 'g', 15);
  const size_t point = mask.find('.');
  const std::string int_part = mask.substr(0, point);
  const std::string frac_part = point == std::string::npos ? "" : mask.substr(point + 1);
  const int min_int = static_cast<int>(std::count(int_part.begin(), int_part.end(), '0'));
  const bool grouped = int_part.find(',') != std::string::npos;
  const int min_frac = static_cast<int>(std::count(frac_part.begin(), frac_part.end(), '0'));
  const int max_frac =
      min_frac + static_cast<int>(std::count(frac_part.begin(), frac_part.end(), '#'));
  const double scale = std::pow(10.0, max_frac);
  double rounded = std::round(std::fabs(value) * scale) / scale;
  QString digits = QString::number(rounded, 'f', max_frac);
  QString whole = digits, frac;
  const qsizetype dot = digits.indexOf(u'.');
  if (dot >= 0) {
    whole = digits.left(dot);
    frac = digits.mid(dot + 1);
  }
  while (frac.size() > min_frac && frac.endsWith(u'0')) frac.chop(1);
  if (whole == u"0" && min_int == 0) whole.clear();
  while (whole.size() < min_int) whole.prepend(u'0');
  if (grouped) {
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  }
  QString text = whole;
  if (!frac.isEmpty()) text += u'.' + frac;
  if (text.isEmpty()) text = QStringLiteral("0");
  if (value < 0 && rounded != 0) text.prepend(u'-');
  return text;
}

TReportFloatFormatter g_formatter = nullptr;

}  // namespace

TReportPage::TReportPage() {
  SetPaper("Letter");
  for (TPageValue v : {TPageValue::kTopMargin, TPageValue::kBottomMargin, TPageValue::kLeftMargin,
                       TPageValue::kRightMargin})
    SetValue(v, 10.0);
}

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

void TReportPage::SetValue(int index, double value, TReportUnits units) {
  if (index < 0 || index >= static_cast<int>(Values.size())) return;
  Values[static_cast<size_t>(index)] = units == TReportUnits::kInches ? value * kMmPerInch : value;
}

double TReportPage::Value(int index, TReportUnits units) const {
  if (index < 0 || index >= static_cast<int>(Values.size())) return 0;
  const double mm = Values[static_cast<size_t>(index)];
  return units == TReportUnits::kInches ? mm / kMmPerInch : mm;
}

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

void SetReportFloatFormatter(TReportFloatFormatter formatter) { g_formatter = formatter; }

QString FormatReportFloat(const std::string& mask, double value) {
  return g_formatter != nullptr ? g_formatter(mask, value) : BuiltInFormat(mask, value);
}

}  // namespace sdb::app
