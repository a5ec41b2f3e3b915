#include "app/printing/sale_print.h"

#include "app/platform/message_box_service.h"
#include "app/printing/document_layout.h"
#include "app/printing/pos_slip.h"
#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"
#include "app/shell/app_state.h"

namespace sdb::app {

std::optional<TReportResult> PrintSaleDocument(const QString& doc_no, int mode, int print_kind,
                                               const QString& line5, const QString& view1) {
  TAppState& state = AppState();
  state.PrintDocNo = doc_no;
  if (print_kind != 0) state.PrintDocKind = mode;
  state.PrintKind = print_kind;
  if (line5 == "4") {
    MessageBoxes().Show(TMsgKind::kInformation, QString(), QStringLiteral("ลูกค้าสั่งทำ..."),
                        TMsgButtons::kOk);
    return std::nullopt;
  }
  std::function<std::unique_ptr<TDocumentLayout>()> make;
  if (line5 == "0") make = [] { return std::make_unique<TPrnDO8>(); };
  if (line5 == "1") make = [] { return std::make_unique<TPrnDO4s>(); };
  if (line5 == "2") make = [] { return std::make_unique<tPos_Slip_Detail>(); };
  if (line5 == "3") make = [] { return std::make_unique<tPos_Slip_Detail25>(); };
  if (!make) return std::nullopt;
  return OpenDocumentLayout(view1, make);
}

}  // namespace sdb::app
