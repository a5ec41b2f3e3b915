// Labels: core
#include "engine/storage/core/like_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/platform/collation.h"

namespace sdb {
namespace {

// Thai and ASCII text as code page 874 bytes (Thai letters U+0E01..U+0E5B sit at 0xA1..0xFB).
std::string Cp874(std::u16string_view text) {
  std::string out;
  for (char16_t c : text)
    out.push_back(static_cast<char>(c < 0x80 ? c : c - 0x0E00 + 0xA0));
  return out;
}

// The matcher's definition, followed literally (exponential in the number of "%"; small
// inputs only).
template <typename CharT>
bool ReferenceLike(std::basic_string_view<CharT> t, std::basic_string_view<CharT> p,
                   bool ignore_case) {
  // 1. The rest of the pattern is exactly "%".
  if constexpr (std::is_same_v<CharT, char>) {
    if (p == "%") return true;
  } else {
    if (platform::CompareStringW(p, u"%", true) == 0) return true;
  }
  // 2. The text is used up.
  if (t.empty()) return p.empty();
  // 3. "%": the empty run first, then ever longer runs, never the whole rest of the text.
  if (!p.empty() && p[0] == CharT('%')) {
    for (size_t k = 0; k < t.size(); ++k)
      if (ReferenceLike(t.substr(k), p.substr(1), ignore_case)) return true;
    return false;
  }
  // 4. "_".
  if (!p.empty() && p[0] == CharT('_')) return ReferenceLike(t.substr(1), p.substr(1), ignore_case);
  // 5. One character against one; an ended pattern fails.
  if (p.empty()) return false;
  int cmp;
  if constexpr (std::is_same_v<CharT, char>)
    cmp = platform::CompareStringA(t.substr(0, 1), p.substr(0, 1), ignore_case);
  else
    cmp = platform::CompareStringW(t.substr(0, 1), p.substr(0, 1), ignore_case);
  return cmp == 0 && ReferenceLike(t.substr(1), p.substr(1), ignore_case);
}

struct LikeCase {
  std::u16string text;
  std::u16string pattern;
  bool ignore_case;
  bool expected;
};

TEST(LikeMatchTest, Cases) {
  const LikeCase cases[] = {
      {u"abc", u"a%c", false, true},
      {u"abc", u"A_C", true, true},
      {u"abc", u"A_C", false, false},
      {u"ABC", u"abc", true, true},
      {u"ABC", u"abc", false, false},
      {u"", u"%", false, true},
      {u"", u"_", false, false},
      {u"", u"", false, true},
      {u"", u"%%", false, false},    // at the end only "" or exactly one "%" is left over
      {u"x", u"%%", false, true},
      {u"ab", u"a", false, false},   // pattern ends with text left
      {u"a", u"ab", false, false},
      {u"a", u"a%%", false, false},
      {u"ab", u"a%%", false, true},
      {u"ab", u"%b%%", false, false},
      {u"ab", u"%b%", false, true},
      {u"abc", u"", false, false},
      {u"abc", u"%", false, true},
      {u"abc", u"%b%", false, true},
      {u"abc", u"%c", false, true},
      {u"abc", u"%d", false, false},
      {u"abc", u"___", false, true},
      {u"abc", u"____", false, false},
      {u"abc", u"__", false, false},
      {u"abc", u"_%", false, true},
      {u"abcabd", u"%ab_", false, true},
      {u"abcabd", u"%abc", false, false},
      {u"mississippi", u"%iss%ppi", false, true},
      {u"mississippi", u"m%s%s%s%", false, true},
      {u"mississippi", u"m%s%s%s%s%", false, true},
      {u"mississippi", u"m%s%s%s%s%s%", false, false},
      // No escape character: a backslash is an ordinary character.
      {u"a\\x", u"a\\%", false, true},
      {u"a%", u"a\\%", false, false},
      {u"50%", u"50%", false, true},
      {u"a_b", u"a_b", false, true},
      // Thai (no case: ignoring it changes nothing).
      {u"สวัสดีครับ", u"สวัสดี%", false, true},
      {u"สวัสดีครับ", u"%ครับ", true, true},
      {u"สวัสดีครับ", u"ส_ั%", false, true},
      {u"สวัสดีครับ", u"%ค่ะ", false, false},
      {u"สวัสดีครับ", u"สวสดี%", false, false},
      {u"ร้าน ABC", u"ร้าน abc", true, true},
      {u"ร้าน ABC", u"ร้าน abc", false, false},
  };
  for (const LikeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(LikeMatchWide(c.text, c.pattern, c.ignore_case), c.expected);
    const std::string text = Cp874(c.text);
    const std::string pattern = Cp874(c.pattern);
    EXPECT_EQ(LikeMatch(text.c_str(), pattern.c_str(), c.ignore_case), c.expected);
    EXPECT_EQ(ReferenceLike<char>(text, pattern, c.ignore_case), c.expected);
  }
}

TEST(LikeMatchTest, AgreesWithTheRecursiveDefinition) {
  std::mt19937 rng(20261212);
  const std::string text_chars = "aabAB";
  const std::string pattern_chars = "aAb%%_";
  const std::u16string wide_text_chars = u"aAกข";
  const std::u16string wide_pattern_chars = u"aกข%%_";
  auto pick = [&](const auto& chars, size_t max_len) {
    std::basic_string<typename std::decay_t<decltype(chars)>::value_type> s;
    const size_t len = rng() % (max_len + 1);
    for (size_t i = 0; i < len; ++i) s.push_back(chars[rng() % chars.size()]);
    return s;
  };
  int matches = 0;
  for (int round = 0; round < 20000; ++round) {
    const bool ic = rng() % 2 == 0;
    const std::string t = pick(text_chars, 8);
    const std::string p = pick(pattern_chars, 7);
    const bool expected = ReferenceLike<char>(t, p, ic);
    ASSERT_EQ(LikeMatch(t, p, ic), expected) << "text '" << t << "' pattern '" << p << "'";
    matches += expected;
    const std::u16string wt = pick(wide_text_chars, 8);
    const std::u16string wp = pick(wide_pattern_chars, 7);
    ASSERT_EQ(LikeMatchWide(wt, wp, ic), ReferenceLike<char16_t>(wt, wp, ic))
        << "round " << round;
  }
  EXPECT_GT(matches, 1000);  // the random cases are not all misses
}

TEST(LikeMatchTest, ManyPercentSignsDoNotBacktrackExponentially) {
  const std::u16string pattern = u"%a%a%a%a%a%a%a%a%b";
  std::u16string text(50000, u'a');
  EXPECT_FALSE(LikeMatchWide(text, pattern, false));
  EXPECT_FALSE(LikeMatch(Cp874(text), Cp874(pattern), true));
  text += u'b';
  EXPECT_TRUE(LikeMatchWide(text, pattern, true));
  EXPECT_TRUE(LikeMatch(Cp874(text), Cp874(pattern), false));
  // A tail that fails only at the very end of the text.
  EXPECT_FALSE(LikeMatch(std::string(50000, 'a'), "%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a_%b",
                         false));
}

TEST(LikeMatchTest, PointerAndViewFormsAgree) {
  // The zero-terminated forms end the text at the first zero.
  const char text[] = "ab\0cd";
  EXPECT_TRUE(LikeMatch(text, "ab", false));
  EXPECT_FALSE(LikeMatch(std::string_view(text, 5), "ab", false));
  EXPECT_TRUE(LikeMatch(std::string_view(text, 5), "ab%", false));
  const char16_t wide[] = u"ab\0cd";
  EXPECT_TRUE(LikeMatchWide(wide, u"a_", false));
  EXPECT_TRUE(LikeMatchWide(std::u16string_view(wide, 5), u"a____", false));
}

}  // namespace
}  // namespace sdb
