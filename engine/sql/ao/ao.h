// TSDBAO: the base of the relational operators that execute a SELECT, with the result-field
// records (TSDBFieldLink) and the field lists handed to operators (TSDBFields).
//
// A statement is a tree of operators: base-table operators at the leaves (TSDBAOTable), then
// projection, grouping and row-limit operators above them (TSDBAOTableExpr, TSDBAOGroupBy,
// TSDBAOSQLTopRowCount), joins and set operations where a statement has them.  Every operator
// owns a working table, a table component: a base-table operator's is the table itself; every
// other operator first works as a stream pulling rows from its inputs (First, Next, Eof) and,
// when opened, materialises: it creates a table in the temporary database "TEMP" named
// "TEMPORARY_TABLE_" and a random number, fills it from its stream (applying its condition,
// DISTINCT and row window), frees its inputs and is served from that table from then on.  The
// root's working table is the statement's result.
//
// Result fields: each operator has an ordered list of fields (TSDBFieldLink), each read from a
// working table (source dataset), from an input operator (source operator) or computed by an
// expression.  Hidden fields can be named and read but are not part of the result; the visible
// list gives the result's fields in select-list order.  A field that an expression above reads
// is unhidden down the tree, so that every input materialises the columns read from it.
//
// Sorting is done by indexes only: a pending sort (SetSortOrder) becomes an index of the
// working table when the operator opens (an existing index that fits, or a temporary one).
// A base table's working table is the table itself, so a temporary index there spans every
// row of the table: a statement whose order no index of the table gives sorts the rows it
// selected instead, in the working table of the operator above (see sql_select.cpp).
//
// Ownership: an operator owns its inputs (until it materialises), its condition, its computed
// fields' expressions and its working table; a temporary working table is deleted when the
// operator goes, also after a failed fill.  Operators belong to one statement on one thread.
//
// Errors (ESDBException, Err::): kFieldNameNumber, kFieldValueNumber, kFieldTypeNumber,
// kFieldSizeNumber, kFieldPrecisionNumber for a bad field number; kInvalidFieldLink,
// kHiddenFieldValue, kHiddenFieldColumn, kHiddenFieldRelink; kResultFieldNotFound;
// kOrderByFieldNumber (GetVisibleFieldDisplayName); kSortWithoutTable; and those of the table
// components and expressions they use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/expr/relational_operator.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

class TSDBAO;
class TSDBComponentOwner;
class TSDBDataSet;
class TSDBExprNode;
class TSDBExpression;
class TSDBFieldDef;
class TSDBLocalCursor;
class TSDBTable;
class TSDBVariant;
class TSDBWorkingTablePool;

// The most a thread keeps of one kind of a run's row buffers for its next run (joined rows,
// their layout in group order, one-pass inputs): kept buffers spare the fresh pages a run
// would otherwise touch, larger ones go back.
inline constexpr size_t kKeptRunBufferBytes = size_t{16} << 20;

// Whether two names of fields or tables are the same, case ignored (code page 874).
inline bool SameName(std::string_view a, std::string_view b) { return SameNameIgnoreCase(a, b); }

// The two values a statement hands unchanged to the binding of its conditions and to its
// operators' Open: when it runs as a subquery, the enclosing query's current row and operator.
struct TSDBOuterReferences {
  TSDBLocalCursor* Cursor = nullptr;  // borrowed
  ISDBAO* AO = nullptr;               // borrowed
};

// Where an operator's tables are opened: the owner its table components are recorded with
// (not joined) and the session they use.
struct TSDBAOContext {
  TSDBComponentOwner* Owner = nullptr;
  std::string SessionName;
};

