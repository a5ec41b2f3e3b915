#include "engine/sql/ao/ao_group_by.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expression.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

namespace {

// NULL first and equal to NULL; texts with their case.
bool Less(const TSDBVariant& a, const TSDBVariant& b) {
  return a.Compare(b, false, false, false) == kCompareLess;
}

}  // namespace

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

TSDBAOGroupBy::~TSDBAOGroupBy() = default;

void TSDBAOGroupBy::BuildResultFields(std::vector<TSDBSelectListItem>* items,
                                      int32_t highest_index, bool distinct) {
  TSDBAO::BuildResultFields(items, highest_index, false);
  if (items == nullptr || highest_index < 0) return;
  const int32_t last = std::min(highest_index, static_cast<int32_t>(items->size()) - 1);
  for (int32_t index = 0; index <= last; ++index) {
    const TSDBSelectListItem& item = (*items)[static_cast<size_t>(index)];
    if (item.IsExpression || item.IsStar) continue;
    std::vector<int32_t> found;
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

void TSDBAOGroupBy::ResetGroup() {
  for (Aggregate& aggregate : aggregates_) {
    aggregate.node->ResetAggregate();
    aggregate.seen.clear();
  }
}

void TSDBAOGroupBy::AccumulateRow() {
  for (Aggregate& aggregate : aggregates_) {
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
  CollectGroupAggregates();
  end_ = false;
  first_step_ = true;
  input_done_ = false;
  left_->Reset();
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
    for (; !input.IsEof(); input.Advance()) AccumulateRow();
    // Fields that are no aggregates come from the first row (none for an empty input).
    input.Reset();
    return;
  }
  if (first_step_) {
    first_step_ = false;
  } else {
    if (input_done_) {
      end_ = true;
      return;
    }
    input.Advance();  // from the last row of the group before onto the first of this one
  }
  if (input.IsEof()) {
    end_ = true;
    return;
  }
  ResetGroup();
  ReadGroupValues(group_values_);
  for (;;) {
    AccumulateRow();
    input.Advance();
    if (input.IsEof()) {
      // At its end the input still stands on its last row: the group's.
      input_done_ = true;
      return;
    }
    if (!SameGroup()) {
      input.WorkingTable()->Prior();  // back onto the group's last row
      return;
    }
  }
}

}  // namespace sdb
