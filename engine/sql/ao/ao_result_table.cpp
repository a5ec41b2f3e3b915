// TSDBAO: opening an operator tree and materialising an operator's rows into its result table
// (creating it, or taking a kept one of the same shape from the pool; filling; indexing and
// projecting it).

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "engine/access/adv_field_defs.h"
#include "engine/access/database_error.h"
#include "engine/access/dataset_base.h"
#include "engine/access/adv_index_defs.h"
#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/ao/ao.h"
#include "engine/sql/ao/field_names.h"
#include "engine/sql/ao/working_table_pool.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/pages/record_key_ref.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

using AT = TSDBAdvancedFieldType;

std::atomic<bool> post_rows_directly{true};
std::atomic<int64_t> directly_posted_fills{0};
std::atomic<int64_t> record_copied_fills{0};
std::atomic<int64_t> input_column_fills{0};
std::atomic<bool> keep_fill_order{true};
std::atomic<int64_t> fill_order_kept{0};

// Types whose columns need a size: a computed text of unknown length gets room for one
// character rather than a refused table.
bool NeedsSize(AT type) {
  return type == AT::kChar || type == AT::kString || type == AT::kWideChar ||
         type == AT::kWideString || type == AT::kBytes || type == AT::kVarBytes ||
         type == AT::kGuid;
}

}  // namespace

// --- Open and materialisation --------------------------------------------------------------------

void TSDBAO::Open(bool open_as_result, const TSDBOuterReferences& outer) {
  open_as_result_ = open_as_result;
  outer_ = outer;
  if (!is_base_table_ && condition_) {
    condition_->BindToAO(this, outer.AO, outer.Cursor);
    UnhideReadFields(*condition_);
  }
  if ((left_ || right_) && !fields_.empty() &&
      std::all_of(fields_.begin(), fields_.end(), [](const TSDBFieldLink& f) { return f.Hidden; })) {
    // A table needs a column: a result that shows none of its fields (COUNT(*) over a join)
    // still keeps one row per row.
    UnhideField(0);
  }
  if (left_) left_->Open(false, outer);
  if (right_) right_->Open(false, outer);
  AfterInputsOpened();
  if (top_row_count_ >= 1 && !sort_names_.empty() && left_) {
    // The window takes the first rows of the sorted input.
    std::vector<std::string> names;
    for (const std::string& name : sort_names_) names.push_back(left_->ColumnNameFor(name));
    TSDBTable& input = *left_->working_table_;
    left_->shape_.clear();
    input.SetIndexName(input.GetIndexNameForFields(names, sort_directions_, sort_cases_));
  }
  if (keep_streaming_) return;
  if (left_ || right_) Materialize();
  ApplySortIndex(false);
}

void TSDBAO::Materialize() {
  if (materialized_) return;
  if (keep_for_rerun_) rerun_fields_ = fields_;
  if (refill_) {
    refill_ = false;
    bool emptied = false;
    try {
      working_table_->EmptyOpenTable();
      emptied = true;
    } catch (...) {
      // Not usable: it goes (errors ignored) and a new table is made as always.
      shape_.clear();
      DropWorkingTable();
      working_table_ = std::make_unique<TSDBTable>(context_.Owner);
    }
    if (emptied) {
      FillResultTable();
      FinishResultTable();
      return;
    }
  }
  CreateResultTable();
  FillResultTable();
  FinishResultTable();
}

