#include "app/reports/layout_parts.h"

#include "app/platform/app_services.h"
#include "app/platform/report/report_sink.h"

namespace sdb::app {

TReportElement LayoutText(std::string name, const QString& caption, double left, double top,
                          double width, TTextAlign align, const QString& family, double size,
                          bool bold) {
  TReportElement e;
  e.Name = std::move(name);
  e.Caption = caption;
  e.Left = left;
  e.Top = top;
  e.Width = width;
  e.Height = 6;
  e.Alignment = align;
  e.Font.Family = family;
  e.Font.Size = size;
  e.Font.Bold = bold;
  return e;
}

TReportElement LayoutField(std::string name, std::string field, double left, double top,
                           double width, TTextAlign align, std::string mask) {
  TReportElement e =
      LayoutText(std::move(name), {}, left, top, width, align, QStringLiteral("CordiaUPC"));
  e.Kind = TElementKind::kDBText;
  e.DataField = std::move(field);
  e.Mask = std::move(mask);
  return e;
}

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

TReportElement LayoutPageNumber(double left, double top, double width, const QString& family) {
  TReportElement page;
  page.Name = "PageNumber";
  page.Kind = TElementKind::kSysData;
  page.Sys = TSysData::kPageNumber;
  page.Caption = QStringLiteral("หน้า ");
  page.Left = left;
  page.Top = top;
  page.Width = width;
  page.Height = 6;
  page.Alignment = TTextAlign::kRight;
  if (!family.isEmpty()) page.Font.Family = family;
  return page;
}

TReportElement LayoutRule(std::string name, double left, double top, double length, bool vertical) {
  TReportElement e;
  e.Name = std::move(name);
  e.Kind = TElementKind::kShape;
  e.Shape = vertical ? TShapeKind::kVertLine : TShapeKind::kHorLine;
  e.Left = left;
  e.Top = top;
  e.Width = vertical ? 0.5 : length;
  e.Height = vertical ? length : 0.5;
  return e;
}

}  // namespace sdb::app
