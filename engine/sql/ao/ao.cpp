#include "engine/sql/ao/ao.h"

#include <algorithm>
#include <utility>

#include "engine/access/adv_field_defs.h"
#include "engine/access/adv_index_defs.h"
#include "engine/access/dataset_base.h"
#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/ao/field_names.h"
#include "engine/sql/ao/working_table_pool.h"
#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expr_node_string_function.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/name_slots.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

TNameSet::TNameSet(size_t expected) {
  slots_.assign(NameSlotCount(expected), 0);
  names_.reserve(expected);
  hashes_.reserve(expected);
}

bool TNameSet::Find(std::string_view name, uint32_t hash, size_t& at) const {
  return FindNameSlot(slots_, hashes_.data(), [this](size_t i) { return names_[i]; }, name, hash,
                      at);
}

void TNameSet::AddUnique(std::string& name) {
  uint32_t hash = NameHashIgnoreCase(name);
  size_t at = 0;
  if (Find(name, hash, at)) {
    name += "_";
    for (int digit = 1;; ++digit) {
      if (name.back() != '_') {
        hash = NameHashIgnoreCase(name);
        if (!Find(name, hash, at)) break;
      }
      name += std::to_string(digit % 10);
    }
  }
  names_.push_back(name);
  hashes_.push_back(hash);
  if (names_.size() * 2 > slots_.size()) {
    // Half full at most, so that a search meets a free slot soon.  The names held are unlike
    // each other: each goes to the first free slot from its hash.
    slots_.assign(slots_.size() * 2, 0);
    for (size_t i = 0; i < names_.size(); ++i) {
      Find(names_[i], hashes_[i], at);
      slots_[at] = static_cast<int32_t>(i) + 1;
    }
    return;
  }
  slots_[at] = static_cast<int32_t>(names_.size());
}

namespace {

constexpr const char* kInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Calls `visit` on every node of the subtree.
template <class Visit>
void VisitNodes(TSDBExprNode* node, Visit&& visit) {
  if (node == nullptr) return;
  visit(node);
  for (const auto& operand : node->Operands) VisitNodes(operand.get(), visit);
}

}  // namespace

// --- Creation and destruction ----------------------------------------------------------------

TSDBAO::TSDBAO(std::unique_ptr<TSDBAO> left, std::unique_ptr<TSDBAO> right,
               std::string table_name, std::string alias)
    : table_name_(std::move(table_name)),
      table_alias_(std::move(alias)),
      left_(std::move(left)),
      right_(std::move(right)) {
  if (left_) {
    disable_temp_files_ = left_->disable_temp_files_;
    context_ = left_->context_;
  }
  if (right_) {
    disable_temp_files_ = disable_temp_files_ || right_->disable_temp_files_;
    if (!left_) context_ = right_->context_;
  }
  working_table_ = std::make_unique<TSDBTable>(context_.Owner);
}

TSDBAO::TSDBAO(TSDBComponentOwner* owner, std::unique_ptr<TSDBTable> table,
               std::string table_name, std::string alias)
    : table_name_(std::move(table_name)),
      table_alias_(std::move(alias)),
      working_table_(std::move(table)) {
  context_.Owner = owner;
  if (!working_table_) working_table_ = std::make_unique<TSDBTable>(owner);
}

TSDBAO::~TSDBAO() {
  for (TSDBFieldLink& field : fields_) field.Expression.reset();
  condition_.reset();
  DropWorkingTable();
  left_.reset();
  right_.reset();
  rerun_left_.reset();
  rerun_right_.reset();
}

TSDBAOPassThrough::TSDBAOPassThrough(std::unique_ptr<TSDBAO> input)
    : TSDBAO(std::move(input), nullptr, "", "") {
  materialized_ = false;
}

void TSDBAO::DropWorkingTable() noexcept {
  if (!working_table_) return;
  if (pool_ != nullptr && !shape_.empty() && working_table_->Temporary() &&
      working_table_->Active()) {
    // A table still as it was made (no index added since, or only its own sort or DISTINCT
    // index) can serve the next run: open when its cursor shows the table's own columns, so
    // that the next run needs no open.  A sorted or DISTINCT table goes back only open, as
    // its index is temporary.
    try {
      TSDBLocalCursor* cursor = working_table_->Cursor();
      const int32_t indexes = indexed_shape_ ? 1 : 0;
      if (cursor != nullptr && cursor->GetIndexDefs()->GetCount() == indexes) {
        if (!projected_ && working_table_->State() == TDataSetState::dsBrowse) {
          pool_->Put(std::move(shape_), std::move(working_table_));
          return;
        }
        if (!indexed_shape_) {
          working_table_->Close();
          pool_->Put(std::move(shape_), std::move(working_table_));
          return;
        }
      }
    } catch (...) {
      // Not kept for the next run: dropped below like any other working table.
    }
  }
  DropFailure([&] {
    if (working_table_->Temporary() && !working_table_->TableName().empty()) {
      // Only a table this operator made is temporary: it goes whatever state it is in.
      working_table_->DeleteTable();
    } else {
      working_table_->Close();
    }
  });
  working_table_.reset();
}