void TSDBAO::CreateResultTable() {
  TSDBTable& table = *working_table_;
  table.Close();
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  table.AdvFieldDefs().Clear();
  table.AdvIndexDefs().Clear();
  columns_.assign(fields_.size(), -1);
  column_names_.assign(fields_.size(), std::string());
  rename_from_.clear();
  rename_to_.clear();
  const bool with_visible = !visible_.empty();
  if (with_visible) {
    // Only an immediate target is written by the operator; any other is copied afterwards.
    if (!(open_as_result_ && into_.Immediate)) into_ = TSDBIntoTarget();
    for (int32_t position : visible_) {
      const TSDBFieldLink& field = fields_[static_cast<size_t>(position)];
      if (field.Hidden)
        SdbRaiseFmt(Err::kHiddenFieldColumn, kHiddenField,
                    {table_name_, field.Name, field.DisplayName, position});
    }
  }
  // Views of column_names_, whose strings stay in place once set.
  TNameSet taken(fields_.size());
  int32_t column = 0;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TSDBFieldLink& field = fields_[i];
    if (field.Hidden) continue;
    // Column names are unique: a name taken earlier gets "_1", then further digits.
    std::string& name = column_names_[i];
    name = field.Name.empty() ? MakeRandomName("Expr") : field.Name;
    taken.AddUnique(name);
    TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
    def->Name = name;
    // A result holds the values it read: an autoincrement column would number its rows anew.
    def->DataType = PlainType(field.DataType);
    def->Size = NeedsSize(def->DataType) && field.Size <= 0 ? 1 : field.Size;
    def->BlobCompressionAlgorithm = field.BlobCompressionAlgorithm;
    def->BlobCompressionMode = field.BlobCompressionMode;
    if (field.BlobBlockSize > 0) def->BlobBlockSize = field.BlobBlockSize;
    columns_[i] = column++;
  }
  if (with_visible) {
    for (size_t k = 0; k < visible_.size(); ++k) {
      rename_from_.push_back(column_names_[static_cast<size_t>(visible_[k])]);
      rename_to_.push_back(visible_names_[k]);
    }
  }
  std::string top_index;
  if (top_row_count_ >= 0 && !sort_names_.empty()) {
    std::vector<std::string> names, directions, cases;
    SortListsForTable(names, directions, cases);
    std::vector<std::string> desc, case_ins;
    for (size_t i = 0; i < names.size(); ++i) {
      if (directions[i] == "DESC") desc.push_back(names[i]);
      if (cases[i] == "NO_CASE") case_ins.push_back(names[i]);
    }
    top_index = MakeRandomName("TEMPORARY_INDEX_");
    table.AdvIndexDefs().Add(top_index, JoinFieldNames(names), "", JoinFieldNames(case_ins), JoinFieldNames(desc), false,
                             TIndexOptions{});
  }
  table.SetSessionName(context_.SessionName);
  shape_.clear();
  indexed_shape_ = false;
  rows_in_sort_order_ = false;
  // The statement's own sorted result whose rows should come in the sort's order: they are
  // written in that order and read so, without the sort index (FinishResultTable makes it
  // after all where a row came out of order).  Only where nothing else reads the table by
  // its index: no DISTINCT, window, INTO target, or operator above asking for the order, and
  // no enclosing query (a subquery's result is searched for values, which its index serves).
  ordered_fill_ = open_as_result_ && outer_.AO == nullptr && outer_.Cursor == nullptr &&
                  keep_fill_order.load(std::memory_order_relaxed) &&
                  !sort_names_.empty() && !sort_by_prefix_ && !distinct_ && top_index.empty() &&
                  top_first_row_ <= 0 && into_.TableName.empty() && RowsExpectedInSortOrder();
  bool reused = false;
  // The columns of the unique index that keeps a DISTINCT result's rows distinct.
  std::vector<std::string> distinct_columns;
  if (distinct_)
    for (int32_t position : distinct_positions_)
      distinct_columns.push_back(columns_[static_cast<size_t>(position)] >= 0
                                     ? column_names_[static_cast<size_t>(position)]
                                     : fields_[static_cast<size_t>(position)].Name);
  // Taken before creation changes the definitions (their normal form).
  std::string shape = ResultTableShape(!top_index.empty());
  // A DISTINCT result is kept with its unique index (the shape names its columns): the next
  // run finds the index again, emptied with the rows, and checks each row against it.
  const bool distinct = !shape.empty() && distinct_;
  if (distinct) shape += DistinctShape(distinct_columns);
  // A table that is sorted once filled (FinishResultTable) is kept with its sort index: the
  // next run finds the index again, emptied with the rows, and fills it as it writes them.
  // One filled in the sort's order is kept as an unsorted one is.
  const bool sorted = !shape.empty() && !distinct_ && !sort_names_.empty() && !ordered_fill_;
  if (sorted) shape += SortShape();
  if (!into_.TableName.empty()) {
    table.SetTemporary(false);
    if (into_.InMemory)
      table.SetInMemory(true);
    else
      table.SetDatabaseName(into_.DatabaseName);
    table.SetTableName(into_.TableName);
  } else {
    table.SetTemporary(true);
    table.DisableTempFiles = disable_temp_files_;
    std::unique_ptr<TSDBTable> kept = shape.empty() ? nullptr : pool_->Take(shape);
    if (kept && kept->Active()) {
      // Still open from the last run: emptied through its cursor, it is this run's table.
      try {
        kept->EmptyOpenTable();
      } catch (...) {
        // Not usable: it goes (errors ignored) and a new table is made as always.
        DropFailure([&] { kept->DeleteTable(); });
        kept.reset();
      }
      if (kept) {
        working_table_ = std::move(kept);
        shape_ = shape;
        indexed_shape_ = sorted || distinct;
        return;
      }
    }
    // A closed one is made again from this run's definitions, which name no index: one
    // kept with its unique index only ever goes back open.
    const std::string name = kept && !distinct ? kept->TableName() : std::string();
    if (kept && distinct) DropFailure([&] { kept->DeleteTable(); });
    kept.reset();
    if (!name.empty()) {
      table.SetTableName(name);
      try {
        table.CreateTableReusingEmptied();
        reused = true;
      } catch (...) {
        // Gone or not usable: it goes (errors ignored) and a new table is made as always.
        DropFailure([&] { table.DeleteTable(); });
      }
    }
    if (reused) {
      shape_ = shape;
      indexed_shape_ = sorted || distinct;
    } else {
      do {
        table.SetTableName(MakeRandomName("TEMPORARY_TABLE_"));
      } while (table.Exists());
    }
  }
  if (distinct_) {
    std::string name;
    do {
      name = MakeRandomName("TEMPORARY_INDEX_");
    } while (name == top_index);
    table.AdvIndexDefs().Add(name, JoinFieldNames(distinct_columns), "", "", "", false,
                             TIndexOptions{TIndexOption::ixUnique});
  }
  if (!reused) {
    table.CreateTable();
    shape_ = shape;
    indexed_shape_ = sorted || distinct;
  }
  table.Open();
  if (!top_index.empty()) table.SetIndexName(top_index);
}

