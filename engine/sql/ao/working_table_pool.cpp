/*
 * Lends out tables by matching strings, moving a table out of its list when it is taken so that it
 * has one holder at a time. Working tables sit in a private list, which Clear deletes and empties;
 * base-table components sit in a second list that several pools can hold jointly. Other code
 * reaches a pool through a thread-local pointer that a Scope sets and later restores.
 */
#include "engine/sql/ao/working_table_pool.h"

#include <utility>

#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"

namespace sdb {

TSDBWorkingTablePool::TSDBWorkingTablePool()
    : components_(std::make_shared<std::vector<Entry>>()) {}

namespace {

thread_local TSDBWorkingTablePool* g_current_pool = nullptr;

}  // namespace

TSDBWorkingTablePool::~TSDBWorkingTablePool() {
  Clear();
  components_.reset();
}

void TSDBWorkingTablePool::ShareComponentsWith(TSDBWorkingTablePool& other) {
  if (components_ != other.components_) components_ = other.components_;
}

void TSDBWorkingTablePool::PutComponent(std::string key, std::unique_ptr<TSDBTable> table) {
  std::vector<Entry>& components = *components_;
  // Evicting before adding keeps the list within its limit: with eight held, the front one, put in
  // earliest, is destroyed.
  if (components.size() >= kComponentLimit) components.erase(components.begin());
  components.push_back(Entry{std::move(key), std::move(table)});
}

std::unique_ptr<TSDBTable> TSDBWorkingTablePool::TakeComponent(const std::string& key) {
  std::vector<Entry>& components = *components_;
  for (auto it = components.begin(); it != components.end(); ++it) {
    if (it->Shape != key) continue;
    std::unique_ptr<TSDBTable> table = std::move(it->Table);
    components.erase(it);
    return table;
  }
  return nullptr;
}

// Saving the former pointer lets scopes nest, provided they end in the reverse order of their
// creation.
TSDBWorkingTablePool::Scope::Scope(TSDBWorkingTablePool* pool) : previous_(g_current_pool) {
  g_current_pool = pool;
}

TSDBWorkingTablePool::Scope::~Scope() { g_current_pool = previous_; }

TSDBWorkingTablePool* TSDBWorkingTablePool::Current() { return g_current_pool; }

void TSDBWorkingTablePool::Put(std::string shape, std::unique_ptr<TSDBTable> table) {
  entries_.push_back(Entry{std::move(shape), std::move(table)});
}

std::unique_ptr<TSDBTable> TSDBWorkingTablePool::Take(const std::string& shape) {
  auto found = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Shape != shape) continue;
    // A closed match gives way to a later open one, an open match to none: closed A, open B, open
    // C yields B.
    if (found == entries_.end() || (it->Table->Active() && !found->Table->Active())) found = it;
  }
  if (found == entries_.end()) return nullptr;
  std::unique_ptr<TSDBTable> table = std::move(found->Table);
  entries_.erase(found);
  return table;
}

void TSDBWorkingTablePool::Clear() noexcept {
  for (Entry& entry : entries_) {
    // Each deletion is guarded on its own, so one failure does not keep the remaining tables from
    // being deleted.
    DropFailure([&] { entry.Table->DeleteTable(); });
  }
  entries_.clear();
}

}  // namespace sdb
