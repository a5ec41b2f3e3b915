// Month and day names of the engine's locale (the stand-in for the system's locale settings
// of long and short month and day names).
//
// The names come from ICU's Gregorian calendar data for the locale that collation.h's
// EngineLocale names ("th_TH" unless SetEngineLocale chose another), in the form used inside
// a date, converted to code page 874 (characters without a byte there become '?').
//
// Thread safety: may be called from any thread; the names of a locale are built once and
// shared, and a locale change is seen by the next call.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace sdb::platform {

struct DateNames {
  std::array<std::string, 12> long_months;   // [0] January
  std::array<std::string, 12> short_months;  // [0] Jan
  std::array<std::string, 7> long_days;      // [0] Monday .. [6] Sunday
  std::array<std::string, 7> short_days;     // [0] Mon .. [6] Sun
};

// The names of the engine's current locale.  A locale without ICU data gives ICU's fallback
// (root) names; an empty name stands where even those are missing.
std::shared_ptr<const DateNames> EngineDateNames();

}  // namespace sdb::platform
