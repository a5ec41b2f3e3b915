/*
 * Keeps one printer function for the whole program, empty until installed, and swaps it by
 * exchange so the caller gets the previous one back.
 */
#include "app/masterdata/product_label_source.h"

#include <utility>

namespace sdb::app {

namespace {
TProductLabelPrinter& Installed() {
  static TProductLabelPrinter printer;
  return printer;
}
}  // namespace

TProductLabelPrinter SetProductLabelPrinter(TProductLabelPrinter printer) {
  return std::exchange(Installed(), std::move(printer));
}

const TProductLabelPrinter& ProductLabelPrinter() { return Installed(); }

}  // namespace sdb::app
