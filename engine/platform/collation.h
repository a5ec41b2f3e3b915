// Locale string comparison of the engine (the stand-in for the system's CompareStringA/W with
// the user's default locale and string sort).
//
// Comparison goes through an ICU collator of the engine's locale, Thai ("th_TH") unless
// SetEngineLocale chose another.  8-bit text is code page 874 and is decoded before it is
// collated; wide text is UTF-16.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sdb::platform {

// Sets the locale of all later comparisons (an ICU locale name such as "th_TH" or "en_US").
// Returns false, changing nothing, when the locale has no collator.
bool SetEngineLocale(const std::string& locale_name);
std::string EngineLocale();
// A number that changes whenever SetEngineLocale succeeds: a cache of comparison answers
// checks it (no lock, no copy) to know its answers still hold.
uint64_t EngineLocaleGeneration();

// Compares two texts; returns -1, 0 or 1.  `ignore_case` ignores case differences only (not
// accents or tone marks).  Lengths are in code units; a string_view carries its own length.
int CompareStringA(std::string_view a, std::string_view b, bool ignore_case);
int CompareStringW(std::u16string_view a, std::u16string_view b, bool ignore_case);

// CompareStringA of two 8-bit texts as they lie in record buffers and index keys: each ends at
// its first zero byte or after `size_a` / `size_b` bytes, whichever comes first (SIZE_MAX: at
// its zero byte).  REQUIRES: every byte of a known size is readable (the text's whole place).  Texts of
// printable ASCII (most keys) are compared in one pass over their bytes, without measuring
// them first.
int CompareStringZ(const char* a, size_t size_a, const char* b, size_t size_b, bool ignore_case);

// Prefix ranges.  LIKE matches a pattern character against one text character the engine's
// order finds equal to it, so the texts a pattern with a fixed prefix P accepts begin with
// characters equal to P's.  In a collation such a text's collation elements are P's followed by
// the rest's, level by level, unless a character of the rest combines with P's last character
// (a contraction or a canonical reordering across the join): then, and only then, it may sort
// outside one range.  The rule for the engine's collations (ICU, Thai and any other locale):
// every text that begins with P sorts at or after P itself, and at or before P followed by the
// character that sorts last (HighestCharA) up to the length of the longest text, whenever P's
// last character combines with nothing after it.  In code page 874 the characters that may
// combine with the next one are the Thai leading vowels (they contract with the consonant after
// them), RU and LU (with LAKKHANGYAO) and the marks above and below a consonant (reordered with
// a following mark of another class); a prefix ending in one of them has no range.

// The 8-bit character (zero excluded) that sorts last in the engine's order, by the full
// comparison (case kept); the first of several equal ones.
char HighestCharA();
// Whether every 8-bit text beginning with `prefix` sorts between `prefix` and `prefix`
// followed by HighestCharA() up to the text's length (the rule above).  False for an empty
// prefix.
bool PrefixKeepsRange(std::string_view prefix);

// Case and ranges.  The case-keeping order refines the case-ignoring one: texts the comparison
// ignoring case tells apart compare the same way keeping case (case lives on the last level
// of the collation).  So a text T that no other text equals ignoring case (unless it equals T
// keeping case too) compares with every text alike under both rules, and a range bounded by
// such texts holds the same texts in an index of either rule.  CaseCannotMatter answers that
// for an 8-bit text from its characters: each character's collation elements must be the
// only ones of the engine's collation (over every code page 874 character and every
// contraction) with their primary and secondary weights, the character must take part in no
// contraction, and no character may carry a weight on the case level alone.  Digits and "/"
// qualify in the Thai and English collations; letters with case, and "." (which the ellipsis
// character expands to), do not.  False for an empty text.
bool CaseCannotMatter(std::string_view text);

// Texts cut to a kept prefix (an index key keeps only the first bytes of a long text).  A text
// marked `cut` ends at its place and may go on beyond it; the whole texts compare by their
// primary weights first, so a difference the kept bytes show on a later level (letter case,
// Thai tone marks) can be overruled by a primary difference after the cut.  True when every
// pair of whole texts beginning so compares as the kept parts do (CompareStringZ): their
// primary weights differ at a place both kept parts reach, or one's primary weights end inside
// the other's and it is whole (or neither is cut).  False when only the whole texts can tell.
// 8-bit texts end at their first zero byte or at their size, as for CompareStringZ.
bool CutTextsKeepOrderA(const char* a, size_t size_a, bool a_cut, const char* b, size_t size_b,
                        bool b_cut);
bool CutTextsKeepOrderW(std::u16string_view a, bool a_cut, std::u16string_view b, bool b_cut);

// One 8-bit text prepared for many comparisons with others (the search key of a B-tree
// descent): measured and checked once, so that each comparison only reads the other text.
// Valid on the thread that prepared it, while the text stays unchanged.
struct TPreparedText {
  const char* text = nullptr;
  size_t size = 0;              // its place, as for CompareStringZ
  size_t length = 0;            // bytes before its end
  const void* ascii = nullptr;  // the thread's printable-ASCII order when the text is all
                                // printable ASCII and the order is usable, else null
};
TPreparedText PrepareText(const char* text, size_t size);
// CompareStringZ (a.text, a.size, b, size_b, ignore_case).  REQUIRES: a known size_b.
int ComparePreparedText(const TPreparedText& a, const char* b, size_t size_b, bool ignore_case);

}  // namespace sdb::platform
