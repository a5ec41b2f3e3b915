#include "engine/sql/ao/ao_join.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

namespace {

constexpr const char* kInvalidJoinField =
    "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
    "FieldExists = %d";
constexpr const char* kListsLength = "Error - different lists length. L1 = %d, L2 = %d";

// Steps over rows below the other side's key before the merge seeks instead: a few rows are
// cheaper to step over than an index search, a long run of them is not.
constexpr int32_t kStepsBeforeSeek = 8;

void ResizeValues(std::vector<std::unique_ptr<TSDBVariant>>& values, size_t count) {
  values.clear();
  for (size_t i = 0; i < count; ++i) values.push_back(std::make_unique<TSDBVariant>());
}

}  // namespace

TSDBAOJoin::TSDBAOJoin(std::unique_ptr<TSDBAO> left, std::unique_ptr<TSDBAO> right,
                       TSDBJoinType join_type, bool natural, const TSDBFields* left_fields,
                       const TSDBFields* right_fields,
                       std::unique_ptr<TSDBExpression> on_remainder)
    : TSDBAO(std::move(left), std::move(right), "", ""),
      join_type_(join_type),
      remainder_(std::move(on_remainder)) {
  cross_ = join_type == TSDBJoinType::kCross;
  outer_ = join_type == TSDBJoinType::kLeft || join_type == TSDBJoinType::kRight ||
           join_type == TSDBJoinType::kFull;
  left_alone_ = join_type == TSDBJoinType::kLeft || join_type == TSDBJoinType::kFull;
  right_alone_ = join_type == TSDBJoinType::kRight || join_type == TSDBJoinType::kFull;
  const int32_t left_count = left_fields != nullptr ? left_fields->Count() : 0;
  const int32_t right_count = right_fields != nullptr ? right_fields->Count() : 0;
  if (!cross_ && !natural && left_count != right_count)
    SdbRaiseFmt(Err::kJoinListsLength, kListsLength, {left_count, right_count});

  // Every field of the left input, then every field of the right, read through the inputs.
  for (TSDBAO* input : {left_.get(), right_.get()}) {
    for (int32_t i = 0; i < input->FieldCount(); ++i) {
      TSDBFieldLink field = MirrorField(*input, i, input->Field(i).Name);
      field.Hidden = input->Field(i).Hidden;
      field.IsExpression = input->Field(i).IsExpression;
      field.IsAggregate = input->Field(i).IsAggregate;
      fields_.push_back(std::move(field));
    }
  }
  const int32_t left_width = left_->FieldCount();

  if (!cross_ && natural) {
    for (int32_t j = left_width; j < FieldCount(); ++j) {
      for (int32_t i = 0; i < left_width; ++i) {
        if (!SameName(fields_[static_cast<size_t>(i)].Name, fields_[static_cast<size_t>(j)].Name))
          continue;
        left_keys_.push_back(i);
        right_keys_.push_back(j);
        // The key columns are read in both inputs: each materialises them.
        UnhideField(i);
        UnhideField(j);
        break;
      }
    }
  } else if (!cross_) {
    auto resolve = [this](const TSDBFields& list, std::vector<int32_t>& keys, Err code) {
      for (int32_t k = 0; k < list.Count(); ++k) {
        const TSDBSelectListItem& item = list.Items(k);
        std::vector<int32_t> positions;
        const int32_t found = FindFields(item.ColumnName, item.TableName, true, &positions, false);
        if (found != 1)
          SdbRaiseFmt(code, kInvalidJoinField, {item.TableName, item.ColumnName, k, found});
        UnhideField(positions.front());
        keys.push_back(positions.front());
      }
    };
    if (left_fields != nullptr) resolve(*left_fields, left_keys_, Err::kJoinLeftFieldInvalid);
    if (right_fields != nullptr) resolve(*right_fields, right_keys_, Err::kJoinRightFieldInvalid);
  }

  if (!cross_) {
    if (left_keys_.size() != right_keys_.size())
      SdbRaiseFmt(Err::kJoinKeyListsLength, kListsLength,
                  {static_cast<int32_t>(left_keys_.size()),
                   static_cast<int32_t>(right_keys_.size())});
    if (left_keys_.empty())
      SdbRaiseFmt(Err::kJoinNoKeys, "Empty field list, item count = %d", {0});
    for (size_t k = 0; k < left_keys_.size(); ++k) {
      const bool first_left = left_keys_[k] < left_width;
      const bool second_left = right_keys_[k] < left_width;
      if (first_left == second_left)
        SdbRaiseFmt(Err::kJoinKeysSameInput,
                    "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', "
                    "No1 = %d, No2 = %d.",
                    {fields_[static_cast<size_t>(left_keys_[k])].Name,
                     fields_[static_cast<size_t>(right_keys_[k])].Name, left_keys_[k],
                     right_keys_[k]});
      // A pair written right field first is turned round.
      if (!first_left) std::swap(left_keys_[k], right_keys_[k]);
    }
    SetInputKeyPositions();
    for (size_t k = 0; k < left_keys_.size(); ++k)
      key_names_.emplace_back(left_->Field(left_input_keys_[k]).Name,
                              right_->Field(right_input_keys_[k]).Name);
    // Each input delivers its rows in key order.
    SortInputBy(*left_, left_input_keys_);
    SortInputBy(*right_, right_input_keys_);
  }
  // Each field keeps the name its input shows it under (a FROM subquery's column its alias);
  // a name an earlier field has gets "_1" and so on.
  MakeFieldNamesUnique();
  materialized_ = false;
  ResizeValues(left_values_, left_keys_.size());
  ResizeValues(right_values_, right_keys_.size());
  ResizeValues(group_values_, right_keys_.size());
}

