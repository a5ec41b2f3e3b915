// The texts the printed documents show.
// Kept exactly as shown, spaces and dots included; a message with "%1" takes its values by
// QString::arg.  UTF-8, converted where they are shown.
#pragma once

namespace sdb::app {

inline constexpr char kMsgCustomForm[] = "ลูกค้าสั่งทำ...";

}  // namespace sdb::app
