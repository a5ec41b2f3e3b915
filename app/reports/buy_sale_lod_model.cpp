/*
 * Builds the SQL for the purchase, sale, time and salesperson line lists, sums their rows, and
 * turns the purchase or sale rows into CSV text. Both Run methods follow the same steps: clear the
 * totals, write the SQL, prepare, set the parameters, open, then walk the rows into the sums. A
 * window that runs the statement itself calls the pieces instead: ClearTotals, one AddLine per row
 * and, for TBuySaleLodModel, ReadDiscounts. Both ways add through AddValues, so they give the same
 * totals.
 */
#include "app/reports/buy_sale_lod_model.h"

#include "app/platform/csv_file.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/reports/report_messages.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

constexpr const char* kCrLf = "\r\n";

// A null counts as zero, so a line with no quantity gets an amount of 0.
double FloatOf(const TSDBField& field) { return field.IsNull() ? 0.0 : field.AsFloat(); }

double FloatOf(const TSDBQuery& query, std::string_view name) {
  return FloatOf(query.FieldByName(name));
}

// The columns a row's values come from, found by name once for a walk over every row: a
// search by name per row and column costs more than reading the values.
class TLineColumns {
 public:
  // Keeps references to the query's fields, so the query must outlive this object; both Run
  // methods build it after Open. Moving the cursor is enough for Values to give the next row.
  explicit TLineColumns(const TSDBQuery& query)
      : unit_price_(query.FieldByName("UNIT_PRICE")),
        qty_(query.FieldByName("PRO_QTY")),
        price_(query.FieldByName("PRICE")),
        tax_(query.FieldByName("TAX_1")),
        total_(query.FieldByName("TOTAL_1")) {}

  // The current row's values, as LineValuesOf gives them.
  TLineValues Values() const {
    TLineValues values;
    values.tt_price = FloatOf(unit_price_) * FloatOf(qty_);
    values.total_price = FloatOf(price_);
    values.total_rate_vat = FloatOf(tax_);
    values.total_vat = FloatOf(total_);
    return values;
  }

 private:
  const TSDBField &unit_price_, &qty_, &price_, &tax_, &total_;
};

// These lines continue a where clause, so they are added after the join condition; SetPeriod fills
// their mBegin and mEnd.
void AddPeriodLines(TSDBSQLLines& sql) {
  for (const char* line : kPeriodLines) sql.Add(line);
}

void SetPeriod(TSDBQuery& query, const QString& from_text, const QString& to_text) {
  query.ParamByName("mBegin").SetAsString(ToCp874(PeriodKey(from_text)));
  query.ParamByName("mEnd").SetAsString(ToCp874(PeriodKey(to_text)));
}

// A field's text: texts as stored, numbers in the shortest general form, nothing for no value.
std::string FieldText(const TSDBQuery& query, std::string_view name) {
  const TSDBField& field = query.FieldByName(name);
  if (field.IsNull()) return {};
  // Texts go out unchanged, while a number such as 12.50 becomes 12.5.
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
      return field.AsString();
    default:
      return FloatToStr(field.AsFloat());
  }
}

}  // namespace

TLineValues LineValuesOf(const TSDBQuery& query) { return TLineColumns(query).Values(); }

// Value-added purchases give 3 + 1 = 4 and flat-rate sales give 1; the statements compare the
// digit with the fifth character of the document number. Any nonzero kind counts as value-added.
QString TBuySaleLodModel::TypeDigit(int tax_kind) const {
  const int base = side_ == TLineSide::kPurchases ? 3 : 1;
  return QString::number(base + (tax_kind == 0 ? 0 : 1));
}

void TBuySaleLodModel::LineStatement(TSDBSQLLines& sql, int tax_kind) const {
  if (side_ == TLineSide::kPurchases) {
    sql.Add(" select order0.inv_no, order0.inv_date, order0.cust_no, order0.cust_disc, order1.*  ");
    sql.Add(" from  order0 , order1 where order0.inv_no = order1.inv_no ");
  } else {
    sql.Add(
        " select invoice.inv_no, invoice.inv_date, invoice.cust_no , invoice.cust_disc , "
        "invoice1.* ");
    sql.Add(" from  invoice , invoice1 where invoice.inv_no = invoice1.inv_no ");
  }
  AddPeriodLines(sql);
  // The digit is a constant of the program, never user text.
  sql.Add(ToCp874(" and substring(Inv_No from 5 for 1)=\"" + TypeDigit(tax_kind) + "\" "));
}