// A list of fields handed to operators (GROUP BY, USING, CORRESPONDING BY).
class TSDBFields {
 public:
  // Appends a copy of `item` (the expression shared).
  void Add(const TSDBSelectListItem& item) { items_.push_back(item); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TSDBSelectListItem& Items(int32_t index) const {
    return items_[static_cast<size_t>(index)];
  }
  const std::vector<TSDBSelectListItem>& List() const { return items_; }

 private:
  std::vector<TSDBSelectListItem> items_;
};

// One result field of an operator.
struct TSDBFieldLink {
  std::string Name;
  std::string DisplayName;  // the name shown (an alias); empty when none
  TSDBAdvancedFieldType DataType = TSDBAdvancedFieldType::kUnknown;
  int32_t Precision = 0;
  int32_t Size = 0;
  // Large-field settings copied from the source field, so that a result table keeps them.
  TSDBCompressionAlgorithm BlobCompressionAlgorithm = kCompAlgNone;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = 0;
  TSDBAO* SourceAO = nullptr;            // the input read from, or the operator itself (borrowed)
  TSDBDataSet* SourceDataSet = nullptr;  // a working table read directly (borrowed)
  bool Hidden = true;
  int32_t SourceFieldNo = -1;  // position in the source operator's fields or the dataset's
  bool IsExpression = false;
  bool IsAggregate = false;
  std::shared_ptr<TSDBExpression> Expression;  // a computed field's, owned by the field
};

// The INTO target of an operator: the table its result is written to instead of a temporary
// one.  Empty table name: none.
struct TSDBIntoTarget {
  std::string TableName;
  bool InMemory = false;
  bool Immediate = false;
  std::string DatabaseName;
};

class TSDBAO : public ISDBAO {
 public:
  // `left` and `right` (either may be null) become owned inputs; the temp-files switch is
  // that of either input; the working table is made closed, in the inputs' context.
  TSDBAO(std::unique_ptr<TSDBAO> left, std::unique_ptr<TSDBAO> right, std::string table_name,
         std::string alias);
  // A leaf without inputs whose working table is `table`, or a new component recorded with
  // `owner` when null.
  TSDBAO(TSDBComponentOwner* owner, std::unique_ptr<TSDBTable> table, std::string table_name,
         std::string alias);
  // Gives back a held read lock, frees computed expressions, deletes a temporary working
  // table (errors ignored), frees the inputs.
  ~TSDBAO() override;
  TSDBAO(const TSDBAO&) = delete;
  TSDBAO& operator=(const TSDBAO&) = delete;

  // --- Stream (operators that are not materialised) -----------------------------------------
  virtual void First() {}
  virtual void Next() {}
  virtual bool Eof() { return false; }
  virtual int64_t RecordCount();
  // The working table's first / next record and end once materialised, else the stream's.
  virtual void Reset();
  virtual void Advance();
  virtual bool IsEof();
  virtual int64_t Count();

  // Every field's name becomes its source's name (following links), "Expr" and a random
  // number when empty; later duplicates (case ignored) get "_1", then further digits.
  virtual void AssignFieldNames();
  // Opens the tree and, for an operator with inputs, materialises its result (see ao_result_table.cpp).
  virtual void Open(bool open_as_result, const TSDBOuterReferences& outer);
  // Applies a select list: items 0..highest_index of `items` (null, or highest_index < 0: all
  // fields) become the visible fields; computed items become fields of this operator (taking
  // the items' expressions); with `distinct` the result keeps one row per distinct value.
  virtual void BuildResultFields(std::vector<TSDBSelectListItem>* items, int32_t highest_index,
                                 bool distinct);
  // ISDBAO; see relational_operator.h.  A position is reported once.
  int32_t FindFields(std::string_view name, std::string_view qualifier, bool unhide,
                     std::vector<int32_t>* positions, bool keep_hidden) override;
  // Three ";"-separated lists: the sort fields, those sorted descending, those compared
  // without regard to case.  Replaces a pending sort.
  virtual void SetSortOrder(std::string_view field_names, std::string_view descending,
                            std::string_view case_insensitive);

  // While FillResultTable posts rows directly: sets field `field_no` of the current row in
  // `record` as the result cursor's SetFieldValue would set GetFieldValue's value there (in
  // table column `table_no`, defined by `column`) and answers true; false, with `record` as
  // it was, where the value must go that way.  The base answers false.
  virtual bool WriteFieldBytes(int32_t /*field_no*/, const TSDBFieldDef& /*column*/,
                               int32_t /*table_no*/, uint8_t* /*record*/) {
    return false;
  }

  // --- ISDBAO ---------------------------------------------------------------------------------
  void GetFieldValue(TSDBVariant& value, int32_t field_no, bool allow_hidden) override;
  TSDBAdvancedFieldType GetFieldDataType(int32_t field_no) override;
  int32_t GetFieldSize(int32_t field_no) override;
  int32_t GetFieldPrecision(int32_t field_no) override;
  bool IsGroupBy() const override { return is_group_by_; }
  bool ReadInputColumnsFirst(bool on) override { return std::exchange(binding_own_items_, on); }
  ISDBAO* LeftChild() override { return left_.get(); }
  ISDBAO* RightChild() override { return right_.get(); }
  bool IsOuterJoin() const override { return false; }
  bool ShowsSubqueryResult() const override { return named_as_subquery_ && result_fields_built_; }
  // A second condition given to an operator that has one is joined to it with AND: a WHERE
  // pushed onto the top of a FROM subquery must not drop the subquery's own.
  void SetCondition(std::unique_ptr<TSDBExpression> condition) override;

