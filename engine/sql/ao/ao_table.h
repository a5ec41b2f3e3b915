// TSDBAOTable: the base-table operator, one table named in a FROM clause, at a leaf of every
// operator tree.
//
// Its working table is the table itself, opened through a table component when the operator
// is made: a query over one table reads it in place.  The operator's condition becomes the
// cursor's filter (which uses indexes where it can), a pending sort an index of the table,
// DISTINCT a distinct index (the cursor returns one record per key), and a select list a
// projection of the cursor; nothing is copied unless an operator above materialises.
//
// A table of another database file (a FROM item "file.table") is opened through a database
// component of the operator's own, named "ExternalDb" and a random number, with the password
// given in the statement.
//
// A tree kept for another run (TSDBAO::KeepForRerun) keeps its base-table operator with the
// table closed between runs (its component keeping its cursor, fields and buffers:
// TSDBTable::SuspendForRerun); ReopenForRerun opens it again and checks its columns.
//
// The table component goes, closed, to the processor's pool when the operator goes and serves
// the next execution's operator on the same table (working_table_pool.h); it is opened anew
// each time, so nothing holds the table between executions (the disk engine may keep the
// table loaded meanwhile, holding no lock: disk_table_data.h).
//
// Read locks: the SQL processor takes a read table lock (type 1, 2 tries of 20 ms) around the
// statement's Open through LockBaseTables and gives it back through UnlockBaseTables; the
// operator gives back a lock it still holds when it goes.  Inside a ReadLockOnOpenScope the
// table's open already took that lock where it could (below).  Tables of the memory and temporary
// engines take no locks.
//
// Errors (ESDBException, Err::): kBaseTableOpen when the table cannot be opened (missing
// table, wrong external file or password, a table locked exclusively); kInvalidTableReference
// for a select item qualified by another table's name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao/ao.h"

namespace sdb {

class TSDBDatabase;
class TSDBWorkingTablePool;

class TSDBAOTable : public TSDBAO {
 public:
  // While one lives on a thread, base-table operators made there open their tables with the
  // session's read lock when it is free at once (TSDBTable::ReadLockOnOpen), and the
  // statement's LockBaseTables then uses that lock instead of taking another: a statement's
  // Execute, which locks its tree right after building it and gives the locks back (or frees
  // the tree) when its Open is done.  An operator that goes closes its table before giving
  // that lock back, so both go in one step; one whose table stays open as the result gives it
  // back at UnlockBaseTables, its open lock then taking a byte of its own.
  class ReadLockOnOpenScope {
   public:
    ReadLockOnOpenScope();
    ~ReadLockOnOpenScope();
    ReadLockOnOpenScope(const ReadLockOnOpenScope&) = delete;
    ReadLockOnOpenScope& operator=(const ReadLockOnOpenScope&) = delete;

   private:
    bool previous_;
  };

  // `database_name` is the query's database (alias); `external_database_file` a database file
  // named in the statement ("" when none), opened with `password`.  The table is opened here.
  TSDBAOTable(std::string table_name, std::string alias, std::string database_name,
              std::string external_database_file, std::string session_name,
              bool disable_temp_files, bool in_memory, std::string password,
              TSDBComponentOwner* owner);
  // Gives back a held read lock (errors ignored), closes the table, frees the database
  // component of an external file.
  ~TSDBAOTable() override;

  // A select list shows exactly its columns through a projection of the cursor (made when
  // the table is opened as the result); a list that is "*" alone leaves the table's columns as
  // they are.
  void BuildResultFields(std::vector<TSDBSelectListItem>* items, int32_t highest_index,
                         bool distinct) override;
  // Sort index, distinct index, the condition as the cursor's filter, then the base Open.
  void Open(bool open_as_result, const TSDBOuterReferences& outer) override;

