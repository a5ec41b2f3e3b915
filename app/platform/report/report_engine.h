// Pagination: runs a layout over its dataset into pages.
//
// Order on a page: page header (on the first page too when FirstPageHeader is set), the title
// (first page), the column header, then group headers, details and group footers as the rows
// go, the summary after the last row, and the page footer at the foot of every page (the last
// page's too when LastPageFooter is set).  A band that does not fit above the page footer moves to
// the next page; a band taller than an empty page prints there anyway, cut at the page's foot. Sums
// and counts add every printed detail row; one that resets after print starts again at zero once it
// printed, or once its band was left out where it would have printed (a group footer's sum is that
// group's).  A group footer prints, and its handler runs, with the group's last row current; a
// group header with the group's first.  Sums are exact: each value is taken to the ten-thousandth
// (ties to even) and added as an integer.
//
// Raises what the dataset raises while it is walked (the caller reports it); the before-print
// handlers may raise too.  A closed dataset is opened; it is left open on its first row.
#pragma once

#include <QStringList>

#include "app/platform/report/page_model.h"
#include "app/platform/report/report_layout.h"

namespace sdb::app {

// The pages of `layout`; none when its BeforePrint says not to print.  Copies are not
// repeated here: the model carries the count and the painters repeat it.
TReportPageModel BuildPages(TReportLayout& layout);

// Width in millimetres of `text` in `font` (the layout's family name, mapped).
double TextWidthMm(const QString& text, const TReportFont& font);

// How the text element `element` prints `text` by its rows (TReportElement::MaxRows,
// WrapSize): the rows, the size in points they print at and the distance between their tops.
// One row at the element's own size when the text fits its width or the element does not wrap.
struct TTextRows {
  QStringList Rows;
  double Size = 0;
  double Pitch = 0;
  bool Reduced = false;  // not one row at the element's own size: at WrapSize, or broken
  bool Whole = true;     // the rows hold the whole text: nothing is cut at the box's edge
  bool Wrapped() const { return Rows.size() > 1; }
};
TTextRows ReportTextRows(const QString& text, const TReportElement& element);

}  // namespace sdb::app
