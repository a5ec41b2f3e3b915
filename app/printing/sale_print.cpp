#include "app/printing/sale_print.h"

#include <functional>
#include <memory>

#include "app/platform/message_box_service.h"
#include "app/printing/document_layout.h"
#include "app/printing/pos_slip.h"
#include "app/printing/printing_messages.h"
#include "app/printing/prn_do2.h"
#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"
#include "app/printing/prn_do9.h"
#include "app/printing/prn_note8_1_1.h"
#include "app/printing/prn_ord3.h"
#include "app/shell/app_state.h"

namespace sdb::app {

std::optional<TReportResult> OpenLayoutByName(const std::string& layout, bool preview) {
  std::function<std::unique_ptr<TDocumentLayout>()> make;
  if (layout == "TPrnDO8") make = [] { return std::make_unique<TPrnDO8>(); };
  if (layout == "TPrnDO4s") make = [] { return std::make_unique<TPrnDO4s>(); };
  if (layout == "tPos_Slip_Detail") make = [] { return std::make_unique<tPos_Slip_Detail>(); };
  if (layout == "tPos_Slip_Detail25")
    make = [] { return std::make_unique<tPos_Slip_Detail25>(); };
  if (layout == "TPrnDO9") make = [] { return std::make_unique<TPrnDO9>(); };
  if (layout == "TPrnDO9s") make = [] { return std::make_unique<TPrnDO9s>(); };
  if (layout == "TPrnDO2") make = [] { return std::make_unique<TPrnDO2>(); };
  if (layout == "TPrnDO1") make = [] { return std::make_unique<TPrnDO1>(); };
  // The credit note reads CreditPrintDocNo, CreditPrintDocKind and CreditPrintKind.
  if (layout == "TPrnNOTE8_1_1") make = [] { return std::make_unique<TPrnNOTE8_1_1>(); };
  // Orders, quotations and purchases are always previewed first: the preview can print them.
  if (layout == "TPrnORD3" || layout == "TPrnQUO3" || layout == "TPrn_TmpORD8") preview = true;
  if (layout == "TPrnORD3") make = [] { return std::make_unique<TPrnORD3>(); };
  if (layout == "TPrnQUO3") make = [] { return std::make_unique<TPrnQUO3>(); };
  if (layout == "TPrn_TmpORD8") make = [] { return std::make_unique<TPrn_TmpORD8>(); };
  if (!make) return std::nullopt;
  return OpenDocumentLayout(preview ? "0" : "1", make);
}

std::optional<TReportResult> PrintSaleDocument(const QString& doc_no, int mode, int print_kind,
                                               const QString& line5, const QString& view1) {
  TAppState& state = AppState();
  state.PrintDocNo = doc_no;
  if (print_kind != 0) state.PrintDocKind = mode;
  state.PrintKind = print_kind;
  if (line5 == "4") {
    MessageBoxes().Show(TMsgKind::kInformation, QString(), QString::fromUtf8(kMsgCustomForm),
                        TMsgButtons::kOk);
    return std::nullopt;
  }
  if (view1 != "0" && view1 != "1") return std::nullopt;
  const char* const layouts[] = {"TPrnDO8", "TPrnDO4s", "tPos_Slip_Detail", "tPos_Slip_Detail25"};
  for (int i = 0; i < 4; ++i) {
    if (line5 == QString::number(i)) return OpenLayoutByName(layouts[i], view1 == "0");
  }
  return std::nullopt;
}

}  // namespace sdb::app
