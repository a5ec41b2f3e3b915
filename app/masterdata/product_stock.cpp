/*
 * Works out stock quantities in two ways: grouped sums of all products kept in two maps, for
 * lists, and a pair of single sums, for one product. Both take their statements from StockLinesSql
 * with the same in and out rules, so they count the same lines.
 */
#include "app/masterdata/product_stock.h"

#include "app/documents/core/document_stock.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// Only the bytes A to Z change, so Thai letters in code page 874 pass through untouched.
std::string LowerAscii(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return text;
}

// A product without stock lines has no entry and counts as 0.
double TProductSums::Lookup(const TSums& sums, const std::string& code) {
  const auto found = sums.find(LowerAscii(code));
  return found == sums.end() ? 0.0 : found->second;
}

// The statement must select the code first and the sum second, since the fields are read by
// position. Old sums are cleared first, so reading again does not add to them.
void TProductSums::ReadInto(TSDBQuery& query, const std::string& sql, TSums& sums) {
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

void TProductSums::Read(TSDBQuery& query) {
  const char* columns = "Pro_No , sum(Pro_Qty) as s_qty";
  ReadInto(query, StockLinesSql(kStockLinesIn, columns, TStockLinesOf::kByProduct), purchases_);
  ReadInto(query, StockLinesSql(kStockLinesOut, columns, TStockLinesOf::kByProduct), sales_);
}

namespace {
// A SUM over no lines is one row without a value: 0.
double Sum(TSDBQuery& query, const TStockLines& lines, const std::string& code) {
  query.Close();
  query.SetSQL(StockLinesSql(lines, "sum(Pro_Qty)", TStockLinesOf::kProduct));
  query.ParamByName("mPro_No").SetAsString(code);
  query.Open();
  const double sum = query.IsEmpty() || query.Fields(0).IsNull() ? 0.0 : query.Fields(0).AsFloat();
  query.Close();
  return sum;
}
}  // namespace

// With 12 bought and 5 sold the result is 7. A credit note of -2 among the lines out makes the
// sold sum 3 and the result 9.
double ProductStockMovement(TSDBQuery& query, const std::string& code) {
  const double sold = Sum(query, kStockLinesOut, code);
  const double bought = Sum(query, kStockLinesIn, code);
  return bought - sold;
}

}  // namespace sdb::app