  // --- For the SQL processor ------------------------------------------------------------------
  void SetIntoTable(bool in_memory, bool immediate, std::string table_name,
                    std::string database_name);
  // Row count := `row_count`; first row := `first_row`, or 1 when negative.
  void SetTopRowCount(int32_t first_row, int32_t row_count);
  // Walk the tree, left before right, stopping at the first failure.  OpenBaseTables opens the
  // base tables (a table that cannot be opened is closed again: false); LockBaseTables takes a
  // read lock (2 tries, 20 ms) on each open base table, true when all were had;
  // UnlockBaseTables gives back the held ones, true when all went.
  bool OpenBaseTables();
  bool LockBaseTables();
  bool UnlockBaseTables();
  // The name of field `field_no`: with `own_name` the field's own, else the name its source
  // field has (following links down to the table).  kFieldNameNumber for a bad number.
  std::string GetFieldName(int32_t field_no, bool own_name);
  // The name the n-th (0-based) result field is shown under; kOrderByFieldNumber with n + 1
  // when there is none.  Without a select list applied the result fields are all fields.
  std::string GetVisibleFieldDisplayName(int32_t n);
  int32_t GetVisibleFieldIndex(int32_t n) const;
  int32_t ResultFieldCount() const;
  // Every field becomes visible, in field order, under its name: the select list of an input
  // shown again as it stands.
  void ShowAllFields();
  // The visible fields of `input`, this operator's input whose select list is applied, become
  // this operator's, in their order and under their names: a row limit above a grouping shows
  // the grouping's columns as they stand, its aliases naming its own values and not the
  // table's columns of the same names.
  void ShowVisibleFieldsOf(const TSDBAO& input);
  // The result keeps one row per value of the named fields (";"-separated).
  void SetDistinct(std::string_view field_names);
  // The operator's name (a FROM subquery's alias): qualifiers naming it find its fields.
  // Names the operator as a FROM subquery's result (FROM (SELECT ...) d): a name qualified by
  // it is a column the subquery shows, not a column of the table read.
  void SetAlias(std::string alias) {
    table_alias_ = std::move(alias);
    named_as_subquery_ = true;
  }
  // Frees the inputs (the caller took what it needed of them).
  void ReleaseInputs();
  // The pool this operator and those below it take their temporary working tables from and
  // hand them back to (borrowed; it outlives the tree).  None: each is created and dropped.
  void SetWorkingTablePool(TSDBWorkingTablePool* pool);
  // The operator reading this one takes its rows as the stream gives them: Open opens the
  // inputs but neither materialises this operator nor sorts it (its pending sort stays
  // unapplied; the reader orders the rows itself).
  void KeepStreaming() { keep_streaming_ = true; }
  // The tree may run again (a prepared statement kept from one run to the next): when this
  // operator materialises it keeps its fields as they were and its inputs, whose tables are
  // closed and unlocked as if the inputs had gone (ReleaseForRerun).  PrepareRerun then puts
  // the result table where the next CreateResultTable finds it (the pool) and makes the
  // operator again what it was before its first Open: its fields, its inputs and its pending
  // sort as they stood when it was kept (a result table still open as it was made is kept and
  // only emptied at the next Open); RerunInput is the kept left input (null before the first
  // materialisation and after PrepareRerun).
  void KeepForRerun();
  void PrepareRerun();
  TSDBAO* RerunInput() const { return rerun_left_.get(); }

