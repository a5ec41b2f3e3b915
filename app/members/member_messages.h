// The texts the member windows show: deposits and withdrawals, statements, the cash drawer
// and the lookup tables.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

// Beside the placeholder photo of a member being added.
inline constexpr char kMsgNewMemberPhoto[] = "สมาชิกใหม่ ยังไม่มีรูป";

// Deposits and withdrawals.
inline constexpr char kMsgLoginFirst[] = "ยังไม่ได้เข้าสู่ระบบ กรุณา Login ก่อนทำรายการ...";
inline constexpr char kMsgAmountNotPositive[] = "จำนวนเงินต้องมากกว่า 0 ... ";
inline constexpr char kMsgAmountShort[] = "จำนวนเงินไม่พอ ... ";
inline constexpr char kMsgConfirmTransaction[] = "ยืนยันการทำรายการนี้ อีกครั้ง ?";
inline constexpr char kMsgTransactionCancelled[] = "ยกเลิกรายการ...";
inline constexpr char kMsgSearchNotFound[] = "ไม่พบรายการที่ค้นหา...";
// The statements.
inline constexpr char kMsgEntryNotFound[] = "ไม่พบรายการนี้...";
// The cash drawer's own button when no drawer is set up.
inline constexpr char kMsgNoCashDrawer[] = "ไม่ใช้ CashDrawer";
// The lookup tables, and the member register's lists read from them.
inline constexpr char kMsgNoCodeOrDuplicate[] = "ไม่มีข้อมูลรหัส  หรือรหัสข้อมูลซ้ำ ... ";
inline constexpr char kMsgNoSexTable[] = "ไม่พบข้อมูล ตารางเพศ...";
inline constexpr char kMsgNoStatusTable[] = "ไม่พบข้อมูล ตารางสถานะ...";

}  // namespace sdb::app
