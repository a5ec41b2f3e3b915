// TPrnNOTE8_1_1: a saved credit note (document kind 0: a VAT credit note that is also a tax
// invoice, kept in the sales tables) on a Letter page.  The frame of document_layout.h, handed
// over through the credit note's own values (CreditPrintDocNo, CreditPrintDocKind,
// CreditPrintKind); each line prints the invoice it credits and that invoice's date, and the
// footer the five totals of a credit note (the credit, tax and net as stored; the old value, before
// VAT, by the credit-note window's own routine, credit_note.h `CreditNoteTotals`; the corrected
// value the old value plus the stored credit), with the net total's amount in words.  As a tax
// document it names the seller's branch and the buyer's tax number, and its date always prints.
//
// The lines print in the order of the credited invoice's number, ties in AUTO order.  They are
// read by the note's number and ordered here: an ORDER BY on INV_REF, a column without an index,
// would have the engine sort every line of the file at each print.  The lines query (AUTO order)
// paces the detail band; the band prints the ordered lines' texts.
//
// Reads only; copies stay at one (NO_COPY is not applied); no member balance.
#pragma once

#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

// The credit note's elements.
std::vector<TElementRow> PrnNOTE8Rows();

class TPrnNOTE8_1_1 : public TDocumentLayout {
 public:
  TPrnNOTE8_1_1();

  // The five totals of the note: the old value from the open lines query (each credited
  // invoice's open value read once, Query_Temp, in the lines' printed order), the credit, its
  // tax and the net as the header stores them, the corrected value the old value plus that
  // credit.
  TCreditNoteTotals RecalcTotals();
  // What the last preparation computed.
  const TCreditNoteTotals& CreditTotals() const { return credit_totals_; }

 protected:
  TLayoutHandOver HandOver() const override;
  bool TaxInvoice() const override { return true; }
  void ApplyTitles() override;
  void AfterFill() override;
  // Fills the band with the next line in printed order, its reference dashed.
  void QRBand2BeforePrint(TReportBand& band);

 private:
  struct TPrintLine {
    TCreditLine Credit;
    std::vector<QString> Texts;  // one per detail field, as the band prints it
  };
  // The lines of the open lines query in printed order.
  std::vector<TPrintLine> OrderedLines();
  TCreditNoteTotals TotalsOf(const std::vector<TPrintLine>& lines);

  std::vector<TElementRow> rows_;
  std::vector<std::string> detail_fields_;  // detail elements printing a line field
  std::vector<TPrintLine> lines_;
  size_t next_line_ = 0;
  TCreditNoteTotals credit_totals_;
};

}  // namespace sdb::app
