#include "engine/sql/ao/ao_union.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

namespace {

constexpr const char* kEmptyList = "Empty field list, item count = %d";

// Types without an order the merges could compare by.
bool Unordered(TSDBAdvancedFieldType type) {
  using AT = TSDBAdvancedFieldType;
  return type == AT::kBytes || type == AT::kVarBytes || type == AT::kBlob ||
         type == AT::kGraphic || type == AT::kGuid;
}

// The result column of `input` named `name` (the first, case ignored); -1 when none.
int32_t ResultColumnNamed(TSDBAO& input, const std::string& name) {
  for (int32_t n = 0; n < input.ResultFieldCount(); ++n)
    if (SameName(input.GetVisibleFieldDisplayName(n), name)) return n;
  return -1;
}

}  // namespace

TSDBAOUnion::TSDBAOUnion(std::unique_ptr<TSDBAO> left, std::unique_ptr<TSDBAO> right,
                         TSDBSetOperation operation, bool corresponding, bool distinct,
                         const TSDBFields* columns)
    : TSDBAO(std::move(left), std::move(right), "", ""),
      operation_(operation),
      distinct_rows_(distinct),
      left_value_(std::make_unique<TSDBVariant>()),
      right_value_(std::make_unique<TSDBVariant>()) {
  if (operation != TSDBSetOperation::kUnion && operation != TSDBSetOperation::kIntersect &&
      operation != TSDBSetOperation::kExcept)
    SdbRaiseFmt(Err::kSetOperationInvalid, "Invalid union type = %d",
                {static_cast<int32_t>(operation)});
  materialized_ = false;

  // The column pairs, as result column numbers of the inputs.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (columns != nullptr) {
    if (columns->Count() == 0) SdbRaiseFmt(Err::kCorrespondingListEmpty, kEmptyList, {0});
    for (const TSDBSelectListItem& item : columns->List()) {
      const int32_t l = ResultColumnNamed(*left_, item.ColumnName);
      const int32_t r = ResultColumnNamed(*right_, item.ColumnName);
      if (l >= 0 && r >= 0) pairs.emplace_back(l, r);
    }
  } else {
    for (int32_t n = 0; n < left_->ResultFieldCount(); ++n) {
      const int32_t r = corresponding
                            ? ResultColumnNamed(*right_, left_->GetVisibleFieldDisplayName(n))
                            : (n < right_->ResultFieldCount() ? n : -1);
      if (r >= 0) pairs.emplace_back(n, r);
    }
  }
  const bool keeps_unordered = operation == TSDBSetOperation::kUnion && distinct;
  for (const auto& [l, r] : pairs) {
    const int32_t left_field = left_->GetVisibleFieldIndex(l);
    const int32_t right_field = right_->GetVisibleFieldIndex(r);
    if (!keeps_unordered && (Unordered(left_->Field(left_field).DataType) ||
                             Unordered(right_->Field(right_field).DataType)))
      continue;
    TSDBFieldLink field = MirrorField(*left_, left_field, left_->GetVisibleFieldDisplayName(l));
    field.DisplayName = field.Name;
    field.Size = std::max(field.Size, right_->Field(right_field).Size);
    field.Hidden = false;
    fields_.push_back(std::move(field));
    left_columns_.push_back(left_field);
    right_columns_.push_back(right_field);
  }
  if (fields_.empty()) SdbRaiseFmt(Err::kSetOperationNoColumns, kEmptyList, {0});

  // The merges that compare rows read both inputs in the order of their paired columns.
  if (operation != TSDBSetOperation::kUnion || distinct) {
    SortInputBy(*left_, left_columns_);
    SortInputBy(*right_, right_columns_);
  }
  if (distinct) {
    std::string names;
    for (const TSDBFieldLink& field : fields_) names += (names.empty() ? "" : ";") + field.Name;
    SetDistinct(names);
  }
}

TSDBAOUnion::~TSDBAOUnion() = default;

