// Text between the windows (QString, UTF-16) and the stored data (code page 874 bytes).
//
// Reading never fails: a byte without a character shows as U+FFFD.  Writing is strict: a
// character code page 874 has no byte for is refused with ECp874Unmappable naming it, and
// nothing is converted (a silent '?' would store a different text than the one typed).
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sdb::app {

class ECp874Unmappable : public std::runtime_error {
 public:
  explicit ECp874Unmappable(char32_t character);
  char32_t Character() const { return character_; }

 private:
  char32_t character_;
};

QString FromCp874(std::string_view bytes);
// The text of a failure (an exception's what()), which may carry either encoding: a file path
// comes from the file system in UTF-8, the engine's own texts and the stored names it quotes in
// code page 874.  Read as UTF-8 when the bytes are valid UTF-8 (a Thai text of code page 874
// practically never is), else as code page 874.
QString FromErrorText(std::string_view bytes);
// Raises ECp874Unmappable for the first character without a byte.
std::string ToCp874(const QString& text);
// The first character of `text` without a byte in code page 874, if any.
std::optional<char32_t> FirstUnmappable(const QString& text);
// The message that refuses `character` (Thai, naming the character and its code point).
QString UnmappableMessage(char32_t character);

}  // namespace sdb::app