TSDBAOJoin::~TSDBAOJoin() = default;

void TSDBAOJoin::SetInputKeyPositions() {
  left_input_keys_.clear();
  right_input_keys_.clear();
  for (int32_t position : left_keys_)
    left_input_keys_.push_back(fields_[static_cast<size_t>(position)].SourceFieldNo);
  for (int32_t position : right_keys_)
    right_input_keys_.push_back(fields_[static_cast<size_t>(position)].SourceFieldNo);
}

void TSDBAOJoin::Open(bool open_as_result, const TSDBOuterReferences& outer) {
  if (remainder_ && remainder_->Root) {
    remainder_->BindToAO(this, outer.AO, outer.Cursor);
    UnhideReadFields(*remainder_);
  }
  TSDBAO::Open(open_as_result, outer);
}

void TSDBAOJoin::AfterInputsOpened() {
  if (join_type_ != TSDBJoinType::kInner && join_type_ != TSDBJoinType::kFull) return;
  // A table with a filter counts all its records, so only inputs without a condition of
  // their own are compared.
  auto filtered = [](const TSDBAO& input) {
    return input.IsBaseTable() && input.Condition() != nullptr && input.Condition()->Root;
  };
  const bool left_filtered = filtered(*left_);
  const bool right_filtered = filtered(*right_);
  if (left_filtered || right_filtered) {
    // An inner join restricted on its right side only reads that side first when the other
    // side reaches a key through its index: each restricted row then walks its partners once
    // (a header its lines), instead of being replayed for every partner, and the other side
    // is read only at the restricted rows' keys.
    const bool restricted_first = join_type_ == TSDBJoinType::kInner && right_filtered &&
                                  !left_filtered &&
                                  SeeksByKey(*left_, left_input_keys_.front());
    if (!restricted_first) return;
  } else if (right_->Count() >= left_->Count()) {
    return;
  }
  // The fields keep their order: they name the inputs themselves, not the sides.
  std::swap(left_, right_);
  std::swap(left_keys_, right_keys_);
  SetInputKeyPositions();
  swapped_ = !swapped_;
}

int64_t TSDBAOJoin::RecordCount() {
  if (materialized_) return TSDBAO::RecordCount();
  if (cross_ && left_ && right_) return left_->Count() * right_->Count();
  return 0;
}

bool TSDBAOJoin::SeeksByKey(TSDBAO& input, int32_t position) {
  if (!input.IsBaseTable() || input.HasDistinct() || input.WorkingTable() == nullptr) return false;
  const TSDBLocalCursor* cursor = input.WorkingTable()->Cursor();
  if (cursor == nullptr || cursor->IndexName.empty() || !cursor->IndexDefs) return false;
  const int32_t at = cursor->IndexDefs->IndexOfName(cursor->IndexName);
  if (at < 0) return false;
  const auto& index = static_cast<const TSDBIndexDef&>(*cursor->IndexDefs->GetItem(at));
  if (index.GetColumnCount() < 1) return false;
  const TSDBIndexColumn& first = index.Columns.front();
  return first.Descending == 0 && first.CaseInsensitive == 0 &&
         SameName(first.FieldName, input.Field(position).Name);
}

