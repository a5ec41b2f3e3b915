/*
 * Holds the printed forms for members as data: the member lists, the use of services, account
 * statements, deposit and withdrawal slips, and cards. A table lists its bands with their heights
 * and then its rows, giving for each element the band, kind, text or key, position, size, font and
 * alignment. Tables that share parts splice common rows with JoinRows, and two functions produce
 * rows at positions passed in. The shared vectors must stay above the tables that use them, since
 * they are initialised in order of definition. Callers reach a table by name through `kTables`.
 */
#include "app/members/member_layouts.h"

namespace sdb::app {
namespace {

using enum TBandKind;
using enum TRowKind;
using enum TTextAlign;

// The number mask of the AMOUNT column, used once in AmountAndKind and so shared by the four
// statements. The total under the column is a run-time text without a mask, so whatever code fills
// in the total has to format it to match.
constexpr const char* kAmount = "##,###,##0.00";
// The font of the statements' column headings and of the total line. It is larger than the font of
// the values, so a column's width has to be checked against its heading as well as its data.
constexpr const char* kBold = "CordiaUPC 14 bold";
// The font of the statements' values and of their print stamp. The roll slips write the same font
// name out in their own rows, so a change here does not reach them.
constexpr const char* kSmall = "CordiaUPC 12";

// clang-format off
using TRows = std::vector<TElementRow>;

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
const std::vector<TReportBandRow> kUseBands = {
    {kPageHeader, 26.2, false}, {kDetail, 8.2, false}, {kPageFooter, 10.6, false}};
// The two rules frame the column headings, which both tables place at 16.5 with a height of 6.
// They therefore run from 16.5 to 22.5, between the rules at 14 and 24. The second rule ends at
// 24.5 in a band 26.2 high, so moving the headings down means moving this rule and raising the
// band in `kUseBands` too.
const TRows kUseHead = {
    {"Title", kPageHeader, kText, "รายงานสมาชิกกับการใช้อุปกรณ์ / บริการ", "", 0, 2, 195.9, 9, "CordiaUPC 16 bold", kCenter},
    {"HeadLine1", kPageHeader, kHorLine, "", "", 0, 14, 195.9, 0.5, "", kLeft},
    {"HeadLine2", kPageHeader, kHorLine, "", "", 0, 24, 195.9, 0.5, "", kLeft},
};
// The rule sits near the top of the footer and the date below it, from 3 to 9 in a band 10.6 high.
// The date's box ends at 155.9 + 40 = 195.9, flush with the right end of the rule.
const TRows kUseFoot = {
    {"FootLine", kPageFooter, kHorLine, "", "", 0, 1, 195.9, 0.5, "", kLeft},
    {"PrintDate", kPageFooter, kPrintDate, "", "", 155.9, 3, 40, 6, "", kRight},
};
// A column is a pair of rows, the heading in the page header and the value in the detail, with the
// same left edge, width and alignment; change both together. The next column starts 0.5 after the
// last one ends: 0 + 30 gives 30.5, 30.5 + 25 gives 56, 56 + 30 gives 86.5, 86.5 + 70 gives 157,
// and 157 + 18 gives 175.5. The last column ends at 195.5, inside the 195.9 of the rules, so
// widening one column means narrowing another.
const TReportTable kUseByMember = {
    10,
    kUseBands,
    JoinRows({
        kUseHead,
        {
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
        },
        kUseFoot,
    }),
};

// The same six fields as the table by member, with the service moved to the front and the member's
// code to fourth place. The first four widths still add up to 155 (70 + 25 + 30 + 30), so quantity
// and unit keep their places at 157 and 175.5. The table fixes only the order of the columns;
// nothing in it sorts or groups the records, so that order has to come from the data printed.
const TReportTable kUseByService = {
    10,
    kUseBands,
    JoinRows({
        kUseHead,
        {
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
        },
        kUseFoot,
    }),
};

// The statements: the movements of every account, or of one account under its number and
// name.  A left-aligned column spans up to the next one, so a heading wider than its values
// ("เลขใบสำคัญจำหน่าย") prints whole; the amount and the kind stand right-aligned.
const TRows kStatementHead = {
    {"Title", kPageHeader, kText, "รายการเดินบัญชี ( STATEMENT )", "", 0, 0, 195.9, 9, "CordiaUPC 18 underlined", kCenter},
    {"PeriodLine", kPageHeader, kRunTime, "period", "", 0, 10, 195.9, 7, "", kCenter},
    {"Printed", kPageHeader, kPrintDateTime, "", "", 145.9, 10, 50, 6, kSmall, kRight},
};
// This line takes the page header from 18 down to 25, which is more than the 24 of
// `kStatementBands`. A table that includes it must therefore take its bands from AccountBands. The
// number and the name are filled through the keys "account_no" and "account_name". The boxes
// follow each other with a gap of 1: the caption ends at 20, the number runs from 21 to 61 and the
// name starts at 62.
const TRows kStatementAccount = {
    {"AccountCaption", kPageHeader, kText, "เลขบัญชี", "", 0, 18, 20, 7, "", kLeft},
    {"AccountNo", kPageHeader, kRunTime, "account_no", "", 21, 18, 40, 7, "", kLeft},
    {"AccountName", kPageHeader, kRunTime, "account_name", "", 62, 18, 120, 7, "", kLeft},
};
const TRows kStatementBox = {
    {"HeadingBox", kColumnHeader, kRectangle, "", "", 0, 0, 195.9, 8, "", kLeft},
};
// The caption's box ends at 95.9 + 40 = 135.9, exactly where the total's box begins, and the total
// runs on to 195.9. The total arrives through the key "total"; the table itself adds nothing up.
// The page number has a band of its own below, with its box ending at the same right edge.
const TRows kStatementFoot = {
    {"TotalCaption", kSummary, kText, "จำนวนเงินคงเหลือ", "", 95.9, 1, 40, 7, kBold, kLeft},
    {"Total", kSummary, kRunTime, "total", "", 135.9, 1, 60, 7, kBold, kRight},
    {"PageNumber", kPageFooter, kPageNumber, "หน้า ", "", 165.9, 1, 30, 6, "", kRight},
};

// The amount right-aligned to `left` + 30, then the kind.
TRows AmountAndKind(double left) {
  // `left` moves the amount alone; the kind stays at 164.4 to 194.4 in each statement. With 124.5
  // the amount ends at 154.5, well clear of the kind. With 135.3 it ends at 165.3, so the two
  // boxes overlap by 0.9, and they stay apart because the kind is short and set to the right of
  // its box. Value_kind has no key or field name, so the code that prints the statement must set
  // its text by element name for each record.
  return {
      {"Heading_AMOUNT", kColumnHeader, kText, "จำนวนเงิน", "", left, 1, 30, 6, kBold, kRight},
      {"Value_AMOUNT", kDetail, kField, "AMOUNT", kAmount, left, 1, 30, 6, kSmall, kRight},
      {"Heading_kind", kColumnHeader, kText, "ประเภท", "", 164.4, 1, 30, 6, kBold, kRight},
      {"Value_kind", kDetail, kRunTime, "", "", 164.4, 1, 30, 6, kSmall, kRight},
  };
}


// The page header has to stay first, because AccountBands changes the height of the first entry by
// its index. At 24 it clears the period line, which ends at 17. The detail's 7.7 holds the value
// rows, which run from 1 to 7, so a taller value font needs a higher band here.
const std::vector<TReportBandRow> kStatementBands = {
    {kPageHeader, 24, false}, {kColumnHeader, 9, false}, {kDetail, 7.7, false},
    {kSummary, 9, false}, {kPageFooter, 8, false}};

// The header of one account's statement is taller by its number and name.
std::vector<TReportBandRow> AccountBands(double header) {
  // A copy, so that the taller header of one account's statement does not spread to the statements
  // of all accounts. The height passed in must exceed 25, where the account line ends: 32.5 leaves
  // 7.5 below it and 31.0 leaves 6.
  std::vector<TReportBandRow> bands = kStatementBands;
  // Index 0 is the page header by its place in `kStatementBands`; reordering that list would
  // stretch another band instead.
  bands[0].height = header;
  return bands;
}

// All accounts, with both the entry number and the invoice number. The first three columns fill
// the space up to the next one less 0.5: 0.5 + 31.5 gives 32.5, 32.5 + 32.4 gives 65.4, and 65.4 +
// 35.2 gives 101.1. Date and time have boxes of 30 that reach over their neighbours, so the
// distance between left edges is what counts: the date has 20.9 before the time starts at 122.0.
// The time in turn has 13.3 before the amount's box at 135.3, whose text stands at its right end.
const TReportTable kStatementAll1 = {
    10,
    kStatementBands,
    JoinRows({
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

// All accounts without the entry and invoice numbers. The account column takes over the room of
// the entry number: 31.5 + 0.5 + 32.4 = 64.4, so it ends at 64.9 and the date starts at 65.4. The
// date has 21.9 before the time at 87.3, and the time's box ends at 124.0, just before the amount
// at 124.5. The amount then ends at 154.5, leaving 9.9 to the kind's box.
const TReportTable kStatementAll2 = {
    10,
    kStatementBands,
    JoinRows({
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

// One account, so its number stands in the page header and not in a column. The invoice number
// comes first here and the entry number second, the reverse of the statement for all accounts. The
// columns run 0.8 + 36.5 to 37.8, then 37.8 + 42.9 to 81.2. The date has 22.0 before the time at
// 103.2, the time has 24.4 before the amount at 127.6, and the amount ends at 157.6, which leaves
// 6.8 to the kind.
const TReportTable kStatementAcc1 = {
    10,
    AccountBands(32.5),
    JoinRows({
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

// One account without the invoice number, which leaves the entry number as the first column, from
// 0.8 to 59.6. The date follows at 60.1 and has 21.9 before the time at 82.0. The time's box ends
// at 124.0, so the amount takes the same 124.5 as the second statement for all accounts, and the
// two line up from there to the right edge.
const TReportTable kStatementAcc2 = {
    10,
    AccountBands(31.0),
    JoinRows({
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

// The deposit and withdrawal slips: the preparation fills the slip's own texts (number, date,
// time, account, amounts) and replaces the title, the amount caption and the signer by kind.
// The half-letter slip: the business's name, address, contacts and taxpayer number beside the
// logo, the slip's number, date and time at the right, the signatures in the page footer.
const TReportTable kBill55 = {
    5.08,
    {{kTitle, 95.2, false}, {kPageFooter, 32.8, false}},
    {
        {"Title", kTitle, kText, "ใบฝาก", "", 6.1, 1.1, 194.2, 6, "EucrosiaUPC 16 bold", kCenter},
        {"Logo", kTitle, kImage, "", "", 3.2, 13.5, 11.6, 11.6, "", kLeft},
        {"CompanyName", kTitle, kRunTime, "company", "", 16.7, 11.4, 142.6, 6, "EucrosiaUPC 14 bold", kLeft},
        {"CompanyAddress", kTitle, kRunTime, "company_address", "", 16.7, 16.9, 142.9, 6, "EucrosiaUPC 12", kLeft},
        {"ContactLine", kTitle, kRunTime, "contact_line", "", 16.7, 21.7, 142.9, 6, "EucrosiaUPC 12", kLeft},
        {"TaxNo", kTitle, kRunTime, "tax_no", "", 2.9, 26.2, 110.1, 6, "EucrosiaUPC 12", kLeft},
        {"NoCaption", kTitle, kText, "เลขที่", "", 151.1, 11.1, 10, 6, "EucrosiaUPC 14 bold", kRight},
        {"SlipNo", kTitle, kRunTime, "", "", 171.4, 10.8, 30.2, 6, "CordiaUPC 14", kRight},
        {"DateCaption", kTitle, kText, "วันที่", "", 152.2, 18.3, 10, 6, "EucrosiaUPC 14 bold", kRight},
        {"Date", kTitle, kRunTime, "", "", 172.8, 18.3, 28.8, 6, "EucrosiaUPC 14", kRight},
        {"TimeCaption", kTitle, kText, "เวลา", "", 152.2, 25.1, 10, 6, "EucrosiaUPC 14 bold", kRight},
        {"Time", kTitle, kRunTime, "", "", 172.8, 25.1, 28.8, 6, "EucrosiaUPC 14", kRight},
        {"Rule1", kTitle, kHorLine, "", "", 1.9, 40.2, 201.9, 0.5, "", kLeft},
        {"AccountCaption", kTitle, kText, "เลขบัญชี", "", 2.6, 43.9, 14, 6, "EucrosiaUPC 14 bold", kLeft},
        {"AccountNo", kTitle, kRunTime, "", "", 17.5, 43.9, 38.6, 6, "EucrosiaUPC 14", kLeft},
        {"NameCaption", kTitle, kText, "ชื่อบัญชี", "", 57.7, 43.9, 13, 6, "EucrosiaUPC 14 bold", kLeft},
        {"AccountName", kTitle, kRunTime, "", "", 71.4, 43.9, 109.5, 6, "EucrosiaUPC 14", kLeft},
        {"Rule2", kTitle, kHorLine, "", "", 1.9, 51.6, 201.9, 0.5, "", kLeft},
        {"BalanceCaption", kTitle, kText, "จำนวนเงินคงเหลือ", "", 6.9, 59.5, 30, 6, "EucrosiaUPC 14", kLeft},
        {"Balance", kTitle, kRunTime, "", "", 37.0, 59.8, 36.0, 6, "EucrosiaUPC 14", kLeft},
        {"AmountCaption", kTitle, kText, "จำนวนเงิน", "", 122.0, 59.0, 28.3, 6, "EucrosiaUPC 16 bold", kLeft},
        {"Amount", kTitle, kRunTime, "", "", 151.9, 57.9, 47.1, 9, "CordiaUPC 20 bold", kRight},
        {"Rule3", kTitle, kHorLine, "", "", 2.4, 72.0, 201.6, 0.5, "", kLeft},
        {"AmountWords", kTitle, kRunTime, "", "", 5.0, 74.6, 193.1, 6, "EucrosiaUPC 14 italic", kCenter},
        {"Rule4", kTitle, kHorLine, "", "", 2.4, 83.6, 201.6, 0.5, "", kLeft},
        {"Signer", kPageFooter, kText, "ผู้ฝากเงิน", "", 41.0, 21.7, 17, 6, "EucrosiaUPC 14 bold", kLeft},
        {"SignerLine", kPageFooter, kHorLine, "", "", 58.7, 23.8, 33.3, 0.5, "", kLeft},
        {"Clerk", kPageFooter, kText, "เจ้าหน้าที่", "", 128.3, 21.4, 17, 6, "EucrosiaUPC 14 bold", kLeft},
        {"ClerkLine", kPageFooter, kHorLine, "", "", 146.3, 23.5, 33.3, 0.5, "", kLeft},
    },
};

// The 3-inch roll (55 mm printed).
const TReportTable kBill3 = {
    5.08,
    {{kTitle, 127.8, false}},
    {
        {"Title", kTitle, kText, "ใบฝาก", "", 0, 1.1, 55, 6, "EucrosiaUPC 14 bold", kCenter},
        {"Logo", kTitle, kImage, "", "", 0.8, 8.5, 15.1, 15.1, "", kLeft},
        {"SlipNo", kTitle, kRunTime, "", "", 18.0, 16.7, 37.0, 6, "CordiaUPC 14", kRight},
        {"DateCaption", kTitle, kText, "วันที่", "", 1.1, 26.7, 6, 6, "EucrosiaUPC 10 bold", kLeft},
        {"Date", kTitle, kRunTime, "", "", 7.9, 26.7, 24, 6, "EucrosiaUPC 10", kLeft},
        {"TimeCaption", kTitle, kText, "เวลา", "", 34.7, 26.7, 6, 6, "EucrosiaUPC 10 bold", kLeft},
        {"Time", kTitle, kRunTime, "", "", 41.5, 26.7, 14, 6, "EucrosiaUPC 10", kLeft},
        {"CompanyName", kTitle, kRunTime, "company", "", 0.8, 35.2, 54.0, 6, "EucrosiaUPC 12 bold", kLeft},
        {"AccountCaption", kTitle, kText, "เลขบัญชี", "", 0.8, 44.5, 55, 6, "EucrosiaUPC 10 bold", kLeft},
        {"AccountNo", kTitle, kRunTime, "", "", 0.8, 49.7, 55, 6, "CordiaUPC 12", kLeft},
        {"NameCaption", kTitle, kText, "ชื่อบัญชี", "", 0.8, 56.4, 55, 6, "EucrosiaUPC 10 bold", kLeft},
        {"AccountName", kTitle, kRunTime, "", "", 0.8, 61.6, 55, 6, "CordiaUPC 12", kLeft},
        {"AmountCaption", kTitle, kText, "จำนวนเงิน", "", 2.9, 73.0, 22, 6, "EucrosiaUPC 12 bold", kLeft},
        {"Amount", kTitle, kRunTime, "", "", 25.7, 72.0, 26.2, 6, "CordiaUPC 16 bold", kRight},
        {"AmountWords", kTitle, kRunTime, "", "", 1.3, 80.2, 52.7, 6, "CordiaUPC 11", kCenter},
        {"BalanceCaption", kTitle, kText, "จำนวนเงินคงเหลือ", "", 3.7, 92.3, 22, 6, "EucrosiaUPC 11", kLeft},
        {"Balance", kTitle, kRunTime, "", "", 26.5, 92.3, 23.3, 6, "EucrosiaUPC 11", kRight},
        {"Signer", kTitle, kText, "ผู้ฝากเงิน", "", 4.8, 103.2, 16, 6, "EucrosiaUPC 10 bold", kLeft},
        {"SignerLine", kTitle, kHorLine, "", "", 20.4, 104.5, 31.2, 0.5, "", kLeft},
        {"Clerk", kTitle, kText, "เจ้าหน้าที่", "", 4.5, 116.4, 16, 6, "EucrosiaUPC 10 bold", kLeft},
        {"ClerkLine", kTitle, kHorLine, "", "", 20.4, 117.5, 31.2, 0.5, "", kLeft},
        {"Rule1", kTitle, kHorLine, "", "", 0.8, 42.1, 54.2, 0.5, "", kLeft},
        {"Rule2", kTitle, kHorLine, "", "", 0.8, 67.2, 54.2, 0.5, "", kLeft},
        {"Rule3", kTitle, kHorLine, "", "", 0.8, 89.7, 54.2, 0.5, "", kLeft},
    },
};

// The 2.5-inch roll (48 mm printed).
const TReportTable kBill25 = {
    5.08,
    {{kTitle, 127.8, false}},
    {
        {"Title", kTitle, kText, "ใบฝาก", "", 0, 1.1, 48, 6, "EucrosiaUPC 14 bold", kCenter},
        {"Logo", kTitle, kImage, "", "", 0.8, 6.9, 13.2, 13.2, "", kLeft},
        {"SlipNo", kTitle, kRunTime, "", "", 15.3, 15.1, 32.3, 6, "CordiaUPC 14", kRight},
        {"DateCaption", kTitle, kText, "วันที่", "", 1.1, 22.2, 6, 6, "EucrosiaUPC 10 bold", kLeft},
        {"Date", kTitle, kRunTime, "", "", 7.9, 22.2, 24, 6, "EucrosiaUPC 10", kLeft},
        {"TimeCaption", kTitle, kText, "เวลา", "", 27.0, 22.2, 6, 6, "EucrosiaUPC 10 bold", kLeft},
        {"Time", kTitle, kRunTime, "", "", 33.9, 22.2, 14, 6, "EucrosiaUPC 10", kLeft},
        {"CompanyName", kTitle, kRunTime, "company", "", 0.8, 31.0, 46.6, 6, "EucrosiaUPC 12 bold", kLeft},
        {"AccountCaption", kTitle, kText, "เลขบัญชี", "", 0.8, 41.0, 48, 6, "EucrosiaUPC 10 bold", kLeft},
        {"AccountNo", kTitle, kRunTime, "", "", 0.8, 46.3, 48, 6, "CordiaUPC 12", kLeft},
        {"NameCaption", kTitle, kText, "ชื่อบัญชี", "", 0.8, 52.9, 48, 6, "EucrosiaUPC 10 bold", kLeft},
        {"AccountName", kTitle, kRunTime, "", "", 0.8, 58.2, 48, 6, "CordiaUPC 12", kLeft},
        {"AmountCaption", kTitle, kText, "จำนวนเงิน", "", 1.1, 69.6, 22, 6, "EucrosiaUPC 12 bold", kLeft},
        {"Amount", kTitle, kRunTime, "", "", 24.6, 68.8, 23.0, 6, "CordiaUPC 16 bold", kRight},
        {"AmountWords", kTitle, kRunTime, "", "", 1.3, 76.7, 46.6, 6, "CordiaUPC 11", kCenter},
        {"BalanceCaption", kTitle, kText, "จำนวนเงินคงเหลือ", "", 1.1, 88.4, 22, 6, "EucrosiaUPC 11", kLeft},
        {"Balance", kTitle, kRunTime, "", "", 23.8, 88.4, 23.3, 6, "EucrosiaUPC 11", kRight},
        {"Signer", kTitle, kText, "ผู้ฝากเงิน", "", 16.9, 104.5, 16, 6, "EucrosiaUPC 10 bold", kLeft},
        {"SignerLine", kTitle, kHorLine, "", "", 7.7, 99.5, 34.1, 0.5, "", kLeft},
        {"Clerk", kTitle, kText, "เจ้าหน้าที่", "", 16.7, 119.1, 16, 6, "EucrosiaUPC 10 bold", kLeft},
        {"ClerkLine", kTitle, kHorLine, "", "", 7.4, 115.4, 34.1, 0.5, "", kLeft},
        {"Rule1", kTitle, kHorLine, "", "", 0.8, 38.6, 47.4, 0.5, "", kLeft},
        {"Rule2", kTitle, kHorLine, "", "", 0.8, 63.5, 47.4, 0.5, "", kLeft},
        {"Rule3", kTitle, kHorLine, "", "", 0.8, 86.3, 47.4, 0.5, "", kLeft},
    },
};
// The member cards (layouts 1 to 3): two outlined panels side by side, the member's and the
// club's; the card fills the texts, the photo and the barcodes.  Every card frames its panels,
// dates its membership and leaves two signature lines, placed per layout.
TRows CardFrame(double dates_top, double begin_left, double end_left, double lines_top,
                double line1_left, double line2_left, double under_top, double under1_left,
                double under2_left) {
  // The panels are fixed and touch: 10.1 + 79.9 = 90.0, where the right one starts, and both end
  // at 60.3 down the band. The arguments place only what differs, and nine doubles in a row can be
  // swapped without an error, so check them against the parameter list. In layout 1 the first line
  // runs from 97.9 to 119.3 and its caption from 101.3 to 116.9, so their centres, 108.6 and
  // 109.1, nearly meet. The dates have width 0, which MakeMemberCard turns into automatic width.
  return {
      {"ShapeLeft", kDetail, kRectangle, "", "", 10.1, 10.3, 79.9, 50.0, "", kLeft},
      {"ShapeRight", kDetail, kRectangle, "", "", 90.0, 10.3, 79.9, 50.0, "", kLeft},
      {"BeginDate", kDetail, kRunTime, "begin_date", "", begin_left, dates_top, 0, 6.3, "EucrosiaUPC 12", kLeft},
      {"EndDate", kDetail, kRunTime, "end_date", "", end_left, dates_top, 0, 6.3, "EucrosiaUPC 12", kLeft},
      {"Line1", kDetail, kHorLine, "", "", line1_left, lines_top, 21.4, 0, "", kLeft},
      {"Line2", kDetail, kHorLine, "", "", line2_left, lines_top, 21.4, 0, "", kLeft},
      {"Approver", kDetail, kText, "ผู้อนุมัติ", "", under1_left, under_top, 15.6, 4.5, "EucrosiaUPC 10 bold", kCenter},
      {"Holder", kDetail, kText, "เจ้าของบัตร", "", under2_left, under_top, 15.6, 4.5, "EucrosiaUPC 10 bold", kCenter},
  };
}

// Layout 1: the photo on the member's panel, the barcode on the club's.
const TReportTable kCard1 = {
    10,
    {{kDetail, 68.5, false}},
    JoinRows({
        TRows{
            {"LeftTitle", kDetail, kRunTime, "of_name", "", 12.4, 11.9, 74.9, 5.8, "EucrosiaUPC 12 bold", kCenter},
            {"TypeCaption", kDetail, kLabel, "ประเภทสมาชิก", "", 14.3, 24.6, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"TypeName", kDetail, kRunTime, "type_name", "", 14.6, 30.7, 45.8, 6.3, "EucrosiaUPC 14", kLeft},
            {"CodeCaption", kDetail, kLabel, "รหัสสมาชิก", "", 14.3, 42.9, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"CustNo", kDetail, kRunTime, "cust_no", "", 31.2, 43.4, 0, 6.3, "EucrosiaUPC 12", kLeft},
            {"NameCaption", kDetail, kLabel, "ชื่อสมาชิก", "", 14.0, 50.3, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"CustName", kDetail, kRunTime, "cust_name", "", 28.6, 51.1, 59.3, 6.3, "EucrosiaUPC 12", kLeft},
            {"Photo", kDetail, kImage, "", "", 61.9, 23.8, 21.7, 24.9, "", kLeft},
            {"RightTitle", kDetail, kRunTime, "of_name", "", 92.9, 12.4, 74.9, 6.3, "EucrosiaUPC 12 bold", kCenter},
            {"Barcode", kDetail, kBarcode, "", "", 93.9, 24.1, 72.2, 9.0, "", kLeft},
        },
        CardFrame(36.8, 94.2, 138.6, 46.0, 97.9, 141.3, 48.7, 101.3, 144.7),
        TRows{
            {"Notice", kDetail, kText, "โปรดนำบัตรนี้มาแสดงทุกครั้งที่ใช้บริการ", "", 93.4, 55.3, 73.8, 4.5, "EucrosiaUPC 10 bold", kCenter},
        },
    }),
};

// Layout 2: the barcode on the member's panel, the club's address on its own.
const TReportTable kCard2 = {
    10,
    {{kDetail, 68.5, false}},
    JoinRows({
        TRows{
            {"LeftTitle", kDetail, kRunTime, "of_name", "", 12.7, 12.4, 74.9, 6.3, "EucrosiaUPC 12 bold", kCenter},
            {"Barcode", kDetail, kBarcode, "", "", 13.8, 20.1, 72.2, 9.0, "", kLeft},
            {"CodeCaption", kDetail, kLabel, "เลขที่บัญชี", "", 16.7, 31.0, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"CustNo", kDetail, kRunTime, "cust_no", "", 16.7, 36.8, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"TypeCaption", kDetail, kLabel, "ประเภทสมาชิก", "", 53.4, 31.0, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"TypeName", kDetail, kRunTime, "type_name", "", 53.4, 36.8, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"NameCaption", kDetail, kLabel, "ชื่อบัญชี", "", 16.7, 45.8, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"CustName", kDetail, kRunTime, "cust_name", "", 16.7, 51.6, 71.4, 6.3, "EucrosiaUPC 14", kLeft},
            {"RightTitle", kDetail, kRunTime, "of_name", "", 92.9, 12.4, 74.9, 6.3, "EucrosiaUPC 12 bold", kCenter},
            {"OfAdd1", kDetail, kRunTime, "of_add1", "", 92.9, 18.5, 75, 5.0, "EucrosiaUPC 12", kCenter},
            {"OfAdd2", kDetail, kRunTime, "of_add2", "", 92.6, 23.5, 75, 5.0, "EucrosiaUPC 12", kCenter},
            {"OfAdd4", kDetail, kRunTime, "of_add4", "", 92.6, 28.8, 75, 5.0, "EucrosiaUPC 11", kCenter},
        },
        CardFrame(38.1, 93.4, 137.8, 46.3, 96.8, 140.2, 48.9, 100.3, 143.7),
        TRows{
            {"Notice", kDetail, kText, "โปรดนำบัตรนี้มาแสดงทุกครั้งที่ใช้บริการ", "", 91.3, 55.0, 77.3, 4.5, "EucrosiaUPC 10 bold", kCenter},
        },
    }),
};

// Layout 3: the photo and a barcode on each panel, no notice.
const TReportTable kCard3 = {
    10,
    {{kDetail, 70.6, false}},
    JoinRows({
        TRows{
            {"LeftTitle", kDetail, kRunTime, "of_name", "", 12.4, 11.9, 74.9, 6.3, "EucrosiaUPC 12 bold", kCenter},
            {"CodeCaption", kDetail, kLabel, "เลขที่บัญชี", "", 13.0, 22.8, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"TypeCaption", kDetail, kLabel, "ประเภทสมาชิก", "", 33.3, 22.8, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"CustNo", kDetail, kRunTime, "cust_no", "", 13.0, 28.8, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"TypeName", kDetail, kRunTime, "type_name", "", 33.3, 28.6, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"NameCaption", kDetail, kLabel, "ชื่อบัญชี", "", 13.0, 37.3, 0, 6.3, "EucrosiaUPC 14", kLeft},
            {"CustName", kDetail, kRunTime, "cust_name", "", 13.0, 43.1, 75.1, 6.3, "EucrosiaUPC 14", kLeft},
            {"Barcode", kDetail, kBarcode, "", "", 13.0, 51.3, 74.6, 6.9, "", kLeft},
            {"Photo", kDetail, kImage, "", "", 63.2, 19.3, 20.6, 23.5, "", kLeft},
            {"RightTitle", kDetail, kRunTime, "of_name", "", 92.9, 11.9, 74.9, 6.3, "EucrosiaUPC 12 bold", kCenter},
            {"OfAdd1", kDetail, kRunTime, "of_add1", "", 92.9, 17.7, 75, 5.0, "EucrosiaUPC 11", kCenter},
            {"OfAdd2", kDetail, kRunTime, "of_add2", "", 92.6, 23.3, 75, 5.0, "EucrosiaUPC 11", kCenter},
            {"OfAdd4", kDetail, kRunTime, "of_add4", "", 92.6, 28.8, 75, 5.0, "EucrosiaUPC 11", kCenter},
            {"Barcode2", kDetail, kBarcode, "", "", 93.7, 34.7, 72.2, 7.4, "", kLeft},
        },
        CardFrame(43.7, 93.9, 138.4, 51.9, 97.6, 140.8, 54.5, 100.8, 143.9),
    }),
};

// clang-format on

const TNamedReportTable kTables[] = {
    {"TRep_Member", &kMemberRegister},
    {"TRep_Expire", &kExpiringMembers},
    {"TRep_Use", &kUseByMember},
    {"TRep_Accessory", &kUseByService},
    {"Trep_statement_all.Report1", &kStatementAll1},
    {"Trep_statement_all.Report2", &kStatementAll2},
    {"Trep_statement_acc.Report1", &kStatementAcc1},
    {"Trep_statement_acc.Report2", &kStatementAcc2},
    {"TPrn_Bill55", &kBill55},
    {"tPrn_Bill3", &kBill3},
    {"tPrn_Bill25", &kBill25},
    {"MemberCard1", &kCard1},
    {"MemberCard2", &kCard2},
    {"MemberCard3", &kCard3},
};

}  // namespace

// A table is reachable only through its entry in `kTables`, so a new form needs one there as well
// as its definition. Keep the names as they are spelled, the lower-case "tPrn_" of the two roll
// slips included, because callers pass them as text. The three card names must go on matching what
// MakeMemberCard builds from "MemberCard" and the layout number. The tables have static storage:
// the pointer stays valid while the program runs, and the caller must not delete it.
const TReportTable* FindMemberTable(std::string_view name) { return FindNamedTable(kTables, name); }

// Reads the same `kTables` as FindMemberTable, so a form added there appears in both without a
// second list to maintain. The strings belong to the caller.
std::vector<std::string> MemberTableNames() { return NamedTableNames(kTables); }

}  // namespace sdb::app
