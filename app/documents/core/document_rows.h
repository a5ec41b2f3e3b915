// How the document cores read a line row and bind a line's values: the stored doubles of a row
// become whole ten-thousandths (quantities, prices, rates) or satang (amounts) once, and go back
// as doubles only as statement parameters.  Shared by the document core and the cores built on
// it (the credit notes), and by the receive window reading the order it copies.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_totals.h"

namespace sdb {
class TSDBField;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

inline constexpr int64_t kLineTicks = TCurrency::kTicksPerUnit;

int64_t TicksOf(const TSDBField& field);
int64_t SatangOf(const TSDBField& field);
double TicksToDouble(int64_t ticks);

// Shows `text` through `show` when the window gave one.
void Tell(const TShowMessage& show, std::string_view text);

// The line as the totals routine takes it.
TTotalsLine TotalsLineOf(const TDocumentLine& line);

// The current row of a query over a header table.
TDocumentHeader HeaderOf(const TSDBQuery& q);

// The current row of a query over a line table.
TDocumentLine LineOf(const TSDBQuery& q);

// The columns of TDocumentLine::AsStored, in its order.
inline constexpr const char* kStoredFigureColumns[9] = {
    "PRO_QTY", "UNIT_PRICE", "EARN", "DISCOUNT", "PRICE", "S_PRICE", "TAX_RATE", "TAX", "TOTAL"};

// Binds a copied line's figures as they were read ("ppro_qty" ... "ptotal"), over the rounded
// ones BindLineColumns bound.
void BindStoredFigures(TSDBQuery& q, const std::array<double, 9>& figures);

// Binds the line's own columns ("pcust_no" ... "pstk_post"); "pcust_no" and "ppro_group" only
// where the statement has them.  The document number and a table's further columns are the
// caller's.
void BindLineColumns(TSDBQuery& q, const TDocumentLine& l);

}  // namespace sdb::app
