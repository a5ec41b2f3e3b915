#include "engine/platform/collation.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/platform/ascii_sort_key.h"
#include "engine/platform/codepage.h"
#include "engine/platform/mutex.h"

namespace sdb::platform {

namespace {

// Printable ASCII (0x20 .. 0x7E) under a collator whose data gives each of these characters
// exactly one collation element with a primary weight (no contraction, no expansion): a string
// of them compares by the sequence of primary weights, then (case-sensitive only) by the
// tertiary weights.  Secondary weights are all the same for them (checked), so a character's
// rank among the characters of its primary weight stands for its tertiary weight.  Most keys
// of the engine are such strings; they then need neither decoding nor a call into ICU.
struct AsciiOrder {
  bool usable = false;
  // No two characters share both ranks, so equal ranks mean equal characters (a sort key of
  // ranks then ties exactly where the comparison does).
  bool distinct_ranks = false;
  std::array<uint8_t, 128> primary{};   // rank of the primary weight (1 = lowest)
  std::array<uint8_t, 128> tertiary{};  // rank within the characters of one primary weight
};

constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Builds the tables from the collators themselves; usable stays false when any assumption
// above fails for this locale.
AsciiOrder MakeAsciiOrder(const icu::Collator& exact, const icu::Collator& no_case) {
  AsciiOrder order;
  UErrorCode status = U_ZERO_ERROR;
  // Contractions and expansions made only of printable ASCII would break the one-element rule.
  if (dynamic_cast<const icu::RuleBasedCollator*>(&exact) != nullptr) {
    icu::UnicodeSet contractions, expansions;
    ucol_getContractionsAndExpansions(exact.toUCollator(), contractions.toUSet(),
                                      expansions.toUSet(), true, &status);
    if (U_FAILURE(status)) return order;
    icu::UnicodeSet ascii(kFirstPrintable, kLastPrintable);
    if (expansions.containsSome(ascii)) return order;
    icu::UnicodeSetIterator it(contractions);
    while (it.next()) {
      const icu::UnicodeString& text = it.getString();
      bool all_ascii = text.length() > 0;
      for (int32_t i = 0; i < text.length(); ++i)
        if (text.charAt(i) < kFirstPrintable || text.charAt(i) > kLastPrintable) all_ascii = false;
      if (all_ascii) return order;
    }
  } else {
    return order;
  }
  std::unique_ptr<icu::Collator> primary(exact.clone());
  if (!primary) return order;
  primary->setAttribute(UCOL_STRENGTH, UCOL_PRIMARY, status);
  if (U_FAILURE(status)) return order;
  auto compare = [&status](const icu::Collator& collator, char16_t a, char16_t b) {
    return collator.compare(&a, 1, &b, 1, status);
  };
  std::vector<char16_t> chars;
  for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c) {
    const char16_t* none = u"";
    // A character without a primary weight (ignorable) would vanish from the sequence.
    if (primary->compare(&c, 1, none, 0, status) == UCOL_EQUAL) return order;
    chars.push_back(c);
  }
  // Ties (none expected) by code, so the order is the same on every run.
  std::sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) {
    const UCollationResult r = compare(exact, a, b);
    return r != UCOL_EQUAL ? r == UCOL_LESS : a < b;
  });
  uint8_t primary_rank = 0;
  uint8_t tertiary_rank = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char16_t c = chars[i];
    if (i == 0 || compare(*primary, chars[i - 1], c) != UCOL_EQUAL) {
      ++primary_rank;
      tertiary_rank = 0;
    } else {
      // Same primary weight: only case (the tertiary level) may tell them apart, and the
      // exact order must not interleave primary groups.
      if (compare(no_case, chars[i - 1], c) != UCOL_EQUAL) return order;
      if (compare(exact, chars[i - 1], c) != UCOL_EQUAL) ++tertiary_rank;
    }
    order.primary[c] = primary_rank;
    order.tertiary[c] = tertiary_rank;
  }
  // The exact order must agree with the primary order.
  for (size_t i = 1; i < chars.size(); ++i)
    if (compare(*primary, chars[i - 1], chars[i]) == UCOL_GREATER) return order;
  if (U_FAILURE(status)) return order;
  order.usable = true;
  order.distinct_ranks = true;
  for (size_t i = 1; i < chars.size(); ++i)
    if (order.primary[chars[i - 1]] == order.primary[chars[i]] &&
        order.tertiary[chars[i - 1]] == order.tertiary[chars[i]])
      order.distinct_ranks = false;
  return order;
}

