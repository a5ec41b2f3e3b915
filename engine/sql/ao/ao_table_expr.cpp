#include "engine/sql/ao/ao_table_expr.h"

#include <utility>

namespace sdb {

TSDBAOTableExpr::TSDBAOTableExpr(std::unique_ptr<TSDBAO> input)
    : TSDBAO(std::move(input), nullptr, "", "") {
  materialized_ = false;
  TSDBAO& source = *left_;
  if (source.HasProjection()) {
    for (int32_t n = 0; n < source.ResultFieldCount(); ++n)
      fields_.push_back(MirrorField(source, source.GetVisibleFieldIndex(n),
                                    source.GetVisibleFieldDisplayName(n)));
  } else {
    for (int32_t i = 0; i < source.FieldCount(); ++i)
      fields_.push_back(MirrorField(source, i, source.Field(i).Name));
  }
}

void TSDBAOTableExpr::First() { left_->Reset(); }

void TSDBAOTableExpr::Next() { left_->Advance(); }

bool TSDBAOTableExpr::Eof() { return left_->IsEof(); }

int64_t TSDBAOTableExpr::RecordCount() { return left_->Count(); }

}  // namespace sdb
