#include "app/documents/core/document_stock.h"

#include <stdexcept>

namespace sdb::app {

int64_t StockOnHand(TSDBDatabase&, std::string_view, std::string_view) {
  throw std::logic_error("not yet");
}
bool QuantityAllowed(const TDocumentMode&, std::string_view, int64_t, int64_t) {
  throw std::logic_error("not yet");
}

}  // namespace sdb::app
