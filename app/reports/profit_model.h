// TProfitModel: income and expenditure of a period (Tprofit): the grand totals of every sale
// header (`invoice`) and of every purchase header (`order0`) dated inside the period, both ends
// included, whatever their type digit (a credit note among the sale headers adds its own,
// negative, grand total), and sales less purchases, all in fixed point.
//
// The period reaches SQL only as the two date keys, parameters.  Engine errors propagate.
#pragma once

#include <QString>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

class TProfitModel {
 public:
  // `from_text`, `to_text`: "dd/mm/yyyy", Buddhist-era year.  The query is closed afterwards.
  void Run(TSDBQuery& query, const QString& from_text, const QString& to_text);

  const TFixed4Sum& Sales() const { return sales_; }
  const TFixed4Sum& Purchases() const { return purchases_; }
  TFixed4Sum Profit() const;

 private:
  TFixed4Sum sales_, purchases_;
};

}  // namespace sdb::app
