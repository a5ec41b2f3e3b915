/*
 * Describes three printed lists as constant tables of bands and elements and finds them by name.
 * The two product lists share their bands, head and tail rows, and JoinRows sets each list's own
 * title and columns between them, while the reorder table has its own bands and writes out all its
 * rows. An element row names its band, its kind of content, a fixed text or a field, and then its
 * left, top, width and height inside the band. The shared rows must stay defined above the tables,
 * because the tables are built from them during initialization in the order written here.
 */
#include "app/masterdata/product_list_layouts.h"

namespace sdb::app {
namespace {

using enum TBandKind;
using enum TRowKind;
using enum TTextAlign;

constexpr const char* kHeading = "CordiaUPC 14 bold";
constexpr const char* kTitleFont = "CordiaUPC 18 bold";

// clang-format off
using TRows = std::vector<TElementRow>;

// What the list and its export share: the date, the column rules, the total and the page number.
const TRows kListHead = {
    {"Date", kPageHeader, kPrintDate, "", "", 144.4, 13, 50, 7, "", kRight},
    {"LineAbove", kColumnHeader, kHorLine, "", "", 0, 0.5, 195.9, 0.5, "", kLeft},
};
// The heights have to hold what the rows place in each band. In the column header the lower rule
// starts at 11.5 and is 0.5 high, so it ends at 12.0 inside 12.4. In the summary the lower rule
// ends at 9.8 + 0.5 = 10.3, exactly the band's height, so nothing can move down there without a
// taller band.
const std::vector<TReportBandRow> kListBands = {
    {kPageHeader, 23.3, false}, {kColumnHeader, 12.4, false}, {kDetail, 7.1, false},
    {kSummary, 10.3, false}, {kPageFooter, 10.6, false}};
// A change here moves the closing rules, the total and the page number in both lists. The total is
// placed to suit the stock column of the product list: its right edge is 112.2 + 25.9 = 138.1, and
// that of the stock values is 114.3 + 23.5 = 137.8.
const TRows kListTail = {
    {"LineBelow", kColumnHeader, kHorLine, "", "", 0, 11.5, 195.9, 0.5, "", kLeft},
    {"SummaryAbove", kSummary, kHorLine, "", "", 0, 0.5, 195.9, 0.5, "", kLeft},
    {"TotalCaption", kSummary, kText, "รวม", "", 96.6, 2, 14.8, 7, kHeading, kRight},
    {"Total", kSummary, kRunTime, "", "", 112.2, 2, 25.9, 7, "", kRight},
    {"SummaryBelow", kSummary, kHorLine, "", "", 0, 9.8, 195.9, 0.5, "", kLeft},
    {"FooterLine", kPageFooter, kHorLine, "", "", 1.1, 1, 172.2, 0.5, "", kLeft},
    {"PageCaption", kPageFooter, kText, "หน้า", "", 174.9, 2, 8, 6, "", kLeft},
    {"PageNumber", kPageFooter, kPageNumber, "", "", 182.8, 2, 12, 6, "", kLeft},
};

// The rules set the usable width: 195.9 plus a margin of 10 on both sides gives the 215.9 mm of a
// Letter page. A heading and its values are separate elements placed by hand, so moving a column
// means changing both rows. Neighbouring values must not overlap: the code ends at 13.8 + 25.1 =
// 38.9 before the name starts at 40.5, and the name ends at 40.5 + 72.2 = 112.7 before the stock
// starts at 114.3.
const TReportTable kProductList = {
    10,
    kListBands,
    JoinRows({
        {
            {"Title", kPageHeader, kText, "ทะเบียนสินค้า", "", 83.9, 2, 80, 9, kTitleFont, kLeft},
        },
        kListHead,
        {
            {"Heading_No", kColumnHeader, kText, "ที่", "", 6.1, 3, 8, 7, kHeading, kLeft},
            {"Heading_Code", kColumnHeader, kText, "รหัสสินค้า", "", 14.0, 3, 26, 7, kHeading, kLeft},
            {"Heading_Name", kColumnHeader, kText, "ชื่อสินค้า", "", 40.5, 3, 70, 7, kHeading, kLeft},
            {"Heading_Stock", kColumnHeader, kText, "จำนวนคงเหลือ", "", 116.4, 3, 30, 7, kHeading, kLeft},
            {"Heading_Unit", kColumnHeader, kText, "หน่วยนับ", "", 148.4, 3, 19.6, 7, kHeading, kCenter},
            {"Heading_Group", kColumnHeader, kText, "กลุ่ม", "", 174.5, 3, 20, 7, kHeading, kRight},
            {"LineNo", kDetail, kDetailNo, "", "", 1.9, 0.5, 11.1, 6, "", kCenter},
            {"Value_Code", kDetail, kField, "PRO_NO", "", 13.8, 0.5, 25.1, 6, "", kLeft},
            {"Value_Name", kDetail, kField, "PRO_NAME", "", 40.5, 0.5, 72.2, 6, "", kLeft},
            {"Value_Stock", kDetail, kRunTime, "", "", 114.3, 0.5, 23.5, 6, "", kRight},
            {"Value_Unit", kDetail, kField, "PRO_UNIT", "", 150.5, 0.5, 16.1, 6, "", kCenter},
            {"Value_Group", kDetail, kField, "PRO_GROUP", "", 174.1, 0.5, 20.1, 6, "", kRight},
        },
        kListTail,
    }),
};

// The export window's list: its columns placed apart, and the empty column "หลังจากเช่า-ยืม".
const TReportTable kExportList = {
    10,
    kListBands,
    JoinRows({
        {
            {"Title", kPageHeader, kText, "ทะเบียนหนังสือ", "", 84.4, 2, 80, 9, kTitleFont, kLeft},
        },
        kListHead,
        {
            {"Heading_No", kColumnHeader, kText, "ที่", "", 1.9, 3, 8, 7, kHeading, kLeft},
            {"Heading_Code", kColumnHeader, kText, "รหัส", "", 11.1, 3, 26, 7, kHeading, kLeft},
            {"Heading_Name", kColumnHeader, kText, "ชื่อ", "", 39.2, 3, 60, 7, kHeading, kLeft},
            {"Heading_Stock", kColumnHeader, kText, "จำนวนที่มี", "", 94.1, 3, 30, 7, kHeading, kRight},
            {"Heading_After", kColumnHeader, kText, "หลังจากเช่า-ยืม", "", 125.9, 3, 30, 7, kHeading, kRight},
            {"Heading_Unit", kColumnHeader, kText, "หน่วยนับ", "", 161.4, 3, 15.1, 7, kHeading, kCenter},
            {"Heading_Group", kColumnHeader, kText, "กลุ่ม", "", 174.5, 3, 20, 7, kHeading, kRight},
            {"LineNo", kDetail, kDetailNo, "", "", 1.1, 0.5, 9.5, 6, "", kCenter},
            {"Value_Code", kDetail, kField, "PRO_NO", "", 10.8, 0.5, 25.9, 6, "", kLeft},
            {"Value_Name", kDetail, kField, "PRO_NAME", "", 37.0, 0.5, 66.1, 6, "", kLeft},
            {"Value_Stock", kDetail, kRunTime, "", "", 105.0, 0.5, 19.8, 6, "", kRight},
            {"Value_After", kDetail, kText, "", "", 136.3, 0.5, 19.8, 6, "", kRight},
            {"Value_Unit", kDetail, kField, "PRO_UNIT", "", 160.9, 0.5, 16.1, 6, "", kCenter},
            {"Value_Group", kDetail, kField, "PRO_GROUP", "", 179.9, 0.5, 14.3, 6, "", kRight},
        },
        kListTail,
    }),
};

// The products whose stock on hand fell below their reorder point.
const TReportTable kReorder = {
    10,
    {{kPageHeader, 15.3, false}, {kColumnHeader, 11.1, false}, {kDetail, 7.4, false},
     {kPageFooter, 10.6, false}},
    {
        {"Title", kPageHeader, kText, "รายงานสินค้าถึงจุดสั่งซื้อ", "", 76.2, 2, 100, 9, kTitleFont, kLeft},
        {"LineAbove", kColumnHeader, kHorLine, "", "", 0, 0.5, 195.9, 0.5, "", kLeft},
        {"Heading_Code", kColumnHeader, kText, "รหัสสินค้า", "", 3.2, 2.5, 40, 7, kHeading, kLeft},
        {"Heading_Name", kColumnHeader, kText, "ชื่อสินค้า", "", 46.3, 2.5, 70, 7, kHeading, kLeft},
        {"Heading_Rorder", kColumnHeader, kText, "จำนวนต่ำสุด", "", 132.2, 2.5, 30, 7, kHeading, kRight},
        {"Heading_Stock", kColumnHeader, kText, "จำนวนที่มี", "", 162.1, 2.5, 30, 7, kHeading, kRight},
        {"LineBelow", kColumnHeader, kHorLine, "", "", 0, 10.5, 195.9, 0.5, "", kLeft},
        {"Value_Code", kDetail, kField, "PRO_NO", "", 3.2, 0.5, 42, 6, "", kLeft},
        {"Value_Name", kDetail, kField, "PRO_NAME", "", 46.0, 0.5, 80, 6, "", kLeft},
        {"Value_Rorder", kDetail, kRunTime, "", "", 132.2, 0.5, 30, 6, "", kRight},
        {"Value_Stock", kDetail, kRunTime, "", "", 161.8, 0.5, 30, 6, "", kRight},
    },
};
// clang-format on

const TNamedReportTable kTables[] = {
    {"Tfind_product_code", &kProductList},
    {"Texport_product", &kExportList},
    {"TPoint", &kReorder},
};

}  // namespace

// The table returned is a constant that lives as long as the program, so the caller keeps the
// pointer freely and does not delete it.
const TReportTable* FindProductListTable(std::string_view name) {
  return FindNamedTable(kTables, name);
}

// Reads the same array as the lookup, so a table added to kTables becomes both listed and
// findable.
std::vector<std::string> ProductListTableNames() { return NamedTableNames(kTables); }

}  // namespace sdb::app
