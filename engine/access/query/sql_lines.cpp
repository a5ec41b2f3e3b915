/*
 * Holds a list of text lines, joins, compares and replaces them, and reports edits through two
 * optional callbacks. An edit calls Changing, alters lines_, then calls Changed. Inside an update
 * changed_in_update_ silences both after the first edit, and the outermost EndUpdate sends the one
 * pending OnChange.
 */
#include "engine/access/query/sql_lines.h"

namespace sdb {

std::string TSDBSQLLines::Text() const {
  std::string text;
  // One separator fewer than lines; without the empty case size() - 1 would wrap around.
  size_t size = lines_.empty() ? 0 : lines_.size() - 1;
  for (const std::string& line : lines_) size += line.size();
  text.reserve(size);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines_[i];
  }
  return text;
}

bool TSDBSQLLines::TextEquals(std::string_view text) const {
  if (lines_.empty()) return text.empty();
  size_t at = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '\n') return false;
      ++at;
    }
    const std::string& line = lines_[i];
    // at never passes text.size(), so the subtraction cannot wrap.
    if (text.size() - at < line.size() || text.compare(at, line.size(), line) != 0) return false;
    at += line.size();
  }
  return at == text.size();
}

void TSDBSQLLines::Clear() {
  if (lines_.empty()) return;
  Changing();
  lines_.clear();
  Changed();
}

void TSDBSQLLines::Add(std::string_view line) {
  Changing();
  lines_.emplace_back(line);
  Changed();
}

void TSDBSQLLines::SetText(std::string_view text) {
  // Split aside first, as text may view lines_ itself. "a\r\n\nb" gives "a", "" and "b"; "a\n"
  // gives just "a".
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
  Changing();
  lines_ = std::move(lines);
  Changed();
}

void TSDBSQLLines::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ > 0 || !changed_in_update_) return;
  changed_in_update_ = false;
  if (OnChange) OnChange();
}

void TSDBSQLLines::Changing() {
  if (update_count_ > 0 && changed_in_update_) return;
  if (OnChanging) OnChanging();
}

void TSDBSQLLines::Changed() {
  if (update_count_ > 0) {
    changed_in_update_ = true;
    return;
  }
  if (OnChange) OnChange();
}

}  // namespace sdb
