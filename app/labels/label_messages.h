// The texts the label windows show.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

inline constexpr char kMsgEan13SheetOnly[] = "พิมพ์เฉพาะรหัส EAN 13 เท่านั้น ...";
inline constexpr char kMsgEvenDigitsOnly[] =
    "พิมพ์รหัสเฉพาะที่มีจำนวนหลักเป็นเลขคู่ เท่านั้น  เช่น 2, 4 , 6, 8, 10, หรือ 12 หลัก ...";

}  // namespace sdb::app
