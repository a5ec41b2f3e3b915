// TSDBAOSQLTopRowCount: the row-limit operator of TOP n [, m] over one input.
//
// Its fields mirror every input field (hidden); the window is set with SetTopRowCount (row
// count n, first row m) and applied while the result is materialised: rows are numbered from
// 1 in input order, before the condition; rows before the first row are skipped; the fill
// stops when the result holds n rows.  With a sort pending the input is read in that order,
// so TOP takes the first rows of the ordered input.
//
// Errors: those of the operator base (ao.h).
#pragma once

#include <memory>

#include "engine/sql/ao/ao.h"

namespace sdb {

class TSDBAOSQLTopRowCount : public TSDBAOPassThrough {
 public:
  explicit TSDBAOSQLTopRowCount(std::unique_ptr<TSDBAO> input);
};

}  // namespace sdb
