#include "engine/sql/ao/working_table_pool.h"

#include <utility>

#include "engine/access/table.h"

namespace sdb {

TSDBWorkingTablePool::TSDBWorkingTablePool() = default;

TSDBWorkingTablePool::~TSDBWorkingTablePool() { Clear(); }

void TSDBWorkingTablePool::Put(std::string shape, std::unique_ptr<TSDBTable> table) {
  entries_.push_back(Entry{std::move(shape), std::move(table)});
}

std::unique_ptr<TSDBTable> TSDBWorkingTablePool::Take(const std::string& shape) {
  auto found = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Shape != shape) continue;
    if (found == entries_.end() || (it->Table->Active() && !found->Table->Active())) found = it;
  }
  if (found == entries_.end()) return nullptr;
  std::unique_ptr<TSDBTable> table = std::move(found->Table);
  entries_.erase(found);
  return table;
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