  bool IsBaseTable() const { return is_base_table_; }
  bool HasProjection() const { return result_fields_built_; }
  bool HasDistinct() const { return distinct_; }
  TSDBTable* WorkingTable() const { return working_table_.get(); }
  const TSDBIntoTarget& IntoTarget() const { return into_; }
  TSDBAO* Left() const { return left_.get(); }
  TSDBAO* Right() const { return right_.get(); }
  int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }
  // REQUIRES: 0 <= field_no < FieldCount().
  const TSDBFieldLink& Field(int32_t field_no) const {
    return fields_[static_cast<size_t>(field_no)];
  }
  const std::string& TableName() const { return table_name_; }
  const std::string& TableAlias() const { return table_alias_; }
  TSDBExpression* Condition() const { return condition_.get(); }
  // The condition leaves the operator (null: it had none): a join above evaluates it on the
  // joined rows instead.  REQUIRES: before the operator opens.
  std::unique_ptr<TSDBExpression> TakeCondition();
  bool DisableTempFiles() const { return disable_temp_files_; }
  const TSDBAOContext& Context() const { return context_; }
  bool Materialized() const { return materialized_; }
  bool HoldsReadLock() const { return read_lock_held_; }
  int64_t TopRowCount() const { return top_row_count_; }
  int64_t TopFirstRow() const { return top_first_row_; }
  bool HasPendingSort() const { return !sort_names_.empty(); }
  // Whether an index the base table already has (its own, or one this session made) gives
  // the pending sort's order: then the sort costs no index built over the whole table.
  // False for an operator that is no base table, and without a pending sort.
  bool OwnIndexServesSort() const;
  // A base table's pending sort that no index of its own serves moves to `above`, the
  // operator reading this one (whose fields mirror this one's), which then sorts only the
  // rows the statement selected.  False, and nothing moved, when the sort stays here: no
  // pending sort, DISTINCT (its index orders by the sort first), an index that serves it, or
  // a sort field `above` does not mirror.
  bool MoveSortToSelectedRows(TSDBAO& above);
  // The left input reads its rows in this operator's pending sort order, where every sort
  // field mirrors a field of that input: a DISTINCT filled from it keeps each value's first
  // row in that order.  False, and nothing set, otherwise.
  bool SortInputAlike();
  // For tests: false sends every row FillResultTable writes through the result dataset's
  // Append and Post, as before (also the rows a plain copy of a table's columns would copy
  // record to record).  Process-wide; true by default.
  static void SetPostRowsDirectly(bool on);
  // For tests: how many results so far were filled by copying a base table's records column
  // for column (FillByRecordCopy; process-wide).
  static int64_t RecordCopiedFills();
  // For tests: how many results so far FillResultTable filled by posting their rows directly
  // (process-wide).
  static int64_t DirectlyPostedFills();
  // For tests: how many results so far took some columns as bytes from the current records of
  // a join's inputs (InputColumnPlan; process-wide).
  static int64_t InputColumnFills();
  // For tests: false gives every sorted result its sort index, also where the rows were
  // written in the sort's order already.  Process-wide; true by default.
  static void SetKeepFillOrder(bool on);
  // For tests: how many sorted results so far were left without a sort index because their
  // rows were written in its order (process-wide).
  static int64_t FillOrderKept();

 protected:
  // The table operations of a base-table operator (OpenBaseTables and the lock walks).
  virtual bool OpenOwnTable() { return true; }
  virtual bool LockOwnTable() { return true; }
  virtual bool UnlockOwnTable() { return true; }
  // Open step between opening the inputs and materialising (join input swap and the like).
  virtual void AfterInputsOpened() {}
  // Whether each row of this operator's stream is its inputs' current rows side by side (a
  // join), so that a field mirroring an input's field reads that input's current record.  A
  // set operation's rows come from one input or the other: no.
  virtual bool RowsPairInputRows() const { return false; }
  // Closes what the operator holds of the database (its base table, the table's read lock) as
  // its destructor would, keeping the operator for another run; the base closes its inputs'.
  virtual void ReleaseForRerun();

  // The sort index: when a sort is pending and the working table has no current index, an
  // index over the sort fields becomes current; the sort is then dropped, unless `keep`.
  void ApplySortIndex(bool keep);
  // Whether the rows this operator's stream gives are expected in the order of its pending
  // sort already (the sort's fields lead the order the rows are made in).  Only an
  // expectation: the sort index is left unmade only once FillResultTable has checked each
  // row against the one before by the index's own comparison.  The base: no.
  virtual bool RowsExpectedInSortOrder() const { return false; }
  // Creates, fills and finishes the result table (nothing when materialised).
  void Materialize();
  // A name equal (case ignored) to an earlier field's gets "_1" appended, then, while still
  // taken, further digits ("_12", "_123").
  void MakeFieldNamesUnique();
  // Positions of fields found by a name: a few, held without an allocation unless many.
  class TPositionList {
   public:
    bool Contains(int32_t position) const {
      for (const int32_t held : *this)
        if (held == position) return true;
      return false;
    }
    void Add(int32_t position);
    const int32_t* begin() const { return size_ <= kInline ? inline_ : more_.data(); }
    const int32_t* end() const { return begin() + size_; }
    size_t size() const { return size_; }