// -1, 0 or 1 for two texts of printable ASCII under `order` (REQUIRES order.usable).
int CompareAscii(const AsciiOrder& order, std::string_view a, std::string_view b,
                 bool ignore_case) {
  const size_t common = std::min(a.size(), b.size());
  int tertiary = 0;  // the first case difference, deciding only if the primaries tie
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (order.primary[x] != order.primary[y]) return order.primary[x] < order.primary[y] ? -1 : 1;
    if (tertiary == 0) tertiary = order.tertiary[x] < order.tertiary[y] ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return ignore_case ? 0 : tertiary;
}

bool AllPrintableAscii(std::string_view text) {
  for (char c : text)
    if (!IsPrintableAscii(static_cast<unsigned char>(c))) return false;
  return true;
}

// The engine's collators.  ICU collators may be used by one thread at a time, so each thread
// keeps clones of the shared ones and takes fresh clones when the locale changes.
// The printable-ASCII order is learnt only when it is first needed: finding it walks every
// contraction and expansion of the collation (several milliseconds, most of a short-lived
// process's start), while a comparison without it asks ICU and gets the same answer.
struct SharedCollators {
  Mutex mutex;
  std::string locale_name GUARDED_BY(mutex);
  std::unique_ptr<icu::Collator> exact GUARDED_BY(mutex);
  std::unique_ptr<icu::Collator> no_case GUARDED_BY(mutex);
  AsciiOrder ascii GUARDED_BY(mutex);
  bool ascii_known GUARDED_BY(mutex) = false;  // `ascii` was learnt for the current locale
  std::atomic<uint64_t> generation{0};  // bumped on every locale change
};

// Comparisons a thread makes through ICU before it learns the printable-ASCII order: about
// what learning it costs (an ICU comparison of two short keys takes a few tens of
// nanoseconds more than the order's), so a process that compares little never pays for it
// and one that compares much pays at most about twice.  Sort keys learn it at once.
constexpr uint32_t kComparesBeforeAsciiOrder = 65536;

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
    MutexLock guard(s->mutex);  // not shared yet; taken for the analysis' sake
    s->locale_name = "th_TH";
    (void)MakeCollators(s->locale_name, &s->exact, &s->no_case);
    return s;
  }();
  return *shared;
}

struct ThreadCollators {
  uint64_t generation = ~uint64_t{0};
  std::unique_ptr<icu::Collator> exact;
  std::unique_ptr<icu::Collator> no_case;
  AsciiOrder ascii;          // not usable until learnt
  bool ascii_known = false;  // `ascii` is the order of this thread's collators
  uint32_t icu_compares = 0;  // made through ICU while the order was not known
};

// This thread's collators, current with the engine locale.
ThreadCollators& ForThread() {
  thread_local ThreadCollators mine;
  SharedCollators& shared = Shared();
  uint64_t generation = shared.generation.load(std::memory_order_acquire);
  if (mine.generation != generation) {
    MutexLock guard(shared.mutex);
    mine.exact.reset(shared.exact ? shared.exact->clone() : nullptr);
    mine.no_case.reset(shared.no_case ? shared.no_case->clone() : nullptr);
    mine.ascii = shared.ascii_known ? shared.ascii : AsciiOrder{};
    mine.ascii_known = shared.ascii_known;
    mine.icu_compares = 0;
    mine.generation = shared.generation.load(std::memory_order_relaxed);
  }
  return mine;
}

