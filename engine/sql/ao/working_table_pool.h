// TSDBWorkingTablePool: the temporary working tables of a processor's last run, kept (their
// rows still in them) for the next run of the same text to use again instead of creating a
// table and dropping one per run.
//
// A table is handed in under its shape: everything its creation took (session, temp-file
// switch, each column's name, type, size and large-field settings); only a table made without
// indexes, still without any when handed in, is kept, or one whose only index is the temporary
// sort index of its operator's ORDER BY (the shape then names the sort's columns, directions
// and cases) or the unique index of its DISTINCT (the shape then names its columns), handed
// in open only.  Emptying a table empties its index with it; the next run
// finds the index again and fills it as it writes the rows.  A table handed in open (its component
// and cursor as the run left them, no projection applied) is emptied through its cursor by
// the operator of the next run that takes it, without closing or reopening it; one handed in
// closed has its name taken and is emptied as it is made again
// (TSDBTable::CreateTableReusingEmptied).  Either way the run sees an empty table made from
// the same definitions, as a fresh one would be.  A working table lives in the session's
// TEMP database, which no other session sees, so keeping it open holds nothing others need.
//
// Clear deletes every table still held (errors ignored): the processor calls it after each
// run for what was not used again, after a failed run, when its text changes and at its end,
// so no working table outlives the run that follows the one that made it, nor the processor.
//
// Base tables: the table component a base-table operator read through goes to the pool closed
// when the operator goes (its engine cursor closed as always, so nothing holds the table) and
// serves the next operator of the same table, session and database, which opens it again: what
// the component converted from the table's definitions then stands while the engine's
// definitions are the same (TSDBDataSet::KeepConvertedDefinitions).  Clear leaves them; they
// go with the pool (at most kComponentLimit are kept).  Operators find the pool while a Scope
// of it lives on their thread (the processor's statement builds its tree inside one).
//
// Pools of statements that read the same tables in turn (one window's queries, on one owner
// and thread) may share their base-table components (ShareComponentsWith): a component one
// statement's operator left serves the next operator of that table in either, so the first
// run of the second statement opens its tables as a later run does.  The key names the
// session, database and table; the components go with the last pool that shares them.
//
// Ownership: the pool owns the table components it holds.  One processor's, on its thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdb {

class TSDBTable;

class TSDBWorkingTablePool {
 public:
  TSDBWorkingTablePool();
  ~TSDBWorkingTablePool();
  TSDBWorkingTablePool(const TSDBWorkingTablePool&) = delete;
  TSDBWorkingTablePool& operator=(const TSDBWorkingTablePool&) = delete;

  // Keeps `table` (temporary; open as above, or closed) under `shape`.
  void Put(std::string shape, std::unique_ptr<TSDBTable> table);
  // A kept table of `shape`, no longer held (the caller owns it, the table is left in place);
  // null when none.  Open tables are handed out before closed ones.
  std::unique_ptr<TSDBTable> Take(const std::string& shape);
  // Deletes every kept working table (base-table components stay).
  void Clear() noexcept;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  // Keeps the closed component of a base table under `key` (the oldest goes beyond the limit).
  void PutComponent(std::string key, std::unique_ptr<TSDBTable> table);
  // A kept component of `key`, no longer held; null when none.
  std::unique_ptr<TSDBTable> TakeComponent(const std::string& key);
  int32_t ComponentCount() const { return static_cast<int32_t>(components_->size()); }
  static constexpr size_t kComponentLimit = 8;
  // From now on this pool keeps its base-table components with `other`'s (the ones it kept
  // go); both must serve the same owner on one thread.
  void ShareComponentsWith(TSDBWorkingTablePool& other);

  // While a Scope lives, Current() answers its pool (null: none) on this thread.
  class Scope {
   public:
    explicit Scope(TSDBWorkingTablePool* pool);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TSDBWorkingTablePool* previous_;
  };
  static TSDBWorkingTablePool* Current();

 private:
  struct Entry {
    std::string Shape;
    std::unique_ptr<TSDBTable> Table;
  };
  std::vector<Entry> entries_;
  // Shape holds the key; shared with the pools ShareComponentsWith joined.
  std::shared_ptr<std::vector<Entry>> components_;
};

}  // namespace sdb
