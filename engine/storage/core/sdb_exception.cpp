#include "engine/storage/core/sdb_exception.h"

#include <cstdio>

namespace sdb {

ESDBException::ESDBException(int32_t native_error, std::string message)
    : std::runtime_error(std::string()), native_error_(native_error), message_(std::move(message)) {}

ESDBException ESDBException::Create(int32_t native_error, std::string_view message) {
  char code[24];
  std::snprintf(code, sizeof code, "%.5d", static_cast<int>(native_error));
  std::string text(message);
  text += " - Native error: ";
  text += code;
  return ESDBException(native_error, std::move(text));
}

ESDBException ESDBException::CreateFmt(int32_t native_error, std::string_view format,
                                       std::initializer_list<FormatArg> args) {
  std::string text;
  try {
    text = SdbFormat(format, args);
  } catch (const SdbFormatError&) {
    text.assign(format);
    text += " Arguments are invalid!";
  }
  char code[24];
  std::snprintf(code, sizeof code, "%5d", static_cast<int>(native_error));
  text += " - Native error: ";
  text += code;
  return ESDBException(native_error, std::move(text));
}

void SdbRaise(int32_t native_error, std::string_view message) {
  throw ESDBException::Create(native_error, message);
}

void SdbRaiseFmt(int32_t native_error, std::string_view format,
                 std::initializer_list<FormatArg> args) {
  throw ESDBException::CreateFmt(native_error, format, args);
}

void SdbRaise(Err code, std::string_view message) { SdbRaise(ErrNumber(code), message); }

void SdbRaiseFmt(Err code, std::string_view format, std::initializer_list<FormatArg> args) {
  SdbRaiseFmt(ErrNumber(code), format, args);
}

}  // namespace sdb