// Learns the printable-ASCII order of this thread's collators: the shared one, found once per
// locale, or (when the locale changed since the thread took its clones) the clones' own.
void LearnAsciiOrder(ThreadCollators& mine) {
  SharedCollators& shared = Shared();
  MutexLock guard(shared.mutex);
  if (shared.generation.load(std::memory_order_relaxed) == mine.generation) {
    if (!shared.ascii_known) {
      if (shared.exact && shared.no_case)
        shared.ascii = MakeAsciiOrder(*shared.exact, *shared.no_case);
      shared.ascii_known = true;
    }
    mine.ascii = shared.ascii;
  } else {
    mine.ascii = mine.exact && mine.no_case ? MakeAsciiOrder(*mine.exact, *mine.no_case)
                                            : AsciiOrder{};
  }
  mine.ascii_known = true;
}

icu::Collator* CollatorForThread(bool ignore_case) {
  ThreadCollators& mine = ForThread();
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
  MutexLock guard(shared.mutex);
  shared.locale_name = locale_name;
  shared.exact = std::move(exact);
  shared.no_case = std::move(no_case);
  shared.ascii = AsciiOrder{};
  shared.ascii_known = false;
  shared.generation.fetch_add(1, std::memory_order_release);
  return true;
}

std::string EngineLocale() {
  SharedCollators& shared = Shared();
  MutexLock guard(shared.mutex);
  return shared.locale_name;
}

uint64_t EngineLocaleGeneration() {
  return Shared().generation.load(std::memory_order_acquire);
}

int CompareStringA(std::string_view a, std::string_view b, bool ignore_case) {
  ThreadCollators& mine = ForThread();
  const AsciiOrder& ascii = mine.ascii;
  if (ascii.usable && AllPrintableAscii(a) && AllPrintableAscii(b))
    return CompareAscii(ascii, a, b, ignore_case);
  if (!mine.ascii_known && ++mine.icu_compares >= kComparesBeforeAsciiOrder)
    LearnAsciiOrder(mine);
  Cp874Decoded x(a), y(b);
  return CompareUtf16(x.data(), x.size(), y.data(), y.size(), ignore_case);
}

int CompareStringW(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return CompareUtf16(a.data(), a.size(), b.data(), b.size(), ignore_case);
}

char HighestCharA() {
  // Found again when the locale changes; each thread keeps its own answer.  The generation is
  // read before the search, so a locale set during it sends the next call to search again.
  thread_local uint64_t generation = 0;
  thread_local char highest = 0;
  const uint64_t current = EngineLocaleGeneration();
  if (highest != 0 && generation == current) return highest;
  char best = 1;
  for (int c = 2; c < 256; ++c) {
    const char candidate = static_cast<char>(c);
    if (CompareStringA(std::string_view(&candidate, 1), std::string_view(&best, 1), false) > 0)
      best = candidate;
  }
  generation = current;
  highest = best;
  return highest;
}

namespace {
std::array<bool, 256> CaseFreeBytes();
}  // namespace

bool CaseCannotMatter(std::string_view text) {
  // Found again when the locale changes; each thread keeps its own answer.
  thread_local uint64_t generation = ~uint64_t{0};
  thread_local std::array<bool, 256> free{};
  const uint64_t current = ForThread().generation;
  if (generation != current) {
    free = CaseFreeBytes();
    generation = current;
  }
  if (text.empty()) return false;
  for (char c : text)
    if (!free[static_cast<unsigned char>(c)]) return false;
  return true;
}