// Reads the headers alone, without the join, so a document's discount is counted once: three lines
// and a discount of 10 add 10, not 30.
void TBuySaleLodModel::DiscountStatement(TSDBSQLLines& sql, int tax_kind) const {
  sql.Add(side_ == TLineSide::kPurchases ? " select discount from order0  "
                                         : " select discount from  invoice ");
  // Turns the stored day, month, year text into year, month, day, so that comparing texts orders
  // by date: 05/03/2024 becomes 20240305. PeriodKey must give both bounds in this same form.
  sql.Add(" where substring(Inv_date from 7 for 4)+ ");
  sql.Add(" substring(Inv_date from 4 for 2)+ ");
  sql.Add(" substring(Inv_date from 1 for 2)  ");
  sql.Add(" between :mBegin and :mEnd ");
  sql.Add(ToCp874(" and substring(Inv_No from 5 for 1)=\"" + TypeDigit(tax_kind) + "\" "));
}

void TBuySaleLodModel::Run(TSDBQuery& lines, TSDBQuery& discounts, const QString& from_text,
                           const QString& to_text, int tax_kind) {
  ClearTotals();
  lines.Close();
  lines.SQL().Clear();
  LineStatement(lines.SQL(), tax_kind);
  lines.Prepare();
  SetPeriod(lines, from_text, to_text);
  lines.Open();
  const TLineColumns columns(lines);
  for (lines.First(); !lines.Eof(); lines.Next()) AddValues(columns.Values());
  lines.First();
  ReadDiscounts(discounts, from_text, to_text, tax_kind);
}

void TBuySaleLodModel::ClearTotals() {
  net_.Clear();
  vat_.Clear();
  disc_.Clear();
}

void TBuySaleLodModel::AddLine(const TSDBQuery& lines) { AddValues(LineValuesOf(lines)); }

void TBuySaleLodModel::AddValues(const TLineValues& values) {
  net_.Add(values.total_vat);
  vat_.Add(values.total_rate_vat);
}

void TBuySaleLodModel::ReadDiscounts(TSDBQuery& discounts, const QString& from_text,
                                     const QString& to_text, int tax_kind) {
  // Clears only its own sum, so it can follow the line totals and be repeated without doubling the
  // discounts.
  disc_.Clear();
  discounts.Close();
  discounts.SQL().Clear();
  DiscountStatement(discounts.SQL(), tax_kind);
  discounts.Prepare();
  SetPeriod(discounts, from_text, to_text);
  discounts.Open();
  for (; !discounts.Eof(); discounts.Next()) disc_.Add(FloatOf(discounts, "discount"));
  discounts.Close();
}

// Works on a copy and subtracts the fixed-point count, so net_ stays as it was and no rounding
// through a double comes in. A net of 107.00 with tax of 7.00 gives 100.00.
TFixed4Sum TBuySaleLodModel::BeforeTax() const {
  TFixed4Sum sum = net_;
  sum.AddCount(-vat_.Count());
  return sum;
}

TFixed4Sum TBuySaleLodModel::AfterDiscount() const {
  TFixed4Sum sum = net_;
  sum.AddCount(-disc_.Count());
  return sum;
}

std::string TBuySaleLodModel::CsvFileName() const {
  return side_ == TLineSide::kPurchases ? "Report_Buy.csv" : "Report_Sale.csv";
}

// Moves the cursor through every row and leaves it past the last one, so a caller showing the rows
// has to place it again. The heading literal is converted to code page 874; field texts are added
// as stored.
std::string TBuySaleLodModel::CsvText(TSDBQuery& lines) const {
  std::string text = std::string("<Zenda Belvoxi (Tesmar) 5.0>") + kCrLf;
  text += (side_ == TLineSide::kPurchases ? "Report_Buy .." : "Report_Sale ..");
  text += kCrLf;
  text += kCrLf;
  text += ToCp874(QStringLiteral("ใบสำคัญ , วันที่ , รหัสลูกค้า , รหัสสินค้าค้า , ชื่อสินค้า , จำนวน , หน่วยนับ , "
                                 "เป็นเงิน , ลด % , รวม , มูลค่าภาษี , รวมสุทธิ ")) +
          kCrLf;
  for (lines.First(); !lines.Eof(); lines.Next()) {
    const TLineValues values = LineValuesOf(lines);
    const std::string fields[] = {FieldText(lines, "inv_no"),        FieldText(lines, "inv_date"),
                                  FieldText(lines, "cust_no"),       FieldText(lines, "PRO_NO"),
                                  FieldText(lines, "PRO_NAME"),      FieldText(lines, "PRO_QTY"),
                                  FieldText(lines, "PRO_UNIT"),      FloatToStr(values.tt_price),
                                  FieldText(lines, "DISCOUNT_1"),    FloatToStr(values.total_price),
                                  FloatToStr(values.total_rate_vat), FloatToStr(values.total_vat)};
    std::string line;
    for (const std::string& field : fields) {
      // CsvField quotes even an empty value, so line is empty only before the first field and no
      // separator is lost: an empty first field followed by A gives "","A".
      if (!line.empty()) line += ',';
      line += CsvField(field);
    }
    text += line + kCrLf;
  }
  text += std::string(" ") + kCrLf + " " + kCrLf;
  return text;
}

