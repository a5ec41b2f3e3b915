// The engine's error codes: every native error code the engine raises, by name, with its text.
//
// A failure inside the engine is an ESDBException (sdb_exception.h) carrying one of these
// codes beside its English text.  The codes, their numbers and their texts are one list,
// error_catalogue.inc, one line a code.  Raise sites name the constant:
// `SdbRaise(Err::kNilPointer)` raises the catalogue text, and a site gives a text only where it
// formats one or raises another.  Callers that react to one failure compare `ESDBException::Code()` with it.  Headers
// say which failures a call raises by these names, not by number.
#pragma once

#include <cstdint>
#include <string_view>

namespace sdb {

enum class Err : int32_t {
#define SDB_ERR(name, number, text) name = number,
#include "engine/storage/core/error_catalogue.inc"
#undef SDB_ERR
};

// The number of a code, for messages.
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

namespace detail {
struct ErrCatalogueEntry {
  Err code;
  std::string_view text;
};
inline constexpr ErrCatalogueEntry kErrCatalogue[] = {
#define SDB_ERR(name, number, text) {Err::name, text},
#include "engine/storage/core/error_catalogue.inc"
#undef SDB_ERR
};
}  // namespace detail

// Whether a catalogue text is raised as it stands: not "" (the site gives it) and no format
// (a site that formats gives it again with its arguments).
constexpr bool IsFixedText(std::string_view text) {
  return !text.empty() && text.find('%') == std::string_view::npos;
}

// The catalogue text of `code`; "" where the raise site gives the text.  Where names share a
// number, the one fixed text among them (the others are formats their sites give with their
// arguments); "" when two fixed texts differ, or when only formats that differ share it.
constexpr std::string_view ErrText(Err code) {
  std::string_view found;
  std::string_view fixed;
  bool seen = false;
  bool formats_differ = false;
  for (const detail::ErrCatalogueEntry& entry : detail::kErrCatalogue) {
    if (entry.code != code) continue;
    if (IsFixedText(entry.text)) {
      if (!fixed.empty() && entry.text != fixed) return {};
      fixed = entry.text;
    }
    if (seen && entry.text != found) formats_differ = true;
    found = entry.text;
    seen = true;
  }
  if (!fixed.empty()) return fixed;
  return formats_differ ? std::string_view{} : found;
}

}  // namespace sdb