bool PrefixKeepsRange(std::string_view prefix) {
  if (prefix.empty()) return false;
  switch (static_cast<unsigned char>(prefix.back())) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4:  // leading vowels
    case 0xC4: case 0xC6:                                   // RU, LU
    case 0xD1: case 0xD4: case 0xD5: case 0xD6: case 0xD7:  // marks above and below
    case 0xD8: case 0xD9: case 0xDA: case 0xE7: case 0xE8:
    case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE:
      return false;
    default:
      return true;
  }
}

namespace {

// Per code page 874 byte, whether case cannot matter for a text made of such characters (see
// CaseCannotMatter), found from this thread's case-keeping collator.
std::array<bool, 256> CaseFreeBytes() {
  std::array<bool, 256> free{};
  auto* collator = dynamic_cast<icu::RuleBasedCollator*>(CollatorForThread(false));
  if (collator == nullptr) return free;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet contractions, expansions;
  ucol_getContractionsAndExpansions(collator->toUCollator(), contractions.toUSet(),
                                    expansions.toUSet(), true, &status);
  if (U_FAILURE(status)) return free;
  auto elements = [&](const icu::UnicodeString& text) {
    std::vector<int32_t> found;
    std::unique_ptr<icu::CollationElementIterator> it(
        collator->createCollationElementIterator(text));
    if (!it) {
      status = U_MEMORY_ALLOCATION_ERROR;
      return found;
    }
    for (int32_t e = it->next(status);
         U_SUCCESS(status) && e != icu::CollationElementIterator::NULLORDER;
         e = it->next(status))
      found.push_back(e);
    return found;
  };
  using Element = icu::CollationElementIterator;
  auto key = [](int32_t e) {
    return (static_cast<uint32_t>(Element::primaryOrder(e)) << 8) |
           static_cast<uint32_t>(Element::secondaryOrder(e));
  };
  // The case-level weights seen with each pair of primary and secondary weights.
  std::map<uint32_t, std::set<int32_t>> tertiaries;
  bool case_level_only = false;
  auto add = [&](const icu::UnicodeString& text) {
    for (int32_t e : elements(text)) {
      if (Element::primaryOrder(e) == 0 && Element::secondaryOrder(e) == 0 &&
          Element::tertiaryOrder(e) != 0)
        case_level_only = true;
      tertiaries[key(e)].insert(Element::tertiaryOrder(e));
    }
  };
  std::array<icu::UnicodeString, 256> chars;
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    Cp874Decoded decoded(std::string_view(&byte, 1));
    chars[static_cast<size_t>(b)] =
        icu::UnicodeString(decoded.data(), static_cast<int32_t>(decoded.size()));
    add(chars[static_cast<size_t>(b)]);
  }
  // Characters that take part in a contraction, and the contractions' own elements.
  icu::UnicodeSet in_contraction;
  icu::UnicodeSetIterator each(contractions);
  while (each.next()) {
    const icu::UnicodeString& text = each.getString();
    in_contraction.addAll(text);
    add(text);
  }
  if (case_level_only || U_FAILURE(status)) return free;
  for (int b = 1; b < 256; ++b) {
    const icu::UnicodeString& c = chars[static_cast<size_t>(b)];
    if (c.isEmpty() || in_contraction.containsSome(c)) continue;
    const std::vector<int32_t> own = elements(c);
    bool alone = !own.empty();
    for (int32_t e : own) alone = alone && tertiaries[key(e)].size() == 1;
    free[static_cast<size_t>(b)] = alone && U_SUCCESS(status);
  }
  return free;
}

// The length of a text that ends at its first zero byte or after `size` bytes.
size_t BoundedLength(const char* text, size_t size) {
  if (size == SIZE_MAX) return std::strlen(text);  // no known size: zero-ended
  const void* zero = std::memchr(text, 0, size);
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
}

// Whether any of the eight bytes of `v` is below `n` / above `n` (n below 128).
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;
[[gnu::always_inline]] inline bool HasByteBelow(uint64_t v, unsigned n) { return ((v - kOnes * n) & ~v & kHighs) != 0; }
[[gnu::always_inline]] inline bool HasByteAbove(uint64_t v, unsigned n) { return (((v + kOnes * (127 - n)) | v) & kHighs) != 0; }

