/*
 * Helpers for reading typed server rows: ColumnIndex finds a column once by name, and ServerText
 * or ServerNumber then turns each value into what a report needs.
 */
#include "app/reports/server_source.h"

#include <cctype>

#include "app/platform/format.h"

namespace sdb::app {

// Lengths are compared first, so the inner loop never runs past either name. With duplicate names
// the first column wins.
int TServerResult::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < Columns.size(); ++i) {
    const std::string& column = Columns[i];
    if (column.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(column[k])) ==
             std::tolower(static_cast<unsigned char>(name[k]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

std::string ServerText(const TServerValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<int64_t>(&value)) return std::to_string(*whole);
  if (const auto* number = std::get_if<double>(&value)) return FloatToStr(*number);
  return {};
}

// Text is not parsed: "12" gives 0, while a whole 12 gives 12.0.
double ServerNumber(const TServerValue& value) {
  if (const auto* whole = std::get_if<int64_t>(&value)) return static_cast<double>(*whole);
  if (const auto* number = std::get_if<double>(&value)) return *number;
  return 0;
}

}  // namespace sdb::app