void TSDBAOUnion::SwitchTo(bool left) {
  from_left_ = left;
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i].SourceAO = left ? left_.get() : right_.get();
    fields_[i].SourceFieldNo = left ? left_columns_[i] : right_columns_[i];
  }
}

TSDBAOUnion::Order TSDBAOUnion::CompareRows() {
  for (size_t i = 0; i < left_columns_.size(); ++i) {
    left_->GetFieldValue(*left_value_, left_columns_[i], true);
    right_->GetFieldValue(*right_value_, right_columns_[i], true);
    TSDBCompareResult result = kCompareEqual;
    try {
      result = left_value_->Compare(*right_value_, false, false, false);
    } catch (const std::exception& e) {
      SdbRaiseFmt(Err::kSetOperationCompare, "Cannot compare values for fields: %s, %s. Error: %s",
                  {left_->Field(left_columns_[i]).Name, right_->Field(right_columns_[i]).Name,
                   std::string(e.what())});
    }
    if (result == kCompareLess) return Order::kLeftLess;
    if (result == kCompareGreater) return Order::kLeftGreater;
  }
  return Order::kEqual;
}

// --- Stream ------------------------------------------------------------------------------------

void TSDBAOUnion::First() {
  left_->Reset();
  right_->Reset();
  end_ = false;
  first_step_ = true;
  Next();
}

bool TSDBAOUnion::Eof() { return end_; }

void TSDBAOUnion::Next() {
  if (end_) return;
  switch (operation_) {
    case TSDBSetOperation::kUnion:
      if (distinct_rows_)
        NextUnion();
      else
        NextUnionAll();
      break;
    case TSDBSetOperation::kIntersect:
      NextIntersect();
      break;
    case TSDBSetOperation::kExcept:
      NextExcept();
      break;
  }
  first_step_ = false;
}

void TSDBAOUnion::NextUnionAll() {
  if (!first_step_) (from_left_ ? left_ : right_)->Advance();
  if (!left_->IsEof() && (from_left_ || first_step_)) {
    SwitchTo(true);
    return;
  }
  SwitchTo(false);
  end_ = right_->IsEof();
}

void TSDBAOUnion::NextUnion() {
  // A merge of the two sorted inputs that drops the right rows equal to the left row; what
  // else repeats goes when the result is made distinct.
  if (!first_step_) {
    TSDBAO& current = from_left_ ? *left_ : *right_;
    if (!current.IsEof()) current.Advance();
  }
  const bool left_end = left_->IsEof();
  const bool right_end = right_->IsEof();
  if (left_end && right_end) {
    end_ = true;
    return;
  }
  if (left_end || right_end) {
    SwitchTo(!left_end);
    return;
  }
  Order order = CompareRows();
  while (order == Order::kEqual) {
    right_->Advance();
    if (right_->IsEof()) break;
    order = CompareRows();
  }
  SwitchTo(order != Order::kLeftGreater || right_->IsEof());
}

void TSDBAOUnion::NextIntersect() {
  SwitchTo(true);
  if (!first_step_) left_->Advance();
  for (;;) {
    if (left_->IsEof() || right_->IsEof()) {
      end_ = true;
      return;
    }
    switch (CompareRows()) {
      case Order::kEqual:
        return;
      case Order::kLeftLess:
        left_->Advance();
        break;
      case Order::kLeftGreater:
        right_->Advance();
        break;
    }
  }
}

void TSDBAOUnion::NextExcept() {
  SwitchTo(true);
  if (!first_step_) left_->Advance();
  for (;;) {
    if (left_->IsEof()) {
      end_ = true;
      return;
    }
    if (right_->IsEof()) return;
    switch (CompareRows()) {
      case Order::kEqual:
        left_->Advance();
        break;
      case Order::kLeftLess:
        return;
      case Order::kLeftGreater:
        right_->Advance();
        break;
    }
  }
}

}  // namespace sdb
