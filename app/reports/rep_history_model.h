// THistoryModel: the buy and sale history of a period, the lines that moved stock (purchase
// lines of stock code 2 on documents of type digit "3"/"4", or sale lines of stock code 1 on
// "1"/"2"; credit-note, order, quotation and code-0 lines never appear), with the product, the
// party, the document and the amount, for one product or party or for all (a sentinel that no
// code or name holds), in one of four orders.  Two views: by product (Trep_history_pro: the
// chosen one is a product code) and by party (Trep_history_na: the chosen one is a party name,
// so two parties of one name are reported together).
//
// The amount shown ("ราคา") is the line's total; the order "ราคา" sorts by the line's price.
// Totals Q (quantity) and M (amount) sum in fixed point.  The pick list of the chosen one is
// the products, or the suppliers / customers by kind.
//
// Period, codes and names reach SQL only as parameters.  Engine errors propagate.
#pragma once

#include <QString>
#include <string>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
class TSDBSQLLines;
}  // namespace sdb

namespace sdb::app {

enum class THistoryBy { kProduct, kParty };
enum class THistoryKind { kPurchases = 0, kSales = 1 };
enum class THistorySort { kDate = 0, kDocument = 1, kQuantity = 2, kPrice = 3 };

// One processing's choices.
struct THistoryRequest {
  THistoryKind kind = THistoryKind::kPurchases;
  bool one = false;  // "เฉพาะราย": only the chosen one
  QString chosen;    // product code or party name
  THistorySort sort = THistorySort::kDate;
  QString from, to;  // period texts "dd/mm/yyyy"
};

// A row of the pick list: the code and the name.
struct THistoryPick {
  QString code, name;
};

class THistoryModel {
 public:
  explicit THistoryModel(THistoryBy by) : by_(by) {}
  THistoryBy By() const { return by_; }

  // The statement as one text line.
  QString Statement(THistoryKind kind, bool one, THistorySort sort) const;
  // Runs it on `query`, left open on its first row; Q and M of its rows.  Returns whether a
  // row was found.
  bool Run(TSDBQuery& query, const THistoryRequest& request);

  // The pick list: products by code or by name (`by_code`), or the suppliers / customers of
  // `kind` in the engine's order.  `list` is left open on its first row.
  void OpenPickList(TSDBQuery& list, THistoryKind kind, bool by_code) const;
  // The first row of `list` whose code (`by_code`) or name begins with `prefix`; without one the
  // list stays where it was and its current row is given (an empty list gives nothing).
  THistoryPick Pick(TSDBQuery& list, const QString& prefix, bool by_code) const;
  // The current row of `list`.
  THistoryPick Current(const TSDBQuery& list) const;

  // Window captions by kind: after a kind change, while processing, after it.
  QString KindCaption(THistoryKind kind) const;
  QString ProcessingCaption(THistoryKind kind) const;
  QString DoneCaption(THistoryKind kind) const;
  // The party column's title: "ชื่อผู้ขาย" or "ชื่อลูกค้า".
  static QString PartyTitle(THistoryKind kind);
  // The printed title (" ประวัติการซื้อ" / " ประวัติการขาย") and the period line under it.
  static QString LayoutTitle(THistoryKind kind);
  QString PeriodLine(THistoryKind kind) const;
  // The printed amount: M by the mask when above 0.00, else empty.
  QString PrintedAmount() const;

  // The result's name of the document number (the line's and the header's are equal; the
  // engine names them after the join's tables, "INV_NO_1" when the first table has one).
  const std::string& DocumentField() const { return doc_field_; }

  const TFixed4Sum& Quantity() const { return qty_; }   // Q
  const TFixed4Sum& Amount() const { return amount_; }  // M
  const QString& From() const { return from_; }
  const QString& To() const { return to_; }

 private:
  THistoryBy by_;
  TFixed4Sum qty_, amount_;
  QString from_, to_;
  std::string doc_field_ = "INV_NO";
};

}  // namespace sdb::app
