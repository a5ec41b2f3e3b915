// TSDBAOTableExpr: the projection operator over one input, computing a select list's
// expressions and showing its columns in select-list order.
//
// Its fields first mirror the input (hidden): the input's visible fields under their display
// names when the input has a select list applied, else every input field under its name.  The
// select list it is given (BuildResultFields) makes the selected fields visible and adds the
// computed columns.  It streams its input and materialises its result when opened.
//
// Errors: those of the operator base (ao.h).
#pragma once

#include <memory>

#include "engine/sql/ao/ao.h"

namespace sdb {

class TSDBAOTableExpr : public TSDBAOPassThrough {
 public:
  explicit TSDBAOTableExpr(std::unique_ptr<TSDBAO> input);
};

}  // namespace sdb
