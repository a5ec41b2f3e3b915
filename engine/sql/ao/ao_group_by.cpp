#include "engine/sql/ao/ao_group_by.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/ascii_sort_key.h"
#include "engine/platform/codepage.h"
#include "engine/sql/ao/ao_join.h"
#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/core/value_conversion.h"

namespace sdb {

namespace {

// NULL first and equal to NULL; texts with their case.
bool Less(const TSDBVariant& a, const TSDBVariant& b) {
  return a.Compare(b, false, false, false) == kCompareLess;
}

using BT = TSDBBaseFieldType;
using AT = TSDBAdvancedFieldType;

std::atomic<bool> group_joined_rows{true};
std::atomic<int64_t> joined_row_groupings{0};
std::atomic<bool> group_table_rows{true};
std::atomic<int64_t> hashed_groupings{0};
std::atomic<int64_t> table_row_groupings{0};
std::atomic<int64_t> keyed_groupings{0};
std::atomic<int64_t> folded_group_aggregates{0};
std::atomic<int64_t> gathered_groupings{0};
std::atomic<bool> group_table_as_read{true};
std::atomic<int64_t> groupings_as_read{0};
std::atomic<int64_t> fields_written_as_bytes{0};

// The bytes a value of a number type the folds read takes; 0 for any other type.
int32_t FoldedWidth(BT type) {
  switch (type) {
    case BT::kShortInt:
    case BT::kByte: return 1;
    case BT::kSmallInt:
    case BT::kWord: return 2;
    case BT::kInteger:
    case BT::kCardinal:
    case BT::kSingle: return 4;
    case BT::kLargeInt:
    case BT::kFloat:
    case BT::kCurrency: return 8;
    default: return 0;
  }
}

// The physical field number of the base table `table` that field `field_no` of `op` reads
// through plain links, or -1 (a computed field, another input, a field of another table).
int32_t PlainTableField(TSDBAO* op, int32_t field_no, const TSDBAO& table) {
  while (op != nullptr && field_no >= 0 && field_no < op->FieldCount()) {
    const TSDBFieldLink& link = op->Field(field_no);
    if (link.IsExpression) return -1;
    if (op == &table)
      return link.SourceDataSet == table.WorkingTable() ? link.SourceFieldNo : -1;
    if (link.SourceDataSet != nullptr || link.SourceAO == op) return -1;
    op = link.SourceAO;
    field_no = link.SourceFieldNo;
  }
  return -1;
}

// A group key's hash, one key part at a time (a NULL part as no bytes at all).
constexpr uint64_t kKeyHashSeed = 0x84222325CBF29CE4ull;
uint64_t MixKeyPart(uint64_t hash, const uint8_t* data, size_t size, bool null) {
  const uint64_t part =
      null ? 0x9AE16A3B2F90404Full
           : std::hash<std::string_view>()(
                 std::string_view(reinterpret_cast<const char*>(data), size));
  hash = (hash ^ part) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

// Sets of rows whose keys hold the same bytes, numbered as they first come: an open hash
// table of their numbers that doubles when half full.
class TKeySets {
 public:
  // The number of the set whose key hashes to `hash` and for which `same(set)` holds; a new
  // set's (the count before) when none does, or UINT32_MAX when no more can be numbered.
  template <typename Same>
  uint32_t Find(uint64_t hash, const Same& same) {
    size_t at = static_cast<size_t>(hash) & (capacity_ - 1);
    for (; table_[at] != UINT32_MAX; at = (at + 1) & (capacity_ - 1)) {
      const uint32_t candidate = table_[at];
      if (hashes_[candidate] == hash && same(candidate)) return candidate;
    }
    if (hashes_.size() >= UINT32_MAX - 1) return UINT32_MAX;
    const auto set = static_cast<uint32_t>(hashes_.size());
    hashes_.push_back(hash);
    table_[at] = set;
    if (hashes_.size() * 2 > capacity_) {
      // Twice the room, every set placed again.
      capacity_ *= 2;
      table_.assign(capacity_, UINT32_MAX);
      for (uint32_t s = 0; s < hashes_.size(); ++s) {
        size_t to = static_cast<size_t>(hashes_[s]) & (capacity_ - 1);
        while (table_[to] != UINT32_MAX) to = (to + 1) & (capacity_ - 1);
        table_[to] = s;
      }
    }
    return set;
  }
  size_t Count() const { return hashes_.size(); }

 private:
  size_t capacity_ = 1024;
  std::vector<uint32_t> table_ = std::vector<uint32_t>(1024, UINT32_MAX);
  std::vector<uint64_t> hashes_;
};

}  // namespace

// One aggregate added up from stored bytes: over a table's records (a table fold) or over a
// group's rows in memory.  SUM and AVG of an integer column add up in 64 bits with the
// overflow check of a LARGEINT total; of a SINGLE, FLOAT or CURRENCY column as the typed
// addition does (the two values widened, added, the result checked and rounded back to the
// column's type).  Everything else takes the typed value and the node's own Accumulate.
struct TSDBAOGroupBy::Fold {
  enum class Kind { kCountAll, kCount, kInteger, kReal, kValue };
  using State = FoldState;
  TSDBExprNodeAggregated* node = nullptr;
  Kind kind = Kind::kValue;
  int32_t field = -1;  // physical field number; -1 for COUNT(*)
  int32_t slot = -1;   // over rows in memory: the row place read; -1 for COUNT(*)
  BT type = BT::kUnknown;
  int32_t offset = 0;
  int32_t size = 0;
  State state;
  TSDBVariant value;
  TSDBVariant total;

  static void CountOne(State& s) {
    if (s.count == INT32_MAX) throw EIntOverflow();
    ++s.count;
  }

  int64_t IntegerAt(const uint8_t* data) const {
    switch (type) {
      case BT::kShortInt: return Read<int8_t>(data);
      case BT::kSmallInt: return Read<int16_t>(data);
      case BT::kInteger: return Read<int32_t>(data);
      case BT::kByte: return Read<uint8_t>(data);
      case BT::kWord: return Read<uint16_t>(data);
      case BT::kCardinal: return Read<uint32_t>(data);
      default: return Read<int64_t>(data);
    }
  }

  long double RealAt(const uint8_t* data) const {
    return type == BT::kSingle ? static_cast<long double>(Read<float>(data))
                               : static_cast<long double>(Read<double>(data));
  }

  void AddReal(State& s, long double v) const {
    if (!s.any) {
      s.real = static_cast<double>(v);  // a float or a double: exact
      s.any = true;
      return;
    }
    const long double r = static_cast<long double>(s.real) + v;
    if (std::isnan(r)) throw EInvalidOp();
    const long double max = type == BT::kSingle ? static_cast<long double>(FLT_MAX)
                                                : static_cast<long double>(DBL_MAX);
    if (!(std::fabs(r) <= max)) throw EOverflow();
    s.real = type == BT::kSingle ? static_cast<double>(static_cast<float>(r))
                                 : static_cast<double>(r);
  }

  void Add(const uint8_t* record) {
    if (kind == Kind::kCountAll) {
      CountOne(state);
      return;
    }
    AddValue(state, record + offset, GetFieldNullFlag(record, field));
  }

  // One value of the column (`data` its bytes unless `null`) added to `s`; COUNT(*) counts
  // every call.
  void AddValue(State& s, const uint8_t* data, bool null) {
    switch (kind) {
      case Kind::kCountAll:
        CountOne(s);
        return;
      case Kind::kCount:
        if (!null) CountOne(s);
        return;
      case Kind::kInteger:
        if (null) return;
        if (__builtin_add_overflow(s.whole, IntegerAt(data), &s.whole)) throw EIntOverflow();
        s.any = true;
        if (node->OperatorCode == TSDBOperatorCode::kAvg) CountOne(s);
        return;
      case Kind::kReal:
        if (null) return;
        AddReal(s, RealAt(data));
        if (node->OperatorCode == TSDBOperatorCode::kAvg) CountOne(s);
        return;
      default:
        if (null)
          value.Clear(type);
        else
          value.SetData(data, size, type, true);
        node->AccumulateValue(value);
        return;
    }
  }

  // The node's state as the typed accumulation of the same values would have left it.  The
  // total is set in `total`, which keeps its buffer from one group to the next.
  void Finish(const State& s) {
    if (kind == Kind::kValue) return;
    if (!s.any || (kind != Kind::kInteger && kind != Kind::kReal)) {
      const TSDBVariant none;
      node->SetFolded(none, s.count);
      return;
    }
    if (kind == Kind::kInteger)
      total.SetAsLargeInt(s.whole);
    else if (type == BT::kSingle)
      total.SetAsSingle(static_cast<float>(s.real));
    else if (type == BT::kCurrency)
      total.SetAsCurrency(s.real);
    else
      total.SetAsDouble(s.real);
    node->SetFolded(total, s.count);
  }
  void Finish() { Finish(state); }

