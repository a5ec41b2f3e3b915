// The texts the registers show (members, customers, suppliers, staff, products and the
// lookup tables share them).
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

inline constexpr char kMsgDuplicateCode[] = "รหัสข้อมูลซ้ำ ...";
inline constexpr char kMsgConfirmDeleteRow[] = "ต้องการลบข้อมูลนี้ ?";
inline constexpr char kMsgCancelled[] = "ข้อมูล ถูกยกเลิก... ";
inline constexpr char kMsgSaveFailed[] = "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ";
inline constexpr char kMsgNoCustomerCode[] = "ไม่มีข้อมูลรหัสลูกค้า ... ";
inline constexpr char kMsgBadCredit[] = "ข้อมูลเครดิตไม่ถูกต้อง";
// Shown when a save finds the row changed by another workstation since the edit began.
inline constexpr char kMsgRowChanged[] =
    "ข้อมูลนี้ถูกแก้ไขจากเครื่องอื่นหลังจากเริ่มแก้ไข ไม่สามารถบันทึกได้ ... "
    "แสดงข้อมูลล่าสุดแล้ว ให้แก้ไขใหม่อีกครั้ง";

}  // namespace sdb::app
