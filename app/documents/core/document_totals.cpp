#include "app/documents/core/document_totals.h"

#include <algorithm>
#include <map>

#include "app/platform/money.h"
#include "engine/storage/core/arithmetic_error.h"

namespace sdb::app {
namespace {

using Wide = __int128;

// Tax rates are taken to the ten-thousandth of a per cent: a rate of 7 is 70000.
constexpr int64_t kRateScale = 10000;
constexpr int64_t kPercent = 100 * kRateScale;
// Tax of several rates is gathered in millionths of a satang before its one rounding.
constexpr int64_t kFine = 1000000;

// n / d rounded, halves away from zero; d > 0.
int64_t RoundDiv(Wide n, Wide d) {
  const Wide half = d / 2;
  const Wide q = n >= 0 ? (n + half) / d : -((-n + half) / d);
  if (q > INT64_MAX || q < INT64_MIN) throw EIntOverflow();
  return static_cast<int64_t>(q);
}

bool VatKind(int kind) { return kind == 2 || kind == 4; }
bool FlatKind(int kind) { return kind == 1 || kind == 3; }

}  // namespace

TLineAmounts LineAmounts(const TTotalsLine& line) {
  TLineAmounts a;
  // Price and quantity to four decimals, their product rounded once to the satang.
  a.Gross = RoundDiv(Wide(RoundToScale(line.UnitPrice, 4)) * RoundToScale(line.Quantity, 4),
                     Wide(10000) * 100);
  a.Discount = line.DiscountPercent > 0 ? PercentOf(a.Gross, line.DiscountPercent) : 0;
  a.Net = a.Gross - a.Discount;
  return a;
}

TDocumentTotals RecalcTotals(int doc_kind, std::string_view type_vat, double header_discount,
                             const std::vector<TTotalsLine>& lines) {
  TDocumentTotals t;
  if (!VatKind(doc_kind) && !FlatKind(doc_kind)) return t;
  const bool taxed = VatKind(doc_kind) && (type_vat == "0" || type_vat == "1");
  const bool included = type_vat == "1";
  std::map<int64_t, int64_t> nets_by_rate;  // rate (ten-thousandths of a per cent) -> nets
  for (const TTotalsLine& line : lines) {
    const int64_t net = LineAmounts(line).Net;
    t.Total += net;
    if (taxed && line.TaxRate > 0) nets_by_rate[RoundToScale(line.TaxRate, 4)] += net;
  }
  // The tax of one rate is exact before its rounding; of several, each rate's share is kept to
  // the millionth of a satang and the sum rounded once.
  auto share = [&](int64_t rate, int64_t nets, int64_t scale) {
    return included ? RoundDiv(Wide(nets) * rate * scale, Wide(kPercent) + rate)
                    : RoundDiv(Wide(nets) * rate * scale, kPercent);
  };
  if (nets_by_rate.size() == 1) {
    t.Tax = share(nets_by_rate.begin()->first, nets_by_rate.begin()->second, 1);
  } else if (!nets_by_rate.empty()) {
    Wide fine = 0;
    for (const auto& [rate, nets] : nets_by_rate) fine += share(rate, nets, kFine);
    t.Tax = RoundDiv(fine, kFine);
  }
  if (VatKind(doc_kind)) {
    if (included) t.Total -= t.Tax;
    t.AfterDiscount = t.Total;
    t.GrandTotal = t.Total + t.Tax;
  } else {
    // A bill discount takes the document to nothing at most, never below.
    t.BillDiscount = SatangFromDouble(header_discount);
    if (t.BillDiscount > 0)
      t.BillDiscount = std::min(t.BillDiscount, std::max<int64_t>(t.Total, 0));
    t.AfterDiscount = t.Total - t.BillDiscount;
    t.GrandTotal = t.AfterDiscount;
  }
  return t;
}

std::vector<int64_t> LineTaxes(int doc_kind, std::string_view type_vat,
                               const std::vector<TTotalsLine>& lines) {
  std::vector<int64_t> taxes(lines.size(), 0);
  if (!VatKind(doc_kind) || (type_vat != "0" && type_vat != "1")) return taxes;
  const bool included = type_vat == "1";
  const int64_t target = RecalcTotals(doc_kind, type_vat, 0, lines).Tax;
  // Each taxed line's exact share in millionths of a satang, its whole satang (rounded down)
  // and what is left over.
  struct Share {
    size_t line;
    int64_t rest;
  };
  std::vector<Share> shares;
  int64_t given = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].TaxRate <= 0) continue;
    const int64_t rate = RoundToScale(lines[i].TaxRate, 4);
    const Wide net = LineAmounts(lines[i]).Net;
    const Wide fine =
        included ? net * rate * kFine / (Wide(kPercent) + rate) : net * rate * kFine / kPercent;
    Wide whole = fine / kFine;
    if (fine < 0 && whole * kFine != fine) --whole;  // rounded down, also below zero
    taxes[i] = static_cast<int64_t>(whole);
    given += taxes[i];
    shares.push_back({i, static_cast<int64_t>(fine - whole * kFine)});
  }
  if (shares.empty()) return taxes;
  // The satang the rounding of the whole leaves go to the lines with the greatest rest (the
  // first of equals first); satang too many come off those with the least.
  std::stable_sort(shares.begin(), shares.end(),
                   [](const Share& a, const Share& b) { return a.rest > b.rest; });
  int64_t left = target - given;
  for (size_t k = 0; left > 0; ++k, --left) ++taxes[shares[k % shares.size()].line];
  for (size_t k = 0; left < 0; ++k, ++left)
    --taxes[shares[shares.size() - 1 - k % shares.size()].line];
  return taxes;
}

}  // namespace sdb::app
