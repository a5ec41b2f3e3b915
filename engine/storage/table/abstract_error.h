// The error an abstract operation raises when a class that does not implement it is asked to
// run it.  Engine base classes give every operation a body so that a subclass implements only
// what its engine needs; calling one of the others is a programming fault, not a data error.
#pragma once

#include <stdexcept>
#include <string>

namespace sdb {

class EAbstractError : public std::logic_error {
 public:
  explicit EAbstractError(const std::string& operation)
      : std::logic_error("Abstract Error (" + operation + ")") {}
};

[[noreturn]] inline void RaiseAbstractError(const char* operation) {
  throw EAbstractError(operation);
}

}  // namespace sdb
