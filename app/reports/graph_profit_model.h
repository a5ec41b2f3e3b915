// TGraphProfitModel: the monthly purchase and sale chart of a period (Tgraph_profit): the grand
// totals (`sum_total`) of every purchase header (`order0`) and every sale header (`invoice`)
// dated inside the period, both ends included and whatever the type digit, summed by month
// number 1-12 in fixed point.  The year of a date is not looked at: a period longer than a year
// adds the same month of different years together.  A date whose characters 4-5 are not "01" to
// "12" (an empty date) adds to no month.
//
// The bars are 24, month by month: the purchase bar (the month's label, blue), then the sale
// bar (no label, yellow).  The period reaches SQL only as its two date keys, parameters.
// Engine errors propagate; the sums are reset first.
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <vector>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

struct TChartBar {
  TFixed4Sum value;
  QString label;
  QColor color;
};

class TGraphProfitModel {
 public:
  // `from_text`, `to_text`: "dd/mm/yyyy", Buddhist-era year.  The query is closed afterwards.
  void Run(TSDBQuery& query, const QString& from_text, const QString& to_text);

  // Month 1-12.
  const TFixed4Sum& Purchases(int month) const { return purchases_.at(month - 1); }
  const TFixed4Sum& Sales(int month) const { return sales_.at(month - 1); }
  // The period's totals over all months, and sales less purchases.
  TFixed4Sum TotalPurchases() const;
  TFixed4Sum TotalSales() const;
  TFixed4Sum Difference() const;

  std::vector<TChartBar> Bars() const;

  static const QString& MonthLabel(int month);
  static QColor PurchaseColor() { return QColor(0, 0, 255); }
  static QColor SaleColor() { return QColor(255, 255, 0); }

 private:
  std::array<TFixed4Sum, 12> purchases_{}, sales_{};
};

}  // namespace sdb::app
