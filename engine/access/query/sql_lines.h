// TSDBSQLLines: the lines of a query's SQL text (`SQL`), which windows fill line by line.
//
// Every change (Clear of a list that has lines, Add, SetText) calls OnChange once; between
// BeginUpdate and EndUpdate the changes are gathered and EndUpdate calls OnChange once when
// anything changed.  OnChanging comes before the lines change: before every change outside an
// update, before the first change inside one, so that it still sees the text the last OnChange
// was told of.  Text joins the lines with line feeds, without one after the last line, so that
// a text of one blank stays one character long.
//
// Owned by its query; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sdb {

class TSDBSQLLines {
 public:
  TSDBSQLLines() = default;
  TSDBSQLLines(const TSDBSQLLines&) = delete;
  TSDBSQLLines& operator=(const TSDBSQLLines&) = delete;

  int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::string Text() const;
  // Whether Text() equals `text`, without joining the lines.
  bool TextEquals(std::string_view text) const;

  void Clear();
  void Add(std::string_view line);
  // The text's lines (split at "\r\n", "\n" or "\r"); an empty text leaves no line.
  void SetText(std::string_view text);
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  // Between BeginUpdate and the matching EndUpdate.
  bool Updating() const { return update_count_ > 0; }

  std::function<void()> OnChanging;
  std::function<void()> OnChange;

 private:
  void Changing();
  void Changed();

  std::vector<std::string> lines_;
  int update_count_ = 0;
  bool changed_in_update_ = false;
};

}  // namespace sdb