 private:
  template <typename T>
  static T Read(const uint8_t* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
};


TSDBAOGroupBy::TSDBAOGroupBy(std::unique_ptr<TSDBAO> input, const TSDBFields* group_fields,
                             const std::vector<TSDBSelectListItem>* select_items,
                             int32_t highest_index)
    : TSDBAO(std::move(input), nullptr, "", "") {
  whole_input_ = group_fields == nullptr || group_fields->Count() == 0;
  is_group_by_ = true;
  materialized_ = false;
  TSDBAO& source = *left_;
  for (int32_t i = 0; i < source.FieldCount(); ++i)
    fields_.push_back(MirrorField(source, i, source.Field(i).Name));
  if (whole_input_) return;
  for (int32_t i = 0; i < group_fields->Count(); ++i) {
    const TSDBSelectListItem& item = group_fields->Items(i);
    int32_t found = FindFields(item.ColumnName, item.TableName, true, &group_positions_, false);
    if (found == 0 && select_items != nullptr) {
      // A GROUP BY item may name a select-list alias: a plain item, or a computed one without
      // an aggregate that an operator below has made into a field.
      const int32_t last =
          std::min(highest_index, static_cast<int32_t>(select_items->size()) - 1);
      for (int32_t s = 0; s <= last; ++s) {
        const TSDBSelectListItem& named = (*select_items)[static_cast<size_t>(s)];
        if (named.Alias.empty() || !SameName(named.Alias, item.ColumnName)) continue;
        const bool usable = !named.IsExpression ||
                            (named.Expression && !named.Expression->IsAggregated());
        if (usable && !named.ColumnName.empty())
          found = FindFields(named.ColumnName, named.TableName, true, &group_positions_, false);
        break;
      }
    }
    if (found == 0)
      SdbRaiseFmt(Err::kGroupByFieldInvalid,
                  "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, "
                  "FieldExists = %d",
                  {item.TableName, item.ColumnName, i, found});
  }
  std::string names;
  for (int32_t position : group_positions_)
    names += (names.empty() ? "" : ";") + fields_[static_cast<size_t>(position)].Name;
  source.SetSortOrder(names, "", "");
}

bool TSDBAOGroupBy::RowsExpectedInSortOrder() const {
  if (whole_input_ || sort_names_.empty() || sort_names_.size() > group_positions_.size())
    return false;
  for (size_t k = 0; k < sort_names_.size(); ++k) {
    if (sort_directions_[k] != "ASC" || sort_cases_[k] != "CASE" ||
        !SameName(sort_names_[k], fields_[static_cast<size_t>(group_positions_[k])].Name))
      return false;
  }
  return true;
}

TSDBAOGroupBy::~TSDBAOGroupBy() {
  CountWrittenAsBytes();
  GiveBackRowBuffers();
}

int64_t TSDBAOGroupBy::FieldsWrittenAsBytes() {
  return fields_written_as_bytes.load(std::memory_order_relaxed);
}

void TSDBAOGroupBy::CountWrittenAsBytes() noexcept {
  fields_written_as_bytes.fetch_add(written_as_bytes_, std::memory_order_relaxed);
  written_as_bytes_ = 0;
}

void TSDBAOGroupBy::BuildResultFields(std::vector<TSDBSelectListItem>* items,
                                      int32_t highest_index, bool distinct) {
  TSDBAO::BuildResultFields(items, highest_index, false);
  if (items == nullptr || highest_index < 0) return;
  const int32_t last = std::min(highest_index, static_cast<int32_t>(items->size()) - 1);
  for (int32_t index = 0; index <= last; ++index) {
    const TSDBSelectListItem& item = (*items)[static_cast<size_t>(index)];
    if (item.IsExpression || item.IsStar) continue;
    std::vector<int32_t> found;
    // A plain item names the input's column (h_id AS qty beside SUM(qty) AS h_id).
    const bool before = ReadInputColumnsFirst(true);
    TScopeExit restore([this, before] { ReadInputColumnsFirst(before); });
    if (FindFields(item.ColumnName, item.TableName, false, &found, false) == 0)
      SdbRaiseFmt(Err::kGroupSelectFieldNotFound, "Cannot find field %s in table %s",
                  {item.ColumnName, item.TableName});
    for (int32_t position : found) {
      if (std::find(group_positions_.begin(), group_positions_.end(), position) !=
          group_positions_.end())
        continue;
      SdbRaiseFmt(Err::kFieldNotGrouped,
                  "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
                  "FieldNo = %d, Found field name = '%s'",
                  {item.TableName, item.ColumnName, position, GetFieldName(position, false)});
    }
  }
  for (int32_t index = 0; index <= last; ++index) {
    TSDBSelectListItem& item = (*items)[static_cast<size_t>(index)];
    if (item.IsExpression && !item.Expression && !item.ColumnName.empty())
      item.IsExpression = false;
  }
}

// --- Stream ----------------------------------------------------------------------------------

void TSDBAOGroupBy::CollectGroupAggregates() {
  aggregates_.clear();
  std::vector<TSDBExprNode*> nodes;
  if (condition_) CollectAggregates(condition_->Root.get(), nodes);
  for (const TSDBFieldLink& field : fields_)
    if (field.IsAggregate && field.Expression) CollectAggregates(field.Expression->Root.get(), nodes);
  for (TSDBExprNode* node : nodes) {
    Aggregate aggregate;
    aggregate.node = node;
    const auto* aggregated = static_cast<const TSDBExprNodeAggregated*>(node);
    aggregate.distinct = aggregated->Distinct && node->OperandCount() > 0;
    aggregates_.push_back(std::move(aggregate));
  }
}

bool TSDBAOGroupBy::FoldWholeTable() {
  TSDBAO& input = *left_;
  TSDBTable* table = input.WorkingTable();
  if (!input.IsBaseTable() || input.Condition() != nullptr || table == nullptr ||
      !table->Active())
    return false;
  TSDBLocalCursor* cursor = table->Cursor();
  if (cursor == nullptr || cursor->HasActiveIndex() || cursor->IsRestricted()) return false;
  std::vector<Fold> folds(aggregates_.size());
  for (size_t k = 0; k < aggregates_.size(); ++k) {
    if (aggregates_[k].distinct) return false;
    Fold& fold = folds[k];
    fold.node = static_cast<TSDBExprNodeAggregated*>(aggregates_[k].node);
    if (fold.node->OperatorCode == TSDBOperatorCode::kCountAll) {
      fold.kind = Fold::Kind::kCountAll;
      continue;
    }
    if (fold.node->OperandCount() != 1) return false;
    auto* operand = dynamic_cast<TSDBExprNodeField*>(fold.node->Operand(0));
    if (operand == nullptr || operand->IsOuter || operand->RecordBuffer != nullptr) return false;
    fold.field = PlainTableField(dynamic_cast<TSDBAO*>(operand->AO), operand->FieldNo, input);
    if (fold.field < 0) return false;
  }
  TSDBRecordBatch batch;
  if (!cursor->ReadRecordBatch(batch)) return false;
  // The layout comes with the first page: a field the fold cannot read from a stored record
  // (a large value kept apart, a definition that differs from the cursor's) sends the whole
  // input back to the walk before anything was added.
  const TSDBFieldDefs* stored = batch.Fields;
  const TSDBFieldDefs* visible = cursor->TableFieldDefs.get();
  for (Fold& fold : folds) {
    if (fold.kind == Fold::Kind::kCountAll) continue;
    if (stored == nullptr || visible == nullptr || fold.field >= stored->GetCount() ||
        fold.field >= visible->GetCount())
      return false;
    const TSDBFieldDef& def = *stored->GetItem(fold.field);
    const TSDBFieldDef& shown = *visible->GetItem(fold.field);
    if (def.StoredSize != def.DataSize || def.BaseType != shown.BaseType ||
        def.DataSize != shown.DataSize || IsBlobBaseType(def.BaseType))
      return false;
    fold.type = def.BaseType;
    fold.offset = def.StoredOffset;
    fold.size = def.DataSize;
    const TSDBOperatorCode code = fold.node->OperatorCode;
    const bool sum = code == TSDBOperatorCode::kSum || code == TSDBOperatorCode::kAvg;
    if (code == TSDBOperatorCode::kCount)
      fold.kind = Fold::Kind::kCount;
    else if (sum && IsIntegerBaseType(fold.type))
      fold.kind = Fold::Kind::kInteger;
    else if (sum && (fold.type == BT::kSingle || fold.type == BT::kFloat ||
                     fold.type == BT::kCurrency) &&
             CommonBaseType(fold.type, fold.type, false) == fold.type)
      fold.kind = Fold::Kind::kReal;
  }
  for (;;) {
    for (int32_t i = 0; i < batch.Count; ++i) {
      const uint8_t* record = batch.Record(i);
      for (Fold& fold : folds) fold.Add(record);
    }
    if (batch.Done) break;
    // The table was read this way a page ago under the same lock: it cannot refuse now.
    if (!cursor->ReadRecordBatch(batch)) SdbRaise(Err::kCannotRetrieveRecord);
  }
  for (Fold& fold : folds) fold.Finish();
  return true;
}

void TSDBAOGroupBy::SetGroupJoinedRows(bool on) {
  group_joined_rows.store(on, std::memory_order_relaxed);
}

TSDBAOGroupBy::RowBuffers& TSDBAOGroupBy::SpareRowBuffers() {
  thread_local RowBuffers spare;
  return spare;
}

void TSDBAOGroupBy::GiveBackRowBuffers() noexcept {
  // Kept for the thread's next run up to 16 MB; a larger run's buffers are freed.
  const size_t held = cells_.capacity() * sizeof(Cell) + bytes_.capacity() +
                      order_.capacity() * sizeof(uint32_t);
  RowBuffers& spare = SpareRowBuffers();
  // GatherGroupTotals' buffers serve the next run's layout or gathering (with their sizes, as
  // LayOutInOrder leaves its own: a run of the same size has nothing to clear).
  if (group_cells_.capacity() * sizeof(Cell) + group_bytes_.capacity() <= kKeptRunBufferBytes &&
      group_cells_.capacity() > spare.laid_cells.capacity()) {
    spare.laid_cells.swap(group_cells_);
    spare.laid_bytes.swap(group_bytes_);
  }
  if (held == 0 || held > kKeptRunBufferBytes) return;
  const size_t spare_held = spare.cells.capacity() * sizeof(Cell) + spare.bytes.capacity() +
                            spare.order.capacity() * sizeof(uint32_t);
  if (spare_held >= held) return;
  cells_.clear();
  bytes_.clear();
  order_.clear();
  spare.cells.swap(cells_);
  spare.bytes.swap(bytes_);
  spare.order.swap(order_);
}

int64_t TSDBAOGroupBy::KeyedGroupings() {
  return keyed_groupings.load(std::memory_order_relaxed);
}

int64_t TSDBAOGroupBy::FoldedGroupAggregates() {
  return folded_group_aggregates.load(std::memory_order_relaxed);
}

int64_t TSDBAOGroupBy::GatheredGroupings() {
  return gathered_groupings.load(std::memory_order_relaxed);
}

void TSDBAOGroupBy::SetGroupTableAsRead(bool on) {
  group_table_as_read.store(on, std::memory_order_relaxed);
}

int64_t TSDBAOGroupBy::GroupingsAsRead() {
  return groupings_as_read.load(std::memory_order_relaxed);
}

int64_t TSDBAOGroupBy::JoinedRowGroupings() {
  return joined_row_groupings.load(std::memory_order_relaxed);
}

void TSDBAOGroupBy::SetGroupTableRows(bool on) {
  group_table_rows.store(on, std::memory_order_relaxed);
}

int64_t TSDBAOGroupBy::HashedGroupings() {
  return hashed_groupings.load(std::memory_order_relaxed);
}

int64_t TSDBAOGroupBy::TableRowGroupings() {
  return table_row_groupings.load(std::memory_order_relaxed);
}

bool TSDBAOGroupBy::CanGroupJoinedRows() const {
  if (whole_input_ || top_row_count_ >= 0) return false;
  const TSDBAO* input = left_.get();
  const auto* join = dynamic_cast<const TSDBAOJoin*>(input);
  if (join != nullptr) {
    if (!group_joined_rows.load(std::memory_order_relaxed) || join->Materialized()) return false;
  } else {
    // A base table read as it stands: its own columns, no DISTINCT, no code of the program's
    // run by its moves.
    if (!group_table_rows.load(std::memory_order_relaxed) || !input->IsBaseTable()) return false;
    const TSDBTable* table = input->WorkingTable();
    if (table == nullptr || !table->Active() || table->Cursor() == nullptr ||
        table->Cursor()->FilterCallback != nullptr || table->BeforeScroll ||
        table->AfterScroll || table->OnCalcFields)
      return false;
  }
  if (input->HasDistinct() || !input->IntoTarget().TableName.empty() ||
      input->TopRowCount() >= 0 || input->TopFirstRow() > 0)
    return false;
  for (int32_t i = 0; i < input->FieldCount(); ++i) {
    // Only columns whose values the join's working table would hold as read: no computed
    // column (its table column would convert or cut it), no large value, no byte string.
    const TSDBFieldLink& field = input->Field(i);
    const AT type = field.DataType;
    if (field.IsExpression || field.IsAggregate || IsBlobAdvancedType(type) ||
        type == AT::kBytes || type == AT::kVarBytes || type == AT::kUnknown)
      return false;
  }
  return true;
}

void TSDBAOGroupBy::Open(bool open_as_result, const TSDBOuterReferences& outer) {
  joined_ = CanGroupJoinedRows();
  rows_read_ = false;
  as_read_ = false;
  keyed_ = false;
  if (joined_) left_->KeepStreaming();
  TSDBAO::Open(open_as_result, outer);
}

int64_t TSDBAOGroupBy::RecordCount() {
  if (!joined_) return left_->Count();
  return as_read_ ? rows_as_read_ : static_cast<int64_t>(order_.size());
}

bool TSDBAOGroupBy::PlanTableColumns() {
  TSDBAO& input = *left_;
  TSDBTable& table = *input.WorkingTable();
  TSDBLocalCursor* cursor = table.Cursor();
  if (cursor == nullptr || !cursor->TableFieldDefs) return false;
  const TSDBFieldDefs& defs = *cursor->TableFieldDefs;
  table_columns_.assign(static_cast<size_t>(input.FieldCount()), TableColumn{});
  for (int32_t field : slot_fields_) {
    const TSDBFieldLink& link = input.Field(field);
    if (link.IsExpression || link.SourceDataSet != &table || link.SourceFieldNo < 0 ||
        link.SourceFieldNo >= defs.GetCount())
      return false;
    const TSDBFieldDef& def = *defs.GetItem(link.SourceFieldNo);
    if (IsBlobBaseType(def.BaseType)) return false;
    TableColumn& column = table_columns_[static_cast<size_t>(field)];
    column.table_no = link.SourceFieldNo;
    column.offset = def.BufferOffset;
    column.size = def.DataSize;
    column.type = def.BaseType;
  }
  return true;
}

bool TSDBAOGroupBy::ReadTableInOnePass(const std::function<void(const uint8_t*)>& row) {
  if (!PlanTableColumns()) return false;
  return left_->WorkingTable()->Cursor()->ReadMatchingRecords(
      [&row](const uint8_t* record, const TSDBRecordID&) { row(record); });
}

void TSDBAOGroupBy::ReadJoinedRows() {
  TSDBAO& join = *left_;
  slots_.assign(static_cast<size_t>(join.FieldCount()), -1);
  slot_fields_.clear();
  // The columns the join would have materialised: those something above reads.
  for (int32_t i = 0; i < join.FieldCount(); ++i) {
    if (join.Field(i).Hidden) continue;
    slots_[static_cast<size_t>(i)] = static_cast<int32_t>(slot_fields_.size());
    slot_fields_.push_back(i);
  }
  // The buffers the thread's last run left, when they are larger than this run's own.
  RowBuffers& spare = SpareRowBuffers();
  if (spare.cells.capacity() > cells_.capacity()) {
    spare.cells.swap(cells_);
    spare.bytes.swap(bytes_);
    spare.order.swap(order_);
  }
  cells_.clear();
  bytes_.clear();
  order_.clear();
  at_ = 0;
  laid_out_ = false;
  group_rows_ = false;
  // The order of the join's sort index over the group fields: ascending, NULL first, texts
  // with their case; equal keys keep the join's order.
  key_slots_.clear();
  for (int32_t position : group_positions_) {
    const int32_t field = fields_[static_cast<size_t>(position)].SourceFieldNo;
    key_slots_.push_back(field >= 0 && static_cast<size_t>(field) < slots_.size()
                             ? slots_[static_cast<size_t>(field)]
                             : -1);
  }
  // Each row's key is made as it comes, while its bytes are at hand.
  bool keying = StartSortKeys();
  // A base table's condition is its cursor's filter: the rows read have passed it.
  TSDBExpression* condition = join.IsBaseTable() ? nullptr : join.Condition();
  TSDBVariant value;
  uint32_t rows = 0;
  // One row's cells: `read(field, data, size, type)` gives each field's type and, unless it
  // is NULL or has no bytes (false), its bytes.
  auto add_row = [&](auto&& read) {
    for (int32_t field : slot_fields_) {
      const uint8_t* data = nullptr;
      Cell cell;
      cell.null = !read(field, data, cell.size, cell.type);
      if (cell.null) {
        cell.size = 0;
      } else {
        cell.offset = bytes_.size();
        bytes_.insert(bytes_.end(), data, data + cell.size);
      }
      cells_.push_back(cell);
    }
    if (rows == UINT32_MAX) throw EIntOverflow();
    if (keying) keying = AppendSortKey(rows);
    order_.push_back(rows++);
  };
  // The join's inputs read a pass each where it can, else its stream a row at a time.
  auto* joined = dynamic_cast<TSDBAOJoin*>(&join);
  // In a pass each field's bytes go straight from the row the pass holds into the cells: the
  // same cell the value PassedFieldValue reads would give.
  // A pass that gives up after giving rows leaves the stream to give them all again.
  auto forget = [&] {
    cells_.clear();
    bytes_.clear();
    order_.clear();
    rows = 0;
    keying = StartSortKeys();
  };
  bool passed = false;
  if (joined == nullptr && join.IsBaseTable() && GroupTableAsRead()) {
    rows_read_ = true;
    passed_rows_ = true;
    table_row_groupings.fetch_add(1, std::memory_order_relaxed);
    groupings_as_read.fetch_add(1, std::memory_order_relaxed);
    join.ReleaseInputs();
    return;
  }
  if (joined == nullptr && join.IsBaseTable()) {
    // A base table's records in one pass, each field's bytes straight from the record.
    passed = ReadTableInOnePass([&](const uint8_t* record) {
      add_row([&](int32_t field, const uint8_t*& data, int32_t& size, TSDBBaseFieldType& type) {
        const TableColumn& column = table_columns_[static_cast<size_t>(field)];
        type = column.type;
        size = column.size;
        if (GetFieldNullFlag(record, column.table_no) || column.size <= 0) return false;
        data = record + column.offset;
        return true;
      });
    });
    if (!passed) forget();
  }
  if (!passed)
    passed =
      joined != nullptr &&
      joined->ReadRowsInOnePass(
          [&] {
            add_row(
                [&](int32_t field, const uint8_t*& data, int32_t& size, TSDBBaseFieldType& type) {
                  return joined->PassedFieldBytes(field, data, size, type);
                });
          },
          [&] {
            cells_.clear();
            bytes_.clear();
            order_.clear();
            rows = 0;
            keying = StartSortKeys();
          });
  if (!passed) {
    for (join.Reset(); !join.IsEof(); join.Advance()) {
      if (condition != nullptr && !condition->GetAsBoolean()) continue;
      add_row([&](int32_t field, const uint8_t*& data, int32_t& size, TSDBBaseFieldType& type) {
        join.GetFieldValue(value, field, true);
        type = value.Type();
        if (value.IsNull() || value.Size() <= 0) return false;
        data = static_cast<const uint8_t*>(value.Data());
        size = value.Size();
        return true;
      });
    }
  }
  rows_read_ = true;
  passed_rows_ = passed;
  (joined != nullptr ? joined_row_groupings : table_row_groupings)
      .fetch_add(1, std::memory_order_relaxed);
  // The join is done: its inputs (and the base tables' locks) go now, as they would have gone
  // once it had materialised.
  join.ReleaseInputs();

  keyed_ = keying;
  if (keyed_) {
    keyed_groupings.fetch_add(1, std::memory_order_relaxed);
    SortByKeys();
    // The keys were made for the sort; the walk needs only where groups begin.  How the rows
    // are laid out for the walk waits until the aggregates show what it reads
    // (FindAggregateSlots).
    keys_.clear();
    key_ends_.clear();
    return;
  }
  SortByTypedKeys();
  // The groups are known: the walk and the totals go by where they begin, as for keys.
  keyed_ = true;
  hashed_groupings.fetch_add(1, std::memory_order_relaxed);
}

bool TSDBAOGroupBy::GroupTableAsRead() {
  if (!group_table_as_read.load(std::memory_order_relaxed) || aggregates_.empty()) return false;
  if (!PlanTableColumns()) return false;
  const size_t width = slot_fields_.size();
  auto column_of = [this](int32_t slot) -> const TableColumn& {
    return table_columns_[static_cast<size_t>(slot_fields_[static_cast<size_t>(slot)])];
  };
  for (int32_t slot : key_slots_)
    if (slot < 0) return false;
  // One fold per aggregate, its kind from its column's type: as FindAggregateSlots and
  // MakeGroupFold make them over the rows of a pass (whose cells all have their column's
  // type and size).
  std::vector<std::unique_ptr<Fold>> folds;
  for (const Aggregate& aggregate : aggregates_) {
    if (aggregate.distinct) return false;
    auto fold = std::make_unique<Fold>();
    fold->node = static_cast<TSDBExprNodeAggregated*>(aggregate.node);
    const TSDBOperatorCode code = fold->node->OperatorCode;
    if (code == TSDBOperatorCode::kCountAll) {
      fold->kind = Fold::Kind::kCountAll;
      folds.push_back(std::move(fold));
      continue;
    }
    if (aggregate.node->OperandCount() != 1) return false;
    auto* operand = dynamic_cast<TSDBExprNodeField*>(aggregate.node->Operand(0));
    if (operand == nullptr || (operand->RecordBuffer != nullptr && operand->Cursor != nullptr) ||
        dynamic_cast<TSDBAO*>(operand->AO) != this)
      return false;
    fold->slot = FieldSlot(operand->FieldNo);
    if (fold->slot < 0) return false;
    const TableColumn& column = column_of(fold->slot);
    fold->field = column.table_no;
    fold->offset = column.offset;
    if (code == TSDBOperatorCode::kCount) {
      fold->kind = Fold::Kind::kCount;
    } else if (code == TSDBOperatorCode::kSum || code == TSDBOperatorCode::kAvg) {
      const BT type = column.type;
      if (FoldedWidth(type) == 0 || column.size != FoldedWidth(type)) return false;
      fold->type = type;
      fold->size = column.size;
      if (IsIntegerBaseType(type))
        fold->kind = Fold::Kind::kInteger;
      else if (CommonBaseType(type, type, false) == type)
        fold->kind = Fold::Kind::kReal;
      else
        return false;
    } else {
      return false;
    }
    folds.push_back(std::move(fold));
  }
  // Each set keeps its last row: every field's bytes at a place of its own.
  std::vector<size_t> places(width);
  size_t row_bytes = 0;
  for (size_t slot = 0; slot < width; ++slot) {
    places[slot] = row_bytes;
    row_bytes += static_cast<size_t>(std::max(0, column_of(static_cast<int32_t>(slot)).size));
  }
  struct Key {
    const TableColumn* column;
    size_t place;
    bool text;  // 8-bit text: its value ends at its first zero byte
  };
  std::vector<Key> keys;
  for (int32_t slot : key_slots_) {
    const TableColumn& column = column_of(slot);
    keys.push_back({&column, places[static_cast<size_t>(slot)], IsNarrowBaseType(column.type)});
  }
  auto is_null = [](const uint8_t* record, const TableColumn& column) {
    return column.size <= 0 || GetFieldNullFlag(record, column.table_no);
  };
  auto length = [](const Key& key, const uint8_t* data) {
    const auto size = static_cast<size_t>(key.column->size);
    return key.text ? strnlen(reinterpret_cast<const char*>(data), size) : size;
  };
  std::vector<uint8_t> kept;        // set after set: its last row's bytes
  std::vector<uint8_t> kept_nulls;  // set after set, field after field: 1 for NULL
  std::vector<FoldState> sums;      // set after set, fold after fold
  TKeySets key_sets;
  const size_t fold_count = folds.size();
  int64_t rows = 0;
  bool failed = false;
  auto same_key = [&](uint32_t set, const uint8_t* record) {
    const uint8_t* row = kept.data() + set * row_bytes;
    const uint8_t* nulls = kept_nulls.data() + set * width;
    for (size_t k = 0; k < keys.size(); ++k) {
      const Key& key = keys[k];
      const bool null = is_null(record, *key.column);
      if (null != (nulls[static_cast<size_t>(key_slots_[k])] != 0)) return false;
      if (null) continue;
      const uint8_t* a = row + key.place;
      const uint8_t* b = record + key.column->offset;
      const size_t n = length(key, b);
      if (length(key, a) != n || std::memcmp(a, b, n) != 0) return false;
    }
    return true;
  };
  const bool passed = ReadTableInOnePass([&](const uint8_t* record) {
    if (failed) return;
    uint64_t hash = kKeyHashSeed;
    for (const Key& key : keys) {
      const uint8_t* data = record + key.column->offset;
      const bool null = is_null(record, *key.column);
      hash = MixKeyPart(hash, data, null ? 0 : length(key, data), null);
    }
    const size_t known = key_sets.Count();
    const uint32_t set =
        key_sets.Find(hash, [&](uint32_t candidate) { return same_key(candidate, record); });
    if (set == UINT32_MAX) {
      failed = true;
      return;
    }
    if (key_sets.Count() > known) {
      kept.resize(kept.size() + row_bytes);
      kept_nulls.resize(kept_nulls.size() + width);
      sums.resize(sums.size() + fold_count);
    }
    // The set's totals add the row's values in the order read: the order the walk over its
    // group would add them in.
    FoldState* sum = sums.data() + static_cast<size_t>(set) * fold_count;
    try {
      for (size_t f = 0; f < fold_count; ++f) {
        Fold& fold = *folds[f];
        if (fold.kind == Fold::Kind::kCountAll) {
          fold.AddValue(sum[f], nullptr, true);
          continue;
        }
        const TableColumn& column = column_of(fold.slot);
        fold.AddValue(sum[f], record + column.offset, is_null(record, column));
      }
    } catch (...) {
      // The rows read again keep the walk's way with the error.
      failed = true;
      return;
    }
    uint8_t* row = kept.data() + static_cast<size_t>(set) * row_bytes;
    uint8_t* nulls = kept_nulls.data() + static_cast<size_t>(set) * width;
    for (size_t slot = 0; slot < width; ++slot) {
      const TableColumn& column = column_of(static_cast<int32_t>(slot));
      nulls[slot] = is_null(record, column) ? 1 : 0;
      if (nulls[slot] == 0)
        std::memcpy(row + places[slot], record + column.offset, static_cast<size_t>(column.size));
    }
    ++rows;
  });
  if (!passed || failed) return false;
  // The sets in the typed comparison's order.  Two that compare equal would be one group
  // whose totals add their rows interleaved: the rows are read again for that.
  const size_t sets = key_sets.Count();
  std::vector<uint32_t> sorted(sets);
  for (uint32_t s = 0; s < sets; ++s) sorted[s] = s;
  auto compare = [&](uint32_t a, uint32_t b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const Key& key = keys[k];
      const auto slot = static_cast<size_t>(key_slots_[k]);
      const int sign = CompareTypedValuesSign(
          kept.data() + a * row_bytes + key.place, kept.data() + b * row_bytes + key.place,
          key.column->type, key.column->type, kept_nulls[a * width + slot] != 0,
          kept_nulls[b * width + slot] != 0, -1, false, key.column->size, key.column->size);
      if (sign != 0) return sign;
    }
    return 0;
  };
  try {
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&compare](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
    for (size_t i = 1; i < sets; ++i)
      if (compare(sorted[i - 1], sorted[i]) == 0) return false;
  } catch (const std::exception&) {
    return false;  // the rows read again raise it as the walk does
  }
  // The groups as GatherGroupTotals leaves them: each group's row, its totals fold by fold.
  group_cells_.assign(sets * width, Cell{});
  group_bytes_.resize(sets * row_bytes);
  totals_.assign(sets * fold_count, FoldState{});
  for (size_t g = 0; g < sets; ++g) {
    const size_t set = sorted[g];
    if (row_bytes > 0)
      std::memcpy(group_bytes_.data() + g * row_bytes, kept.data() + set * row_bytes, row_bytes);
    for (size_t slot = 0; slot < width; ++slot) {
      const TableColumn& column = column_of(static_cast<int32_t>(slot));
      Cell& cell = group_cells_[g * width + slot];
      cell.type = column.type;
      cell.null = kept_nulls[set * width + slot] != 0;
      if (cell.null) continue;
      cell.offset = g * row_bytes + places[slot];
      cell.size = column.size;
    }
    for (size_t f = 0; f < fold_count; ++f) totals_[f * sets + g] = sums[set * fold_count + f];
  }
  folds_ = std::move(folds);
  cells_.clear();
  bytes_.clear();
  order_.resize(sets);
  for (uint32_t g = 0; g < sets; ++g) order_[g] = g;
  group_starts_.assign(sets, 1);
  group_count_ = sets;
  totals_made_ = sets > 0;
  totals_only_ = sets > 0;
  group_rows_ = sets > 0;
  keyed_ = true;
  laid_out_ = true;
  at_ = 0;
  as_read_ = true;
  rows_as_read_ = rows;
  return true;
}

bool TSDBAOGroupBy::SameKeyBytes(uint32_t a, uint32_t b) const {
  const size_t width = slot_fields_.size();
  const Cell* x = cells_.data() + static_cast<size_t>(a) * width;
  const Cell* y = cells_.data() + static_cast<size_t>(b) * width;
  for (int32_t slot : key_slots_) {
    if (slot < 0) continue;
    const Cell& p = x[slot];
    const Cell& q = y[slot];
    if (p.null || q.null) {
      if (p.null != q.null) return false;
      continue;
    }
    if (p.type != q.type || p.size != q.size ||
        (p.size > 0 && std::memcmp(bytes_.data() + p.offset, bytes_.data() + q.offset,
                                   static_cast<size_t>(p.size)) != 0))
      return false;
  }
  return true;
}

uint64_t TSDBAOGroupBy::KeyBytesHash(uint32_t row) const {
  const size_t width = slot_fields_.size();
  const Cell* cells = cells_.data() + static_cast<size_t>(row) * width;
  uint64_t hash = kKeyHashSeed;
  for (int32_t slot : key_slots_) {
    if (slot < 0) continue;
    const Cell& cell = cells[slot];
    const bool none = cell.null || cell.size <= 0;
    hash = MixKeyPart(hash, bytes_.data() + (none ? 0 : cell.offset),
                      none ? 0 : static_cast<size_t>(cell.size), none);
  }
  return hash;
}

void TSDBAOGroupBy::SortByTypedKeys() {
  const size_t rows = order_.size();
  // Rows whose group cells hold the same bytes (type, size, bytes; NULL alike) compare equal
  // in any order of values: one row of each such set stands for it.  An open hash table of
  // the sets, numbered as they first come.
  std::vector<uint32_t> set_of(rows);
  std::vector<uint32_t> first_rows;
  TKeySets key_sets;
  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t set = key_sets.Find(KeyBytesHash(row), [&](uint32_t candidate) {
      return SameKeyBytes(first_rows[candidate], row);
    });
    if (set == first_rows.size()) first_rows.push_back(row);
    set_of[row] = set;
  }
  // The sets in the typed comparison's order of their rows; sets that compare equal (other
  // bytes, the same value) share a rank, and their rows then come in the order read.
  const size_t sets = first_rows.size();
  std::vector<uint32_t> sorted(sets);
  for (uint32_t s = 0; s < sets; ++s) sorted[s] = s;
  auto compare = [this, &first_rows](uint32_t a, uint32_t b) {
    for (size_t k = 0; k < key_slots_.size(); ++k)
      if (const int sign = CompareJoinedKey(k, first_rows[a], first_rows[b]); sign != 0)
        return sign;
    return 0;
  };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&compare](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
  std::vector<uint32_t> rank(sets, 0);
  uint32_t ranks = 0;
  for (size_t i = 0; i < sets; ++i) {
    if (i > 0 && compare(sorted[i - 1], sorted[i]) != 0) ++ranks;
    rank[sorted[i]] = ranks;
  }
  if (sets > 0) ++ranks;
  // The rows by rank, each rank's rows in the order read: the order of a stable sort by the
  // typed comparison.
  std::vector<uint32_t> places(static_cast<size_t>(ranks) + 1, 0);
  for (uint32_t row = 0; row < rows; ++row) ++places[rank[set_of[row]] + 1];
  for (size_t r = 1; r < places.size(); ++r) places[r] += places[r - 1];
  for (uint32_t row = 0; row < rows; ++row) order_[places[rank[set_of[row]]]++] = row;
  group_starts_.assign(rows, 0);
  for (size_t i = 0; i < rows; ++i)
    group_starts_[i] = i == 0 || rank[set_of[order_[i]]] != rank[set_of[order_[i - 1]]];
}

namespace {

// An integer's bytes in the order of its value, written at `out`: big-endian, the sign bit
// flipped.  How many bytes they took, or SIZE_MAX when the value is shorter than its type.
template <typename T>
size_t WriteOrderedInteger(const uint8_t* data, int32_t size, uint8_t* out) {
  if (size < static_cast<int32_t>(sizeof(T))) return SIZE_MAX;
  T v;
  std::memcpy(&v, data, sizeof v);
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(v);
  if constexpr (std::is_signed_v<T>) u ^= static_cast<U>(U{1} << (8 * sizeof(T) - 1));
  for (size_t i = 0; i < sizeof(T); ++i)
    out[i] = static_cast<uint8_t>(u >> (8 * (sizeof(T) - 1 - i)));
  return sizeof(T);
}

// The most bytes WriteOrderedValue writes for a value of `size` bytes.
size_t MostOrderedBytes(int32_t size) {
  return std::max<size_t>(platform::AsciiSortKeyMaker::MostBytes(static_cast<size_t>(size)), 8);
}

// Writes the ordered bytes of one non-NULL value at `out` (room for MostOrderedBytes): how
// many bytes they took, or SIZE_MAX for a value without such bytes.
size_t WriteOrderedValue(const platform::AsciiSortKeyMaker& texts, const uint8_t* data,
                         int32_t size, BT type, uint8_t* out) {
  switch (type) {
    case BT::kChar:
    case BT::kString:
      return texts.Make(reinterpret_cast<const char*>(data), static_cast<size_t>(size), false,
                        out);
    case BT::kShortInt: return WriteOrderedInteger<int8_t>(data, size, out);
    case BT::kSmallInt: return WriteOrderedInteger<int16_t>(data, size, out);
    case BT::kInteger:
    case BT::kDate:
    case BT::kTime: return WriteOrderedInteger<int32_t>(data, size, out);
    case BT::kLargeInt: return WriteOrderedInteger<int64_t>(data, size, out);
    case BT::kByte: return WriteOrderedInteger<uint8_t>(data, size, out);
    case BT::kWord: return WriteOrderedInteger<uint16_t>(data, size, out);
    case BT::kCardinal: return WriteOrderedInteger<uint32_t>(data, size, out);
    default: return SIZE_MAX;
  }
}

}  // namespace

bool TSDBAOGroupBy::StartSortKeys() {
  keys_.clear();
  key_ends_.clear();
  key_types_.assign(key_slots_.size(), BT::kUnknown);
  texts_ = platform::AsciiSortKeyMaker();
  return true;
}

bool TSDBAOGroupBy::AppendSortKey(uint32_t row) {
  const Cell* cells = cells_.data() + static_cast<size_t>(row) * slot_fields_.size();
  // Room for the longest key the row's values can make, then the key written into it.
  size_t most = 0;
  for (int32_t slot : key_slots_)
    if (slot >= 0)
      most += cells[slot].null ? 1 : 1 + MostOrderedBytes(std::max(cells[slot].size, 0));
  const size_t start = keys_.size();
  keys_.resize(start + most);
  uint8_t* out = keys_.data() + start;
  for (size_t k = 0; k < key_slots_.size(); ++k) {
    if (key_slots_[k] < 0) continue;  // compares equal on every row
    const Cell& cell = cells[key_slots_[k]];
    // NULL first and equal to NULL.  A fixed first byte per field keeps one field's bytes
    // from running into the next one's.
    if (cell.null) {
      *out++ = 0;
      continue;
    }
    *out++ = 1;
    // Every value of a group field must have the field's one type (a mix is left to the
    // typed comparison, with its errors).
    if (key_types_[k] == BT::kUnknown) key_types_[k] = cell.type;
    const size_t made =
        cell.type != key_types_[k] || cell.size < 0
            ? SIZE_MAX
            : WriteOrderedValue(texts_, bytes_.data() + cell.offset, cell.size, cell.type, out);
    if (made == SIZE_MAX) {
      keys_.clear();
      key_ends_.clear();
      return false;
    }
    out += made;
  }
  keys_.resize(static_cast<size_t>(out - keys_.data()));
  key_ends_.push_back(keys_.size());
  return true;
}

template <typename Entry>
bool TSDBAOGroupBy::SortPackedKeys(const Entry* entries, size_t count) {
  // The entries stand in the rows' order (row i at place i): a stable sort by key then keeps
  // the join's order among equal keys.
  if (count < 2 || count > UINT32_MAX) return false;
  uint64_t differ[2] = {0, 0};
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    if (e.size > 16 || e.row != i) return false;
    differ[0] |= e.head[0] ^ entries[0].head[0];
    differ[1] |= e.head[1] ^ entries[0].head[1];
  }
  auto byte_at = [](const Entry& e, int b) {
    return static_cast<uint64_t>(static_cast<uint8_t>(e.head[b / 8] >> (56 - 8 * (b % 8))));
  };
  int varying[16];
  int varying_count = 0;
  for (int b = 0; b < 16; ++b)
    if (static_cast<uint8_t>(differ[b / 8] >> (56 - 8 * (b % 8))) != 0)
      varying[varying_count++] = b;
  // A key's bytes where some head differs from the others (the rest are alike in every key),
  // then the row's number.  Keys are never a proper prefix of one another (each field's bytes
  // end where its value does), so two heads of at most sixteen bytes tie only where their
  // keys are equal: the size needs no place.
  const int key_bytes = varying_count;
  const int row_bits = std::bit_width(count - 1);
  if (8 * key_bytes + row_bits > 64) return false;
  // Kept by the thread from run to run (as the row buffers are), so that a run does not map
  // and fault in fresh pages for it.
  thread_local std::vector<uint64_t> kept_packed;
  thread_local std::vector<uint64_t> kept_moved;
  struct Trim {
    ~Trim() {
      for (std::vector<uint64_t>* kept : {&kept_packed, &kept_moved})
        if (kept->capacity() * sizeof(uint64_t) > kKeptRunBufferBytes)
          std::vector<uint64_t>().swap(*kept);
    }
  } trim;
  std::vector<uint64_t>& packed = kept_packed;
  packed.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    uint64_t p = 0;
    for (int v = 0; v < varying_count; ++v) p = (p << 8) | byte_at(e, varying[v]);
    packed[i] = (p << row_bits) | i;
  }
  constexpr size_t kRadixRows = 512;
  if (count < kRadixRows || key_bytes == 0) {
    std::sort(packed.begin(), packed.end());  // the row's number makes every one distinct
  } else {
    // A stable sort by the key's bytes, the last first; the row numbers came ascending.
    std::vector<uint32_t> counts(static_cast<size_t>(key_bytes) * 256, 0);
    for (uint64_t p : packed)
      for (int j = 0; j < key_bytes; ++j)
        ++counts[static_cast<size_t>(j) * 256 + ((p >> (row_bits + 8 * j)) & 0xFF)];
    std::vector<uint64_t>& moved = kept_moved;
    moved.resize(count);
    for (int j = 0; j < key_bytes; ++j) {
      uint32_t* places = counts.data() + static_cast<size_t>(j) * 256;
      uint32_t sum = 0;
      for (int value = 0; value < 256; ++value) {
        const uint32_t here = places[value];
        places[value] = sum;
        sum += here;
      }
      const int shift = row_bits + 8 * j;
      for (uint64_t p : packed) moved[places[(p >> shift) & 0xFF]++] = p;
      packed.swap(moved);
    }
  }
  // Where a group begins: the key differs from the one before it.
  const uint64_t row_mask = (uint64_t{1} << row_bits) - 1;
  group_starts_.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    order_[i] = static_cast<uint32_t>(packed[i] & row_mask);
    group_starts_[i] = i == 0 || (packed[i] >> row_bits) != (packed[i - 1] >> row_bits);
  }
  return true;
}

