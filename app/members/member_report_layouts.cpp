/*
 * Holds the geometry of the members' printed reports as constant data and hands out a table by its
 * name. A table gives the margin, the bands with their heights, and the elements with their left,
 * top, width and height within a band; the content is 195.9 wide, a Letter page of 215.9 less two
 * margins of 10. The statement tables are joined from shared pieces, so a change to one piece
 * reaches each statement that uses it. Those pieces must stand above the tables, because objects
 * of one source file are initialised in the order of their definition. The lookup and the list of
 * names read the same array.
 */
#include "app/members/member_report_layouts.h"

#include <utility>

namespace sdb::app {
namespace {

using enum TBandKind;
using enum TRowKind;
using enum TTextAlign;

// The usual number mask: # drops leading zeros while 0 keeps a digit, so 1234.5 reads 1,234.50 and
// a zero amount still reads 0.00.
constexpr const char* kAmount = "##,###,##0.00";
// Used by the headings and the total line of the statements, so the two stay alike when the font
// changes.
constexpr const char* kBold = "CordiaUPC 14 bold";
// Two points smaller than the statement headings; the statement values use it to fit their narrow
// columns.
constexpr const char* kSmall = "CordiaUPC 12";

// clang-format off
// The register of members; the address line prints under each name when the window asks for
// it (the detail then grows to two lines).
const TReportTable kMemberRegister = {
    10,
    {{kPageHeader, 29.1, false}, {kDetail, 6.9, false}},
    {
        {"Title", kPageHeader, kText, "ทะเบียนสมาชิก  / ลูกค้า", "", 0, 2, 195.9, 9, "CordiaUPC 18 bold", kCenter},
        {"PrintDate", kPageHeader, kPrintDate, "", "", 155.9, 4, 40, 6, "", kRight},
        {"PageNumber", kPageHeader, kPageNumber, "หน้า ", "", 165.9, 10, 30, 6, "", kRight},
        {"HeadNo", kPageHeader, kText, "รหัส", "", 0, 20, 30, 6, "", kLeft},
        {"HeadName", kPageHeader, kText, "ชื่อสมาชิก / ลูกค้า", "", 32, 20, 80, 6, "", kLeft},
        {"HeadType", kPageHeader, kText, "ประเภทสมาชิก", "", 114, 20, 26, 6, "", kCenter},
        {"HeadBegin", kPageHeader, kText, "วันเริ่มต้น", "", 142, 20, 26, 6, "", kLeft},
        {"HeadEnd", kPageHeader, kText, "วันสิ้นสุด", "", 170, 20, 25.9, 6, "", kCenter},
        {"HeadLine", kPageHeader, kHorLine, "", "", 0, 27.5, 195.9, 0.5, "", kLeft},
        {"CUST_NO", kDetail, kField, "CUST_NO", "", 0, 0.5, 30, 6, "", kLeft},
        {"CUST_NAME", kDetail, kField, "CUST_NAME", "", 32, 0.5, 80, 6, "", kLeft},
        {"CUST_TYPE", kDetail, kField, "CUST_TYPE", "", 114, 0.5, 26, 6, "", kCenter},
        {"CUST_BEGIN", kDetail, kField, "CUST_BEGIN", "", 142, 0.5, 26, 6, "", kLeft},
        {"CUST_END", kDetail, kField, "CUST_END", "", 170, 0.5, 25.9, 6, "", kCenter},
        {"AddressLine", kDetail, kRunTime, "", "", 32, 7.5, 163.9, 6, "", kLeft, true},
    },
};

// The members whose membership ends by a date; the title names the period.
const TReportTable kExpiringMembers = {
    10,
    {{kPageHeader, 26.7, false}, {kDetail, 7.4, false}, {kPageFooter, 10.6, false}},
    {
        {"Title", kPageHeader, kRunTime, "", "", 0, 2, 195.9, 9, "CordiaUPC 16 bold underlined", kCenter},
        {"HeadNo", kPageHeader, kText, "รหัสสมาชิก", "", 0, 18, 35, 6, "CordiaUPC 14 underlined", kLeft},
        {"HeadName", kPageHeader, kText, "ชื่อสมาชิก", "", 37, 18, 90, 6, "CordiaUPC 14 underlined", kLeft},
        {"HeadBegin", kPageHeader, kText, "ว.ด.ป.เริ่มต้น", "", 129, 18, 32, 6, "CordiaUPC 14 underlined", kLeft},
        {"HeadEnd", kPageHeader, kText, "ว.ด.ป.สิ้นสุด", "", 163, 18, 32.9, 6, "CordiaUPC 14 underlined", kLeft},
        {"cust_no", kDetail, kField, "CUST_NO", "", 0, 0.5, 35, 6, "", kCenter},
        {"cust_name", kDetail, kField, "CUST_NAME", "", 37, 0.5, 90, 6, "", kLeft},
        {"cust_begin", kDetail, kField, "CUST_BEGIN", "", 129, 0.5, 32, 6, "", kCenter},
        {"cust_end", kDetail, kField, "CUST_END", "", 163, 0.5, 32.9, 6, "", kCenter},
        {"FootLine", kPageFooter, kHorLine, "", "", 0, 1, 195.9, 0.5, "", kLeft},
        {"PrintDate", kPageFooter, kPrintDate, "", "", 155.9, 3, 40, 6, "", kRight},
    },
};

// The use of services: by member first, or by service first.
const TReportTable kUseByMember = {
    10,
    {{kPageHeader, 26.2, false}, {kDetail, 8.2, false}, {kPageFooter, 10.6, false}},
    {
        {"Title", kPageHeader, kText, "รายงานสมาชิกกับการใช้อุปกรณ์ / บริการ", "", 0, 2, 195.9, 9, "CordiaUPC 16 bold", kCenter},
        {"HeadLine1", kPageHeader, kHorLine, "", "", 0, 14, 195.9, 0.5, "", kLeft},
        {"HeadLine2", kPageHeader, kHorLine, "", "", 0, 24, 195.9, 0.5, "", kLeft},
        {"Head_CUST_NO_1", kPageHeader, kText, "รหัสสมาชิก", "", 0, 16.5, 30, 6, "", kLeft},
        {"CUST_NO_1", kDetail, kField, "CUST_NO_1", "", 0, 1, 30, 6, "", kLeft},
        {"Head_INV_DATE", kPageHeader, kText, "วันที่", "", 30.5, 16.5, 25, 6, "", kLeft},
        {"INV_DATE", kDetail, kField, "INV_DATE", "", 30.5, 1, 25, 6, "", kLeft},
        {"Head_INV_NO_1", kPageHeader, kText, "เลขใบสำคัญ", "", 56, 16.5, 30, 6, "", kLeft},
        {"INV_NO_1", kDetail, kField, "INV_NO_1", "", 56, 1, 30, 6, "", kLeft},
        {"Head_PRO_NAME", kPageHeader, kText, "อุปกรณ์ / บริการ", "", 86.5, 16.5, 70, 6, "", kLeft},
        {"PRO_NAME", kDetail, kField, "PRO_NAME", "", 86.5, 1, 70, 6, "", kLeft},
        {"Head_PRO_QTY", kPageHeader, kText, "จำนวน", "", 157, 16.5, 18, 6, "", kRight},
        {"PRO_QTY", kDetail, kField, "PRO_QTY", "", 157, 1, 18, 6, "", kRight},
        {"Head_PRO_UNIT", kPageHeader, kText, "หน่วย", "", 175.5, 16.5, 20, 6, "", kRight},
        {"PRO_UNIT", kDetail, kField, "PRO_UNIT", "", 175.5, 1, 20, 6, "", kRight},
        {"FootLine", kPageFooter, kHorLine, "", "", 0, 1, 195.9, 0.5, "", kLeft},
        {"PrintDate", kPageFooter, kPrintDate, "", "", 155.9, 3, 40, 6, "", kRight},
    },
};

// Keeps the bands and the column widths of the table by member and changes the order: the product
// comes first and the member moves to fourth place. The left edges follow from the widths with a
// gap of 0.5: 0 + 70 gives 70.5 for the date, + 25 gives 96 for the document, + 30 gives 126.5 for
// the member, + 30 gives 157 for the quantity. From the quantity on, both tables agree. When a
// width changes, the edges to its right must move with it.
const TReportTable kUseByService = {
    10,
    {{kPageHeader, 26.2, false}, {kDetail, 8.2, false}, {kPageFooter, 10.6, false}},
    {
        {"Title", kPageHeader, kText, "รายงานสมาชิกกับการใช้อุปกรณ์ / บริการ", "", 0, 2, 195.9, 9, "CordiaUPC 16 bold", kCenter},
        {"HeadLine1", kPageHeader, kHorLine, "", "", 0, 14, 195.9, 0.5, "", kLeft},
        {"HeadLine2", kPageHeader, kHorLine, "", "", 0, 24, 195.9, 0.5, "", kLeft},
        {"Head_PRO_NAME", kPageHeader, kText, "อุปกรณ์ / บริการ", "", 0, 16.5, 70, 6, "", kLeft},
        {"PRO_NAME", kDetail, kField, "PRO_NAME", "", 0, 1, 70, 6, "", kLeft},
        {"Head_INV_DATE", kPageHeader, kText, "วันที่", "", 70.5, 16.5, 25, 6, "", kLeft},
        {"INV_DATE", kDetail, kField, "INV_DATE", "", 70.5, 1, 25, 6, "", kLeft},
        {"Head_INV_NO_1", kPageHeader, kText, "เลขใบสำคัญ", "", 96, 16.5, 30, 6, "", kLeft},
        {"INV_NO_1", kDetail, kField, "INV_NO_1", "", 96, 1, 30, 6, "", kLeft},
        {"Head_CUST_NO_1", kPageHeader, kText, "รหัสสมาชิก", "", 126.5, 16.5, 30, 6, "", kLeft},
        {"CUST_NO_1", kDetail, kField, "CUST_NO_1", "", 126.5, 1, 30, 6, "", kLeft},
        {"Head_PRO_QTY", kPageHeader, kText, "จำนวน", "", 157, 16.5, 18, 6, "", kRight},
        {"PRO_QTY", kDetail, kField, "PRO_QTY", "", 157, 1, 18, 6, "", kRight},
        {"Head_PRO_UNIT", kPageHeader, kText, "หน่วย", "", 175.5, 16.5, 20, 6, "", kRight},
        {"PRO_UNIT", kDetail, kField, "PRO_UNIT", "", 175.5, 1, 20, 6, "", kRight},
        {"FootLine", kPageFooter, kHorLine, "", "", 0, 1, 195.9, 0.5, "", kLeft},
        {"PrintDate", kPageFooter, kPrintDate, "", "", 155.9, 3, 40, 6, "", kRight},
    },
};

// The statements: the movements of every account, or of one account under its number and
// name.  A left-aligned column spans up to the next one, so a heading wider than its values
// ("เลขใบสำคัญจำหน่าย") prints whole; the amount and the kind stand right-aligned.
using TRows = std::vector<TElementRow>;

// The top of each statement. The period is centred over the full width on the same line as the
// print time, which takes the right 50 mm (145.9 + 50 = 195.9), so the period text has to stay
// short enough to end before 145.9. The text "period" is a key that the window must supply.
const TRows kStatementHead = {
    {"Title", kPageHeader, kText, "รายการเดินบัญชี ( STATEMENT )", "", 0, 0, 195.9, 9, "CordiaUPC 18 underlined", kCenter},
    {"PeriodLine", kPageHeader, kRunTime, "period", "", 0, 10, 195.9, 7, "", kCenter},
    {"Printed", kPageHeader, kPrintDateTime, "", "", 145.9, 10, 50, 6, kSmall, kRight},
};
// Stands at 18 and is 7 high, so it ends at 25, below the 24 of the common page header. A table
// that joins this piece therefore needs the taller header from AccountBands. The number and the
// name come from the window under the keys "account_no" and "account_name".
const TRows kStatementAccount = {
    {"AccountCaption", kPageHeader, kText, "เลขบัญชี", "", 0, 18, 20, 7, "", kLeft},
    {"AccountNo", kPageHeader, kRunTime, "account_no", "", 21, 18, 40, 7, "", kLeft},
    {"AccountName", kPageHeader, kRunTime, "account_name", "", 62, 18, 120, 7, "", kLeft},
};
// The frame around the column headings: 8 high in a band of 9, and the headings run from 1 to 7,
// which leaves 1 mm of frame space above and below them.
const TRows kStatementBox = {
    {"HeadingBox", kColumnHeader, kRectangle, "", "", 0, 0, 195.9, 8, "", kLeft},
};
// The total is a text the window supplies under the key "total"; nothing in the table adds up the
// amounts. It ends at the right margin (135.9 + 60 = 195.9), not under the amount column.
const TRows kStatementFoot = {
    {"TotalCaption", kSummary, kText, "จำนวนเงินคงเหลือ", "", 95.9, 1, 40, 7, kBold, kLeft},
    {"Total", kSummary, kRunTime, "total", "", 135.9, 1, 60, 7, kBold, kRight},
    {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 165.9, 1, 30, 6, "", kRight},
};

// The amount right-aligned to `left` + 30, then the kind.
TRows AmountAndKind(double left) {
  // The amount column moves with `left`, while the kind stays fixed and ends at 194.4 (164.4 +
  // 30). With `left` 135.3 the amount ends at 165.3, slightly past the left edge of the kind's
  // box; as both are right-aligned, a short kind text stays clear of it. The value of the kind
  // names neither a column nor a key, so the window has to fill it for each record.
  return {
      {"Heading_AMOUNT", kColumnHeader, kText, "จำนวนเงิน", "", left, 1, 30, 6, kBold, kRight},
      {"Value_AMOUNT", kDetail, kField, "AMOUNT", kAmount, left, 1, 30, 6, kSmall, kRight},
      {"Heading_kind", kColumnHeader, kText, "ประเภท", "", 164.4, 1, 30, 6, kBold, kRight},
      {"Value_kind", kDetail, kRunTime, "", "", 164.4, 1, 30, 6, kSmall, kRight},
  };
}

// Puts pieces together in the order given, which becomes the order of the rows. The elements of an
// initializer list are const, so the rows are copied and the shared pieces stay whole for the next
// table. For the first statement of all accounts this gives 3 + 1 + 10 + 4 + 3 = 21 rows.
TRows Joined(std::initializer_list<TRows> parts) {
  TRows rows;
  for (const TRows& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// Each height leaves room for the lowest element of its band: the detail's rows end at 7 of 7.7,
// the summary's at 8 of 9 and the page footer's at 7 of 8. The page header must stay the first
// entry, because AccountBands changes it by its index.
const std::vector<TReportBandRow> kStatementBands = {
    {kPageHeader, 24, false}, {kColumnHeader, 9, false}, {kDetail, 7.7, false},
    {kSummary, 9, false}, {kPageFooter, 8, false}};

// The header of one account's statement is taller by its number and name.
std::vector<TReportBandRow> AccountBands(double header) {
  // Works on a copy, so the bands shared with the statements of all accounts keep their header of
  // 24.
  std::vector<TReportBandRow> bands = kStatementBands;
  // Index 0 is the page header. The account line ends at 25, so `header` must be more than that;
  // 32.5 and 31.0 leave 7.5 and 6 mm before the column headings.
  bands[0].height = header;
  return bands;
}

// All accounts with both the deposit or withdrawal number and the sales document. The date box is
// 30 wide, but the time begins 20.9 to its right (101.1 to 122.0), so the date text must fit into
// that. The date and the time name no column, so the window has to set them for each record.
const TReportTable kStatementAll1 = {
    10,
    kStatementBands,
    Joined({
        kStatementHead,
        kStatementBox,
        TRows{
            {"Heading_CUST_NO", kColumnHeader, kText, "เลขบัญชี", "", 0.5, 1, 31.5, 6, kBold, kLeft},
            {"Value_CUST_NO", kDetail, kField, "CUST_NO", "", 0.5, 1, 31.5, 6, kSmall, kLeft},
            {"Heading_AUTO", kColumnHeader, kText, "เลขที่ฝาก/ถอน", "", 32.5, 1, 32.4, 6, kBold, kLeft},
            {"Value_AUTO", kDetail, kField, "AUTO", "", 32.5, 1, 32.4, 6, kSmall, kLeft},
            {"Heading_INV_NO", kColumnHeader, kText, "เลขใบสำคัญจำหน่าย", "", 65.4, 1, 35.2, 6, kBold, kLeft},
            {"Value_INV_NO", kDetail, kField, "INV_NO", "", 65.4, 1, 35.2, 6, kSmall, kLeft},
            {"Heading_date", kColumnHeader, kText, "วันที่", "", 101.1, 1, 30, 6, kBold, kLeft},
            {"Value_date", kDetail, kRunTime, "", "", 101.1, 1, 30, 6, kSmall, kLeft},
            {"Heading_time", kColumnHeader, kText, "เวลา", "", 122.0, 1, 30, 6, kBold, kLeft},
            {"Value_time", kDetail, kRunTime, "", "", 122.0, 1, 30, 6, kSmall, kLeft},
        },
        AmountAndKind(135.3),
        kStatementFoot,
    }),
};

// All accounts without the two document numbers. The account number takes over their room: 0.5 +
// 64.4 ends at 64.9 and the date starts at 65.4. The time ends at 124.0, just before the amount at
// 124.5.
const TReportTable kStatementAll2 = {
    10,
    kStatementBands,
    Joined({
        kStatementHead,
        kStatementBox,
        TRows{
            {"Heading_CUST_NO", kColumnHeader, kText, "เลขบัญชี", "", 0.5, 1, 64.4, 6, kBold, kLeft},
            {"Value_CUST_NO", kDetail, kField, "CUST_NO", "", 0.5, 1, 64.4, 6, kSmall, kLeft},
            {"Heading_date", kColumnHeader, kText, "วันที่", "", 65.4, 1, 30, 6, kBold, kLeft},
            {"Value_date", kDetail, kRunTime, "", "", 65.4, 1, 30, 6, kSmall, kLeft},
            {"Heading_time", kColumnHeader, kText, "เวลา", "", 87.3, 1, 36.7, 6, kBold, kLeft},
            {"Value_time", kDetail, kRunTime, "", "", 87.3, 1, 36.7, 6, kSmall, kLeft},
        },
        AmountAndKind(124.5),
        kStatementFoot,
    }),
};

// One account, so its number stands in the page header instead of a column, and the sales document
// comes before the deposit or withdrawal number. The edges follow the widths: 0.8 + 36.5 gives
// 37.8 and 37.8 + 42.9 gives 81.2, each after a gap of 0.5.
const TReportTable kStatementAcc1 = {
    10,
    AccountBands(32.5),
    Joined({
        kStatementHead,
        kStatementAccount,
        kStatementBox,
        TRows{
            {"Heading_INV_NO", kColumnHeader, kText, "เลขใบสำคัญ", "", 0.8, 1, 36.5, 6, kBold, kLeft},
            {"Value_INV_NO", kDetail, kField, "INV_NO", "", 0.8, 1, 36.5, 6, kSmall, kLeft},
            {"Heading_AUTO", kColumnHeader, kText, "เลขที่ฝาก/ถอน", "", 37.8, 1, 42.9, 6, kBold, kLeft},
            {"Value_AUTO", kDetail, kField, "AUTO", "", 37.8, 1, 42.9, 6, kSmall, kLeft},
            {"Heading_date", kColumnHeader, kText, "วันที่", "", 81.2, 1, 30, 6, kBold, kLeft},
            {"Value_date", kDetail, kRunTime, "", "", 81.2, 1, 30, 6, kSmall, kLeft},
            {"Heading_time", kColumnHeader, kText, "เวลา", "", 103.2, 1, 30, 6, kBold, kLeft},
            {"Value_time", kDetail, kRunTime, "", "", 103.2, 1, 30, 6, kSmall, kLeft},
        },
        AmountAndKind(127.6),
        kStatementFoot,
    }),
};

// One account without the sales document; the deposit or withdrawal number widens to 58.8 in its
// place, and the date follows at 60.1. The amount stands at 124.5, as in the second statement of
// all accounts.
const TReportTable kStatementAcc2 = {
    10,
    AccountBands(31.0),
    Joined({
        kStatementHead,
        kStatementAccount,
        kStatementBox,
        TRows{
            {"Heading_AUTO", kColumnHeader, kText, "เลขที่ฝาก/ถอน", "", 0.8, 1, 58.8, 6, kBold, kLeft},
            {"Value_AUTO", kDetail, kField, "AUTO", "", 0.8, 1, 58.8, 6, kSmall, kLeft},
            {"Heading_date", kColumnHeader, kText, "วันที่", "", 60.1, 1, 30, 6, kBold, kLeft},
            {"Value_date", kDetail, kRunTime, "", "", 60.1, 1, 30, 6, kSmall, kLeft},
            {"Heading_time", kColumnHeader, kText, "เวลา", "", 82.0, 1, 42.0, 6, kBold, kLeft},
            {"Value_time", kDetail, kRunTime, "", "", 82.0, 1, 42.0, 6, kSmall, kLeft},
        },
        AmountAndKind(124.5),
        kStatementFoot,
    }),
};
// clang-format on

const std::pair<const char*, const TReportTable*> kTables[] = {
    {"TRep_Member", &kMemberRegister},
    {"TRep_Expire", &kExpiringMembers},
    {"TRep_Use", &kUseByMember},
    {"TRep_Accessory", &kUseByService},
    {"Trep_statement_all.Report1", &kStatementAll1},
    {"Trep_statement_all.Report2", &kStatementAll2},
    {"Trep_statement_acc.Report1", &kStatementAcc1},
    {"Trep_statement_acc.Report2", &kStatementAcc2},
};

}  // namespace

// Compares the whole name with its case, so "Trep_statement_all" alone finds nothing: a statement
// needs its ".Report1" or ".Report2" as well. The table returned is a constant of this file that
// lives as long as the program; the caller must not delete it.
const TReportTable* FindMemberReportTable(std::string_view name) {
  for (const auto& [window, table] : kTables)
    if (name == window) return table;
  // An unknown name is no error here, so the caller has to test the result before using it.
  return nullptr;
}

// Walks the array the lookup searches, so each name returned is sure to find its table, and a new
// entry there appears in both without further work. The order is that of the array.
std::vector<std::string> MemberReportTableNames() {
  std::vector<std::string> names;
  for (const auto& entry : kTables) names.emplace_back(entry.first);
  return names;
}

}  // namespace sdb::app
