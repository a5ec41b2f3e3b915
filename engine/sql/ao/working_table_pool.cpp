#include "engine/sql/ao/working_table_pool.h"

#include <utility>

#include "engine/access/table.h"

namespace sdb {

TSDBWorkingTablePool::TSDBWorkingTablePool() = default;

TSDBWorkingTablePool::~TSDBWorkingTablePool() { Clear(); }

void TSDBWorkingTablePool::Put(std::string shape, std::unique_ptr<TSDBTable> table) {
  entries_.push_back(Entry{std::move(shape), std::move(table)});
}

std::string TSDBWorkingTablePool::Take(const std::string& shape) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Shape != shape) continue;
    std::string name = it->Table->TableName();
    entries_.erase(it);
    return name;
  }
  return std::string();
}

void TSDBWorkingTablePool::Clear() noexcept {
  for (Entry& entry : entries_) {
    try {
      entry.Table->DeleteTable();
    } catch (...) {
    }
  }
  entries_.clear();
}

}  // namespace sdb