void TSDBAO::KeepForRerun() {
  keep_for_rerun_ = true;
  rerun_sort_names_ = sort_names_;
  rerun_sort_directions_ = sort_directions_;
  rerun_sort_cases_ = sort_cases_;
}

void TSDBAO::ReleaseForRerun() {
  if (left_) left_->ReleaseForRerun();
  if (right_) right_->ReleaseForRerun();
}

void TSDBAO::PrepareRerun() {
  // Swapped, not moved: the emptied list keeps its room for Materialize's copy of this run.
  fields_.swap(rerun_fields_);
  rerun_fields_.clear();
  left_ = std::move(rerun_left_);
  right_ = std::move(rerun_right_);
  sort_names_ = rerun_sort_names_;
  sort_directions_ = rerun_sort_directions_;
  sort_cases_ = rerun_sort_cases_;
  materialized_ = false;
  // A result still open as it was made (no projection, nothing being edited) is this run's
  // table once emptied: the same fields make the same table.
  refill_ = !projected_ && !shape_.empty() && !indexed_shape_ && working_table_ &&
            working_table_->Temporary() && working_table_->Active() &&
            working_table_->State() == TDataSetState::dsBrowse;
  if (refill_) return;
  // Else it goes where this run's CreateResultTable takes it from, as it would when the
  // operator went.
  DropWorkingTable();
  working_table_ = std::make_unique<TSDBTable>(context_.Owner);
  projected_ = false;
  shape_.clear();
  indexed_shape_ = false;
}

void TSDBAO::ReleaseInputs() {
  left_.reset();
  right_.reset();
}

void TSDBAO::SetWorkingTablePool(TSDBWorkingTablePool* pool) {
  pool_ = pool;
  if (left_) left_->SetWorkingTablePool(pool);
  if (right_) right_->SetWorkingTablePool(pool);
}

// --- Stream ----------------------------------------------------------------------------------

int64_t TSDBAO::RecordCount() {
  return materialized_ && working_table_->Active() ? working_table_->RecordCount() : 0;
}

void TSDBAO::Reset() {
  if (materialized_)
    working_table_->First();
  else
    First();
}

void TSDBAO::Advance() {
  if (materialized_)
    working_table_->Next();
  else
    Next();
}

bool TSDBAO::IsEof() { return materialized_ ? working_table_->Eof() : Eof(); }

int64_t TSDBAO::Count() { return materialized_ ? working_table_->RecordCount() : RecordCount(); }

// --- Conditions, targets, windows ------------------------------------------------------------

std::unique_ptr<TSDBExpression> TSDBAO::TakeCondition() { return std::move(condition_); }

void TSDBAO::SetCondition(std::unique_ptr<TSDBExpression> condition) {
  if (!condition || !condition->Root) return;
  if (!condition_ || !condition_->Root) {
    condition_ = std::move(condition);
    return;
  }
  condition_->Root = std::make_unique<TSDBExprNodeBoolean>(
      TSDBOperatorCode::kAnd, true, false, std::move(condition_->Root), std::move(condition->Root));
}

void TSDBAO::SetIntoTable(bool in_memory, bool immediate, std::string table_name,
                          std::string database_name) {
  into_.InMemory = in_memory;
  into_.Immediate = immediate;
  into_.TableName = std::move(table_name);
  into_.DatabaseName = std::move(database_name);
}

void TSDBAO::SetTopRowCount(int32_t first_row, int32_t row_count) {
  top_row_count_ = row_count;
  top_first_row_ = first_row < 0 ? 1 : first_row;
}

// --- Base-table walks --------------------------------------------------------------------------

bool TSDBAO::OpenBaseTables() {
  if (is_base_table_) return OpenOwnTable();
  if (left_ && !left_->OpenBaseTables()) return false;
  return !right_ || right_->OpenBaseTables();
}

