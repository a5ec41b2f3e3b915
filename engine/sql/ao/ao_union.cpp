#include "engine/sql/ao/ao_union.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/table.h"
#include "engine/sql/ao/ao_join.h"
#include "engine/sql/ao/field_names.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

namespace {

constexpr const char* kEmptyList = "Empty field list, item count = %d";

std::atomic<bool> stream_inputs{true};
std::atomic<int64_t> streamed_unions{0};

// A join whose rows are what its stream gives, once its own condition has passed them.
bool StreamableInput(const TSDBAO& input) {
  return dynamic_cast<const TSDBAOJoin*>(&input) != nullptr && !input.Materialized() &&
         !input.HasDistinct() && !input.IsGroupBy() && input.TopRowCount() < 0 &&
         input.TopFirstRow() <= 0 && input.IntoTarget().TableName.empty();
}

// Steps a streamed input past the rows its condition rejects: a join applies its condition
// as it fills its own table, which a streamed one never makes.
void SkipRejected(TSDBAO& input) {
  TSDBExpression* condition = input.Condition();
  if (condition == nullptr || !condition->Root) return;
  while (!input.IsEof() && !condition->GetAsBoolean()) input.Advance();
}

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
  fields_.reserve(pairs.size());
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

void TSDBAOUnion::SetStreamInputs(bool on) { stream_inputs.store(on, std::memory_order_relaxed); }

int64_t TSDBAOUnion::StreamedUnions() { return streamed_unions.load(std::memory_order_relaxed); }

bool TSDBAOUnion::StreamsInputs() const {
  if (!stream_inputs.load(std::memory_order_relaxed) || operation_ != TSDBSetOperation::kUnion ||
      !distinct_rows_ || !distinct_ || materialized_ || !left_ || !right_ || top_row_count_ >= 0 ||
      top_first_row_ > 0 || !into_.TableName.empty())
    return false;
  // An ORDER BY compares with case; one without would tie rows the merge kept apart.
  for (const std::string& sort_case : sort_cases_)
    if (sort_case != "CASE") return false;
  return StreamableInput(*left_) && StreamableInput(*right_);
}

void TSDBAOUnion::Open(bool open_as_result, const TSDBOuterReferences& outer) {
  streamed_ = StreamsInputs();
  const bool ordered = !sort_names_.empty();
  if (streamed_) {
    streamed_unions.fetch_add(1, std::memory_order_relaxed);
    for (TSDBAO* input : {left_.get(), right_.get()}) {
      input->SetSortOrder("", "", "");
      input->KeepStreaming();
    }
  }
  if (streamed_ && ordered) {
    // The ORDER BY's ties come in the order of every column (see StreamsInputs).
    std::string names, descending;
    for (size_t i = 0; i < sort_names_.size(); ++i) {
      names += (names.empty() ? "" : ";") + sort_names_[i];
      if (sort_directions_[i] == "DESC")
        descending += (descending.empty() ? "" : ";") + sort_names_[i];
    }
    for (const TSDBFieldLink& field : fields_)
      if (!ContainsName(sort_names_, field.Name)) names += ";" + field.Name;
    SetSortOrder(names, descending, "");
  }
  TSDBAO::Open(open_as_result, outer);
  if (!streamed_ || ordered) return;
  // Read by the unique index of the DISTINCT table, the rows come in the order of every
  // column.  The index is the table's own: the table stays one the next run may take again.
  std::vector<std::string> names, directions, cases;
  for (int32_t position : distinct_positions_) {
    const auto at = static_cast<size_t>(position);
    names.push_back(ColumnNameFor(fields_[at].Name));
    directions.emplace_back("ASC");
    cases.emplace_back("CASE");
  }
  working_table_->SetIndexName(working_table_->GetIndexNameForFields(names, directions, cases));
}

// --- Stream ------------------------------------------------------------------------------------

void TSDBAOUnion::First() {
  left_->Reset();
  // A streamed right input starts when the left one ends (NextStreamed).
  if (!streamed_) right_->Reset();
  end_ = false;
  first_step_ = true;
  Next();
}

bool TSDBAOUnion::Eof() { return end_; }

void TSDBAOUnion::Next() {
  if (end_) return;
  switch (operation_) {
    case TSDBSetOperation::kUnion:
      if (streamed_)
        NextStreamed();
      else if (distinct_rows_)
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

void TSDBAOUnion::NextStreamed() {
  // Every left row, then every right row, as each input gives them; the DISTINCT table
  // drops the repeated ones.
  if (first_step_ || from_left_) {
    if (!first_step_) left_->Advance();
    SkipRejected(*left_);
    if (!left_->IsEof()) {
      SwitchTo(true);
      return;
    }
    // The right input starts once the left is done: the two may read through one table.
    right_->Reset();
  } else {
    right_->Advance();
  }
  SkipRejected(*right_);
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