// A failed write raises before the message is built, so a returned text means the file was
// written.
QString TBuySaleLodModel::Export(TSDBQuery& lines, const std::filesystem::path& folder) const {
  WriteFileReplacing(folder / CsvFileName(), CsvText(lines));
  return QString::fromUtf8(kMsgExportedTo).arg(QString::fromStdString(CsvFileName()));
}

// The filter decides which parameters the text holds, so SetParameters has to be called with the
// same one: the two time filters use pinv_time1 and pinv_time2, the three salesperson filters
// psale_no.
void TSaleLinesModel::Statement(TSDBSQLLines& sql, TSaleLineFilter filter) const {
  sql.Add(
      " select invoice.inv_no, invoice.inv_date, invoice.inv_time , invoice.cust_no , "
      "invoice.cust_disc , ");
  sql.Add(" invoice.sale_no ,invoice.sale_name , invoice1.*  ");
  sql.Add(" from  invoice , invoice1 where invoice.inv_no = invoice1.inv_no ");
  AddPeriodLines(sql);
  switch (filter) {
    case TSaleLineFilter::kTimeRange:
      sql.Add(" and invoice.inv_time >=:pinv_time1 ");
      sql.Add(" and invoice.inv_time <=:pinv_time2 ");
      break;
    case TSaleLineFilter::kAllTimes:
      sql.Add(" and invoice.inv_time <>:pinv_time1 ");
      sql.Add(" and invoice.inv_time <>:pinv_time2 ");
      break;
    case TSaleLineFilter::kSalesperson:
      sql.Add(" and invoice.sale_no =:psale_no ");
      break;
    case TSaleLineFilter::kNamePrefix:
      sql.Add(" and invoice.sale_name like:psale_no ");
      break;
    case TSaleLineFilter::kAllSalespeople:
      sql.Add(" and invoice.sale_no <>:psale_no ");
      break;
  }
}

// The period and the filter's own values are two separate sets of parameters, and both are set on
// the prepared statement before Open.
void TSaleLinesModel::Run(TSDBQuery& query, const QString& from_text, const QString& to_text,
                          TSaleLineFilter filter, const QString& first, const QString& last) {
  ClearTotals();
  query.Close();
  query.SQL().Clear();
  Statement(query.SQL(), filter);
  query.Prepare();
  SetPeriod(query, from_text, to_text);
  SetParameters(query, filter, first, last);
  query.Open();
  const TLineColumns columns(query);
  for (query.First(); !query.Eof(); query.Next()) AddValues(columns.Values());
  query.First();
}

void TSaleLinesModel::ClearTotals() {
  net_.Clear();
  vat_.Clear();
}

void TSaleLinesModel::AddLine(const TSDBQuery& query) { AddValues(LineValuesOf(query)); }

void TSaleLinesModel::AddValues(const TLineValues& values) {
  net_.Add(values.total_vat);
  vat_.Add(values.total_rate_vat);
}

void TSaleLinesModel::SetParameters(TSDBQuery& query, TSaleLineFilter filter, const QString& first,
                                    const QString& last) {
  switch (filter) {
    case TSaleLineFilter::kTimeRange:
      query.ParamByName("pinv_time1").SetAsString(ToCp874(first));
      query.ParamByName("pinv_time2").SetAsString(ToCp874(last));
      break;
    case TSaleLineFilter::kAllTimes:
      query.ParamByName("pinv_time1").SetAsString(kAllTimes);
      query.ParamByName("pinv_time2").SetAsString(kAllTimes);
      break;
    case TSaleLineFilter::kSalesperson:
      query.ParamByName("psale_no").SetAsString(ToCp874(first));
      break;
    // The box text becomes the start of the name: "สม" is sent as "สม%". An empty box leaves only
    // "%", which matches any name.
    case TSaleLineFilter::kNamePrefix:
      query.ParamByName("psale_no").SetAsString(ToCp874(first + "%"));
      break;
    case TSaleLineFilter::kAllSalespeople:
      query.ParamByName("psale_no").SetAsString(kAllSalespeople);
      break;
  }
}

}  // namespace sdb::app
