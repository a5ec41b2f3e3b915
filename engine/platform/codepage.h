// Code page 874 (Thai, the 8-bit text of the stored data) and its conversions.
//
// Stored text is 8-bit code page 874; the user interface converts at its edge.  Bytes without
// a character in code page 874 decode to U+FFFD; characters without a byte encode to '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sdb::platform {

// One byte of code page 874 as a UTF-16 code unit (U+FFFD for an unassigned byte).
char16_t Cp874ToUnicode(uint8_t byte);
// The byte for a character, or '?' when code page 874 has none.
uint8_t UnicodeToCp874(char32_t ch);

std::u16string Cp874ToUtf16(std::string_view text);
// Decodes `text` into `out`, which has room for text.size() code units (one per byte).
void Cp874ToUtf16(std::string_view text, char16_t* out);
std::string Utf16ToCp874(std::u16string_view text);
std::string Cp874ToUtf8(std::string_view text);
std::string Utf8ToCp874(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Case mapping of 8-bit and wide text as the engine's locale does it (Thai has no case; Latin
// letters map as usual).
std::string UpperCaseA(std::string_view text);
std::string LowerCaseA(std::string_view text);
std::u16string UpperCaseW(std::u16string_view text);
std::u16string LowerCaseW(std::u16string_view text);

}  // namespace sdb::platform
