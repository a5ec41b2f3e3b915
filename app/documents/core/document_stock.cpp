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

// The sum of PRO_QTY of `pro_no`'s lines with stock code `stk_post` in `table`, in
// ten-thousandths.
int64_t SumQuantity(TSDBQuery& query, const std::string& table, const char* stk_post,
                    std::string_view pro_no) {
  query.Close();
  query.SetSQL(" select Pro_No , Pro_Qty, Stk_Post from " + table +
               " where pro_No = :mPro_No and stk_post = " + stk_post + " ");
  query.ParamByName("mPro_No").SetAsString(pro_no);
  query.Open();
  int64_t sum = 0;
  for (; !query.Eof(); query.Next())
    sum += TCurrency::FromDouble(query.FieldByName("PRO_QTY").AsFloat()).Ticks;
  query.Close();
  return sum;
}

}  // namespace

int64_t StockOnHand(TSDBDatabase& database, std::string_view pro_no, std::string_view cut_stock) {
  if (cut_stock != "1") return 0;
  return StockOnHandOfEveryProduct(database, pro_no);
}

int64_t StockOnHandOfEveryProduct(TSDBDatabase& database, std::string_view pro_no) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  const int64_t bought = SumQuantity(query, "order1", "2.00", pro_no);
  const int64_t sold = SumQuantity(query, "invoice1", "1.00", pro_no);
  return bought - sold;
}

bool QuantityAllowed(const TDocumentMode& mode, std::string_view cut_stock, int64_t quantity,
                     int64_t figure) {
  if (!mode.QuantityLimit || cut_stock == "0") return true;
  return quantity <= figure;
}

bool LoweringAllowed(std::string_view cut_stock, int64_t quantity, int64_t reference,
                     int64_t figure) {
  return cut_stock == "0" || quantity >= reference - figure;
}

}  // namespace sdb::app
