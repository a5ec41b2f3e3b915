// TPrnORD3 (purchase order, kinds 5 and 6), TPrnQUO3 (quotation, kinds 7 and 8) and
// TPrn_TmpORD8 (purchase, kinds 3 and 4): one design on the full-page sale's form, each with its
// own tables, connection alias, party captions, title, note and first signature, and without the
// member balance.  Even kinds total as a sale with VAT (no bill discount), odd kinds as a
// flat-rate sale.  The footer keeps two signature places: the layout's first signature and
// "ผู้จัดการ".  One copy per print; always previewed (OpenLayoutByName).
#pragma once

#include "app/printing/prn_do8.h"

namespace sdb::app {

// What sets one of the three layouts apart.
struct TOrderDesign {
  const char* Alias;
  const char* HeaderTable;
  const char* LinesTable;
  const char* PartyTable;
  const char* PartyCodeCaption;  // QRLabel6
  const char* PartyNameCaption;  // QRLabel4
  const char* EmployeeCaption;   // QRLabel17
  const char* Title;             // QRLabel1
  const char* Note;              // QRLabel48
  const char* FirstSignature;    // QRLabel25
};

// The elements of a layout of `design`: the full-page sale's, without the balance part.
std::vector<TElementRow> OrderLayoutRows(const TOrderDesign& design);

class TOrderLayout : public TPrnDO8 {
 public:
  explicit TOrderLayout(const TOrderDesign& design);

 protected:
  int TotalsKind() const override;
  void ApplyTitles() override;
  void AfterFill() override;

 private:
  TOrderDesign design_;
};

class TPrnORD3 : public TOrderLayout {
 public:
  TPrnORD3();
};

class TPrnQUO3 : public TOrderLayout {
 public:
  TPrnQUO3();
};

class TPrn_TmpORD8 : public TOrderLayout {
 public:
  TPrn_TmpORD8();
};

}  // namespace sdb::app
