#include "engine/sql/ao/ao_join.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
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
std::atomic<int64_t> lifted_conditions{0};
std::atomic<int64_t> catch_up_steps{0};
std::atomic<bool> lifting_on{true};
std::atomic<int64_t> unique_group_ends{0};
std::atomic<bool> unique_group_ends_on{true};

// The index definitions of a base-table input whose table is open (null: none).
const TSDBIndexDefs* IndexDefsOf(TSDBAO& input) {
  if (!input.IsBaseTable() || input.HasDistinct() || input.WorkingTable() == nullptr)
    return nullptr;
  const TSDBLocalCursor* cursor = input.WorkingTable()->Cursor();
  return cursor != nullptr ? cursor->IndexDefs.get() : nullptr;
}

// Whether some index of `defs` begins with field `name`; with `seekable`, only an index a
// merge can seek in (ascending, case kept), as TSDBAOJoin::SeeksByKey asks of the index chosen.
bool IndexBeginsWith(const TSDBIndexDefs& defs, std::string_view name, bool seekable) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TSDBIndexDef& index = *defs.GetItem(i);
    if (index.GetColumnCount() < 1) continue;
    const TSDBIndexColumn& first = index.Columns.front();
    if (!SameName(first.FieldName, name)) continue;
    if (!seekable || (first.Descending == 0 && first.CaseInsensitive == 0)) return true;
  }
  return false;
}

// Whether an index of `defs` might serve a part of `condition`: a part an index scan takes
// compares a field that begins an index.
bool IndexMayServe(const TSDBExpression& condition, const TSDBIndexDefs& defs) {
  return condition.ScanCandidateOnField(
      [&defs](std::string_view name) { return IndexBeginsWith(defs, name, false); });
}

bool HasCondition(const TSDBAO& input) {
  return input.Condition() != nullptr && input.Condition()->Root != nullptr;
}

// The rows' buffers of the thread's last one-pass read, kept for its next (up to 16 MB each):
// a buffer made afresh each run would be new pages of memory each run.
std::vector<uint8_t>& SpareRowBytes(bool left) {
  thread_local std::vector<uint8_t> spare[2];
  return spare[left ? 0 : 1];
}

// A right row of the one-pass read whose first key meets no left row.
constexpr size_t kNoPartner = SIZE_MAX;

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
  if (GetFieldNullFlag(record, table_no)) {
    value.Clear(def.BaseType);
    return;
  }
  // Into the value's own buffer when it has one of this size (no allocation per row).
  value.SetData(record + def.BufferOffset, def.DataSize, def.BaseType, true);
}

