// TSDBAOJoin: the join operator, the rows of two input operators combined: a cross join, or an
// inner, left, right or full outer join on key columns.
//
// Keys come from NATURAL (every right field whose name a left field has), from USING, or from
// the equalities the SQL processor takes out of ON and WHERE (TSDBExpression::
// ExtractJoinEqualities); each item of the two field lists names exactly one field of the
// join, and a pair of fields from one input is refused.  Every keyed join is a sort-merge:
// each input is asked to deliver its rows in key order (SetSortOrder), and the two sorted
// streams are merged (a base-table input whose rows below the other side's key cannot be
// given is moved to that key through its index after a few steps, so a join restricted on one
// side reads only the other side's matching rows), the right input's rows of one key (a group) replayed through a bookmark
// for every left row of that key.  A NULL key equals nothing, not even another NULL.  The
// cross join gives every right row for the first left row, then for the second, and so on.
//
// Outer joins: a left (right) row without a partner comes once with the right (left) side
// NULL; a full join does both.  The ON remainder of an outer join (what is left of its ON
// condition once the key equalities are taken out) is part of matching: a pair of equal keys
// whose remainder is not true is no pair, so in "a LEFT JOIN b ON a.k = b.k AND b.flag = 1" a
// row of a whose partners all fail the flag comes with b's side NULL.  The condition a join
// receives otherwise (WHERE terms pushed onto it, the ON condition of an inner join) filters
// the joined rows.
//
// Result fields: every field of the left input, then every field of the right, read through
// the inputs, each under the name its input shows (a FROM subquery's column under its alias);
// names that repeat an earlier one get "_1" (and further digits) appended, so "select a.x,
// b.* from a, b" shows b's columns that a also has as X_1 and so on.  The join streams its rows and materialises them when opened, then frees its
// inputs.  An inner or full join whose inputs carry no condition of their own reads the input
// with fewer records as its left one; an inner join restricted on its right side only reads
// that side first when the other side reaches a key through its index.  A grouping that takes
// every row at once has an inner join of two tables read each table in one pass instead
// (ReadRowsInOnePass), the same rows in the same order.
//
// Errors (ESDBException, Err::): kJoinListsLength, kJoinLeftFieldInvalid,
// kJoinRightFieldInvalid, kJoinKeyListsLength, kJoinNoKeys (also a NATURAL join without a
// common name), kJoinKeysSameInput at creation; kJoinKeyCompare for keys that cannot be
// compared; those of the operator base and of the inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/dataset_base.h"
#include "engine/sql/ao/ao.h"
#include "engine/sql/ao/table_reference.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

class TSDBAOJoin : public TSDBAO {
 public:
  // Takes both inputs and the ON remainder (null: none).  `left_fields` and `right_fields`
  // (null: empty) are the key columns of a join that is neither cross nor natural, pair i
  // joining item i of each; either item of a pair may name a field of either input.
  TSDBAOJoin(std::unique_ptr<TSDBAO> left, std::unique_ptr<TSDBAO> right, TSDBJoinType join_type,
             bool natural, const TSDBFields* left_fields, const TSDBFields* right_fields,
             std::unique_ptr<TSDBExpression> on_remainder);
  ~TSDBAOJoin() override;

  // Binds the ON remainder to the join, then the base Open (inputs, swap, materialisation).
  void Open(bool open_as_result, const TSDBOuterReferences& outer) override;

  void First() override;
  void Next() override;
  bool Eof() override { return end_; }
  // Materialised: the result's count; a cross join: the product of the inputs'; else 0.
  int64_t RecordCount() override;

  bool IsOuterJoin() const override { return outer_; }
  bool IsCrossJoin() const { return cross_; }
  // The ON remainder of an outer join (null: none).
  TSDBExpression* Remainder() const { return remainder_.get(); }