void TSDBAOGroupBy::SortByKeys() {
  struct Entry {
    uint64_t head[2];  // the key's first sixteen bytes, big-endian, zeros past its end
    uint32_t row;
    uint32_t size;  // the key's bytes
  };
  // Keys of at most sixteen bytes whose heads tie are alike over the shorter one's bytes:
  // their order is that of their sizes (CompareKeys without reading the keys again).
  auto compare_tied = [this](const Entry& a, const Entry& b) {
    if (a.size <= 16 && b.size <= 16) return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    return CompareKeys(a.row, b.row);
  };
  // Kept by the thread from run to run, as SortPackedKeys' numbers are.
  thread_local std::vector<Entry> kept_entries;
  struct Trim {
    ~Trim() {
      if (kept_entries.capacity() * sizeof(Entry) > kKeptRunBufferBytes)
        std::vector<Entry>().swap(kept_entries);
    }
  } trim;
  std::vector<Entry>& entries = kept_entries;
  entries.resize(order_.size());
  for (size_t i = 0; i < order_.size(); ++i) {
    const uint32_t row = order_[i];
    const size_t begin = KeyBegin(row);
    const size_t size = key_ends_[row] - begin;
    const size_t n = std::min<size_t>(16, size);
    Entry& entry = entries[i];
    entry.size = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    // The first bytes as two big-endian numbers.
    uint8_t head[16] = {};
    if (n > 0) std::memcpy(head, keys_.data() + begin, n);
    for (int half = 0; half < 2; ++half) {
      uint64_t bytes;
      std::memcpy(&bytes, head + 8 * half, sizeof bytes);
      if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
      entry.head[half] = bytes;
    }
    entry.row = row;
  }
  if (SortPackedKeys(entries.data(), entries.size())) return;
  // Equal keys keep the join's order (the rows' numbers).
  auto less = [&compare_tied](const Entry& a, const Entry& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (const int sign = compare_tied(a, b); sign != 0) return sign < 0;
    return a.row < b.row;
  };
  const size_t count = entries.size();
  constexpr size_t kRadixRows = 512;
  if (count < kRadixRows) {
    std::sort(entries.begin(), entries.end(), less);
  } else {
    // Many rows: a stable sort by the heads' bytes, the last byte first, that passes over the
    // places where every head has the same byte (most of a key's bytes, for codes of one
    // shape); equal heads then keep the order the entries came in.
    auto byte_at = [](const Entry& e, int b) {
      return static_cast<uint8_t>(e.head[b / 8] >> (56 - 8 * (b % 8)));
    };
    // Only the places where some head differs from the first are counted and passed over.
    uint64_t differ[2] = {0, 0};
    for (const Entry& e : entries) {
      differ[0] |= e.head[0] ^ entries.front().head[0];
      differ[1] |= e.head[1] ^ entries.front().head[1];
    }
    int varying[16];
    int varying_count = 0;
    for (int b = 0; b < 16; ++b)
      if (static_cast<uint8_t>(differ[b / 8] >> (56 - 8 * (b % 8))) != 0)
        varying[varying_count++] = b;
    std::vector<uint32_t> counts(16 * 256, 0);
    for (const Entry& e : entries)
      for (int v = 0; v < varying_count; ++v)
        ++counts[static_cast<size_t>(varying[v]) * 256 + byte_at(e, varying[v])];
    std::vector<Entry> moved(count);
    for (int v = varying_count - 1; v >= 0; --v) {
      const int b = varying[v];
      uint32_t* places = counts.data() + static_cast<size_t>(b) * 256;
      uint32_t sum = 0;
      for (int value = 0; value < 256; ++value) {
        const uint32_t here = places[value];
        places[value] = sum;
        sum += here;
      }
      for (const Entry& e : entries) moved[places[byte_at(e, b)]++] = e;
      entries.swap(moved);
    }
    // Within a run of equal heads the entries stand in the order they came in: that is the
    // order wanted where their keys are alike (sizes of at most sixteen bytes that tie) and
    // their rows ascend; any other run is sorted by the whole comparison.
    for (size_t i = 0; i < count;) {
      size_t j = i + 1;
      bool ordered = true;
      while (j < count && entries[j].head[0] == entries[i].head[0] &&
             entries[j].head[1] == entries[i].head[1]) {
        const Entry& a = entries[j - 1];
        const Entry& b = entries[j];
        ordered = ordered && a.size <= 16 && b.size == a.size && a.row < b.row;
        ++j;
      }
      if (!ordered) std::sort(entries.begin() + static_cast<std::ptrdiff_t>(i),
                              entries.begin() + static_cast<std::ptrdiff_t>(j), less);
      i = j;
    }
  }
  // Where a group begins: the key differs from the one before it.
  group_starts_.assign(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    order_[i] = entries[i].row;
    if (i == 0)
      group_starts_[i] = 1;
    else
      group_starts_[i] = entries[i].head[0] != entries[i - 1].head[0] ||
                         entries[i].head[1] != entries[i - 1].head[1] ||
                         compare_tied(entries[i], entries[i - 1]) != 0;
  }
}

