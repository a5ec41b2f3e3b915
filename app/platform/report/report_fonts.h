// The Thai fonts the layouts name, mapped in one table to the proportional families of
// fonts-thai-tlwg.  The UPC families draw small glyphs for their point size; each mapping
// scales the size (by the factors fonts-thai-tlwg's own substitutes use) so that the texts the
// layouts put in their boxes still fit there.  Qt embeds the subset of every font it draws with
// in a PDF.
#pragma once

#include <QFont>
#include <QString>

#include "app/platform/report/report_layout.h"

namespace sdb::app {

struct TFontMapping {
  const char* Named;   // as a layout names it
  const char* Family;  // the installed family drawn instead
  double Scale;        // the point size is multiplied by this
};

// The mapping of `family` (case ignored); a family not in the table maps to itself at scale 1.
TFontMapping MapReportFont(const QString& family);

// The font to draw `font` with: mapped family, scaled point size, style.
QFont ReportQFont(const TReportFont& font);

}  // namespace sdb::app
