// LIKE pattern matching of SQL text.
//
// Pattern language: "%" matches any run of characters, "_" exactly one character; there is no
// escape character.  Every other pattern character matches a text character that the engine's
// locale comparison (platform::CompareStringA/W, string sort, optionally ignoring case) finds
// equal to it, one character against one character.
//
// The rules at the end of the text are strict: once the text is used up the rest of the
// pattern must be empty or exactly one "%".  So "%" matches every text, the empty one too, and
// "ab" matches "a%%" while "a" does not.  A "%" that is the whole rest of the pattern matches at
// once.  For wide text, "exactly one %" is decided by the locale comparison of the rest of the
// pattern with "%" ignoring case.
//
// Matching is exact and takes at most O(text length * pattern length) character comparisons,
// however many "%" the pattern holds: a "%" that fails is never retried once a later "%" has
// been reached (reaching a later "%" at the earliest position is always at least as good).
//
// Thread safety: any thread.  Character comparisons are cached per thread; the cache follows
// changes of the engine locale.
#pragma once

#include <string_view>

namespace sdb {

// 8-bit text (code page of the stored data).  Pointers: zero-terminated, never null.
bool LikeMatch(const char* text, const char* pattern, bool ignore_case);
// The same on views: the text ends at the end of the view (embedded zeros are characters).
bool LikeMatch(std::string_view text, std::string_view pattern, bool ignore_case);

// UTF-16 text, one code unit per character.
bool LikeMatchWide(const char16_t* text, const char16_t* pattern, bool ignore_case);
bool LikeMatchWide(std::u16string_view text, std::u16string_view pattern, bool ignore_case);

}  // namespace sdb
