// Labels: platform
#include "engine/platform/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/ascii_sort_key.h"
#include "engine/platform/codepage.h"

namespace sdb::platform {
namespace {

class CollationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UseLocale("th_TH")); }
  void TearDown() override { SetEngineLocale("th_TH"); }

  // Sets the locale and has this thread learn its printable-ASCII order at once (a sort key
  // learns it), so that the comparisons after it take the order's shortcut from the first.
  static bool UseLocale(const char* locale) {
    if (!SetEngineLocale(locale)) return false;
    std::vector<uint8_t> key;
    (void)AppendAsciiSortKey("a", 1, false, key);
    return true;
  }

  static int CompareThai(const std::string& a, const std::string& b, bool ignore_case = false) {
    return CompareStringA(Utf8ToCp874(a), Utf8ToCp874(b), ignore_case);
  }
};

TEST_F(CollationTest, ThaiWordsSortInDictionaryOrder) {
  // Thai dictionary order: words are ordered by their first consonant, a leading vowel
  // (เ แ โ ใ ไ) counting after the consonant it is written before; tone marks only break ties.
  const std::vector<std::string> ordered = {
      "ก", "กก", "กะ", "กา", "ก่า", "ก้า", "เก", "เกะ", "เกา", "แก", "โก", "ใก", "ไก่",
      "ขา", "คน", "ฆ้อง", "ง", "อา", "ฮา"};
  std::vector<std::string> shuffled = ordered;
  std::mt19937 random(7);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<std::string> cp874;
  for (const std::string& word : shuffled) cp874.push_back(Utf8ToCp874(word));
  std::sort(cp874.begin(), cp874.end(), [](const std::string& a, const std::string& b) {
    return CompareStringA(a, b, false) < 0;
  });
  std::vector<std::string> sorted;
  for (const std::string& word : cp874) sorted.push_back(Cp874ToUtf8(word));
  EXPECT_EQ(sorted, ordered);
}

TEST_F(CollationTest, ResultsAreMinusOneZeroOne) {
  EXPECT_EQ(CompareThai("กา", "ขา"), -1);
  EXPECT_EQ(CompareThai("ขา", "กา"), 1);
  EXPECT_EQ(CompareThai("กา", "กา"), 0);
  EXPECT_EQ(CompareStringA("", "", false), 0);
  EXPECT_EQ(CompareStringA("", "a", false), -1);
  EXPECT_EQ(CompareStringW(u"zz", u"a", false), 1);
}

TEST_F(CollationTest, IgnoreCaseIgnoresOnlyCase) {
  struct Case {
    const char* a;
    const char* b;
    int exact;
    int ignore_case;
  } cases[] = {
      {"abc", "ABC", -1, 0},
      {"Smith", "sMITH", 1, 0},
      {"abc", "abd", -1, -1},
      {"ABC", "abd", -1, -1},  // letters decide before case
      {"a-b", "ab", -1, -1},  // punctuation counts (string sort)
      {"a b", "ab", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareStringA(c.a, c.b, false), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(CompareStringA(c.a, c.b, true), c.ignore_case) << c.a << " " << c.b;
  }
  // Accents and Thai tone marks are not case: they still count.
  EXPECT_EQ(CompareStringW(u"resume", u"RÉSUMÉ", true), -1);
  EXPECT_EQ(CompareThai("กา", "ก่า", true), -1);
  EXPECT_EQ(CompareThai("ก่า", "ก้า", true), -1);
}

TEST_F(CollationTest, EightBitAndWideAgree) {
  const std::vector<std::string> words = {"ไก่", "ขา", "Apple", "apple", "12", "เก", "~", "ฮา"};
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      for (bool ignore_case : {false, true}) {
        EXPECT_EQ(CompareStringA(Utf8ToCp874(a), Utf8ToCp874(b), ignore_case),
                  CompareStringW(Utf8ToUtf16(a), Utf8ToUtf16(b), ignore_case))
            << a << " " << b;
      }
    }
  }
}