   private:
    static constexpr size_t kInline = 16;
    int32_t inline_[kInline];
    size_t size_ = 0;
    std::vector<int32_t> more_;  // every position once there are more than kInline
  };
  // FindFields: each position found once, in `found` (empty when called), in the order
  // FindFields reports them.
  void FindFieldsInto(std::string_view name, std::string_view qualifier, bool unhide,
                      bool keep_hidden, TPositionList& found);
  // `input` is asked for its rows in the order of its fields at `positions` (ascending, case
  // kept; a name given twice sorts once): a merge of two inputs reads them so.  Only the order
  // of those fields counts, so a base table may serve it by an index of its own whose key
  // begins with them rather than by a working index made for the run.
  static void SortInputBy(TSDBAO& input, const std::vector<int32_t>& positions);
  // A field mirroring field `position` of `input` (hidden, its name and settings).
  static TSDBFieldLink MirrorField(TSDBAO& input, int32_t position, std::string name);
  // Unhides field `position` and, down the links, the input fields it reads.
  void UnhideField(int32_t position);
  // Unhides, in the inputs, the fields that the field references of `expression` bound to
  // this operator read.
  void UnhideReadFields(const TSDBExpression& expression);
  // The sort lists of the working table's columns: sort names that are display names of the
  // result are replaced by the column names.
  void SortListsForTable(std::vector<std::string>& names, std::vector<std::string>& directions,
                         std::vector<std::string>& cases) const;
  // A base table's own ascending, case-keeping index whose key begins with `names` ("" when
  // none, or when the sort asks for a descending or case-ignoring column).
  std::string IndexStartingWith(const std::vector<std::string>& names,
                                const std::vector<std::string>& directions,
                                const std::vector<std::string>& cases);
  // The working table's column name for a name of this operator's fields ("" when none).
  std::string ColumnNameFor(std::string_view name) const;
  // Each aggregate node of `expression` (none nested in another).
  static void CollectAggregates(TSDBExprNode* node, std::vector<TSDBExprNode*>& out);

  bool open_as_result_ = false;
  bool is_base_table_ = false;
  bool is_group_by_ = false;
  std::unique_ptr<TSDBExpression> condition_;
  int64_t top_row_count_ = -1;
  int64_t top_first_row_ = -1;
  bool result_fields_built_ = false;
  TSDBIntoTarget into_;
  std::string table_name_;
  std::string table_alias_;
  bool materialized_ = true;
  std::unique_ptr<TSDBTable> working_table_;
  std::vector<int32_t> visible_;
  std::vector<std::string> visible_names_;  // the name each visible entry is shown under
  std::vector<TSDBFieldLink> fields_;
  bool left_null_ = false;
  bool right_null_ = false;
  bool distinct_ = false;
  std::string distinct_names_;
  std::vector<int32_t> distinct_positions_;
  std::vector<std::string> sort_names_;  // upper case
  std::vector<std::string> sort_directions_;  // "ASC" / "DESC"
  std::vector<std::string> sort_cases_;       // "CASE" / "NO_CASE"
  bool has_computed_fields_ = false;
  // While the items of this operator's own select list are bound (and a grouping's aggregate
  // arguments elsewhere): their names read the columns so named before the values and
  // columns the list showed under them.  Otherwise a grouping's own unqualified name reads
  // the result column shown under it (HAVING amt, for SUM(amt) AS amt).
  bool binding_own_items_ = false;
  bool named_as_subquery_ = false;  // SetAlias named it
  bool sort_by_prefix_ = false;  // the pending sort may be served by a longer index
  bool read_lock_held_ = false;
  bool keep_streaming_ = false;
  bool disable_temp_files_ = false;
  TSDBAOContext context_;
  TSDBOuterReferences outer_;
  std::unique_ptr<TSDBAO> left_;
  std::unique_ptr<TSDBAO> right_;

