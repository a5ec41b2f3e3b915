/*
 * Keeps the register's label printer in a function-local static, empty until one is installed; a
 * later call replaces it.
 */
#include "app/labels/product_label_source.h"

#include <utility>

namespace sdb::app {

namespace {
std::function<void(int, IProductLabelSource&)>& Printer() {
  static std::function<void(int, IProductLabelSource&)> printer;
  return printer;
}
}  // namespace

void SetProductLabelPrinter(std::function<void(int kind, IProductLabelSource&)> printer) {
  Printer() = std::move(printer);
}

}  // namespace sdb::app
