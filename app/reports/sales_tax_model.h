// TTaxReportModel: the monthly value-added-tax list of the sales-tax (TsTax) and the
// purchase-tax (TbTax) reports: the documents of one month and year whose number carries the
// value-added-tax digit ("2" sales, "4" purchases), in document-number order, with their value
// and tax summed in fixed point.  Flat-rate documents ("1", "3") never appear; credit notes,
// numbered in the value-added-tax sales sequence, come with their negative value and tax and
// lower the totals.
//
// The month and year are the box texts as they stand (a typed "2567" is used as typed; "1" for
// "01" matches nothing) and reach SQL only as parameters.  Engine errors propagate.  The query
// is the window's; it only reads, outside transactions.
#pragma once

#include <QString>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

enum class TTaxSide { kSales, kPurchases };

class TTaxReportModel {
 public:
  explicit TTaxReportModel(TTaxSide side) : side_(side) {}

  TTaxSide Side() const { return side_; }
  const char* TypeDigit() const { return side_ == TTaxSide::kSales ? "2" : "4"; }
  QString Title() const;  // of the layout

  // Runs the month's statement on `query` (left open on its first row) and walks the sums.
  void Run(TSDBQuery& query, const QString& month, const QString& year);

  const TFixed4Sum& Total() const { return total_; }
  const TFixed4Sum& Tax() const { return tax_; }
  TFixed4Sum Grand() const;
  // The totals' display: at least two integer digits ("05.50", "00.00").
  static constexpr const char* kTotalMask = "##,###,#00.00";

 private:
  TTaxSide side_;
  TFixed4Sum total_, tax_;
};

}  // namespace sdb::app
