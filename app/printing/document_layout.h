// TDocumentLayout: the frame every printed business document follows.  A document window hands
// the document over in the shared state (PrintDocNo, PrintDocKind, PrintKind; a layout with an
// opener of its own reads its own values, HandOver), and the opener
// (OpenDocumentLayout) creates the layout and previews or prints it.  The layout reads none of
// the window's data: at every generation of its pages (PrnDOBeforePrint) it connects on its own
// (Database1, an alias of its own with an instance suffix), re-reads the header, lines, party and
// settings rows through read-only queries, takes the totals the header stores, and fills its
// elements; the pages run over the lines (one detail band per line, in AUTO order).
//
// A derived layout adds its bands and elements (named as in TDocumentElementNames, or its own
// names set there), names its tables, and may set titles by kind (ApplyTitles) and its per-line
// rules (a detail band's BeforePrint).  Elements not present are skipped.
//
// Ownership: the opener owns the layout and frees it when the preview closes or printing ends,
// whatever VIEW1 says by then.  Errors: engine errors of the queries propagate to the sink's
// caller (the opener shows them); a logo that is shown and cannot be read is reported (default
// error box) and no page is produced.  Reads only, takes no locks, starts no transaction.
// User-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/core/document_totals.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/report/report_sink.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// The elements the frame fills, by name.
struct TDocumentElementNames {
  std::string Logo = "QRImage1";
  std::string DocNumber = "QRLabel57";  // prefix-digit-number
  std::string CompanyName = "CompanyName";
  std::string CompanyAddress = "CompanyAddress";
  std::string CompanyContact = "CompanyContact";
  std::string CompanyTaxLine = "CompanyTaxLine";
  std::string PartyAddress1 = "PartyAddress1";
  std::string PartyAddress2 = "PartyAddress2";
  std::string DocDate = "DocDate";  // INV_DATE
  std::string DueDate = "DueDate";  // DUE_DATE
  std::string Total = "TotalLabel";
  std::string Vat = "VatLabel";                // empty for kinds 1 and 3
  std::string BillDiscount = "DiscountLabel";  // empty for kinds 2 and 4
  std::string AfterDiscount = "AfterDiscountLabel";
  std::string GrandTotal = "GrandTotalLabel";
  std::string Words = "WordsLabel";  // "<" + Thai words + ">"
  std::string Balance = "BalanceLabel";
  std::string Reference = "ReferenceLabel";
  std::string BalanceCaption = "BalanceCaption";  // "จำนวนเงินคงเหลือ"
  // A tax invoice's buyer line: "เลขประจำตัวผู้เสียภาษี " + the header's CUST_CARD.
  std::string BuyerTaxLine = "BuyerTaxLine";
};

// The lines of the company block, as printed.
QString CompanyAddressLine(const QString& add1, const QString& add2, const QString& add4,
                           const QString& zip);
QString CompanyContactLine(const QString& tel, const QString& fax, const QString& email);
QString CompanyTaxLine(const QString& tax_id);
// The party block's two address lines.
QString PartyAddressLine1(const QString& add1, const QString& add2);
QString PartyAddressLine2(const QString& add4, const QString& zip, const QString& tel,
                          const QString& fax);
// The seller's branch on a tax invoice: "สำนักงานใหญ่" for an empty or all-zero OF_NO, else
// "สาขาที่ " and the branch number padded to five digits.
QString SellerBranch(const QString& of_no);
// "ABCD2000001" printed as "ABCD-2-000001"; a shorter number prints what it has.
QString DashedDocNumber(const QString& number);

// What the opener handed over: the document's number, its kind and the print kind.
struct TLayoutHandOver {
  QString DocNo;
  int DocKind = 0;
  int PrintKind = 0;
};

class TDocumentLayout : public TReportLayout, public TSDBComponentOwner {
 public:
  // `alias`: the connection's alias before its instance suffix ("d_rep").
  explicit TDocumentLayout(std::string_view alias = "d_rep");
  ~TDocumentLayout() override;

  // The report's before-print: connect, read the hand-over, re-read the document, set up the
  // page, take the stored totals and fill the elements.  Every run starts afresh.
  void PrnDOBeforePrint(bool& print);
  // The totals the open header stores (TOTAL, TAX, DISCOUNT, SUM_TOTAL), as the document
  // window saved them: every print and reprint shows what was stored and declared, whatever the
  // settings say now.  The total after discount is TOTAL less DISCOUNT; kinds with VAT take no
  // bill discount (0, the total after discount the total).
  TDocumentTotals StoredTotals();
  // The AUTO of the member-account row of sale `number` as text; empty when there is none.
  std::string AccountRowNo(const std::string& number);
  // The member's balance in satang: deposits (FG_TRAN "0") less every other movement.
  int64_t AccountBalance(const std::string& cust_no);

