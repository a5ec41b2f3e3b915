// How a document window hands the document shown to a printed layout.
//
// The window sets the print hand-over values (PrintDocNo, PrintDocKind, PrintKind of AppState)
// and then asks for a layout by its class name ("TPrnDO8", "TPrnDO4s", "tPos_Slip_Detail",
// "tPos_Slip_Detail25", "TPrnQUO3", "TPrnORD3"), previewed or printed at once.  The layouts
// connect their printer here; until one is connected, or in tests, a request goes to whatever
// printer is installed (none: nothing happens).
//
// User-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>

namespace sdb::app {

struct TDocumentPrintRequest {
  std::string Layout;   // the layout's class name
  bool Preview = true;  // false: printed at once
  QString DocNo;        // PrintDocNo at the time of the request
  int DocKind = 0;      // PrintDocKind
  int PrintKind = 0;    // PrintKind
};

using TDocumentPrinter = std::function<void(const TDocumentPrintRequest&)>;

// Installs `printer` (an empty function removes it); answers the one installed before.
TDocumentPrinter SetDocumentPrinter(TDocumentPrinter printer);
// Hands `request` to the installed printer; nothing without one.
void PrintDocument(const TDocumentPrintRequest& request);

}  // namespace sdb::app