  TSDBJoinType JoinType() const { return join_type_; }
  // Positions of the key fields among the join's fields, pair i joining left i with right i.
  const std::vector<int32_t>& LeftKeys() const { return left_keys_; }
  const std::vector<int32_t>& RightKeys() const { return right_keys_; }
  // Whether the inputs were exchanged when the join opened.
  bool Swapped() const { return swapped_; }

  // For a reader that takes every row of the stream at once (a grouping over the join): an
  // inner join of two base tables, without a condition of its own, reads each input in one
  // pass under the statement's read lock instead of a cursor move per row: the left input's
  // rows, then the right input's rows whose first key lies between the lowest and highest left
  // key (a range of its index), and merges the two in memory.  `row` is called once for each
  // row the stream would give, in the same order; during the call PassedFieldValue reads the
  // row's fields as GetFieldValue would.  False, with `row` never called, where this does not
  // apply or a table offers no such pass (the caller walks the stream; the inputs' positions
  // are then undefined until First).  Given `discard`, rows may be given while the right input
  // is still being read (each as its right row comes, where no two left rows share a key): a
  // pass that then gives up calls `discard`, and the caller forgets every row given, before
  // it answers false.
  bool ReadRowsInOnePass(const std::function<void()>& row,
                         const std::function<void()>& discard = {});
  // REQUIRES: inside the `row` call of ReadRowsInOnePass; `field_no` a field of the join.
  void PassedFieldValue(TSDBVariant& value, int32_t field_no) const;
  // The same value as its bytes where the row holds them, without a copy: false when it is
  // NULL or has no bytes (`type` set all the same), else `data` points at its `size` bytes of
  // type `type` (valid until the `row` call returns).  As PassedFieldValue, REQUIRES: inside
  // the `row` call.
  bool PassedFieldBytes(int32_t field_no, const uint8_t*& data, int32_t& size,
                        TSDBBaseFieldType& type) const {
    const PassedColumn& column = pass_fields_[static_cast<size_t>(field_no)];
    type = column.type;
    const uint8_t* row = column.rows->current;
    if (GetFieldNullFlag(row, column.table_no)) return false;
    data = row + column.offset;
    size = column.size;
    return size > 0;
  }
  // Joins that, since the program started, took the condition of one input no index of its
  // table serves and evaluated it on the joined rows, so that the other input, restricted
  // through an index, drives the join (see LiftUnservedCondition).
  static int64_t LiftedConditions();
  // Process-wide switch (on by default): off, every input keeps its own condition, to compare
  // the two plans.
  static void SetLiftUnservedConditions(bool on);
  // Rows that joins, since the program started, stepped over one by one on a side that could
  // have sought past them instead (see CatchUp).
  static int64_t CatchUpSteps();
  // Joins whose rows were read by ReadRowsInOnePass, since the program started.
  static int64_t OnePassReads();
  // Process-wide switch (on by default): off, ReadRowsInOnePass always answers false (the
  // stream is walked), to compare the two.
  static void SetOnePassReads(bool on);
  // Groups, since the program started, after which a side's next row was not read because its
  // unique key cannot repeat the group's (see LeftGroupEnds and RightGroupEnds).
  static int64_t UniqueKeyGroupEnds();
  // Process-wide switch (on by default): off, the sides' next rows are always read to find
  // where a group ends, to compare the two.
  static void SetUniqueKeyGroupEnds(bool on);

 protected:
  // The input swap of inner and full joins.
  void AfterInputsOpened() override;
  bool RowsPairInputRows() const override { return true; }
  // An inner join of two restricted base tables where one table's condition is one no index
  // of it can serve (a test of computed values: every record would be read and tested) while
  // the other's names a field that begins one of its indexes, and the first table reaches
  // its join key through an index: the first table's condition becomes the join's.  The
  // join then reads the restricted side first, moving the other to each of its keys, and
  // tests the condition on the joined rows only (a product's lines reach their notes instead
  // of every note's date being tested).  The rows are the same.  Before the inputs open.
  void LiftUnservedCondition(const TSDBOuterReferences& outer);

