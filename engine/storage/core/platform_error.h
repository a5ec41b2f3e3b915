// Failures of the platform's own routines that the engine lets through unchanged.
//
// The engine reads integers from text, encodes calendar dates and times of day, and indexes
// its lists through small platform routines.  When such a routine refuses its input it raises
// one of these, with the platform's own text and no native error code (Code() is Err::kNone);
// the engine operation that called it passes it on (its header says so).  Like every engine
// failure they are ESDBExceptions, so a caller catches one type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// A text that is not what a conversion needs.
class EConvertError : public ESDBException {
 public:
  explicit EConvertError(const std::string& message) : ESDBException(Err::kNone, message) {}

  // "'%s' is not a valid integer value".
  static EConvertError InvalidInteger(std::string_view text) {
    return EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
};

// Calendar parts that name no date ("Invalid argument to date encode": month 13, 31 April,
// year 0 or beyond 9999) or no time of day ("Invalid argument to time encode": hour 24, minute
// 60).
class EDateEncodeError : public EConvertError {
 public:
  using EConvertError::EConvertError;

  static EDateEncodeError Date() { return EDateEncodeError("Invalid argument to date encode"); }
  static EDateEncodeError Time() { return EDateEncodeError("Invalid argument to time encode"); }
};

// An index outside a list: "List index out of bounds (%d)".
class EListError : public ESDBException {
 public:
  explicit EListError(int64_t index)
      : ESDBException(Err::kNone, "List index out of bounds (" + std::to_string(index) + ")"),
        index_(index) {}

  int64_t Index() const { return index_; }

 private:
  int64_t index_;
};

}  // namespace sdb
