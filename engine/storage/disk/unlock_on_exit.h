// TSDBUnlockOnExit: gives a byte lock back when the scope ends, also during unwinding.
#pragma once

#include <functional>
#include <utility>

namespace sdb {

class TSDBUnlockOnExit {
 public:
  explicit TSDBUnlockOnExit(std::function<bool()> unlock) : unlock_(std::move(unlock)) {}
  ~TSDBUnlockOnExit() { (void)unlock_(); }
  TSDBUnlockOnExit(const TSDBUnlockOnExit&) = delete;
  TSDBUnlockOnExit& operator=(const TSDBUnlockOnExit&) = delete;

 private:
  std::function<bool()> unlock_;
};

}  // namespace sdb
