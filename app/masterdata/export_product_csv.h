// The product export file "Export_Product.csv": code page 874 without a byte-order mark, every
// line ending in CR LF.  A banner line, an empty line, the heading (items joined by " , "), one
// line per product of the search result in list order, and two lines of one blank.
//
// A product line holds fourteen values, each quoted as RFC 4180 has it: enclosed in double
// quotes, a quote inside doubled, a line break kept inside the quotes; so a value cannot break
// its row.  The file is written to "<file>.tmp" beside it and renamed over the old one: a
// write that fails leaves the old file as it was and raises.
#pragma once

#include <string>

#include "app/platform/csv_file.h"  // CsvField, WriteFileReplacing

namespace sdb::app {

class TProductListModel;

// The columns exported, in order.
const char* const* ProductExportColumns();  // 14 names
// The whole file's bytes for the rows of `rows` (moved from the first to the last row).
std::string ProductCsvText(TProductListModel& rows);

}  // namespace sdb::app
