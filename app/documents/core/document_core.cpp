#include "app/documents/core/document_core.h"

#include <stdexcept>

#include "app/documents/core/account_balance.h"

#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

class TDocumentCore::TQueries : public TSDBComponentOwner {};

TDocumentSettings ReadDocumentSettings(TSDBDatabase&) { throw std::logic_error("not yet"); }
std::string BillingKey(std::string_view, std::string_view, std::string_view) {
  throw std::logic_error("not yet");
}
std::string TempDocumentNo(int random) { return "TEMP" + std::to_string(random); }
void ComputeLineAmounts(const TDocumentMode&, std::string_view, TDocumentLine&) {
  throw std::logic_error("not yet");
}
TDocumentTotals TotalsOfLines(const TDocumentMode&, std::string_view, int64_t,
                              const std::vector<TDocumentLine>&) {
  throw std::logic_error("not yet");
}

TDocumentCore::TDocumentCore(TSDBDatabase& database, int mode, TDocumentSettings settings)
    : database_(&database), mode_(&DocumentMode(mode)), settings_(std::move(settings)),
      queries_(std::make_unique<TQueries>()) {}
TDocumentCore::~TDocumentCore() = default;
std::string TDocumentCore::Head() const { return DocumentHead(*mode_, settings_.Prefixes); }
std::optional<TDocumentHeader> TDocumentCore::ReadHeader(std::string_view) {
  throw std::logic_error("not yet");
}
std::vector<TDocumentLine> TDocumentCore::ReadLines(std::string_view) {
  throw std::logic_error("not yet");
}
TDocumentTotals TDocumentCore::RecalcTotals(std::string_view, int64_t) {
  throw std::logic_error("not yet");
}
TNextNumber TDocumentCore::NextDocumentNo(const TDocumentUi&) { throw std::logic_error("not yet"); }
int64_t TDocumentCore::StockOnHand(std::string_view, std::string_view) {
  throw std::logic_error("not yet");
}
int64_t TDocumentCore::StockFigure(std::string_view, int64_t) {
  throw std::logic_error("not yet");
}
TCurrency TDocumentCore::AccountBalance(std::string_view cust_no) {
  return app::AccountBalance(*database_, cust_no);
}
TSaveOutcome TDocumentCore::SaveHeader(TDocumentHeader&, const THeaderSaveContext&,
                                       const TDocumentUi&) {
  throw std::logic_error("not yet");
}
TSaveOutcome TDocumentCore::SaveLine(TDocumentLine&, TEditState, const TDocumentHeader&,
                                     std::string_view, const TDocumentUi&) {
  throw std::logic_error("not yet");
}
TSaveOutcome TDocumentCore::DeleteLine(int64_t, const TDocumentHeader&, const TDocumentUi&) {
  throw std::logic_error("not yet");
}
TSaveOutcome TDocumentCore::DeleteDocument(std::string_view, const TDocumentUi&) {
  throw std::logic_error("not yet");
}
bool TDocumentCore::RederiveNumbers(const TDocumentUi&) { throw std::logic_error("not yet"); }

}  // namespace sdb::app