[[gnu::always_inline]] inline bool AllPrintable8(uint64_t v) {
  return !HasByteBelow(v, kFirstPrintable) && !HasByteAbove(v, kLastPrintable);
}

// Whether the bytes of `v` before its first zero byte are printable ASCII.
[[gnu::always_inline]] inline bool PrintableUpToZero(uint64_t v) {
  const uint64_t zeros = (v - kOnes) & ~v & kHighs;  // exact up to the first zero byte
  if (zeros == 0) return AllPrintable8(v);
  // The bytes from the terminator on do not count: they become a printable 'A'.
  const int end = std::countr_zero(zeros) / 8;
  const uint64_t kept = (uint64_t{1} << (8 * end)) - 1;  // end < 8
  return AllPrintable8((v & kept) | (kOnes * 'A' & ~kept));
}

// Whether text[from..] up to its end (a zero byte or `size`) is printable ASCII.
bool RestPrintable(const char* text, size_t from, size_t size) {
  size_t i = from;
  if (size != SIZE_MAX) {  // within a known place, eight bytes at a time
    for (; i + 8 <= size; i += 8) {
      uint64_t v;
      std::memcpy(&v, text + i, 8);
      if (((v - kOnes) & ~v & kHighs) != 0) return PrintableUpToZero(v);  // ends in it
      if (!AllPrintable8(v)) return false;
    }
    if (i < size && size >= 8) {
      // The last few bytes, read with the word that ends the place; the bytes before `i`
      // are shifted out and zeros (an end) come in.
      uint64_t v;
      std::memcpy(&v, text + size - 8, 8);
      return PrintableUpToZero(v >> (8 * (8 - (size - i))));
    }
  }
  for (; i < size && text[i] != 0; ++i)
    if (!IsPrintableAscii(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// RestPrintable for the usual short rest of a key: one word when it holds the text's end.
[[gnu::always_inline]] inline bool TailPrintable(const char* text, size_t from, size_t size) {
  uint64_t v;
  if (size == SIZE_MAX) {  // no known place: not a byte past the terminator may be read
    return RestPrintable(text, from, size);
  } else if (from + 8 <= size) {
    std::memcpy(&v, text + from, 8);
    if (((v - kOnes) & ~v & kHighs) != 0) return PrintableUpToZero(v);
  } else if (from >= size) {
    return true;
  } else if (size >= 8) {
    // The word that ends the place, the bytes before `from` shifted out (zeros come in).
    std::memcpy(&v, text + size - 8, 8);
    return PrintableUpToZero(v >> (8 * (8 - (size - from))));
  }
  return RestPrintable(text, from, size);
}

// The first position below `n` where a and b differ, or n.  REQUIRES: `readable` (at least n)
// bytes of each readable.
[[gnu::always_inline]] inline size_t FirstDifference(const char* a, const char* b, size_t n,
                                                     size_t readable) {
  if (n < 8 && readable >= 8) {
    // A short text in a longer place: one word, the bytes from n on masked out.
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const uint64_t differ = (x ^ y) & ((uint64_t{1} << (8 * n)) - 1);
    return differ != 0 ? static_cast<size_t>(std::countr_zero(differ)) / 8 : n;
  }
  size_t p = 0;
  for (; p + 8 <= n; p += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + p, 8);
    std::memcpy(&y, b + p, 8);
    if (x != y) return p + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
  }
  if (p < n && n >= 8) {
    // The last few bytes, with the words that end at n; the bytes before p are alike.
    uint64_t x, y;
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    const uint64_t differ = (x ^ y) >> (8 * (8 - (n - p)));
    return differ != 0 ? p + static_cast<size_t>(std::countr_zero(differ)) / 8 : n;
  }
  while (p < n && a[p] == b[p]) ++p;
  return p;
}

// What CompareAscii answers after AllPrintableAscii of both texts, in one pass over them: the
// first primary difference decides, else the shorter text comes first, else (case-sensitive)
// the first case difference.  False when a byte of either text is not printable ASCII.
bool CompareAsciiBounded(const AsciiOrder& ascii, const char* a, size_t size_a, const char* b,
                         size_t size_b, bool ignore_case, int& result) {
  const size_t common = std::min(size_a, size_b);
  int tertiary = 0;
  size_t i = 0;
  // Equal runs eight bytes at a time (keys share long prefixes); a run with a terminator or a
  // difference in it is left to the byte loop.  Only within known places: a text of unknown
  // size may not be read past its terminator.
  const size_t words_end = common == SIZE_MAX ? 0 : common;
  for (; i + 8 <= words_end; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    // The first byte that differs or ends either text (zero flags are exact up to the first
    // zero byte, and a difference sets some bit of its own byte).
    const uint64_t stops = (x ^ y) | ((x - kOnes) & ~x & kHighs) | ((y - kOnes) & ~y & kHighs);
    if (stops == 0) {
      if (!AllPrintable8(x)) return false;
      continue;
    }
    const int at = std::countr_zero(stops) / 8;
    // The bytes before it are alike in both texts and must be printable; the byte loop goes
    // on from it.
    const uint64_t kept = at == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * at);
    if (!AllPrintable8((x & kept) | (kOnes * 'A' & ~kept))) return false;
    i += static_cast<size_t>(at);
    break;
  }
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) {
      if (x == 0) {  // both end here
        result = ignore_case ? 0 : tertiary;
        return true;
      }
      if (!IsPrintableAscii(x)) return false;
      continue;
    }
    if (x == 0 || y == 0) {  // one ends here, the other is the longer one
      result = x == 0 ? -1 : 1;
      return x == 0 ? TailPrintable(b, i, size_b) : TailPrintable(a, i, size_a);
    }
    if (!IsPrintableAscii(x) || !IsPrintableAscii(y)) return false;
    if (ascii.primary[x] != ascii.primary[y]) {
      result = ascii.primary[x] < ascii.primary[y] ? -1 : 1;
      return TailPrintable(a, i + 1, size_a) && TailPrintable(b, i + 1, size_b);
    }
    if (tertiary == 0) tertiary = ascii.tertiary[x] < ascii.tertiary[y] ? -1 : 1;
  }
  // Alike over the common part: whichever text goes on past it is the longer one.
  const bool a_goes_on = i < size_a && a[i] != 0;
  const bool b_goes_on = i < size_b && b[i] != 0;
  if (!a_goes_on && !b_goes_on) {
    result = ignore_case ? 0 : tertiary;
    return true;
  }
  result = a_goes_on ? 1 : -1;
  return a_goes_on ? TailPrintable(a, i, size_a) : TailPrintable(b, i, size_b);
}

}  // namespace