void TSDBAOGroupBy::LayOutInOrder() {
  if (!keyed_ || laid_out_) return;
  const size_t width = slot_fields_.size();
  const size_t rows = order_.size();
  RowBuffers& spare = SpareRowBuffers();
  std::vector<Cell> cells;
  std::vector<uint8_t> bytes;
  cells.swap(spare.laid_cells);
  bytes.swap(spare.laid_bytes);
  // Every cell and byte is copied once, so the copies have the sizes of the originals (the
  // last run's buffers mostly have them already: nothing to clear).
  cells.resize(cells_.size());
  bytes.resize(bytes_.size());
  size_t at = 0;  // where the next row's bytes go
  // The rows are read in an order unrelated to where they lie: memory is asked for a few
  // rows ahead (a row's cells first, its bytes once its cells are near).
  constexpr size_t kCellsAhead = 16;
  constexpr size_t kBytesAhead = 8;
  for (size_t i = 0; i < rows; ++i) {
    if (i + kCellsAhead < rows) {
      const Cell* ahead = cells_.data() + static_cast<size_t>(order_[i + kCellsAhead]) * width;
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + width - 1);
    }
    if (i + kBytesAhead < rows) {
      const Cell* ahead = cells_.data() + static_cast<size_t>(order_[i + kBytesAhead]) * width;
      for (size_t slot = 0; slot < width; slot += 2)
        __builtin_prefetch(bytes_.data() + ahead[slot].offset);
    }
    // A row's cells in one copy, and its bytes too: they were read one after another.
    const Cell* row = cells_.data() + static_cast<size_t>(order_[i]) * width;
    Cell* laid = cells.data() + i * width;
    std::memcpy(static_cast<void*>(laid), row, width * sizeof(Cell));
    size_t begin = SIZE_MAX;
    size_t end = 0;
    for (size_t slot = 0; slot < width; ++slot) {
      if (row[slot].null) continue;
      begin = std::min(begin, row[slot].offset);
      end = std::max(end, row[slot].offset + static_cast<size_t>(row[slot].size));
    }
    if (begin < end) {
      std::memcpy(bytes.data() + at, bytes_.data() + begin, end - begin);
      for (size_t slot = 0; slot < width; ++slot)
        if (!laid[slot].null) laid[slot].offset = laid[slot].offset - begin + at;
      at += end - begin;
    }
    order_[i] = static_cast<uint32_t>(i);
  }
  cells.swap(cells_);
  bytes.swap(bytes_);
  // The buffers the rows came in serve the next run's layout (up to a size, as the others).
  if (cells.capacity() * sizeof(Cell) + bytes.capacity() <= kKeptRunBufferBytes) {
    spare.laid_cells.swap(cells);
    spare.laid_bytes.swap(bytes);
  }
  laid_out_ = true;
}

