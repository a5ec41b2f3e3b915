/*
 * Sums a product's saved quantities by stock code and judges from such figures whether a line may
 * be saved. Both stock functions end in the same difference of two sums, read one after the other
 * through one query; the two permission checks touch no database.
 */
#include "app/documents/core/document_stock.h"

#include <string>

#include "app/documents/core/query_on.h"
#include "app/platform/money.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// The sum of PRO_QTY of `pro_no`'s `lines`, in ten-thousandths.
int64_t SumQuantity(TSDBQuery& query, const TStockLines& lines, std::string_view pro_no) {
  query.Close();
  query.SetSQL(StockLinesSql(lines, "Pro_No , Pro_Qty, Stk_Post", TStockLinesOf::kProduct));
  query.ParamByName("mPro_No").SetAsString(pro_no);
  query.Open();
  int64_t sum = 0;
  // Each row becomes whole ten-thousandths before it is added, so no float error builds up: 1.5
  // and 0.25 add as 15000 + 2500 = 17500.
  for (; !query.Eof(); query.Next())
    sum += TCurrency::FromDouble(query.FieldByName("PRO_QTY").AsFloat()).Ticks;
  query.Close();
  return sum;
}

}  // namespace

std::string StockLinesSql(const TStockLines& lines, const char* columns, TStockLinesOf of) {
  std::string sql = std::string(" select ") + columns + " from " + lines.Table + " where ";
  if (of == TStockLinesOf::kProduct) sql += "pro_No = :mPro_No and ";
  // The condition must bring its own parentheses around an "or"; without them the product test
  // would bind to the first code alone.
  sql += lines.StockCodes;
  if (of == TStockLinesOf::kByProduct) sql += " group by pro_no";
  return sql + " ";
}

int64_t StockOnHand(TSDBDatabase& database, std::string_view pro_no, std::string_view cut_stock) {
  if (cut_stock != "1") return 0;
  return StockOnHandOfEveryProduct(database, pro_no);
}

int64_t StockOnHandOfEveryProduct(TSDBDatabase& database, std::string_view pro_no) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  return SumQuantity(query, kStockLinesIn, pro_no) - SumQuantity(query, kStockLinesOut, pro_no);
}

bool QuantityAllowed(const TDocumentMode& mode, std::string_view cut_stock, int64_t quantity,
                     int64_t figure) {
  if (!mode.QuantityLimit || cut_stock == "0") return true;
  return quantity <= figure;
}

bool LoweringAllowed(std::string_view cut_stock, int64_t quantity, int64_t reference,
                     int64_t figure) {
  // Opened at 100000 with 30000 in stock, the line may go down to 70000 but not to 69999.
  return cut_stock == "0" || quantity >= reference - figure;
}

}  // namespace sdb::app
