/*
 * Builds the whole export as one string, so the caller can write it in a single step. One column
 * table drives the product lines, while the heading is a separate literal that has to keep the
 * same order.
 */
#include "app/masterdata/export_product_csv.h"

#include "app/masterdata/find_product_model.h"
#include "app/platform/csv_file.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {
// There is no end marker, so a reader of ProductExportColumns() must stop after 14 names.
const char* const kColumns[] = {"PRO_NO",    "PRO_NAME",   "PRO_UNIT",   "PRO_GROUP", "TAX_RATE",
                                "CUT_STOCK", "PRO_BPRICE", "PRO_SPRICE", "PRO_SP2",   "PRO_SP3",
                                "PRO_SP4",   "PRO_SP5",    "PRO_RORDER", "WARN_TERM"};
constexpr const char* kCrLf = "\r\n";
}  // namespace

const char* const* ProductExportColumns() { return kColumns; }

std::string ProductCsvText(TProductListModel& rows) {
  std::string text;
  text += ToCp874(QStringLiteral("ข้อมูลสินค้า")) + kCrLf;
  text += kCrLf;
  text += ToCp874(QStringLiteral(
              "รหัส , ชื่อ , หน่วยนับ , กลุ่ม , อัตราภาษี , การตัด Stock , ราคาซื้อ , ราคาขาย(1) , "
              "ราคาขาย(2) , ราคาขาย(3) , ราคาขาย(4) , ราคาขาย(5) , จำนวนต่ำสุดที่ต้องสั่งซื้อ , "
              "เวลารับประกัน ")) +
          kCrLf;
  TSDBQuery& query = rows.Rows();
  for (query.First(); !query.Eof(); query.Next()) {
    std::string line;
    for (const char* column : kColumns) {
      // An empty value still comes out as a pair of quotes, so the line is empty only before its
      // first column.
      if (!line.empty()) line += ',';
      line += CsvField(rows.Text(column));
    }
    text += line + kCrLf;
  }
  text += std::string(" ") + kCrLf + " " + kCrLf;
  return text;
}

}  // namespace sdb::app
