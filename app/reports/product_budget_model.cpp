#include "app/reports/product_budget_model.h"

#include <string>
#include <unordered_map>

#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

struct TLineSums {
  TFixed4Sum qty, total;
};
using TSumsByCode = std::unordered_map<std::string, TLineSums>;

TFixed4Sum Difference(const TFixed4Sum& a, const TFixed4Sum& b) {
  TFixed4Sum d = a;
  d.AddCount(-b.Count());
  return d;
}

// One read of a line table: its lines of `stock_code`, summed per product code.
TSumsByCode SumLines(TSDBQuery& query, const char* table, int stock_code) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(std::string(" select Pro_No , Pro_Qty , Total from ") + table +
                  " where stk_post = " + std::to_string(stock_code) + " ");
  query.Open();
  TSumsByCode sums;
  for (; !query.Eof(); query.Next()) {
    if (query.Fields(0).IsNull()) continue;
    TLineSums& s = sums[query.Fields(0).AsString()];
    s.qty.Add(query.Fields(1).AsFloat());
    s.total.Add(query.Fields(2).AsFloat());
  }
  query.Close();
  return sums;
}

}  // namespace

TFixed4Sum TProductBudgetRow::Balance() const { return Difference(in, out); }
TFixed4Sum TProductBudgetRow::Average() const { return Difference(aver_out, aver_in); }

void TProductBudgetModel::Run(TSDBQuery& query, TBudgetOrder order) {
  const TSumsByCode bought = SumLines(query, "Order1", 2);
  const TSumsByCode sold = SumLines(query, "invoice1", 1);
  query.Close();
  query.SQL().Clear();
  query.SQL().Add("select pro_no, pro_name from Product ");
  query.SQL().Add(order == TBudgetOrder::kByCode ? " order by pro_no " : " order by pro_name ");
  query.Open();
  std::vector<TProductBudgetRow> rows;
  TFixed4Sum cost, sales;
  for (; !query.Eof(); query.Next()) {
    TProductBudgetRow row;
    const std::string code = query.Fields(0).AsString();
    row.pro_no = FromCp874(code);
    row.pro_name = FromCp874(query.Fields(1).AsString());
    if (auto it = bought.find(code); it != bought.end()) {
      row.in = it->second.qty;
      row.aver_in = it->second.total;
    }
    if (auto it = sold.find(code); it != sold.end()) {
      row.out = it->second.qty;
      row.aver_out = it->second.total;
    }
    cost.AddCount(row.aver_in.Count());
    sales.AddCount(row.aver_out.Count());
    rows.push_back(std::move(row));
  }
  query.First();
  rows_ = std::move(rows);
  index_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) index_.insert(rows_[i].pro_no, i);
  total_cost_ = cost;
  total_sales_ = sales;
}

const TProductBudgetRow* TProductBudgetModel::Find(const QString& pro_no) const {
  auto it = index_.constFind(pro_no);
  return it == index_.constEnd() ? nullptr : &rows_[*it];
}

TFixed4Sum TProductBudgetModel::TotalMargin() const {
  return Difference(total_sales_, total_cost_);
}

}  // namespace sdb::app
