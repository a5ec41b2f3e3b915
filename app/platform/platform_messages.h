// The texts the program's platform shows: the printer, the code page and the pictures.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

// Printing: no printer, the offer of a PDF instead, and a PDF that could not be written (%1).
inline constexpr char kMsgNoPrinter[] = "ไม่พบเครื่องพิมพ์ กรุณาติดตั้งและกำหนดเครื่องพิมพ์หลักก่อนพิมพ์";
inline constexpr char kMsgSavePdfInstead[] = "ต้องการบันทึกเป็นแฟ้ม PDF แทนหรือไม่ ?";
inline constexpr char kMsgCannotWritePdf[] = "บันทึกแฟ้ม %1 ไม่ได้";
// An export file (%1) that could not be written, and why (%2: the system's reason, or
// kMsgWorkFileIsLink).
inline constexpr char kMsgCannotWriteFile[] = "ไม่สามารถบันทึกแฟ้ม \"%1\": %2";
// A symbolic link (%1) in the place of the work file an export writes first.
inline constexpr char kMsgWorkFileIsLink[] =
    "มีลิงก์ (symbolic link) \"%1\" อยู่ในที่ของแฟ้มงาน โปรแกรมไม่เขียนข้อมูลผ่านลิงก์ "
    "ให้ผู้ดูแลระบบลบลิงก์นี้ แล้วทำรายการอีกครั้ง";
// The preview window's title, before the document's name.
inline constexpr char kPreviewTitle[] = "ตัวอย่างก่อนพิมพ์";
// A character code page 874 lacks: %1 the character, %2 its code point.
inline constexpr char kMsgUnmappable[] = "ตัวอักษร \"%1\" (%2) ไม่มีในรหัสภาษาไทย จึงบันทึกไม่ได้";
// In place of a member's or product's picture that is not on file.
inline constexpr char kMsgNoPicture[] = "ไม่พบรูป ...";
// A page or address (%1) with no program on this workstation to open it.
inline constexpr char kMsgNoBrowser[] =
    "เปิด \"%1\" ไม่ได้ เพราะเครื่องนี้ไม่มีโปรแกรมเปิดหน้าเว็บ (web browser)\n"
    "ให้ติดตั้งโปรแกรมเปิดหน้าเว็บ เช่น Firefox แล้วเลือกเมนูนี้อีกครั้ง "
    "หรือเปิดแฟ้มนี้ด้วยโปรแกรมเปิดหน้าเว็บเอง";
// A date text of the wrong length, and one that names no day (the shared date routines and
// every field where a date is typed).
inline constexpr char kMsgDateIncomplete[] = "ข้อมูล วัน เดือน ปี  ไม่ครบ";
inline constexpr char kMsgDateWrong[] = "ข้ อ ม ู ล วัน เดือน ปี ผิด ต้องตรวจสอบทันที";
// In the box of a barcode whose code the symbology cannot carry (the label tool, a printed label).
inline constexpr char kMsgBarcodeRefusedMark[] = "รหัสนี้ทำบาร์โค้ดไม่ได้";
// %1 the code, %2 the symbology's name.
inline constexpr char kMsgBarcodeCannot[] = "รหัส %1 พิมพ์เป็นบาร์โค๊ด %2 ไม่ได้";

}  // namespace sdb::app
