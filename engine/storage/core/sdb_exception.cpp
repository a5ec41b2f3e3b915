/*
 * Builds and throws the engine's native errors: Create and CreateFmt append the code to the text
 * before the protected constructor stores it, and the SdbRaise functions throw what those two
 * return.
 */
#include "engine/storage/core/sdb_exception.h"

#include <cstdio>

namespace sdb {

// The base class gets an empty string because what() is overridden to return message_.
ESDBException::ESDBException(Err code, std::string message)
    : std::runtime_error(std::string()),
      code_(code),
      message_(std::move(message)) {}

ESDBException ESDBException::Create(Err code, std::string_view message) {
  char number[24];
  std::snprintf(number, sizeof number, "%.5d", static_cast<int>(ErrNumber(code)));
  std::string text(message);
  text += " - Native error: ";
  text += number;
  return ESDBException(code, std::move(text));
}

ESDBException ESDBException::CreateFmt(Err code, std::string_view format,
                                       std::initializer_list<FormatArg> args) {
  std::string text;
  try {
    text = SdbFormat(format, args);
  } catch (const SdbFormatError&) {
    // A format that does not fit its arguments must not hide the failure being reported, so the
    // raw text goes out with the code still attached.
    text.assign(format);
    text += " Arguments are invalid!";
  }
  char number[24];
  std::snprintf(number, sizeof number, "%5d", static_cast<int>(ErrNumber(code)));
  text += " - Native error: ";
  text += number;
  return ESDBException(code, std::move(text));
}

void SdbRaise(CataloguedErr code) { throw ESDBException::Create(code.Code(), code.Text()); }

void SdbRaise(Err code, std::string_view message) { throw ESDBException::Create(code, message); }

void SdbRaiseFmt(Err code, std::string_view format, std::initializer_list<FormatArg> args) {
  throw ESDBException::CreateFmt(code, format, args);
}

}  // namespace sdb
