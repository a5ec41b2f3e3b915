/*
 * Builds the month and day names of a locale from ICU and keeps the last set built.
 * EngineDateNames reads the engine's locale on each call and has MakeNames build a new set when it
 * differs from the cached one. Callers share ownership of a set, so one already handed out
 * outlives a locale change.
 */
#include "engine/platform/date_names.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string_view>

#include "engine/platform/codepage.h"
#include "engine/platform/collation.h"
#include "engine/platform/mutex.h"

namespace sdb::platform {

namespace {

std::string ToCp874(const icu::UnicodeString& text) {
  return Utf16ToCp874(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.getBuffer()),
                          static_cast<size_t>(text.length())));
}

template <size_t N>
void CopyNames(const icu::UnicodeString* names, int32_t count, int32_t first,
               std::array<std::string, N>& out) {
  for (size_t i = 0; i < N; ++i) {
    const int32_t at = first + static_cast<int32_t>(i);
    // A null list or a place at or past count gives an empty name instead of a read beyond ICU's
    // array.
    out[i] = names != nullptr && at < count ? ToCp874(names[at]) : std::string();
  }
}

std::shared_ptr<const DateNames> MakeNames(const std::string& locale_name) {
  auto names = std::make_shared<DateNames>();
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(locale_name.c_str()), "gregorian", status);
  // On failure the set goes back with all its names empty, not null, and is cached like any other.
  if (U_FAILURE(status)) return names;
  using Symbols = icu::DateFormatSymbols;
  int32_t count = 0;
  // The list belongs to symbols, so the names are copied out before it goes.
  const icu::UnicodeString* list = symbols.getMonths(count, Symbols::FORMAT, Symbols::WIDE);
  CopyNames(list, count, 0, names->long_months);
  list = symbols.getMonths(count, Symbols::FORMAT, Symbols::ABBREVIATED);
  CopyNames(list, count, 0, names->short_months);
  // ICU numbers the weekdays from Sunday = 1 (entry 0 is empty); ours run Monday to Sunday.
  std::array<std::string, 8> days;
  list = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::WIDE);
  CopyNames(list, count, 0, days);
  // Monday (i = 0) takes days[2], Saturday (i = 5) days[7], and Sunday (i = 6) wraps to days[1].
  for (size_t i = 0; i < 7; ++i) names->long_days[i] = days[i == 6 ? 1 : i + 2];
  list = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::ABBREVIATED);
  CopyNames(list, count, 0, days);
  for (size_t i = 0; i < 7; ++i) names->short_days[i] = days[i == 6 ? 1 : i + 2];
  return names;
}

struct Cache {
  Mutex mutex;
  std::string locale_name GUARDED_BY(mutex);
  std::shared_ptr<const DateNames> names GUARDED_BY(mutex);
};

}  // namespace

std::shared_ptr<const DateNames> EngineDateNames() {
  // Never deleted, so calls during process exit still find it alive.
  static Cache* cache = new Cache;
  const std::string locale_name = EngineLocale();
  // Held through the build, so threads arriving together for one locale wait for a single build.
  MutexLock guard(cache->mutex);
  if (!cache->names || cache->locale_name != locale_name) {
    cache->names = MakeNames(locale_name);
    cache->locale_name = locale_name;
  }
  return cache->names;
}

}  // namespace sdb::platform
