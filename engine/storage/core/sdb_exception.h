// ESDBException: the one exception of the database engine.
//
// Every failure the engine raises is an ESDBException, so a caller catches one type.  Native
// engine errors are raised as ESDBException itself (Create, CreateFmt, SdbRaise): the message
// ends in " - Native error: " and the code, and callers that react to one particular failure
// compare Code(), never the text: the same text is raised at many places, each with a code of
// its own.  The other failure families derive from it and keep their texts as they are,
// without a code in the message and with the code Err::kNone: stream errors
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

  // The code, for callers that react to one failure; Err::kNone for the derived families.
  Err Code() const { return code_; }
  // The code's number, for messages.
  int32_t NativeError() const { return ErrNumber(code_); }
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  // `message` as it stands (no code appended), for the failure families derived from this one.
  ESDBException(Err code, std::string message);

 private:
  Err code_;
  std::string message_;
};

// A code named at a raise site whose catalogue text is the message.  Only a constant whose
// catalogue text is fixed compiles: a code without one, or whose text must be formatted, is
// raised with its text (`SdbRaise(code, text)`, `SdbRaiseFmt`).
class CataloguedErr {
 public:
  consteval CataloguedErr(Err code) : code_(code), text_(ErrText(code)) {  // NOLINT: implicit
    if (text_.empty() || text_.find('%') != std::string_view::npos)
      throw "this code has no fixed catalogue text: give its text at the raise site";
  }
  Err Code() const { return code_; }
  std::string_view Text() const { return text_; }

 private:
  Err code_;
  std::string_view text_;
};

// Shorthands for raise sites: `SdbRaise(Err::kNilPointer);` raises the catalogue text,
// `SdbRaise(Err::kX, text)` another text, `SdbRaiseFmt(Err::kX, format, {args})` a formatted one.
[[noreturn]] void SdbRaise(CataloguedErr code);
[[noreturn]] void SdbRaise(Err code, std::string_view message);
[[noreturn]] void SdbRaiseFmt(Err code, std::string_view format,
                              std::initializer_list<FormatArg> args);
// A bare number is no code: name it in error_codes.h.
void SdbRaise(int32_t, std::string_view) = delete;
void SdbRaiseFmt(int32_t, std::string_view, std::initializer_list<FormatArg>) = delete;

}  // namespace sdb
