// The totals of a business document recomputed from its lines, in exact money: the layouts
// print them and the document windows show and store them, so both use this one routine.
//
// Each line: gross = unit price x quantity (each to four decimals), rounded once to the satang; a
// discount above 0 per cent takes that share of the gross, to the satang; net = gross - discount.
// Sales and purchases with value-added tax (kinds 2 and 4) tax the nets whose rate is above 0:
// prices without the tax
// ("0") add rate per cent, prices with it ("1") hold rate / (100 + rate) of themselves; any
// other tax type adds none.  The tax is taken over the nets and rounded once, halves away from
// zero, so 2 x 100.00 and 1 x 50.00 at 7 % inside the prices give 16.36, not 16.35 from
// 14.02 + 3.27 + 3.27 rounded line by line.  With the tax inside, the total is the nets less
// the tax.  Kinds 2 and 4 apply no bill discount; kinds 1 and 3 take the header's discount off
// the total, at most as much as the total: a bill discount never takes a document below zero.
// Other kinds (credit notes, orders, quotations) total nothing here.
//
// Line taxes beside the document's: the document's tax is shared out over its taxed lines, each
// its exact share rounded down and the satang the rounding leaves given to the lines with the
// greatest remainder (the first of equals first), so the lines' taxes add up to the document's.
//
// Pure functions; EIntOverflow / EConvertError from money.h for amounts beyond 64 bits.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sdb::app {

struct TTotalsLine {
  double UnitPrice = 0;
  double Quantity = 0;
  double DiscountPercent = 0;  // the line discount, per cent
  double TaxRate = 0;          // per cent
};

// One line's amounts, in satang.
struct TLineAmounts {
  int64_t Gross = 0;
  int64_t Discount = 0;
  int64_t Net = 0;
};

// A document's totals, in satang.
struct TDocumentTotals {
  int64_t Total = 0;  // the nets (less the tax when the prices hold it)
  int64_t Tax = 0;
  int64_t BillDiscount = 0;
  int64_t AfterDiscount = 0;  // Total - BillDiscount
  int64_t GrandTotal = 0;
  bool operator==(const TDocumentTotals&) const = default;
};

TLineAmounts LineAmounts(const TTotalsLine& line);

// `doc_kind` 1 to 4 (see above); `type_vat` the settings' TYPE_VAT as it is now; the header's
// DISCOUNT in baht.
TDocumentTotals RecalcTotals(int doc_kind, std::string_view type_vat, double header_discount,
                             const std::vector<TTotalsLine>& lines);

// Each line's tax (satang, in the lines' order), adding up to RecalcTotals' tax of the same
// lines; 0 for lines untaxed and in kinds without tax.
std::vector<int64_t> LineTaxes(int doc_kind, std::string_view type_vat,
                               const std::vector<TTotalsLine>& lines);

}  // namespace sdb::app
