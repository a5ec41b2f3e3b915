#include "app/documents/core/credit_note.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <utility>

#include "app/documents/core/credited_document.h"
#include "app/documents/core/document_rows.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

constexpr int64_t kTicks = TCurrency::kTicksPerUnit;
constexpr int64_t kVatRateTicks = 7 * kTicks;
constexpr int kCreditStockCode = 8;

TCreditLine CreditLineOf(const TSDBQuery& q) {
  auto text = [&q](const char* name) { return q.FieldByName(name).AsString(); };
  TCreditLine c;
  c.Line = LineOf(q);
  const TDocumentLine& l = c.Line;
  c.InvRef = text("INV_REF");
  c.Credited = -l.Quantity;
  c.OldTotal = SatangOf(q.FieldByName("OLD_TOTAL"));
  c.ProSale = TicksOf(q.FieldByName("PRO_SALE"));
  c.IssuedValue = SatangOf(q.FieldByName("PRO_RESULT"));
  return c;
}

constexpr const char* kLineInsert =
    " insert into invoice1 "
    " (inv_no,cust_no,pro_no,pro_name,attrib,attrib2,pro_qty,pro_unit,unit_price,earn, "
    " warn_date,discount,v_status,price,s_price,fg_bill,p_bill,tax_rate,tax,total,cut_stock, "
    " stk_post,inv_ref,pro_sale,pro_result,old_total) "
    " values "
    " (:pinv_no,:pcust_no,:ppro_no,:ppro_name,:pattrib,:pattrib2,:ppro_qty,:ppro_unit, "
    " :punit_price,:pearn,:pwarn_date,:pdiscount,:pv_status,:pprice,:ps_price,:pfg_bill, "
    " :pp_bill,:ptax_rate,:ptax,:ptotal,:pcut_stock,:pstk_post,:pinv_ref,:ppro_sale, "
    " :ppro_result,:pold_total) ";

constexpr const char* kLineUpdate =
    " update invoice1 set "
    " cust_no=:pcust_no,pro_no=:ppro_no,pro_name=:ppro_name,attrib=:pattrib,attrib2=:pattrib2, "
    " pro_qty=:ppro_qty,pro_unit=:ppro_unit,unit_price=:punit_price,earn=:pearn, "
    " warn_date=:pwarn_date,discount=:pdiscount,v_status=:pv_status,price=:pprice, "
    " s_price=:ps_price,fg_bill=:pfg_bill,p_bill=:pp_bill,tax_rate=:ptax_rate,tax=:ptax, "
    " total=:ptotal,cut_stock=:pcut_stock,stk_post=:pstk_post,inv_ref=:pinv_ref, "
    " pro_sale=:ppro_sale,pro_result=:ppro_result,old_total=:pold_total "
    " where auto =:pauto and inv_no =:pinv_no ";

void BindCreditLine(TSDBQuery& q, const TCreditLine& c) {
  const TDocumentLine& l = c.Line;
  auto text = [&q](const char* name, const std::string& value) {
    q.ParamByName(name).SetAsString(value);
  };
  text("pinv_no", l.InvNo);
  BindLineColumns(q, l);
  text("pinv_ref", c.InvRef);
  q.ParamByName("ppro_sale").SetAsFloat(TicksToDouble(c.ProSale));
  q.ParamByName("ppro_result").SetAsFloat(SatangToDouble(c.IssuedValue));
  q.ParamByName("pold_total").SetAsFloat(SatangToDouble(c.OldTotal));
}

// The columns a carried-over line takes from the old one.
void BindCopiedLine(TSDBQuery& q, const TDocumentLine& l) {
  q.ParamByName("pinv_no").SetAsString(l.InvNo);
  BindLineColumns(q, l);
}

}  // namespace

std::vector<std::string> HeaderSaveRefusals(const THeaderEntry& entry) {
  if (!entry.DateValid) return {kMsgBadDate};
  if (entry.Term.empty()) return {kMsgBadTerm};
  if (entry.Staff.empty()) return {kMsgBadStaff};
  std::vector<std::string> refusals;
  if (std::find(kPaymentTerms.begin(), kPaymentTerms.end(), entry.Term) == kPaymentTerms.end())
    refusals.emplace_back(kMsgTermUnknown);
  const size_t first = entry.CustNo.find_first_not_of(" \t");
  if (first == std::string::npos) refusals.emplace_back(kMsgNoMember);
  return refusals;
}

