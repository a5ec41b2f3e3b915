// Small builders of layout elements shared by the report windows (labels, data fields, rules).
#pragma once

#include <QString>
#include <string>

#include "app/platform/report/report_layout.h"

namespace sdb::app {

// A label of `caption` in a 6 mm high box.
TReportElement LayoutText(std::string name, const QString& caption, double left, double top,
                          double width, TTextAlign align = TTextAlign::kLeft,
                          const QString& family = QStringLiteral("EucrosiaUPC"), double size = 14,
                          bool bold = false);
// A data field of the layout's dataset (numbers by `mask`).
TReportElement LayoutField(std::string name, std::string field, double left, double top,
                           double width, TTextAlign align = TTextAlign::kLeft,
                           std::string mask = {});
// The reports' page: Letter in millimetres, 10 mm margins, a first-page header and a last-page
// footer.
void LetterPageLayout(TReportLayout& layout, bool landscape);
// "หน้า" and the page number, right-aligned in its 6 mm high box; in `family` when one is given.
TReportElement LayoutPageNumber(double left, double top, double width,
                                const QString& family = QString());
// A horizontal or vertical rule.
TReportElement LayoutRule(std::string name, double left, double top, double length, bool vertical);

}  // namespace sdb::app
