#include "app/masterdata/export_product_csv.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/masterdata/find_product_model.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {
const char* const kColumns[] = {"PRO_NO",    "PRO_NAME",   "PRO_UNIT",   "PRO_GROUP", "TAX_RATE",
                                "CUT_STOCK", "PRO_BPRICE", "PRO_SPRICE", "PRO_SP2",   "PRO_SP3",
                                "PRO_SP4",   "PRO_SP5",    "PRO_RORDER", "WARN_TERM"};
constexpr const char* kCrLf = "\r\n";
}  // namespace

const char* const* ProductExportColumns() { return kColumns; }

std::string CsvField(std::string_view value) {
  std::string field = "\"";
  for (char ch : value) {
    if (ch == '"') field += '"';
    field += ch;
  }
  field += '"';
  return field;
}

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
      if (!line.empty()) line += ',';
      line += CsvField(rows.Text(column));
    }
    text += line + kCrLf;
  }
  text += std::string(" ") + kCrLf + " " + kCrLf;
  return text;
}

void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  const auto fail = [&path]() { throw std::runtime_error("Cannot write file " + path.string()); };
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) fail();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      fail();
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    fail();
  }
}

}  // namespace sdb::app
