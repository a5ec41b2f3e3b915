/*
 * Adds up the grand totals of sale and purchase headers within a date range and holds both sums
 * until the next run. The two passes use the same query one after the other, and each leaves it
 * closed.
 */
#include "app/reports/profit_model.h"

#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

void SumTable(TSDBQuery& query, const char* first_piece, const std::string& begin,
              const std::string& end, TFixed4Sum& sum) {
  query.Close();
  query.SQL().Clear();
  // The stored dd/mm/yyyy text is rearranged to year, month, day so that comparing text compares
  // dates: 05/03/2567 becomes 25670305.
  query.SQL().Add(std::string(first_piece) + " where " + " substring(Inv_date from 7 for 4)+ " +
                  " substring(Inv_date from 4 for 2)+ " + " substring(Inv_date from 1 for 2) " +
                  " between :mbegin and :mend ");
  query.Prepare();
  query.ParamByName("mBegin").SetAsString(begin);
  query.ParamByName("mEnd").SetAsString(end);
  query.Open();
  // Both callers select sum_total as the third column, hence Fields(2).
  for (; !query.Eof(); query.Next()) sum.Add(query.Fields(2).AsFloat());
  query.Close();
}

}  // namespace

void TProfitModel::Run(TSDBQuery& query, const QString& from_text, const QString& to_text) {
  // SumTable adds to the sum it is given, so both must start from zero.
  sales_.Clear();
  purchases_.Clear();
  const std::string begin = ToCp874(PeriodKey(from_text));
  const std::string end = ToCp874(PeriodKey(to_text));
  SumTable(query, " select inv_no, inv_date, sum_total from invoice ", begin, end, sales_);
  SumTable(query, " select inv_no, inv_date, sum_total from  order0 ", begin, end, purchases_);
}

TFixed4Sum TProfitModel::Profit() const {
  TFixed4Sum profit = sales_;
  profit.AddCount(-purchases_.Count());
  return profit;
}

}  // namespace sdb::app