std::string_view LineVatMode(std::string_view v_status, std::string_view type_vat) {
  return v_status == "0" || v_status == "1" ? v_status : type_vat;
}

void ComputeCreditLine(std::string_view type_vat, TCreditLine& credit) {
  TDocumentLine& line = credit.Line;
  line.Quantity = -credit.Credited;
  TTotalsLine gross_only = TotalsLineOf(line);
  gross_only.DiscountPercent = 0;
  const int64_t gross = LineAmounts(gross_only).Gross;
  // The typed discount counts whatever its sign here (the totals take only a positive one).
  line.Price = gross - PercentOf(gross, TicksToDouble(line.Discount));
  const double rate = TicksToDouble(line.TaxRate);
  line.Tax = 0;
  line.Total = line.Price;
  if (type_vat == "0") {
    const TVatSplit split = AddVatExcluded(line.Price, rate);
    line.Tax = split.Tax;
    line.Total = split.Gross;
  } else if (type_vat == "1") {
    line.Tax = SplitVatIncluded(line.Price, rate).Tax;
  }
}

TCreditNoteTotals CreditNoteTotals(std::string_view type_vat, const std::vector<TCreditLine>& lines,
                                   const TDocumentValue& document_value) {
  TCreditNoteTotals t;
  // Each credited document once, with the value the note's lines keep for it.
  std::map<std::string, int64_t> issued;
  std::vector<std::string> credited;  // in the lines' order
  std::map<std::string, std::vector<TTotalsLine>> by_mode;
  for (const TCreditLine& credit : lines) {
    by_mode[std::string(LineVatMode(credit.Line.VStatus, type_vat))].push_back(
        TotalsLineOf(credit.Line));
    if (credit.InvRef.empty()) continue;
    const auto [it, added] = issued.emplace(credit.InvRef, credit.IssuedValue);
    if (added) credited.push_back(credit.InvRef);
    if (it->second == 0) it->second = credit.IssuedValue;
  }
  for (const std::string& ref : credited) {
    const int64_t kept = issued[ref];
    t.OldValue += kept != 0 || !document_value ? kept : document_value(ref);
  }
  // The VAT sale's totals of each mode's lines: nets, tax over them rounded once, no bill
  // discount.
  for (const auto& [mode, totals_lines] : by_mode) {
    const TDocumentTotals vat = RecalcTotals(2, mode, 0, totals_lines);
    t.Credit += vat.Total;
    t.Vat += vat.Tax;
    t.Net += vat.GrandTotal;
  }
  // The old value is before VAT, as the credit value is: the two differ by the credit exactly.
  t.Corrected = t.OldValue + t.Credit;
  return t;
}

int64_t OpenDocumentValue(TSDBQuery& q, std::string_view note_no, std::string_view inv_ref) {
  return OpenValueBefore(ReadCreditedDocument(q, inv_ref, false, note_no), note_no);
}

TDocumentTotals StoredTotals(const TCreditNoteTotals& totals) {
  TDocumentTotals stored;
  stored.Total = totals.Credit;
  stored.Tax = totals.Vat;
  stored.AfterDiscount = totals.Credit;
  stored.GrandTotal = totals.Net;
  return stored;
}

TDocumentHeader NewCreditNoteHeader(int random, std::string_view today) {
  TDocumentHeader header;
  header.InvNo = TempDocumentNo(random);
  header.InvDate = std::string(today);
  header.InvType = kCreditNoteType;
  header.TaxRate = kVatRateTicks;
  return header;
}

class TCreditNoteCore::TQueries : public TSDBComponentOwner {
 public:
  explicit TQueries(const std::string& alias) {
    for (TSDBQuery** query : {&Read, &Value, &Write}) {
      *query = &Create<TSDBQuery>();
      (*query)->SetDatabaseName(alias);
    }
  }
  ~TQueries() override { FreeComponents(); }
  TSDBQuery* Read = nullptr;
  TSDBQuery* Value = nullptr;  // a credited document's value, asked while the lines are read
  TSDBQuery* Write = nullptr;
};

