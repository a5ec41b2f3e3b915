// Arithmetic errors of the engine's value operations.
//
// These are the failures of plain arithmetic (as a processor or runtime would report them),
// raised explicitly where C++ would otherwise give undefined behaviour, a signal, or an
// infinite or not-a-number result.  They are engine errors without a native code; operations
// that wrap them into native ones say so (division: Err::kDivisionError; conversion:
// Err::kCastFailed); the others let them through.
#pragma once

#include <string>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

class EMathError : public ESDBException {
 public:
  explicit EMathError(const std::string& message) : ESDBException(Err::kNone, message) {}
};

// Integer result outside its type: negating the most negative value, a day number that
// leaves 32 bits, the most negative value divided by -1.
class EIntOverflow : public EMathError {
 public:
  EIntOverflow() : EMathError("Integer overflow") {}
};

// Integer division by zero.
class EDivByZero : public EMathError {
 public:
  EDivByZero() : EMathError("Division by zero") {}
};

// Floating-point division of a non-zero value by zero.
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

// Floating-point result too large for its type (infinite).
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

// Floating-point operation without a number as result (0/0, inf - inf, a NaN operand).
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

}  // namespace sdb
