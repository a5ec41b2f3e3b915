#include "engine/storage/core/like_match.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/platform/collation.h"

namespace sdb {

namespace {

// Locale comparison of two single characters.
bool LocaleEqual(char a, char b, bool ignore_case) {
  return platform::CompareStringA(std::string_view(&a, 1), std::string_view(&b, 1),
                                  ignore_case) == 0;
}
bool LocaleEqual(char16_t a, char16_t b, bool ignore_case) {
  return platform::CompareStringW(std::u16string_view(&a, 1), std::u16string_view(&b, 1),
                                  ignore_case) == 0;
}

// Per-thread memory of single-character comparisons (direct mapped), dropped when the engine
// locale is set again.  A LIKE over a table compares the same few pattern characters with the text
// of every row; the locale comparison is far dearer than this lookup.
template <typename CharT>
class CharEqualCache {
 public:
  // Call once per match: forgets everything when the locale differs from the one cached.
  void Sync() {
    const uint64_t generation = platform::EngineLocaleGeneration();
    if (generation != generation_) {
      generation_ = generation;
      entries_.fill(Entry{});
      rest_pattern_.clear();
      rest_is_percent_.clear();
    }
  }

  bool Equal(CharT text_ch, CharT pattern_ch, bool ignore_case) {
    if (text_ch == pattern_ch) return true;  // identical strings always compare equal
    const auto t = static_cast<uint64_t>(static_cast<std::make_unsigned_t<CharT>>(text_ch));
    const auto p = static_cast<uint64_t>(static_cast<std::make_unsigned_t<CharT>>(pattern_ch));
    const uint64_t key = ((p << 17) | (t << 1) | (ignore_case ? 1 : 0)) + 1;  // 0 = empty
    Entry& e = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (e.key != key) {
      e.equal = LocaleEqual(text_ch, pattern_ch, ignore_case);
      e.key = key;  // only once the comparison has answered
    }
    return e.equal;
  }

  // Wide patterns only: whether pattern[j..] compares equal to "%" ignoring case.  Remembered
  // for the last pattern seen, which in a scan is the pattern of every row.  UsePattern must
  // be called once per match before RestIsPercent.
  void UsePattern(std::u16string_view pattern) {
    if (pattern != rest_pattern_ || rest_is_percent_.size() != pattern.size() + 1) {
      rest_pattern_.assign(pattern);
      rest_is_percent_.assign(pattern.size() + 1, -1);
    }
  }
  bool RestIsPercent(size_t j) {
    int8_t& known = rest_is_percent_[j];
    if (known < 0) {
      const std::u16string_view rest = std::u16string_view(rest_pattern_).substr(j);
      known = rest == u"%" || platform::CompareStringW(rest, u"%", true) == 0;
    }
    return known != 0;
  }

 private:
  static constexpr int kBits = 10;
  struct Entry {
    uint64_t key = 0;
    bool equal = false;
  };
  std::array<Entry, size_t{1} << kBits> entries_{};
  uint64_t generation_ = ~uint64_t{0};  // matches no generation: the first Sync clears
  std::u16string rest_pattern_;
  std::vector<int8_t> rest_is_percent_;
};

// The matcher.  It follows the recursive definition of LIKE step for step:
//   1. the rest of the pattern is exactly "%": match;
//   2. the text is used up: match when the pattern is too, else fail;
//   3. "%": try the rest of the pattern at the current text position and then at every later
//      position short of the end of the text;
//   4. "_": consume one character of each;
//   5. else the two characters must compare equal; a pattern that ends while text is left
//      fails here.
// Only the choice in step 3 branches.  Whether the rest after a "%" at pattern position s can
// match from text position i is monotone in i (every position the "%" may stop at from a later
// i it may also stop at from an earlier one, and at the end of the text only step 1 can succeed,
// which it does from any i), and between two "%" every step consumes exactly one character
// of each.  So the earliest text position at which a later "%" is reached is the best one, and
// after a failure only the most recent "%" needs another try: at most text length tries per
// "%", each running to the next "%".
template <typename CharT, typename RestIsPercent>
bool MatchLike(std::basic_string_view<CharT> text, std::basic_string_view<CharT> pattern,
               bool ignore_case, CharEqualCache<CharT>& cache, RestIsPercent rest_is_percent) {
  const size_t n = text.size();
  const size_t m = pattern.size();
  size_t i = 0;
  size_t j = 0;
  bool have_star = false;
  size_t star_j = 0;  // pattern position of the most recent "%"
  size_t star_i = 0;  // text position its rest is being tried at
  for (;;) {
    if (rest_is_percent(j)) return true;
    if (i == n) {
      if (j == m) return true;
    } else if (j < m) {
      const CharT pc = pattern[j];
      if (pc == CharT('%')) {
        have_star = true;
        star_j = j;
        star_i = i;
        ++j;
        continue;
      }
      if (pc == CharT('_') || cache.Equal(text[i], pc, ignore_case)) {
        ++i;
        ++j;
        continue;
      }
    }
    // This attempt failed: let the most recent "%" take one more character.
    if (!have_star || star_i + 1 >= n) return false;
    i = ++star_i;
    j = star_j + 1;
  }
}

CharEqualCache<char>& NarrowCache() {
  thread_local CharEqualCache<char> cache;
  return cache;
}
CharEqualCache<char16_t>& WideCache() {
  thread_local CharEqualCache<char16_t> cache;
  return cache;
}

}  // namespace

bool LikeMatch(std::string_view text, std::string_view pattern, bool ignore_case) {
  CharEqualCache<char>& cache = NarrowCache();
  cache.Sync();
  const size_t m = pattern.size();
  const bool ends_in_percent = m > 0 && pattern[m - 1] == '%';
  return MatchLike<char>(text, pattern, ignore_case, cache,
                         [&](size_t j) { return ends_in_percent && j == m - 1; });
}

bool LikeMatch(const char* text, const char* pattern, bool ignore_case) {
  return LikeMatch(std::string_view(text), std::string_view(pattern), ignore_case);
}

bool LikeMatchWide(std::u16string_view text, std::u16string_view pattern, bool ignore_case) {
  CharEqualCache<char16_t>& cache = WideCache();
  cache.Sync();
  cache.UsePattern(pattern);
  return MatchLike<char16_t>(text, pattern, ignore_case, cache,
                             [&](size_t j) { return cache.RestIsPercent(j); });
}

bool LikeMatchWide(const char16_t* text, const char16_t* pattern, bool ignore_case) {
  return LikeMatchWide(std::u16string_view(text), std::u16string_view(pattern), ignore_case);
}

}  // namespace sdb
