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
// Grouping over a join (GROUP BY directly over a join operator whose rows are passed on as
// they are: no DISTINCT, row window or INTO of its own, no large-value field) takes the
// joined rows as the join's stream gives them, without the join's working table and its sort
// index: the values of the join's columns (those the join would have materialised) are copied
// into memory per row, the rows are put in the group fields' order by the typed comparison
// the sort index uses (NULL first, texts with their case, equal keys in the join's order),
// and the walk above runs over them.  Where every group value has bytes in the comparison's
// order (NULL, texts of printable ASCII, integers), those bytes are made once per row and the
// sort and the walk compare them instead; the rows are then laid out again in that order
// (with every aggregate folded, only each group's last row, the one the walk reads).
// COUNT(*), COUNT, and SUM and AVG of a column whose values all have one integer or binary
// floating type are added up from the rows' bytes with the typed addition's arithmetic (keyed:
// every group's totals in one pass before the walk).  A group row's fields read from the rows
// in memory and its SUM and COUNT totals go into the result's record as their bytes where the
// column has the value's type (WriteFieldBytes).  Groups, aggregates (their types, bits,
// NULLs and errors), the group's last row and the result's order are those of the
// materialised join.
//
// A base table read in one pass whose aggregates are all added up from bytes goes further:
// its rows are not kept at all.  Each row goes straight to its set (the rows whose group cells
// hold the same values byte for byte, texts up to their end), which adds it to its totals and
// keeps it as its last row; the sets, put in the typed comparison's order, are the groups.  So
// the memory is the groups', not the rows'.  Where two sets compare equal (their rows would
// make one group, each total then adding their values interleaved), where an addition raises,
// or where a comparison fails, nothing is kept and the rows are read again as above.
//
// Errors (ESDBException, Err::): kGroupByFieldInvalid for a GROUP BY item no field or alias
// matches; kGroupSelectFieldNotFound, kFieldNotGrouped for a plain select item that is no
// field or not grouped; kGroupCompare when two group values cannot be compared; those of the
// operator base and of the aggregates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/platform/ascii_sort_key.h"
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

  // Decides whether the rows of a join input are grouped as they come (see above), then the
  // base Open.
  void Open(bool open_as_result, const TSDBOuterReferences& outer) override;
  // While grouping a join's rows in memory, a field mirroring the join reads the current
  // row's copy; otherwise the base.
  void GetFieldValue(TSDBVariant& value, int32_t field_no, bool allow_hidden) override;

  // A field read from the rows in memory (a group field) or a total added up from their
  // bytes (SUM, COUNT, COUNT(*) as a field of its own), written as its bytes where the
  // column's type is the value's.
  bool WriteFieldBytes(int32_t field_no, const TSDBFieldDef& column, int32_t table_no,
                       uint8_t* record) override;

  void First() override;
  void Next() override;
  bool Eof() override { return end_; }
  int64_t RecordCount() override;

  bool WholeInput() const { return whole_input_; }
  // Groups come in the order of their group fields (ascending, NULL first, texts with their
  // case): a sort by the first of them, in their order, ascending and with case, is expected
  // to find the group rows in its order already.
  bool RowsExpectedInSortOrder() const override;
  // Whether this run groups a join's rows as the join gives them (decided at Open).
  bool GroupsJoinedRows() const { return joined_; }
  // For tests: false sends every grouping over a join through the join's working table and
  // its sort index, as before.  Process-wide; true by default.
  static void SetGroupJoinedRows(bool on);
  // For tests: how many runs so far grouped a join's rows as they came (process-wide).
  static int64_t JoinedRowGroupings();
  // For tests: false groups a base table's rows through the table's sort index over the group
  // fields, walking the table in its order, as before.  Process-wide; true by default.
  static void SetGroupTableRows(bool on);
  // For tests: how many runs so far grouped a base table's rows in memory (process-wide).
  static int64_t TableRowGroupings();
  // For tests: how many groupings of rows in memory so far ordered them by the typed
  // comparison of one row per set of rows with the same group bytes (process-wide).
  static int64_t HashedGroupings();
  // For tests: how many groupings of a join's rows so far ordered them by byte keys made
  // from the group fields instead of the typed comparison (process-wide).
  static int64_t KeyedGroupings();
  // For tests: how many aggregates so far were added up per group straight from the joined
  // rows' bytes (process-wide).
  static int64_t FoldedGroupAggregates();
  // For tests: how many groupings so far had every total added up with each group's last row
  // gathered for the walk, no row laid out (process-wide).
  static int64_t GatheredGroupings();
  // For tests: false keeps every row of a base table in memory before grouping, as before.
  // Process-wide; true by default.
  static void SetGroupTableAsRead(bool on);
  // For tests: how many groupings so far kept only the groups of a base table's rows, added
  // up as the rows were read (process-wide).
  static int64_t GroupingsAsRead();
  // For tests: how many fields of result rows so far WriteFieldBytes wrote as bytes
  // (process-wide; a run's count is added once the run is over).
  static int64_t FieldsWrittenAsBytes();
  const std::vector<int32_t>& GroupFieldPositions() const { return group_positions_; }

 private:
  // One aggregate node that a group resets and accumulates, with the values a DISTINCT
  // aggregate has taken in the current group (sorted).
  struct Aggregate {
    TSDBExprNode* node = nullptr;  // borrowed from the condition or a field's expression
    bool distinct = false;
    std::vector<std::unique_ptr<TSDBVariant>> seen;
    // While grouping a join's rows in memory: the row place its single operand (a field of
    // this operator) reads, so the value is lent to the aggregate where it lies; else -1.
    int32_t slot = -1;
    // While grouping a join's rows in memory: its place in folds_ when its values are added up
    // from the rows' bytes (COUNT(*), COUNT, and SUM or AVG of a column whose values all have
    // one integer or binary floating type); else -1.
    int32_t fold = -1;
  };
  // One aggregate added up from stored bytes with the typed addition's arithmetic, and what
  // it has added up so far.
  struct Fold;
  struct FoldState {
    bool any = false;  // a value was added
    int32_t count = 0;
    // An integer fold's total, or a real fold's: always a value of the column's type, which
    // a double holds exactly (the addition itself is made wider).
    union {
      int64_t whole = 0;
      double real;
    };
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
  // The typed comparison of group field `k` of two rows in memory (-1, 0, 1), NULL first and
  // equal to NULL; kGroupCompare when the values cannot be compared.
  int CompareJoinedKey(size_t k, uint32_t a, uint32_t b) const;

  // One column value of a joined row copied into memory: its bytes in `bytes_`.
  struct Cell {
    size_t offset = 0;
    int32_t size = 0;
    TSDBBaseFieldType type = TSDBBaseFieldType::kUnknown;
    bool null = true;
  };

  // The row buffers of a grouping of joined rows, lent by the thread between runs: a
  // statement run again fills the memory it used before instead of mapping and faulting in
  // fresh pages for its rows each time.
  struct RowBuffers {
    std::vector<Cell> cells;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> order;
    std::vector<Cell> laid_cells;  // for LayOutInOrder's copy, or GatherGroupTotals'
    std::vector<uint8_t> laid_bytes;
  };
  static RowBuffers& SpareRowBuffers();
  // Hands this run's row buffers back to the thread, emptied (up to a size; larger ones go).
  void GiveBackRowBuffers() noexcept;

  // The group fields' values of each row in memory as bytes whose order is the typed
  // comparison's (NULL first, texts of printable ASCII by the engine's order with their case,
  // integers): the sort and the walk then compare bytes.  StartSortKeys begins with no rows;
  // AppendSortKey adds row `row` (the last one read).  False where a value has no such bytes
  // or a group field's values differ in type: the keys are dropped and the typed comparison
  // serves the run.
  bool StartSortKeys();
  bool AppendSortKey(uint32_t row);
  // Orders the rows by their keys; equal keys keep the join's order.
  void SortByKeys();
  // SortByKeys where every key has at most sixteen bytes and the bytes in which they differ,
  // with the rows' numbers, fit in 64 bits: each row is sorted as one number.  False, with
  // nothing changed, where that does not hold.  `entries`: SortByKeys' heads, in row order.
  template <typename Entry>
  bool SortPackedKeys(const Entry* entries, size_t count);
  // The rows in the order of a stable sort by the typed comparison of their group values
  // (with where each group begins), comparing only one row of each set of rows whose group
  // cells hold the same bytes: a set's rows are equal in any order of values.
  void SortByTypedKeys();
  bool SameKeyBytes(uint32_t a, uint32_t b) const;
  uint64_t KeyBytesHash(uint32_t row) const;
  // Copies the rows (cells and bytes) into the walk's order, so that the walk and the reading
  // of each group's fields go through memory in order; order_ then numbers them 0, 1, ...
  // Once per reading of the rows, and only for rows ordered by keys.
  void LayOutInOrder();
  // memcmp's sign of two rows' keys.
  int CompareKeys(uint32_t a, uint32_t b) const;
  size_t KeyBegin(uint32_t row) const { return row == 0 ? 0 : key_ends_[row - 1]; }

  // The row place a field of this operator reads while grouping a join's rows in memory, or
  // -1 where GetFieldValue would not read it from there.
  int32_t JoinedSlot(int32_t field_no) const;
  // The row place a field of this operator reads from the join's rows: JoinedSlot before
  // the rows are read.
  int32_t FieldSlot(int32_t field_no) const;
  // Sets each aggregate's slot and fold once the joined rows are in memory.
  void FindAggregateSlots();
  // The fold that adds up aggregate `aggregate` (a slot set, or COUNT(*)) over every group of
  // the rows in memory, or false where its values need the typed value's own accumulation.
  bool MakeGroupFold(const Aggregate& aggregate, Fold& fold) const;
  // Hands the folded totals of the group just walked to their aggregates (with every
  // group's totals made and no HAVING condition, when a value is first asked for).
  void FinishGroup();
  void HandOverTotals();
  // Forgets the totals made before; false when there is nothing to total (no group key, no
  // fold or no row), else true with `groups` the number of groups the rows make.
  bool StartTotals(size_t& groups);
  // With the rows ordered by keys: every group's folded totals added up in one pass over the
  // rows before the walk (each total takes the same values in the walk's order), leaving the
  // walk only the other aggregates.  Where an addition raises, nothing is kept and the walk
  // adds up as it goes (raising where it always did).
  void MakeGroupTotals();
  // MakeGroupTotals over rows still where they were read, with every aggregate folded: one
  // pass in the walk's order adds up every total and copies each group's last row (the only
  // one the walk reads) into group_cells_ / group_bytes_, in place of laying out every row.
  // Where an addition raises, nothing is kept (MakeGroupTotals after LayOutInOrder then
  // meets it as before).
  void GatherGroupTotals();
  // The cells of the row the walk stands on (past the end, the last one), and the bytes
  // they point into.
  const Cell* WalkRow(const uint8_t*& bytes) const;

  // Whether the input is a join whose rows can be grouped as they come, or a base table read
  // as it stands whose rows can be grouped so (read in one pass in storage order, or its
  // moves, and put in the group fields' order in memory instead of through a sort index over
  // every record of the table).
  bool CanGroupJoinedRows() const;
  // A base table input's rows, those its condition keeps, each handed to `row` as its
  // record's bytes in one pass of its cursor: false, with `row` perhaps called for some rows
  // that are then to be forgotten, where the table offers no such pass or a field the group
  // reads is no plain column of it.
  bool ReadTableInOnePass(const std::function<void(const uint8_t*)>& row);
  // Reads the join's rows (those its condition keeps) into memory and orders them by the
  // group fields; the walk stands on the first.
  void ReadJoinedRows();
  // Where the table's fields are plain columns of a record: their places in table_columns_.
  bool PlanTableColumns();
  // A base table's rows grouped as they are read (see above): with true the groups lie in
  // group_cells_ / group_bytes_ and their totals in totals_, as GatherGroupTotals leaves
  // them; false with nothing kept.
  bool GroupTableAsRead();
  // The input's walk: the rows in memory, or the input operator's.
  void InputReset();
  void InputAdvance();
  void InputBack();
  bool InputEof();

  bool joined_ = false;
  bool rows_read_ = false;
  bool as_read_ = false;      // GroupTableAsRead made this run's groups
  int64_t rows_as_read_ = 0;  // ... from so many rows
  // ReadTableInOnePass: per field of the base table input, where its record holds it.
  struct TableColumn {
    int32_t table_no = -1;
    int32_t offset = 0;
    int32_t size = 0;
    TSDBBaseFieldType type = TSDBBaseFieldType::kUnknown;
  };
  std::vector<TableColumn> table_columns_;
  // The rows came from the join's pass: every non-NULL cell of a place has that column's one
  // type and size (PassedFieldBytes), so a fold's check of them needs only the first.
  bool passed_rows_ = false;
  std::vector<int32_t> slots_;         // per join field: its place in a row, or -1
  std::vector<int32_t> slot_fields_;   // per place: the join's field number
  std::vector<Cell> cells_;            // row after row, slots_ places each
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> order_;        // the rows in group order
  std::vector<int32_t> key_slots_;     // per group field: its place in a row, or -1
  bool keyed_ = false;                 // the rows are compared by keys_
  bool laid_out_ = false;              // the rows lie in the walk's order (order_ is 0, 1, ...)
  // GatherGroupTotals' copy of each group's last row, group after group: the walk reads its
  // group's row there while group_rows_.
  std::vector<Cell> group_cells_;
  std::vector<uint8_t> group_bytes_;
  bool group_rows_ = false;
  std::vector<uint8_t> keys_;          // row after row, each row's group key bytes
  std::vector<TSDBBaseFieldType> key_types_;  // per group field: its values' type so far
  platform::AsciiSortKeyMaker texts_;         // the keys of texts, made with the run's order
  std::vector<size_t> key_ends_;       // per row: where its key ends in keys_
  std::vector<uint8_t> group_starts_;  // per place in order_: 1 where a group begins
  std::unique_ptr<TSDBVariant> lent_;  // a row's value lent to an aggregate
  std::vector<std::unique_ptr<Fold>> folds_;  // the folded aggregates' running totals
  bool totals_made_ = false;                  // totals_ holds every group's folded totals
  bool totals_only_ = false;                  // ... and every aggregate is folded
  bool finish_pending_ = false;               // the group's totals wait for HandOverTotals
  size_t pending_group_ = 0;                  // ... the group's number
  std::vector<FoldState> totals_;             // fold after fold, one per group
  size_t group_count_ = 0;                    // groups in totals_ per fold
  size_t group_no_ = 0;                       // the walk's current group
  uint32_t group_row_ = 0;             // the current group's first row
  size_t at_ = 0;                      // the walk's place in order_

  // WriteFieldBytes' plan for each field, made at its first call of a run: where the field's
  // value lies (kNone: it takes the value's way).
  struct FieldBytes {
    enum class Kind : uint8_t { kNone, kCell, kTotal };
    Kind kind = Kind::kNone;
    int32_t place = -1;  // kCell: the row place; kTotal: the fold
  };
  void PlanFieldBytes();
  std::vector<FieldBytes> field_bytes_;
  int64_t written_as_bytes_ = 0;  // this run's fields written, for FieldsWrittenAsBytes
  void CountWrittenAsBytes() noexcept;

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