bool TSDBAO::LockBaseTables() {
  if (is_base_table_) return LockOwnTable();
  if (left_ && !left_->LockBaseTables()) return false;
  return !right_ || right_->LockBaseTables();
}

bool TSDBAO::UnlockBaseTables() {
  if (is_base_table_) return UnlockOwnTable();
  if (left_ && !left_->UnlockBaseTables()) return false;
  return !right_ || right_->UnlockBaseTables();
}

// --- Field names ---------------------------------------------------------------------------------

std::string TSDBAO::GetFieldName(int32_t field_no, bool own_name) {
  if (field_no < 0 || field_no >= FieldCount())
    SdbRaiseFmt(Err::kFieldNameNumber, kInvalidFieldNumber, {field_no, FieldCount()});
  const TSDBFieldLink& field = fields_[static_cast<size_t>(field_no)];
  if (field.SourceDataSet != nullptr) {
    if (field.SourceDataSet == working_table_.get()) return field.Name;
    const TSDBLocalCursor* cursor = field.SourceDataSet->Cursor();
    if (cursor != nullptr && cursor->TableFieldDefs && field.SourceFieldNo >= 0 &&
        field.SourceFieldNo < cursor->TableFieldDefs->GetCount())
      return cursor->TableFieldDefs->GetItem(field.SourceFieldNo)->Name;
    return field.Name;
  }
  if (own_name || field.SourceAO == nullptr || field.SourceAO == this) return field.Name;
  return field.SourceAO->GetFieldName(field.SourceFieldNo, false);
}

int32_t TSDBAO::ResultFieldCount() const {
  return result_fields_built_ ? static_cast<int32_t>(visible_.size()) : FieldCount();
}

int32_t TSDBAO::GetVisibleFieldIndex(int32_t n) const {
  if (!result_fields_built_) return n;
  return visible_[static_cast<size_t>(n)];
}

std::string TSDBAO::GetVisibleFieldDisplayName(int32_t n) {
  if (n < 0 || n >= ResultFieldCount())
    SdbRaiseFmt(Err::kOrderByFieldNumber, "Invalid field number in ORDER BY clause: %d", {n + 1});
  if (result_fields_built_) return visible_names_[static_cast<size_t>(n)];
  const TSDBFieldLink& field = fields_[static_cast<size_t>(n)];
  return field.DisplayName.empty() ? field.Name : field.DisplayName;
}

void TSDBAO::ShowAllFields() {
  visible_.clear();
  visible_names_.clear();
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TSDBFieldLink& field = fields_[static_cast<size_t>(i)];
    UnhideField(i);
    if (field.DisplayName.empty()) field.DisplayName = field.Name;
    visible_.push_back(i);
    visible_names_.push_back(field.Name);
  }
  result_fields_built_ = true;
}

void TSDBAO::AssignFieldNames() {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    std::string name = GetFieldName(i, false);
    if (name.empty()) name = MakeRandomName("Expr");
    fields_[static_cast<size_t>(i)].Name = std::move(name);
  }
  MakeFieldNamesUnique();
}

void TSDBAO::MakeFieldNamesUnique() {
  // Each name is final once checked: the set's views of the earlier names stay valid.
  TNameSet taken(fields_.size());
  for (TSDBFieldLink& field : fields_) taken.AddUnique(field.Name);
}

// --- Field values and descriptions -------------------------------------------------------------