int TSDBAOGroupBy::CompareKeys(uint32_t a, uint32_t b) const {
  const size_t a_begin = KeyBegin(a);
  const size_t b_begin = KeyBegin(b);
  const size_t a_size = key_ends_[a] - a_begin;
  const size_t b_size = key_ends_[b] - b_begin;
  const int sign = std::memcmp(keys_.data() + a_begin, keys_.data() + b_begin,
                               std::min(a_size, b_size));
  if (sign != 0) return sign;
  return a_size < b_size ? -1 : (a_size > b_size ? 1 : 0);
}

int TSDBAOGroupBy::CompareJoinedKey(size_t k, uint32_t a, uint32_t b) const {
  const int32_t slot = key_slots_[k];
  if (slot < 0) return 0;
  const size_t width = slot_fields_.size();
  const Cell& x = cells_[static_cast<size_t>(a) * width + static_cast<size_t>(slot)];
  const Cell& y = cells_[static_cast<size_t>(b) * width + static_cast<size_t>(slot)];
  try {
    return CompareTypedValuesSign(bytes_.data() + x.offset, bytes_.data() + y.offset, x.type,
                                  y.type, x.null, y.null, -1, false, x.size, y.size);
  } catch (const std::exception& e) {
    const std::string name = fields_[static_cast<size_t>(group_positions_[k])].Name;
    SdbRaiseFmt(Err::kGroupCompare, "Cannot compare values for fields: %s, %s. Error: %s",
                {name, name, std::string(e.what())});
  }
}

