// The sales window's print commands: the document shown goes to the layout the settings choose.
//
//   PrintSaleDocument(doc_no, mode, print_kind, line5, view1)
//
// hands the document over (PrintDocNo; PrintDocKind := mode unless print_kind is 0, the document
// set, which keeps the last kind; PrintKind) and opens by `line5` (the window's copy of LINE5):
// "0" TPrnDO8, "1" TPrnDO4s, "2" tPos_Slip_Detail, "3" tPos_Slip_Detail25; "4" shows
// "ลูกค้าสั่งทำ..." and prints nothing; other values nothing.  `view1` (the window's copy of
// VIEW1): "0" preview, "1" print at once, other values nothing.  nullopt when no layout was
// created.  A read the engine refuses is shown through the default error (kNotPrinted).
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "app/platform/report/report_sink.h"

namespace sdb::app {

std::optional<TReportResult> PrintSaleDocument(const QString& doc_no, int mode, int print_kind,
                                               const QString& line5, const QString& view1);

// Opens the layout of class `layout` ("TPrnDO8", "TPrnDO4s", "tPos_Slip_Detail",
// "tPos_Slip_Detail25", "TPrnDO9", "TPrnDO9s", "TPrnDO2", "TPrnDO1"; "TPrnORD3", "TPrnQUO3" and
// "TPrn_TmpORD8", which are always previewed; "TPrnNOTE8_1_1", the credit note, on
// CreditPrintDocNo, CreditPrintDocKind and CreditPrintKind) on the hand-over values already set,
// previewed or printed at once: a document window's print request.  nullopt for a class not
// built here.
std::optional<TReportResult> OpenLayoutByName(const std::string& layout, bool preview);

}  // namespace sdb::app
