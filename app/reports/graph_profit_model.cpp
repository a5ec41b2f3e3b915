/*
 * Sums purchase and sale headers into twelve monthly totals each and hands them out as totals, a
 * difference or a list of bars. Run sends the same period through one query object twice, first
 * for purchases and then for sales. The other methods only compute from the two arrays that Run
 * filled, so before a run they give zeros.
 */
#include "app/reports/graph_profit_model.h"

#include <string>

#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// The month number of a stored date text ("dd/mm/yyyy"), 0 when characters 4-5 are no month.
int MonthOf(const std::string& date) {
  if (date.size() < 5) return 0;
  const char a = date[3], b = date[4];
  if (a < '0' || a > '1' || b < '0' || b > '9') return 0;
  // "15/04/2567" gives 4; "19" in the month's place passes the digit test but not the range test
  // below and gives 0.
  const int month = (a - '0') * 10 + (b - '0');
  return month >= 1 && month <= 12 ? month : 0;
}

// The SQL turns the stored day-first text into year, month, day, so that comparing text compares
// dates: "05/03/2567" becomes "25670305". `begin` and `end` must have that form. Rows are added to
// `sums`, which the caller has to clear.
void SumByMonth(TSDBQuery& query, const char* first_line, const std::string& begin,
                const std::string& end, std::array<TFixed4Sum, 12>& sums) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(first_line);
  query.SQL().Add(" where substring(Inv_date from 7 for 4)+ ");
  query.SQL().Add(" substring(Inv_date from 4 for 2)+ ");
  query.SQL().Add(" substring(Inv_date from 1 for 2)  ");
  query.SQL().Add(" between :mBegin and :mEnd ");
  query.SQL().Add(" order by inv_date ");
  query.Prepare();
  query.ParamByName("mBegin").SetAsString(begin);
  query.ParamByName("mEnd").SetAsString(end);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const int month = query.Fields(1).IsNull() ? 0 : MonthOf(query.Fields(1).AsString());
    if (month != 0) sums[month - 1].Add(query.Fields(0).AsFloat());
  }
  query.Close();
}

// Adds the fixed-point counts themselves, so the total matches the monthly sums exactly.
TFixed4Sum Total(const std::array<TFixed4Sum, 12>& sums) {
  TFixed4Sum total;
  for (const TFixed4Sum& s : sums) total.AddCount(s.Count());
  return total;
}

}  // namespace

void TGraphProfitModel::Run(TSDBQuery& query, const QString& from_text, const QString& to_text) {
  // Cleared before any query: if the first one throws, both arrays are zero; if the second one
  // does, the purchases stay filled.
  purchases_ = {};
  sales_ = {};
  const std::string begin = ToCp874(PeriodKey(from_text));
  const std::string end = ToCp874(PeriodKey(to_text));
  SumByMonth(query, " select sum_total, inv_date from  order0 ", begin, end, purchases_);
  SumByMonth(query, " select sum_total, inv_date from  invoice ", begin, end, sales_);
}

TFixed4Sum TGraphProfitModel::TotalPurchases() const { return Total(purchases_); }
TFixed4Sum TGraphProfitModel::TotalSales() const { return Total(sales_); }

// Negative when purchases exceed sales.
TFixed4Sum TGraphProfitModel::Difference() const {
  TFixed4Sum d = TotalSales();
  d.AddCount(-TotalPurchases().Count());
  return d;
}

// Month m has its purchase bar at index 2(m - 1) and its sale bar right after it; the chart window
// tells them apart by even and odd index.
std::vector<TChartBar> TGraphProfitModel::Bars() const {
  std::vector<TChartBar> bars;
  for (int month = 1; month <= 12; ++month) {
    bars.push_back({purchases_[month - 1], MonthLabel(month), PurchaseColor()});
    bars.push_back({sales_[month - 1], QString(), SaleColor()});
  }
  return bars;
}

// `month` must be 1 to 12. The labels are built once, so the returned reference stays valid.
const QString& TGraphProfitModel::MonthLabel(int month) {
  static const QString kLabels[12] = {
      QStringLiteral("มค."), QStringLiteral("กพ."), QStringLiteral("มีค."), QStringLiteral("เมย."),
      QStringLiteral("พค."), QStringLiteral("มิย."), QStringLiteral("กค."), QStringLiteral("สค."),
      QStringLiteral("กย."), QStringLiteral("ตค."), QStringLiteral("พย."), QStringLiteral("ธค.")};
  return kLabels[month - 1];
}

}  // namespace sdb::app
