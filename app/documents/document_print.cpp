/*
 * Holds one printer function for the whole program, swapped by its setter, and passes it each
 * request; while empty, requests are dropped.
 */
#include "app/documents/document_print.h"

#include <utility>

namespace sdb::app {
namespace {

TDocumentPrinter& Installed() {
  static TDocumentPrinter printer;
  return printer;
}

}  // namespace

TDocumentPrinter SetDocumentPrinter(TDocumentPrinter printer) {
  return std::exchange(Installed(), std::move(printer));
}

void PrintDocument(const TDocumentPrintRequest& request) {
  if (Installed()) Installed()(request);
}

}  // namespace sdb::app