  // Components (owned).
  TSDBDatabase* Database1;
  TSDBQuery* Query1;         // the header
  TSDBQuery* Query2;         // the lines
  TSDBQuery* Query3;         // the party
  TSDBQuery* queryOf;        // the settings row
  TSDBQuery* Query_Temp;     // the account-row lookup
  TSDBQuery* Query_Balance;  // the member balance

  // The document's tables (the sales documents' by default).
  std::string HeaderTable = "Invoice";
  std::string LinesTable = "Invoice1";
  std::string PartyTable = "customer";
  // Half a Letter sheet (bottom margin 22 - PRN_TOP) instead of a full page (12.5 - PRN_TOP).
  bool HalfPage = false;
  // Left edge of the company lines with and without the logo, and which lines move.
  double LogoOffsetMm = 22.2;
  double NoLogoOffsetMm = 2.6;
  std::vector<std::string> LogoMoves = {"CompanyName", "CompanyAddress", "CompanyContact",
                                        "CompanyTaxLine"};
  // The member balance, its account reference and caption (the sales layouts print them).
  bool MemberBalance = true;
  // Copies from NO_COPY; a layout that prints one copy turns it off.
  bool UseNoCopy = true;
  TDocumentElementNames Names;
  // Frames, field captions and column headings: hidden on a pre-printed form (LINE1 "0") and in
  // a document set (print kind 0).
  std::vector<std::string> FormElements;
  // Titles and signature lines: hidden in a document set.
  std::vector<std::string> TitleElements;

  // What the last preparation took and computed.
  int DocKind() const { return doc_kind_; }
  int PrintKindOf() const { return print_kind_; }
  const TDocumentTotals& Totals() const { return totals_; }

 protected:
  // Titles and captions by document kind and print kind (before the form mode and the document
  // set override them).
  virtual void ApplyTitles() {}
  // After the company, party, amounts and dates are filled: a layout's own amount rules.
  virtual void AfterFill() {}
  // Titled as a tax invoice: its date always prints, with the seller's branch and the buyer's
  // tax number.  Sales with VAT as a delivery note or a receipt.
  virtual bool TaxInvoice() const {
    return doc_kind_ == 2 && (print_kind_ == 1 || print_kind_ == 2);
  }
  // Carries the buyer's tax number: every tax invoice, and the document set of a sale with VAT,
  // whose data is printed onto pre-printed tax-invoice paper.
  bool BuyerTaxId() const { return TaxInvoice() || (doc_kind_ == 2 && print_kind_ == 0); }
  // The kind whose totals rules this document follows (1 to 4); a layout of other kinds maps
  // them here.
  virtual int TotalsKind() const { return doc_kind_; }
  // The hand-over values read at every preparation: PrintDocNo, PrintDocKind and PrintKind of
  // the shared state; a layout with an opener of its own reads its own.
  virtual TLayoutHandOver HandOver() const;

  void Connect();
  void OpenQueries(const QString& number);
  // Loads the logo when `shown`; false (reported) when it cannot be read.
  bool LoadLogo(bool shown);
  void CloseQueries();

  // Texts of the current row, converted from code page 874 ("" / 0 on an empty result).
  static QString Text(TSDBQuery& query, const char* field);
  static double Float(TSDBQuery& query, const char* field);
  // Sets an element's caption / shows or hides it; nothing when there is no such element.
  void SetCaption(const std::string& name, const QString& text);
  void Show(const std::string& name, bool shown);

 private:
  void SetUpPage();
  void FillCompanyAndParty();
  void FillAmounts();

  int doc_kind_ = 0;
  int print_kind_ = 0;
  TDocumentTotals totals_;
};

// Opens a document layout as the opener does: VIEW1 "0" previews it (modal; printing from the
// preview is possible), "1" prints it at once, any other value creates nothing.  The layout is
// freed before this returns.  A read the engine refuses (a lock held elsewhere past its tries)
// is shown through the default error and prints nothing (kNotPrinted).  The output goes to the
// installed report output (InstalledReportSink).  nullopt when nothing was created.
std::optional<TReportResult> OpenDocumentLayout(
    const QString& view1, const std::function<std::unique_ptr<TDocumentLayout>()>& make);

}  // namespace sdb::app
