#include "app/reports/product_budget_model.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

struct TLineSums {
  TFixed4Sum qty, total;
};

// The lines' sums by product code in one open-addressed table: a line is summed with one look
// into memory, where a map of nodes follows a bucket and then a node, for each of a million
// lines, mostly missing the processor's caches.
class TSumsByCode {
 public:
  TLineSums& operator[](std::string_view code) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    TSlot& slot = slots_[IndexOf(code)];
    if (!slot.used) {
      slot.used = true;
      slot.code = code;
      ++count_;
    }
    return slot.sums;
  }
  const TLineSums* Find(std::string_view code) const {
    const TSlot& slot = slots_[IndexOf(code)];
    return slot.used ? &slot.sums : nullptr;
  }

 private:
  struct TSlot {
    std::string code;
    TLineSums sums;
    bool used = false;
  };
  // The slot holding `code`, or the free one where it would go (one always is: Grow keeps a
  // quarter free).
  size_t IndexOf(std::string_view code) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(code)&mask;; i = (i + 1) & mask)
      if (!slots_[i].used || slots_[i].code == code) return i;
  }
  void Grow() {
    std::vector<TSlot> old(slots_.size() * 2);
    old.swap(slots_);
    for (TSlot& slot : old) {
      if (!slot.used) continue;
      slots_[IndexOf(slot.code)] = std::move(slot);
    }
  }
  std::vector<TSlot> slots_ = std::vector<TSlot>(1024);
  size_t count_ = 0;
};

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
    if (const TLineSums* in = bought.Find(code)) {
      row.in = in->qty;
      row.aver_in = in->total;
    }
    if (const TLineSums* out = sold.Find(code)) {
      row.out = out->qty;
      row.aver_out = out->total;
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
