// TProductListModel: the product rows of the product list, the reorder report and the export
// (Tfind_product_code, TPoint, Texport_product) with their stock on hand: the query over
// `product` with every column of the table plus the calculated column `m_pro_total`
// (PRO_TOTAL, no value counting 0, plus the stock lines in less the stock lines out of the stock
// rule, product_stock.h, from the grouped sums read once by ReadSums and kept until the window
// closes).
//
// The six searches: "1. ชื่อ", "2. ส่วนของชื่อ", "3. รหัส", "4. ส่วนของรหัส", "5. กลุ่ม",
// "6. ทั้งหมด"; the search text always reaches SQL as the parameter `mspr_no`, so "%" and "_"
// typed by the user act as wildcards of LIKE and nothing else.  "6. ทั้งหมด" passes a sentinel
// that no product code can equal (15 characters beyond the 13 a code may hold, none of them a
// wildcard), so NOT LIKE lists every product.
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "app/masterdata/product_stock.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// The search options' items and the labels shown above the search text.
const QStringList& ProductSearchItems();
const QStringList& ProductSearchLabels();
// The text "6. ทั้งหมด" passes: no product code equals it.
const std::string& ProductNoneSentinel();

class TProductListModel {
 public:
  // How the search text becomes `mspr_no`: the list takes "1." and "3." as typed, the export
  // as a prefix (text + "%").
  enum class TStyle { kList, kExport };
  enum class TSort { kName, kCode };

  TProductListModel(TSDBComponentOwner& owner, const std::string& alias, TStyle style);

  // The two grouped sums.
  void ReadSums();
  const TProductSums& Sums() const { return sums_; }

  // Runs search `option` (0 to 5) with `text` in `sort` order.
  void Search(int option, const QString& text, TSort sort);
  // Opens every product ordered by code or by name (the reorder report).
  void OpenAll(TSort sort);
  // `mspr_no` of `option` for `text`.
  std::string SearchParameter(int option, const QString& text) const;

  TSDBQuery& Rows() const { return *rows_; }
  TSDBDataSource& Source() const { return *source_; }
  bool HasRow() const;
  // Column `column` of the current row as text: numbers in the shortest general form, a
  // column without a value empty; code page 874.
  std::string Text(const std::string& column) const;
  double StockOnHand() const;  // m_pro_total of the current row

 private:
  TSDBQuery* rows_ = nullptr;
  TSDBQuery* sums_query_ = nullptr;
  TSDBDataSource* source_ = nullptr;
  TProductSums sums_;
  TStyle style_;
};

// True when the reorder report prints a product: its stock on hand strictly below its
// reorder point.
inline bool ProductBelowReorderPoint(double stock_on_hand, double reorder_point) {
  return stock_on_hand < reorder_point;
}

}  // namespace sdb::app