 private:
  // Where the merge stands between two rows.
  enum class Phase : uint8_t {
    kScan,   // comparing the current left and right rows
    kGroup,  // walking the right rows of one key for the current left row
    kFlush,  // giving the right rows of a finished group that found no partner (right, full)
  };
  // What the next call does before it looks for a row: the move past the row just given.
  // kGroupEnd: the group's right row was its last (a unique key), the right side stays on it.
  enum class Move : uint8_t {
    kNone,
    kLeft,
    kRight,
    kGroupRight,
    kGroupEnd,
    kFlushRight,
    kLeftOfGroup
  };

  void NextCross();
  void ApplyMove();
  // Finds the next row of a keyed join and sets the null flags; sets the end flag at the end.
  void FindRow();
  // The current left row is done with the group: the next left row replays the group, or the
  // group ends.
  void LeaveGroupLeftRow();
  // Reads the key values of `input` at `positions` (the input's own field numbers); true when
  // one of them is NULL.
  static bool ReadKeys(TSDBAO& input, const std::vector<int32_t>& positions,
                       std::vector<std::unique_ptr<TSDBVariant>>& values);
  // The typed comparison of two key rows (-1, 0, 1), pair by pair.
  int CompareKeys(const std::vector<std::unique_ptr<TSDBVariant>>& left,
                  const std::vector<std::unique_ptr<TSDBVariant>>& right);
  // Whether the ON remainder holds for the current pair.
  bool RemainderHolds();
  // The input fields the key positions read.
  void SetInputKeyPositions();
  // Whether `input` can be moved straight to a key: a base table read through an index whose
  // first key field, ascending with its case kept, is the input's field `position`.
  static bool SeeksByKey(TSDBAO& input, int32_t position);
  // Whether `input`, which SeeksByKey, is read through a unique index of that one field: no
  // two of its rows share the key.
  static bool UniqueByKey(TSDBAO& input);
  // After a group, whether the left side's next row is known to have another key than the
  // group's without reading it: the left side seeks by a unique key, gives no rows alone, and
  // the right side stands past the group (at its end, or at a greater key).
  bool LeftGroupEnds();
  // Whether the group ends with the right row just joined: the right side seeks by a unique
  // key (and gives no rows alone), so its next row has another key and is not read for it.
  bool RightGroupEnds() const;
  // Per side that may seek: the steps taken over rows below the other side's key since the
  // last seek or match, and how many catch-ups in a row needed a seek to reach a partner.
  // After a few such, the partners lie far apart: the side seeks at once (the step that ended
  // the last partner's group has looked at the row right after it).
  struct CatchUpState {
    int32_t steps = 0;
    int32_t sought_in_a_row = 0;
    bool sought = false;  // the current catch-up has sought
    bool Far() const { return sought_in_a_row >= kFarAfterSeeks; }
    // A partner is reached: the catch-up that got there tells how far the next one goes.
    void Matched() {
      sought_in_a_row = sought ? sought_in_a_row + 1 : 0;
      sought = false;
      steps = 0;
    }
  };
  // Catch-ups in a row that sought before a side counts as far apart: a side whose gaps are
  // mostly short (a busy product's lines) seldom gets there, and loses little when it does.
  static constexpr int32_t kFarAfterSeeks = 2;
  // Moves `input`, whose key is below `target` (the other side's), past rows that can have no
  // partner: a step, or after a run of steps (none where the partners lie far apart), a seek
  // to the first key at or above `target`'s first value; never a seek while the first key of
  // `current` (the input's keys) equals the target's.
  void CatchUp(TSDBAO& input, bool seeks, int32_t key_position, CatchUpState& state,
               const std::vector<std::unique_ptr<TSDBVariant>>& current,
               const std::vector<std::unique_ptr<TSDBVariant>>& target);

