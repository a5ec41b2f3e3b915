// TSaleRModel: the salesperson performance of a period (TfSaleR): every document of `invoice`
// (every type digit, credit notes included, each with its own TOTAL) whose delivery date or due
// date falls in the period, with its salesperson's rate from `sale` (a left outer join: a
// document whose salesperson is not in `sale`, or has none, is kept with no rate), for all
// salespeople or for the one name stored in the documents; in document-number order.
//
// The commission of a document (value_com) is exact: its TOTAL rounded to a count of
// ten-thousandths, times the rate in per cent over 100, rounded again to a count (ties to even
// both times): 1,000.00 at 3 % gives 30.0000, 333.33 at 2.5 % gives 8.3332.  Totals T (TOTAL)
// and C (value_com) sum in fixed point.  An "all" processing also lists the salesperson names
// found (each once, in name order, empty names left out).
//
// Also the salesperson register of TrepSale: the statement of its rows.
//
// Period and name reach SQL only as parameters.  Engine errors propagate.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBDataSetBase;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

enum class TDateBasis { kDelivery = 0, kDue = 1 };  // inv_date, due_date

// The commission of `total` at `rate_percent`, as a count of ten-thousandths.
int64_t CommissionCount(double total, double rate_percent);
// The commission of the current row of a result carrying TOTAL and SALE_COM (none: 0).
int64_t CommissionOf(const TSDBDataSetBase& row);

class TSaleRModel {
 public:
  // The statement of the documents: all (`one` false, in document order) or of one name.
  static QString Statement(TDateBasis basis, bool one);
  // The statement of the name list (all documents in name order).
  static QString NamesStatement(TDateBasis basis);

  // Runs the documents on `documents` (left on its first row); for "all" also the names on
  // `names` (left on its first row) into Names().  Returns whether a document was found.
  bool Run(TSDBQuery& documents, TSDBQuery& names, const QString& from_text, const QString& to_text,
           TDateBasis basis, bool one, const QString& name);

  // The date label of the window ("วันที่ส่งของตั้งแต่" / "วันที่ครบชำระตั้งแต่") and the printed
  // period line.
  static QString DateCaption(TDateBasis basis);
  static QString PeriodLine(TDateBasis basis, const QString& from_text, const QString& to_text);

  const TFixed4Sum& Sales() const { return sales_; }            // T
  const TFixed4Sum& Commission() const { return commission_; }  // C
  const QStringList& Names() const { return names_; }
  bool Found() const { return found_; }

 private:
  TFixed4Sum sales_, commission_;
  QStringList names_;
  bool found_ = false;
};

// The register of TrepSale: every salesperson in name order.
QString SaleRegisterStatement();

}  // namespace sdb::app