int CompareStringZ(const char* a, size_t size_a, const char* b, size_t size_b,
                   bool ignore_case) {
  const AsciiOrder& ascii = ForThread().ascii;
  int result = 0;
  if (ascii.usable && CompareAsciiBounded(ascii, a, size_a, b, size_b, ignore_case, result))
    return result;
  return CompareStringA(std::string_view(a, BoundedLength(a, size_a)),
                        std::string_view(b, BoundedLength(b, size_b)), ignore_case);
}

TPreparedText PrepareText(const char* text, size_t size) {
  TPreparedText prepared;
  prepared.text = text;
  prepared.size = size;
  prepared.length = BoundedLength(text, size);
  const AsciiOrder& ascii = ForThread().ascii;
  if (ascii.usable && RestPrintable(text, 0, prepared.length)) prepared.ascii = &ascii;
  return prepared;
}

int ComparePreparedText(const TPreparedText& a, const char* b, size_t size_b,
                        bool ignore_case) {
  if (a.ascii == nullptr || size_b == SIZE_MAX)
    return CompareStringZ(a.text, a.size, b, size_b, ignore_case);
  const auto& ascii = *static_cast<const AsciiOrder*>(a.ascii);
  // The first byte where b differs from a within a's text: the bytes before it are a's, all
  // printable ASCII, so they tie on every level.
  const size_t common = std::min(a.length, size_b);
  const size_t p = FirstDifference(a.text, b, common, std::min(a.size, size_b));
  if (p == common) {
    // b starts with a's text (or with as much of it as its place holds).
    if (a.length > size_b) return 1;  // b's place ends inside a's text: b is shorter
    if (p == size_b || b[p] == 0) return 0;  // the same text
    return TailPrintable(b, p, size_b) ? -1 : CompareStringZ(a.text, a.size, b, size_b,
                                                             ignore_case);
  }
  const auto x = static_cast<unsigned char>(a.text[p]);
  const auto y = static_cast<unsigned char>(b[p]);
  if (y == 0) return 1;  // b ends here: a shorter text alike over its whole length
  if (IsPrintableAscii(y) && ascii.primary[x] != ascii.primary[y] &&
      TailPrintable(b, p + 1, size_b))
    return ascii.primary[x] < ascii.primary[y] ? -1 : 1;
  // A case difference (the rest still decides on the primary level), or b is not printable
  // ASCII: the whole comparison.
  return CompareStringZ(a.text, a.size, b, size_b, ignore_case);
}

