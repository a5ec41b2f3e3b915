// TSDBFlagScope: gives a flag a value for a scope and puts the old value back when the scope
// ends, also during unwinding.
#pragma once

namespace sdb {

class TSDBFlagScope {
 public:
  TSDBFlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~TSDBFlagScope() { flag_ = saved_; }
  TSDBFlagScope(const TSDBFlagScope&) = delete;
  TSDBFlagScope& operator=(const TSDBFlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace sdb
