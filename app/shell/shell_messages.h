// The texts the shell shows: start-up, the menu and the main window, login, the settings and
// office windows, the data tools and the period close.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

#include "app/platform/platform_messages.h"

namespace sdb::app {

// Start-up: %1 the path file and %2 the system's reason; the database %1, its path file %2 and
// the reason %3.
inline constexpr char kMsgCannotOpenPathFile[] = "ไม่สามารถเปิดแฟ้ม \"%1\": %2";
inline constexpr char kMsgCannotOpenDatabase[] = "ไม่สามารถเปิดฐานข้อมูล \"%1\"\n(จาก %2)\n%3";
// A file that was not closed cleanly and whose repair was declined.
inline constexpr char kMsgNotRepaired[] =
    "ฐานข้อมูลยังไม่ได้ซ่อมแซม (ปิดไม่เรียบร้อยครั้งก่อน): ใช้เมนู \"ตรวจสอบ/แก้ไข ฐานข้อมูล\"";

// The menu: a window class this build lacks (%1), and a second document window refused while
// one is open.
inline constexpr char kMsgWindowMissing[] = "หน้าต่าง \"%1\" ยังไม่มีในโปรแกรมรุ่นนี้";
inline constexpr char kMsgSaleOpen[] = "มีข้อมูลรายการขายเปิดอยู่ กรุณาปิดก่อนทำรายการอื่น";
inline constexpr char kMsgPurchaseOpen[] = "มีข้อมูลรายการซื้อเปิดอยู่ กรุณาปิดก่อนทำรายการอื่น";
// The main window's close.
inline constexpr char kMsgExitQuestion[] = "ต้องการเลิกการทำงาน ?";
inline constexpr char kMsgBackupReminder[] =
    "วันนี้คุณ.. สำรองข้อมูล หรือยัง...<< ควรสำรองทุกวัน เพื่อความไม่ประมาท >>\n"
    "อ่านวิธีสำรองข้อมูลได้ที่ Help";

// Login and the user list.
inline constexpr char kMsgNoEmployee[] = "ยังไม่ได้กำหนดพนักงาน...";
inline constexpr char kMsgUsernameTaken[] = "มี Username นี้อยู่แล้ว กรุณาเปลี่ยนใหม่...";
inline constexpr char kMsgPasswordsDiffer[] = "รหัสไม่เหมือนกัน ลองอีกครั้ง";

// The settings window: %1 the field's caption, %2 what was typed.
inline constexpr char kMsgPrefixDigits[] = "ข้อมูลหมวดนำหน้าไม่ครบ 4 หลัก";
inline constexpr char kMsgSettingNotNumber[] =
    "ช่อง \"%1\" ต้องเป็นตัวเลข เช่น 0 หรือ 12.5 (ที่ใส่ไว้คือ \"%2\")\n"
    "แก้ไขให้เป็นตัวเลข แล้วกดบันทึกอีกครั้ง";
// A print offset off the paper: %1 the offset's name, %2 its largest value, %3 what was typed.
inline constexpr char kMsgOffsetOffPage[] =
    "\"%1\" ต้องอยู่ระหว่าง 0.00 ถึง %2 มม. (ที่ใส่ไว้คือ \"%3\" ซึ่งจะพิมพ์ตกขอบกระดาษ)\n"
    "แก้ไขระยะพิมพ์ แล้วกดบันทึกอีกครั้ง";
inline constexpr char kMsgRenumberAfterPrefix[] =
    "ต้องกำหนดเลขที่ใบสำคัญใหม่ที่ เมนู / เริ่ม-เลิก/กำหนดเลขที่ใบสำคัญ / ปรับปัจจุบัน ... ";
inline constexpr char kMsgRestartToApply[] = "โปรแกรมนี้จะปิดลง เมื่อเปิดขึ้นมาใหม่ การเปลี่ยนแปลงจึงจะมีผล...";

// The office window.
inline constexpr char kMsgNoCode[] = "ไม่มีข้อมูลรหัส ... ";
inline constexpr char kMsgBranchNo[] = "รหัสสาขาต้องเป็นตัวเลข 5 หลัก (00000 คือสำนักงานใหญ่)";
// The office logo (%1 its path) and the about text (%1 its path, %2 the system's reason).
inline constexpr char kMsgCannotOpenFile[] = "Cannot open file \"%1\".";
inline constexpr char kMsgCannotOpenFileBecause[] = "Cannot open file \"%1\". %2";

// The number check of the shared routines (the date checks' texts are the platform's).
inline constexpr char kMsgBadNumber[] = "ตัวเลข...ไม่ถูกต้อง ";

// The data tools: %1 kMsgRepairing or kMsgCompacting; in use %2 the file's name, failed %2
// the engine's own text.
inline constexpr char kMsgToolDone[] = "เสร็จแล้ว ...";
inline constexpr char kMsgRepairing[] = "ซ่อมแซม";
inline constexpr char kMsgCompacting[] = "บีบอัด";
inline constexpr char kMsgToolStopped[] = "หยุดการ%1ฐานข้อมูลตามที่สั่งแล้ว แฟ้มข้อมูลยังเป็นแบบเดิม";
inline constexpr char kMsgToolFileInUse[] =
    "%1ฐานข้อมูลไม่ได้ เพราะแฟ้ม %2 ยังเปิดใช้อยู่ที่เครื่องอื่น\n"
    "ให้ปิดโปรแกรมที่เครื่องอื่นทุกเครื่อง (และหน้าต่างอื่นของโปรแกรมนี้ที่ใช้ข้อมูลอยู่) "
    "แล้วปิดหน้าต่างนี้ เปิดใหม่ และกดปุ่มนี้อีกครั้ง";
inline constexpr char kMsgToolFailed[] =
    "%1ฐานข้อมูลไม่สำเร็จ แฟ้มข้อมูลยังเป็นแบบเดิม\n"
    "ให้ปิดโปรแกรมที่เครื่องอื่นทุกเครื่อง แล้วลองอีกครั้ง ถ้ายังไม่ได้ ให้แจ้งผู้ดูแลระบบพร้อมข้อความนี้\n(%2)";

// The period close: its status line (followed by the count), the refusal while another
// connection has the file, the refusal of a prefix that is not 4 characters, and the outcome.
inline constexpr char kMsgProductCount[] = " จำนวนสินค้าทั้งสิ้น = ";
inline constexpr char kCloseFileInUseText[] =
    "มีผู้ใช้ฐานข้อมูลนี้อยู่ที่เครื่องอื่นหรือหน้าต่างอื่น  ต้องปิดทุกหน้าต่างและทุกเครื่องก่อนตัดข้อมูล";
inline constexpr char kClosePrefixText[] = "หมวดนำหน้าใหม่ ต้องมี 4 ตัวอักษร";
inline constexpr char kCloseDoneText[] = "ปรับฐานข้อมูลเรียบร้อยแล้วแล้ว ...";
inline constexpr char kCloseFailedText[] = "ไม่สามารถทำรายการได้...";

}  // namespace sdb::app