void TSDBAO::GetFieldValue(TSDBVariant& value, int32_t field_no, bool allow_hidden) {
  // Every way out but an expression's result leaves the value cleared.
  if (field_no < 0 || field_no >= FieldCount()) {
    value.Clear();
    SdbRaiseFmt(Err::kFieldValueNumber, kInvalidFieldNumber, {field_no, FieldCount()});
  }
  TSDBFieldLink& field = fields_[static_cast<size_t>(field_no)];
  if (field.SourceDataSet == nullptr && field.SourceAO == nullptr) {
    value.Clear();
    SdbRaiseFmt(Err::kInvalidFieldLink, "Invalid field link: table name = %s, FieldNo = %d",
                {table_name_, field_no});
  }
  if (field.Hidden && !allow_hidden) {
    value.Clear();
    SdbRaiseFmt(Err::kHiddenFieldValue, kHiddenField,
                {table_name_, field.Name, field.DisplayName, field_no});
  }
  if (field.IsExpression && field.Expression) {
    // The result is assigned over the value, whose own buffer takes it when it has that
    // size: a value fetched row after row costs no allocation.  A failure leaves the value
    // cleared.
    try {
      if (TSDBVariant* result = field.Expression->GetValue(true))
        value.Assign(*result, true);
      else
        value.Clear();
    } catch (...) {
      value.Clear();
      throw;
    }
    return;
  }
  // A column's value is copied over the value's own buffer, which has the column's size from
  // the last row: a key or a field read row after row costs no allocation.  Every way out
  // sets the value or leaves it cleared.
  if (field.SourceDataSet != nullptr) {
    TSDBDataSet& dataset = *field.SourceDataSet;
    if (dataset.Bof() && dataset.Eof()) {
      value.Clear();
      return;
    }
    try {
      dataset.GetFieldValue(value, field.SourceFieldNo, true);
    } catch (...) {
      value.Clear();
      throw;
    }
    return;
  }
  if ((left_null_ && field.SourceAO == left_.get()) ||
      (right_null_ && field.SourceAO == right_.get())) {
    value.Clear();
    return;
  }
  field.SourceAO->GetFieldValue(value, field.SourceFieldNo, true);
}

TSDBAdvancedFieldType TSDBAO::GetFieldDataType(int32_t field_no) {
  if (field_no < 0 || field_no >= FieldCount())
    SdbRaiseFmt(Err::kFieldTypeNumber, kInvalidFieldNumber, {field_no, FieldCount()});
  return fields_[static_cast<size_t>(field_no)].DataType;
}

int32_t TSDBAO::GetFieldSize(int32_t field_no) {
  if (field_no < 0 || field_no >= FieldCount())
    SdbRaiseFmt(Err::kFieldSizeNumber, kInvalidFieldNumber, {field_no, FieldCount()});
  return fields_[static_cast<size_t>(field_no)].Size;
}

int32_t TSDBAO::GetFieldPrecision(int32_t field_no) {
  if (field_no < 0 || field_no >= FieldCount())
    SdbRaiseFmt(Err::kFieldPrecisionNumber, kInvalidFieldNumber, {field_no, FieldCount()});
  return fields_[static_cast<size_t>(field_no)].Precision;
}

// --- Finding fields --------------------------------------------------------------------------

void TSDBAO::TPositionList::Add(int32_t position) {
  if (size_ < kInline) {
    inline_[size_++] = position;
    return;
  }
  if (size_ == kInline) more_.assign(inline_, inline_ + kInline);
  more_.push_back(position);
  ++size_;
}

int32_t TSDBAO::FindFields(std::string_view name, std::string_view qualifier, bool unhide,
                           std::vector<int32_t>* positions, bool keep_hidden) {
  TPositionList found;
  FindFieldsInto(name, qualifier, unhide, keep_hidden, found);
  if (positions != nullptr)
    for (int32_t i : found)
      if (!Contains(*positions, i)) positions->push_back(i);
  return static_cast<int32_t>(found.size());
}

