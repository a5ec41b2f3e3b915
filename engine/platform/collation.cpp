#include "engine/platform/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/codepage.h"

namespace sdb::platform {

namespace {

// The engine's collators.  ICU collators may be used by one thread at a time, so each thread
// keeps clones of the shared ones and takes fresh clones when the locale changes.
struct SharedCollators {
  std::mutex mutex;
  std::string locale_name;                // guarded by mutex
  std::unique_ptr<icu::Collator> exact;   // guarded by mutex
  std::unique_ptr<icu::Collator> no_case;  // guarded by mutex
  std::atomic<uint64_t> generation{0};    // bumped on every locale change
};

// Makes the pair of collators of a locale; false when the locale has no collation of its own
// and ICU would fall back to the root collation for an unknown language.
bool MakeCollators(const std::string& name, std::unique_ptr<icu::Collator>* exact,
                   std::unique_ptr<icu::Collator>* no_case) {
  icu::Locale locale(name.c_str());
  if (locale.isBogus() || *locale.getLanguage() == '\0') return false;
  // Unknown languages have no display name of their own in ICU's data.
  bool known = false;
  for (const char* const* lang = icu::Locale::getISOLanguages(); *lang != nullptr; ++lang) {
    if (std::strcmp(*lang, locale.getLanguage()) == 0) {
      known = true;
      break;
    }
  }
  if (!known) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) return false;
  // Strings are compared as written, case and all.  Punctuation and spaces count as
  // characters (a string sort: "a-b" differs from "ab"), though Thai data shifts them away.
  collator->setAttribute(UCOL_STRENGTH, UCOL_TERTIARY, status);
  collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  std::unique_ptr<icu::Collator> folded(collator->clone());
  if (!folded) return false;
  // Case differences live on the tertiary level: comparing up to the secondary level ignores
  // them while accents and Thai tone marks (secondary differences) still count.
  folded->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
  folded->setAttribute(UCOL_CASE_LEVEL, UCOL_OFF, status);
  if (U_FAILURE(status)) return false;
  *exact = std::move(collator);
  *no_case = std::move(folded);
  return true;
}

SharedCollators& Shared() {
  static SharedCollators* shared = [] {
    auto* s = new SharedCollators;
    s->locale_name = "th_TH";
    MakeCollators(s->locale_name, &s->exact, &s->no_case);
    return s;
  }();
  return *shared;
}

struct ThreadCollators {
  uint64_t generation = ~uint64_t{0};
  std::unique_ptr<icu::Collator> exact;
  std::unique_ptr<icu::Collator> no_case;
};

icu::Collator* CollatorForThread(bool ignore_case) {
  thread_local ThreadCollators mine;
  SharedCollators& shared = Shared();
  uint64_t generation = shared.generation.load(std::memory_order_acquire);
  if (mine.generation != generation) {
    std::lock_guard<std::mutex> guard(shared.mutex);
    mine.exact.reset(shared.exact ? shared.exact->clone() : nullptr);
    mine.no_case.reset(shared.no_case ? shared.no_case->clone() : nullptr);
    mine.generation = shared.generation.load(std::memory_order_relaxed);
  }
  return ignore_case ? mine.no_case.get() : mine.exact.get();
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

int CompareUtf16(const char16_t* a, size_t a_len, const char16_t* b, size_t b_len,
                 bool ignore_case) {
  icu::Collator* collator = CollatorForThread(ignore_case);
  UErrorCode status = U_ZERO_ERROR;
  if (collator != nullptr) {
    UCollationResult r = collator->compare(a, static_cast<int32_t>(a_len), b,
                                           static_cast<int32_t>(b_len), status);
    if (U_SUCCESS(status)) return Sign(r);
  }
  // No collator at all (ICU data missing): code unit order keeps sorting deterministic.
  std::u16string_view x(a, a_len), y(b, b_len);
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Decodes code page 874 into a buffer on the stack for short texts, on the heap otherwise.
class Cp874Decoded {
 public:
  explicit Cp874Decoded(std::string_view text) : length_(text.size()) {
    char16_t* out = small_;
    if (text.size() > kSmall) {
      large_.resize(text.size());
      out = large_.data();
    }
    Cp874ToUtf16(text, out);
    data_ = out;
  }
  Cp874Decoded(const Cp874Decoded&) = delete;
  Cp874Decoded& operator=(const Cp874Decoded&) = delete;
  const char16_t* data() const { return data_; }
  size_t size() const { return length_; }

 private:
  static constexpr size_t kSmall = 256;
  char16_t small_[kSmall];
  std::vector<char16_t> large_;
  const char16_t* data_;
  size_t length_;
};

}  // namespace

bool SetEngineLocale(const std::string& locale_name) {
  std::unique_ptr<icu::Collator> exact, no_case;
  if (!MakeCollators(locale_name, &exact, &no_case)) return false;
  SharedCollators& shared = Shared();
  std::lock_guard<std::mutex> guard(shared.mutex);
  shared.locale_name = locale_name;
  shared.exact = std::move(exact);
  shared.no_case = std::move(no_case);
  shared.generation.fetch_add(1, std::memory_order_release);
  return true;
}

std::string EngineLocale() {
  SharedCollators& shared = Shared();
  std::lock_guard<std::mutex> guard(shared.mutex);
  return shared.locale_name;
}

int CompareStringA(std::string_view a, std::string_view b, bool ignore_case) {
  Cp874Decoded x(a), y(b);
  return CompareUtf16(x.data(), x.size(), y.data(), y.size(), ignore_case);
}

int CompareStringW(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return CompareUtf16(a.data(), a.size(), b.data(), b.size(), ignore_case);
}

}  // namespace sdb::platform