TCreditNoteCore::TCreditNoteCore(TSDBDatabase& database, TDocumentSettings settings)
    : database_(&database),
      document_(database, kCreditNoteMode, std::move(settings)),
      queries_(std::make_unique<TQueries>(database.DatabaseName())) {}

TCreditNoteCore::~TCreditNoteCore() = default;

void TCreditNoteCore::SetStatementHook(TDocumentCore::TStatementHook hook) {
  document_.SetStatementHook(std::move(hook));
}

void TCreditNoteCore::Exec(TSDBQuery& query) { document_.Exec(query); }
void TCreditNoteCore::Begin() { document_.Begin(); }
void TCreditNoteCore::RollbackQuietly() { document_.RollbackQuietly(); }

std::string TCreditNoteCore::TypeOf(std::string_view inv_no) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  q.SetSQL(" select inv_type from invoice where inv_no =:p_inv_no ");
  q.ParamByName("p_inv_no").SetAsString(inv_no);
  q.Open();
  std::string type = q.Eof() ? std::string() : q.Fields(0).AsString();
  q.Close();
  return type;
}

bool TCreditNoteCore::IsCreditNote(std::string_view inv_no) {
  return TypeOf(inv_no) == kCreditNoteType;
}

std::vector<TCreditLine> TCreditNoteCore::ReadLines(std::string_view inv_no) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  q.SetSQL(" select * from invoice1 where inv_no =:p_inv_no order by inv_ref, auto ");
  q.ParamByName("p_inv_no").SetAsString(inv_no);
  q.Open();
  std::vector<TCreditLine> lines;
  for (; !q.Eof(); q.Next()) lines.push_back(CreditLineOf(q));
  q.Close();
  return lines;
}

int64_t TCreditNoteCore::DocumentValue(std::string_view note_no, std::string_view inv_ref) {
  return OpenDocumentValue(*queries_->Value, note_no, inv_ref);
}

std::vector<TPickLine> TCreditNoteCore::ReadPickList(std::string_view inv_no) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  // The unqualified inv_no is invoice1's.  Only the VAT sale invoices of the head's digit are
  // credited: a credit note shares their digit but is no sale to credit.
  std::string sql =
      " select  inv_no, invoice.inv_date , pro_no,pro_name,pro_qty,pro_unit,unit_price,discount,"
      "price,pro_sale,pro_result,tax_rate,cut_stock "
      " from invoice1, invoice where invoice.inv_no = invoice1.inv_no and "
      "substring(inv_no from 5 for 1) = :pdigit "
      " and (invoice.inv_type is null or invoice.inv_type <> :pkind) ";
  if (!inv_no.empty()) sql += " and inv_no =:pinv_no ";
  sql += " order by inv_no , pro_no ";
  q.SetSQL(sql);
  q.ParamByName("pdigit").SetAsString("2");
  q.ParamByName("pkind").SetAsString(kCreditNoteType);
  if (!inv_no.empty()) q.ParamByName("pinv_no").SetAsString(inv_no);
  q.Open();
  std::vector<TPickLine> lines;
  for (; !q.Eof(); q.Next()) {
    TPickLine l;
    l.InvNo = q.Fields(0).AsString();
    l.InvDate = q.Fields(1).AsString();
    l.ProNo = q.FieldByName("PRO_NO").AsString();
    l.ProName = q.FieldByName("PRO_NAME").AsString();
    l.ProUnit = q.FieldByName("PRO_UNIT").AsString();
    l.CutStock = q.FieldByName("CUT_STOCK").AsString();
    l.Quantity = TicksOf(q.FieldByName("PRO_QTY"));
    l.UnitPrice = TicksOf(q.FieldByName("UNIT_PRICE"));
    l.Discount = TicksOf(q.FieldByName("DISCOUNT"));
    l.Price = SatangOf(q.FieldByName("PRICE"));
    l.ProSale = TicksOf(q.FieldByName("PRO_SALE"));
    l.TaxRate = TicksOf(q.FieldByName("TAX_RATE"));
    lines.push_back(std::move(l));
  }
  q.Close();
  return lines;
}

