#include "engine/sql/reserved_words.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace sdb {

namespace {

// The words the lexer can find, sorted by text, each with its id.
std::vector<std::pair<std::string_view, uint16_t>> MakeLookup() {
  std::vector<std::pair<std::string_view, uint16_t>> lookup;
  for (size_t id = 1; id < ReservedWords.size(); ++id)
    lookup.emplace_back(ReservedWords[id], static_cast<uint16_t>(id));
  lookup.emplace_back("ABS", ReservedWordId("DAV"));
  // Stable, so that a word listed twice would keep its lowest id, as a search from id 1 would.
  std::stable_sort(lookup.begin(), lookup.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return lookup;
}

}  // namespace

uint16_t FindReservedWord(std::string_view word) {
  static const std::vector<std::pair<std::string_view, uint16_t>> lookup = MakeLookup();
  std::string upper(word);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto it = std::lower_bound(lookup.begin(), lookup.end(), std::string_view(upper),
                                   [](const auto& entry, std::string_view key) {
                                     return entry.first < key;
                                   });
  return it != lookup.end() && it->first == upper ? it->second : kNotReservedWord;
}

}  // namespace sdb
