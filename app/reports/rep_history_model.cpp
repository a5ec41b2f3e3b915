/*
 * Builds, runs and totals the history query of one period, and supplies the texts shown around its
 * result. Statement writes the SQL from the view, kind, scope and order, and Run then binds values
 * to it, so the two must agree on parameter names. Run also stores the period, the totals and the
 * document field's name, which PeriodLine, PrintedAmount and DocumentField read afterwards. The
 * pick-list methods work on the query they are given and change no member.
 */
#include "app/reports/rep_history_model.h"

#include "app/platform/text_bridge.h"
#include "app/reports/report_messages.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

constexpr const char* kMask = "##,###,##0.00";

bool Sales(THistoryKind kind) { return kind == THistoryKind::kSales; }

// The purchase text with the sale tables in place of the purchase ones.
QString ForKind(QString text, THistoryKind kind) {
  // The digit keeps "order by" out of the match. The match is case-sensitive, so the table names
  // must stay in lower case.
  if (Sales(kind)) text.replace("order0", "invoice").replace("order1", "invoice1");
  return text;
}

double FloatOf(const TSDBQuery& query, std::string_view name) {
  const TSDBField& field = query.FieldByName(name);
  return field.IsNull() ? 0.0 : field.AsFloat();
}

QString TextOf(const TSDBQuery& query, std::string_view name) {
  // An open but empty result is at its beginning and its end at once, with no row to read.
  if (!query.Active() || (query.Bof() && query.Eof())) return {};
  const TSDBField* field = query.FindField(name);
  return field == nullptr || field->IsNull() ? QString() : FromCp874(field->AsString());
}

}  // namespace

QString THistoryModel::Statement(THistoryKind kind, bool one, THistorySort sort) const {
  const bool product = by_ == THistoryBy::kProduct;
  const bool sales = Sales(kind);
  QString sql;
  if (product) {
    sql += " select product.pro_no,product.pro_name,order1.pro_qty, order1.price,order1.total, ";
    sql += " order1.inv_no,order1.tax_rate,order0.inv_no, order0.inv_date, order0.cust_disc, ";
    sql += " order0.cust_name, ";
  } else {
    sql += "select product.pro_no,product.pro_name,order1.pro_qty, order1.price, order1.total, ";
    sql +=
        "order1.inv_no,order1.tax_rate,order0.inv_no, order0.inv_date, order0.cust_name , "
        "order0.cust_no ,order0.cust_disc, ";
  }
  // Day-first text sorts wrongly: "31/01/2567" comes after "05/03/2567". The rebuilt keys
  // "25670131" and "25670305" sort by date, which the date order below relies on.
  sql += " substring(order0.inv_date from 7 for 4)+substring(order0.inv_date from 4 for 2)+ ";
  sql += " substring(order0.inv_date from 1 for 2) as FInv_Date ";
  sql += " from product,order1,order0 where product.pro_no=order1.pro_no ";
  sql += " and order1.inv_no = order0.inv_no ";
  sql += " and substring(order0.Inv_date from 7 for 4)+ ";
  sql += " substring(order0.Inv_date from 4 for 2)+ ";
  sql += " substring(order0.Inv_date from 1 for 2) ";
  sql += " between :mbegin and :mend ";
  // This renames the text gathered so far; each piece added below must pass through ForKind or
  // name the kind's tables itself.
  sql = ForKind(sql, kind);
  if (!sales)
    sql += " and order1.stk_post = 2.00 ";
  else
    sql += product ? " and invoice1.stk_post = 1.00 " : "and invoice1.stk_post = 1.00 ";
  // The parenthesis opened here closes in the next piece; without it the "or" would let rows past
  // the period and stock conditions.
  sql += ForKind(" and (substring(order0.inv_no from 5 for 1) = :mType1 ", kind);
  sql += ForKind(" or substring(order0.inv_no from 5 for 1) = :mType2) ", kind);
  if (product) {
    if (one)
      sql += sales ? "and product.pro_no =:p_pro_no " : " and product.pro_no =:p_pro_no ";
    else
      sql += sales ? "and product.pro_no <>:p_pro_no " : " and product.pro_no <>:p_pro_no ";
  } else {
    if (one)
      sql += sales ? " and invoice.cust_name =:p_no " : " and order0.cust_name =:p_no ";
    else
      sql += sales ? "and invoice.cust_name <>:p_no " : "and order0.cust_name <>:p_no ";
  }
  // There is no second sort key, so the order of rows that tie is left to the engine.
  switch (sort) {
    case THistorySort::kDate:
      sql += " order by FInv_Date ";
      break;
    case THistorySort::kDocument:
      sql += ForKind(" order by order0.inv_No ", kind);
      break;
    case THistorySort::kQuantity:
      sql += " order by Pro_Qty ";
      break;
    case THistorySort::kPrice:
      sql += " order by Price ";
      break;
  }
  return sql;
}

