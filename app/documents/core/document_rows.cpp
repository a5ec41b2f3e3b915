/*
 * Moves documents between query rows and the header and line structs. HeaderOf and LineOf read the
 * row the query stands on, turning amounts into whole ticks or satang; BindLineColumns turns a
 * line's amounts back into doubles for a statement's parameters. Each amount must keep the same
 * unit in both directions. LineOf also keeps nine figures as unconverted doubles, the form
 * BindStoredFigures takes.
 */
#include "app/documents/core/document_rows.h"

#include <string>

#include "app/platform/money.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// TicksToDouble reverses this only while kLineTicks equals the number of ticks TCurrency counts
// per unit.
int64_t TicksOf(const TSDBField& field) { return TCurrency::FromDouble(field.AsFloat()).Ticks; }
int64_t SatangOf(const TSDBField& field) { return SatangFromDouble(field.AsFloat()); }
// The cast comes before the division so that the quotient keeps its fraction.
double TicksToDouble(int64_t ticks) { return static_cast<double>(ticks) / kLineTicks; }

void Tell(const TShowMessage& show, std::string_view text) {
  // Calling an empty std::function throws std::bad_function_call, so a caller without a message
  // handler is let through silently.
  if (show) show(text);
}

TTotalsLine TotalsLineOf(const TDocumentLine& line) {
  // The values are matched by position and are all doubles, so a swapped pair would compile and
  // give wrong totals. The order is unit price, quantity, discount, tax rate.
  return {TicksToDouble(line.UnitPrice), TicksToDouble(line.Quantity), TicksToDouble(line.Discount),
          TicksToDouble(line.TaxRate)};
}

TDocumentHeader HeaderOf(const TSDBQuery& q) {
  auto text = [&q](const char* name) { return q.FieldByName(name).AsString(); };
  TDocumentHeader h;
  h.InvNo = text("INV_NO");
  h.OfNo = text("OF_NO");
  h.RetNo = text("RET_NO");
  h.RefBill = text("REF_BILL");
  h.PBill = text("P_BILL");
  h.InvType = text("INV_TYPE");
  h.InvDate = text("INV_DATE");
  h.InvTime = text("INV_TIME");
  h.WarnDate = text("WARN_DATE");
  h.RetDate = text("RET_DATE");
  h.CustNo = text("CUST_NO");
  h.CustName = text("CUST_NAME");
  h.CustCard = text("CUST_CARD");
  h.CustBirth = text("CUST_BIRTH");
  h.SaleNo = text("SALE_NO");
  h.SaleName = text("SALE_NAME");
  h.RefOrder = text("REF_ORDER");
  h.TaxRate = TicksOf(q.FieldByName("TAX_RATE"));
  h.Total = SatangOf(q.FieldByName("TOTAL"));
  // The header's discount is in satang, whereas LineOf reads a line's DISCOUNT in ticks; the two
  // cannot be added without converting.
  h.Discount = SatangOf(q.FieldByName("DISCOUNT"));
  h.Tax = SatangOf(q.FieldByName("TAX"));
  h.SumTotal = SatangOf(q.FieldByName("SUM_TOTAL"));
  h.DueDate = text("DUE_DATE");
  h.GetBill = text("GET_BILL");
  h.FgBill = q.FieldByName("FG_BILL").AsInteger();
  h.GetMoney = text("GET_MONEY");
  h.FgMoney = q.FieldByName("FG_MONEY").AsInteger();
  h.MoneyOk = text("MONEY_OK");
  h.FgOk = q.FieldByName("FG_OK").AsInteger();
  h.CustCre = text("CUST_CRE");
  h.CustDisc = SatangOf(q.FieldByName("CUST_DISC"));
  h.Earn = TicksOf(q.FieldByName("EARN"));
  h.Fp = text("FP");
  h.FgEnd = text("FG_END");
  h.FgBye = text("FG_BYE");
  return h;
}

