// Failures of the platform's own routines that the engine lets through unchanged.
//
// The engine reads integers from text, encodes calendar dates and times of day, and indexes
// its lists through small platform routines.  When such a routine refuses its input it raises
// one of these, with the platform's own text and no native error code; the engine operation
// that called it passes it on (its header says so).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sdb {

// A text that is not what a conversion needs.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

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
class EListError : public std::out_of_range {
 public:
  explicit EListError(int64_t index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")"),
        index_(index) {}

  int64_t Index() const { return index_; }

 private:
  int64_t index_;
};

}  // namespace sdb