// The period and the cleared totals are set before the engine is called. If Prepare or Open
// throws, the totals stay zero and the period is already the new one, while doc_field_ keeps its
// earlier value.
bool THistoryModel::Run(TSDBQuery& query, const THistoryRequest& request) {
  from_ = request.from;
  to_ = request.to;
  qty_.Clear();
  amount_.Clear();
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(ToCp874(Statement(request.kind, request.one, request.sort)));
  query.Prepare();
  // Both ends are included: "01/03/2567" to "31/03/2567" binds "25670301" and "25670331".
  query.ParamByName("mBegin").SetAsString(ToCp874(PeriodKey(request.from)));
  query.ParamByName("mEnd").SetAsString(ToCp874(PeriodKey(request.to)));
  const bool sales = Sales(request.kind);
  query.ParamByName("mType1").SetAsString(sales ? "1" : "3");
  query.ParamByName("mType2").SetAsString(sales ? "2" : "4");
  // The name must follow the same view test as Statement, and the value the same scope test: the
  // sentinel suits the "<>" form.
  query.ParamByName(by_ == THistoryBy::kProduct ? "p_pro_no" : "p_no")
      .SetAsString(request.one ? ToCp874(request.chosen) : std::string(kAllProductsOrParties));
  query.Open();
  doc_field_ = "INV_NO";
  for (int i = 0; i < query.FieldCount(); ++i) {
    const QString name = QString::fromStdString(query.Fields(i).FieldName()).toUpper();
    if (name == "INV_NO" || name.startsWith("INV_NO_")) {
      doc_field_ = name.toStdString();
      break;
    }
  }
  // Taken before the walk, which leaves the query at its end whether or not it had rows.
  const bool found = !query.Eof();
  for (; !query.Eof(); query.Next()) {
    qty_.Add(FloatOf(query, "pro_qty"));
    amount_.Add(FloatOf(query, "total"));  // m_price: the line's total
  }
  query.First();
  return found;
}

// The sort choice applies to products alone. Both party tables give the same two column names, so
// Pick and Current need no kind.
void THistoryModel::OpenPickList(TSDBQuery& list, THistoryKind kind, bool by_code) const {
  list.Close();
  list.SQL().Clear();
  if (by_ == THistoryBy::kProduct) {
    list.SQL().Add(" select Pro_No,Pro_Name from product");
    list.SQL().Add(by_code ? " order by pro_no " : " order by pro_name ");
  } else {
    list.SQL().Add(Sales(kind) ? " select cust_No,cust_Name from customer "
                               : " select cust_No,cust_Name from supply ");
  }
  list.Open();
}

// Locate's result is not tested, since Current serves both outcomes; a closed list gives two empty
// texts.
THistoryPick THistoryModel::Pick(TSDBQuery& list, const QString& prefix, bool by_code) const {
  if (list.Active()) {
    const bool product = by_ == THistoryBy::kProduct;
    const char* field =
        by_code ? (product ? "pro_no" : "cust_no") : (product ? "pro_name" : "cust_name");
    TLocateOptions options;
    options.PartialKey = true;
    list.Locate(field, {TSDBValue(ToCp874(prefix))}, options);
  }
  return Current(list);
}

THistoryPick THistoryModel::Current(const TSDBQuery& list) const {
  if (by_ == THistoryBy::kProduct) return {TextOf(list, "pro_no"), TextOf(list, "pro_name")};
  return {TextOf(list, "cust_no"), TextOf(list, "cust_name")};
}

QString THistoryModel::KindCaption(THistoryKind kind) const {
  // The sale captions have no closing parenthesis.
  if (by_ == THistoryBy::kProduct)
    return Sales(kind) ? QStringLiteral(" ประวัติการขาย (โดยชื่อสินค้า")
                       : QStringLiteral(" ประวัติการซื้อ (โดยชื่อสินค้า)");
  return Sales(kind) ? QStringLiteral(" ประวัติการขาย (โดยชื่อลูกค้า")
                     : QStringLiteral(" ประวัติการซื้อ (โดยชื่อลูกค้า)");
}

QString THistoryModel::ProcessingCaption(THistoryKind kind) const {
  if (by_ == THistoryBy::kProduct)
    return KindCaption(kind) + QStringLiteral("  ") + QString::fromUtf8(kMsgProcessing);
  return Sales(kind) ? QStringLiteral(" ประวัติการขาย (โดยชื่อลูกค้า) ...กำลังประมวลผล...")
                     : QStringLiteral(" ประวัติการซื้อ (โดยชื่อลูกค้า) ...กำลังประมวลผล...");
}

QString THistoryModel::DoneCaption(THistoryKind kind) const {
  if (by_ == THistoryBy::kProduct) return KindCaption(kind);
  return Sales(kind) ? QStringLiteral(" ประวัติการขาย (โดยชื่อลูกค้า) ")
                     : QStringLiteral(" ประวัติการซื้อ (โดยชื่อลูกค้า) ");
}

QString THistoryModel::PartyTitle(THistoryKind kind) {
  return Sales(kind) ? QStringLiteral("ชื่อลูกค้า") : QStringLiteral("ชื่อผู้ขาย");
}

QString THistoryModel::LayoutTitle(THistoryKind kind) {
  return Sales(kind) ? QStringLiteral(" ประวัติการขาย") : QStringLiteral(" ประวัติการซื้อ");
}

// The period is that of the last Run, but the title follows the kind passed in. Before a first Run
// both dates are empty.
QString THistoryModel::PeriodLine(THistoryKind kind) const {
  return LayoutTitle(kind) + QStringLiteral(" ระหว่างวันที่ ") + from_ + QStringLiteral(" ถึงวันที่ ") +
         to_;
}

// A zero or negative total prints as nothing. A total of 1250.5 is held as the count 12505000 and
// prints as "1,250.50".
QString THistoryModel::PrintedAmount() const {
  return amount_.Count() > 0 ? amount_.Format(kMask) : QString();
}

}  // namespace sdb::app
