// TPrnDO4s: the sale on half a Letter sheet, settings LINE5 "1".  The frame of document_layout.h
// with its own elements: the titles and captions by kind and print kind, the form mode and the
// document set, the VAT part and the discount part by the header's flags, the party address
// and the member balance; a tax invoice's buyer tax number on a row of its own in the party box,
// a long buyer's name on two rows of a smaller size and a long address on two or three, so that
// name, tax number and address print whole inside the box.  Each line is one fixed row: its number,
// name and first description.
#pragma once

#include <vector>

#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

// The half-page sale's elements.
std::vector<TElementRow> PrnDO4sRows();

class TPrnDO4s : public TDocumentLayout {
 public:
  TPrnDO4s() : TPrnDO4s(PrnDO4sRows()) {}

 protected:
  explicit TPrnDO4s(std::vector<TElementRow> rows);
  void ApplyTitles() override;
  void AfterFill() override;
  // The party box's rows: as designed, with the buyer's tax number on a row of its own, with the
  // name on two rows, or both.
  void PlacePartyRows();
  // An address too long for its row: on two or three rows of a smaller size, the rows above it
  // moved up and made smaller as the box needs.
  void PlaceLongAddress(int arrangement, TReportElement& address);

  std::vector<TElementRow> rows_;
};

}  // namespace sdb::app