int32_t TSDBAOGroupBy::JoinedSlot(int32_t field_no) const {
  if (!joined_ || materialized_ || !rows_read_) return -1;
  return FieldSlot(field_no);
}

int32_t TSDBAOGroupBy::FieldSlot(int32_t field_no) const {
  if (field_no < 0 || field_no >= FieldCount()) return -1;
  const TSDBFieldLink& field = fields_[static_cast<size_t>(field_no)];
  if (field.IsExpression || field.SourceDataSet != nullptr || field.SourceAO == nullptr ||
      field.SourceAO != left_.get())
    return -1;
  const int32_t source = field.SourceFieldNo;
  return source >= 0 && static_cast<size_t>(source) < slots_.size()
             ? slots_[static_cast<size_t>(source)]
             : -1;
}

void TSDBAOGroupBy::FindAggregateSlots() {
  finish_pending_ = false;
  if (as_read_) {
    // The groups and their totals were made as the rows were read, one fold per aggregate
    // in the order they are collected.
    for (size_t a = 0; a < aggregates_.size() && a < folds_.size(); ++a) {
      aggregates_[a].fold = static_cast<int32_t>(a);
      aggregates_[a].slot = folds_[a]->slot;
    }
    return;
  }
  totals_made_ = false;
  totals_only_ = false;
  if (!lent_) lent_ = std::make_unique<TSDBVariant>();
  for (Aggregate& aggregate : aggregates_) {
    aggregate.slot = -1;
    aggregate.fold = -1;
    if (aggregate.distinct || aggregate.node->OperandCount() != 1) continue;
    // As the field's GetValue reads it: through the operator it is bound to.
    auto* operand = dynamic_cast<TSDBExprNodeField*>(aggregate.node->Operand(0));
    if (operand == nullptr || (operand->RecordBuffer != nullptr && operand->Cursor != nullptr) ||
        dynamic_cast<TSDBAO*>(operand->AO) != this)
      continue;
    aggregate.slot = JoinedSlot(operand->FieldNo);
  }
  folds_.clear();
  if (!joined_ || !rows_read_) return;
  for (Aggregate& aggregate : aggregates_) {
    aggregate.fold = -1;
    auto fold = std::make_unique<Fold>();
    fold->slot = aggregate.slot;
    if (!MakeGroupFold(aggregate, *fold)) continue;
    aggregate.fold = static_cast<int32_t>(folds_.size());
    folds_.push_back(std::move(fold));
    folded_group_aggregates.fetch_add(1, std::memory_order_relaxed);
  }
  // Every aggregate folded: the walk reads one row a group, and the totals' pass copies it.
  // Else (or where an addition raises) every row is laid out for the walk.
  const bool all_folded =
      !aggregates_.empty() && std::all_of(aggregates_.begin(), aggregates_.end(),
                                          [](const Aggregate& a) { return a.fold >= 0; });
  if (all_folded && keyed_ && !laid_out_) GatherGroupTotals();
  if (!totals_only_) {
    LayOutInOrder();
    MakeGroupTotals();
  }
}

bool TSDBAOGroupBy::StartTotals(size_t& groups) {
  totals_made_ = false;
  totals_only_ = false;
  totals_.clear();
  group_count_ = 0;
  if (!keyed_ || folds_.empty() || order_.empty()) return false;
  groups = 0;
  for (size_t i = 0; i < order_.size(); ++i) groups += group_starts_[i];
  return true;
}

