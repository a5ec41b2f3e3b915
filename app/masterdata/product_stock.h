// A product's stock on hand as the master-data windows work it out: the quantity carried
// forward (`PRO_TOTAL`, no value counting 0) plus its stock lines in less its stock lines out,
// by the stock rule of the document core (document_stock.h: purchases in; sales and credit
// notes, whose returned quantities are negative, out), whatever the product's `CUT_STOCK`.
// Quotation and purchase-order lines (codes 4, 3) and code 0 do not count.
//
// TProductSums holds the two grouped sums of every product, read once; a code is looked up
// ignoring letter case, the first of codes that differ only in case answering for all.
// Statements run on the caller's query; user-interface thread only.
#pragma once

#include <map>
#include <string>

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

class TProductSums {
 public:
  // Reads the stock lines in and out summed by product on `query`, closed after.
  void Read(TSDBQuery& query);
  double Purchases(const std::string& code) const { return Lookup(purchases_, code); }
  double Sales(const std::string& code) const { return Lookup(sales_, code); }
  // `pro_total` + purchases − sales of `code` (code page 874).
  double StockOnHand(const std::string& code, double pro_total) const {
    return pro_total + Purchases(code) - Sales(code);
  }

 private:
  using TSums = std::map<std::string, double>;  // by code in lower case
  static double Lookup(const TSums& sums, const std::string& code);
  static void ReadInto(TSDBQuery& query, const std::string& sql, TSums& sums);
  TSums purchases_;
  TSums sales_;
};

// The movement part of one product's stock on hand, read with two aggregate statements on
// `query` (closed after): its stock lines in less its stock lines out.
double ProductStockMovement(TSDBQuery& query, const std::string& code);

// ASCII letters of `text` in lower case (the case-blind key of a code).
std::string LowerAscii(std::string text);

}  // namespace sdb::app