std::string TSDBAO::ResultTableShape(bool with_indexes) {
  if (pool_ == nullptr || with_indexes || !into_.TableName.empty()) return std::string();
  TSDBTable& table = *working_table_;
  std::string shape;
  shape.reserve(64 + static_cast<size_t>(table.AdvFieldDefs().Count()) * 48);
  auto number = [&shape](int64_t value, char end) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    shape.append(digits, result.ptr);
    shape += end;
  };
  // Each text is preceded by its length, so that no two shapes read the same.
  auto text = [&](std::string_view value) {
    number(static_cast<int64_t>(value.size()), ':');
    shape += value;
  };
  text(context_.SessionName);
  shape += disable_temp_files_ ? "1;" : "0;";
  for (int32_t i = 0; i < table.AdvFieldDefs().Count(); ++i) {
    const TSDBAdvFieldDef& def = *table.AdvFieldDefs().GetItem(i);
    text(def.Name);
    number(static_cast<int>(def.DataType), ',');
    number(def.Size, ',');
    number(static_cast<int>(def.BlobCompressionAlgorithm), ',');
    number(def.BlobCompressionMode, ',');
    number(def.BlobBlockSize, ';');
  }
  return shape;
}

namespace {

// The base table's rows read in one pass instead of a cursor move per row: the table hands
// over every record its cursor's moves would reach, in their order (ReadMatchingRecords), and
// each is inserted as the walk would insert it.  The copied columns' bytes are set aside while
// the base table is read and inserted after it, so that the result's table is never written
// while the base table's lock is held (and a pass the table gives up on a damaged record leaves
// nothing behind).  False, having inserted nothing, where the table offers no such pass (the
// caller walks the dataset); a dataset whose moves run code of the program's (scroll and
// calculated-field events, a record filter) is always walked.
//
// A row set aside holds only what is copied: the plan's null flags (bit k for column k), then
// each column's bytes at its packed_offset.  A wide record of which a few columns are read
// costs those columns, not the record.  The rows go into blocks of about kPackedBlockBytes
// filled one after another: past the first block, growing never copies the rows already set
// aside, and never holds an old and a new buffer of them at once.  The first block grows with
// its rows up to that size (a pass of a dozen rows clears no quarter megabyte at every
// statement), its memory kept from run to run.
constexpr size_t kPackedBlockBytes = 256 * 1024;
constexpr size_t kFirstBlockRows = 64;

template <class Plan, class Insert>
bool CopyInOnePass(TSDBTable& source, const Plan& plan,
                   size_t row_size, std::vector<std::vector<uint8_t>>& blocks, Insert& insert) {
  TSDBLocalCursor* cursor = source.Cursor();
  if (cursor == nullptr || cursor->FilterCallback != nullptr || source.BeforeScroll ||
      source.AfterScroll || source.OnCalcFields)
    return false;
  // Each block holds a whole number of rows; it is sized once and cut to its rows when the
  // next one starts (or the pass ends).
  const size_t block_bytes = std::max<size_t>(1, kPackedBlockBytes / row_size) * row_size;
  // The first block stays from run to run; the others went at the end of the last run.
  if (blocks.size() > 1) blocks.resize(1);
  if (blocks.empty()) blocks.emplace_back();
  // A block is cleared whole as it is made or grown, not a row at a time as rows come (the
  // null flags of a row are set on cleared bytes); it is cut to its rows at the end.
  blocks.front().clear();
  blocks.front().resize(std::min(block_bytes, kFirstBlockRows * row_size));
  // The visitor holds one pointer, which the function object keeps without allocating.
  struct Collect {
    std::vector<std::vector<uint8_t>>* blocks;
    const Plan* plan;
    size_t row_size;
    size_t block_bytes;
    size_t used;  // bytes of the last block holding rows
    size_t null_bytes;
  } collect{&blocks, &plan, row_size, block_bytes, 0, (plan.size() + 7) / 8};
  const bool read =
      cursor->ReadMatchingRecords([c = &collect](const uint8_t* record, const TSDBRecordID&) {
        std::vector<uint8_t>* block = &c->blocks->back();
        if (c->used == c->block_bytes) {
          c->blocks->emplace_back();
          block = &c->blocks->back();
          block->resize(c->block_bytes);
          c->used = 0;
        } else if (c->used + c->row_size > block->size()) {
          // Only the first block grows: twice its rows, up to a full block.
          block->resize(std::min(c->block_bytes, 2 * block->size()));
        }
        uint8_t* row = block->data() + c->used;
        c->used += c->row_size;
        int32_t k = 0;
        for (const auto& column : *c->plan) {
          if (GetFieldNullFlag(record, column.from_no))
            row[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
          else
            std::memcpy(row + column.packed_offset, record + column.from_offset,
                        static_cast<size_t>(column.size));
          ++k;
        }
      });
  if (!read) {
    blocks.resize(1);
    return false;
  }
  blocks.back().resize(collect.used);
  // A block inserted goes at once (the first stays for the next run): the rows set aside
  // shrink as the result grows.
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<uint8_t>& block = blocks[i];
    for (size_t at = 0; at + row_size <= block.size(); at += row_size) insert(block.data() + at);
    if (i > 0) std::vector<uint8_t>().swap(blocks[i]);
  }
  return true;
}

// A run of inserts into a temporary result table (TSDBTemporaryTableData::BeginInsertRun):
// its indexes keep their last leaf at hand and its changes are applied once the rows are all
// in, not after each.  Any other table takes no run.
class TInsertRun {
 public:
  explicit TInsertRun(TSDBLocalCursor& cursor)
      : cursor_(cursor), run_(dynamic_cast<TSDBTemporaryTableData*>(cursor.TableData)) {
    if (run_ != nullptr) run_->BeginInsertRun();
  }
  // An error ended the fill: the rows posted stay, applied as far as the apply goes (the
  // error on its way is the statement's).
  ~TInsertRun() {
    if (run_ != nullptr) DropFailure([&] { Finish(); });
  }
  TInsertRun(const TInsertRun&) = delete;
  TInsertRun& operator=(const TInsertRun&) = delete;
  // Every row is in: the changes are applied, and what that raises goes on.
  void Finish() {
    TSDBTemporaryTableData* run = run_;
    run_ = nullptr;
    if (run != nullptr) run->EndInsertRun(SessionIDOf(&cursor_));
  }

