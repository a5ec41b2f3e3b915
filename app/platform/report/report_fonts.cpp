#include "app/platform/report/report_fonts.h"

#include <algorithm>

namespace sdb::app {
namespace {

// The layouts' Thai families and what draws them.  Cordia is loopless and narrow: Umpush; the
// looped serif Eucrosia: Kinnari; Jasmine: Laksaman.  All three are proportional, draw Thai
// tone marks where they belong, and come out of a PDF as text again.
constexpr TFontMapping kFonts[] = {
    {"CordiaUPC", "Umpush", 0.65},
    {"EucrosiaUPC", "Kinnari", 0.67},
    {"JasmineUPC", "Laksaman", 0.66},
};

}  // namespace

TFontMapping MapReportFont(const QString& family) {
  for (const TFontMapping& mapping : kFonts)
    if (family.compare(QLatin1String(mapping.Named), Qt::CaseInsensitive) == 0) return mapping;
  return {nullptr, nullptr, 1.0};
}

QFont ReportQFont(const TReportFont& font) {
  const TFontMapping mapping = MapReportFont(font.Family);
  QFont qfont(mapping.Family != nullptr ? QString::fromLatin1(mapping.Family) : font.Family);
  qfont.setPointSizeF(std::max(1.0, font.Size * mapping.Scale));
  qfont.setBold(font.Bold);
  qfont.setItalic(font.Italic);
  qfont.setUnderline(font.Underline);
  // Outlines as designed: hinting would move glyphs differently on screen, printer and PDF.
  qfont.setHintingPreference(QFont::PreferNoHinting);
  qfont.setKerning(false);
  return qfont;
}

}  // namespace sdb::app
