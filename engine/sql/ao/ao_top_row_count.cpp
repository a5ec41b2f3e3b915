#include "engine/sql/ao/ao_top_row_count.h"

#include <utility>

namespace sdb {

TSDBAOSQLTopRowCount::TSDBAOSQLTopRowCount(std::unique_ptr<TSDBAO> input)
    : TSDBAO(std::move(input), nullptr, "", "") {
  materialized_ = false;
  TSDBAO& source = *left_;
  for (int32_t i = 0; i < source.FieldCount(); ++i)
    fields_.push_back(MirrorField(source, i, source.Field(i).Name));
}

void TSDBAOSQLTopRowCount::First() { left_->Reset(); }

void TSDBAOSQLTopRowCount::Next() { left_->Advance(); }

bool TSDBAOSQLTopRowCount::Eof() { return left_->IsEof(); }

int64_t TSDBAOSQLTopRowCount::RecordCount() { return left_->Count(); }

}  // namespace sdb
