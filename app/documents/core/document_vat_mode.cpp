/*
 * Finds out whether a document's prices hold the tax, asking each line's status first and its
 * stored amounts second. The first line with an answer settles it for the document.
 */
#include "app/documents/core/document_vat_mode.h"

#include <cstdlib>

namespace sdb::app {

std::optional<std::string> LineVatMode(const TDocumentMode& mode, std::string_view v_status,
                                       int64_t price, int64_t tax, int64_t total) {
  const bool recorded = mode.Table == TDocumentTable::kInvoice;
  if (v_status == "1" || (recorded && v_status == "0")) return std::string(v_status);
  if (tax == 0) return std::nullopt;
  // Amounts of older files were stored unrounded: the nearer of the two sums decides.
  const int64_t inside = std::llabs(total - price);
  // PRICE 10000, TAX 700 and TOTAL 10700 give inside 700 and added 0, so "0"; TOTAL 10000 gives 0
  // and 700, so "1". Equal distances tell nothing.
  const int64_t added = std::llabs(total - price - tax);
  if (inside < added) return std::string("1");
  if (added < inside) return std::string("0");
  return std::nullopt;
}

std::optional<std::string> LineVatMode(const TDocumentMode& mode, const TDocumentLine& line) {
  return LineVatMode(mode, line.VStatus, line.Price, line.Tax, line.Total);
}

std::string DocumentVatMode(const TDocumentMode& mode, const std::vector<TDocumentLine>& lines,
                            std::string_view today) {
  for (const TDocumentLine& line : lines) {
    if (std::optional<std::string> told = LineVatMode(mode, line)) return *told;
  }
  return std::string(today);
}

}  // namespace sdb::app
