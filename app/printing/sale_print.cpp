/*
 * Stores the document to print in the application state, then picks a layout class by the settings
 * and opens it through the layout registry.
 */
#include "app/printing/sale_print.h"

#include "app/platform/message_box_service.h"
#include "app/printing/layout_registry.h"
#include "app/printing/printing_messages.h"
#include "app/shell/app_state.h"

namespace sdb::app {

std::optional<TReportResult> OpenLayoutByName(const std::string& layout, bool preview) {
  const TDocumentLayoutEntry* entry = FindDocumentLayout(layout);
  if (entry == nullptr) return std::nullopt;
  // "0" previews and "1" prints; an entry marked always_previewed wins over a caller asking to
  // print at once.
  return OpenDocumentLayout(preview || entry->always_previewed ? "0" : "1", entry->make);
}

std::optional<TReportResult> PrintSaleDocument(const QString& doc_no, int mode, int print_kind,
                                               const QString& line5, const QString& view1) {
  TAppState& state = AppState();
  // Stored before any setting is checked, so these values stay changed even when nothing is
  // opened.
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
    // The position in the array is the setting's value, so reordering the names changes what each
    // saved setting prints.
    if (line5 == QString::number(i)) return OpenLayoutByName(layouts[i], view1 == "0");
  }
  return std::nullopt;
}

}  // namespace sdb::app