// Plain ASCII texts take a shortcut in the 8-bit comparison; the wide one always asks ICU.
// They must agree in every locale, also where letter pairs sort as one letter ("ch" in Czech,
// "aa" in Danish) or case sorts first.
TEST_F(CollationTest, AsciiTextsAgreeWithTheCollatorInEveryLocale) {
  const char alphabet[] = " !-./09:@AZ[_`az{~aAcChHbB";
  std::mt19937 random(99);
  for (const char* locale : {"th_TH", "en_US", "cs_CZ", "da_DK", "de_DE", "sv_SE", "tr_TR"}) {
    ASSERT_TRUE(UseLocale(locale)) << locale;
    for (int i = 0; i < 4000; ++i) {
      std::string a, b;
      const int length = static_cast<int>(random() % 6);
      for (int k = 0; k < length; ++k) a += alphabet[random() % (sizeof alphabet - 1)];
      // Mostly near neighbours: a shared beginning, then a change of one letter, case or
      // length.
      b = a.substr(0, random() % (a.size() + 1));
      const int extra = static_cast<int>(random() % 3);
      for (int k = 0; k < extra; ++k) b += alphabet[random() % (sizeof alphabet - 1)];
      if (random() % 4 == 0 && !b.empty()) b[0] = static_cast<char>(b[0] ^ 0x20);
      for (bool ignore_case : {false, true}) {
        ASSERT_EQ(CompareStringA(a, b, ignore_case),
                  CompareStringW(Utf8ToUtf16(a), Utf8ToUtf16(b), ignore_case))
            << locale << " '" << a << "' '" << b << "' " << ignore_case;
      }
    }
    // Every pair of printable characters, in both letter cases of the texts around them.
    for (int x = 0x20; x < 0x7F; ++x) {
      for (int y = 0x20; y < 0x7F; ++y) {
        const std::string a = std::string("k") + static_cast<char>(x) + "b";
        const std::string b = std::string("K") + static_cast<char>(y) + "a";
        for (bool ignore_case : {false, true}) {
          ASSERT_EQ(CompareStringA(a, b, ignore_case),
                    CompareStringW(Utf8ToUtf16(a), Utf8ToUtf16(b), ignore_case))
              << locale << " '" << a << "' '" << b << "' " << ignore_case;
        }
      }
    }
  }
}

// Sort keys of printable ASCII texts: memcmp of two keys (the shorter first when one begins
// the other) answers what CompareStringZ answers for the texts in their places, both case
// rules, in locales whose ASCII order differs; a text with another byte has no key.
TEST_F(CollationTest, AsciiSortKeysOrderAsTheComparison) {
  const char alphabet[] = " !-./09:@AZ[_`az{~aAcChHbB";
  auto key_order = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
    const int sign = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    if (sign != 0) return sign < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
  };
  std::mt19937 random(101);
  for (const char* locale : {"th_TH", "en_US", "cs_CZ", "sv_SE"}) {
    ASSERT_TRUE(SetEngineLocale(locale)) << locale;
    std::vector<uint8_t> probe;
    const bool keyed = AppendAsciiSortKey("a", 1, false, probe);
    if (std::string(locale) == "th_TH" || std::string(locale) == "en_US") {
      EXPECT_TRUE(keyed);
    }
    if (!keyed) continue;
    for (int i = 0; i < 4000; ++i) {
      std::string a;
      const int length = static_cast<int>(random() % 7);
      for (int k = 0; k < length; ++k) a += alphabet[random() % (sizeof alphabet - 1)];
      std::string b = a.substr(0, random() % (a.size() + 1));
      const int extra = static_cast<int>(random() % 3);
      for (int k = 0; k < extra; ++k) b += alphabet[random() % (sizeof alphabet - 1)];
      if (random() % 4 == 0 && !b.empty()) b[0] = static_cast<char>(b[0] ^ 0x20);
      // In places of 8 bytes, zero-ended or (up to 7 letters) followed by whatever lies there.
      std::string place_a = a + '\0' + "zZ~!!!!!", place_b = b + '\0' + "Aa ?????";
      // Turning the case bit of a punctuation mark off leaves a control character: no key.
      const bool printable = std::all_of(b.begin(), std::find(b.begin(), b.end(), '\0'),
                                         [](char c) { return c >= 0x20 && c <= 0x7E; });
      for (bool ignore_case : {false, true}) {
        std::vector<uint8_t> x = {7}, y = {7};  // a byte before: keys are appended
        ASSERT_TRUE(AppendAsciiSortKey(place_a.data(), 8, ignore_case, x));
        ASSERT_EQ(AppendAsciiSortKey(place_b.data(), 8, ignore_case, y), printable) << b;
        if (!printable) continue;
        EXPECT_EQ(key_order(x, y), CompareStringZ(place_a.data(), 8, place_b.data(), 8,
                                                  ignore_case))
            << locale << " '" << a << "' '" << b << "' " << ignore_case;
      }
    }
  }
  ASSERT_TRUE(SetEngineLocale("th_TH"));
  std::vector<uint8_t> key = {1, 2};
  EXPECT_FALSE(AppendAsciiSortKey("ab\xE0", 3, false, key));
  EXPECT_FALSE(AppendAsciiSortKey("a\tb", 3, false, key));
  EXPECT_EQ(key, (std::vector<uint8_t>{1, 2}));
}

