/*
 * Runs one grouped select over the sale or purchase lines on the caller's query, then walks the
 * result once to total it and goes back to the first row.
 */
#include "app/reports/best_sale_model.h"

#include <string>

#include "engine/access/query/query.h"

namespace sdb::app {

void TBestSaleModel::Run(TSDBQuery& query, int order) {
  // The numbers are column positions in the select below: 5 is s_qty and 4 is s_price, so moving a
  // column changes the ranking.
  static constexpr const char* kOrders[] = {" order by 5 DESC", " order by 4 DESC ", " order by 1 ",
                                            " order by 2 "};
  // Keeps the index inside kOrders: -1, or 2 for purchases, becomes 0.
  if (order < 0 || order >= OrderChoices()) order = 0;
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(std::string("select pro_no,pro_name ,count(pro_no) as c_pro_no,sum(total) as "
                              "s_price,sum(pro_qty) as s_qty from ") +
                  (side_ == TBestSide::kSale ? "invoice1" : "order1") +
                  " group by pro_no, pro_name" + kOrders[order]);
  query.Open();
  total_.Clear();
  for (; !query.Eof(); query.Next()) total_.Add(query.FieldByName("s_price").AsFloat());
  query.First();
}

}  // namespace sdb::app