void TSDBAOGroupBy::GatherGroupTotals() {
  group_rows_ = false;
  size_t groups = 0;
  if (!StartTotals(groups)) return;
  const size_t rows = order_.size();
  const size_t width = slot_fields_.size();
  // The thread's spare layout buffers, when larger (LayOutInOrder does not run).
  RowBuffers& spare = SpareRowBuffers();
  if (spare.laid_cells.capacity() > group_cells_.capacity()) spare.laid_cells.swap(group_cells_);
  if (spare.laid_bytes.capacity() > group_bytes_.capacity()) spare.laid_bytes.swap(group_bytes_);
  group_cells_.resize(groups * width);
  group_bytes_.resize(bytes_.size());
  try {
    totals_.assign(groups * folds_.size(), FoldState{});
    // Each total adds the same values in the same order as the walk would: the rows in the
    // walk's order (order_), wherever they lie.  Memory is asked for a few rows ahead (a row's
    // cells first, then the bytes the folds and the copy read), as LayOutInOrder asks.
    constexpr size_t kCellsAhead = 16;
    constexpr size_t kBytesAhead = 8;
    const Cell* cells = cells_.data();
    const uint8_t* bytes = bytes_.data();
    const size_t fold_count = folds_.size();
    size_t at = 0;  // where the next group row's bytes go
    size_t g = 0;   // one past the row's group (every first row begins one)
    for (size_t i = 0; i < rows; ++i) {
      if (i + kCellsAhead < rows) {
        const Cell* ahead = cells + static_cast<size_t>(order_[i + kCellsAhead]) * width;
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + width - 1);
      }
      if (i + kBytesAhead < rows) {
        const Cell* ahead = cells + static_cast<size_t>(order_[i + kBytesAhead]) * width;
        for (size_t slot = 0; slot < width; slot += 2)
          __builtin_prefetch(bytes + ahead[slot].offset);
      }
      g += group_starts_[i];
      const Cell* row = cells + static_cast<size_t>(order_[i]) * width;
      for (size_t f = 0; f < fold_count; ++f) {
        Fold& fold = *folds_[f];
        FoldState& s = totals_[f * groups + g - 1];
        if (fold.slot < 0) {  // COUNT(*): the group's rows
          fold.AddValue(s, nullptr, true);
          continue;
        }
        const Cell& cell = row[fold.slot];
        fold.AddValue(s, bytes + cell.offset, cell.null);
      }
      // The group's last row: its cells, and its bytes (read one after another) in one copy.
      if (i + 1 < rows && group_starts_[i + 1] == 0) continue;
      Cell* laid = group_cells_.data() + (g - 1) * width;
      std::memcpy(static_cast<void*>(laid), row, width * sizeof(Cell));
      size_t begin = SIZE_MAX;
      size_t end = 0;
      for (size_t slot = 0; slot < width; ++slot) {
        if (row[slot].null) continue;
        begin = std::min(begin, row[slot].offset);
        end = std::max(end, row[slot].offset + static_cast<size_t>(row[slot].size));
      }
      if (begin < end) {
        std::memcpy(group_bytes_.data() + at, bytes + begin, end - begin);
        for (size_t slot = 0; slot < width; ++slot)
          if (!laid[slot].null) laid[slot].offset = laid[slot].offset - begin + at;
        at += end - begin;
      }
    }
  } catch (...) {
    totals_.clear();
    return;
  }
  group_count_ = groups;
  totals_made_ = true;
  totals_only_ = std::all_of(aggregates_.begin(), aggregates_.end(),
                             [](const Aggregate& aggregate) { return aggregate.fold >= 0; });
  group_rows_ = totals_only_;
  if (group_rows_) gathered_groupings.fetch_add(1, std::memory_order_relaxed);
}

const TSDBAOGroupBy::Cell* TSDBAOGroupBy::WalkRow(const uint8_t*& bytes) const {
  const size_t width = slot_fields_.size();
  if (group_rows_) {
    bytes = group_bytes_.data();
    return group_cells_.data() + std::min(group_no_, group_count_ - 1) * width;
  }
  bytes = bytes_.data();
  return cells_.data() + static_cast<size_t>(order_[std::min(at_, order_.size() - 1)]) * width;
}

void TSDBAOGroupBy::MakeGroupTotals() {
  size_t groups = 0;
  if (!StartTotals(groups)) return;
  const size_t rows = order_.size();
  const size_t width = slot_fields_.size();
  try {
    totals_.assign(groups * folds_.size(), FoldState{});
    // The rows lie in the walk's order (LayOutInOrder): each total adds the same values in
    // the same order as the walk would.  One fold at a time, each kind in a loop of its own.
    for (size_t f = 0; f < folds_.size(); ++f) {
      const Fold& fold = *folds_[f];
      FoldState* group = totals_.data() + f * groups;
      if (fold.slot < 0) {  // COUNT(*): the group's rows
        group[0].count = 1;
        for (size_t i = 1; i < rows; ++i) {
          group += group_starts_[i];
          if (group->count == INT32_MAX) throw EIntOverflow();
          ++group->count;
        }
        continue;
      }
      const Cell* cell = cells_.data() + fold.slot;
      const uint8_t* bytes = bytes_.data();
      const bool counted = fold.kind == Fold::Kind::kCount ||
                           fold.node->OperatorCode == TSDBOperatorCode::kAvg;
      size_t g = 0;  // one past the row's group (every first row begins one)
      for (size_t i = 0; i < rows; ++i, cell += width) {
        g += group_starts_[i];
        if (cell->null) continue;
        FoldState& s = group[g - 1];
        if (fold.kind == Fold::Kind::kInteger) {
          if (__builtin_add_overflow(s.whole, fold.IntegerAt(bytes + cell->offset), &s.whole))
            throw EIntOverflow();
          s.any = true;
        } else if (fold.kind == Fold::Kind::kReal) {
          fold.AddReal(s, fold.RealAt(bytes + cell->offset));
        }
        if (counted) {
          if (s.count == INT32_MAX) throw EIntOverflow();
          ++s.count;
        }
      }
    }
  } catch (...) {
    totals_.clear();
    return;
  }
  group_count_ = groups;
  totals_made_ = true;
  totals_only_ = std::all_of(aggregates_.begin(), aggregates_.end(),
                             [](const Aggregate& aggregate) { return aggregate.fold >= 0; });
}

bool TSDBAOGroupBy::MakeGroupFold(const Aggregate& aggregate, Fold& fold) const {
  if (aggregate.distinct) return false;
  fold.node = static_cast<TSDBExprNodeAggregated*>(aggregate.node);
  const TSDBOperatorCode code = fold.node->OperatorCode;
  if (code == TSDBOperatorCode::kCountAll) {
    fold.kind = Fold::Kind::kCountAll;
    return true;
  }
  if (aggregate.slot < 0) return false;
  if (code == TSDBOperatorCode::kCount) {
    fold.kind = Fold::Kind::kCount;
    return true;
  }
  if (code != TSDBOperatorCode::kSum && code != TSDBOperatorCode::kAvg) return false;
  // Every value of the column must have one type and that type's full width: a mix, or a
  // type the fold does not read, is left to the typed addition (with its errors).
  const size_t width = slot_fields_.size();
  const size_t rows = order_.size();
  BT type = BT::kUnknown;
  for (size_t row = 0; row < rows; ++row) {
    const Cell& cell = cells_[row * width + static_cast<size_t>(aggregate.slot)];
    if (cell.null) continue;
    if (type == BT::kUnknown) {
      type = cell.type;
      if (FoldedWidth(type) == 0) return false;
    }
    if (cell.type != type || cell.size != FoldedWidth(type)) return false;
    if (passed_rows_) break;  // the other cells are alike
  }
  // No value in any row: every group's total is NULL (AVG's count 0), as with no fold.
  if (type == BT::kUnknown) type = BT::kLargeInt;
  fold.type = type;
  fold.size = FoldedWidth(type);
  if (IsIntegerBaseType(type)) {
    fold.kind = Fold::Kind::kInteger;
    return true;
  }
  if (CommonBaseType(type, type, false) != type) return false;
  fold.kind = Fold::Kind::kReal;
  return true;
}

void TSDBAOGroupBy::FinishGroup() {
  if (totals_made_) {
    // Without a HAVING condition the aggregates are read only through GetFieldValue
    // (WriteFieldBytes reads the totals themselves): they take the group's totals when a
    // value is first asked for.
    finish_pending_ = true;
    pending_group_ = group_no_;
    if (condition_ == nullptr) return;
    HandOverTotals();
    return;
  }
  for (const std::unique_ptr<Fold>& fold : folds_) fold->Finish();
}

void TSDBAOGroupBy::HandOverTotals() {
  finish_pending_ = false;
  for (size_t f = 0; f < folds_.size(); ++f)
    folds_[f]->Finish(totals_[f * group_count_ + pending_group_]);
}

void TSDBAOGroupBy::GetFieldValue(TSDBVariant& value, int32_t field_no, bool allow_hidden) {
  // Once the result is made its table holds the values (and the aggregates are gone).
  if (finish_pending_ && materialized_) finish_pending_ = false;
  if (finish_pending_) HandOverTotals();
  if (!joined_ || materialized_ || field_no < 0 || field_no >= FieldCount()) {
    TSDBAO::GetFieldValue(value, field_no, allow_hidden);
    return;
  }
  const TSDBFieldLink& field = fields_[static_cast<size_t>(field_no)];
  if (field.IsExpression || field.SourceDataSet != nullptr || field.SourceAO == nullptr ||
      field.SourceAO != left_.get() || (field.Hidden && !allow_hidden)) {
    TSDBAO::GetFieldValue(value, field_no, allow_hidden);
    return;
  }
  const int32_t source = field.SourceFieldNo;
  const int32_t slot = source >= 0 && static_cast<size_t>(source) < slots_.size()
                           ? slots_[static_cast<size_t>(source)]
                           : -1;
  if (!rows_read_ || order_.empty() || slot < 0) value.Clear();
  if (!rows_read_ || order_.empty()) return;
  if (slot < 0)
    // A column the join's working table would not have had.
    SdbRaiseFmt(Err::kInvalidFieldLink, "Invalid field link: table name = %s, FieldNo = %d",
                {left_->TableName(), source});
  // Past the end the walk still stands on the last row.
  const uint8_t* bytes = nullptr;
  const Cell& cell = WalkRow(bytes)[slot];
  if (cell.null) {
    value.Clear(cell.type);
    return;
  }
  // Into the value's own buffer when it has one of this size (no allocation per row).
  value.SetData(bytes + cell.offset, cell.size, cell.type, true);
}

