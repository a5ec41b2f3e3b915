#include "app/documents/core/credit_note.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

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
  q.ParamByName("ppro_result").SetAsFloat(0);
  q.ParamByName("pold_total").SetAsFloat(SatangToDouble(c.OldTotal));
}

// `text` with its Latin capitals made small (Thai letters have no case).
std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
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
  // Each credited document once, with the first of the note's lines against it.
  std::map<std::string, int64_t> first_auto;
  std::vector<std::string> credited;  // in the lines' order
  std::vector<TTotalsLine> totals_lines;
  for (const TCreditLine& credit : lines) {
    totals_lines.push_back(TotalsLineOf(credit.Line));
    if (credit.InvRef.empty()) continue;
    const auto [it, added] = first_auto.emplace(credit.InvRef, credit.Line.Auto);
    if (added)
      credited.push_back(credit.InvRef);
    else
      it->second = std::min(it->second, credit.Line.Auto);
  }
  if (document_value)
    for (const std::string& ref : credited) t.OldValue += document_value(ref, first_auto[ref]);
  // The VAT sale's totals: nets, tax over them rounded once, no bill discount.
  const TDocumentTotals vat = RecalcTotals(2, type_vat, 0, totals_lines);
  t.Credit = vat.Total;
  t.Vat = vat.Tax;
  t.Net = vat.GrandTotal;
  // The old value is before VAT, as the credit value is: the two differ by the credit exactly.
  t.Corrected = t.OldValue + t.Credit;
  return t;
}

int64_t OpenDocumentValue(TSDBQuery& q, std::string_view note_no, std::string_view inv_ref,
                          int64_t first_auto) {
  // The header's TOTAL and INV_TYPE of `inv_no`; nullopt when it is gone.
  const auto header =
      [&q](std::string_view inv_no) -> std::optional<std::pair<std::string, int64_t>> {
    q.Close();
    q.SetSQL(" select inv_type, total from invoice where inv_no =:p_inv_no ");
    q.ParamByName("p_inv_no").SetAsString(inv_no);
    q.Open();
    std::optional<std::pair<std::string, int64_t>> row;
    if (!q.Eof()) row.emplace(q.Fields(0).AsString(), SatangOf(q.Fields(1)));
    q.Close();
    return row;
  };
  // The nets of `lines` as a credit note totals them (a positive line discount only).
  const auto nets = [](const std::vector<TDocumentLine>& lines) {
    int64_t sum = 0;
    for (const TDocumentLine& line : lines) sum += LineAmounts(TotalsLineOf(line)).Net;
    return sum;
  };
  const auto line_of = [&q] {
    TDocumentLine line;
    line.Quantity = TicksOf(q.FieldByName("PRO_QTY"));
    line.UnitPrice = TicksOf(q.FieldByName("UNIT_PRICE"));
    line.Discount = TicksOf(q.FieldByName("DISCOUNT"));
    return line;
  };

  const auto credited = header(inv_ref);
  int64_t value = credited ? credited->second : 0;

  // Other documents' lines against it entered before the note's, by document.
  q.SetSQL(
      " select inv_no, auto, pro_qty, unit_price, discount from invoice1 "
      " where inv_ref =:p_inv_ref ");
  q.ParamByName("p_inv_ref").SetAsString(inv_ref);
  q.Open();
  std::map<std::string, std::vector<TDocumentLine>> earlier;
  for (; !q.Eof(); q.Next()) {
    const std::string inv_no = q.FieldByName("INV_NO").AsString();
    const int64_t auto_no = q.FieldByName("AUTO").AsLargeInt();
    if (inv_no == note_no || (first_auto > 0 && auto_no >= first_auto)) continue;
    earlier[inv_no].push_back(line_of());
  }
  q.Close();
  for (const auto& [inv_no, against] : earlier) {
    // Only a credit note takes back.
    const auto note = header(inv_no);
    if (!note || note->first != kCreditNoteType) continue;
    q.SetSQL(" select pro_qty, unit_price, discount from invoice1 where inv_no =:p_inv_no ");
    q.ParamByName("p_inv_no").SetAsString(inv_no);
    q.Open();
    std::vector<TDocumentLine> all;
    for (; !q.Eof(); q.Next()) all.push_back(line_of());
    q.Close();
    // Its credit value as stored, before VAT under the tax type it was saved with; a note over
    // several documents shares it out by its nets against each.
    const int64_t all_nets = nets(all);
    const int64_t these_nets = nets(against);
    if (these_nets == all_nets)
      value += note->second;
    else if (all_nets != 0)
      value += MulDivRound(note->second, these_nets, all_nets);
  }
  return value;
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

int64_t TCreditNoteCore::DocumentValue(std::string_view note_no, std::string_view inv_ref,
                                       int64_t first_auto) {
  return OpenDocumentValue(*queries_->Value, note_no, inv_ref, first_auto);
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
    if (Folded(q.Fields(1).AsString()) == Folded(sale_name)) found = q.Fields(0).AsString();
  q.Close();
  return found;
}

std::optional<TPickLine> TCreditNoteCore::FindPickLine(std::string_view inv_ref,
                                                       std::string_view pro_no) {
  if (inv_ref.empty()) return std::nullopt;
  for (TPickLine& line : ReadPickList(inv_ref))
    if (Folded(line.ProNo) == Folded(pro_no)) return std::move(line);
  return std::nullopt;
}

TCreditNoteTotals TCreditNoteCore::Totals(std::string_view inv_no) {
  return CreditNoteTotals(Settings().TypeVat, ReadLines(inv_no),
                          [this, inv_no](std::string_view ref, int64_t first_auto) {
                            return DocumentValue(inv_no, ref, first_auto);
                          });
}

std::vector<TCreditLine> TCreditNoteCore::WriteTotals(const std::string& inv_no,
                                                      bool settle_lines) {
  std::vector<TCreditLine> lines = ReadLines(inv_no);
  TSDBQuery& w = *queries_->Write;
  if (settle_lines) {
    // The tax is reckoned once over the note's nets; each line's own rounding would leave the
    // lines a satang or more away from the header.
    std::vector<TDocumentLine*> shares;
    for (TCreditLine& credit : lines) shares.push_back(&credit.Line);
    document_.StoreLineTaxShares(w, "invoice1", shares);
  }
  // The old value takes no part in what is stored.
  const TDocumentTotals totals = StoredTotals(CreditNoteTotals(Settings().TypeVat, lines, {}));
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
  TSaveOutcome outcome = document_.SaveHeader(record, context, ui);
  if (outcome.ok()) header = record;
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
  l.VStatus = Settings().TypeVat;
  l.Attrib.clear();
  l.Attrib2.clear();
  l.WarnDate.clear();
  l.SPrice = 0;
  l.FgBill = 0;
  ComputeCreditLine(Settings().TypeVat, record);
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
    TSDBQuery& w = *queries_->Write;
    w.Close();
    w.SetSQL(adding ? kLineInsert : kLineUpdate);
    BindCreditLine(w, record);
    if (!adding) w.ParamByName("pauto").SetAsLargeInt(l.Auto);
    Exec(w);
    if (!adding && w.RowsAffected() != 1) {
      // The line is gone, or belongs to another document.
      RollbackQuietly();
      Tell(ui.Show, kMsgNotFound);
      attempt.Result = TSaveResult::kInvalid;
      return attempt;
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
