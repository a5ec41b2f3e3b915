// ESDBException: the one exception of the database engine.
//
// Every failure the engine raises is an ESDBException, so a caller catches one type.  Native
// engine errors are raised as ESDBException itself (Create, CreateFmt, SdbRaise): the message
// ends in " - Native error: " and the code, and callers that react to one particular failure
// compare NativeError, never the text: the same text is raised at many places, each with a code
// of its own.  The other failure families derive from it and keep their texts as they are,
// without a code in the message and with NativeError 0 (Err::kNone): stream errors
// (EStreamError, EReadError, EWriteError, EOSError; stream.h), arithmetic errors (EMathError and
// its family; arithmetic_error.h), ETextFormError (value_text.h), ECipherException (cipher.h),
// EProtection (protection.h), EStringFormat (string_format.h) and EAbstractError
// (abstract_error.h).  Code that must tell the families apart catches the derived class first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/sdb_format.h"

namespace sdb {

class ESDBException : public std::runtime_error {
 public:
  // Message, then " - Native error: ", then the code with at least five digits, zero-padded
  // (2011 is written 02011).
  static ESDBException Create(Err code, std::string_view message);

  // `format` formatted with `args`; when formatting fails, `format` followed by
  // " Arguments are invalid!".  Then " - Native error: " and the code right-aligned in five
  // places (2011 is written " 2011").
  static ESDBException CreateFmt(Err code, std::string_view format,
                                 std::initializer_list<FormatArg> args);

  int32_t NativeError() const { return native_error_; }
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  // `message` as it stands (no code appended), for the failure families derived from this one.
  ESDBException(Err code, std::string message);

 private:
  int32_t native_error_;
  std::string message_;
};

// Shorthands for raise sites: `SdbRaise(Err::kNilPointer, "Pointer is nil");`
[[noreturn]] void SdbRaise(Err code, std::string_view message);
[[noreturn]] void SdbRaiseFmt(Err code, std::string_view format,
                              std::initializer_list<FormatArg> args);
// A bare number is no code: name it in error_codes.h.
void SdbRaise(int32_t, std::string_view) = delete;
void SdbRaiseFmt(int32_t, std::string_view, std::initializer_list<FormatArg>) = delete;

}  // namespace sdb
