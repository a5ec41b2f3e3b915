/*
 * Holds the menu as constant tables and works out from them which items may run. Item names join
 * the tables: the item list, the rights per level and the two logged-out lists use the same
 * strings, compared by content. TMainMenuState keeps one flag per item; ApplyLoggedOut and
 * ApplyUserLevel change the flags and the shared UserLevel together, and CanRun combines an item's
 * flag with those of the menus above it. The flags start enabled, so one of the two calls must
 * come before the menu is offered; TMainModel::Startup ends with ApplyLoggedOut.
 */
#include "app/shell/main_menu.h"

#include <algorithm>

#include "app/shell/app_state.h"
#include "app/shell/shell_messages.h"

namespace sdb::app {

namespace {

using C = TMenuCommand;
using S = TAppStateValues;

// Flag is a member pointer, so TMainModel::Decide reads the shared state at the moment of the
// choice. A set flag answers kGuarded before HandOver runs, which leaves the DocKind and TransKind
// of the open document untouched.
constexpr TMenuGuard kSaleGuard{&S::SaleWindowOpen, kMsgSaleOpen, true};
// Shared by mminstock and mmorder, which both open Tinstock and differ only in DocKind (3 and 5):
// while the flag is set, neither makes a second window.
constexpr TMenuGuard kPurchaseGuard{&S::PurchaseWindowOpen, kMsgPurchaseOpen, true};
constexpr TMenuGuard kReceiveGuard{&S::ReceiveWindowOpen, kMsgPurchaseOpen, true};
// The quotation only says so; the credit note only brings its window back.
constexpr TMenuGuard kQuotationGuard{&S::SaleWindowOpen, kMsgSaleOpen, false};
constexpr TMenuGuard kCreditNoteGuard{&S::CreditNoteWindowOpen, nullptr, true};

// N48 and N44 open the same window class and hand over the same mode. HandOver is a plain function
// pointer, so a lambda in the list below must not capture anything.
void MemberRegister(S& s) { s.MemberPickMode = "0"; }

// List order is menu order. A Parent must repeat the Name of another row, or be "" for the menu
// bar: CanRun climbs by that name, and an unknown one would end the climb as if the top were
// reached. Rows with the same Target are told apart by their hand-over, as N29 and N33 set
// LineReportKind to "0" and "1" for Trbuy_sale_lod. A row without a guard has a null Flag and is
// not held back.
std::vector<TMenuItem> BuildItems() {
  // clang-format off
  return {
    {"Serv", "", "", false, C::kPage, "Product/product.html"},
    {"mmlogin", "", "เริ่ม / เลิก", false, C::kSubmenu, ""},
    {"mmlogin1", "mmlogin", "Login / Logout", false, C::kWindow, "Tpasswd_full"},
    {"mmdatatools", "mmlogin", "ตรวจสอบ/แก้ไข ฐานข้อมูล", false, C::kWindow, "Tdata_tools"},
    {"mmCheck_Head", "mmlogin", "กำหนดเลขใบสำคัญ", false, C::kWindow, "Tcheck_head"},
    {"mmcut", "mmlogin", "ตัดฐานข้อมูล", false, C::kWindow, "TCut_Belvoxi"},
    {"mmlan", "mmlogin", "การตั้งค่าระบบ LAN", false, C::kWindow, "TLan"},
    {"EXIT1", "mmlogin", "เ&ลิกการทำงาน ( EXIT )", false, C::kExit, ""},
    {"mmmember", "", "สมาชิก", false, C::kSubmenu, ""},
    {"N48", "mmmember", "ทะเบียนสมาชิก / บัตร", false, C::kWindow, "TRef_Cust_Sql", MemberRegister},
    {"mmbank", "", "ฝาก-ถอน", false, C::kSubmenu, ""},
    {"N37", "mmbank", "ฝาก (เติมเงิน)", false, C::kWindow, "TRef_Tran",
     [](S& s) { s.TransKind = "0"; }},
    {"mmwithdraw", "mmbank", "ถอน", false, C::kWindow, "TRef_Tran",
     [](S& s) { s.TransKind = "1"; }},
    {"mmstatement_all", "mmbank", "รายการเดินบัญชี (STATEMENT) ทั้งหมด", false, C::kWindow,
     "Trep_statement_all"},
    {"mmstatement_acc", "mmbank", "รายการเดินบัญชี (STATEMENT) เฉพาะบัญขี", false, C::kWindow,
     "Trep_statement_acc"},
    {"mmcash", "mmbank", "เปิดลิ้นชักเก็บเงิน", false, C::kWindow, "TPoke"},
    {"mmback", "", "นำเข้า-จำหน่าย-ใช้บริการ", false, C::kSubmenu, ""},
    {"mminstock", "mmback", "ซื้อ / นำสินค้าเข้า", false, C::kWindow, "Tinstock",
     [](S& s) { s.DocKind = 3; }, kPurchaseGuard},
    {"mmin_from_order", "mmback", "เปิดใบซื้อ-รับสินค้าเข้า Stock จากใบสั่งซื้อ", false, C::kWindow,
     "Tmove_order", [](S& s) { s.DocKind = 3; }, kReceiveGuard},
    {"mmoutstock", "mmback", "ขาย / จำหน่าย / บริการ", false, C::kWindow, "Tmobile",
     [](S& s) { s.DocKind = 1; s.TransKind = "2"; }, kSaleGuard},
    {"mmorder", "mmback", "ใบสั่งซื้อ", false, C::kWindow, "Tinstock",
     [](S& s) { s.DocKind = 5; }, kPurchaseGuard},
    {"mmrbill", "mmback", "รับวางบิล  (เจ้าหนี้)", false, C::kWindow, "TR_Bill"},
    {"mmcredit_note", "mmback", "ใบลดหนี้", true, C::kWindow, "Tcreditnote1",
     [](S& s) { s.DocKind = 0; }, kCreditNoteGuard},
    {"mmquotation", "mmback", "ใบเสนอราคา", true, C::kWindow, "Tmobile",
     [](S& s) { s.DocKind = 7; }, kQuotationGuard},
    {"mmpbill", "mmback", "ใบวางบิล  (ลูกหนี้)", true, C::kWindow, "TP_Bill2"},
    {"mmref", "", "ข้อมูลอ้างอิง", false, C::kSubmenu, ""},
    {"SQL1", "mmref", "ทะเบียนสินค้า / บริการ", false, C::kWindow, "TRef_Part_Sql"},
    {"mmexport", "mmref", "EXPORT ข้อมูลสินค้า เป็นแฟ้ม CSV", false, C::kWindow, "Texport_product"},
    {"N47", "mmref", "ตารางเพศ", false, C::kWindow, "TRef_Cust_Sex"},
    {"N50", "mmref", "ตารางสถานะ", false, C::kWindow, "TRef_Cust_Status"},
    {"N56", "mmref", "ตารางประเภทสมาชิก", false, C::kWindow, "TRef_Cust_Type"},
    {"N44", "mmref", "ทะเบียนลูกค้า", true, C::kWindow, "TRef_Cust_Sql", MemberRegister},
    {"N27", "mmref", "ทะเบียนผู้ขาย", false, C::kWindow, "TRef_Supply_Sql"},
    {"N28", "mmref", "ทะเบียนพนักงาน", false, C::kWindow, "TRef_Sale_Sql"},
    {"mmimport", "mmref", "***IMPORT ข้อมูลสินค้า จากแฟ้ม CSV", true, C::kNone, ""},
    {"scale", "mmref", "ระดับราคาสินค้า", true, C::kWindow, "Tfscale"},
    {"N91", "mmref", "กำหนดปุ่มขายด่วน", true, C::kWindow, "TRef_declare"},
    {"moffice", "mmref", "ข้อมูลสถานประกอบการ", false, C::kWindow, "TRef_Office_Sql"},
    {"N46", "mmref", "การตั้งค่าระบบ", false, C::kWindow, "TRef_Sys_Sql"},
    {"mmreport", "", "ระบบรายงาน", false, C::kSubmenu, ""},
    {"N15", "mmreport", "ซื้อ", false, C::kSubmenu, ""},
    {"N29", "N15", "รายการซื้อ", false, C::kWindow, "Trbuy_sale_lod",
     [](S& s) { s.LineReportKind = "0"; }},
    {"N32", "N15", "รายงานภาษีซื้อ", false, C::kWindow, "TbTax"},
    {"N12", "mmreport", "ขาย / บริการ", false, C::kSubmenu, ""},
    {"N33", "N12", "รายการขาย", false, C::kWindow, "Trbuy_sale_lod",
     [](S& s) { s.LineReportKind = "1"; }},
    {"N34", "N12", "รายงานภาษีขาย", false, C::kWindow, "TsTax"},
    {"N51", "N12", "รายงานสรุปการขายตามวันที่และเวลาขาย", false, C::kWindow, "Trbuy_sale_time",
     [](S& s) { s.SaleTimeReportKind = "1"; }},
    {"N55", "N12", "รายงานสรุปการขายตามวันที่และพนักงานขาย", false, C::kWindow, "Trbuy_sale_name",
     [](S& s) { s.SaleStaffReportKind = "1"; }},
    {"N7", "mmreport", "สมาชิก", false, C::kSubmenu, ""},
    {"N24", "N7", "ทะเบียนสมาชิก", false, C::kWindow, "TRep_Member"},
    {"N43", "N7", "สมาชิกที่กำลังจะหมดอายุ", true, C::kWindow, "TRep_Expire"},
    {"N8", "mmreport", "สินค้า", false, C::kSubmenu, ""},
    {"N25", "N8", "ทะเบียนสินค้า", true, C::kNone, ""},
    {"N52", "N8", "ทะเบียนสินค้า", false, C::kWindow, "Tfind_product_code"},
    {"N39", "N8", "***สินค้าที่มีการซื้อ / ขาย", true, C::kWindow, "TrPro"},
    {"N9", "N8", "สินค้าที่ซื้อมาก", false, C::kWindow, "TBest_Buy"},
    {"N10", "N8", "สินค้าที่ขายมาก", false, C::kWindow, "TBest_Sale"},
    {"N41", "N8", "สินค้าถึงจุดต้องสั่งซื้อ", false, C::kWindow, "TPoint"},
    {"N3", "mmreport", "พนักงานขาย", false, C::kSubmenu, ""},
    // A printed layout shown at once in its preview: its factory previews and makes no window.
    {"N20", "N3", "ทะเบียนพนักงาน", false, C::kWindow, "TrepSale"},
    {"mmsalecom", "N3", "ผลงานขาย", false, C::kWindow, "TfSaleR"},
    {"N21", "mmreport", "สมาชิกกับการใช้งาน  กลุ่มสินค้า (1)", false, C::kWindow, "TRep_Use"},
    {"N53", "mmreport", "อุปกรณ์กับการใช้งาน  กลุ่มสินค้า (1)", false, C::kWindow,
     "TRep_Accessory"},
    {"N5", "mmreport", "รายรับ - รายจ่าย", false, C::kWindow, "Tprofit"},
    {"mmStockCard", "mmreport", "รายงานสินค้าและวัตถุดิบ (Stock Card)", false, C::kWindow,
     "TrStock_Card"},
    {"mmgraph", "mmreport", "กราฟแสดงราบรับ-รายจ่าย (รายปี)", true, C::kWindow, "Tgraph_profit"},
    {"mmbalance", "mmreport", "วิเคราะห์ราคาเฉลี่ยซื้อ - ขาย", false, C::kWindow,
     "TRproduct_Budget"},
    {"mmanalysis", "mmreport", "วิเคราะห์ประวัติการซื้อ - ขาย (โดยชื่อสินค้า)", false, C::kWindow,
     "Trep_history_pro"},
    {"mmhistory", "mmreport", "วิเคราะห์ประวัติการซื้อ - ขาย (โดยชื่อลูกค้า)", false, C::kWindow,
     "Trep_history_na"},
    {"mmtools", "", "พิมพ์ Barcode", false, C::kSubmenu, ""},
    {"mmprint_barcode", "mmtools", "พิมพ์บาร์โค๊ด บนป้าย Sticker เอนกประสงค์", false, C::kWindow,
     "Tprint_barcode"},
    {"mmabout", "", "Help", false, C::kSubmenu, ""},
    {"N19", "mmabout", "วิธีใช้งาน", false, C::kPage, "HB_Quorin30.html"},
    // The pages' folders are written with "/" here: the working folder is a Linux folder.
    {"CannotReadTHAI1", "mmabout", "Cannot Read THAI (Windows XP)", false, C::kPage,
     "Thai_Langque/index.html"},
    {"CannotReadTHAIWindows71", "mmabout", "Cannot Read THAI (Windows 7)", false, C::kPage,
     "Thai_Langque_7/index.html"},
    {"N88551", "mmabout", "ตั้งค่ากระดาษ 8.8*5.5 \"", false, C::kPage, "set_printer_xp/index.html"},
    {"N16", "mmabout", "อื่น ๆ www.example.org", false, C::kWeb, ""},
    {"mmaboutme", "mmabout", "เกี่ยวกับเรา", false, C::kWindow, "TAboutMe"},
  };
  // clang-format on
}

// The rights table: per item the right of levels 1 to 5 ('1' enabled, '0' disabled, '-' as is).
struct TRightRow {
  // Must equal a TMenuItem Name exactly; Set() ignores a name it does not know, so a misspelt row
  // has no effect and gives no error.
  const char* Item;
  // One character per level, level 1 first. RightOf indexes it without a length check, so it needs
  // all five.
  const char* Levels;
};
// For example, "11100" for mmorder gives level 3 the character at index 2, '1' (enabled), and
// level 4 the one at index 3, '0' (disabled).
constexpr TRightRow kRights[] = {
    {"mmlogin", "11111"},         {"mmdatatools", "11111"},     {"mmCheck_Head", "10000"},
    {"mmcut", "10000"},           {"mmlan", "10000"},           {"mmmember", "11111"},
    {"mmbank", "11110"},          {"mmwithdraw", "1111-"},      {"mmcash", "11111"},
    {"mmback", "11110"},          {"mminstock", "11110"},       {"mmoutstock", "11110"},
    {"mmin_from_order", "11100"}, {"mmorder", "11100"},         {"mmrbill", "11100"},
    {"mmcredit_note", "11100"},   {"mmquotation", "11100"},     {"mmpbill", "11100"},
    {"mmref", "11100"},           {"mmimport", "11100"},        {"mmexport", "11100"},
    {"mmreport", "11000"},        {"mmStockCard", "11100"},     {"mmsalecom", "11100"},
    {"mmbalance", "11100"},       {"mmanalysis", "11100"},      {"mmhistory", "11100"},
    {"mmtools", "11100"},         {"mmprint_barcode", "11100"}, {"mmabout", "11111"},
};

// The logged-out state.
constexpr const char* kLoggedOutEnabled[] = {"mmlogin", "mmlogin1", "mmdatatools",
                                             "EXIT1",   "mmabout",  "Serv"};
// Each name here also has a '1' or '0' for every level in kRights, so a login sets it again; a
// name added here without such a row would stay disabled after login. Items in neither list, such
// as mmwithdraw or mmexport, keep their flag and are blocked through their disabled parent.
constexpr const char* kLoggedOutDisabled[] = {
    "mmCheck_Head", "mmcut",       "mmlan",     "mmmember",     "mmbank",          "mmback",
    "mmref",        "mmreport",    "mmtools",   "mminstock",    "mmin_from_order", "mmoutstock",
    "mmorder",      "mmquotation", "mmpbill",   "mmrbill",      "mmcash",          "mmbalance",
    "mmanalysis",   "mmhistory",   "mmsalecom", "mmcredit_note"};

}  // namespace

std::string MainWindowTitle() {
  return std::string(kProductName) + " โปรแกรมบริหารระบบสมาชิกและระบบตัดบัญชี โทร. " + kMakerTelephone +
         " " + kMakerWebAddress;
}

// Built on the first call and never changed afterwards, so the pointers FindMenuItem returns stay
// valid until the program ends.
const std::vector<TMenuItem>& MenuItems() {
  static const std::vector<TMenuItem> items = BuildItems();
  return items;
}

// A linear search in which the first match wins. No item is named "", so looking up the Parent of
// a menu-bar item gives null, which ends the climb in CanRun.
const TMenuItem* FindMenuItem(std::string_view name) {
  for (const TMenuItem& item : MenuItems())
    if (name == item.Name) return &item;
  return nullptr;
}

TMenuRight RightOf(std::string_view item, int level) {
  // Must come before the table is read: level 0 would index Levels at -1.
  if (!LevelUpTo(level, 5)) return TMenuRight::kUntouched;
  for (const TRightRow& row : kRights) {
    if (item != row.Item) continue;
    switch (row.Levels[level - 1]) {
      case '1':
        return TMenuRight::kEnabled;
      case '0':
        return TMenuRight::kDisabled;
      default:
        return TMenuRight::kUntouched;
    }
  }
  // Reached when the item has no row, as for mmlogin1 or EXIT1; their flags are then left alone by
  // a login.
  return TMenuRight::kUntouched;
}

// Keeps table order and names an item once even if it had two rows, matching RightOf, which uses
// the first row it finds.
std::vector<std::string> RightsTableItems() {
  std::vector<std::string> items;
  for (const TRightRow& row : kRights)
    if (std::find(items.begin(), items.end(), row.Item) == items.end()) items.push_back(row.Item);
  return items;
}

// This fixes the set of keys: no later call adds one.
TMainMenuState::TMainMenuState() {
  for (const TMenuItem& item : MenuItems()) enabled_[item.Name] = true;
}

void TMainMenuState::Set(std::string_view item, bool enabled) {
  // find() rather than operator[], which would add an unknown name as a new entry.
  auto it = enabled_.find(item);
  if (it != enabled_.end()) it->second = enabled;
}

// Does not depend on who was logged in before, since both lists are written in full.
void TMainMenuState::ApplyLoggedOut() {
  for (const char* item : kLoggedOutEnabled) Set(item, true);
  for (const char* item : kLoggedOutDisabled) Set(item, false);
  // Nobody is logged in: no level, and no employee for the rows written from now on.
  AppState().UserLevel = 0;
  AppState().EmployeeNo.clear();
}

// Changes the flags and UserLevel but leaves EmployeeNo alone on success; only the fallback to the
// logged-out state clears it.
bool TMainMenuState::ApplyUserLevel(int level) {
  if (!LevelUpTo(level, 5)) {
    // A level without rights must not keep the menu of whoever was logged in before.
    ApplyLoggedOut();
    return false;
  }
  // At level 5, for example, mmbank has '0' and is disabled, while mmwithdraw has '-' and keeps
  // its flag; it still cannot run, because its parent mmbank is off.
  for (const std::string& item : RightsTableItems()) {
    const TMenuRight right = RightOf(item, level);
    if (right != TMenuRight::kUntouched) Set(item, right == TMenuRight::kEnabled);
  }
  AppState().UserLevel = level;
  return true;
}

// An unknown name counts as disabled.
bool TMainMenuState::Enabled(std::string_view item) const {
  auto it = enabled_.find(item);
  return it != enabled_.end() && it->second;
}

// Climbs from the item to the menu bar and stops at the first disabled step. At level 3, mmsalecom
// is itself enabled ("11100") and so is its parent N3, but mmreport above them has "11000", so the
// answer is false.
bool TMainMenuState::CanRun(std::string_view item) const {
  for (const TMenuItem* at = FindMenuItem(item); at != nullptr; at = FindMenuItem(at->Parent))
    if (!Enabled(at->Name)) return false;
  // For an unknown name the loop body never runs, so without this test the answer would be true.
  return FindMenuItem(item) != nullptr;
}

// Hidden is not looked at: at level 1 the list includes mmcredit_note, although that item is never
// made visible.
std::vector<std::string> TMainMenuState::Reachable() const {
  std::vector<std::string> items;
  for (const TMenuItem& item : MenuItems())
    if (CanRun(item.Name)) items.push_back(item.Name);
  return items;
}

}  // namespace sdb::app
