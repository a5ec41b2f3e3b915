/*
 * Starts a projection's field list as mirrors of its input's fields, before any select list.
 */
#include "engine/sql/ao/ao_table_expr.h"

#include <utility>

namespace sdb {

TSDBAOTableExpr::TSDBAOTableExpr(std::unique_ptr<TSDBAO> input)
    : TSDBAOPassThrough(std::move(input)) {
  TSDBAO& source = *left_;
  if (source.HasProjection()) {
    // n counts visible columns only; GetVisibleFieldIndex turns it into the input's own field
    // number.
    for (int32_t n = 0; n < source.ResultFieldCount(); ++n)
      fields_.push_back(MirrorField(source, source.GetVisibleFieldIndex(n),
                                    source.GetVisibleFieldDisplayName(n)));
  } else {
    for (int32_t i = 0; i < source.FieldCount(); ++i)
      fields_.push_back(MirrorField(source, i, source.Field(i).Name));
  }
}

}  // namespace sdb
