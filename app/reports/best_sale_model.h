// TBestSaleModel: products ranked by what was sold (TBest_Sale, over `invoice1`) or bought
// (TBest_Buy, over `order1`) over all time: one row per product code and name found on the
// lines (a product named two ways gives two rows), with its line count, amount (`total`) and
// quantity; every line counts, credit-note lines included.  The order is one of the fixed
// choices (quantity or amount largest first; the sale list also by code or by name); the amount
// of the whole list is summed in fixed point.
//
// No user text reaches the statement.  Engine errors propagate.
#pragma once

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

enum class TBestSide { kSale, kBuy };

class TBestSaleModel {
 public:
  explicit TBestSaleModel(TBestSide side) : side_(side) {}

  TBestSide Side() const { return side_; }
  // The order choices of the window: 4 for sales, 2 for purchases.
  int OrderChoices() const { return side_ == TBestSide::kSale ? 4 : 2; }

  // Runs the list on `query` (left open on its first row) in order choice `order` (0 quantity,
  // 1 amount, 2 code, 3 name; a choice outside the window's falls back to 0).
  void Run(TSDBQuery& query, int order);

  const TFixed4Sum& Total() const { return total_; }

 private:
  TBestSide side_;
  TFixed4Sum total_;
};

}  // namespace sdb::app
