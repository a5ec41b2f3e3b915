// The texts the product windows show.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

inline constexpr char kMsgBadTaxRate[] = "อัตราภาษีผิด...";
inline constexpr char kMsgIncomplete[] = "ข้อมูลไม่ครบ ....";
inline constexpr char kMsgProductsExported[] = "Export ข้อมูล TO : Export_Product.csv เรียบร้อยแล้ว...";
inline constexpr char kMsgEan13Only[] = "รหัส 13 หลัก ( EAN13 ) เท่านั้น";
inline constexpr char kMsgScaleIncomplete[] = "ข้อมูลไม่ครบ ไม่สามารถบันทึกได้";

}  // namespace sdb::app
