// What the sales window's files share: the party record, the terms, its messages, and how the
// window shows money and ten-thousandths.  Included by app/documents/mobile*.cpp only.
#pragma once

#include <QLabel>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "app/documents/document_pages.h"
#include "app/documents/document_window_messages.h"
#include "app/documents/mobile.h"
#include "app/platform/format.h"
#include "app/platform/money.h"

namespace sdb::app {

// The party record of the window: the row as read, with the discount the window keeps.
struct Tmobile::TParty : TPartyRow {
  TParty() { Level = 5; }
  int64_t Discount = 0;  // ten-thousandths
};

namespace mobile_parts {

inline const QString kWalkInName = QStringLiteral("สด");

inline QString Money(int64_t satang) {
  return QString::fromStdString(FormatSatang("##,###,##0.00", satang));
}

// A number of a text field as ten-thousandths (the field was checked with IsValidNumber).
inline int64_t TicksOf(const QString& text) {
  return RoundToScale(StrToFloat(text.trimmed().toStdString()), 4);
}
// TicksOf, or `fallback` for a text that is no number.
inline int64_t TicksOr(const QString& text, int64_t fallback) {
  try {
    return TicksOf(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// Ten-thousandths as the editor shows a quantity or price ("3", "12.5").
inline QString TicksText(int64_t ticks) {
  return QString::fromStdString(FormatScaled("0.####", ticks, 4));
}

// The captions of each mode the window can run.
struct TModeCaptions {
  int Mode;
  const char* Title;
  const char* CodeLabel;
  const char* NameLabel;
  const char* FirstPrint;
  const char* RefLabel;
  const char* QtyLabel;
  const char* PriceLabel;
};

inline constexpr TModeCaptions kModeCaptions[] = {
    {1, "จำหน่ายสินค้าโดย ใบจำหน่าย", "รหัสลูกค้า (0=สด)", "ชื่อลูกค้า", "ใบจำหน่าย", "อ้างถึงใบสั่งซื้อ", "จำนวนขาย",
     "ราคาขาย"},
    {2, "จำหน่ายสินค้าโดย ใบกำกับภาษี ", "รหัสลูกค้า (0=สด)", "ชื่อลูกค้า", "ใบจำหน่าย", "อ้างถึงใบสั่งซื้อ",
     "จำนวนขาย", "ราคาขาย"},
    {3, "ซื้อสินค้า/วัตถุดิบ โดยภาษีเหมาจ่าย  ", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบซื้อ/นำเข้า", "อ้างถึง", "จำนวนซื้อ",
     "ราคาซื้อ"},
    {4, "ซื้อสินค้า/วัตถุดิบ โดยภาษีมูลค่าเพิ่ม", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบซื้อ/นำเข้า", "อ้างถึง", "จำนวนซื้อ",
     "ราคาซื้อ"},
    {5, "ใบสั่งซื้อสินค้า", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบสั่งซื้อ", "อ้างถึง", "จำนวนซื้อ", "ราคาซื้อ"},
    {6, "ใบสั่งซื้อสินค้า", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบสั่งซื้อ", "อ้างถึง", "จำนวนซื้อ", "ราคาซื้อ"},
    {7, "ใบเสนอราคา", "รหัสผู้ซื้อ", "ชื่อผู้ซื้อ", "ใบเสนอราคา", "อ้างถึง", "จำนวนขาย", "ราคาขาย"},
    {8, "ใบเสนอราคา", "รหัสผู้ซื้อ", "ชื่อผู้ซื้อ", "ใบเสนอราคา", "อ้างถึง", "จำนวนขาย", "ราคาขาย"},
};

inline const TModeCaptions& CaptionsOf(int mode) {
  for (const TModeCaptions& c : kModeCaptions)
    if (c.Mode == mode) return c;
  return kModeCaptions[0];
}

}  // namespace mobile_parts

using namespace mobile_parts;

}  // namespace sdb::app