 private:
  // The result table's column of each field (-1: none), and the rename lists of its
  // projection, set when the table is made.
  std::vector<int32_t> columns_;
  std::vector<std::string> column_names_;
  std::vector<std::string> rename_from_;
  std::vector<std::string> rename_to_;
  TSDBWorkingTablePool* pool_ = nullptr;
  // The shape of the temporary working table this operator made without indexes, or with
  // only the index of its own ORDER BY or of its DISTINCT (see working_table_pool.h); "" when
  // it may not go back to the pool.
  std::string shape_;
  // The table goes to the pool with its own index, the sort index of its ORDER BY or the
  // unique index of its DISTINCT (shape_ names the sort or the columns): it may go back only
  // open, where the index lives on.
  bool indexed_shape_ = false;
  // The result table's cursor shows a projection of its columns (it goes back closed).
  bool projected_ = false;
  // This result is its statement's, sorted, and its rows are expected in the sort's order
  // (RowsExpectedInSortOrder): its table is made and kept without the sort index.
  bool ordered_fill_ = false;
  // FillResultTable wrote every row in the sort index's order (each after the one before
  // by the index's comparison, or tied with it), and FinishResultTable found the sort still
  // pending: the result is read in the order its rows were written, with no sort index.
  bool rows_in_sort_order_ = false;
  // See KeepForRerun.
  bool keep_for_rerun_ = false;
  // PrepareRerun kept the last result table open: Materialize empties it instead of making one.
  bool refill_ = false;
  std::vector<TSDBFieldLink> rerun_fields_;
  std::unique_ptr<TSDBAO> rerun_left_;
  std::unique_ptr<TSDBAO> rerun_right_;
  // The pending sort as it was when the operator was kept: the Open of a run applies and
  // drops it (a set operation's Open also widens it first).
  std::vector<std::string> rerun_sort_names_;
  std::vector<std::string> rerun_sort_directions_;
  std::vector<std::string> rerun_sort_cases_;
  // One column copied record to record by FillByRecordCopy: the source's table field and the
  // result's column, at their places in the two record layouts.
  struct TColumnCopy {
    int32_t from_no;
    int32_t to_no;
    int32_t from_offset;
    int32_t to_offset;
    int32_t size;
    bool empty_text_is_null;  // a one-byte text field holds only its terminator: NULL
    int32_t packed_offset;    // the column's bytes in a row set aside (after its null flags)
  };
  // FillByRecordCopy's column plan and the rows it sets aside (only the copied columns, in
  // blocks that are filled one after another and never moved), kept between runs so that a
  // statement run again fills its result without allocating them anew (made afresh each run;
  // only the first block is kept).
  std::vector<TColumnCopy> copy_plan_;
  std::vector<std::vector<uint8_t>> copy_rows_;
  // The record FillByRecordCopy makes each row in before it is posted, kept in the same way.
  MemBlock copy_record_;

  // The shape of a temporary table made from the working table's definitions, "" when it
  // may not be used again (no pool, indexes, an INTO target).
  std::string ResultTableShape(bool with_indexes);
  // What ResultTableShape adds for a table that gets the sort index of a pending ORDER BY.
  std::string SortShape() const;
  // What ResultTableShape adds for a table made with the unique index over `columns` that
  // keeps a DISTINCT result's rows distinct.
  static std::string DistinctShape(const std::vector<std::string>& columns);
  void CreateResultTable();
  void FillResultTable();
  // FillResultTable for the rows of one base table passed on column for column (no
  // condition, window, DISTINCT or computed column; a temporary result whose columns have the
  // table's types and sizes, no large values): each record's bytes are copied into the
  // result's record and handed to its cursor, without a value per field or the dataset's
  // insert.  False, with nothing done, where that does not apply.
  bool FillByRecordCopy();
  // Whether FillResultTable may set each row's values straight into a record of the result's
  // cursor and post it there, without the dataset's Append and Post.
  bool CanPostDirectly();
  // A field of a join (or an operator over two inputs) that is a column of one input's base
  // table, stored alike in the result: its bytes are copied from the input's current record
  // (size 0: not such a field, its value goes through GetFieldValue).
  struct TInputColumn {
    bool right = false;  // from the right input, else the left
    int32_t from_no = 0;
    int32_t from_offset = 0;
    int32_t to_offset = 0;
    int32_t size = 0;
    bool empty_text_is_null = false;  // a one-byte text holds only its terminator: NULL
  };
  // For FillResultTable posting directly: one entry per field, or empty where no field is
  // such a column (or the operator's rows are not its inputs' current rows side by side).
  std::vector<TInputColumn> InputColumnPlan();
  void FinishResultTable();
  // Deletes a temporary working table (errors ignored) and closes any other.
  void DropWorkingTable() noexcept;
};

// The base of the operators over one input whose rows they pass on as the input gives them
// (projection, row limit): their stream is the input's, and they materialise when opened.
class TSDBAOPassThrough : public TSDBAO {
 public:
  explicit TSDBAOPassThrough(std::unique_ptr<TSDBAO> input);

  void First() override { left_->Reset(); }
  void Next() override { left_->Advance(); }
  bool Eof() override { return left_->IsEof(); }
  int64_t RecordCount() override { return left_->Count(); }
};

}  // namespace sdb
