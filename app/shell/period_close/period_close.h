// The period close: ends a trading period by carrying every product's stock forward, deleting
// the period's sales and purchase documents, and starting the new period with one opening-stock
// purchase document that holds the carried quantities.
//
// Stock on hand of a product is its PRO_TOTAL plus its stock lines in less its stock lines out,
// by the stock rule every stock figure of the program takes (document_stock.h): purchase lines
// (`order1`, STK_POST 2) in, sale lines (`invoice1`, STK_POST 1) and credit-note lines
// (STK_POST 8, the returned quantity negative) out, so a returned line comes back in once, as
// the stock card and the product registers count it.  The close keeps every product's stock on
// hand: it writes PRO_TOTAL + movement as the quantity of the product's opening-stock line and sets
// PRO_TOTAL to 0.  Purchase orders, quotations, `bank`, `PBILL`, `que` and the registers are
// not touched.
//
// The close runs on a connection of its own (alias "cut" with an instance suffix, session
// "Default") opened exclusively: Open refuses while any other connection (another workstation,
// or another window of this process) has the file, and while the close holds it no other one
// gets in.  Everything it writes is one transaction, committed with flushing: a failure or a
// kill before the commit leaves every table as it was.
//
// Texts are code page 874.  Amounts are exact: a line's price is buy price x quantity (each to
// four decimals) rounded once to the satang, its tax taken from that price and rounded once.
// Quantities are summed to the ten-thousandth.
//
// One thread (the user-interface thread in the program); no event processing happens inside
// the transaction, so no other handler runs meanwhile.  Errors: Open passes the engine's
// errors of a file that cannot be opened at all; Run never raises for a statement (it answers
// kFailed with the error's text) and raises std::logic_error when called before a successful
// Open.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/platform/window_database.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// What Open found.
enum class TPeriodCloseOpen {
  kOpened,    // held alone until Close
  kInUse,     // another connection has the file: nothing opened
  kReadOnly,  // the engine gave the file read-only (another process got in first): closed again
};

enum class TPeriodCloseResult {
  kClosed,     // committed
  kBadPrefix,  // the prefix is not 4 characters: nothing ran
  kFailed,     // a statement failed: rolled back, nothing changed
  kConflict,   // another workstation was in the way of every try (RetrySave): rolled back
};

// What the close is run with.
struct TPeriodCloseInput {
  std::string Prefix;     // the new document prefix (trimmed, it must have 4 characters)
  std::string ModeDigit;  // "3" or "4" (ModeDigit() below)
  std::string HaveVat;    // the settings' HAVE_VAT and TYPE_VAT, for the lines' tax
  std::string TypeVat;
  std::string DateText;  // today as "dd/mm/yyyy" of the Buddhist era
};

// The opening-stock document's OF_NO and running number.
inline constexpr const char* kOpeningStockOfNo = "00001";
inline constexpr const char* kOpeningStockRunningNumber = "000001";
inline constexpr const char* kDefaultClosePrefix = "MOUI";

// The document number: the trimmed prefix, mode digit and running number joined.
std::string OpeningStockNumber(const std::string& prefix, const std::string& mode_digit);
// Whether `prefix` trimmed has exactly 4 characters.
bool ValidClosePrefix(const std::string& prefix);

// Tax and total of an opening-stock line of `price_satang`, in satang: HAVE_VAT "1" and a rate
// above 0 tax it (TYPE_VAT "0": rate per cent added; "1": held in the price); otherwise no tax
// and the total is the price.
struct TOpeningLineTax {
  int64_t Tax = 0;
  int64_t Total = 0;
};
TOpeningLineTax OpeningLineTax(int64_t price_satang, double tax_rate, const std::string& have_vat,
                               const std::string& type_vat);

class TPeriodClose {
 public:
  // The connection (not yet open) and its queries, owned by this object.
  explicit TPeriodClose(const TDatabaseSettings& settings);
  // Closes the connection and frees the queries: a data source showing Products() must let go
  // of it first.
  ~TPeriodClose();
  TPeriodClose(const TPeriodClose&) = delete;
  TPeriodClose& operator=(const TPeriodClose&) = delete;

  // Opens the connection exclusively (see TPeriodCloseOpen); nothing when already open.
  TPeriodCloseOpen Open();
  // Closes the product list and the connection.
  void Close();
  bool Opened() const;

  // " select * from product order by pro_no " on the connection (opened by OpenProducts).
  TSDBQuery& Products() { return *products_; }
  // (Re)opens the product list; answers its row count.
  int OpenProducts();
  // "3" when tovansys' Have_Vat is "0", "4" when "1", else "".
  std::string ModeDigit();
  // The product's stock lines in less its stock lines out, to the ten-thousandth.
  double Movement(const std::string& pro_no);

  // Runs the close.  `progress` hears the row number (from 1) of each opening-stock line
  // written.  REQUIRES: Opened().
  TPeriodCloseResult Run(const TPeriodCloseInput& input,
                         const std::function<void(int row)>& progress = {});
  // The text of the error that failed the last Run (code page 874 or ASCII).
  const std::string& LastError() const { return last_error_; }

  // Called with the ordinal (from 0) of every statement Run is about to run in its
  // transaction; what it throws fails that statement (tests inject failures here).  In order:
  // the product list, the grouped sums of `order1` and of `invoice1`, the deletes of `order0`,
  // `order1`, `invoice` and `invoice1`, the header, a line per product, then a PRO_TOTAL update
  // per product (2 x products + 8 in all; only the list when there is no product).
  std::function<void(int statement)> BeforeStatement;
  // Statements the last Run ran, or reached when it failed.
  int StatementCount() const { return statements_; }

  TSDBDatabase& Database() { return *database_; }

 private:
  struct Carried;
  void RunStatements(const TPeriodCloseInput& input, const std::function<void(int)>& progress);
  void Exec(TSDBQuery& query);
  // The sum of PRO_QTY of `sum`'s table for the bound product, in ten-thousandths.
  int64_t SumTicks(TSDBQuery& sum, const std::string& pro_no);
  // Product code -> sum in ten-thousandths, from a statement of (pro_no, sum) rows.
  std::map<std::string, int64_t> GroupedSums(const char* sql);

  TSDBComponentOwner owner_;
  TSDBDatabase* database_;
  TSDBQuery* products_;
  TSDBQuery* work_;
  TSDBQuery* sales_sum_;
  TSDBQuery* purchases_sum_;
  int statements_ = 0;
  std::string last_error_;
};

}  // namespace sdb::app
