// TProductBudgetModel: every product of the register with, over all time, the quantity bought
// and sold, their difference, the amount paid, the amount sold for and the margin
// (TRproduct_Budget).  Purchase lines are `order1` rows with stock code 2, sale lines `invoice1`
// rows with stock code 1; credit notes (8) and lines that move no stock (0) do not count.
//
// One processing runs three statements: the two line tables are each read once and summed per
// product code, then the product list is read in the chosen order.  Every figure is summed in
// fixed point (four decimals), so the totals are exact.  No user text reaches a statement.
// Engine errors propagate; the rows of the last successful processing stay.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

enum class TBudgetOrder { kByName = 0, kByCode = 1 };

struct TProductBudgetRow {
  QString pro_no, pro_name;
  TFixed4Sum in, out, aver_in, aver_out;  // bought, sold, cost, sales
  TFixed4Sum Balance() const;             // in - out
  TFixed4Sum Average() const;             // aver_out - aver_in
};

class TProductBudgetModel {
 public:
  // Runs on `query`, left open on the product list's first row (the layout walks it).
  void Run(TSDBQuery& query, TBudgetOrder order);

  const std::vector<TProductBudgetRow>& Rows() const { return rows_; }
  // The row of a product code of the last processing; null when none.
  const TProductBudgetRow* Find(const QString& pro_no) const;
  const TFixed4Sum& TotalCost() const { return total_cost_; }
  const TFixed4Sum& TotalSales() const { return total_sales_; }
  TFixed4Sum TotalMargin() const;

 private:
  std::vector<TProductBudgetRow> rows_;
  QHash<QString, size_t> index_;
  TFixed4Sum total_cost_, total_sales_;
};

}  // namespace sdb::app
