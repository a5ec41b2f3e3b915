/*
 * Converts between QString and code page 874 bytes. The strict writer and the check that converts
 * nothing apply the same '?' test, so they agree on the first refused character.
 */
#include "app/platform/text_bridge.h"

#include <QByteArrayView>
#include <QList>
#include <QStringDecoder>

#include "app/platform/platform_messages.h"
#include "engine/platform/codepage.h"

namespace sdb::app {

namespace {

// Pads to four hex digits: U+00E9 for é, while U+1F600 keeps its five.
std::string CodePoint(char32_t character) {
  return QStringLiteral("U+%1")
      .arg(static_cast<uint>(character), 4, 16, QLatin1Char('0'))
      .toUpper()
      .toStdString();
}

}  // namespace

// The message of what() stays ASCII (it may travel to a log or an engine-style error box).
ECp874Unmappable::ECp874Unmappable(char32_t character)
    : std::runtime_error("Character " + CodePoint(character) + " cannot be stored"),
      character_(character) {}

QString FromCp874(std::string_view bytes) {
  return QString::fromStdU16String(platform::Cp874ToUtf16(bytes));
}

QString FromErrorText(std::string_view bytes) {
  // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
  // bytes, so such a text is read as code page 874.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text =
      utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return FromCp874(bytes);
}

std::optional<char32_t> FirstUnmappable(const QString& text) {
  for (const char32_t ch : text.toUcs4())
    if (ch != U'?' && platform::UnicodeToCp874(ch) == '?') return ch;
  return std::nullopt;
}

std::string ToCp874(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (const char32_t ch : text.toUcs4()) {
    const uint8_t byte = platform::UnicodeToCp874(ch);
    // '?' is also the answer for a character without a byte, so only a '?' really present in the
    // text may pass as one.
    if (byte == '?' && ch != U'?') throw ECp874Unmappable(ch);
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

QString UnmappableMessage(char32_t character) {
  return QString::fromUtf8(kMsgUnmappable)
      .arg(QString::fromUcs4(&character, 1), QString::fromStdString(CodePoint(character)));
}

}  // namespace sdb::app