void TSDBAOJoin::CatchUp(TSDBAO& input, bool seeks, int32_t key_position, int32_t& steps,
                         const std::vector<std::unique_ptr<TSDBVariant>>& target) {
  if (!seeks || ++steps < kStepsBeforeSeek) {
    input.Advance();
    return;
  }
  steps = 0;
  TSDBTable& table = *input.WorkingTable();
  if (!table.LocateAtLeast(input.Field(key_position).Name, *target.front())) {
    // No key at or above the target: the input is done.
    table.Last();
    table.Next();
  }
}

// --- Stream ------------------------------------------------------------------------------------

void TSDBAOJoin::First() {
  left_seeks_ = !cross_ && !left_alone_ && SeeksByKey(*left_, left_input_keys_.front());
  right_seeks_ = !cross_ && !right_alone_ && SeeksByKey(*right_, right_input_keys_.front());
  left_steps_ = right_steps_ = 0;
  left_->Reset();
  right_->Reset();
  left_null_ = right_null_ = false;
  phase_ = Phase::kScan;
  move_ = Move::kNone;
  group_start_ = TBookmark();
  group_size_ = -1;
  end_ = false;
  if (cross_) {
    end_ = left_->IsEof() || right_->IsEof();
    return;
  }
  FindRow();
}

void TSDBAOJoin::Next() {
  if (end_) return;
  if (cross_) {
    NextCross();
    return;
  }
  ApplyMove();
  FindRow();
}

void TSDBAOJoin::NextCross() {
  right_->Advance();
  if (!right_->IsEof()) return;
  left_->Advance();
  if (left_->IsEof()) {
    end_ = true;
    return;
  }
  right_->Reset();
}

void TSDBAOJoin::ApplyMove() {
  const Move move = move_;
  move_ = Move::kNone;
  switch (move) {
    case Move::kNone:
      break;
    case Move::kLeft:
      left_->Advance();
      break;
    case Move::kRight:
      right_->Advance();
      break;
    case Move::kGroupRight:
    case Move::kFlushRight:
      right_->Advance();
      ++group_pos_;
      break;
    case Move::kLeftOfGroup:
      LeaveGroupLeftRow();
      break;
  }
}

bool TSDBAOJoin::ReadKeys(TSDBAO& input, const std::vector<int32_t>& positions,
                          std::vector<std::unique_ptr<TSDBVariant>>& values) {
  bool null = false;
  for (size_t k = 0; k < positions.size(); ++k) {
    input.GetFieldValue(*values[k], positions[k], true);
    null = null || values[k]->IsNull();
  }
  return null;
}

int TSDBAOJoin::CompareKeys(const std::vector<std::unique_ptr<TSDBVariant>>& left,
                            const std::vector<std::unique_ptr<TSDBVariant>>& right) {
  for (size_t k = 0; k < left.size(); ++k) {
    TSDBCompareResult result = kCompareEqual;
    try {
      result = left[k]->Compare(*right[k], false, false, false);
    } catch (const std::exception& e) {
      // The fields in the order the join was given them, whichever input is read first.
      const auto& [first, second] = key_names_[k];
      SdbRaiseFmt(Err::kJoinKeyCompare, "Cannot compare values for fields: %s, %s. Error: %s",
                  {first, second, std::string(e.what())});
    }
    if (result == kCompareLess) return -1;
    if (result == kCompareGreater) return 1;
  }
  return 0;
}

bool TSDBAOJoin::RemainderHolds() {
  if (!remainder_ || !remainder_->Root) return true;
  left_null_ = right_null_ = false;
  return remainder_->GetAsBoolean();
}