void TSDBAOGroupBy::PlanFieldBytes() {
  field_bytes_.assign(fields_.size(), FieldBytes{});
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TSDBFieldLink& field = fields_[i];
    FieldBytes& plan = field_bytes_[i];
    if (!field.IsExpression) {
      // As GetFieldValue reads it from the rows in memory.
      const int32_t slot = JoinedSlot(static_cast<int32_t>(i));
      if (slot >= 0) {
        plan.kind = FieldBytes::Kind::kCell;
        plan.place = slot;
      }
      continue;
    }
    // An expression that is one folded SUM, COUNT or COUNT(*): its value is the fold's
    // total as Finish hands it to the node (AVG divides, and is left to the node).
    if (!field.Expression || !field.Expression->Root ||
        (field.SourceDataSet == nullptr && field.SourceAO == nullptr))
      continue;
    const TSDBExprNode* root = field.Expression->Root.get();
    for (const Aggregate& aggregate : aggregates_) {
      if (aggregate.node != root) continue;
      if (aggregate.fold >= 0) {
        const TSDBOperatorCode code = aggregate.node->OperatorCode;
        if (code == TSDBOperatorCode::kSum || code == TSDBOperatorCode::kCount ||
            code == TSDBOperatorCode::kCountAll) {
          plan.kind = FieldBytes::Kind::kTotal;
          plan.place = aggregate.fold;
        }
      }
      break;
    }
  }
}

bool TSDBAOGroupBy::WriteFieldBytes(int32_t field_no, const TSDBFieldDef& column,
                                    int32_t table_no, uint8_t* record) {
  if (!joined_ || materialized_ || !rows_read_ || order_.empty() || field_no < 0 ||
      field_no >= FieldCount())
    return false;
  if (field_bytes_.size() != fields_.size()) PlanFieldBytes();
  const FieldBytes& plan = field_bytes_[static_cast<size_t>(field_no)];
  const uint8_t* data = nullptr;
  int32_t size = 0;
  BT type = BT::kUnknown;
  // The scalars a total is handed over as.
  int32_t count = 0;
  int64_t whole = 0;
  float single = 0;
  double real = 0;
  switch (plan.kind) {
    case FieldBytes::Kind::kNone:
      return false;
    case FieldBytes::Kind::kCell: {
      // Past the end the walk still stands on the last row.
      const uint8_t* bytes = nullptr;
      const Cell& cell = WalkRow(bytes)[plan.place];
      if (!cell.null) {
        data = bytes + cell.offset;
        size = cell.size;
        type = cell.type;
      }
      break;
    }
    case FieldBytes::Kind::kTotal: {
      const Fold& fold = *folds_[static_cast<size_t>(plan.place)];
      const FoldState& s =
          totals_made_
              ? totals_[static_cast<size_t>(plan.place) * group_count_ + group_no_]
              : fold.state;
      switch (fold.kind) {
        case Fold::Kind::kCountAll:
        case Fold::Kind::kCount:
          count = s.count;
          data = reinterpret_cast<const uint8_t*>(&count);
          size = sizeof count;
          type = BT::kInteger;
          break;
        case Fold::Kind::kInteger:
          if (!s.any) break;
          whole = s.whole;
          data = reinterpret_cast<const uint8_t*>(&whole);
          size = sizeof whole;
          type = BT::kLargeInt;
          break;
        case Fold::Kind::kReal:
          if (!s.any) break;
          type = fold.type;
          if (type == BT::kSingle) {
            single = static_cast<float>(s.real);
            data = reinterpret_cast<const uint8_t*>(&single);
            size = sizeof single;
          } else {
            real = s.real;
            data = reinterpret_cast<const uint8_t*>(&real);
            size = sizeof real;
          }
          break;
        default:
          return false;
      }
      break;
    }
  }
  // As SetFieldValue: NULL sets the flag; a value of the column's type is copied unless it
  // is an empty text (NULL) or longer than the column (an error the value's way raises).
  if (data == nullptr) {
    SetFieldNullFlag(record, table_no, true);
    ++written_as_bytes_;
    return true;
  }
  if (type != column.BaseType || size > column.DataSize) return false;
  if (IsStringType(type) && size <= 1) {
    SetFieldNullFlag(record, table_no, true);
    ++written_as_bytes_;
    return true;
  }
  std::memcpy(record + column.BufferOffset, data, static_cast<size_t>(size));
  SetFieldNullFlag(record, table_no, false);
  ++written_as_bytes_;
  return true;
}

void TSDBAOGroupBy::InputReset() {
  if (!joined_) {
    left_->Reset();
    return;
  }
  if (!rows_read_) ReadJoinedRows();
  at_ = 0;
}

void TSDBAOGroupBy::InputAdvance() {
  if (!joined_)
    left_->Advance();
  else if (at_ < order_.size())
    ++at_;
}

void TSDBAOGroupBy::InputBack() {
  if (!joined_)
    left_->WorkingTable()->Prior();
  else if (at_ > 0)
    --at_;
}

bool TSDBAOGroupBy::InputEof() { return joined_ ? at_ >= order_.size() : left_->IsEof(); }

void TSDBAOGroupBy::ResetGroup() {
  for (Aggregate& aggregate : aggregates_) {
    // A folded aggregate's whole state is set at the group's end (FinishGroup); its value
    // keeps its buffer meanwhile.
    if (aggregate.fold < 0) aggregate.node->ResetAggregate();
    aggregate.seen.clear();
  }
  for (const std::unique_ptr<Fold>& fold : folds_) fold->state = FoldState{};
}

void TSDBAOGroupBy::AccumulateRow() {
  for (Aggregate& aggregate : aggregates_) {
    if (aggregate.fold >= 0) {
      // Added up from the row's bytes (or already, for every group); the total goes to the
      // aggregate at the group's end.
      if (totals_made_) continue;
      Fold& fold = *folds_[static_cast<size_t>(aggregate.fold)];
      if (aggregate.slot < 0) {
        fold.AddValue(fold.state, nullptr, true);  // COUNT(*)
        continue;
      }
      const Cell& cell = cells_[static_cast<size_t>(order_[at_]) * slot_fields_.size() +
                                static_cast<size_t>(aggregate.slot)];
      fold.AddValue(fold.state, bytes_.data() + cell.offset, cell.null);
      continue;
    }
    if (aggregate.slot >= 0) {
      // The value GetFieldValue would copy, lent where it lies (the rows stay until the
      // walk is over; the aggregate copies what it keeps).
      const Cell& cell = cells_[static_cast<size_t>(order_[at_]) * slot_fields_.size() +
                                static_cast<size_t>(aggregate.slot)];
      if (cell.null)
        lent_->Clear(cell.type);
      else
        lent_->SetData(bytes_.data() + cell.offset, cell.size, cell.type, false);
      static_cast<TSDBExprNodeAggregated*>(aggregate.node)->AccumulateValue(*lent_);
      continue;
    }
    if (aggregate.distinct) {
      const TSDBVariant& value = aggregate.node->Operand(0)->GetValue();
      if (value.IsNull()) continue;
      auto at = std::lower_bound(
          aggregate.seen.begin(), aggregate.seen.end(), value,
          [](const std::unique_ptr<TSDBVariant>& seen, const TSDBVariant& v) { return Less(*seen, v); });
      if (at != aggregate.seen.end() && !Less(value, **at)) continue;  // taken before
      auto copy = std::make_unique<TSDBVariant>();
      copy->Assign(value, true);
      aggregate.seen.insert(at, std::move(copy));
    }
    aggregate.node->Accumulate();
  }
}

void TSDBAOGroupBy::ReadGroupValues(std::vector<std::unique_ptr<TSDBVariant>>& values) {
  values.resize(group_positions_.size());
  for (size_t k = 0; k < group_positions_.size(); ++k) {
    if (!values[k]) values[k] = std::make_unique<TSDBVariant>();
    GetFieldValue(*values[k], group_positions_[k], true);
  }
}

bool TSDBAOGroupBy::SameGroup() {
  // Sorted: a row is in the group of the row before it unless a group begins with it.
  if (keyed_) return group_starts_[at_] == 0;
  if (joined_) {
    for (size_t k = 0; k < key_slots_.size(); ++k)
      if (CompareJoinedKey(k, order_[at_], group_row_) != 0) return false;
    return true;
  }
  ReadGroupValues(row_values_);
  for (size_t k = 0; k < group_positions_.size(); ++k) {
    TSDBCompareResult compared = kCompareEqual;
    try {
      compared = row_values_[k]->Compare(*group_values_[k], false, false, false);
    } catch (const std::exception& e) {
      const std::string name = fields_[static_cast<size_t>(group_positions_[k])].Name;
      SdbRaiseFmt(Err::kGroupCompare, "Cannot compare values for fields: %s, %s. Error: %s",
                  {name, name, std::string(e.what())});
    }
    if (compared != kCompareEqual) return false;
  }
  return true;
}

void TSDBAOGroupBy::First() {
  CountWrittenAsBytes();
  field_bytes_.clear();
  CollectGroupAggregates();
  end_ = false;
  first_step_ = true;
  input_done_ = false;
  InputReset();
  FindAggregateSlots();
  Next();
}

void TSDBAOGroupBy::Next() {
  TSDBAO& input = *left_;
  if (whole_input_) {
    if (!first_step_) {
      end_ = true;
      return;
    }
    first_step_ = false;
    ResetGroup();
    if (!FoldWholeTable())
      for (; !input.IsEof(); input.Advance()) AccumulateRow();
    // Fields that are no aggregates come from the first row (none for an empty input).
    input.Reset();
    return;
  }
  if (first_step_) {
    first_step_ = false;
    group_no_ = 0;
  } else {
    if (input_done_) {
      end_ = true;
      return;
    }
    InputAdvance();  // from the last row of the group before onto the first of this one
    ++group_no_;
  }
  if (InputEof()) {
    end_ = true;
    return;
  }
  if (totals_only_) {
    // Every aggregate's totals are made: the walk steps from the group's first row straight
    // onto its last (or past it at the input's end, as below).
    size_t end = at_ + 1;
    while (end < order_.size() && group_starts_[end] == 0) ++end;
    if (end >= order_.size()) {
      at_ = order_.size();
      input_done_ = true;
    } else {
      at_ = end - 1;
    }
    FinishGroup();
    return;
  }
  ResetGroup();
  if (joined_)
    group_row_ = order_[at_];
  else
    ReadGroupValues(group_values_);
  for (;;) {
    AccumulateRow();
    InputAdvance();
    if (InputEof()) {
      // At its end the input still stands on its last row: the group's.
      input_done_ = true;
      FinishGroup();
      return;
    }
    if (!SameGroup()) {
      InputBack();  // back onto the group's last row
      FinishGroup();
      return;
    }
  }
}

}  // namespace sdb