  TSDBJoinType join_type_;
  bool cross_ = false;
  bool outer_ = false;
  bool left_alone_ = false;   // left rows without partner come with the right side NULL
  bool right_alone_ = false;  // right rows without partner come with the left side NULL
  std::unique_ptr<TSDBExpression> remainder_;
  std::vector<int32_t> left_keys_;
  std::vector<int32_t> right_keys_;
  std::vector<int32_t> left_input_keys_;   // the inputs' own field numbers of the keys
  std::vector<int32_t> right_input_keys_;
  bool swapped_ = false;
  // Per side, whether rows below the other side's key may be skipped by a seek, and the steps
  // taken over such rows since the last seek or match.  Only a side whose rows without partner
  // are not given may skip: a restricted header side then reaches only its lines.
  bool left_seeks_ = false;
  bool right_seeks_ = false;
  bool left_unique_ = false;  // the side's key is unique (UniqueByKey)
  bool right_unique_ = false;
  CatchUpState left_catch_up_;
  CatchUpState right_catch_up_;
  // The inputs' names of each key pair, left input first as created.
  std::vector<std::pair<std::string, std::string>> key_names_;

  bool end_ = true;
  Phase phase_ = Phase::kScan;
  Move move_ = Move::kNone;
  TBookmark group_start_;       // the first right row of the group
  int64_t group_size_ = -1;     // right rows in the group; -1 until the first walk ends
  int64_t group_pos_ = 0;       // the right row's place in the group
  bool left_matched_ = false;   // the current left row found a partner in the group
  std::vector<bool> group_matched_;  // per right row of the group (right and full joins)
  std::vector<std::unique_ptr<TSDBVariant>> left_values_, right_values_, group_values_;

  // ReadRowsInOnePass: one input's rows as read, each cut to the bytes of its table record
  // that hold the fields (null flags first), and the row the reader stands on.
  struct PassedRows {
    TSDBLocalCursor* cursor = nullptr;  // borrowed: the input's table cursor
    std::vector<uint8_t> bytes;
    size_t width = 0;
    const uint8_t* current = nullptr;
    size_t Count() const { return width == 0 ? 0 : bytes.size() / width; }
    const uint8_t* Row(size_t i) const { return bytes.data() + i * width; }
  };
  // Reads `input`'s rows into `rows`: its cursor's pass, else (`may_walk`) its moves; `each`
  // (when set) sees every record as it is read and may end the read by raising.  False when
  // neither is allowed or offered.
  static bool ReadInputRows(TSDBAO& input, bool may_walk, PassedRows& rows,
                            const std::function<void(const uint8_t*)>& each = {});
  // One table field as the pass reads it from a row's bytes (as the cursor's record buffer
  // holds it).
  struct PassedColumn {
    const PassedRows* rows = nullptr;  // the rows it is read from (null: none)
    int32_t table_no = -1;             // the field's number in its table (its null flag)
    int32_t offset = 0;
    int32_t size = 0;
    TSDBBaseFieldType type = TSDBBaseFieldType::kUnknown;
    // Whether its value in `row` reads as NULL (a value without bytes does too).
    bool NullIn(const uint8_t* row) const { return GetFieldNullFlag(row, table_no) || size <= 0; }
  };
  static PassedColumn ColumnOf(const PassedRows* rows, const TSDBLocalCursor& cursor,
                               int32_t table_no);
  // Whether a key of one passed row is NULL.
  static bool PassedKeyNull(const uint8_t* row, const std::vector<PassedColumn>& keys);
  // The typed comparison of the keys of two passed rows (-1, 0, 1), pair by pair, as
  // CompareKeys compares the values read from them (with its error).
  int ComparePassedKeys(const uint8_t* a, const std::vector<PassedColumn>& a_keys,
                        const uint8_t* b, const std::vector<PassedColumn>& b_keys,
                        size_t count) const;
  PassedRows pass_left_, pass_right_;
  // Per field of the join: the passed rows it reads and its table field there (rows null: a
  // field the pass cannot read).
  std::vector<PassedColumn> pass_fields_;
};

}  // namespace sdb
