// What the credit-note window's files share: how the window shows amounts and reads its number
// fields, and its messages.  Included by app/documents/creditnote1*.cpp only.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/documents/document_window_messages.h"
#include "app/platform/format.h"
#include "app/platform/money.h"

namespace sdb::app {

namespace creditnote_parts {

inline constexpr char kLayout[] = "TPrnNOTE8_1_1";

inline QString Money(int64_t satang) {
  return QString::fromStdString(FormatSatang("###,###,##0.00", satang));
}
// Satang as the panel shows an amount to be typed over ("107", "-10.5").
inline QString SatangText(int64_t satang) {
  return QString::fromStdString(FormatScaled("0.##", satang, 2));
}
// Ten-thousandths as the panel shows a quantity, price or per cent.
inline QString TicksText(int64_t ticks) {
  return QString::fromStdString(FormatScaled("0.####", ticks, 4));
}
// A field's number (checked with IsValidNumber before).
inline int64_t Scaled(const QLineEdit* edit, int scale) {
  return RoundToScale(StrToFloat(edit->text().trimmed().toStdString()), scale);
}

inline std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

inline QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace creditnote_parts

using namespace creditnote_parts;

}  // namespace sdb::app
