/*
 * Builds the product statement, turns its result into TProLine rows and derives the filter and the
 * totals from those rows in memory. RunReport replaces the rows and leaves the totals cleared, so
 * the caller has to follow it with ComputeTotals, and again after each change of the filter.
 * FilterBy only stores a value, and SetFiltered decides whether Accepts applies it. VisibleRows
 * and ComputeTotals both go through Accepts, so the list and its totals cover the same rows.
 */
#include "app/reports/pro_report_model.h"

#include "app/platform/format.h"
#include "app/platform/text_bridge.h"

namespace sdb::app {
namespace {

// The key of a stored "dd/mm/yyyy" column, built by the server.
std::string DateKeySql(const std::string& column) {
  // SUBSTRING counts from 1: '05/03/2567' gives '2567', '03' and '05', joined to '25670305'. In
  // this form text order is date order, which both the period test and the sort need.
  return "concat(substring(" + column + ", 7, 4), substring(" + column + ", 4, 2), substring(" +
         column + ", 1, 2))";
}

// A column the result lacks reads as empty text, and as 0 in Number, instead of raising; a
// misspelt name therefore shows up as blank cells, not as an error.
std::string Text(const TServerResult& result, const std::vector<TServerValue>& row,
                 const char* name) {
  const int index = result.ColumnIndex(name);
  return index < 0 ? std::string() : ServerText(row[static_cast<size_t>(index)]);
}

double Number(const TServerResult& result, const std::vector<TServerValue>& row, const char* name) {
  const int index = result.ColumnIndex(name);
  return index < 0 ? 0 : ServerNumber(row[static_cast<size_t>(index)]);
}

}  // namespace

// Only fixed table and column names are joined into the text; digits and dates travel as
// parameters. Sales read invoice1 and invoice, purchases order1 and order0.
TServerStatement TProReportModel::Statement(TProKind kind, TProOrder order,
                                            const QString& from_text, const QString& to_text) {
  const bool sales = kind == TProKind::kSales;
  const std::string lines = sales ? "invoice1" : "order1";
  const std::string head = sales ? "invoice" : "order0";
  TServerStatement statement;
  std::string& sql = statement.Sql;
  sql = " select product.pro_no, product.Pro_Name, product.Last_Buy, product.Last_Sale, ";
  sql += lines + ".Pro_Qty, " + lines + ".Price, " + lines + ".inv_no, ";
  sql += head + ".inv_no as inv_no_1, " + head + ".inv_Date, ";
  sql += DateKeySql(head + ".inv_date") + " as FInv_Date ";
  sql += " from product, " + lines + ", " + head;
  sql += " where product.pro_no = " + lines + ".Pro_no and " + lines + ".Inv_no = " + head +
         ".Inv_no ";
  // The fifth character of the document number separates the documents: 1 or 2 for sales, 3 or 4
  // for purchases.
  sql += " and (substring(" + head + ".inv_no, 5, 1) = ? or substring(" + head +
         ".inv_no, 5, 1) = ?) ";
  // The key expression is written out again because WHERE cannot use the alias FInv_Date, while
  // ORDER BY can. BETWEEN includes both the first and the last day.
  sql += " and " + DateKeySql(head + ".inv_date") + " between ? and ? ";
  // There is no second sort key, so lines with the same date, code or name come in whatever order
  // the server returns them.
  switch (order) {
    case TProOrder::kDate:
      sql += " order by FInv_Date DESC ";
      break;
    case TProOrder::kCode:
      sql += " order by product.Pro_No DESC ";
      break;
    case TProOrder::kName:
      sql += " order by product.Pro_Name DESC ";
      break;
  }
  // The values must stand in the order of the question marks: two digits, then the start and the
  // end of the period.
  statement.Params = {std::string(sales ? "1" : "3"), std::string(sales ? "2" : "4"),
                      ToCp874(PeriodKey(from_text)), ToCp874(PeriodKey(to_text))};
  return statement;
}

void TProReportModel::RunReport(TProKind kind, TProOrder order, const QString& from_text,
                                const QString& to_text) {
  // Cleared before the query, so a statement that raises leaves an empty report with no totals
  // rather than the figures of the previous run.
  rows_.clear();
  quantity_.Clear();
  tax_.Clear();
  amount_.Clear();
  const TServerResult result = source_.Select(Statement(kind, order, from_text, to_text));
  rows_.reserve(result.Rows.size());
  for (const std::vector<TServerValue>& row : result.Rows) {
    TProLine line;
    line.ProNo = Text(result, row, "pro_no");
    line.ProName = Text(result, row, "Pro_Name");
    line.LastBuy = Text(result, row, "Last_Buy");
    line.LastSale = Text(result, row, "Last_Sale");
    line.ProQty = Number(result, row, "Pro_Qty");
    line.Price = Number(result, row, "Price");
    line.InvNo = Text(result, row, "inv_no");
    line.InvNo1 = Text(result, row, "inv_no_1");
    line.InvDate = Text(result, row, "inv_Date");
    line.FInvDate = Text(result, row, "FInv_Date");
    rows_.push_back(std::move(line));
  }
}

QString TProReportModel::ColumnLabel(TProColumn column) {
  switch (column) {
    case TProColumn::kProNo:
      return QStringLiteral("รหัสสินค้า =");
    case TProColumn::kProName:
      return QStringLiteral("ชื่อสินค้า =");
    case TProColumn::kInvNo:
      return QStringLiteral("เลขใบสำคัญ =");
    case TProColumn::kInvDate:
      return QStringLiteral("วันที่ขาย =");
    case TProColumn::kProQty:
      return QStringLiteral("จำนวน =");
    case TProColumn::kPrice:
      return QStringLiteral("ราคา =");
  }
  return {};
}

// `row` is a position in Rows(), not in the filtered list; one out of range raises
// std::out_of_range and leaves the earlier filter in place.
QString TProReportModel::FilterBy(TProColumn column, size_t row) {
  const TProLine& line = rows_.at(row);
  Filter filter{column, {}, 0};
  switch (column) {
    case TProColumn::kProNo:
      filter.text = line.ProNo;
      break;
    case TProColumn::kProName:
      filter.text = line.ProName;
      break;
    case TProColumn::kInvNo:
      filter.text = line.InvNo;
      break;
    case TProColumn::kInvDate:
      filter.text = line.InvDate;
      break;
    case TProColumn::kProQty:
      // The number itself is kept for comparing, and its text serves the filter box alone, so the
      // way it is displayed cannot affect which rows match.
      filter.number = line.ProQty;
      filter.text = FloatToStr(line.ProQty);
      break;
    case TProColumn::kPrice:
      filter.number = line.Price;
      filter.text = FloatToStr(line.Price);
      break;
  }
  filter_ = filter;
  return FromCp874(filter.text);
}

// Texts must match byte for byte, including case and trailing spaces. Exact comparison of doubles
// works here because the filter's number was copied unchanged from a fetched row.
bool TProReportModel::Accepts(const TProLine& line) const {
  if (!filtered_ || !filter_) return true;
  switch (filter_->column) {
    case TProColumn::kProNo:
      return line.ProNo == filter_->text;
    case TProColumn::kProName:
      return line.ProName == filter_->text;
    case TProColumn::kInvNo:
      return line.InvNo == filter_->text;
    case TProColumn::kInvDate:
      return line.InvDate == filter_->text;
    case TProColumn::kProQty:
      return line.ProQty == filter_->number;
    case TProColumn::kPrice:
      return line.Price == filter_->number;
  }
  return true;
}

std::vector<size_t> TProReportModel::VisibleRows() const {
  std::vector<size_t> visible;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (Accepts(rows_[i])) visible.push_back(i);
  return visible;
}

// Starts from zero each time, so repeated calls do not add up.
void TProReportModel::ComputeTotals() {
  quantity_.Clear();
  tax_.Clear();
  amount_.Clear();
  for (size_t i : VisibleRows()) {
    const TProLine& line = rows_[i];
    quantity_.Add(line.ProQty);
    // Index 4 is the fifth character; a shorter number gives '\0' and counts for quantity only.
    const char digit = line.InvNo.size() >= 5 ? line.InvNo[4] : '\0';
    if (digit == '1' || digit == '3') {
      amount_.Add(line.Price);
    } else if (digit == '2' || digit == '4') {
      // A line of quantity 3 and price 100 under digit 2 adds 3 to the quantity, 107 to the amount
      // and 7 to the tax; under digit 1 it adds 3 and 100, and no tax.
      amount_.Add(line.Price * 1.07);
      tax_.Add(line.Price * 0.07);
    }
  }
}

}  // namespace sdb::app
