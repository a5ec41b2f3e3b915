// The error an abstract operation raises when a class that does not implement it is asked to
// run it.  Engine base classes give every operation a body so that a subclass implements only
// what its engine needs; calling one of the others is a programming fault, not a data error.
#pragma once

#include <string>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

class EAbstractError : public ESDBException {
 public:
  explicit EAbstractError(const std::string& operation)
      : ESDBException(Err::kNone, "Abstract Error (" + operation + ")") {}
};

[[noreturn]] inline void RaiseAbstractError(const char* operation) {
  throw EAbstractError(operation);
}

}  // namespace sdb