 private:
  TSDBLocalCursor& cursor_;
  TSDBTemporaryTableData* run_ = nullptr;
};

// Hands records to a result table's cursor as the dataset's Append and Post would: a new
// record initialised by the cursor, its columns set in it, then posted.  The dataset sees none
// of it (it reads its rows afresh afterwards).  A temporary table's index changes are applied
// once the rows are all posted (an insert run), not after each: nothing reads the result
// before Finish.
class TRecordPoster {
 public:
  explicit TRecordPoster(TSDBLocalCursor& cursor)
      : cursor_(cursor), run_(cursor), held_(cursor.RecordBuffer),
        record_(cursor.AllocRecordBuffer()) {}
  // The record is made in `room`, kept by the caller from run to run: cleared as a new
  // buffer is, made anew only when the cursor's record size is another.
  TRecordPoster(TSDBLocalCursor& cursor, MemBlock& room)
      : cursor_(cursor), run_(cursor), held_(cursor.RecordBuffer), record_(Cleared(cursor, room)),
        room_(&room) {}
  ~TRecordPoster() {
    cursor_.RecordBuffer = held_;
    if (room_ == nullptr) {
      cursor_.FreeRecordBuffer(record_);
    } else if (cursor_.TableData != nullptr) {
      cursor_.TableData->ReleaseRecordBuffer(record_);
    }
  }
  // Every row posted: the changes are applied, and what that raises goes on.
  void Finish() { run_.Finish(); }
  TRecordPoster(const TRecordPoster&) = delete;
  TRecordPoster& operator=(const TRecordPoster&) = delete;

  // The new record, initialised, for the columns to be set in.
  uint8_t* Begin() {
    cursor_.InitRecord(record_, true);
    TSDBRecordID none;
    none.PageNo = -1;
    none.RecordNo = 0xFFFF;
    std::memcpy(record_ + cursor_.RecordIDOffset, &none, sizeof none);
    return record_;
  }
  void Post() {
    cursor_.RecordBuffer = record_;
    cursor_.Post(true);
    cursor_.RecordBuffer = held_;
    RaiseIfEngineError(cursor_.Status(), cursor_.ErrorText());
    posted_ = true;
  }
  bool Posted() const { return posted_; }

 private:
  static uint8_t* Cleared(const TSDBLocalCursor& cursor, MemBlock& room) {
    const int32_t size = cursor.RecordBufferSize;
    if (room.data() == nullptr || room.size() != size)
      room = MemBlock(size, true);
    else
      std::memset(room.data(), 0, static_cast<size_t>(size));
    return room.data();
  }

  TSDBLocalCursor& cursor_;
  TInsertRun run_;
  uint8_t* const held_;
  uint8_t* record_;
  MemBlock* const room_ = nullptr;  // the caller's, when the record is made there
  bool posted_ = false;
};

// Follows the records written to a result table and tells whether each came, by the order of
// the index a sort over `names` would make there, after the one before it or tied with it:
// the index's keys made and compared as its insert compares a new key with the last one
// (texts cut to the key's prefix, a tie on a filled prefix settled by the whole values).
// A table whose records all did lists them by that index in the order they were written,
// as an index orders equal keys by record, and records are numbered as written.
class TSortedRowCheck final : public TSDBKeyRecordReader {
 public:
  // Err:: of the index definition (a name that is no column) where no such index can be.
  TSortedRowCheck(TSDBLocalCursor& cursor, const std::vector<std::string>& names,
                  const std::vector<std::string>& directions,
                  const std::vector<std::string>& cases)
      : session_id_(SessionIDOf(&cursor)), record_size_(cursor.RecordBufferSize) {
    if (cursor.TableData == nullptr || cursor.TableData->GetFieldManager() == nullptr)
      SdbRaise(Err::kNilPointerOccured);
    TSDBIndexDef def;
    def.SetColumns(names, directions, cases);
    keys_.Init(def, cursor.TableData->GetFieldManager()->FieldDefs, this);
    key_ = keys_.AllocKey();
    last_key_ = keys_.AllocKey();
    last_record_ = MemBlock(record_size_, true);
  }

