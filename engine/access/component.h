// Components and their owners: the ownership model of the data-access layer.
//
// A component (session, database, dataset, data source) is created either by an owner, which
// then owns it and frees it (TSDBComponentOwner::Create), or without one, its creator holding
// it in a std::unique_ptr.  A window holds one TSDBComponentOwner: when the window goes, its
// components go, the one created last first, so that a dataset created after its database is
// freed before it.  Components borrow each other through raw pointers and tell each other
// when they go (each class's header says how).
//
// An owner also tells its components about every component that joins it (ComponentInserted),
// so that a session with an automatic name can hand it on to the datasets and databases of its
// window.
//
// A window sets its components up between BeginLoading and EndLoading, as a stored form would
// be read: property writes made in between are only recorded (no checks against other
// components, no connecting), and EndLoading applies them (Loaded).  This is how two windows
// each hold a database component of the same alias.
//
// Components belong to the thread that created them (the user-interface thread).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sdb {

class TSDBComponentOwner;

class TSDBComponent {
 public:
  // `owner` is recorded (not joined: TSDBComponentOwner::Create does that).
  explicit TSDBComponent(TSDBComponentOwner* owner) : owner_(owner) {}
  virtual ~TSDBComponent() = default;
  TSDBComponent(const TSDBComponent&) = delete;
  TSDBComponent& operator=(const TSDBComponent&) = delete;

  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }
  TSDBComponentOwner* Owner() const { return owner_; }
  // Set while the owner frees this component (its destructor runs next).
  bool Destroying() const { return destroying_; }

  // Another component joined this component's owner.
  virtual void ComponentInserted(TSDBComponent& /*component*/) {}

  void BeginLoading() { loading_ = true; }
  // Ends the set-up and applies what was recorded.
  void EndLoading() {
    loading_ = false;
    Loaded();
  }
  bool Loading() const { return loading_; }

 private:
  friend class TSDBComponentOwner;
  std::string name_;
  TSDBComponentOwner* owner_;
  bool destroying_ = false;
  bool loading_ = false;

 protected:
  virtual void Loaded() {}
};

class TSDBComponentOwner {
 public:
  TSDBComponentOwner() = default;
  // FreeComponents.
  virtual ~TSDBComponentOwner();
  TSDBComponentOwner(const TSDBComponentOwner&) = delete;
  TSDBComponentOwner& operator=(const TSDBComponentOwner&) = delete;

  // A new component owned by this owner: T(this, args...), joined, then announced to every
  // component already owned.
  template <class T, class... Args>
  T& Create(Args&&... args) {
    auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& result = *component;
    Insert(std::move(component));
    return result;
  }
  // Frees an owned component now (nothing when `component` is not owned by this owner).
  void FreeComponent(TSDBComponent& component);
  // Frees every owned component, the last created first.
  void FreeComponents();

  // The owned components in creation order (borrowed).
  std::vector<TSDBComponent*> Components() const;
  bool Owns(const TSDBComponent& component) const;

 private:
  void Insert(std::unique_ptr<TSDBComponent> component);

  std::vector<std::unique_ptr<TSDBComponent>> components_;
};

}  // namespace sdb