void TSDBAO::FindFieldsInto(std::string_view name, std::string_view qualifier, bool unhide,
                            bool keep_hidden, TPositionList& found) {
  // Every list of positions lives on the stack: a statement looks up each name of its select
  // list, conditions and keys through every operator down to its tables.
  if (is_base_table_ && !qualifier.empty() && !SameName(qualifier, table_alias_) &&
      !SameName(qualifier, table_name_))
    return;
  // `new_position`: `i` is not in the list yet (each field is visited once by "*").
  auto take = [&](int32_t i, bool may_unhide, bool new_position = false) {
    if (!new_position && found.Contains(i)) return;
    found.Add(i);
    if (unhide && may_unhide && !keep_hidden) fields_[static_cast<size_t>(i)].Hidden = false;
  };
  if (name == "*") {
    if (is_base_table_) {
      for (int32_t i = 0; i < FieldCount(); ++i) take(i, true, true);
    } else if (!left_ && !right_) {
      // Materialised: its inputs are gone, and its result is what it holds.
      for (int32_t i = 0; i < FieldCount(); ++i)
        if (!fields_[static_cast<size_t>(i)].Hidden) take(i, false, true);
    } else {
      const bool unhide_star = unhide && !is_group_by_;
      TPositionList from_left, from_right;
      if (left_) left_->FindFieldsInto("*", qualifier, unhide_star, keep_hidden, from_left);
      if (right_) right_->FindFieldsInto("*", qualifier, unhide_star, keep_hidden, from_right);
      for (int32_t i = 0; i < FieldCount(); ++i) {
        const TSDBFieldLink& field = fields_[static_cast<size_t>(i)];
        const bool match =
            (left_ && field.SourceAO == left_.get() && from_left.Contains(field.SourceFieldNo)) ||
            (field.IsExpression && SameName(qualifier, table_name_)) ||
            (right_ && field.SourceAO == right_.get() && from_right.Contains(field.SourceFieldNo));
        if (match) take(i, unhide_star, true);
      }
    }
  } else {
    // A FROM subquery's result read from outside has the columns its select list shows, under
    // the names shown: a column of its input that shares a name is not one of them (SELECT
    // qty, id FROM (SELECT id AS qty, qty AS id FROM l) d).
    if (named_as_subquery_ && result_fields_built_ && !binding_own_items_ &&
        (qualifier.empty() || SameName(qualifier, table_alias_))) {
      for (size_t n = 0; n < visible_.size(); ++n) {
        if (SameName(visible_names_[n], name)) {
          take(visible_[n], true);
          return;
        }
      }
    }
    // A grouping's result column shown under the name is the one meant: the grouped row
    // holds it, where the input's column of that name is one row's.
    if (is_group_by_ && !binding_own_items_ && qualifier.empty()) {
      for (size_t n = 0; n < visible_.size(); ++n) {
        if (SameName(visible_names_[n], name)) {
          take(visible_[n], true);
          return;
        }
      }
    }
    for (TSDBAO* child : {left_.get(), right_.get()}) {
      if (child == nullptr) continue;
      TPositionList reported;
      child->FindFieldsInto(name, qualifier, unhide, keep_hidden, reported);
      if (reported.size() == 0) continue;
      for (int32_t i = 0; i < FieldCount(); ++i) {
        const TSDBFieldLink& field = fields_[static_cast<size_t>(i)];
        if (field.SourceAO == child && reported.Contains(field.SourceFieldNo)) take(i, true);
      }
    }
    if (qualifier.empty() || SameName(qualifier, table_name_) ||
        SameName(qualifier, table_alias_)) {
      const auto named = [&](int32_t i) {
        const TSDBFieldLink& field = fields_[static_cast<size_t>(i)];
        return SameName(field.Name, name) ||
               (!field.DisplayName.empty() && SameName(field.DisplayName, name));
      };
      // A column of the select list comes first: a hidden column of the input that shares
      // its name (an aggregate's alias equal to a table column's name) must not stand in
      // for it.
      int32_t match = -1;
      // A name in the select list being built reads a column by the column's own name, before
      // a value or a column an earlier item showed under that name (COUNT(*) AS n, SUM(n);
      // id AS n, n AS id).
      for (int32_t i = 0; binding_own_items_ && i < FieldCount() && match < 0; ++i)
        if (!fields_[static_cast<size_t>(i)].IsExpression &&
            SameName(fields_[static_cast<size_t>(i)].Name, name))
          match = i;
      // A name qualified by a table's name or alias is the table's column: a name the result
      // shows another column under does not stand in for it (id AS qty ... ORDER BY l.qty).
      const bool table_qualified = is_base_table_ && !qualifier.empty() &&
                                   !(named_as_subquery_ && SameName(qualifier, table_alias_));
      for (int32_t i = 0; table_qualified && i < FieldCount() && match < 0; ++i)
        if (SameName(fields_[static_cast<size_t>(i)].Name, name)) match = i;
      for (size_t n = 0; n < visible_.size() && match < 0; ++n)
        if (SameName(visible_names_[n], name) || named(visible_[n])) match = visible_[n];
      for (int32_t i = 0; i < FieldCount() && match < 0; ++i)
        if (named(i)) match = i;
      if (match >= 0) take(match, true);
    }
  }
}

// --- Select list ---------------------------------------------------------------------------------

