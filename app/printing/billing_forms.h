// The four printed forms of the billing windows: the bill placement (TprnBill1) and the receipt
// (TReceipt) of one customer billing group, the customer billing report (TrBillRE) and the
// supplier bill-group report (TrPbill1).
//
// Unlike the document layouts they do not read the documents again: at every generation of
// their pages they ask the window's row source (billing_rows.h) for the rows it holds and the
// totals it computed, copy the rows into a private in-memory table the pages run over, and fill
// their captions.  The bill placement and the receipt also open a connection of their own
// (Database1, aliases "d_pb" and "d_pr" with an instance suffix) to read the company lines from
// the settings row; the two reports read nothing.
//
// PrintBillingForm (billing_rows.h) creates a form, previews it through AppServices' report sink
// and frees it.  Errors of the settings read propagate to the sink's caller (PrintBillingForm
// shows them).  User-interface thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/platform/money.h"
#include "app/platform/report/report_layout.h"
#include "app/printing/billing_rows.h"
#include "app/printing/layout_elements.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDatabase;
class TSDBQuery;
class TSDBTable;
}  // namespace sdb

namespace sdb::app {

// The forms' elements.
std::vector<TElementRow> PrnBill1Rows();
std::vector<TElementRow> ReceiptRows();
std::vector<TElementRow> RBillRERows();
std::vector<TElementRow> RPbill1Rows();

// The billing-group key ("0" yy mm kind party) split 1-2-2-1-5 by dashes: "0420410000" ...
// gives "0-42-04-1-00000"; a shorter key prints the parts it has (empty ones included).
QString BillGroupNumber(const QString& p_bill);
// The month's name by its two-digit text; any text but "01" to "11" is "ธันวาคม".
QString BillMonthName(const QString& month);
// "เดือน " + the month's name + " พ.ศ. 25" + the year, both from the key.
QString BillMonthLine(const QString& p_bill);
// The company's address line: OF_ADD1, then OF_ADD2, OF_ADD4 and OF_ZIP each after a blank and
// only when not empty (an empty part leaves no blank).
QString BillCompanyAddressLine(const QString& add1, const QString& add2, const QString& add4,
                               const QString& zip);
// The amount in words between "<" and ">", from the amount rounded to the satang ("<>" for an
// amount of zero or less).
QString BillWords(TCurrency amount);

// What every billing form shares: its element table, the row source and the table of rows.
class TBillingForm : public TReportLayout, public TSDBComponentOwner {
 public:
  ~TBillingForm() override;

  // The rows table the pages run over (its name is private to this form).
  TSDBTable* RowsTable() const { return rows_table_; }

 protected:
  TBillingForm(const IBillingRowSource& source, std::vector<TElementRow> rows);

  struct TColumn {
    std::string name;
    bool amount;  // baht; else a text
  };
  // One value of a row: `text` in a text column, `amount` in an amount column.
  struct TRowCell {
    QString text;
    TCurrency amount;
  };
  // Makes the rows table afresh with `columns` and `rows` (a cell per column), closed; the pages
  // open it.
  void FillRows(const std::vector<TColumn>& columns,
                const std::vector<std::vector<TRowCell>>& rows);
  void DropRows();

  const IBillingRowSource& source_;
  std::vector<TElementRow> rows_;

 private:
  TSDBTable* rows_table_;
};

// The bill placement and the receipt: a customer billing group's documents, the company lines
// from the settings row, the group number, the customer and the group total in figures and
// words.
class TBillGroupForm : public TBillingForm {
 public:
  TSDBDatabase* Database1;
  TSDBQuery* QueryOf;  // the settings row

 protected:
  TBillGroupForm(const IBillingRowSource& source, std::vector<TElementRow> rows,
                 std::string_view alias, bool receipt);
  void Prepare(bool& print);

 private:
  bool receipt_;
};

class TprnBill1 : public TBillGroupForm {
 public:
  explicit TprnBill1(const IBillingRowSource& source);
  void prnBill1BeforePrint(bool& print) { Prepare(print); }
};

class TReceipt : public TBillGroupForm {
 public:
  explicit TReceipt(const IBillingRowSource& source);
  void ReceiptBeforePrint(bool& print) { Prepare(print); }
};

// The two billing reports: the window's list, the month line of its current row, the list total.
class TBillListReport : public TBillingForm {
 protected:
  TBillListReport(const IBillingRowSource& source, std::vector<TElementRow> rows,
                  std::string name_field, std::string total_field);
  void Prepare(bool& print);

 private:
  std::string name_field_, total_field_;
};

class TrBillRE : public TBillListReport {
 public:
  explicit TrBillRE(const IBillingRowSource& source);
  void rBillREBeforePrint(bool& print) { Prepare(print); }
};

class TrPbill1 : public TBillListReport {
 public:
  explicit TrPbill1(const IBillingRowSource& source);
  void rPbill1BeforePrint(bool& print) { Prepare(print); }
};

}  // namespace sdb::app