  // `record`, written after the records given before, keeps the order; false when it comes
  // before the last one (or cannot be compared with it).
  bool Add(const uint8_t* record) {
    std::memset(key_.data(), 0, static_cast<size_t>(keys_.KeySize));
    keys_.MakeKey(record, key_.data());
    if (any_) {
      static constexpr uint8_t kLastRecord[8] = {};  // any id: it is the last record's
      if (keys_.CompareKeys(key_.data(), last_key_.data(), true, session_id_, nullptr,
                            kLastRecord) < 0)
        return false;
    }
    any_ = true;
    std::swap(key_, last_key_);
    std::memcpy(last_record_.data(), record, static_cast<size_t>(record_size_));
    return true;
  }

  // TSDBKeyRecordReader: the only record compared by its id is the last one.
  int32_t GetRecordSize() const override { return record_size_; }
  bool ReadRecord(int32_t, const uint8_t*, uint8_t* buffer) override {
    std::memcpy(buffer, last_record_.data(), static_cast<size_t>(record_size_));
    return true;
  }

 private:
  TSDBRecordKeyRef keys_;
  const int32_t session_id_;
  const int32_t record_size_;
  MemBlock key_, last_key_, last_record_;
  bool any_ = false;
};

}  // namespace

bool TSDBAO::FillByRecordCopy() {
  // Only the rows of one base table passed on as they are: no condition, window or DISTINCT
  // here, no computed column, and a temporary result (an INTO target is written through its
  // dataset, whose checks and events it may need).  A grouping's rows are its groups, not
  // the table's records, even where it shows only plain columns: grouped in memory it leaves
  // the table's cursor where it was, and the copy would give that one record for every group.
  if (!post_rows_directly.load(std::memory_order_relaxed) || !left_ || right_ || is_group_by_ ||
      !left_->is_base_table_ || condition_ || distinct_ || top_row_count_ >= 0 ||
      top_first_row_ > 0 || !into_.TableName.empty())
    return false;
  TSDBAO& input = *left_;
  TSDBTable& source = *input.working_table_;
  TSDBTable& table = *working_table_;
  TSDBLocalCursor* from = source.Cursor();
  TSDBLocalCursor* to = table.Cursor();
  if (from == nullptr || to == nullptr || !from->TableFieldDefs || !to->TableFieldDefs ||
      from->RecordBuffer == nullptr)
    return false;
  const TSDBFieldDefs& from_defs = *from->TableFieldDefs;
  const TSDBFieldDefs& to_defs = *to->TableFieldDefs;
  std::vector<TColumnCopy>& plan = copy_plan_;
  plan.clear();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (columns_[i] < 0) continue;
    const TSDBFieldLink& field = fields_[i];
    if (field.IsExpression || field.SourceAO != &input || field.SourceDataSet != nullptr ||
        field.SourceFieldNo < 0 || field.SourceFieldNo >= input.FieldCount())
      return false;
    const TSDBFieldLink& base = input.Field(field.SourceFieldNo);
    if (base.IsExpression || base.SourceDataSet != &source || base.SourceFieldNo < 0 ||
        base.SourceFieldNo >= from_defs.GetCount() || columns_[i] >= to_defs.GetCount())
      return false;
    const TSDBFieldDef& a = *from_defs.GetItem(base.SourceFieldNo);
    const TSDBFieldDef& b = *to_defs.GetItem(columns_[i]);
    // The same stored form on both sides: the value's bytes are the column's bytes.
    if (a.BaseType != b.BaseType || a.DataSize != b.DataSize || IsBlobBaseType(a.BaseType))
      return false;
    plan.push_back({base.SourceFieldNo, columns_[i], a.BufferOffset, b.BufferOffset, a.DataSize,
                    IsStringType(a.BaseType) && a.DataSize <= 1, 0});
  }
  if (plan.empty()) return false;
  // A row set aside by the one pass: the plan's null flags, then the columns' bytes.
  size_t packed_size = (plan.size() + 7) / 8;
  for (TColumnCopy& column : plan) {
    column.packed_offset = static_cast<int32_t>(packed_size);
    packed_size += static_cast<size_t>(column.size);
  }

  // Each record goes to the result's cursor as the dataset's Append and Post would hand it
  // over: a new record initialised by the cursor, then the columns' bytes and null flags.
  TRecordPoster poster(*to, copy_record_);
  // A row as the walk reads it: the source's record.
  auto insert = [&](const uint8_t* row) {
    uint8_t* record = poster.Begin();
    for (const TColumnCopy& column : plan) {
      const bool null = GetFieldNullFlag(row, column.from_no) || column.empty_text_is_null;
      if (!null)
        std::memcpy(record + column.to_offset, row + column.from_offset,
                    static_cast<size_t>(column.size));
      SetFieldNullFlag(record, column.to_no, null);
    }
    poster.Post();
  };
  // A row as the one pass set it aside (CopyInOnePass).
  auto insert_packed = [&](const uint8_t* row) {
    uint8_t* record = poster.Begin();
    int32_t k = 0;
    for (const TColumnCopy& column : plan) {
      const bool null = (row[k / 8] >> (k % 8) & 1) != 0 || column.empty_text_is_null;
      if (!null)
        std::memcpy(record + column.to_offset, row + column.packed_offset,
                    static_cast<size_t>(column.size));
      SetFieldNullFlag(record, column.to_no, null);
      ++k;
    }
    poster.Post();
  };
  // A large pass's rows are not held on to between runs: only the first block stays.
  struct TrimRows {
    std::vector<std::vector<uint8_t>>& blocks;
    ~TrimRows() {
      if (blocks.size() > 1) blocks.resize(1);
    }
  } trim{copy_rows_};
  record_copied_fills.fetch_add(1, std::memory_order_relaxed);
  if (!CopyInOnePass(source, plan, packed_size, copy_rows_, insert_packed)) {
    for (Reset(); !IsEof(); Advance()) {
      const uint8_t* row = source.CurrentRecordBuffer();
      if (row == nullptr) SdbRaise(Err::kCannotRetrieveRecord);
      insert(row);
    }
  }
  poster.Finish();
  // The result's dataset saw none of it: it reads its rows afresh.
  if (poster.Posted()) table.First();
  return true;
}

