// The report windows' printed layouts as tables of bands and elements (the element rows of the
// printed documents), found by the window's class name ("TsTax", "TBest_Buy", ...); a window
// with several layouts names each "<window class>.<layout>" ("TrPro.grouped").  A window asks
// for its own table, builds it, and gives the texts it computes: a run-time row whose `text`
// names a key takes the window's text of that key.  What a window computes as the bands print
// (running figures, the first page's lines) stays in its band handlers.
#pragma once

#include <QString>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/report/report_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

struct TReportBandRow {
  TBandKind kind;
  double height;
  bool white;                    // white ground under the band
  bool enabled = true;           // false: it does not print (a group header that only breaks)
  const char* group_field = "";  // a group band's field; empty: the window sets it
};

// The page's margins in millimetres: one value for all four, or each side.
struct TReportMargins {
  constexpr TReportMargins(double all) : top(all), bottom(all), left(all), right(all) {}
  constexpr TReportMargins(double top, double bottom, double left, double right)
      : top(top), bottom(bottom), left(left), right(right) {}
  double top, bottom, left, right;
};

struct TReportTable {
  TReportMargins margins;             // on a Letter page
  std::vector<TReportBandRow> bands;  // in the order they are added
  std::vector<TElementRow> rows;
};

// The table of window class `name`; null when no window of that name has one.
const TReportTable* FindReportTable(std::string_view name);
// Every window class with a table, in a fixed order.
std::vector<std::string> ReportTableNames();

// A class name and its table, as an area lists the tables of its windows.
struct TNamedReportTable {
  const char* name;
  const TReportTable* table;
};
// The table of `name` in `tables`; null when none has that name.
const TReportTable* FindNamedTable(std::span<const TNamedReportTable> tables,
                                   std::string_view name);
// The names of `tables`, in their order.
std::vector<std::string> NamedTableNames(std::span<const TNamedReportTable> tables);
// The rows of `parts` one after the other (parts of a table several tables share).
std::vector<TElementRow> JoinRows(std::initializer_list<std::vector<TElementRow>> parts);

using TRunTimeTexts = std::map<std::string, QString>;

// Adds `table`'s bands (each named as BandName names its kind) and elements to `layout` and
// sets its margins; a run-time row whose key `texts` lacks stays empty.
void BuildReportTable(TReportLayout& layout, const TReportTable& table, const TRunTimeTexts& texts);

}  // namespace sdb::app