void TSDBAOJoin::LeaveGroupLeftRow() {
  left_->Advance();
  if (!left_->IsEof() && !ReadKeys(*left_, left_input_keys_, left_values_) &&
      CompareKeys(left_values_, group_values_) == 0) {
    // The next left row has the group's key: the group again from its first right row.
    right_->WorkingTable()->GotoBookmark(group_start_);
    group_pos_ = 0;
    left_matched_ = false;
    phase_ = Phase::kGroup;
    return;
  }
  const bool unmatched_right =
      right_alone_ && std::find(group_matched_.begin(), group_matched_.end(), false) !=
                          group_matched_.end();
  if (unmatched_right) {
    right_->WorkingTable()->GotoBookmark(group_start_);
    group_pos_ = 0;
    phase_ = Phase::kFlush;
    return;
  }
  // The right input stands on the first row after the group.
  phase_ = Phase::kScan;
}

void TSDBAOJoin::FindRow() {
  for (;;) {
    switch (phase_) {
      case Phase::kGroup: {
        bool in_group = group_pos_ < group_size_;
        if (group_size_ < 0) {
          // The first walk of the group ends at the first right row of another key.
          in_group = !right_->IsEof() &&
                     !ReadKeys(*right_, right_input_keys_, right_values_) &&
                     CompareKeys(group_values_, right_values_) == 0;
          if (in_group) {
            group_matched_.push_back(false);
          } else {
            group_size_ = group_pos_;
          }
        }
        if (in_group) {
          if (!RemainderHolds()) {
            right_->Advance();
            ++group_pos_;
            continue;
          }
          left_matched_ = true;
          group_matched_[static_cast<size_t>(group_pos_)] = true;
          left_null_ = right_null_ = false;
          move_ = Move::kGroupRight;
          return;
        }
        if (!left_matched_ && left_alone_) {
          left_null_ = false;
          right_null_ = true;
          move_ = Move::kLeftOfGroup;
          return;
        }
        LeaveGroupLeftRow();
        continue;
      }
      case Phase::kFlush: {
        while (group_pos_ < group_size_ && group_matched_[static_cast<size_t>(group_pos_)]) {
          right_->Advance();
          ++group_pos_;
        }
        if (group_pos_ < group_size_) {
          left_null_ = true;
          right_null_ = false;
          move_ = Move::kFlushRight;
          return;
        }
        phase_ = Phase::kScan;
        continue;
      }
      case Phase::kScan: {
        const bool left_end = left_->IsEof();
        const bool right_end = right_->IsEof();
        if (left_end && right_end) {
          end_ = true;
          return;
        }
        if (left_end || right_end) {
          // Only one side has rows left: they come alone, or the join ends.
          if (left_end ? !right_alone_ : !left_alone_) {
            end_ = true;
            return;
          }
          left_null_ = left_end;
          right_null_ = right_end;
          move_ = left_end ? Move::kRight : Move::kLeft;
          return;
        }
        const bool left_null = ReadKeys(*left_, left_input_keys_, left_values_);
        const bool right_null = !left_null && ReadKeys(*right_, right_input_keys_, right_values_);
        // A NULL key has no partner; otherwise the side with the lower key moves.
        const int order = left_null ? -1 : right_null ? 1 : CompareKeys(left_values_, right_values_);
        if (order < 0) {
          if (left_alone_) {
            left_null_ = false;
            right_null_ = true;
            move_ = Move::kLeft;
            return;
          }
          // A NULL left key is below every key, but the right key was not read.
          if (left_null)
            left_->Advance();
          else
            CatchUp(*left_, left_seeks_, left_input_keys_.front(), left_steps_, right_values_);
          continue;
        }
        if (order > 0) {
          if (right_alone_) {
            left_null_ = true;
            right_null_ = false;
            move_ = Move::kRight;
            return;
          }
          CatchUp(*right_, right_seeks_, right_input_keys_.front(), right_steps_, left_values_);
          continue;
        }
        left_steps_ = right_steps_ = 0;
        // Equal keys: a group of right rows starts here.
        group_start_ = right_->WorkingTable()->GetBookmark();
        for (size_t k = 0; k < right_values_.size(); ++k)
          group_values_[k]->Assign(*right_values_[k], true);
        group_size_ = -1;
        group_pos_ = 0;
        group_matched_.clear();
        left_matched_ = false;
        phase_ = Phase::kGroup;
        continue;
      }
    }
  }
}

}  // namespace sdb
