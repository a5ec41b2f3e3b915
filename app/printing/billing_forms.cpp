#include "app/printing/billing_rows.h"

namespace sdb::app {

// The forms themselves are not built yet: nothing is printed.
std::optional<TReportResult> PrintBillingForm(const std::string&, const IBillingRowSource&) {
  return std::nullopt;
}

}  // namespace sdb::app
