// The printed line lists of Trbuy_sale_lod, Trbuy_sale_time and Trbuy_sale_name: layout 1
// (Letter portrait) and layout 2 (Letter landscape), each as a detail list ("1": one line per
// row) or a summary ("2": one footer line per document).  The rows are the window's open
// result; one document's lines come together, and a footer with that document's sums closes
// each document (sums kept exactly in fixed point, reset after each footer).  The summary band
// carries the window's totals.
//
// Each list is found by its name, "<window class>.<portrait|landscape>.<lines|summary>"
// ("Trbuy_sale_lod.landscape.summary"); its elements are rows of two tables (one per page
// orientation), each row marked with the lists it belongs to.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/report/report_layout.h"

namespace sdb {
class TSDBField;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// The line lists' grid shows amounts, not the stored floats, each in "###,###,##0.00": the
// amount is the line's unit price (the column's field) times its quantity; the discount, total,
// tax and net figures are shown as they are.
QString LineAmountText(const TSDBField& unit_price);
QString LineFigureText(const TSDBField& figure);

enum class TLineListWindow { kLod, kTime, kName };

// One named line list.
struct TLineListLayout {
  const char* name;
  TLineListWindow window;
  bool landscape;         // layout 2
  bool summary;           // LayoutKind "2"
  bool document_footers;  // each document closes with its footer of sums
};

// Every line list, by window, then portrait before landscape, lines before summary.
const std::vector<TLineListLayout>& LineListLayouts();
// The list named `name`; null when there is none.
const TLineListLayout* FindLineListLayout(std::string_view name);
// The name of the list of window class `window_class`, landscape or not, for LayoutKind
// `layout_kind` ("2" the summary, any other value the lines).
std::string LineListLayoutName(std::string_view window_class, bool landscape,
                               const QString& layout_kind);

// What the window puts into its list.
struct TLineLayoutOptions {
  QString title;
  QString party_title;  // layout 2's party column: "ลูกค้า" / "ผู้ขาย" (the lod window)
  // The summary of the lod window: "รวม", "ส่วนลดรวม", "หลังส่วนลดรวม", "ภาษี", "รวมสุทธิ" as
  // shown, and whether the discount pairs or the tax pair show.
  QString sum_before_tax, sum_discount, sum_after_discount, sum_tax, sum_net;
  bool discount_pairs = true;
};

// Fills `layout` (page, bands) as the list `form` over `rows`; the layout keeps what it needs
// of its own.
void BuildLineListLayout(TReportLayout& layout, TSDBQuery& rows, const TLineListLayout& form,
                         const TLineLayoutOptions& options);

}  // namespace sdb::app
