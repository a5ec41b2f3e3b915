/*
 * Lists one month's tax documents for either side and sums them. Run leaves the caller's query
 * open on the first row for the grid and layout, and refills the two sums that Grand adds
 * together.
 */
#include "app/reports/sales_tax_model.h"

#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {

QString TTaxReportModel::Title() const {
  return side_ == TTaxSide::kSales ? QStringLiteral("เอกสารอ้างอิงบัญชีรายงานภาษีขาย")
                                   : QStringLiteral("เอกสารอ้างอิงบัญชีรายงานภาษีซื้อ");
}

void TTaxReportModel::Run(TSDBQuery& query, const QString& month, const QString& year) {
  query.Close();
  query.SQL().Clear();
  // In Inv_Date characters 7-10 are the year and 4-5 the month, so mBegin takes the year and mEnd
  // the month.
  query.SQL().Add(std::string("select Inv_date,Inv_No,Cust_Name,total, tax ") +
                  (side_ == TTaxSide::kSales ? " FROM Invoice " : " FROM Order0 ") +
                  " Where (substring(Inv_Date from 7 for 4) = :mBegin) " +
                  " and (substring(Inv_Date from 4 for 2)= :mEnd) " +
                  " and substring(Inv_No from 5 for 1) = :mgroup" + " order by Inv_No ");
  query.Prepare();
  query.ParamByName("mBegin").SetAsString(ToCp874(year));
  query.ParamByName("mEnd").SetAsString(ToCp874(month));
  query.ParamByName("mgroup").SetAsString(TypeDigit());
  query.Open();
  total_.Clear();
  tax_.Clear();
  for (; !query.Eof(); query.Next()) {
    total_.Add(query.FieldByName("total").AsFloat());
    tax_.Add(query.FieldByName("tax").AsFloat());
  }
  query.First();
}

// Adds counts, not doubles: 100.00 and 7.00 are 1000000 + 70000 ten-thousandths, so 107.00.
TFixed4Sum TTaxReportModel::Grand() const {
  TFixed4Sum grand = total_;
  grand.AddCount(tax_.Count());
  return grand;
}

}  // namespace sdb::app
