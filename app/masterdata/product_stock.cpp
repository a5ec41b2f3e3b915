#include "app/masterdata/product_stock.h"

#include "engine/access/query/query.h"

namespace sdb::app {

std::string LowerAscii(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return text;
}

double TProductSums::Lookup(const TSums& sums, const std::string& code) {
  const auto found = sums.find(LowerAscii(code));
  return found == sums.end() ? 0.0 : found->second;
}

void TProductSums::ReadInto(TSDBQuery& query, const char* sql, TSums& sums) {
  sums.clear();
  query.Close();
  query.SetSQL(sql);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    const TSDBField& qty = query.Fields(1);
    // emplace keeps the first of codes that differ only in letter case.
    sums.emplace(LowerAscii(query.Fields(0).AsString()), qty.IsNull() ? 0.0 : qty.AsFloat());
  }
  query.Close();
}

void TProductSums::Read(TSDBQuery& query, const char* purchases_sql, const char* sales_sql) {
  ReadInto(query, purchases_sql, purchases_);
  ReadInto(query, sales_sql, sales_);
}

namespace {
// A SUM over no lines is one row without a value: 0.
double Sum(TSDBQuery& query, const char* sql, const std::string& code) {
  query.Close();
  query.SetSQL(sql);
  query.ParamByName("mPro_No").SetAsString(code);
  query.Open();
  const double sum = query.IsEmpty() || query.Fields(0).IsNull() ? 0.0 : query.Fields(0).AsFloat();
  query.Close();
  return sum;
}
}  // namespace

double ProductStockMovement(TSDBQuery& query, const std::string& code) {
  const double sold =
      Sum(query, " select sum(Pro_Qty) from invoice1 where pro_No = :mPro_No and stk_post = 1.00 ",
          code);
  const double bought = Sum(
      query, " select sum(Pro_Qty) from Order1 where pro_No = :mPro_No and stk_post = 2.00 ", code);
  return bought - sold;
}

}  // namespace sdb::app
