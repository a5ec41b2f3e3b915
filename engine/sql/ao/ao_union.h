// TSDBAOUnion: the set operator, the rows of two query results combined by UNION, INTERSECT or
// EXCEPT (MINUS), with or without ALL, the columns paired by position, by name
// (CORRESPONDING) or by a list of names (CORRESPONDING BY).
//
// Pairing: without a list, every result column of the left input in order with, under
// CORRESPONDING, the first right column of the same name (case ignored), else the right column
// at the same position; a list pairs, per name, the first left and the first right column of
// that name.  A column without a partner is left out.  For UNION ALL, INTERSECT and EXCEPT a
// pair where either column is Bytes, VarBytes, Blob, Graphic or GUID is left out as well (the
// merges compare whole rows, and these types have no order); a UNION without ALL keeps it.
// Each result field is named, typed and placed as its left column, sized as the larger of the
// two.
//
// The merges read both inputs as sorted streams (each input is asked for its rows in the
// order of its paired columns whenever the operation compares rows) and compare rows column
// pair by column pair, NULL equal to NULL and below any value:
//   UNION ALL    every left row, then every right row, in the inputs' own order;
//   UNION        a merge that skips right rows equal to the current left row;
//   INTERSECT    every left row that has an equal right row;
//   EXCEPT       every left row that has no equal right row.
// Without ALL the materialised result keeps one row per distinct column values, so INTERSECT
// ALL gives a left row once per left duplicate that has a partner, and EXCEPT ALL none of the
// duplicates of a value the right input has.
//
// The inputs are opened, and so read, when the operator is opened, not when it is made: a
// statement takes its read locks on the base tables between building its tree and opening
// it, so the inputs are read under those locks.  Once opened the operator materialises its
// result and frees its inputs.
//
// Errors (ESDBException, Err::): at creation kSetOperationInvalid for an unknown operation,
// kCorrespondingListEmpty for an empty CORRESPONDING BY list, kSetOperationNoColumns when no
// pair is left; kSetOperationCompare for rows that cannot be compared; those of the operator
// base and of the inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/ao/ao.h"

namespace sdb {

// The stored codes of the set operations.
enum class TSDBSetOperation : uint8_t { kUnion = 0, kIntersect = 1, kExcept = 2 };

class TSDBAOUnion : public TSDBAO {
 public:
  // Takes both inputs (not yet opened).  `columns` (null: none) is a CORRESPONDING BY list
  // (column names only); `distinct` is false with ALL.
  TSDBAOUnion(std::unique_ptr<TSDBAO> left, std::unique_ptr<TSDBAO> right,
              TSDBSetOperation operation, bool corresponding, bool distinct,
              const TSDBFields* columns);
  ~TSDBAOUnion() override;

  // A UNION without ALL of two joins takes their rows as they come, without a sorted table
  // of each (see StreamsInputs); any other opens as the base does.
  void Open(bool open_as_result, const TSDBOuterReferences& outer) override;
  void First() override;
  void Next() override;
  bool Eof() override;

  // Whether a UNION without ALL may read its join inputs as streams (on by default; tests
  // compare with the merge of sorted inputs).  Process-wide.
  static void SetStreamInputs(bool on);
  // How many unions read their inputs so, since the process started.
  static int64_t StreamedUnions();

  TSDBSetOperation Operation() const { return operation_; }
  // Whether this UNION without ALL reads its inputs as they come: both are joins whose rows
  // need no table of their own to be what they are (no DISTINCT, window or INTO target), and
  // the result takes no window either.  Its DISTINCT table's unique index then both drops
  // the repeated rows and, read by that index, lists them in the order the merge of sorted
  // inputs wrote them; an ORDER BY of the union gets the other columns after its own, so
  // that its ties come in that order too.
  // Asked of an operator not opened yet: what its Open will do.
  bool StreamsInputs() const;
  // The input field numbers of the column pairs, pair i joining left i with right i.
  const std::vector<int32_t>& LeftColumns() const { return left_columns_; }
  const std::vector<int32_t>& RightColumns() const { return right_columns_; }

 private:
  // How the current left row compares with the current right row.
  enum class Order : uint8_t { kEqual, kLeftLess, kLeftGreater };

  Order CompareRows();
  void NextStreamed();
  // Every result field reads the left (true) or the right input from now on.
  void SwitchTo(bool left);
  void NextUnionAll();
  void NextUnion();
  void NextIntersect();
  void NextExcept();

  TSDBSetOperation operation_;
  bool distinct_rows_;
  std::vector<int32_t> left_columns_;
  std::vector<int32_t> right_columns_;
  bool from_left_ = true;  // the current row is the left input's
  bool first_step_ = false;
  bool end_ = false;
  bool streamed_ = false;  // this run reads its inputs as streams (Open)
  std::unique_ptr<TSDBVariant> left_value_, right_value_;  // scratch of CompareRows
};

}  // namespace sdb
