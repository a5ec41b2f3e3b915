// The texts the report windows show.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

inline constexpr char kMsgDataNotFound[] = "ไม่พบข้อมูลที่ค้นหา...";
inline constexpr char kMsgProcessAllFirst[] = "ประมวลผลทั้งหมดก่อน หากพบข้อมูลจึงสามารถเลือกเฉพาะรายได้.";
// Followed by the document's number.
inline constexpr char kMsgDeliveryNumber[] = "หมายเลขใบส่งของ = ";
// %1 the file's name.
inline constexpr char kMsgExportedTo[] = "Export ข้อมูล TO : %1 เรียบร้อยแล้ว...";
// Ends a window's caption while its report is being read.
inline constexpr char kMsgProcessing[] = " ...กำลังประมวลผล...";

}  // namespace sdb::app
