// What the two billing windows hand to their printed forms.  The bill placement, the receipt and
// the two billing reports do not read the documents again: they print the rows the window holds
// at that moment and the totals it has already computed, so what is printed is what the clerk saw.
//
// The customer billing window (`TP_Bill2`) fills every member; the supplier bill window
// (`TR_Bill`) fills only the list (its report is the list's).
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/money.h"
#include "app/platform/report/report_sink.h"

namespace sdb::app {

// One document of the selected billing group (bill placement and receipt detail rows).
struct TBillDocumentRow {
  QString InvNo;       // as stored
  QString InvDate;     // dd/mm/yyyy as stored
  QString DueDate;     // dd/mm/yyyy as stored
  TCurrency SumTotal;  // the document amount, rounded to the satang
};

// One row of a window's billing list (the two reports' detail rows).
struct TBillListRow {
  QString PBill;    // the 11-character billing-group key as stored ("0" yy mm kind party)
  QString Name;     // CUST_NAME (customer list) or mCustname (supplier list)
  TCurrency Total;  // SUM_TOTAL / s_total
};

struct TBillingPrintRows {
  // The billing list, the window's current row in it, and the list total.
  std::vector<TBillListRow> List;
  int CurrentRow = -1;  // index into List; -1 when the list is empty
  TCurrency ListTotal;
  // The documents of the current row's group (customer billing only) and their total.
  std::vector<TBillDocumentRow> Documents;
  TCurrency GroupTotal;
  // The customer's address as the receipt prints it (customer billing only).
  QString ReceiptAddress;
};

// Implemented by the billing windows; the forms ask for the rows when they are prepared.
class IBillingRowSource {
 public:
  virtual ~IBillingRowSource() = default;
  virtual TBillingPrintRows BillingPrintRows() const = 0;
};

// Creates form `form` ("TprnBill1", "TReceipt", "TrBillRE" for the customer billing window,
// "TrPbill1" for the supplier bill window) over the source's rows and previews it (the billing
// forms are always previewed; printing is done from the preview) through AppServices' report
// sink, and frees it.  An error while the form is prepared (the settings read refused) is shown
// through the default error and nothing prints (kNotPrinted).  nullopt for an unknown form.
// The forms themselves: billing_forms.h.
std::optional<TReportResult> PrintBillingForm(const std::string& form,
                                              const IBillingRowSource& source);

}  // namespace sdb::app
