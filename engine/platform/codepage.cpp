/*
 * Converts texts between code page 874, UTF-8 and UTF-16, and changes their case. A table built at
 * compile time maps bytes to Unicode, and UnicodeToCp874 is its hand-written inverse, so a change
 * to one needs the same change to the other. Texts in a Unicode form are decoded one character at
 * a time and encoded again, so malformed input costs a replacement character and not the whole
 * conversion. Byte texts change case in ASCII only, while wide texts go to ICU once they hold
 * anything else.
 */
#include "engine/platform/codepage.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "engine/platform/collation.h"

namespace sdb::platform {

namespace {

// Stands for undefined bytes and malformed sequences. Code page 874 has no byte for it, so
// converting on to that code page gives '?'.
constexpr char16_t kReplacement = 0xFFFD;

// Code page 874 (Windows-874: TIS-620 with the Windows punctuation in 0x80..0xA0).
constexpr std::array<char16_t, 256> MakeCp874Table() {
  std::array<char16_t, 256> table{};
  for (int i = 0; i < 0x80; ++i) table[i] = static_cast<char16_t>(i);
  // Must come before the assignments below, which overwrite the defined bytes; those left out,
  // such as 0x81 or 0xDB, keep the replacement character.
  for (int i = 0x80; i < 0x100; ++i) table[i] = kReplacement;
  table[0x80] = 0x20AC;  // euro sign
  table[0x85] = 0x2026;  // horizontal ellipsis
  table[0x91] = 0x2018;  // quotation marks
  table[0x92] = 0x2019;
  table[0x93] = 0x201C;
  table[0x94] = 0x201D;
  table[0x95] = 0x2022;  // bullet
  table[0x96] = 0x2013;  // en dash
  table[0x97] = 0x2014;  // em dash
  table[0xA0] = 0x00A0;  // no-break space
  // The Thai characters lie in two runs at the same distance from their bytes: 0xA1 to 0xDA give
  // U+0E01 to U+0E3A, and 0xDF to 0xFB give U+0E3F to U+0E5B. The bytes between the runs are
  // unassigned.
  for (int i = 0xA1; i <= 0xDA; ++i) table[i] = static_cast<char16_t>(0x0E01 + (i - 0xA1));
  for (int i = 0xDF; i <= 0xFB; ++i) table[i] = static_cast<char16_t>(0x0E3F + (i - 0xDF));
  return table;
}

constexpr std::array<char16_t, 256> kCp874 = MakeCp874Table();

// Decodes one UTF-8 sequence at text[i], advancing i; malformed input yields U+FFFD and
// consumes one byte (or the valid prefix of a truncated sequence).
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  // The caller must pass i below text.size(), as the lead byte is read unchecked.
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra;
  char32_t ch;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; they fall to
  // the last branch, as stray continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    ch = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    ch = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    ch = lead & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      // Leaves i on the byte that broke the sequence, so that byte is decoded afresh: E2 82 41
      // gives U+FFFD and then 'A'.
      i = k;
      return kReplacement;
    }
    ch = (ch << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // Refuses well-shaped sequences with a forbidden value: E0 80 AF is an overlong 0x2F, and ED A0
  // 80 is the surrogate U+D800. The whole sequence is already consumed, so it yields one
  // replacement character.
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return kReplacement;
  return ch;
}

// Writes the shortest form and checks nothing, relying on the decoders and the table for valid
// characters. U+0E01 becomes E0 B8 81.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

// Decodes one UTF-16 character at text[i], advancing i; a lone surrogate yields U+FFFD.
char32_t DecodeUtf16(std::u16string_view text, size_t& i) {
  char32_t unit = text[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    char32_t low = text[i++];
    // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // U+1F600.
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  // Only the lone unit is consumed, so the one after it is decoded by itself.
  return kReplacement;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::u16string ChangeCaseW(std::u16string_view text, bool upper) {
  std::u16string out(text);
  bool ascii = true;
  for (char16_t& c : out) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
    // ASCII letters differ from their other case only in bit 0x20. If a later character ends this
    // loop, the partly changed copy is thrown away, since ICU reads from `text`.
    if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c ^= 0x20;
  }
  if (ascii) return out;
  // Full mapping can change the length (e.g. U+00DF to "SS"): size the result as ICU asks.
  std::string locale = EngineLocale();
  auto convert = [&](char16_t* dest, int32_t capacity, UErrorCode* status) {
    return upper ? u_strToUpper(dest, capacity, text.data(), static_cast<int32_t>(text.size()),
                                locale.c_str(), status)
                 : u_strToLower(dest, capacity, text.data(), static_cast<int32_t>(text.size()),
                                locale.c_str(), status);
  };
  out.resize(text.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = convert(out.data(), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(length));
    // ICU functions return at once when handed a failed status, so it must be reset before the
    // second call. The first call has reported the length needed.
    status = U_ZERO_ERROR;
    length = convert(out.data(), static_cast<int32_t>(out.size()), &status);
  }
  // If ICU fails, the text comes back with its case unchanged.
  if (U_FAILURE(status)) return std::u16string(text);
  // Trims the buffer where the result is shorter than the room given.
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

char16_t Cp874ToUnicode(uint8_t byte) { return kCp874[byte]; }

uint8_t UnicodeToCp874(char32_t ch) {
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  if (ch >= 0x0E01 && ch <= 0x0E3A) return static_cast<uint8_t>(0xA1 + (ch - 0x0E01));
  if (ch >= 0x0E3F && ch <= 0x0E5B) return static_cast<uint8_t>(0xDF + (ch - 0x0E3F));
  switch (ch) {
    case 0x20AC: return 0x80;
    case 0x2026: return 0x85;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x00A0: return 0xA0;
    // Also reached by U+FFFD and by U+0080 to U+009F, so the result cannot tell a lost character
    // from a real question mark.
    default: return '?';
  }
}

void Cp874ToUtf16(std::string_view text, char16_t* out) {
  // Writes one unit for each byte and no terminator; `out` needs room for text.size() units.
  for (size_t i = 0; i < text.size(); ++i) out[i] = kCp874[static_cast<uint8_t>(text[i])];
}

std::u16string Cp874ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  Cp874ToUtf16(text, out.data());
  return out;
}

std::string Utf16ToCp874(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // A surrogate pair is one character and gives a single '?', so the result can be shorter than
  // the input.
  for (size_t i = 0; i < text.size();) out.push_back(static_cast<char>(UnicodeToCp874(DecodeUtf16(text, i))));
  return out;
}

std::string Cp874ToUtf8(std::string_view text) {
  std::string out;
  // Three bytes a character is the most needed, as the table holds nothing above U+FFFF.
  out.reserve(text.size() * 3);
  for (char c : text) AppendUtf8(out, kCp874[static_cast<uint8_t>(c)]);
  return out;
}

std::string Utf8ToCp874(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(static_cast<char>(UnicodeToCp874(DecodeUtf8(text, i))));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Enough for any input: one unit gives at most three bytes, and a surrogate pair gives four from
  // two units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size();) AppendUtf8(out, DecodeUtf16(text, i));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never takes more units than the UTF-8 had bytes; four bytes become two units at most.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t ch = DecodeUtf8(text, i);
    if (ch < 0x10000) {
      out.push_back(static_cast<char16_t>(ch));
    } else {
      ch -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    }
  }
  return out;
}

// Code page 874 has no letters with case beyond ASCII (Thai has no case).
std::string UpperCaseA(std::string_view text) {
  std::string out(text);
  // Thai bytes lie outside the ASCII letter ranges and pass unchanged, and the length stays the
  // same.
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LowerCaseA(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::u16string UpperCaseW(std::u16string_view text) { return ChangeCaseW(text, true); }
std::u16string LowerCaseW(std::u16string_view text) { return ChangeCaseW(text, false); }

}  // namespace sdb::platform
