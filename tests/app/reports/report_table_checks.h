// A check shared by the tests of the layouts built from element tables: every row of a window's
// table printed on the first page, and every text row printed a text, a run-time one filled by
// the window (a row the window forgets would print nothing, a row whose band the table lacks
// would be dropped).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/platform/report/page_model.h"
#include "app/reports/report_tables.h"

namespace sdb::app::testing {

inline void ExpectEveryRowPrinted(const TReportTable& table, const TReportPageModel& pages,
                                  const std::string& name) {
  ASSERT_FALSE(pages.Pages.empty()) << name;
  for (const TElementRow& row : table.rows) {
    if (row.hidden || (row.kind == TRowKind::kText && *row.text == '\0')) continue;
    const auto items = pages.Items(0, row.name);
    ASSERT_FALSE(items.empty()) << name << " " << row.name;
    if (row.kind == TRowKind::kText || row.kind == TRowKind::kLabel ||
        row.kind == TRowKind::kRunTime || row.kind == TRowKind::kField) {
      EXPECT_FALSE(items.front()->Text.isEmpty()) << name << " " << row.name;
    }
  }
}

}  // namespace sdb::app::testing