std::optional<std::string> TCreditNoteCore::SaleNoOfName(std::string_view sale_name) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  q.SetSQL(" select sale_no, sale_name from sale order by sale_no ");
  q.Open();
  std::optional<std::string> found;
  for (; !q.Eof() && !found; q.Next())
    if (FoldedCode(q.Fields(1).AsString()) == FoldedCode(sale_name)) found = q.Fields(0).AsString();
  q.Close();
  return found;
}

std::optional<TPickLine> TCreditNoteCore::FindPickLine(std::string_view inv_ref,
                                                       std::string_view pro_no) {
  if (inv_ref.empty()) return std::nullopt;
  for (TPickLine& line : ReadPickList(inv_ref))
    if (FoldedCode(line.ProNo) == FoldedCode(pro_no)) return std::move(line);
  return std::nullopt;
}

TCreditNoteTotals TCreditNoteCore::Totals(std::string_view inv_no) {
  TCreditNoteTotals totals =
      CreditNoteTotals(Settings().TypeVat, ReadLines(inv_no),
                       [this, inv_no](std::string_view ref) { return DocumentValue(inv_no, ref); });
  // The credit, its VAT and the net as the note stores and prints them.
  if (const std::optional<TDocumentHeader> stored = document_.ReadHeader(inv_no)) {
    totals.Credit = stored->Total;
    totals.Vat = stored->Tax;
    totals.Net = stored->SumTotal;
  }
  totals.Corrected = totals.OldValue + totals.Credit;
  return totals;
}

std::map<int64_t, int64_t> TCreditNoteCore::TakeTheRest(const std::string& inv_no,
                                                        const std::vector<TCreditLine>& lines,
                                                        TCreditNoteTotals& totals) {
  std::map<int64_t, int64_t> extra_tax;  // AUTO -> satang
  std::map<std::string, std::vector<TCreditLine>> against;
  for (const TCreditLine& credit : lines)
    if (!credit.InvRef.empty()) against[credit.InvRef].push_back(credit);
  for (const auto& [ref, its_lines] : against) {
    const TCreditedDocument document = ReadCreditedDocument(*queries_->Value, ref, true);
    if (!document.Found || document.Type == kCreditNoteType || document.Sold.empty()) continue;
    // Taken whole: the notes (this one as its lines now are) took back each product's value.
    std::map<std::string, int64_t> credited;
    for (const TNoteShare& note : document.Notes)
      for (const auto& [product, price] : note.Prices) credited[product] += price;
    bool whole = true;
    for (const auto& [product, sold] : document.Sold) whole &= sold.Price + credited[product] == 0;
    if (!whole) continue;
    // What the other notes left of the document's value and VAT, against what this note's
    // lines against it credit; only rounding may part them.
    int64_t rest = document.Value;
    int64_t rest_vat = document.Vat;
    for (const TNoteShare& note : document.Notes)
      if (note.InvNo != inv_no) {
        rest += note.Credit;
        rest_vat += note.Vat;
      }
    const TCreditNoteTotals own = CreditNoteTotals(Settings().TypeVat, its_lines, {});
    const int64_t to_credit = -rest - own.Credit;
    const int64_t to_vat = -rest_vat - own.Vat;
    const auto rounding = static_cast<int64_t>(document.Notes.size()) + 1;
    if (std::abs(to_credit) > rounding || std::abs(to_vat) > rounding) continue;
    totals.Credit += to_credit;
    totals.Vat += to_vat;
    extra_tax[its_lines.back().Line.Auto] += to_vat;
  }
  totals.Net = totals.Credit + totals.Vat;
  return extra_tax;
}