void TSDBAO::BuildResultFields(std::vector<TSDBSelectListItem>* items, int32_t highest_index,
                               bool distinct) {
  if (items == nullptr || highest_index < 0) {
    FindFields("*", "", true, nullptr, false);
  } else {
    const int32_t last = std::min(highest_index, static_cast<int32_t>(items->size()) - 1);
    for (int32_t index = 0; index <= last; ++index) {
      TSDBSelectListItem& item = (*items)[static_cast<size_t>(index)];
      if (item.IsExpression && item.Expression &&
          (is_group_by_ || !item.Expression->IsAggregated())) {
        TSDBFieldLink field;
        field.Expression = std::move(item.Expression);
        TSDBExpression& expression = *field.Expression;
        binding_own_items_ = true;
        TScopeExit bound([this] { binding_own_items_ = false; });
        expression.BindToAO(this, outer_.AO, outer_.Cursor);
        UnhideReadFields(expression);
        field.Name = item.Alias.empty() ? MakeRandomName("Expr") : item.Alias;
        field.DisplayName = field.Name;
        // Shown under its alias, but found by a name of its own where an input column has the
        // alias for its name (l.qty * 2 AS id beside l.id): a sort or an operator above names
        // the field it means.
        for (const TSDBFieldLink& other : fields_) {
          if (!item.Alias.empty() && SameName(other.Name, item.Alias)) {
            field.Name = MakeRandomName("Expr");
            break;
          }
        }
        field.DataType = expression.GetDataType();
        field.Size = expression.GetDataSize();
        field.Precision = expression.GetExtraSize();
        field.SourceAO = this;
        field.Hidden = false;
        field.IsExpression = true;
        field.IsAggregate = expression.IsAggregated();
        has_computed_fields_ = true;
        const bool plain_after = !is_group_by_ && !field.IsAggregate;
        const std::string name = field.Name;
        fields_.push_back(std::move(field));
        visible_.push_back(FieldCount() - 1);
        visible_names_.push_back(fields_.back().DisplayName);
        // The item now names the field made for it, for the operators above; under
        // grouping it stays a computed item until the grouping operator has checked the
        // plain ones.
        item.TableName.clear();
        item.ColumnName = name;
        if (plain_after) item.IsExpression = false;
      } else if (item.IsStar || !item.IsExpression) {
        TPositionList positions;
        const std::string_view name = item.IsStar ? std::string_view("*") : item.ColumnName;
        binding_own_items_ = true;
        FindFieldsInto(name, item.TableName, true, false, positions);
        binding_own_items_ = false;
        if (positions.size() == 0)
          SdbRaiseFmt(Err::kResultFieldNotFound, "Cannot find field %s",
                      {item.TableName.empty() ? std::string(name)
                                              : item.TableName + "." + std::string(name)});
        if (item.IsStar) {
          for (int32_t position : positions) {
            visible_.push_back(position);
            visible_names_.push_back(fields_[static_cast<size_t>(position)].Name);
          }
        } else {
          // The alias names this column of the result, and lets ORDER BY find the field.
          const int32_t position = *positions.begin();
          TSDBFieldLink& field = fields_[static_cast<size_t>(position)];
          visible_.push_back(position);
          visible_names_.push_back(item.Alias.empty() ? field.Name : item.Alias);
          if (!item.Alias.empty()) field.DisplayName = item.Alias;
        }
      }
      // An aggregate outside grouping makes no field here: the grouping operator above
      // computes it.
    }
  }
  std::vector<std::string> names;
  for (int32_t position : visible_) {
    TSDBFieldLink& field = fields_[static_cast<size_t>(position)];
    if (field.DisplayName.empty()) field.DisplayName = field.Name;
    names.push_back(field.Name);
  }
  if (distinct) SetDistinct(JoinFieldNames(names));
  result_fields_built_ = true;
}

void TSDBAO::ShowVisibleFieldsOf(const TSDBAO& input) {
  visible_.clear();
  visible_names_.clear();
  for (size_t n = 0; n < input.visible_.size(); ++n) {
    const int32_t source = input.visible_[n];
    for (int32_t i = 0; i < FieldCount(); ++i) {
      TSDBFieldLink& field = fields_[static_cast<size_t>(i)];
      if (field.SourceAO != &input || field.SourceFieldNo != source) continue;
      UnhideField(i);
      field.DisplayName = input.fields_[static_cast<size_t>(source)].DisplayName;
      visible_.push_back(i);
      visible_names_.push_back(input.visible_names_[n]);
      break;
    }
  }
  result_fields_built_ = true;
}

void TSDBAO::UnhideField(int32_t position) {
  TSDBFieldLink& field = fields_[static_cast<size_t>(position)];
  field.Hidden = false;
  if (field.SourceAO != nullptr && field.SourceAO != this)
    field.SourceAO->UnhideField(field.SourceFieldNo);
}

