// TProReportModel: the rules of the server product report (TrPro): every purchase line or every
// sale line of a period with its product and its document, read from a server source; a filter
// that keeps the rows sharing one clicked value; quantity, tax and amount totals.
//
// The statement is the same join as the document tables of the program (`product`, the line
// table and the header table), sent as a prepared statement: the two type digits and the two
// period keys are `?` values, and the server rebuilds the key of the header's date text with
// CONCAT (its `+` would add the parts as numbers: '2567'+'03'+'05' is 2575).  Rows come ordered
// by the date key, the product code or the product name, always descending.
//
// The filter is a typed predicate over the fetched rows (a column and the clicked row's value,
// compared as text or as a number), not an expression text, so a name holding ' is just a name.
// Totals, over the rows the filter keeps, in fixed point: the quantity of every row; by the
// fifth character of the line's document number, "1"/"3" (flat-rate tax) the line amount,
// "2"/"4" (value-added tax) the amount × 1.07 and the tax × 0.07 (the fixed 7 per cent, not the
// document's own rate); any other digit adds quantity only.
//
// Raises what the source raises (EServerSettings, EServerError).  Not thread-safe.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/reports/report_rules.h"
#include "app/reports/server_source.h"

namespace sdb::app {

enum class TProKind { kPurchases = 0, kSales = 1 };        // group1
enum class TProOrder { kDate = 0, kCode = 1, kName = 2 };  // RadioGroup3
// The grid columns a click filters by.
enum class TProColumn { kProNo, kProName, kInvNo, kInvDate, kProQty, kPrice };

// One result row; texts are code page 874 bytes as the server holds them.
struct TProLine {
  std::string ProNo, ProName, LastBuy, LastSale;
  double ProQty = 0, Price = 0;
  std::string InvNo;     // the line's document number
  std::string InvNo1;    // the header's
  std::string InvDate;   // "dd/mm/yyyy"
  std::string FInvDate;  // its key "yyyymmdd"
};

class TProReportModel {
 public:
  explicit TProReportModel(IServerSource& source) : source_(source) {}

  // The statement of a kind, order and period ("dd/mm/yyyy" texts).
  static TServerStatement Statement(TProKind kind, TProOrder order, const QString& from_text,
                                    const QString& to_text);
  // Runs the statement; the filter, when on, stays on over the new rows.
  void RunReport(TProKind kind, TProOrder order, const QString& from_text, const QString& to_text);
  const std::vector<TProLine>& Rows() const { return rows_; }

  // --- Filter --------------------------------------------------------------------------------
  // The caption naming a column's filter ("รหัสสินค้า =", ...).
  static QString ColumnLabel(TProColumn column);
  // The filter becomes `column` equal to row `row`'s value; answers that value as the filter
  // box shows it (numbers by the platform's float-to-text).  Does not switch the filter on.
  QString FilterBy(TProColumn column, size_t row);
  void SetFiltered(bool on) { filtered_ = on; }
  bool Filtered() const { return filtered_; }
  // Whether the filter keeps `line` (every line while off or with no filter chosen).
  bool Accepts(const TProLine& line) const;
  // The positions of the rows the filter keeps, in order.
  std::vector<size_t> VisibleRows() const;

  // --- Totals --------------------------------------------------------------------------------
  void ComputeTotals();
  const TFixed4Sum& Quantity() const { return quantity_; }
  const TFixed4Sum& Tax() const { return tax_; }
  const TFixed4Sum& Amount() const { return amount_; }

 private:
  struct Filter {
    TProColumn column;
    std::string text;   // text columns
    double number = 0;  // Pro_Qty, Price
  };

  IServerSource& source_;
  std::vector<TProLine> rows_;
  std::optional<Filter> filter_;
  bool filtered_ = false;
  TFixed4Sum quantity_, tax_, amount_;
};

}  // namespace sdb::app
