// Catching engine errors in tests: which native code (and text) a call raised.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/core/sdb_exception.h"

namespace sdb::testing {

// Native code and message of the native engine error `f` raises; code 0 when it raises none.
// Failures without a native code (stream, arithmetic and the other derived families) pass on.
struct Raised {
  int32_t code = 0;
  std::string message;
};

inline Raised RaisedBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBException& e) {
    if (e.Code() == Err::kNone) throw;
    return {e.NativeError(), e.Message()};
  }
  return {};
}

// The native code alone; 0 when `f` raises no engine error.
inline int32_t CodeOf(const std::function<void()>& f) { return RaisedBy(f).code; }

}  // namespace sdb::testing
