// The report windows' page and the page number the frame adds to a band.
#pragma once

#include "app/platform/report/report_layout.h"

namespace sdb::app {

// The reports' page: Letter in millimetres, 10 mm margins, a first-page header and a last-page
// footer.
void LetterPageLayout(TReportLayout& layout, bool landscape);
// "หน้า" and the page number, right-aligned in its 6 mm high box.
TReportElement LayoutPageNumber(double left, double top, double width);

}  // namespace sdb::app