void TSDBAO::SetPostRowsDirectly(bool on) {
  post_rows_directly.store(on, std::memory_order_relaxed);
}

int64_t TSDBAO::DirectlyPostedFills() {
  return directly_posted_fills.load(std::memory_order_relaxed);
}

int64_t TSDBAO::RecordCopiedFills() {
  return record_copied_fills.load(std::memory_order_relaxed);
}

void TSDBAO::SetKeepFillOrder(bool on) { keep_fill_order.store(on, std::memory_order_relaxed); }

int64_t TSDBAO::FillOrderKept() { return fill_order_kept.load(std::memory_order_relaxed); }

std::vector<TSDBAO::TInputColumn> TSDBAO::InputColumnPlan() {
  std::vector<TInputColumn> plan(fields_.size());
  if (!left_ || !right_ || !RowsPairInputRows()) return {};
  TSDBLocalCursor* to = working_table_->Cursor();
  if (to == nullptr || !to->TableFieldDefs) return {};
  const TSDBFieldDefs& to_defs = *to->TableFieldDefs;
  bool any = false;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TSDBFieldLink& field = fields_[i];
    if (columns_[i] < 0 || columns_[i] >= to_defs.GetCount() || field.IsExpression ||
        field.SourceDataSet != nullptr)
      continue;
    const bool right = field.SourceAO == right_.get();
    if (!right && field.SourceAO != left_.get()) continue;
    TSDBAO& input = *field.SourceAO;
    // Only a base table's own columns: its dataset's current record holds them as stored.
    if (!input.is_base_table_ || field.SourceFieldNo < 0 ||
        field.SourceFieldNo >= input.FieldCount())
      continue;
    const TSDBFieldLink& base = input.Field(field.SourceFieldNo);
    TSDBTable* source = input.working_table_.get();
    TSDBLocalCursor* from = source != nullptr ? source->Cursor() : nullptr;
    if (base.IsExpression || base.SourceDataSet != source || from == nullptr ||
        !from->TableFieldDefs || base.SourceFieldNo < 0 ||
        base.SourceFieldNo >= from->TableFieldDefs->GetCount())
      continue;
    const TSDBFieldDef& a = *from->TableFieldDefs->GetItem(base.SourceFieldNo);
    const TSDBFieldDef& b = *to_defs.GetItem(columns_[i]);
    // The same stored form on both sides: the value's bytes are the column's bytes.
    if (a.BaseType != b.BaseType || a.DataSize != b.DataSize || a.DataSize <= 0 ||
        IsBlobBaseType(a.BaseType))
      continue;
    plan[i] = {right,          base.SourceFieldNo, a.BufferOffset,
               b.BufferOffset, a.DataSize,         IsStringType(a.BaseType) && a.DataSize <= 1};
    any = true;
  }
  if (!any) return {};
  input_column_fills.fetch_add(1, std::memory_order_relaxed);
  return plan;
}

int64_t TSDBAO::InputColumnFills() { return input_column_fills.load(std::memory_order_relaxed); }

bool TSDBAO::CanPostDirectly() {
  if (!post_rows_directly.load(std::memory_order_relaxed)) return false;
  // A temporary result without DISTINCT (its rows are checked against the unique index
  // through the dataset) and without large values (written through the field's stream).
  if (distinct_ || !into_.TableName.empty()) return false;
  TSDBTable& table = *working_table_;
  TSDBLocalCursor* to = table.Cursor();
  if (to == nullptr || !to->TableFieldDefs) return false;
  const TSDBFieldDefs& defs = *to->TableFieldDefs;
  for (int32_t column : columns_) {
    if (column < 0) continue;
    if (column >= defs.GetCount() || IsBlobBaseType(defs.GetItem(column)->BaseType)) return false;
  }
  return true;
}

std::string TSDBAO::DistinctShape(const std::vector<std::string>& columns) {
  std::string shape = "distinct;";
  for (const std::string& name : columns) shape += std::to_string(name.size()) + ':' + name + ';';
  return shape;
}

