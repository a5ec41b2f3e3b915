/*
 * Supplies settings that report layouts share: one function changes the caller's layout in place,
 * the other returns a new element that the caller has to put into a band.
 */
#include "app/reports/layout_parts.h"

#include "app/platform/app_services.h"
#include "app/platform/report/report_sink.h"

namespace sdb::app {

void LetterPageLayout(TReportLayout& layout, bool landscape) {
  layout.Page.SetPaper("Letter");
  layout.Page.Landscape = landscape;
  layout.Page.Units = TReportUnits::kMillimetres;
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    layout.Page.SetValue(margin, 10);
  layout.FirstPageHeader = true;
  layout.LastPageFooter = true;
}

TReportElement LayoutPageNumber(double left, double top, double width) {
  TReportElement page;
  page.Name = "PageNumber";
  page.Kind = TElementKind::kSysData;
  page.Sys = TSysData::kPageNumber;
  // Only the text before the number, with its separating space; `Sys` chooses the number itself.
  page.Caption = QStringLiteral("หน้า ");
  page.Left = left;
  page.Top = top;
  page.Width = width;
  page.Height = 6;
  page.Alignment = TTextAlign::kRight;
  return page;
}

}  // namespace sdb::app
