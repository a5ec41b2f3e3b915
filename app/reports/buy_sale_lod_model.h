// The document-line lists: every line of the purchases (`order0`/`order1`) or of the sales
// (`invoice`/`invoice1`) of a period (Trbuy_sale_lod, one tax kind at a time by the type digit),
// and the sale lines of a period narrowed to a range of sale times or to one salesperson
// (Trbuy_sale_time, Trbuy_sale_name; every type digit, credit notes included).
//
// A row's values are the line's own columns (the join names those sharing a header column's
// name with "_1": DISCOUNT_1, TAX_1, TOTAL_1): amount UNIT_PRICE x PRO_QTY, price PRICE, tax
// TAX_1, total TOTAL_1.  Totals sum in fixed point.  The lines of one document come together
// (the join walks the headers in document-number order), which the document groups of the
// printed lists rely on.
//
// The CSV export writes a banner, a kind line, an empty line, the heading, one line per row of
// the last processing (every field quoted, inner quotes doubled, numbers in the shortest
// general form, an empty value as "") and two one-blank lines; CR LF after every line, code
// page 874 without a byte-order mark, through a temporary file renamed over the old one.
//
// Period, times and salesperson reach SQL only as parameters.  Engine errors propagate.
#pragma once

#include <QString>
#include <filesystem>
#include <string>

#include "app/reports/report_rules.h"

namespace sdb {
class TSDBQuery;
class TSDBSQLLines;
}  // namespace sdb

namespace sdb::app {

enum class TLineSide { kPurchases = 0, kSales = 1 };

// One row's computed values, read from the line's own columns.
struct TLineValues {
  double tt_price = 0;        // UNIT_PRICE x PRO_QTY
  double total_price = 0;     // PRICE
  double total_rate_vat = 0;  // TAX_1
  double total_vat = 0;       // TOTAL_1
};
TLineValues LineValuesOf(const TSDBQuery& query);

// The line list of one side and one tax kind (0 flat-rate, 1 value-added).
class TBuySaleLodModel {
 public:
  explicit TBuySaleLodModel(TLineSide side) : side_(side) {}
  TLineSide Side() const { return side_; }

  // The type digit of a tax kind: purchases "3"/"4", sales "1"/"2".
  QString TypeDigit(int tax_kind) const;
  // The statement of the lines and of the header discounts.
  void LineStatement(TSDBSQLLines& sql, int tax_kind) const;
  void DiscountStatement(TSDBSQLLines& sql, int tax_kind) const;

  // Runs both statements: `lines` is left open on its first row, `discounts` closed.
  void Run(TSDBQuery& lines, TSDBQuery& discounts, const QString& from_text, const QString& to_text,
           int tax_kind);

  // The same in steps, for a window whose frame runs the line statement: totals cleared, one
  // line added, the header discounts read (`discounts` closed afterwards).
  void ClearTotals();
  void AddLine(const TSDBQuery& lines);
  void ReadDiscounts(TSDBQuery& discounts, const QString& from_text, const QString& to_text,
                     int tax_kind);

  const TFixed4Sum& Net() const { return net_; }        // sum of the lines' totals
  const TFixed4Sum& Vat() const { return vat_; }        // sum of the lines' tax
  const TFixed4Sum& Discount() const { return disc_; }  // sum of the headers' discounts
  TFixed4Sum BeforeTax() const;                         // "รวม": net less tax
  TFixed4Sum AfterDiscount() const;  // "หลังหักส่วนลดรวม" and "รวมสุทธิ": net less discount
  // The pairs shown by tax kind: the discount pairs for flat rate, the tax pair for VAT.
  static bool DiscountPairsShown(int tax_kind) { return tax_kind == 0; }
  static bool TaxPairShown(int tax_kind) { return tax_kind != 0; }

  // "Report_Buy.csv" or "Report_Sale.csv".
  std::string CsvFileName() const;
  // The file's bytes for the rows of `lines` (walked from its first row to its last).
  std::string CsvText(TSDBQuery& lines) const;
  // Writes the file into `folder`; raises std::runtime_error when it cannot be written.
  // Returns the message of success.
  QString Export(TSDBQuery& lines, const std::filesystem::path& folder) const;

 private:
  void AddValues(const TLineValues& values);

  TLineSide side_;
  TFixed4Sum net_, vat_, disc_;
};

// The sale lines by time or by salesperson.
enum class TSaleLineFilter {
  kTimeRange,       // "กำหนดเวลา": first <= inv_time <= last
  kAllTimes,        // "เวลาทั้งหมด"
  kSalesperson,     // "รหัส": sale_no = text
  kNamePrefix,      // "ชื่อ": sale_name like text + "%"
  kAllSalespeople,  // "ทั้งหมด"
};

class TSaleLinesModel {
 public:
  void Statement(TSDBSQLLines& sql, TSaleLineFilter filter) const;
  // `first`, `last`: the two boxes (only the first for the salesperson filters).  `query` is
  // left open on its first row.
  void Run(TSDBQuery& query, const QString& from_text, const QString& to_text,
           TSaleLineFilter filter, const QString& first, const QString& last = {});

  // In steps: the parameters of a prepared statement besides the period, totals.
  static void SetParameters(TSDBQuery& query, TSaleLineFilter filter, const QString& first,
                            const QString& last);
  void ClearTotals();
  void AddLine(const TSDBQuery& query);

  const TFixed4Sum& Net() const { return net_; }
  const TFixed4Sum& Vat() const { return vat_; }

 private:
  void AddValues(const TLineValues& values);

  TFixed4Sum net_, vat_;
};

}  // namespace sdb::app
