// The VAT pricing a document was issued under ("0" prices without the tax, "1" with it), read
// from its lines, so that a document keeps its figures when the club's TYPE_VAT changes later:
// its totals, the tax shares of its lines, its new lines and its prints follow the document's
// own pricing, never today's setting.
//
// A line tells its pricing by its V_STATUS where the line save has always written TYPE_VAT
// into it (the tables of the sales and the credit notes, `invoice1`).  Elsewhere (purchases,
// purchase orders, quotations) the lines of older files hold "0" whatever the pricing, so
// there V_STATUS "1" tells "1", and a line holding "0" or nothing tells by its stored figures
// when it is taxed: TOTAL = PRICE with the tax inside, TOTAL = PRICE + TAX with the tax added.
// An untaxed line whose V_STATUS cannot be trusted tells nothing: either pricing gives it the
// same figures.
//
// A document has one pricing: that of its first line (in AUTO order) that tells one, the
// pricing it was issued under, even where lines of an older file disagree.  A document none
// of whose lines tells (a new one, with no lines yet) takes today's setting.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_mode.h"

namespace sdb::app {

// The pricing of a line of a document in `mode` with the given V_STATUS and stored PRICE, TAX
// and TOTAL (satang); nullopt when the line does not tell.
std::optional<std::string> LineVatMode(const TDocumentMode& mode, std::string_view v_status,
                                       int64_t price, int64_t tax, int64_t total);
std::optional<std::string> LineVatMode(const TDocumentMode& mode, const TDocumentLine& line);

// The pricing of a document in `mode` with `lines` (AUTO order); `today` (the settings'
// TYPE_VAT) when no line tells.
std::string DocumentVatMode(const TDocumentMode& mode, const std::vector<TDocumentLine>& lines,
                            std::string_view today);

}  // namespace sdb::app