std::vector<TCreditLine> TCreditNoteCore::WriteTotals(const std::string& inv_no,
                                                      bool settle_lines) {
  std::vector<TCreditLine> lines = ReadLines(inv_no);
  TSDBQuery& w = *queries_->Write;
  // The old value takes no part in what is stored.
  TCreditNoteTotals figures = CreditNoteTotals(Settings().TypeVat, lines, {});
  const std::map<int64_t, int64_t> extra_tax = TakeTheRest(inv_no, lines, figures);
  if (settle_lines) {
    // The tax is reckoned once over each mode's nets; each line's own rounding would leave the
    // lines a satang or more away from the header.
    std::map<std::string, std::vector<TCreditLine*>> by_mode;
    for (TCreditLine& credit : lines)
      by_mode[std::string(LineVatMode(credit.Line.VStatus, Settings().TypeVat))].push_back(&credit);
    for (const auto& [mode, mode_lines] : by_mode) {
      std::vector<TTotalsLine> totals_lines;
      for (const TCreditLine* credit : mode_lines)
        totals_lines.push_back(TotalsLineOf(credit->Line));
      const std::vector<int64_t> taxes = LineTaxes(2, mode, totals_lines);
      for (size_t i = 0; i < mode_lines.size(); ++i) {
        TDocumentLine& line = mode_lines[i]->Line;
        const auto extra = extra_tax.find(line.Auto);
        const int64_t tax = taxes[i] + (extra == extra_tax.end() ? 0 : extra->second);
        const int64_t total = mode == "0" ? line.Price + tax : line.Price;
        if (line.Tax == tax && line.Total == total) continue;
        w.Close();
        w.SetSQL(" update invoice1 set tax=:ptax,total=:ptotal where auto =:pauto ");
        w.ParamByName("ptax").SetAsFloat(SatangToDouble(tax));
        w.ParamByName("ptotal").SetAsFloat(SatangToDouble(total));
        w.ParamByName("pauto").SetAsLargeInt(line.Auto);
        Exec(w);
        line.Tax = tax;
        line.Total = total;
      }
    }
  }
  const TDocumentTotals totals = StoredTotals(figures);
  w.Close();
  w.SetSQL(
      " update invoice set total=:ptotal,discount=:pdiscount,tax=:ptax, "
      " sum_total=:psum_total where inv_no =:pinv_no ");
  w.ParamByName("ptotal").SetAsFloat(SatangToDouble(totals.Total));
  w.ParamByName("pdiscount").SetAsFloat(0);
  w.ParamByName("ptax").SetAsFloat(SatangToDouble(totals.Tax));
  w.ParamByName("psum_total").SetAsFloat(SatangToDouble(totals.GrandTotal));
  w.ParamByName("pinv_no").SetAsString(inv_no);
  Exec(w);
  return lines;
}

TSaveOutcome TCreditNoteCore::SaveHeader(TDocumentHeader& header, const THeaderSaveContext& context,
                                         const TDocumentUi& ui) {
  TDocumentHeader record = header;
  if (context.State == TEditState::kAdd) {
    // Never set by the window: a new note does not carry them from the document shown before.
    const TDocumentHeader fresh;
    record.OfNo = fresh.OfNo;
    record.RetNo = fresh.RetNo;
    record.RefBill = fresh.RefBill;
    record.WarnDate = fresh.WarnDate;
    record.RetDate = fresh.RetDate;
    record.GetBill = fresh.GetBill;
    record.GetMoney = fresh.GetMoney;
    record.FgMoney = fresh.FgMoney;
    record.MoneyOk = fresh.MoneyOk;
    record.Earn = fresh.Earn;
    record.Fp = fresh.Fp;
    record.FgEnd = fresh.FgEnd;
    record.FgBye = fresh.FgBye;
  } else {
    const std::optional<TDocumentHeader> stored = document_.ReadHeader(header.InvNo);
    if (!stored || stored->InvType != kCreditNoteType) {
      TSaveOutcome refused;
      refused.Result = TSaveResult::kInvalid;
      refused.Number = header.InvNo;
      return refused;
    }
    record.InvType = kCreditNoteType;
    record.InvTime = stored->InvTime;
    record.TaxRate = stored->TaxRate;
  }
  record.Discount = 0;
  THeaderSaveContext save = context;
  if (context.State != TEditState::kAdd) {
    // The totals are the lines', each in the mode it was saved under, never today's setting:
    // a header save changes no amount the lines have not changed.
    save.AlsoWrite = [this, &context](const TDocumentHeader& written) {
      if (context.AlsoWrite) context.AlsoWrite(written);
      WriteTotals(written.InvNo, false);
    };
  }
  TSaveOutcome outcome = document_.SaveHeader(record, save, ui);
  if (!outcome.ok()) return outcome;
  if (const std::optional<TDocumentHeader> stored = document_.ReadHeader(record.InvNo)) {
    record.Total = stored->Total;
    record.Discount = stored->Discount;
    record.Tax = stored->Tax;
    record.SumTotal = stored->SumTotal;
  }
  outcome.Totals = StoredTotals(Totals(record.InvNo));
  header = record;
  return outcome;
}