namespace {

// Characters that may combine with the one after them in the engine's collations (see
// PrefixKeepsRange): Thai leading vowels, RU and LU, the Thai marks above and below, and any
// character with a combining class.
bool MayJoinNext(char16_t c) {
  if (c >= 0x0E40 && c <= 0x0E44) return true;
  if (c == 0x0E24 || c == 0x0E26 || c == 0x0E31) return true;
  if ((c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E)) return true;
  if (c >= 0xD800 && c <= 0xDBFF) return true;  // a lead surrogate without its trail
  return u_getCombiningClass(c) != 0;
}

// The primary weights of a text under this thread's case-keeping collator, ignorable ones left
// out (the ignoring-case collator has the same primaries).  False without a usable collator.
bool PrimaryWeights(const char16_t* text, size_t length, std::vector<uint32_t>& weights) {
  weights.clear();
  ThreadCollators& mine = ForThread();
  auto* collator = dynamic_cast<icu::RuleBasedCollator*>(mine.exact.get());
  if (collator == nullptr) return false;
  thread_local std::unique_ptr<icu::CollationElementIterator> elements;
  thread_local uint64_t elements_generation = ~uint64_t{0};
  thread_local uint32_t variable_top = 0;  // primaries up to it are ignorable when shifted
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString value(false, text, static_cast<int32_t>(length));
  if (!elements || elements_generation != mine.generation) {
    elements.reset(collator->createCollationElementIterator(value));
    if (!elements) return false;
    elements_generation = mine.generation;
    variable_top = 0;
    if (collator->getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_SHIFTED)
      variable_top = collator->getVariableTop(status);
    if (U_FAILURE(status)) {
      elements.reset();
      return false;
    }
  } else {
    elements->setText(value, status);
  }
  using Element = icu::CollationElementIterator;
  for (int32_t e = elements->next(status); U_SUCCESS(status) && e != Element::NULLORDER;
       e = elements->next(status)) {
    const auto high = static_cast<uint32_t>(Element::primaryOrder(e));
    // The second half of a long primary weight carries a continuation mark.
    if ((e & 0xC0) == 0xC0 && !weights.empty()) {
      weights.back() |= high;
      continue;
    }
    weights.push_back(high << 16);
  }
  if (U_FAILURE(status)) return false;
  std::erase_if(weights, [](uint32_t w) { return w == 0 || w <= variable_top; });
  return true;
}

// The length of a cut text's part whose primary weights every whole text beginning with it
// begins with: its last character is left out (it may begin a contraction with what follows)
// and then every character that may combine with the next.
size_t SettledLength(const char16_t* text, size_t length) {
  if (length > 0) {
    --length;
    if (length > 0 && text[length] >= 0xDC00 && text[length] <= 0xDFFF) --length;
  }
  while (length > 0 && MayJoinNext(text[length - 1])) --length;
  return length;
}

// Whether two weight sequences differ at a place both reach, or one ends inside the other and
// is not cut.  (The sign is left to the comparison: weights as the iterator gives them stand
// before any script reordering of the collation, which keeps equality but not order.)
template <typename Weights>
bool WeightsSettle(const Weights& a, size_t na, bool a_cut, const Weights& b, size_t nb,
                   bool b_cut) {
  const size_t common = std::min(na, nb);
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return true;
  if (na == nb) return false;
  return na < nb ? !a_cut : !b_cut;
}

bool CutUtf16KeepOrder(const char16_t* a, size_t la, bool a_cut, const char16_t* b, size_t lb,
                       bool b_cut) {
  if (a_cut) la = SettledLength(a, la);
  if (b_cut) lb = SettledLength(b, lb);
  thread_local std::vector<uint32_t> pa, pb;
  // No collator (code unit order): the kept units themselves.
  if (!PrimaryWeights(a, la, pa) || !PrimaryWeights(b, lb, pb))
    return WeightsSettle(a, la, a_cut, b, lb, b_cut);
  return WeightsSettle(pa, pa.size(), a_cut, pb, pb.size(), b_cut);
}

}  // namespace