// Texts in places of a fixed size, as record fields and keys hold them: zero-ended, or filling
// the place.  CompareStringZ and ComparePreparedText must answer what CompareStringA answers
// for the texts up to their end, also when a byte that is not printable ASCII sits anywhere
// (before or after the first difference, in either text) and across the eight-byte runs of
// long shared beginnings.
TEST_F(CollationTest, TextsInPlacesAgreeWithTheirMeasuredTexts) {
  const char alphabet[] = " -09AZaz~\x7F\x01\xA1\xE0\xE4";  // a few bytes outside printable ASCII
  std::mt19937 random(5);
  for (const char* locale : {"th_TH", "en_US"}) {
    ASSERT_TRUE(UseLocale(locale)) << locale;
    for (int i = 0; i < 20000; ++i) {
      const size_t place = 1 + random() % 24;
      std::string shared;
      const size_t shared_length = random() % (place + 1);
      for (size_t k = 0; k < shared_length; ++k)
        shared += random() % 8 == 0 ? alphabet[random() % (sizeof alphabet - 1)]
                                    : static_cast<char>('0' + random() % 10);
      auto make = [&] {
        std::string text(place, '\0');
        const size_t length = random() % (place + 1);
        for (size_t k = 0; k < length; ++k)
          text[k] = k < shared.size() && random() % 16 != 0
                        ? shared[k]
                        : alphabet[random() % (sizeof alphabet - 1)];
        // Bytes after a terminator are never part of the text.
        if (length < place && random() % 2 == 0) text[place - 1] = 'Q';
        return text;
      };
      const std::string a = make(), b = make();
      const std::string_view measured_a(a.c_str()), measured_b(b.c_str());  // to the zero
      const TPreparedText prepared = PrepareText(a.data(), place);
      for (bool ignore_case : {false, true}) {
        const int expected = CompareStringA(measured_a.substr(0, place),
                                            measured_b.substr(0, place), ignore_case);
        ASSERT_EQ(CompareStringZ(a.data(), place, b.data(), place, ignore_case), expected)
            << locale << " '" << a << "' '" << b << "' " << ignore_case;
        // The same with `a` prepared once, as a descent's search key is, against places of
        // another size too.
        ASSERT_EQ(ComparePreparedText(prepared, b.data(), place, ignore_case), expected)
            << locale << " '" << a << "' '" << b << "' " << ignore_case;
        const size_t shorter = random() % (place + 1);
        const std::string_view cut_b = measured_b.substr(0, shorter);
        ASSERT_EQ(ComparePreparedText(prepared, b.data(), shorter, ignore_case),
                  CompareStringA(measured_a.substr(0, place), cut_b, ignore_case))
            << locale << " '" << a << "' '" << b << "' " << shorter << " " << ignore_case;
      }
      // Unknown sizes read to the terminator.
      if (a.find('\0') != std::string::npos && b.find('\0') != std::string::npos) {
        ASSERT_EQ(CompareStringZ(a.data(), SIZE_MAX, b.data(), SIZE_MAX, false),
                  CompareStringA(measured_a, measured_b, false));
      }
    }
  }
}

