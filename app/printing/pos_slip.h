// The counter slips of a sale: tPos_Slip_Detail on 3-inch paper (settings LINE5 "2") and
// tPos_Slip_Detail25 on 2.5-inch paper ("3").  A reduced frame: own connection, the header and
// its lines read again, the shop name, the stored number and date, the member with balance and
// account reference, one short row per line and the header's stored TOTAL (nothing recomputed,
// no tax, discount or words).  The title band prints once, the summary after the last line.
// The logo prints only for LINE4 "1"; HIDE_DATE does not apply.  NO_COPY copies.
#pragma once

#include <vector>

#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

std::vector<TElementRow> PosSlipRows();
std::vector<TElementRow> PosSlip25Rows();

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
};

class tPos_Slip_Detail25 : public tPos_Slip_Detail {
 public:
  tPos_Slip_Detail25() : tPos_Slip_Detail(PosSlip25Rows(), 52.1, 17.5, 0, false) {}
};

}  // namespace sdb::app
