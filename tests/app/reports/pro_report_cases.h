// The server product report's fixture and cases, shared by the tests over a fake source and the
// tests over a real MariaDB server: the same rows, the same expectations.
//
// The fake source answers the report's statement from the fixture as a server would: the kind
// by the tables named, the two type digits and the two period keys from the typed values, the
// order from the ORDER BY, always descending (ties keep fixture order).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "app/platform/text_bridge.h"
#include "app/reports/pro_report_model.h"

namespace sdb::app::pro_testing {

struct TProduct {
  const char* no;
  const char* name;  // UTF-8; stored as code page 874
};
struct THeader {
  bool sale;
  const char* no;
  const char* date;
};
struct TLine {
  bool sale;
  const char* no;
  const char* pro_no;
  double qty, price;
};

inline const std::vector<TProduct>& Products() {
  static const std::vector<TProduct> rows = {
      {"P001", "Soap สบู่"},
      {"P002", "O'Brien's tea"},
      {"P003", "Toothpaste ยาสีฟัน"},
      {"P004", "Fish sauce น้ำปลา"},
  };
  return rows;
}

inline const std::vector<THeader>& Headers() {
  static const std::vector<THeader> rows = {
      {true, "SALN1000001", "05/03/2567"},  {true, "SALV2000002", "10/03/2567"},
      {true, "SALV2000003", "31/03/2567"},  {true, "SALV2000004", "01/04/2567"},
      {true, "SALN1000005", "28/02/2567"},  {true, "SALX9000006", "15/03/2567"},
      {false, "PURV4000001", "06/03/2567"}, {false, "PURN3000002", "20/03/2567"},
      {false, "PURV4000003", "  /  /    "},
  };
  return rows;
}

inline const std::vector<TLine>& Lines() {
  static const std::vector<TLine> rows = {
      {true, "SALN1000001", "P001", 2, 50},   {true, "SALN1000001", "P002", 1, 20},
      {true, "SALV2000002", "P002", 2, 100},  {true, "SALV2000002", "P003", 3, 30},
      {true, "SALV2000003", "P001", 2, 10},   {true, "SALV2000004", "P001", 5, 999},
      {true, "SALN1000005", "P003", 1, 1},    {true, "SALX9000006", "P001", 1, 1},
      {false, "PURV4000001", "P004", 10, 200}, {false, "PURN3000002", "P001", 4, 40},
      {false, "PURV4000003", "P001", 7, 70},
  };
  return rows;
}

// The fixture as SQL for a server (tables in tis620; texts as UTF-8: the client speaks UTF-8).
inline std::vector<std::string> SeedStatements() {
  std::vector<std::string> sql = {
      "create table product (PRO_NO varchar(15) not null primary key, PRO_NAME varchar(50), "
      "LAST_BUY varchar(10), LAST_SALE varchar(10)) character set tis620",
  };
  for (const char* head : {"invoice", "order0"})
    sql.push_back(std::string("create table ") + head +
                  " (INV_NO varchar(11) not null primary key, INV_DATE varchar(10), "
                  "CUST_NAME varchar(100)) character set tis620");
  for (const char* line : {"invoice1", "order1"})
    sql.push_back(std::string("create table ") + line +
                  " (AUTO integer not null auto_increment primary key, INV_NO varchar(11), "
                  "PRO_NO varchar(15), PRO_NAME varchar(50), PRO_QTY double, PRICE double) "
                  "character set tis620");
  auto quoted = [](std::string text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  for (const TProduct& p : Products())
    sql.push_back("insert into product values (" + quoted(p.no) + ", " + quoted(p.name) +
                  ", '01/01/2567', '02/01/2567')");
  for (const THeader& h : Headers())
    sql.push_back(std::string("insert into ") + (h.sale ? "invoice" : "order0") +
                  " (INV_NO, INV_DATE) values (" + quoted(h.no) + ", " + quoted(h.date) + ")");
  for (const TLine& l : Lines())
    sql.push_back(std::string("insert into ") + (l.sale ? "invoice1" : "order1") +
                  " (INV_NO, PRO_NO, PRO_QTY, PRICE) values (" + quoted(l.no) + ", " +
                  quoted(l.pro_no) + ", " + std::to_string(l.qty) + ", " +
                  std::to_string(l.price) + ")");
  return sql;
}

class TFakeServerSource : public IServerSource {
 public:
  TServerResult Select(const TServerStatement& statement) override {
    Statements.push_back(statement);
    const bool sales = statement.Sql.find(" invoice1") != std::string::npos;
    const std::string& digit1 = std::get<std::string>(statement.Params.at(0));
    const std::string& digit2 = std::get<std::string>(statement.Params.at(1));
    const std::string& begin = std::get<std::string>(statement.Params.at(2));
    const std::string& end = std::get<std::string>(statement.Params.at(3));
    TServerResult result;
    result.Columns = {"pro_no", "Pro_Name", "Last_Buy", "Last_Sale", "Pro_Qty",
                      "Price",  "inv_no",   "inv_no_1", "inv_Date",  "FInv_Date"};
    for (const TLine& line : Lines()) {
      if (line.sale != sales) continue;
      const auto head = std::find_if(Headers().begin(), Headers().end(), [&](const THeader& h) {
        return h.sale == sales && std::string(h.no) == line.no;
      });
      const auto product =
          std::find_if(Products().begin(), Products().end(),
                       [&](const TProduct& p) { return std::string(p.no) == line.pro_no; });
      if (head == Headers().end() || product == Products().end()) continue;
      const std::string no = head->no, date = head->date;
      if (no.substr(4, 1) != digit1 && no.substr(4, 1) != digit2) continue;
      const std::string key = date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
      if (key < begin || key > end) continue;
      result.Rows.push_back({std::string(product->no), ToCp874(QString::fromUtf8(product->name)),
                             std::string("01/01/2567"), std::string("02/01/2567"), line.qty,
                             line.price, no, no, date, key});
    }
    int order_column = 9;
    if (statement.Sql.find("order by product.Pro_No DESC") != std::string::npos) order_column = 0;
    if (statement.Sql.find("order by product.Pro_Name DESC") != std::string::npos) order_column = 1;
    std::stable_sort(result.Rows.begin(), result.Rows.end(),
                     [order_column](const auto& a, const auto& b) {
                       return ServerText(a[order_column]) > ServerText(b[order_column]);
                     });
    return result;
  }
  void Close() override { ++Closed; }

  std::vector<TServerStatement> Statements;
  int Closed = 0;
};

// A column of the model's rows (after the filter), joined by " ".
inline std::string Column(const TProReportModel& model, std::string TProLine::*field) {
  std::string text;
  for (size_t i : model.VisibleRows())
    text += (text.empty() ? "" : " ") + model.Rows()[i].*field;
  return text;
}

inline std::string Totals(const TProReportModel& model) {
  return (model.Quantity().Format("##,###,##0.00") + " / " + model.Tax().Format("##,###,##0.00") +
          " / " + model.Amount().Format("##,###,##0.00"))
      .toStdString();
}

// The cases every source must pass: kinds, periods, orders, filters and totals.
inline void RunCommonCases(IServerSource& source) {
  TProReportModel model(source);
  const struct {
    TProKind kind;
    TProOrder order;
    const char* from;
    const char* to;
    const char* keys;     // FInv_Date of the rows, in order
    const char* codes;    // pro_no of the rows, in order ("" when ties make it open)
    const char* totals;   // quantity / tax / amount
  } cases[] = {
      // Sales of March: the flat-rate and VAT documents, not "9" nor other months.
      {TProKind::kSales, TProOrder::kDate, "01/03/2567", "31/03/2567",
       "25670331 25670310 25670310 25670305 25670305", "", "10.00 / 9.80 / 219.80"},
      {TProKind::kSales, TProOrder::kCode, "01/03/2567", "31/03/2567", "",
       "P003 P002 P002 P001 P001", "10.00 / 9.80 / 219.80"},
      {TProKind::kSales, TProOrder::kName, "01/03/2567", "31/03/2567", "",
       "P003 P001 P001 P002 P002", "10.00 / 9.80 / 219.80"},
      // One day: both ends in.
      {TProKind::kSales, TProOrder::kDate, "05/03/2567", "05/03/2567", "25670305 25670305", "",
       "3.00 / 0.00 / 70.00"},
      // Across months: February's flat-rate sale and April's VAT sale.
      {TProKind::kSales, TProOrder::kDate, "28/02/2567", "01/04/2567",
       "25670401 25670331 25670310 25670310 25670305 25670305 25670228", "",
       "16.00 / 79.73 / 1,289.73"},
      // Purchases: "3" and "4", an empty date never in a period.
      {TProKind::kPurchases, TProOrder::kDate, "01/03/2567", "31/03/2567", "25670320 25670306",
       "P001 P004", "14.00 / 14.00 / 254.00"},
      // Reversed period: nothing.
      {TProKind::kSales, TProOrder::kDate, "31/03/2567", "01/03/2567", "", "",
       "0.00 / 0.00 / 0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind == TProKind::kSales ? "sales " : "purchases ") + c.from +
                 "-" + c.to + " order " + std::to_string(static_cast<int>(c.order)));
    model.SetFiltered(false);
    model.RunReport(c.kind, c.order, c.from, c.to);
    model.ComputeTotals();
    if (*c.keys != '\0' || *c.codes == '\0') EXPECT_EQ(Column(model, &TProLine::FInvDate), c.keys);
    if (*c.codes != '\0') EXPECT_EQ(Column(model, &TProLine::ProNo), c.codes);
    EXPECT_EQ(Totals(model), c.totals);
  }

  // Filters over March's sales, by the clicked row's value.
  model.RunReport(TProKind::kSales, TProOrder::kDate, "01/03/2567", "31/03/2567");
  auto row_of = [&](const char* inv_no, const char* pro_no) {
    for (size_t i = 0; i < model.Rows().size(); ++i)
      if (model.Rows()[i].InvNo == inv_no && model.Rows()[i].ProNo == pro_no) return i;
    ADD_FAILURE() << "no row " << inv_no << " " << pro_no;
    return size_t{0};
  };
  const struct {
    TProColumn column;
    const char* inv_no;
    const char* pro_no;
    const char* edit;    // what the filter box shows
    const char* rows;    // inv_no/pro_no of the rows kept, sorted
    const char* totals;
  } filters[] = {
      // A "2" document's 100.00 adds 107.00 to the amount and 7.00 to the tax.
      {TProColumn::kPrice, "SALV2000002", "P002", "100", "SALV2000002/P002",
       "2.00 / 7.00 / 107.00"},
      {TProColumn::kProQty, "SALV2000002", "P002", "2",
       "SALN1000001/P001 SALV2000002/P002 SALV2000003/P001", "6.00 / 7.70 / 167.70"},
      // A name holding ' filters like any other.
      {TProColumn::kProName, "SALN1000001", "P002", "O'Brien's tea",
       "SALN1000001/P002 SALV2000002/P002", "3.00 / 7.00 / 127.00"},
      {TProColumn::kProNo, "SALN1000001", "P001", "P001", "SALN1000001/P001 SALV2000003/P001",
       "4.00 / 0.70 / 60.70"},
      {TProColumn::kInvNo, "SALV2000002", "P003", "SALV2000002",
       "SALV2000002/P002 SALV2000002/P003", "5.00 / 9.10 / 139.10"},
      {TProColumn::kInvDate, "SALV2000003", "P001", "31/03/2567", "SALV2000003/P001",
       "2.00 / 0.70 / 10.70"},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(f.edit);
    EXPECT_EQ(model.FilterBy(f.column, row_of(f.inv_no, f.pro_no)).toStdString(), f.edit);
    model.SetFiltered(true);
    model.ComputeTotals();
    std::vector<std::string> kept;
    for (size_t i : model.VisibleRows())
      kept.push_back(model.Rows()[i].InvNo + "/" + model.Rows()[i].ProNo);
    std::sort(kept.begin(), kept.end());
    std::string text;
    for (const std::string& k : kept) text += (text.empty() ? "" : " ") + k;
    EXPECT_EQ(text, f.rows);
    EXPECT_EQ(Totals(model), f.totals);
  }
  // Off again: every row.
  model.SetFiltered(false);
  model.ComputeTotals();
  EXPECT_EQ(Totals(model), "10.00 / 9.80 / 219.80");
}

}  // namespace sdb::app::pro_testing