TEST_F(CollationTest, TextsBeginningWithAPrefixLieInItsRange) {
  // Random texts of Latin letters in both cases, digits, blanks, Thai consonants, leading
  // vowels, marks above and below, tone marks, RU with LAKKHANGYAO and the last character of
  // the order: every text that begins with a prefix the rule accepts lies between the prefix
  // and the prefix filled up with the last character, in Thai and in English.
  for (const char* locale : {"th_TH", "en_US"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(UseLocale(locale));
    const char highest = HighestCharA();
    for (int c = 1; c < 256; ++c) {
      const char other = static_cast<char>(c);
      EXPECT_LE(CompareStringA(std::string_view(&other, 1), std::string_view(&highest, 1), false),
                0);
    }
    const std::string alphabet = std::string("aAbBzZ1 ") + "\xA1\xA2\xCE\xE0\xE1\xE8\xE9\xD4\xD8" +
                                 "\xD2\xE5\xC4" + highest;
    std::mt19937 random(1907);
    auto text = [&](size_t length) {
      std::string t;
      for (size_t i = 0; i < length; ++i) t += alphabet[random() % alphabet.size()];
      return t;
    };
    constexpr size_t kSize = 8;
    int ranged = 0;
    for (int round = 0; round < 4000; ++round) {
      const std::string prefix = text(1 + random() % 3);
      if (!PrefixKeepsRange(prefix)) continue;
      ++ranged;
      const std::string with = prefix + text(random() % (kSize - prefix.size() + 1));
      std::string last = prefix;
      last.resize(kSize, highest);
      SCOPED_TRACE(Cp874ToUtf8(with));
      EXPECT_LE(CompareStringA(prefix, with, false), 0);
      EXPECT_LE(CompareStringA(with, last, false), 0);
    }
    EXPECT_GT(ranged, 1000);
  }
  // Why a leading vowel cannot end a prefix: it sorts after the consonant it precedes, so a
  // text that begins with it sorts before it.
  EXPECT_FALSE(PrefixKeepsRange("\xE0"));
  EXPECT_LT(CompareStringA("\xE0\xA1", "\xE0", false), 0);
  EXPECT_TRUE(PrefixKeepsRange("\xE0\xA1"));
  EXPECT_FALSE(PrefixKeepsRange("\xA1\xE8"));  // a tone mark
  EXPECT_FALSE(PrefixKeepsRange(""));
}

TEST_F(CollationTest, TextsCaseCannotMatterForCompareAlikeUnderBothRules) {
  // The texts the rule accepts and refuses, in Thai and in English; then, for random texts of
  // characters with and without case (Latin letters, digits, "/", ".", the ellipsis, blanks,
  // Thai), every accepted text compares with every other text the same way ignoring case and
  // keeping it.
  for (const char* locale : {"th_TH", "en_US"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(UseLocale(locale));
    const struct {
      const char* text;
      bool accepted;
    } cases[] = {{"25670301", true}, {"01/03/2567", true}, {"0", true},  {"", false},
                 {"a", false},       {"A1", false},        {"...", false}, {"1.5", false},
                 {"\x85", false},    {"\xA1", false},      {"1 2", false}};
    for (const auto& c : cases)
      EXPECT_EQ(CaseCannotMatter(c.text), c.accepted) << c.text;
    const std::string alphabet = "aAbB019/. \x85\xA0\xA1\xE0\xE8";
    std::mt19937 random(3301);
    auto text = [&](size_t length) {
      std::string t;
      for (size_t i = 0; i < length; ++i) t += alphabet[random() % alphabet.size()];
      return t;
    };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
      const std::string a = text(1 + random() % 3);
      if (!CaseCannotMatter(a)) continue;
      ++accepted;
      const std::string b = random() % 4 == 0 ? a : text(random() % 5);
      SCOPED_TRACE(Cp874ToUtf8(a) + " / " + Cp874ToUtf8(b));
      EXPECT_EQ(CompareStringA(a, b, true), CompareStringA(a, b, false));
    }
    EXPECT_GT(accepted, 500);
  }
}

TEST_F(CollationTest, LongTextsCompare) {
  std::string a(1000, '\xA1');  // longer than the stack buffer
  std::string b = a;
  EXPECT_EQ(CompareStringA(a, b, false), 0);
  b.back() = '\xA2';
  EXPECT_EQ(CompareStringA(a, b, false), -1);
  EXPECT_EQ(CompareStringA(b, a, true), 1);
}

TEST_F(CollationTest, LocaleCanBeChanged) {
  EXPECT_EQ(EngineLocale(), "th_TH");
  EXPECT_FALSE(SetEngineLocale("xx_YY"));
  EXPECT_EQ(EngineLocale(), "th_TH");
  // Swedish sorts "ö" after "z"; German sorts it with "o".
  ASSERT_TRUE(SetEngineLocale("sv_SE"));
  EXPECT_EQ(CompareStringW(u"öl", u"zebra", false), 1);
  ASSERT_TRUE(SetEngineLocale("de_DE"));
  EXPECT_EQ(EngineLocale(), "de_DE");
  EXPECT_EQ(CompareStringW(u"öl", u"zebra", false), -1);
}

// A thread learns the printable-ASCII order only when it needs it: until then its comparisons
// ask ICU and answer exactly as they do with the order; a sort key learns it at once (a key's
// form must not change between keys), and so do many comparisons.
TEST_F(CollationTest, ComparisonsAnswerAlikeBeforeAndAfterTheAsciiOrderIsLearnt) {
  const std::vector<std::string> texts = {"",         " ",        "a",   "A",  "ab", "aB",
                                          "Ab",       "a-b",      "a b", "z",  "~",  "09",
                                          "P0001234", "P0001243", "p0001234", "ab\xE0"};
  auto answers = [&] {
    std::vector<int> out;
    for (const std::string& a : texts) {
      const TPreparedText prepared = PrepareText(a.c_str(), a.size());
      for (const std::string& b : texts) {
        for (bool ignore_case : {false, true}) {
          out.push_back(CompareStringA(a, b, ignore_case));
          out.push_back(CompareStringZ(a.c_str(), a.size(), b.c_str(), b.size(), ignore_case));
          out.push_back(ComparePreparedText(prepared, b.c_str(), b.size(), ignore_case));
        }
      }
    }
    return out;
  };
  for (const char* locale : {"th_TH", "cs_CZ"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(SetEngineLocale(locale));  // the order learnt so far is forgotten
    std::vector<int> before, after;
    bool learnt_before = true, keyed = false;
    std::thread fresh([&] {
      learnt_before = PrepareText("abc", 3).ascii != nullptr;
      before = answers();
      std::vector<uint8_t> key;
      keyed = AppendAsciiSortKey("P0001234", 8, false, key);
      after = answers();
    });
    fresh.join();
    EXPECT_FALSE(learnt_before);
    if (std::string(locale) == "th_TH") {
      EXPECT_TRUE(keyed);
    }
    EXPECT_EQ(before, after);
  }

  ASSERT_TRUE(SetEngineLocale("th_TH"));
  bool learnt = false;
  std::thread comparing([&] {
    for (int i = 0; i < 1000000 && !learnt; ++i) {
      EXPECT_EQ(CompareStringA("P0001234", "P0001243", false), -1);
      learnt = PrepareText("abc", 3).ascii != nullptr;
    }
  });
  comparing.join();
  EXPECT_TRUE(learnt);
}

TEST_F(CollationTest, ThreadsCompareAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (CompareThai("เกา", "ขา", (i & 1) != 0) != -1) ++failures[t];
        if (CompareStringA("abc", "ABC", true) != 0) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace sdb::platform