bool CutTextsKeepOrderA(const char* a, size_t size_a, bool a_cut, const char* b, size_t size_b,
                        bool b_cut) {
  if (!a_cut && !b_cut) return true;
  const size_t la = BoundedLength(a, size_a), lb = BoundedLength(b, size_b);
  const AsciiOrder& ascii = ForThread().ascii;
  if (ascii.usable && RestPrintable(a, 0, la) && RestPrintable(b, 0, lb)) {
    // One primary weight per character, none ignorable, no contraction.
    const size_t common = std::min(la, lb);
    for (size_t i = 0; i < common; ++i)
      if (ascii.primary[static_cast<uint8_t>(a[i])] != ascii.primary[static_cast<uint8_t>(b[i])])
        return true;
    if (la == lb) return false;
    return la < lb ? !a_cut : !b_cut;
  }
  const Cp874Decoded x(std::string_view(a, la)), y(std::string_view(b, lb));
  return CutUtf16KeepOrder(x.data(), x.size(), a_cut, y.data(), y.size(), b_cut);
}

bool CutTextsKeepOrderW(std::u16string_view a, bool a_cut, std::u16string_view b, bool b_cut) {
  if (!a_cut && !b_cut) return true;
  return CutUtf16KeepOrder(a.data(), a.size(), a_cut, b.data(), b.size(), b_cut);
}

AsciiSortKeyMaker::AsciiSortKeyMaker() {
  // The thread's tables stay where they are while the thread lives (a new locale is copied
  // over them).  A key's form must not change while keys are made and compared: the order is
  // learnt now.
  ThreadCollators& mine = ForThread();
  if (!mine.ascii_known) LearnAsciiOrder(mine);
  const AsciiOrder& ascii = mine.ascii;
  if (!ascii.usable || !ascii.distinct_ranks) return;
  primary_ = ascii.primary.data();
  tertiary_ = ascii.tertiary.data();
}

bool AppendAsciiSortKey(const char* text, size_t size, bool ignore_case,
                        std::vector<uint8_t>& key) {
  return AsciiSortKeyMaker().Append(text, size, ignore_case, key);
}

}  // namespace sdb::platform