TSaveOutcome TCreditNoteCore::SaveLine(TCreditLine& line, TEditState line_state,
                                       const TDocumentHeader& header, const TDocumentUi& ui) {
  TSaveOutcome outcome;
  outcome.Number = header.InvNo;
  const bool adding = line_state == TEditState::kAdd;
  TCreditLine record = line;
  TDocumentLine& l = record.Line;
  l.InvNo = header.InvNo;
  l.CustNo = header.CustNo;
  l.StkPost = kCreditStockCode;
  l.Earn = kTicks;
  l.Attrib.clear();
  l.Attrib2.clear();
  l.WarnDate.clear();
  l.SPrice = 0;
  l.FgBill = 0;
  const TCreditLine prepared = record;
  return document_.Retried(ui, outcome, [&] {
    record = prepared;
    TSaveOutcome attempt = outcome;
    Begin();
    // The note as stored, held to the commit (as the document core's line saves hold theirs).
    const std::optional<TDocumentHeader> stored = document_.LockHeader(header.InvNo);
    if (!stored) return document_.Missing(attempt, ui);
    if (stored->InvType != kCreditNoteType) {
      RollbackQuietly();
      attempt.Result = TSaveResult::kInvalid;
      return attempt;
    }
    l.CustNo = stored->CustNo;
    const auto refuse = [&](const char* message, TSaveResult result) {
      RollbackQuietly();
      Tell(ui.Show, message);
      attempt.Result = result;
      return attempt;
    };
    const TCreditedLine credited = CreditedLineOf(header.InvNo, record);
    // Credited as it was sold: in the VAT mode of the credited line.
    l.VStatus = std::string(
        LineVatMode(credited.Sold ? credited.Sold->VStatus : std::string(), Settings().TypeVat));
    ComputeCreditLine(l.VStatus, record);
    record.IssuedValue = credited.IssuedValue;
    if (credited.Sold && record.Credited > credited.Sold->Quantity)
      return refuse(kMsgCreditBeyondSold, TSaveResult::kNotEnough);
    TSDBQuery& w = *queries_->Write;
    w.Close();
    w.SetSQL(adding ? kLineInsert : kLineUpdate);
    BindCreditLine(w, record);
    if (!adding) w.ParamByName("pauto").SetAsLargeInt(l.Auto);
    Exec(w);
    if (!adding && w.RowsAffected() != 1)
      return refuse(kMsgNotFound, TSaveResult::kInvalid);  // gone, or another's
    if (credited.Sold) {
      // The notes together never take back more of the product than the invoice sold; a line
      // that lowers what they take back is let through.
      const int64_t after = CreditedPrice(record.InvRef, l.ProNo);
      if (credited.Sold->Price + after < 0 && after < credited.PriceBefore)
        return refuse(kMsgCreditBeyondLeft, TSaveResult::kNotEnough);
    }
    if (!record.InvRef.empty()) {
      // Every line of the note against the document keeps the one value.
      w.Close();
      w.SetSQL(
          " update invoice1 set pro_result=:ppro_result "
          " where inv_no =:pinv_no and inv_ref =:pinv_ref ");
      w.ParamByName("ppro_result").SetAsFloat(SatangToDouble(record.IssuedValue));
      w.ParamByName("pinv_no").SetAsString(header.InvNo);
      w.ParamByName("pinv_ref").SetAsString(record.InvRef);
      Exec(w);
    }
    if (adding) {
      // The transaction holds the line table's write lock: the greatest key of the note is the
      // line just inserted.
      TSDBQuery& q = *queries_->Read;
      q.Close();
      q.SetSQL(" select max(auto) from invoice1 where inv_no =:pinv_no ");
      q.ParamByName("pinv_no").SetAsString(l.InvNo);
      q.Open();
      l.Auto = q.Fields(0).AsLargeInt();
      q.Close();
    }
    for (const TCreditLine& stored_line : WriteTotals(header.InvNo))
      if (stored_line.Line.Auto == l.Auto) {
        l.Tax = stored_line.Line.Tax;
        l.Total = stored_line.Line.Total;
      }
    database_->Commit(true);
    line = record;
    attempt.Result = TSaveResult::kSaved;
    attempt.Auto = l.Auto;
    attempt.Totals = StoredTotals(Totals(header.InvNo));
    return attempt;
  });
}

