// TPrnDO8: the sale (sales note, receipt, tax invoice) on a full Letter page, settings LINE5 "0".
// The frame of document_layout.h with its own elements, the titles by document kind and print
// kind, the form mode LINE1 and the document set, the payment block and four signatures, and the
// member balance.  Each line's band grows with its description lines.
#pragma once

#include <vector>

#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

// The full-page sale's elements.
std::vector<TElementRow> PrnDO8Rows();

class TPrnDO8 : public TDocumentLayout {
 public:
  TPrnDO8() : TPrnDO8(PrnDO8Rows()) {}

 protected:
  explicit TPrnDO8(std::vector<TElementRow> rows, std::string_view alias = "d_rep");
  void ApplyTitles() override;
  // The form mode LINE1's groups and the document set's, after the titles.
  void ApplyFormMode();
  void AfterFill() override;
  // The party rows as designed, or moved down in a deeper box for a name or first address line
  // that takes two rows.
  void PlacePartyRows();
  // The detail band's height and description lines by the current line's ATTRIB and ATTRIB2.
  void QRBand2BeforePrint(TReportBand& band);

  std::vector<TElementRow> rows_;
};

}  // namespace sdb::app
