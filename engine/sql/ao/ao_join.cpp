#include "engine/sql/ao/ao_join.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/field_def.h"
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

std::atomic<int64_t> one_pass_reads{0};
std::atomic<bool> one_pass_on{true};

// The rows' buffers of the thread's last one-pass read, kept for its next (up to 16 MB each):
// a buffer made afresh each run would be new pages of memory each run.
std::vector<uint8_t>& SpareRowBytes(bool left) {
  thread_local std::vector<uint8_t> spare[2];
  return spare[left ? 0 : 1];
}

// Lends `bytes` the spare buffer for the life of the scope, then keeps the larger.
class LentRowBytes {
 public:
  LentRowBytes(std::vector<uint8_t>& bytes, bool left) : bytes_(bytes), left_(left) {
    std::vector<uint8_t>& spare = SpareRowBytes(left_);
    if (spare.capacity() > bytes_.capacity()) spare.swap(bytes_);
  }
  ~LentRowBytes() {
    bytes_.clear();
    std::vector<uint8_t>& spare = SpareRowBytes(left_);
    if (bytes_.capacity() <= kKeptRunBufferBytes && bytes_.capacity() > spare.capacity())
      spare.swap(bytes_);
    std::vector<uint8_t>().swap(bytes_);
  }
  LentRowBytes(const LentRowBytes&) = delete;
  LentRowBytes& operator=(const LentRowBytes&) = delete;

 private:
  std::vector<uint8_t>& bytes_;
  bool left_;
};

// Field `table_no` of `record` (the table's record layout) as the cursor's GetFieldValue
// reads it from its record buffer.
void ReadRecordField(const TSDBLocalCursor& cursor, const uint8_t* record, int32_t table_no,
                     TSDBVariant& value) {
  const TSDBFieldDef& def = *cursor.TableFieldDefs->GetItem(table_no);
  value.Clear();
  if (GetFieldNullFlag(record, table_no)) {
    value.Clear(def.BaseType);
    return;
  }
  value.SetData(record + def.BufferOffset, def.DataSize, def.BaseType, true);
}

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

// --- One pass ----------------------------------------------------------------------------------

int64_t TSDBAOJoin::OnePassReads() { return one_pass_reads.load(std::memory_order_relaxed); }

void TSDBAOJoin::SetOnePassReads(bool on) { one_pass_on.store(on, std::memory_order_relaxed); }

bool TSDBAOJoin::ReadInputRows(TSDBAO& input, bool may_walk, PassedRows& rows,
                               const std::function<void(const uint8_t*)>& each) {
  TSDBTable& table = *input.WorkingTable();
  TSDBLocalCursor* cursor = table.Cursor();
  rows.cursor = cursor;
  rows.bytes.clear();
  rows.current = nullptr;
  const TSDBFieldDefs& defs = *cursor->TableFieldDefs;
  size_t width = static_cast<size_t>(defs.GetCount() + 7) / 8;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TSDBFieldDef& def = *defs.GetItem(i);
    width = std::max(width, static_cast<size_t>(def.BufferOffset) + static_cast<size_t>(def.DataSize));
  }
  rows.width = width;
  struct Collect {
    std::vector<uint8_t>* bytes;
    size_t width;
    const std::function<void(const uint8_t*)>* each;
  } collect{&rows.bytes, width, &each};
  if (cursor->ReadMatchingRecords([c = &collect](const uint8_t* record, const TSDBRecordID&) {
        c->bytes->insert(c->bytes->end(), record, record + c->width);
        if (*c->each) (*c->each)(record);
      }))
    return true;
  rows.bytes.clear();
  if (!may_walk) return false;
  for (input.Reset(); !input.IsEof(); input.Advance()) {
    const uint8_t* record = table.CurrentRecordBuffer();
    if (record == nullptr) SdbRaise(Err::kCannotRetrieveRecord);
    rows.bytes.insert(rows.bytes.end(), record, record + width);
    if (each) each(record);
  }
  return true;
}

bool TSDBAOJoin::PassedKeys(const PassedRows& rows, const uint8_t* row,
                            const std::vector<int32_t>& table_fields,
                            std::vector<std::unique_ptr<TSDBVariant>>& values) {
  bool null = false;
  for (size_t k = 0; k < table_fields.size(); ++k) {
    ReadRecordField(*rows.cursor, row, table_fields[k], *values[k]);
    null = null || values[k]->IsNull();
  }
  return null;
}

void TSDBAOJoin::PassedFieldValue(TSDBVariant& value, int32_t field_no) const {
  const auto& [rows, table_no] = pass_fields_[static_cast<size_t>(field_no)];
  if (rows == nullptr) SdbRaise(Err::kCannotRetrieveRecord);
  ReadRecordField(*rows->cursor, rows->current, table_no, value);
}

