// Random texts longer than the 20 bytes an index keeps of a text, in code page 874, made to
// meet where the kept bytes mislead: ASCII texts sharing one stem with letter case changed
// inside the first 20 bytes, Thai texts sharing one stem of consonants with tone marks put in
// or left out there (each mark a byte without a primary weight, so the kept bytes of two texts
// reach different lengths of the stem), each going on with a tail that differs on the primary
// level right after the kept bytes.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace sdb::testing {

inline std::string LongText(std::mt19937& random, size_t min_length = 19, size_t max_length = 40) {
  const size_t length = min_length + random() % (max_length - min_length + 1);
  std::string text;
  std::string tail_chars;
  if (random() % 2 == 0) {
    const std::string stem = "abcdefghijklmnopqrst";
    for (size_t i = 0; i < stem.size(); ++i) {
      char c = stem[i];
      if ((i == 0 || i == 9 || i == 17 || i == 19) && random() % 2 == 0)
        c = static_cast<char>(c - 32);
      text += c;
    }
    tail_chars = "abyzAZ";
  } else {
    // ก ข ค ง จ น ม ร ล ส, repeated; MAI EK and MAI THO as the marks.
    const std::string consonants = "\xA1\xA2\xA4\xA7\xA8\xB9\xC1\xC3\xC5\xCA";
    for (size_t i = 0; text.size() < 24; ++i) {
      text += consonants[i % consonants.size()];
      if (i % 3 == 1 && random() % 2 == 0) text += random() % 2 == 0 ? '\xE8' : '\xE9';
    }
    tail_chars = "\xA1\xA2\xCA\xC1";
  }
  if (text.size() > length) text.resize(length);
  while (text.size() < length) text += tail_chars[random() % tail_chars.size()];
  return text;
}

}  // namespace sdb::testing
