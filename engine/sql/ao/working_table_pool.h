// TSDBWorkingTablePool: the temporary working tables of a processor's last run, kept (closed,
// their rows still in them) for the next run of the same text to use again instead of
// creating a table and dropping one per run.
//
// A table is handed in under its shape: everything its creation took (session, temp-file
// switch, each column's name, type, size and large-field settings); only a table made without
// indexes, still without any when handed in, is kept.  An operator of the next run whose
// working table has the same shape takes the name and empties that table instead of creating
// one (TSDBTable::CreateTableReusingEmptied), so the run sees an empty table made from the
// same definitions, as a fresh one would be.
//
// Clear deletes every table still held (errors ignored): the processor calls it after each
// run for what was not used again, after a failed run, when its text changes and at its end,
// so no working table outlives the run that follows the one that made it, nor the processor.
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

  // Keeps `table` (temporary, closed) under `shape`.
  void Put(std::string shape, std::unique_ptr<TSDBTable> table);
  // The name of a kept table of `shape`, no longer held (its component freed, the table left
  // in place); "" when none.
  std::string Take(const std::string& shape);
  // Deletes every kept table.
  void Clear() noexcept;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

 private:
  struct Entry {
    std::string Shape;
    std::unique_ptr<TSDBTable> Table;
  };
  std::vector<Entry> entries_;
};

}  // namespace sdb