std::string TSDBAO::SortShape() const {
  std::vector<std::string> names, directions, cases;
  SortListsForTable(names, directions, cases);
  std::string shape = "sort;";
  for (size_t i = 0; i < names.size(); ++i) {
    shape += std::to_string(names[i].size()) + ':' + names[i] + ',';
    shape += directions[i] + ',' + cases[i] + ';';
  }
  return shape;
}

void TSDBAO::FillResultTable() {
  TSDBTable& table = *working_table_;
  rows_in_sort_order_ = false;
  if (FillByRecordCopy()) return;
  // The distinct columns' values of the last row written and of this row: each slot keeps
  // its column's buffer from row to row, and the two trade places after the comparison.
  std::vector<std::unique_ptr<TSDBVariant>> previous, current;
  for (size_t i = 0; i < distinct_positions_.size(); ++i) {
    previous.push_back(std::make_unique<TSDBVariant>());
    current.push_back(std::make_unique<TSDBVariant>());
  }
  TSDBVariant value;
  int64_t row = 0, written = 0;
  // Each row set straight into the result's record and posted through its cursor, without
  // the dataset's Append and Post around it (the same record bytes, in the same order).
  std::optional<TRecordPoster> poster;
  // One value per column, kept from row to row: each keeps its buffer for the column's next
  // value of the same size (a shared one would trade buffers between columns every row).
  std::unique_ptr<TSDBVariant[]> column_values;
  // The columns a join passes on from its inputs' tables as they stand: their bytes go from
  // the input's current record into the result's record (see InputColumnPlan).
  std::vector<TInputColumn> input_columns;
  if (CanPostDirectly()) {
    poster.emplace(*table.Cursor());
    column_values = std::make_unique<TSDBVariant[]>(fields_.size());
    directly_posted_fills.fetch_add(1, std::memory_order_relaxed);
    if (!is_group_by_) input_columns = InputColumnPlan();
  }
  // Rows expected in the sort's order are checked as they go; the first out of order ends
  // the check, and the sort index is made once the table is filled, as always.
  std::optional<TSortedRowCheck> order;
  if (ordered_fill_ && poster) {
    std::vector<std::string> names, directions, cases;
    SortListsForTable(names, directions, cases);
    try {
      order.emplace(*table.Cursor(), names, directions, cases);
    } catch (const ESDBException&) {
      order.reset();
    }
  }
  // The fields with a column in the result, found once: a join carries every field of both
  // its inputs, of which a select list may keep only a few.
  std::vector<size_t> kept;
  kept.reserve(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i)
    if (columns_[i] >= 0) kept.push_back(i);
  // A distinct column's value of the row is read once, for the comparison, and set into the
  // result's record from there (a union's every column is one, each read through its side).
  std::vector<int32_t> read_for_distinct(fields_.size(), -1);
  if (distinct_)
    for (size_t k = distinct_positions_.size(); k-- > 0;) {
      const int32_t position = distinct_positions_[k];
      if (position >= 0 && static_cast<size_t>(position) < fields_.size())
        read_for_distinct[static_cast<size_t>(position)] = static_cast<int32_t>(k);
    }
  // The type each such column is stored as, looked up once for the fill: a value read of
  // that type is set into the record as it stands (none known: it is always copied).
  std::vector<std::optional<TSDBBaseFieldType>> stored_type(fields_.size());
  if (const TSDBLocalCursor* cursor = table.Cursor(); distinct_ && cursor != nullptr) {
    const TSDBFieldDefs* defs = cursor->TableFieldDefs.get();
    for (const size_t i : kept)
      if (read_for_distinct[i] >= 0 && defs != nullptr && columns_[i] < defs->GetCount())
        stored_type[i] = defs->GetItem(columns_[i])->BaseType;
  }
  // Rows checked against the unique index through the dataset go in one insert run too: most
  // come in the index's order, each after the last leaf's last entry.
  std::optional<TInsertRun> distinct_run;
  if (distinct_ && !poster && table.Cursor() != nullptr) distinct_run.emplace(*table.Cursor());
  for (Reset(); !IsEof(); Advance()) {
    ++row;
    if (top_row_count_ >= 0 && written >= top_row_count_) break;
    if (top_first_row_ > 0 && row < top_first_row_) continue;
    if (condition_ && !condition_->GetAsBoolean()) continue;
    if (distinct_) {
      bool same = written > 0;
      for (size_t k = 0; k < distinct_positions_.size(); ++k) {
        GetFieldValue(*current[k], distinct_positions_[k], true);
        if (current[k]->IsReference() != 0) {
          // A value lent from a buffer the next row overwrites: the slot keeps its own copy.
          auto own = std::make_unique<TSDBVariant>();
          own->Assign(*current[k], true);
          current[k] = std::move(own);
        }
        if (same && previous[k]->Compare(*current[k], false, false, false) != kCompareEqual)
          same = false;
        previous[k].swap(current[k]);
      }
      if (same) continue;
    }
    if (poster) {
      TSDBLocalCursor& cursor = *table.Cursor();
      uint8_t* record = poster->Begin();
      // Each input's current record, read once per row (null: its fields are NULL here).
      const uint8_t* input_rows[2] = {nullptr, nullptr};
      bool input_read[2] = {false, false};
      for (const size_t i : kept) {
        if (!input_columns.empty() && input_columns[i].size > 0) {
          const TInputColumn& column = input_columns[i];
          const int side = column.right ? 1 : 0;
          if (!input_read[side]) {
            input_read[side] = true;
            TSDBAO& input = column.right ? *right_ : *left_;
            TSDBTable& source = *input.working_table_;
            // As GetFieldValue reads them: the NULL side of an outer join's row, and an
            // empty input, give NULL.
            const bool none =
                (column.right ? right_null_ : left_null_) || (source.Bof() && source.Eof());
            input_rows[side] = none ? nullptr : source.CurrentRecordBuffer();
            if (!none && input_rows[side] == nullptr) SdbRaise(Err::kCannotRetrieveRecord);
          }
          const uint8_t* row = input_rows[side];
          const bool null =
              row == nullptr || GetFieldNullFlag(row, column.from_no) || column.empty_text_is_null;
          if (!null)
            std::memcpy(record + column.to_offset, row + column.from_offset,
                        static_cast<size_t>(column.size));
          SetFieldNullFlag(record, columns_[i], null);
          continue;
        }
        // A grouping's cells and totals go into the record as bytes where they can
        // (CanPostDirectly checked the column against the definitions).
        if (is_group_by_ &&
            WriteFieldBytes(static_cast<int32_t>(i), *cursor.TableFieldDefs->GetItem(columns_[i]),
                            columns_[i], record))
          continue;
        TSDBVariant& column_value = column_values[i];
        GetFieldValue(column_value, static_cast<int32_t>(i), true);
        cursor.SetFieldValue(column_value, columns_[i], true, record);
      }
      poster->Post();
      ++written;
      if (order) {
        bool kept = false;
        try {
          kept = order->Add(record);
        } catch (const ESDBException&) {
          // Not comparable here: the index made afterwards meets it as it always did.
        }
        if (!kept) order.reset();
      }
      continue;
    }
    table.Append();
    for (const size_t i : kept) {
      if (read_for_distinct[i] >= 0) {
        // The distinct slot is compared with the next row: it is set as it stands where the
        // setting converts nothing (NULL, or already of the column's type), else copied and
        // the copy converted.
        TSDBVariant& read = *previous[static_cast<size_t>(read_for_distinct[i])];
        if (read.IsNull() || stored_type[i] == read.Type()) {
          table.SetFieldValue(read, columns_[i], true);
          continue;
        }
        value.Assign(read, true);
      } else {
        GetFieldValue(value, static_cast<int32_t>(i), true);
      }
      table.SetFieldValue(value, columns_[i], true);
    }
    if (distinct_ && !table.CheckRecordConstraints(true)) {
      table.Cancel();
      continue;
    }
    table.Post();
    ++written;
  }
  top_row_count_ = -1;
  if (poster) poster->Finish();
  if (distinct_run) distinct_run->Finish();
  rows_in_sort_order_ = order.has_value();
  // The result's dataset saw none of the rows posted directly: it reads them afresh.
  if (poster && poster->Posted()) table.First();
}