TDocumentLine LineOf(const TSDBQuery& q) {
  auto text = [&q](const char* name) { return q.FieldByName(name).AsString(); };
  TDocumentLine l;
  l.Auto = q.FieldByName("AUTO").AsLargeInt();
  l.InvNo = text("INV_NO");
  l.CustNo = text("CUST_NO");
  l.ProNo = text("PRO_NO");
  l.ProName = text("PRO_NAME");
  l.ProGroup = text("PRO_GROUP");
  l.Attrib = text("ATTRIB");
  l.Attrib2 = text("ATTRIB2");
  l.Quantity = TicksOf(q.FieldByName("PRO_QTY"));
  l.ProUnit = text("PRO_UNIT");
  l.UnitPrice = TicksOf(q.FieldByName("UNIT_PRICE"));
  l.Earn = TicksOf(q.FieldByName("EARN"));
  l.WarnDate = text("WARN_DATE");
  l.Discount = TicksOf(q.FieldByName("DISCOUNT"));
  l.VStatus = text("V_STATUS");
  l.Price = SatangOf(q.FieldByName("PRICE"));
  l.SPrice = TicksOf(q.FieldByName("S_PRICE"));
  l.FgBill = q.FieldByName("FG_BILL").AsInteger();
  l.PBill = text("P_BILL");
  l.TaxRate = TicksOf(q.FieldByName("TAX_RATE"));
  l.Tax = SatangOf(q.FieldByName("TAX"));
  l.Total = SatangOf(q.FieldByName("TOTAL"));
  l.CutStock = text("CUT_STOCK");
  // Scaled up to ticks and divided back as integers, which cuts off any fraction: a stored 2 stays
  // 2, and 2.5 would also become 2.
  l.StkPost = static_cast<int32_t>(TicksOf(q.FieldByName("STK_POST")) / kLineTicks);
  // Taken straight from the fields, without the rounding to ticks or satang, so the figures can be
  // written back as they were read.
  std::array<double, 9> stored{};
  for (size_t i = 0; i < stored.size(); ++i)
    stored[i] = q.FieldByName(kStoredFigureColumns[i]).AsFloat();
  l.AsStored = stored;
  return l;
}

void BindStoredFigures(TSDBQuery& q, const std::array<double, 9>& figures) {
  for (size_t i = 0; i < figures.size(); ++i) {
    std::string param = "p";
    // Lowers ASCII letters only ('P' is 80, plus 32 gives 'p') and keeps underscores and digits. A
    // column PRO_QTY would thus give "ppro_qty", a name BindLineColumns binds too; for such a
    // shared parameter the later call decides the value.
    for (const char* c = kStoredFigureColumns[i]; *c != '\0'; ++c)
      param += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
    q.ParamByName(param).SetAsFloat(figures[i]);
  }
}

// Auto and InvNo are not bound here, so a statement that names them needs its caller to bind them.
void BindLineColumns(TSDBQuery& q, const TDocumentLine& l) {
  auto text = [&q](const char* name, const std::string& value) {
    q.ParamByName(name).SetAsString(value);
  };
  // Customer and product group are optional: they are bound only if the statement has the
  // parameter, so one function serves statements with and without these columns, such as those of
  // modes whose LineGroup is false.
  if (q.Params().FindParam("pcust_no") != nullptr) text("pcust_no", l.CustNo);
  text("ppro_no", l.ProNo);
  text("ppro_name", l.ProName);
  if (q.Params().FindParam("ppro_group") != nullptr) text("ppro_group", l.ProGroup);
  text("pattrib", l.Attrib);
  text("pattrib2", l.Attrib2);
  q.ParamByName("ppro_qty").SetAsFloat(TicksToDouble(l.Quantity));
  text("ppro_unit", l.ProUnit);
  q.ParamByName("punit_price").SetAsFloat(TicksToDouble(l.UnitPrice));
  q.ParamByName("pearn").SetAsFloat(TicksToDouble(l.Earn));
  text("pwarn_date", l.WarnDate);
  q.ParamByName("pdiscount").SetAsFloat(TicksToDouble(l.Discount));
  text("pv_status", l.VStatus);
  q.ParamByName("pprice").SetAsFloat(SatangToDouble(l.Price));
  q.ParamByName("ps_price").SetAsFloat(TicksToDouble(l.SPrice));
  q.ParamByName("pfg_bill").SetAsInteger(l.FgBill);
  text("pp_bill", l.PBill);
  q.ParamByName("ptax_rate").SetAsFloat(TicksToDouble(l.TaxRate));
  q.ParamByName("ptax").SetAsFloat(SatangToDouble(l.Tax));
  q.ParamByName("ptotal").SetAsFloat(SatangToDouble(l.Total));
  text("pcut_stock", l.CutStock);
  q.ParamByName("pstk_post").SetAsFloat(l.StkPost);
}

}  // namespace sdb::app
