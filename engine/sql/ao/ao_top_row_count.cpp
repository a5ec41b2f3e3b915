/*
 * Builds a row limit's field list by mirroring its input.
 */
#include "engine/sql/ao/ao_top_row_count.h"

#include <utility>

namespace sdb {

TSDBAOSQLTopRowCount::TSDBAOSQLTopRowCount(std::unique_ptr<TSDBAO> input)
    : TSDBAOPassThrough(std::move(input)) {
  // The move has emptied input, so it is read through left_.
  TSDBAO& source = *left_;
  for (int32_t i = 0; i < source.FieldCount(); ++i)
    fields_.push_back(MirrorField(source, i, source.Field(i).Name));
}

}  // namespace sdb