  // For a tree run again (TSDBAO::KeepForRerun): opens the table as the constructor does
  // (taking the read lock on open inside a ReadLockOnOpenScope) and answers whether its
  // columns are still those the operator was built on (names, types, sizes, large-value
  // settings, in order).  False, with the table closed again, when the open fails or a
  // column differs: the statement must then be built afresh.
  // A pending sort kept for another run (KeepSortForRerun) comes back as it was, and the table
  // must still have an index of its own that gives that order, as when the tree was built
  // (else the sort would have gone to the rows selected, above), or, for a sort that a longer
  // index may serve (a join's input), one whose key begins with the sort's fields: false
  // otherwise too.
  bool ReopenForRerun();
  // For a tree run again whose pending sort an index of the table serves (OwnIndexServesSort):
  // the sort, which its Open applies and drops, comes back at every ReopenForRerun.
  void KeepSortForRerun();
  // For a live tree kept for another run (the base table is the result): gives back a read
  // lock still held and closes the table, as the operator's end would, keeping the operator
  // (and, for a table component from a pool, its cursor, fields and buffers:
  // TSDBTable::SuspendForRerun); ReopenForRerun opens it again.
  void CloseForRerun() { ReleaseForRerun(); }
  // Whether the operator reads a table of another database file (never kept).
  bool ReadsExternalFile() const { return external_database_ != nullptr; }

 protected:
  bool OpenOwnTable() override;
  bool LockOwnTable() override;
  bool UnlockOwnTable() override;
  void ReleaseForRerun() override;

 private:
  // The constructor above, with the key of the kept component to take ("" for none).
  TSDBAOTable(std::string component_key, std::string table_name, std::string alias,
              std::string database_name, std::string external_database_file,
              std::string session_name, bool disable_temp_files, bool in_memory,
              std::string password, TSDBComponentOwner* owner);
  // Gives back a held read lock and closes the table (errors ignored); with
  // `keep_component_open` the component keeps its cursor, fields and buffers for the next run
  // (TSDBTable::SuspendForRerun), the table closed and its locks given back all the same.
  void Release(bool keep_component_open);
  // The index of the pending sort fields followed by the DISTINCT fields becomes the cursor's
  // distinct index.  An input of another operator that reads none of the table's other
  // columns lets the cursor answer its moves from that index's keys alone (no record read).
  void ApplyDistinctIndex(bool open_as_result);
  // The select list's projection of the cursor, once.
  void ApplyProjection();
  // The condition's references to this table's fields by an alias of the select list (a
  // FROM subquery's column names) name the table's fields, for the cursor to find them.
  void NameTableFields(TSDBExpression& condition);

  std::unique_ptr<TSDBDatabase> external_database_;
  // Where the table component came from and goes back to, closed (borrowed; null: none), and
  // under which key (session, database, table, in-memory and temp-file switches).
  TSDBWorkingTablePool* component_pool_ = nullptr;
  std::string component_key_;
  bool projection_pending_ = false;
  // NameTableFields' walk and lookup lists, kept with their room: a kept statement names its
  // condition's fields again on every run.
  std::vector<TSDBExprNode*> naming_pending_;
  std::vector<int32_t> naming_found_;
  // The condition root NameTableFields last named, and whether ReopenForRerun has since found
  // the table's columns as the operator was built on: the same condition over the same fields
  // then has the names of the last run, and a run again of a kept tree does not name them anew.
  const TSDBExprNode* named_root_ = nullptr;
  bool names_hold_ = false;
  // The table cursor's definitions stamp at which ReopenForRerun last found the columns as the
  // operator was built on (0: none): the same stamp, the same columns, not compared again.
  uint64_t columns_checked_stamp_ = 0;
  // The cursor, its definitions stamp and the condition root of the condition's last binding
  // to this table's fields (null: none that a run may reuse; see Open).
  const TSDBLocalCursor* bound_cursor_ = nullptr;
  uint64_t bound_stamp_ = 0;
  const TSDBExprNode* bound_root_ = nullptr;
  // See KeepSortForRerun (empty: none kept).
  std::vector<std::string> rerun_sort_names_;
  std::vector<std::string> rerun_sort_directions_;
  std::vector<std::string> rerun_sort_cases_;
};

}  // namespace sdb
