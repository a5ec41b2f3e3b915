// TScopeExit: runs an action when its scope ends, however it ends, or earlier, once, through
// Run.  What the action raises when the scope ends is swallowed, as the scope may be ending
// through an error already (call Run to let it pass).
#pragma once

#include <functional>
#include <utility>

#include "engine/platform/drop_failure.h"

namespace sdb {

class TScopeExit {
 public:
  explicit TScopeExit(std::function<void()> action) : action_(std::move(action)) {}
  ~TScopeExit() {
    DropFailure([&] { Run(); });
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  void Run() {
    if (!action_) return;
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    action();
  }

 private:
  std::function<void()> action_;
};

}  // namespace sdb
