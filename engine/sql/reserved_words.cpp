#include "engine/sql/reserved_words.h"

#include <cstring>

namespace sdb {

namespace {

// The lexer looks up every word it closes, so the lookup is one hash of the upper-cased word
// into a table built while compiling, probed linearly: no allocation and, on average, about one
// comparison of texts.

struct Slot {
  std::string_view word;  // upper case; empty: a free slot
  uint16_t id = kNotReservedWord;
};

// Four times the words, so that probes stay short.
constexpr size_t kSlotCount = 1024;
static_assert((kSlotCount & (kSlotCount - 1)) == 0 && kSlotCount >= 3 * (kReservedWordCount + 1));

consteval size_t LongestWord() {
  size_t longest = 0;
  for (std::string_view word : ReservedWords)
    longest = word.size() > longest ? word.size() : longest;
  return longest;
}
constexpr size_t kLongestWord = LongestWord();

// FNV-1a over the bytes of the upper-cased word.
constexpr uint32_t kHashStart = 2166136261u;
constexpr uint32_t HashStep(uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

consteval std::array<Slot, kSlotCount> MakeTable() {
  std::array<Slot, kSlotCount> slots{};
  auto insert = [&slots](std::string_view word, uint16_t id) {
    uint32_t hash = kHashStart;
    for (char c : word) hash = HashStep(hash, c);
    for (size_t at = hash & (kSlotCount - 1);; at = (at + 1) & (kSlotCount - 1)) {
      // A word listed twice keeps its lowest id.
      if (slots[at].word == word) return;
      if (slots[at].word.empty()) {
        slots[at] = {word, id};
        return;
      }
    }
  };
  // Entry 0 is never found.
  for (size_t id = 1; id < ReservedWords.size(); ++id)
    insert(ReservedWords[id], static_cast<uint16_t>(id));
  insert("ABS", ReservedWordId("DAV"));
  return slots;
}
constexpr std::array<Slot, kSlotCount> kSlots = MakeTable();

}  // namespace

uint16_t FindReservedWord(std::string_view word) {
  if (word.empty() || word.size() > kLongestWord) return kNotReservedWord;
  char upper[kLongestWord];
  uint32_t hash = kHashStart;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper[i] = c;
    hash = HashStep(hash, c);
  }
  for (size_t at = hash & (kSlotCount - 1);; at = (at + 1) & (kSlotCount - 1)) {
    const Slot& slot = kSlots[at];
    if (slot.word.empty()) return kNotReservedWord;
    if (slot.word.size() == word.size() && std::memcmp(slot.word.data(), upper, word.size()) == 0)
      return slot.id;
  }
}

}  // namespace sdb
