// TSDBAOGroupBy: the grouping operator, forming groups of its input's rows and computing
// aggregates (GROUP BY, and aggregates over the whole input without GROUP BY).
//
// Its fields mirror the input's (hidden); the GROUP BY items name some of them (an item may
// also name a select-list alias), and the input is asked to deliver its rows sorted by them.
// A select list given to it (BuildResultFields) makes its computed items, aggregates included,
// fields of this operator, and a plain item must be a group field; afterwards every item names
// a field of this operator, so that an operator stacked above (TOP) shows the same list.  The
// condition it receives is the HAVING condition, tested on each group row.
//
// Grouping walks the sorted input once: a row whose group fields all equal those of the row
// before it (typed comparison, NULL equal to NULL) belongs to the same group.  A group row is
// produced with the input standing on the group's last row: aggregates over the group, any
// other field from that row.  Without GROUP BY the whole input is one group, and one row is
// produced even for an empty input.  An aggregate written with DISTINCT (COUNT DISTINCT (x))
// takes each distinct non-NULL value once per group.
//
// Errors (ESDBException, Err::): kGroupByFieldInvalid for a GROUP BY item no field or alias
// matches; kGroupSelectFieldNotFound, kFieldNotGrouped for a plain select item that is no
// field or not grouped; kGroupCompare when two group values cannot be compared; those of the
// operator base and of the aggregates.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/ao/ao.h"

namespace sdb {

class TSDBAOGroupBy : public TSDBAO {
 public:
  // `group_fields` null or empty: the whole input is one group.  The select list's items
  // 0..highest_index serve GROUP BY items that name an alias.
  TSDBAOGroupBy(std::unique_ptr<TSDBAO> input, const TSDBFields* group_fields,
                const std::vector<TSDBSelectListItem>* select_items, int32_t highest_index);
  ~TSDBAOGroupBy() override;

  // The base with distinct off, the checks of the plain items, then each computed item names
  // the field made for it.
  void BuildResultFields(std::vector<TSDBSelectListItem>* items, int32_t highest_index,
                         bool distinct) override;

  void First() override;
  void Next() override;
  bool Eof() override { return end_; }
  int64_t RecordCount() override { return left_->Count(); }

  bool WholeInput() const { return whole_input_; }
  const std::vector<int32_t>& GroupFieldPositions() const { return group_positions_; }

 private:
  // One aggregate node that a group resets and accumulates, with the values a DISTINCT
  // aggregate has taken in the current group (sorted).
  struct Aggregate {
    TSDBExprNode* node = nullptr;  // borrowed from the condition or a field's expression
    bool distinct = false;
    std::vector<std::unique_ptr<TSDBVariant>> seen;
  };

  // The whole input folded from the base table's record pages when the input is a base table
  // read whole in storage order under the statement's read lock and every aggregate reads a
  // plain column of it (or none): the same values in the same order as AccumulateRow over a
  // walk, summed with the same arithmetic, without a cursor move and a typed value per row.
  // False, with nothing accumulated, where that does not hold.
  bool FoldWholeTable();
  void CollectGroupAggregates();
  void ResetGroup();
  void AccumulateRow();
  // The group fields' values of the input's current row into `values` (copies).
  void ReadGroupValues(std::vector<std::unique_ptr<TSDBVariant>>& values);
  // True when the input's current row has the current group's values.
  bool SameGroup();

  bool whole_input_ = false;
  bool first_step_ = false;
  bool end_ = true;
  bool input_done_ = false;  // the walk has passed the input's last row
  std::vector<int32_t> group_positions_;
  std::vector<Aggregate> aggregates_;
  std::vector<std::unique_ptr<TSDBVariant>> group_values_;  // the current group's
  std::vector<std::unique_ptr<TSDBVariant>> row_values_;    // a row's, while compared
};

}  // namespace sdb
