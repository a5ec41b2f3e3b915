// Labels: platform
#include "engine/platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace sdb::platform {
namespace {

// Lists the defined bytes of code page 874 independently of the converter, so the loop below can
// tell the two outcomes apart. The gaps are 0x81-0x84, 0x86-0x90, 0x98-0x9F, 0xDB-0xDE and
// 0xFC-0xFF: 0xDB, for one, fails each range and must decode to U+FFFD.
bool Assigned(int byte) {
  return byte < 0x80 || byte == 0x80 || byte == 0x85 || (byte >= 0x91 && byte <= 0x97) ||
         (byte >= 0xA0 && byte <= 0xDA) || (byte >= 0xDF && byte <= 0xFB);
}

TEST(CodePage874Test, EveryAssignedByteRoundTripsAndOthersDecodeToReplacement) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    char16_t ch = Cp874ToUnicode(static_cast<uint8_t>(byte));
    if (Assigned(byte)) {
      EXPECT_NE(ch, 0xFFFD) << byte;
      // Getting the same byte back also proves that no two assigned bytes share a character.
      EXPECT_EQ(UnicodeToCp874(ch), byte) << byte;
    } else {
      EXPECT_EQ(ch, 0xFFFD) << byte;
    }
  }
}

TEST(CodePage874Test, KnownCharacters) {
  struct Case {
    uint8_t byte;
    char16_t ch;
  } cases[] = {
      {'A', u'A'},     {0x80, 0x20AC}, {0x85, 0x2026}, {0x91, 0x2018}, {0x97, 0x2014},
      {0xA0, 0x00A0},  {0xA1, 0x0E01}, {0xDA, 0x0E3A}, {0xDF, 0x0E3F}, {0xE0, 0x0E40},
      {0xFB, 0x0E5B},
  };
  // The Thai rows sit at a constant distance, byte + 0x0D60: 0xA1 gives 0x0E01 and 0xFB gives
  // 0x0E5B. The rows chosen are the edges of the runs, where a wrong bound would show.
  for (const Case& c : cases) {
    EXPECT_EQ(Cp874ToUnicode(c.byte), c.ch) << int{c.byte};
    EXPECT_EQ(UnicodeToCp874(c.ch), c.byte) << int{c.byte};
  }
  // Characters without a byte become '?'.
  for (char32_t ch : {char32_t{0x00E9}, char32_t{0x0E3B}, char32_t{0x0E5C}, char32_t{0x1F600},
                      char32_t{0xFFFD}}) {
    // U+0E3B and U+0E5C lie one past the ends of the two Thai runs. The cast makes a failure print
    // the code point as a number.
    EXPECT_EQ(UnicodeToCp874(ch), '?') << static_cast<uint32_t>(ch);
  }
}

TEST(CodePage874Test, WholeTextConversions) {
  const std::string thai_utf8 = "สวัสดี ครับ 123 €";
  const std::string cp874 = Utf8ToCp874(thai_utf8);
  EXPECT_EQ(cp874, "\xCA\xC7\xD1\xCA\xB4\xD5 \xA4\xC3\xD1\xBA 123 \x80");
  EXPECT_EQ(Cp874ToUtf8(cp874), thai_utf8);
  EXPECT_EQ(Cp874ToUtf16(cp874), u"สวัสดี ครับ 123 €");
  EXPECT_EQ(Utf16ToCp874(u"สวัสดี ครับ 123 €"), cp874);
  // Unassigned bytes and unmappable characters.
  EXPECT_EQ(Cp874ToUtf16("\x81\xFF"), u"\uFFFD\uFFFD");
  // The emoji is a surrogate pair but yields a single '?', so four UTF-16 units become three
  // bytes.
  EXPECT_EQ(Utf16ToCp874(u"é😀x"), "??x");
}

TEST(UnicodeTest, Utf8AndUtf16) {
  const std::u16string wide = u"aé€😀ก";
  // One character for each UTF-8 length from one to four bytes, then a three-byte Thai letter.
  const std::string narrow = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE0\xB8\x81";
  EXPECT_EQ(Utf16ToUtf8(wide), narrow);
  EXPECT_EQ(Utf8ToUtf16(narrow), wide);
  EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(UnicodeTest, MalformedInputBecomesReplacement) {
  // The number of replacements matters too: C0 AF gives one for each byte, while ED A0 80 and F4
  // 90 80 80 give one for the whole sequence.
  struct Case {
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"\x80", u"\uFFFD"},                 // stray continuation byte
      {"\xC3", u"\uFFFD"},                 // truncated at the end
      {"\xC3x", u"\uFFFDx"},               // truncated before an ASCII byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong form
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8.size();
  // A lone surrogate in UTF-16 becomes U+FFFD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"a"), "\xEF\xBF\xBD" "a");
  // Here the low half stands alone at the end of the text; above, the high half must not swallow
  // the "a" after it.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xDC00})), "\xEF\xBF\xBD");
}

TEST(CaseMappingTest, EightBitChangesOnlyAsciiLetters) {
  // The braces follow 'z' in ASCII, so a range check that reaches too far would turn '{' into '['.
  const std::string text = "abcXYZ 09 \xA1\xE0\x80{}";  // Thai and euro stay as they are
  EXPECT_EQ(UpperCaseA(text), "ABCXYZ 09 \xA1\xE0\x80{}");
  EXPECT_EQ(LowerCaseA(text), "abcxyz 09 \xA1\xE0\x80{}");
}

TEST(CaseMappingTest, WideMapsLatinAndLeavesThai) {
  EXPECT_EQ(UpperCaseW(u"abc xyz"), u"ABC XYZ");
  EXPECT_EQ(LowerCaseW(u"ABC XYZ"), u"abc xyz");
  EXPECT_EQ(UpperCaseW(u"éกa"), u"ÉกA");
  EXPECT_EQ(LowerCaseW(u"ÉกA"), u"éกa");
  EXPECT_EQ(UpperCaseW(u"straße"), u"STRASSE");  // full mapping may lengthen the text
  EXPECT_EQ(UpperCaseW(u""), u"");
}

}  // namespace
}  // namespace sdb::platform