TCreditNoteCore::TCreditedLine TCreditNoteCore::CreditedLineOf(const std::string& note_no,
                                                               const TCreditLine& line) {
  TCreditedLine credited;
  if (line.InvRef.empty()) return credited;
  const TCreditedDocument document = ReadCreditedDocument(*queries_->Value, line.InvRef, true);
  const std::string product = FoldedCode(line.Line.ProNo);
  if (document.Found && document.Type != kCreditNoteType) {
    const auto sold = document.Sold.find(product);
    if (sold != document.Sold.end()) credited.Sold = sold->second;
  }
  for (const TNoteShare& note : document.Notes) {
    const auto price = note.Prices.find(product);
    if (price != note.Prices.end()) credited.PriceBefore += price->second;
  }
  // The value the note's lines keep for the document (the edited line's own among them), else
  // what was open to it when it first credited the document.
  for (const TCreditLine& own : ReadLines(note_no))
    if (own.InvRef == line.InvRef && own.IssuedValue != 0) credited.IssuedValue = own.IssuedValue;
  if (credited.IssuedValue == 0) credited.IssuedValue = OpenValueBefore(document, note_no);
  return credited;
}

int64_t TCreditNoteCore::CreditedPrice(const std::string& inv_ref, const std::string& pro_no) {
  const TCreditedDocument document = ReadCreditedDocument(*queries_->Value, inv_ref, false);
  int64_t sum = 0;
  for (const TNoteShare& note : document.Notes) {
    const auto price = note.Prices.find(FoldedCode(pro_no));
    if (price != note.Prices.end()) sum += price->second;
  }
  return sum;
}

TSaveOutcome TCreditNoteCore::DeleteLine(int64_t auto_no, const TDocumentHeader& header,
                                         const TDocumentUi& ui) {
  TSaveOutcome outcome;
  outcome.Number = header.InvNo;
  return document_.Retried(ui, outcome, [&] {
    TSaveOutcome attempt = outcome;
    Begin();
    const std::optional<TDocumentHeader> stored = document_.LockHeader(header.InvNo);
    if (!stored) return document_.Missing(attempt, ui);
    if (stored->InvType != kCreditNoteType) {
      RollbackQuietly();
      attempt.Result = TSaveResult::kInvalid;
      return attempt;
    }
    TSDBQuery& w = *queries_->Write;
    w.Close();
    w.SetSQL(" delete from invoice1 where auto =:q_inv_id and inv_no =:pinv_no ");
    w.ParamByName("q_inv_id").SetAsLargeInt(auto_no);
    w.ParamByName("pinv_no").SetAsString(header.InvNo);
    Exec(w);
    WriteTotals(header.InvNo);
    database_->Commit(true);
    attempt.Result = TSaveResult::kSaved;
    attempt.Totals = StoredTotals(Totals(header.InvNo));
    return attempt;
  });
}

TSaveOutcome TCreditNoteCore::DeleteDocument(std::string_view inv_no, const TDocumentUi& ui) {
  if (!IsCreditNote(inv_no)) {
    TSaveOutcome refused;
    refused.Result = TSaveResult::kInvalid;
    refused.Number = std::string(inv_no);
    return refused;
  }
  return document_.DeleteDocument(inv_no, ui);
}