void TSDBAO::UnhideReadFields(const TSDBExpression& expression) {
  VisitNodes(expression.Root.get(), [this](TSDBExprNode* node) {
    auto* field = dynamic_cast<TSDBExprNodeField*>(node);
    if (field == nullptr || field->AO != this || field->FieldNo < 0 || field->FieldNo >= FieldCount())
      return;
    const TSDBFieldLink& link = fields_[static_cast<size_t>(field->FieldNo)];
    if (link.SourceAO != nullptr && link.SourceAO != this)
      link.SourceAO->UnhideField(link.SourceFieldNo);
  });
}

void TSDBAO::CollectAggregates(TSDBExprNode* node, std::vector<TSDBExprNode*>& out) {
  if (node == nullptr) return;
  if (dynamic_cast<TSDBExprNodeAggregated*>(node) != nullptr) {
    out.push_back(node);
    return;
  }
  for (const auto& operand : node->Operands) CollectAggregates(operand.get(), out);
}

TSDBFieldLink TSDBAO::MirrorField(TSDBAO& input, int32_t position, std::string name) {
  const TSDBFieldLink& source = input.Field(position);
  TSDBFieldLink field;
  field.Name = std::move(name);
  field.DataType = source.DataType;
  field.Size = source.Size;
  field.Precision = source.Precision;
  field.BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  field.BlobCompressionMode = source.BlobCompressionMode;
  field.BlobBlockSize = source.BlobBlockSize;
  field.SourceAO = &input;
  field.SourceFieldNo = position;
  field.Hidden = true;
  return field;
}

// --- DISTINCT and sorting ------------------------------------------------------------------------

void TSDBAO::SetDistinct(std::string_view field_names) {
  // The list is read before it is kept: SetSortOrder hands over the kept one itself, whose
  // text the assignment frees.
  std::vector<std::string> names;
  SplitNameList(names, field_names);
  distinct_names_ = std::string(field_names);
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  distinct_ = !names.empty();
  distinct_positions_.clear();
  for (const std::string& name : names) {
    int32_t position = 0;
    for (int32_t i = 0; i < FieldCount(); ++i)
      if (SameName(fields_[static_cast<size_t>(i)].Name, name)) {
        position = i;
        break;
      }
    distinct_positions_.push_back(position);
  }
}

std::string TSDBAO::IndexStartingWith(const std::vector<std::string>& names,
                                      const std::vector<std::string>& directions,
                                      const std::vector<std::string>& cases) {
  if (!is_base_table_ || names.empty()) return "";
  for (size_t i = 0; i < names.size(); ++i)
    if (directions[i] != "ASC" || cases[i] != "CASE") return "";
  working_table_->UpdateIndexDefs();
  const TIndexDef* def = working_table_->IndexDefs().GetIndexForFields(JoinFieldNames(names), false);
  // Ascending and with the case of every key column kept, as the merge compares.
  if (def == nullptr || def->Options.Has(TIndexOption::ixCaseInsensitive) ||
      !def->CaseInsFields.empty() || !def->DescFields.empty())
    return "";
  // Keys cut shorter than a working index's would not keep the whole values in order.
  const TSDBAdvIndexDefs& own = working_table_->AdvIndexDefs();
  for (int32_t i = 0; i < own.Count(); ++i)
    if (SameName(own.GetItem(i)->Name, def->Name) && !own.GetItem(i)->MaxIndexedSizes.empty())
      return "";
  return def->Name;
}

bool TSDBAO::OwnIndexServesSort() const {
  if (!is_base_table_ || sort_names_.empty() || !working_table_) return false;
  const TSDBLocalCursor* cursor = working_table_->Cursor();
  if (cursor == nullptr || !cursor->IndexDefs) return false;
  std::vector<std::string> names, directions, cases;
  SortListsForTable(names, directions, cases);
  // The same search the sort index makes before it creates one.
  return cursor->IndexDefs->FindIndex(&names, &directions, cursor->TableFieldDefs.get(),
                                      SessionIDOf(cursor), &cases) != -1;
}

bool TSDBAO::MoveSortToSelectedRows(TSDBAO& above) {
  if (!is_base_table_ || sort_names_.empty() || distinct_ || above.left_.get() != this ||
      above.HasPendingSort() || OwnIndexServesSort())
    return false;
  std::vector<std::string> names;
  for (const std::string& sort_name : sort_names_) {
    int32_t position = -1;
    for (size_t i = 0; i < fields_.size() && position < 0; ++i)
      if (SameName(fields_[i].Name, sort_name)) position = static_cast<int32_t>(i);
    const TSDBFieldLink* mirror = nullptr;
    for (const TSDBFieldLink& field : above.fields_)
      if (field.SourceAO == this && field.SourceFieldNo == position && !field.IsExpression) {
        mirror = &field;
        break;
      }
    if (position < 0 || mirror == nullptr) return false;
    names.push_back(mirror->Name);
  }
  above.sort_names_ = std::move(names);
  above.sort_directions_ = std::move(sort_directions_);
  above.sort_cases_ = std::move(sort_cases_);
  sort_names_.clear();
  sort_directions_.clear();
  sort_cases_.clear();
  return true;
}