void TSDBAO::FinishResultTable() {
  TSDBTable& table = *working_table_;
  const bool sort_pending =
      !sort_names_.empty() && !distinct_ && table.Cursor()->IndexName.empty();
  if (!sort_pending) rows_in_sort_order_ = false;
  if (sort_pending && rows_in_sort_order_) {
    // Read in the order written, the table lists its rows as the sort index would.
    fill_order_kept.fetch_add(1, std::memory_order_relaxed);
  } else if (sort_pending) {
    std::vector<std::string> names, directions, cases;
    SortListsForTable(names, directions, cases);
    // The index this sort finds or makes is the one the table's shape names (a kept table
    // still holds it, emptied); on any other table it ends the table's reuse.
    if (!indexed_shape_) shape_.clear();
    table.SetIndexName(table.GetIndexNameForFields(names, directions, cases));
  }
  if (!rename_from_.empty()) {
    // The result shows the visible fields in select-list order under their display names;
    // a list that shows every column as it is needs no projection.
    bool same = rename_from_.size() == static_cast<size_t>(table.AdvFieldDefs().Count());
    for (size_t i = 0; same && i < rename_from_.size(); ++i)
      same = rename_from_[i] == rename_to_[i] &&
             rename_from_[i] == table.AdvFieldDefs().GetItem(static_cast<int32_t>(i))->Name;
    if (!same) {
      projected_ = true;
      table.ProjectFields(rename_from_, rename_to_);
    }
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    TSDBFieldLink& field = fields_[i];
    field.SourceAO = nullptr;
    field.Expression.reset();
    field.IsExpression = false;
    field.SourceDataSet = columns_[i] >= 0 ? &table : nullptr;
    field.SourceFieldNo = columns_[i];
  }
  materialized_ = true;
  if (keep_for_rerun_ && left_) {
    DropFailure([&] { left_->ReleaseForRerun(); });
    rerun_left_ = std::move(left_);
    if (right_) {
      DropFailure([&] { right_->ReleaseForRerun(); });
      rerun_right_ = std::move(right_);
    }
  }
  left_.reset();
  right_.reset();
}

}  // namespace sdb
