// The messages the document windows (sales, purchase, receive, credit note) show themselves (those
// of the rules they run are the document core's: app/documents/core/*.h kMsg...).  UTF-8, as the
// message boxes take them; tests check a window's boxes by these names.
#pragma once

namespace sdb::app {

// A line editor's quantity of zero or less (%1 the quantity's caption: "จำนวนขาย", "จำนวนซื้อ",
// "จำนวนลดหนี้"), and a discount outside 0 to 100 per cent.
inline constexpr char kMsgLineQuantityNotPositive[] = "ข้อมูล %1 ต้องมากกว่า 0 ...";
inline constexpr char kMsgLineDiscountOutOfRange[] = "ข้อมูล ลด % ต้องอยู่ระหว่าง 0 ถึง 100 ...";
// A party code typed or searched that neither party table holds.
inline constexpr char kMsgPartyNotFound[] = "ไม่พบ รหัสลูกค้านี้..";
// "เพิ่ม" while a header is being added or edited.
inline constexpr char kMsgFinishDocumentFirst[] = "กด บันทึก หรือ ไม่บันทึก ใบนี้ก่อน จึงเพิ่มใบใหม่ได้...";
// A member's prepaid balance below 0 after the totals.  The sale is saved all the same: the
// message says so and names the balance, followed by the amount and " บาท".
inline constexpr char kMsgSavedBelowBalance[] = "บันทึกรายการขายแล้ว ยอดเงินในบัญชีสมาชิกติดลบ คงเหลือ ";
inline constexpr char kMsgBahtSuffix[] = " บาท";
// The sales layout choice "4": the document is made to order, nothing is printed.
inline constexpr char kMsgMadeToOrder[] = "ลูกค้าสั่งทำ...";
// Edit or delete of a line with no line shown.
inline constexpr char kMsgNoLineToEdit[] = "ไม่มีรายการแก้ไข...";
inline constexpr char kMsgNoLineToDelete[] = "ไม่มีรายการลบ...";
inline constexpr char kMsgConfirmDeleteLine[] = "ต้องการลบข้อมูลนี้ ?";
// The purchase windows' collected header checks: an empty term (the text ends in a space, unlike
// the core's kMsgTermUnknown) and a date that is no date.
inline constexpr char kMsgEmptyTerm[] = "กำหนดชำระ ไม่ถูกต้อง ไม่สามารถบันทึกได้ ";
inline constexpr char kMsgDateNotSaved[] = "รายละเอียดข้อมูลวันที่ ไม่สามรถบันทึกได้ ";
// The supervisor's name and password match no user of level 1 to 3.
inline constexpr char kMsgNoSupervisor[] = "ไม่พบข้อมูลผู้มีอำนาจนี้...";
// The receive window: no order shown to receive, the save still to be pressed, and the purchase
// saved (kMsgReceivedStart + the kind + kMsgReceivedNumber + the number + kMsgReceivedEnd).
inline constexpr char kMsgNoOrder[] = "ไม่มีรายการให้ดำเนเนการ...";
inline constexpr char kMsgPressSave[] = "กดปุ่มบันทึกเพื่อยืนยันการบันทึกข้อมูล...";
inline constexpr char kMsgReceivedStart[] = "นำข้อมูลเข้า  โดยเปิด";
inline constexpr char kMsgReceivedNumber[] = "...เลขที่ ";
inline constexpr char kMsgReceivedEnd[] = "  เรียบร้อยแล้ว";

}  // namespace sdb::app