TSaveOutcome TCreditNoteCore::CarryOver(std::string_view old_no, const TCarryOverContext& context,
                                        const TDocumentUi& ui) {
  const std::optional<TDocumentHeader> old = document_.ReadHeader(old_no);
  if (!old || old->InvType != kCreditNoteType) {
    TSaveOutcome refused;
    refused.Result = TSaveResult::kInvalid;
    refused.Number = std::string(old_no);
    return refused;
  }
  if (ui.Confirm && !ui.Confirm(kMsgConfirmCarryOver)) {
    Tell(ui.Show, kMsgCarryOverCancelled);
    TSaveOutcome declined;
    declined.Result = TSaveResult::kDeclined;
    declined.Number = std::string(old_no);
    return declined;
  }
  TDocumentHeader header = NewCreditNoteHeader(context.Random, context.InvDate);
  header.CustNo = old->CustNo;
  header.CustName = old->CustName;
  header.CustCard = old->CustCard;
  header.CustBirth = old->CustBirth;
  header.SaleNo = old->SaleNo;
  header.SaleName = old->SaleName;
  header.CustCre = old->CustCre;
  // The new note starts without a bill discount: the old note's was given on its own figures.
  header.CustDisc = 0;
  header.RefOrder = old->InvNo;
  header.DueDate = context.DueDate;

  THeaderSaveContext save;
  save.State = TEditState::kAdd;
  save.InvTime = context.InvTime;
  const std::string old_number = old->InvNo;
  save.AlsoWrite = [this, &old_number](const TDocumentHeader& written) {
    std::vector<TCreditLine> lines = ReadLines(old_number);
    std::sort(lines.begin(), lines.end(),
              [](const TCreditLine& a, const TCreditLine& b) { return a.Line.Auto < b.Line.Auto; });
    TSDBQuery& w = *queries_->Write;
    for (const TCreditLine& credit : lines) {
      TCreditLine copy;
      copy.Line = credit.Line;
      copy.Line.InvNo = written.InvNo;
      w.Close();
      w.SetSQL(
          " insert into invoice1 "
          " (inv_no,pro_no,pro_pict,pro_name,attrib,attrib2,pro_qty,pro_unit,unit_price, "
          " earn,warn_date,discount,v_status,price,s_price,fg_bill,p_bill,tax_rate,tax, "
          " total,cut_stock,stk_post ) "
          " values "
          " (:pinv_no,:ppro_no,:ppro_pict,:ppro_name,:pattrib,:pattrib2,:ppro_qty, "
          " :ppro_unit,:punit_price,:pearn,:pwarn_date,:pdiscount, "
          " :pv_status,:pprice,:ps_price,:pfg_bill,:pp_bill,:ptax_rate,:ptax,:ptotal, "
          " :pcut_stock,:pstk_post) ");
      w.ParamByName("ppro_pict").SetAsString("");
      BindCopiedLine(w, copy.Line);
      Exec(w);
    }
    for (const TCreditLine& credit : lines) {
      w.Close();
      w.SetSQL(
          " update invoice1 set pro_qty=:ppro_qty,unit_price=:punit_price, "
          " discount=:pdiscount,price=:pprice,s_price=:ps_price "
          " where auto =:pauto and inv_no =:pinv_no ");
      for (const char* zero : {"ppro_qty", "punit_price", "pdiscount", "pprice", "ps_price"})
        w.ParamByName(zero).SetAsFloat(0);
      w.ParamByName("pauto").SetAsLargeInt(credit.Line.Auto);
      w.ParamByName("pinv_no").SetAsString(old_number);
      Exec(w);
    }
    WriteTotals(written.InvNo);
    // The old note's lines keep the TAX and TOTAL they had; only its header goes to zero.
    WriteTotals(old_number, false);
  };
  TSaveOutcome outcome = SaveHeader(header, save, ui);
  if (outcome.ok()) outcome.Totals = StoredTotals(Totals(header.InvNo));
  return outcome;
}

}  // namespace sdb::app