bool TSDBAO::SortInputAlike() {
  if (!left_ || sort_names_.empty()) return false;
  std::string names, descending, cases;
  for (size_t k = 0; k < sort_names_.size(); ++k) {
    const TSDBFieldLink* mirror = nullptr;
    for (const TSDBFieldLink& field : fields_)
      if (SameName(field.Name, sort_names_[k])) {
        mirror = &field;
        break;
      }
    if (mirror == nullptr || mirror->SourceAO != left_.get() || mirror->IsExpression ||
        mirror->SourceFieldNo < 0 || mirror->SourceFieldNo >= left_->FieldCount())
      return false;
    const std::string& name = left_->Field(mirror->SourceFieldNo).Name;
    names += (names.empty() ? "" : ";") + name;
    if (sort_directions_[k] == "DESC") descending += (descending.empty() ? "" : ";") + name;
    if (sort_cases_[k] == "NO_CASE") cases += (cases.empty() ? "" : ";") + name;
  }
  left_->SetSortOrder(names, descending, cases);
  return true;
}

void TSDBAO::SortInputBy(TSDBAO& input, const std::vector<int32_t>& positions) {
  std::vector<std::string> names;
  std::string text;
  for (int32_t position : positions) {
    const std::string& name = input.Field(position).Name;
    if (ContainsName(names, name)) continue;
    names.push_back(name);
    text += (text.empty() ? "" : ";") + name;
  }
  input.SetSortOrder(text, "", "");
  input.sort_by_prefix_ = true;
}

void TSDBAO::SetSortOrder(std::string_view field_names, std::string_view descending,
                          std::string_view case_insensitive) {
  sort_names_.clear();
  sort_directions_.clear();
  sort_cases_.clear();
  std::vector<std::string> names, desc, cases;
  SplitNameList(names, field_names);
  SplitNameList(desc, descending);
  SplitNameList(cases, case_insensitive);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    sort_names_.push_back(name);
    sort_directions_.push_back(ContainsName(desc, name) ? "DESC" : "ASC");
    sort_cases_.push_back(ContainsName(cases, name) ? "NO_CASE" : "CASE");
  }
  if (distinct_) SetDistinct(distinct_names_);
}

std::string TSDBAO::ColumnNameFor(std::string_view name) const {
  if (column_names_.empty()) return std::string(name);
  for (size_t i = 0; i < fields_.size(); ++i)
    if (columns_[i] >= 0 && SameName(fields_[i].Name, name)) return column_names_[i];
  for (size_t i = 0; i < rename_to_.size(); ++i)
    if (SameName(rename_to_[i], name)) return rename_from_[i];
  for (size_t i = 0; i < fields_.size(); ++i)
    if (columns_[i] >= 0 && SameName(column_names_[i], name)) return column_names_[i];
  return std::string(name);
}

void TSDBAO::SortListsForTable(std::vector<std::string>& names,
                               std::vector<std::string>& directions,
                               std::vector<std::string>& cases) const {
  names.clear();
  for (const std::string& name : sort_names_) names.push_back(ColumnNameFor(name));
  directions = sort_directions_;
  cases = sort_cases_;
}

void TSDBAO::ApplySortIndex(bool keep) {
  if (sort_names_.empty()) return;
  if (!working_table_ || working_table_->Cursor() == nullptr) SdbRaise(Err::kSortWithoutTable);
  if (working_table_->Cursor()->IndexName.empty() && !rows_in_sort_order_) {
    std::vector<std::string> names, directions, cases;
    SortListsForTable(names, directions, cases);
    shape_.clear();
    std::string index = sort_by_prefix_ ? IndexStartingWith(names, directions, cases) : "";
    if (index.empty()) index = working_table_->GetIndexNameForFields(names, directions, cases);
    working_table_->SetIndexName(index);
  }
  if (keep) return;
  sort_names_.clear();
  sort_directions_.clear();
  sort_cases_.clear();
}

}  // namespace sdb