// Whether two 8-bit texts of one type, each ending at its terminator or its place's end, are
// the same text: then they compare equal in any order of texts.
bool SameText(const TSDBBaseFieldType type, const uint8_t* a, const uint8_t* b, int32_t size) {
  if (type != TSDBBaseFieldType::kString && type != TSDBBaseFieldType::kChar) return false;
  for (int32_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// The typed comparison of two non-NULL values where they lie, as TSDBVariant::Compare
// compares them once read (NULL first and equal to NULL aside).
int CompareValueBytes(const uint8_t* a, const uint8_t* b, TSDBBaseFieldType a_type,
                      TSDBBaseFieldType b_type, int32_t a_size, int32_t b_size) {
  if (a_type == b_type && a_size == b_size && SameText(a_type, a, b, a_size)) return 0;
  return CompareTypedValuesSign(a, b, a_type, b_type, false, false, -1, false, a_size, b_size);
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
  fields_.reserve(static_cast<size_t>(left_->FieldCount() + right_->FieldCount()));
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
        TPositionList positions;
        FindFieldsInto(item.ColumnName, item.TableName, true, false, positions);
        const auto found = static_cast<int32_t>(positions.size());
        if (found != 1)
          SdbRaiseFmt(code, kInvalidJoinField, {item.TableName, item.ColumnName, k, found});
        UnhideField(*positions.begin());
        keys.push_back(*positions.begin());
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

int64_t TSDBAOJoin::LiftedConditions() { return lifted_conditions.load(std::memory_order_relaxed); }

int64_t TSDBAOJoin::CatchUpSteps() { return catch_up_steps.load(std::memory_order_relaxed); }

int64_t TSDBAOJoin::UniqueKeyGroupEnds() {
  return unique_group_ends.load(std::memory_order_relaxed);
}

void TSDBAOJoin::SetUniqueKeyGroupEnds(bool on) {
  unique_group_ends_on.store(on, std::memory_order_relaxed);
}

void TSDBAOJoin::SetLiftUnservedConditions(bool on) {
  lifting_on.store(on, std::memory_order_relaxed);
}

void TSDBAOJoin::LiftUnservedCondition(const TSDBOuterReferences& outer) {
  if (!lifting_on.load(std::memory_order_relaxed) || join_type_ != TSDBJoinType::kInner ||
      cross_ || !left_ || !right_ || materialized_ || left_input_keys_.empty() ||
      !HasCondition(*left_) || !HasCondition(*right_))
    return;
  // A statement run for an enclosing query's rows keeps its conditions where they were bound:
  // a name the input's table lacks is the enclosing query's, and the join's other input
  // might have it.
  if (outer.AO != nullptr || outer.Cursor != nullptr) return;
  const TSDBIndexDefs* left_defs = IndexDefsOf(*left_);
  const TSDBIndexDefs* right_defs = IndexDefsOf(*right_);
  if (left_defs == nullptr || right_defs == nullptr) return;
  for (const bool left_lifts : {true, false}) {
    TSDBAO& lifts = left_lifts ? *left_ : *right_;
    const TSDBIndexDefs& lifts_defs = left_lifts ? *left_defs : *right_defs;
    const TSDBIndexDefs& drives_defs = left_lifts ? *right_defs : *left_defs;
    const TSDBAO& drives = left_lifts ? *right_ : *left_;
    const int32_t key = left_lifts ? left_input_keys_.front() : right_input_keys_.front();
    TSDBExpression& condition = *lifts.Condition();
    if (IndexMayServe(condition, lifts_defs) || !IndexMayServe(*drives.Condition(), drives_defs) ||
        !IndexBeginsWith(lifts_defs, lifts.Field(key).Name, true) || condition.MayRunQueries() ||
        !condition.Root->CanEvaluateIn(this, nullptr, nullptr))
      continue;
    SetCondition(lifts.TakeCondition());
    lifted_conditions.fetch_add(1, std::memory_order_relaxed);
    return;
  }
}

void TSDBAOJoin::Open(bool open_as_result, const TSDBOuterReferences& outer) {
  LiftUnservedCondition(outer);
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

bool TSDBAOJoin::UniqueByKey(TSDBAO& input) {
  const TSDBLocalCursor* cursor = input.WorkingTable()->Cursor();
  const int32_t at = cursor->IndexDefs->IndexOfName(cursor->IndexName);
  if (at < 0) return false;
  const auto& index = static_cast<const TSDBIndexDef&>(*cursor->IndexDefs->GetItem(at));
  return (index.Unique != 0 || index.Primary != 0) && index.GetColumnCount() == 1;
}

bool TSDBAOJoin::LeftGroupEnds() {
  if (!left_unique_ || left_alone_ || !unique_group_ends_on.load(std::memory_order_relaxed))
    return false;
  if (right_->IsEof()) return true;
  // A right row without a key, or one not above the group's, leaves the left side to be read.
  return !ReadKeys(*right_, right_input_keys_, right_values_) &&
         CompareKeys(group_values_, right_values_) < 0;
}

bool TSDBAOJoin::RightGroupEnds() const {
  return right_unique_ && !right_alone_ && unique_group_ends_on.load(std::memory_order_relaxed);
}

void TSDBAOJoin::CatchUp(TSDBAO& input, bool seeks, int32_t key_position, CatchUpState& state,
                         const std::vector<std::unique_ptr<TSDBVariant>>& current,
                         const std::vector<std::unique_ptr<TSDBVariant>>& target) {
  if (!seeks) {
    input.Advance();
    return;
  }
  // A seek goes by the first key: where the side's first key already equals the target's
  // (several keys, a run of rows sharing the first) it would land back on the run's first
  // row, so the side steps on through the run instead.
  const bool below = current.front()->Compare(*target.front(), false, false, false) == kCompareLess;
  // A seek costs about as much as the steps before it.  A side whose last partners each took
  // a seek to reach seeks at once: a product's few lines among a hundred thousand notes each
  // lie far past the last, each step reads a whole record, and the row right after the last
  // partner has been looked at already (the step that ended its group).
  const int32_t steps_before_seek = state.Far() ? 1 : kStepsBeforeSeek;
  if (!below || ++state.steps < steps_before_seek) {
    catch_up_steps.fetch_add(1, std::memory_order_relaxed);
    input.Advance();
    return;
  }
  state.steps = 0;
  state.sought = true;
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
  left_unique_ = left_seeks_ && UniqueByKey(*left_);
  right_seeks_ = !cross_ && !right_alone_ && SeeksByKey(*right_, right_input_keys_.front());
  right_unique_ = right_seeks_ && UniqueByKey(*right_);
  left_catch_up_ = right_catch_up_ = CatchUpState();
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
    case Move::kGroupEnd:
      // The right side stays on the group's only row: the scan after the group finds it below
      // the next left key and moves it on (a seek where the partners lie far apart), and a
      // left row of the same key replays the group from it.
      ++group_pos_;
      group_size_ = group_pos_;
      unique_group_ends.fetch_add(1, std::memory_order_relaxed);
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
  if (LeftGroupEnds()) {
    // The left side's next row has another key: it is not read here.  The scan goes on from
    // the group's own left row, below the right side's key, and the left side's catch-up
    // moves past it (a seek where the partners lie far apart, reading only the row it lands
    // on).
    unique_group_ends.fetch_add(1, std::memory_order_relaxed);
  } else {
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
          move_ = RightGroupEnds() ? Move::kGroupEnd : Move::kGroupRight;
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
            CatchUp(*left_, left_seeks_, left_input_keys_.front(), left_catch_up_, left_values_,
                    right_values_);
          continue;
        }
        if (order > 0) {
          if (right_alone_) {
            left_null_ = true;
            right_null_ = false;
            move_ = Move::kRight;
            return;
          }
          CatchUp(*right_, right_seeks_, right_input_keys_.front(), right_catch_up_, right_values_,
                  left_values_);
          continue;
        }
        left_catch_up_.Matched();
        right_catch_up_.Matched();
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

TSDBAOJoin::PassedColumn TSDBAOJoin::ColumnOf(const PassedRows* rows,
                                              const TSDBLocalCursor& cursor, int32_t table_no) {
  const TSDBFieldDef& def = *cursor.TableFieldDefs->GetItem(table_no);
  PassedColumn column;
  column.rows = rows;
  column.table_no = table_no;
  column.offset = def.BufferOffset;
  column.size = def.DataSize;
  column.type = def.BaseType;
  return column;
}

bool TSDBAOJoin::PassedKeyNull(const uint8_t* row, const std::vector<PassedColumn>& keys) {
  for (const PassedColumn& key : keys)
    if (key.NullIn(row)) return true;
  return false;
}

int TSDBAOJoin::ComparePassedKeys(const uint8_t* a, const std::vector<PassedColumn>& a_keys,
                                  const uint8_t* b, const std::vector<PassedColumn>& b_keys,
                                  size_t count) const {
  for (size_t k = 0; k < count; ++k) {
    const PassedColumn& x = a_keys[k];
    const PassedColumn& y = b_keys[k];
    const bool x_null = x.NullIn(a);
    const bool y_null = y.NullIn(b);
    if (x_null || y_null) {
      if (x_null != y_null) return x_null ? -1 : 1;
      continue;
    }
    int sign = 0;
    try {
      sign = CompareValueBytes(a + x.offset, b + y.offset, x.type, y.type, x.size, y.size);
    } catch (const std::exception& e) {
      const auto& [first, second] = key_names_[k];
      SdbRaiseFmt(Err::kJoinKeyCompare, "Cannot compare values for fields: %s, %s. Error: %s",
                  {first, second, std::string(e.what())});
    }
    if (sign != 0) return sign;
  }
  return 0;
}

void TSDBAOJoin::PassedFieldValue(TSDBVariant& value, int32_t field_no) const {
  const PassedColumn& column = pass_fields_[static_cast<size_t>(field_no)];
  if (column.rows == nullptr) SdbRaise(Err::kCannotRetrieveRecord);
  ReadRecordField(*column.rows->cursor, column.rows->current, column.table_no, value);
}

bool TSDBAOJoin::ReadRowsInOnePass(const std::function<void()>& row,
                                   const std::function<void()>& discard) {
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
  pass_fields_.assign(fields_.size(), PassedColumn{});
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
    const TSDBLocalCursor& cursor = *input->WorkingTable()->Cursor();
    if (column.IsExpression || column.SourceDataSet != input->WorkingTable() ||
        column.SourceFieldNo < 0 || column.SourceFieldNo >= cursor.TableFieldDefs->GetCount() ||
        IsBlobBaseType(cursor.TableFieldDefs->GetItem(column.SourceFieldNo)->BaseType))
      return false;
    pass_fields_[i] = ColumnOf(rows, cursor, column.SourceFieldNo);
  }
  // The key fields of each side, as the table's fields.
  auto key_columns = [](TSDBAO& input, const std::vector<int32_t>& positions,
                        std::vector<PassedColumn>& out) {
    out.clear();
    const TSDBLocalCursor& cursor = *input.WorkingTable()->Cursor();
    for (int32_t position : positions) {
      const int32_t field = input.Field(position).SourceFieldNo;
      if (field < 0 || field >= cursor.TableFieldDefs->GetCount()) return false;
      out.push_back(ColumnOf(nullptr, cursor, field));
    }
    return true;
  };
  std::vector<PassedColumn> left_keys, right_keys;
  if (!key_columns(*left_, left_input_keys_, left_keys) ||
      !key_columns(*right_, right_input_keys_, right_keys))
    return false;
  const size_t key_count = left_keys.size();
  pass_left_.cursor = left_->WorkingTable()->Cursor();
  const PassedColumn& left_first = left_keys.front();
  TSDBLocalCursor& right_cursor = *right_->WorkingTable()->Cursor();
  const PassedColumn& right_first = right_keys.front();
  // The range's keys are the left values themselves, unconverted.
  if (left_first.type != right_first.type || left_first.size != right_first.size ||
      right_cursor.HasRange())
    return false;

  const LentRowBytes left_bytes(pass_left_.bytes, true);
  const LentRowBytes right_bytes(pass_right_.bytes, false);
  // The left rows: a pass of its cursor, or its moves (a restricted side is read in the order
  // of another index than the one that sorts it).
  if (!ReadInputRows(*left_, true, pass_left_)) return false;
  const size_t left_count = pass_left_.Count();
  // The left rows with the lowest and highest first key, and the count of those whose first key
  // is not NULL (for the right pass's count of rows without partner).
  const uint8_t* low_row = nullptr;
  const uint8_t* high_row = nullptr;
  size_t left_keyed = 0;
  for (size_t i = 0; i < left_count; ++i) {
    const uint8_t* at = pass_left_.Row(i);
    if (left_first.NullIn(at)) continue;
    if (low_row == nullptr || ComparePassedKeys(at, left_keys, low_row, left_keys, 1) < 0)
      low_row = at;
    if (high_row == nullptr || ComparePassedKeys(at, left_keys, high_row, left_keys, 1) > 0)
      high_row = at;
    ++left_keyed;
  }
  pass_right_.cursor = &right_cursor;
  pass_right_.bytes.clear();
  std::vector<size_t> partners;
  // One key that no two left rows share: each right row has at most one partner, and the
  // merge below gives the rows in the right pass's order, a right row with its partner.  They
  // are then given as the pass reads them, while each right row is at hand.
  bool stream = discard && key_count == 1 && left_keyed > 0;
  if (stream) {
    try {
      const uint8_t* previous = nullptr;
      for (size_t i = 0; stream && i < left_count; ++i) {
        const uint8_t* at = pass_left_.Row(i);
        if (left_first.NullIn(at)) continue;
        stream = previous == nullptr ||
                 ComparePassedKeys(previous, left_keys, at, left_keys, 1) != 0;
        previous = at;
      }
    } catch (const std::exception&) {
      stream = false;  // the merge meets the comparison and reports it
    }
  }
  if (left_keyed > 0) {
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
    {
      TSDBVariant bound;
      ReadRecordField(*pass_left_.cursor, low_row, left_first.table_no, bound);
      right_cursor.SetFieldValue(bound, right_first.table_no, true, low_key);
      ReadRecordField(*pass_left_.cursor, high_row, left_first.table_no, bound);
      right_cursor.SetFieldValue(bound, right_first.table_no, true, high_key);
    }
    // A key the record cannot hold as a value (an empty text reads as NULL there) leaves its
    // side of the range open.
    const int32_t key_field = right_first.table_no;
    right_cursor.DropKeptSearch();
    right_cursor.SetRange(GetFieldNullFlag(low_key, key_field) ? nullptr : low_key,
                          GetFieldNullFlag(high_key, key_field) ? nullptr : high_key, 1, 1,
                          false, false);
    // Left keys far apart leave most of the range without partner: the pass gives up once
    // those rows outnumber the ones the stream would read by far, and the stream seeks.
    struct TooSparse {};
    struct Count {
      const PassedRows* left;
      const PassedRows* right;  // the right rows read so far, this one last
      PassedColumn left_first;
      PassedColumn right_first;
      size_t left_keyed;
      size_t at = 0;  // the first left row not below the right rows read so far
      size_t partnered = 0;
      size_t alone = 0;
      // Per right row read: the first left row of its first key, or kNoPartner.
      std::vector<size_t>* partners;
      // Streaming: the join's rows given as they are found (the rows' current set for each).
      const std::function<void()>* row;
      PassedRows* left_current;
      PassedRows* right_current;
    } count{&pass_left_, &pass_right_, left_first, right_first, left_keyed, 0, 0, 0, &partners,
            stream ? &row : nullptr, &pass_left_, &pass_right_};
    constexpr size_t kAloneAllowed = 1024;
    constexpr size_t kAlonePerRow = 8;
    const bool read = [&] {
      try {
        return ReadInputRows(*right_, false, pass_right_, [c = &count](const uint8_t* record) {
          bool partner = false;
          const PassedColumn& r = c->right_first;
          // The row before holds the same bytes of the first key (the lines of one note lie
          // together in the index): the same comparisons would meet the same left row, which
          // the search below still stands on.
          const size_t before = c->partners->size();
          const uint8_t* previous = before > 0 ? c->right->Row(before - 1) : nullptr;
          if (previous != nullptr && !r.NullIn(record) && !r.NullIn(previous) &&
              std::memcmp(previous + r.offset, record + r.offset,
                          static_cast<size_t>(r.size)) == 0) {
            partner = c->partners->back() != kNoPartner;
          } else if (!r.NullIn(record)) {
            const PassedColumn& l = c->left_first;
            const uint8_t* value = record + r.offset;
            // The left rows' first keys in their order, those that are NULL passed over.
            auto compared = [&](size_t i) {
              return CompareValueBytes(c->left->Row(i) + l.offset, value, l.type, r.type, l.size,
                                       r.size);
            };
            const size_t left_count = c->left->Count();
            auto keyed = [&](size_t i) {
              return !l.NullIn(c->left->Row(i));
            };
            try {
              int sign = 1;
              while (c->at < left_count) {
                if (!keyed(c->at)) {
                  ++c->at;
                  continue;
                }
                sign = compared(c->at);
                if (sign >= 0) break;
                ++c->at;
              }
              partner = c->at < left_count && sign == 0;
            } catch (const std::exception&) {
              throw TooSparse{};  // the stream meets the comparison and reports it
            }
          }
          ++(partner ? c->partnered : c->alone);
          c->partners->push_back(partner ? c->at : kNoPartner);
          if (c->alone > kAloneAllowed + kAlonePerRow * (c->partnered + c->left_keyed))
            throw TooSparse{};
          if (c->row != nullptr && partner) {
            c->left_current->current = c->left->Row(c->at);
            c->right_current->current = record;
            (*c->row)();
          }
        });
      } catch (const TooSparse&) {
        return false;
      }
    }();
    pass_left_.current = pass_right_.current = nullptr;
    if (!read) {
      if (stream) discard();
      return false;
    }
  }
  if (stream) {
    one_pass_reads.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  // The merge of the stream (FindRow) over the rows read: a left row with a NULL key has no
  // partner; the right rows of one key are given again for each left row of that key.  Keys
  // are compared where the rows hold them.
  one_pass_reads.fetch_add(1, std::memory_order_relaxed);
  const size_t right_count = pass_right_.Count();
  if (key_count == 1 && partners.size() == right_count) {
    // One key: the right pass found each row's first partner already.  A run of right rows
    // with the same first partner is a group of one key; the left rows from that partner on
    // while their key is the group's walk it, as in the merge below.
    for (size_t j = 0; j < right_count;) {
      const size_t first = partners[j];
      size_t end = j + 1;
      while (end < right_count && partners[end] == first) ++end;
      if (first != kNoPartner) {
        const uint8_t* group_row = pass_right_.Row(j);
        for (size_t i = first; i < left_count; ++i) {
          const uint8_t* left_row = pass_left_.Row(i);
          if (i > first && (PassedKeyNull(left_row, left_keys) ||
                            ComparePassedKeys(left_row, left_keys, group_row, right_keys, 1) != 0))
            break;
          pass_left_.current = left_row;
          for (size_t r = j; r < end; ++r) {
            pass_right_.current = pass_right_.Row(r);
            row();
          }
        }
      }
      j = end;
    }
    pass_left_.current = pass_right_.current = nullptr;
    return true;
  }
  size_t i = 0, j = 0;
  while (i < left_count && j < right_count) {
    const uint8_t* left_row = pass_left_.Row(i);
    if (PassedKeyNull(left_row, left_keys)) {
      ++i;
      continue;
    }
    const uint8_t* right_row = pass_right_.Row(j);
    const int order = PassedKeyNull(right_row, right_keys)
                          ? 1
                          : ComparePassedKeys(left_row, left_keys, right_row, right_keys,
                                              key_count);
    if (order < 0) {
      ++i;
      continue;
    }
    if (order > 0) {
      ++j;
      continue;
    }
    // A group: the right rows from j of the key, ended by a row of another key (or NULL).
    const uint8_t* group_row = right_row;
    size_t end = j + 1;
    while (end < right_count) {
      const uint8_t* next = pass_right_.Row(end);
      if (PassedKeyNull(next, right_keys) ||
          ComparePassedKeys(group_row, right_keys, next, right_keys, key_count) != 0)
        break;
      ++end;
    }
    // Every left row of the key walks the group.
    for (;;) {
      pass_left_.current = pass_left_.Row(i);
      for (size_t r = j; r < end; ++r) {
        pass_right_.current = pass_right_.Row(r);
        row();
      }
      if (++i >= left_count) break;
      const uint8_t* next = pass_left_.Row(i);
      if (PassedKeyNull(next, left_keys) ||
          ComparePassedKeys(next, left_keys, group_row, right_keys, key_count) != 0)
        break;
    }
    j = end;
  }
  pass_left_.current = pass_right_.current = nullptr;
  return true;
}

}  // namespace sdb