bool TSDBAOJoin::ReadRowsInOnePass(const std::function<void()>& row) {
  if (!one_pass_on.load(std::memory_order_relaxed) || cross_ ||
      join_type_ != TSDBJoinType::kInner || materialized_ || !left_ || !right_ ||
      (condition_ && condition_->Root) || (remainder_ && remainder_->Root))
    return false;
  // Each input a base table read as it stands: its own columns, no DISTINCT, no code of the
  // program's run by its moves.
  auto plain_input = [](TSDBAO& input) {
    TSDBTable* table = input.WorkingTable();
    if (!input.IsBaseTable() || input.HasDistinct() || table == nullptr || !table->Active())
      return false;
    const TSDBLocalCursor* cursor = table->Cursor();
    return cursor != nullptr && cursor->TableFieldDefs && cursor->FilterCallback == nullptr &&
           !table->BeforeScroll && !table->AfterScroll && !table->OnCalcFields;
  };
  if (!plain_input(*left_) || !plain_input(*right_)) return false;
  // The left input is read whole, as the stream reads it unless the right one is restricted
  // too (the stream then reaches only the left rows at the right keys).
  auto restricted = [](const TSDBAO& input) {
    return input.Condition() != nullptr && input.Condition()->Root;
  };
  if (restricted(*left_) && restricted(*right_)) return false;
  // The right input is read from the lowest left key to the highest: its index must give its
  // rows in the order of the first key, whose values the two sides hold alike.
  if (!SeeksByKey(*right_, right_input_keys_.front())) return false;
  // Every field of the join a column of one input's table.
  pass_fields_.assign(fields_.size(), {nullptr, -1});
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TSDBFieldLink& field = fields_[i];
    if (field.IsExpression || field.SourceDataSet != nullptr) return false;
    TSDBAO* input = field.SourceAO;
    const PassedRows* rows = input == left_.get()    ? &pass_left_
                             : input == right_.get() ? &pass_right_
                                                     : nullptr;
    if (rows == nullptr || field.SourceFieldNo < 0 || field.SourceFieldNo >= input->FieldCount())
      return false;
    const TSDBFieldLink& column = input->Field(field.SourceFieldNo);
    if (column.IsExpression || column.SourceDataSet != input->WorkingTable() ||
        column.SourceFieldNo < 0 ||
        column.SourceFieldNo >= input->WorkingTable()->Cursor()->TableFieldDefs->GetCount() ||
        IsBlobBaseType(input->WorkingTable()->Cursor()->TableFieldDefs->GetItem(
            column.SourceFieldNo)->BaseType))
      return false;
    pass_fields_[i] = {rows, column.SourceFieldNo};
  }
  auto table_fields = [](TSDBAO& input, const std::vector<int32_t>& positions) {
    std::vector<int32_t> out;
    for (int32_t position : positions) out.push_back(input.Field(position).SourceFieldNo);
    return out;
  };
  const std::vector<int32_t> left_fields = table_fields(*left_, left_input_keys_);
  const std::vector<int32_t> right_fields = table_fields(*right_, right_input_keys_);
  for (int32_t field : left_fields)
    if (field < 0) return false;
  for (int32_t field : right_fields)
    if (field < 0) return false;
  pass_left_.cursor = left_->WorkingTable()->Cursor();
  const TSDBFieldDef& left_first = *pass_left_.cursor->TableFieldDefs->GetItem(left_fields.front());
  TSDBLocalCursor& right_cursor = *right_->WorkingTable()->Cursor();
  const TSDBFieldDef& right_first = *right_cursor.TableFieldDefs->GetItem(right_fields.front());
  // The range's keys are the left values themselves, unconverted.
  if (left_first.BaseType != right_first.BaseType || left_first.DataSize != right_first.DataSize ||
      right_cursor.HasRange())
    return false;

  const LentRowBytes left_bytes(pass_left_.bytes, true);
  const LentRowBytes right_bytes(pass_right_.bytes, false);
  // The left rows: a pass of its cursor, or its moves (a restricted side is read in the order
  // of another index than the one that sorts it).
  if (!ReadInputRows(*left_, true, pass_left_)) return false;
  const size_t left_count = pass_left_.Count();
  // The lowest and highest first key of the left rows.
  std::vector<std::unique_ptr<TSDBVariant>> first, low, high;
  ResizeValues(first, 1);
  ResizeValues(low, 1);
  ResizeValues(high, 1);
  // The left rows' first keys that are not NULL, in their order (for the right pass's count
  // of rows without partner).
  std::vector<std::unique_ptr<TSDBVariant>> left_firsts;
  left_firsts.reserve(left_count);
  bool any = false;
  for (size_t i = 0; i < left_count; ++i) {
    ReadRecordField(*pass_left_.cursor, pass_left_.Row(i), left_fields.front(), *first[0]);
    if (first[0]->IsNull()) continue;
    if (!any || CompareKeys(first, low) < 0) low[0]->Assign(*first[0], true);
    if (!any || CompareKeys(first, high) > 0) high[0]->Assign(*first[0], true);
    left_firsts.push_back(std::make_unique<TSDBVariant>());
    left_firsts.back()->Assign(*first[0], true);
    any = true;
  }
  pass_right_.cursor = &right_cursor;
  pass_right_.bytes.clear();
  if (any) {
    // The right rows of that range of its index, in one pass.
    uint8_t* low_key = right_cursor.AllocRecordBuffer();
    uint8_t* high_key = right_cursor.AllocRecordBuffer();
    struct Keys {
      TSDBLocalCursor& cursor;
      uint8_t* low;
      uint8_t* high;
      ~Keys() {
        cursor.CancelRange();
        cursor.DropKeptSearch();
        cursor.FreeRecordBuffer(low);
        cursor.FreeRecordBuffer(high);
      }
    } keys{right_cursor, low_key, high_key};
    right_cursor.InitRecord(low_key, false);
    right_cursor.InitRecord(high_key, false);
    right_cursor.SetFieldValue(*low[0], right_fields.front(), true, low_key);
    right_cursor.SetFieldValue(*high[0], right_fields.front(), true, high_key);
    // A key the record cannot hold as a value (an empty text reads as NULL there) leaves its
    // side of the range open.
    const int32_t key_field = right_fields.front();
    right_cursor.DropKeptSearch();
    right_cursor.SetRange(GetFieldNullFlag(low_key, key_field) ? nullptr : low_key,
                          GetFieldNullFlag(high_key, key_field) ? nullptr : high_key, 1, 1,
                          false, false);
    // Left keys far apart leave most of the range without partner: the pass gives up once
    // those rows outnumber the ones the stream would read by far, and the stream seeks.
    struct TooSparse {};
    struct Count {
      const PassedRows* rows;
      int32_t key_field;
      const std::vector<std::unique_ptr<TSDBVariant>>* left_firsts;
      TSDBVariant value{};
      size_t at = 0;  // the first left key not below the right rows read so far
      size_t partnered = 0;
      size_t alone = 0;
    } count{&pass_right_, key_field, &left_firsts, TSDBVariant()};
    constexpr size_t kAloneAllowed = 1024;
    constexpr size_t kAlonePerRow = 8;
    const bool read = [&] {
      try {
        return ReadInputRows(*right_, false, pass_right_, [c = &count](const uint8_t* record) {
          ReadRecordField(*c->rows->cursor, record, c->key_field, c->value);
          bool partner = false;
          if (!c->value.IsNull()) {
            const std::vector<std::unique_ptr<TSDBVariant>>& keys = *c->left_firsts;
            try {
              while (c->at < keys.size() &&
                     keys[c->at]->Compare(c->value, false, false, false) == kCompareLess)
                ++c->at;
              partner = c->at < keys.size() &&
                        keys[c->at]->Compare(c->value, false, false, false) == kCompareEqual;
            } catch (const std::exception&) {
              throw TooSparse{};  // the stream meets the comparison and reports it
            }
          }
          ++(partner ? c->partnered : c->alone);
          if (c->alone > kAloneAllowed + kAlonePerRow * (c->partnered + c->left_firsts->size()))
            throw TooSparse{};
        });
      } catch (const TooSparse&) {
        return false;
      }
    }();
    if (!read) return false;
  }

  // The merge of the stream (FindRow) over the rows read: a left row with a NULL key has no
  // partner; the right rows of one key are given again for each left row of that key.
  one_pass_reads.fetch_add(1, std::memory_order_relaxed);
  const size_t right_count = pass_right_.Count();
  // The keys of rows i and j, read once each: whether they are (and whether one is NULL).
  size_t i = 0, j = 0;
  bool left_read = false, right_read = false, left_null = false, right_null = false;
  while (i < left_count && j < right_count) {
    if (!left_read) left_null = PassedKeys(pass_left_, pass_left_.Row(i), left_fields, left_values_);
    left_read = true;
    if (left_null) {
      ++i;
      left_read = false;
      continue;
    }
    if (!right_read)
      right_null = PassedKeys(pass_right_, pass_right_.Row(j), right_fields, right_values_);
    right_read = true;
    const int order = right_null ? 1 : CompareKeys(left_values_, right_values_);
    if (order < 0) {
      ++i;
      left_read = false;
      continue;
    }
    if (order > 0) {
      ++j;
      right_read = false;
      continue;
    }
    // A group: the right rows from j of the key, ended by a row of another key (or NULL),
    // whose key stays read for the rows after the group.
    for (size_t k = 0; k < right_values_.size(); ++k)
      group_values_[k]->Assign(*right_values_[k], true);
    size_t end = j + 1;
    right_read = false;
    while (end < right_count) {
      right_null = PassedKeys(pass_right_, pass_right_.Row(end), right_fields, right_values_);
      right_read = true;
      if (right_null || CompareKeys(group_values_, right_values_) != 0) break;
      right_read = false;
      ++end;
    }
    // Every left row of the key walks the group; the row after them keeps its key read.
    for (;;) {
      pass_left_.current = pass_left_.Row(i);
      for (size_t r = j; r < end; ++r) {
        pass_right_.current = pass_right_.Row(r);
        row();
      }
      left_read = false;
      if (++i >= left_count) break;
      left_null = PassedKeys(pass_left_, pass_left_.Row(i), left_fields, left_values_);
      left_read = true;
      if (left_null || CompareKeys(left_values_, group_values_) != 0) break;
    }
    j = end;
  }
  pass_left_.current = pass_right_.current = nullptr;
  return true;
}

}  // namespace sdb
