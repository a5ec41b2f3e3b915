// The counter slips of a sale: tPos_Slip_Detail on 3-inch paper (settings LINE5 "2") and
// tPos_Slip_Detail25 on 2.5-inch paper ("3").  A reduced frame: own connection, the header and
// its lines read again, the shop name, the stored number and date, the member with balance and
// account reference, one short row per line and the header's stored SUM_TOTAL, what the
// customer pays (nothing recomputed, no words).  The lines print their PRICE, before a bill
// discount and before a tax added on top, so that the slip adds up the summary shows the
// header's DISCOUNT ("ส่วนลด") and, when the tax came on top of the lines, its TAX
// ("ภาษีมูลค่าเพิ่ม 7 %"), each on a row of its own above the total.  The title band prints once,
// the summary after the last line.  The logo prints only for LINE4 "1"; HIDE_DATE does not
// apply.  NO_COPY copies.
#pragma once

#include <cstdint>
#include <vector>

#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

std::vector<TElementRow> PosSlipRows();
std::vector<TElementRow> PosSlip25Rows();

// The summary rows a slip prints above its total, from the sum of its printed lines and the
// header's stored DISCOUNT, TAX and SUM_TOTAL (satang): a discount row for any bill discount, a
// tax row when the tax was added on top of the lines (lines - discount + tax = total).
struct TSlipSummary {
  bool Discount = false;
  bool Vat = false;
};
TSlipSummary SlipSummaryOf(int64_t lines, int64_t discount, int64_t tax, int64_t sum_total);

class tPos_Slip_Detail : public TDocumentLayout {
 public:
  tPos_Slip_Detail() : tPos_Slip_Detail(PosSlipRows(), 52.4, 16.4, 1.27, true) {}

  // The preparation (the report's before-print).
  void QuickRepBeforePrint(bool& print);

 protected:
  // `margins`: the top and left margins from PRN_TOP and PRN_LEFT (else 0).
  tPos_Slip_Detail(std::vector<TElementRow> rows, double title_mm, double summary_mm,
                   double bottom_margin_mm, bool margins);

 private:
  std::vector<TElementRow> rows_;
  bool margins_;
  // The summary rows placed above the total, the band grown by a row for each.
  void PlaceSummaryRows();
  static constexpr double kSlipRowMm = 5.0;
  bool summary_designed_ = false;
  double summary_height_ = 0;
  std::vector<double> designed_tops_;  // "รวมเงิน", its amount and the rule under them
};

class tPos_Slip_Detail25 : public tPos_Slip_Detail {
 public:
  tPos_Slip_Detail25() : tPos_Slip_Detail(PosSlip25Rows(), 52.1, 17.5, 0, false) {}
};

}  // namespace sdb::app
