/*
 * Holds components in creation order and destroys them one by one. A component leaves the list
 * first, is marked as destroying, and is then deleted, so code run by its destructor sees a list
 * without it.
 */
#include "engine/access/component.h"

#include <algorithm>

namespace sdb {

TSDBComponentOwner::~TSDBComponentOwner() { FreeComponents(); }

void TSDBComponentOwner::Insert(std::unique_ptr<TSDBComponent> component) {
  TSDBComponent& added = *component;
  components_.push_back(std::move(component));
  // Components() returns a separate vector, so a handler that creates another component here does
  // not disturb this loop.
  for (TSDBComponent* other : Components())
    if (other != &added) other->ComponentInserted(added);
}

void TSDBComponentOwner::FreeComponent(TSDBComponent& component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&](const auto& owned) { return owned.get() == &component; });
  if (it == components_.end()) return;
  // Out of the list before it goes: its destructor may look at its siblings.
  std::unique_ptr<TSDBComponent> freed = std::move(*it);
  components_.erase(it);
  freed->destroying_ = true;
  freed.reset();
}

void TSDBComponentOwner::FreeComponents() {
  // Tested afresh each round, because a destructor may free siblings through FreeComponent.
  // Created as session, database, dataset, they go dataset, database, session.
  while (!components_.empty()) {
    std::unique_ptr<TSDBComponent> freed = std::move(components_.back());
    components_.pop_back();
    freed->destroying_ = true;
    freed.reset();
  }
}

std::vector<TSDBComponent*> TSDBComponentOwner::Components() const {
  std::vector<TSDBComponent*> list;
  list.reserve(components_.size());
  for (const auto& component : components_) list.push_back(component.get());
  return list;
}

bool TSDBComponentOwner::Owns(const TSDBComponent& component) const {
  return std::any_of(components_.begin(), components_.end(),
                     [&](const auto& owned) { return owned.get() == &component; });
}

}  // namespace sdb
