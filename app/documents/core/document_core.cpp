/*
 * Saves and deletes a document's header and lines, keeping its totals, line taxes, `bank` row and
 * the last-number record `que` in step within one transaction per attempt. The public saves go
 * through Retried, which hands a one-attempt function to RetrySave and turns an exception into an
 * outcome and a message. An attempt begins, takes `que` where it needs it, then holds the header,
 * then reads or writes lines, then stores totals and commits; that order keeps workstations from
 * waiting on each other crosswise and from totalling stale lines. Selects run on queries_->Read
 * and the saves' statements on queries_->Write.
 */
#include "app/documents/core/document_core.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/documents/core/account_balance.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_vat_mode.h"
#include "app/documents/core/query_on.h"
#include "app/platform/save_retry.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb::app {

namespace {

constexpr int64_t kTicks = TCurrency::kTicksPerUnit;
// The rate 7 in the scale TaxRate is held in; TicksToDouble turns it back into 7.0 when it is
// bound or used to compute a tax.
constexpr int64_t kVatRateTicks = 7 * kTicks;

// The unique INV_NO index refused a number already on file.
bool IsNumberClash(const std::exception& error) {
  // An exception of another type casts to null and is no clash. The code alone is not enough,
  // since it stands for a failed check in general, so the text must name the unique constraint
  // too.
  const auto* engine = dynamic_cast<const ESDBEngineError*>(&error);
  return engine != nullptr &&
         engine->ErrorCode() == static_cast<int32_t>(TSDBCursorStatus::kCheckFailed) &&
         engine->ErrorText().find("Constraint unique") != std::string::npos;
}

// A number already on file makes the header save take the next one this many times.
constexpr int kClashTries = 100;

// A sale's account row never credits the member: a bill discount saved before any line would
// make the total negative.
int64_t AccountAmount(const TDocumentTotals& totals) {
  // The header still stores the negative SUM_TOTAL; just the account row is held at zero. A
  // GrandTotal of -5000 gives 0 here.
  return std::max<int64_t>(0, totals.GrandTotal);
}

const std::string& CashTerm() {
  // The Thai word for cash, converted once to code page 874 because SaveHeaderOnce compares it
  // byte for byte with the header's CustCre.
  static const std::string term = platform::Utf8ToCp874("สด");
  return term;
}

// One list feeds the insert's columns, its markers and the update's assignments. A column added
// here also needs a parameter named "p" plus the column in BindHeader, or the statement runs with
// a marker nobody bound.
constexpr const char* kHeaderColumns =
    "inv_no,of_no,ret_no,ref_bill,p_bill,inv_type,inv_date,inv_time,warn_date,ret_date,"
    "cust_no,cust_name,cust_card,cust_birth,sale_no,sale_name,ref_order,tax_rate,total,"
    "discount,tax,sum_total,due_date,get_bill,fg_bill,get_money,fg_money,money_ok,fg_ok,"
    "cust_cre,cust_disc,earn,fp,fg_end,fg_bye";

// INV_NO is left out on purpose of both lists: inserts name it themselves, and an update built
// from the list therefore cannot move a line to another document.
constexpr const char* kLineColumns =
    "cust_no,pro_no,pro_name,pro_group,attrib,attrib2,pro_qty,pro_unit,unit_price,earn,"
    "warn_date,discount,v_status,price,s_price,fg_bill,p_bill,tax_rate,tax,total,cut_stock,"
    "stk_post";
// The same without PRO_GROUP (modes whose lines do not carry the product's group).
constexpr const char* kLineColumnsWithoutGroup =
    "cust_no,pro_no,pro_name,attrib,attrib2,pro_qty,pro_unit,unit_price,earn,"
    "warn_date,discount,v_status,price,s_price,fg_bill,p_bill,tax_rate,tax,total,cut_stock,"
    "stk_post";

// Spaces are not trimmed, so the lists above must be written without them, or a blank would end up
// inside a parameter name. The last name has no comma after it and is pushed after the loop.
std::vector<std::string> Split(const char* columns) {
  std::vector<std::string> names;
  std::string name;
  for (const char* c = columns; *c != '\0'; ++c) {
    if (*c == ',') {
      names.push_back(name);
      name.clear();
    } else {
      name += *c;
    }
  }
  names.push_back(name);
  return names;
}

// "a=:pa,b=:pb" of `columns`.
std::string Assignments(const char* columns) {
  std::string text;
  for (const std::string& name : Split(columns))
    text += (text.empty() ? "" : ",") + name + "=:p" + name;
  return text;
}

// ":pa,:pb" of `columns`.
std::string Markers(const char* columns) {
  std::string text;
  for (const std::string& name : Split(columns)) text += (text.empty() ? ":p" : ", :p") + name;
  return text;
}

// Values are bound by name, so the order here is free. Money goes through SatangToDouble but
// TaxRate and Earn through TicksToDouble; swapping the two would store a figure of the wrong
// scale.
void BindHeader(TSDBQuery& q, const TDocumentHeader& h) {
  auto text = [&q](const char* name, const std::string& value) {
    q.ParamByName(name).SetAsString(value);
  };
  text("pinv_no", h.InvNo);
  text("pof_no", h.OfNo);
  text("pret_no", h.RetNo);
  text("pref_bill", h.RefBill);
  text("pp_bill", h.PBill);
  text("pinv_type", h.InvType);
  text("pinv_date", h.InvDate);
  text("pinv_time", h.InvTime);
  text("pwarn_date", h.WarnDate);
  text("pret_date", h.RetDate);
  text("pcust_no", h.CustNo);
  text("pcust_name", h.CustName);
  text("pcust_card", h.CustCard);
  text("pcust_birth", h.CustBirth);
  text("psale_no", h.SaleNo);
  text("psale_name", h.SaleName);
  text("pref_order", h.RefOrder);
  q.ParamByName("ptax_rate").SetAsFloat(TicksToDouble(h.TaxRate));
  q.ParamByName("ptotal").SetAsFloat(SatangToDouble(h.Total));
  q.ParamByName("pdiscount").SetAsFloat(SatangToDouble(h.Discount));
  q.ParamByName("ptax").SetAsFloat(SatangToDouble(h.Tax));
  q.ParamByName("psum_total").SetAsFloat(SatangToDouble(h.SumTotal));
  text("pdue_date", h.DueDate);
  text("pget_bill", h.GetBill);
  q.ParamByName("pfg_bill").SetAsInteger(h.FgBill);
  text("pget_money", h.GetMoney);
  q.ParamByName("pfg_money").SetAsInteger(h.FgMoney);
  text("pmoney_ok", h.MoneyOk);
  q.ParamByName("pfg_ok").SetAsInteger(h.FgOk);
  text("pcust_cre", h.CustCre);
  q.ParamByName("pcust_disc").SetAsFloat(SatangToDouble(h.CustDisc));
  q.ParamByName("pearn").SetAsFloat(TicksToDouble(h.Earn));
  text("pfp", h.Fp);
  text("pfg_end", h.FgEnd);
  text("pfg_bye", h.FgBye);
}

void BindLine(TSDBQuery& q, const TDocumentLine& l) { BindLineColumns(q, l); }

}  // namespace

// The core's queries, on the window's connection.
class TDocumentCore::TQueries : public TSDBComponentOwner {
 public:
  // Two queries let a select run on Read without disturbing the statement being prepared on Write.
  // Both take the same database name, so both work on the connection whose transaction the core
  // begins.
  explicit TQueries(const std::string& alias) {
    for (TSDBQuery** query : {&Read, &Write}) {
      *query = &Create<TSDBQuery>();
      (*query)->SetDatabaseName(alias);
    }
  }
  ~TQueries() override { FreeComponents(); }
  TSDBQuery* Read = nullptr;   // selects
  TSDBQuery* Write = nullptr;  // statements of the saves
};

// Uses a query of its own, freed with `owner`, so it can run before a TDocumentCore exists. An
// empty table gives the default settings rather than an error.
TDocumentSettings ReadDocumentSettings(TSDBDatabase& database) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  query.SetSQL(" select * from tovansys ");
  query.Open();
  TDocumentSettings settings;
  if (!query.Eof()) settings = DocumentSettingsOf(query);
  query.Close();
  return settings;
}

TDocumentSettings DocumentSettingsOf(const TSDBQuery& row) {
  TDocumentSettings settings;
  // The array counts from 0 and the columns from 1: Prefixes[0] comes from PREFIX1.
  for (size_t i = 0; i < settings.Prefixes.size(); ++i)
    settings.Prefixes[i] = row.FieldByName("PREFIX" + std::to_string(i + 1)).AsString();
  settings.TypeVat = row.FieldByName("TYPE_VAT").AsString();
  settings.HaveVat = row.FieldByName("HAVE_VAT").AsString();
  return settings;
}

// Joins "0", two year digits, the month, the fifth character of the number and the customer, cut
// to eleven characters. Due date "25/12/2567", number "ABCD1000123" and customer "C0001" give
// "067121C0001"; a longer customer code loses its end. A text too short for a part contributes
// nothing, where substr past the end would throw.
std::string BillingKey(std::string_view due_date, std::string_view inv_no,
                       std::string_view cust_no) {
  auto part = [](std::string_view text, size_t from, size_t count) {
    return from < text.size() ? std::string(text.substr(from, count)) : std::string();
  };
  std::string key =
      "0" + part(due_date, 8, 2) + part(due_date, 3, 2) + part(inv_no, 4, 1) + std::string(cust_no);
  if (key.size() > 11) key.resize(11);
  return key;
}

std::string TempDocumentNo(int random) { return "TEMP" + std::to_string(random); }

void ComputeLineAmounts(const TDocumentMode& mode, std::string_view type_vat, TDocumentLine& line) {
  // With type "0" the tax comes on top: a net of 10000 at 7 gives Tax 700 and Total 10700. With
  // type "1" it lies inside: a net of 10700 gives Tax 700 and Total stays 10700. Another type, or
  // a mode without VAT, leaves Tax at 0. TaxRate must be set before the call. On a save,
  // StoreLineTaxShares may later replace these figures with the line's share of the document's
  // tax.
  line.Price = LineAmounts(TotalsLineOf(line)).Net;
  line.Tax = 0;
  line.Total = line.Price;
  if (!mode.Vat) return;
  const double rate = TicksToDouble(line.TaxRate);
  if (type_vat == "0") {
    const TVatSplit split = AddVatExcluded(line.Price, rate);
    line.Tax = split.Tax;
    line.Total = split.Gross;
  } else if (type_vat == "1") {
    line.Tax = SplitVatIncluded(line.Price, rate).Tax;
  }
}

TDocumentTotals TotalsOfLines(const TDocumentMode& mode, std::string_view type_vat,
                              int64_t bill_discount, const std::vector<TDocumentLine>& lines) {
  std::vector<TTotalsLine> totals_lines;
  totals_lines.reserve(lines.size());
  for (const TDocumentLine& line : lines) totals_lines.push_back(TotalsLineOf(line));
  // The totals routine knows sales' kinds: 1 flat-rate, 2 VAT.
  return app::RecalcTotals(mode.Vat ? 2 : 1, type_vat, SatangToDouble(bill_discount), totals_lines);
}

TDocumentCore::TDocumentCore(TSDBDatabase& database, int mode, TDocumentSettings settings)
    : database_(&database),
      mode_(&DocumentMode(mode)),
      settings_(std::move(settings)),
      queries_(std::make_unique<TQueries>(database.DatabaseName())) {}

// Both the mode and the database are kept by pointer, so the caller's objects must outlive this
// core. The settings are a copy: a change in TOVANSYS does not reach a core already built.
TDocumentCore::TDocumentCore(TSDBDatabase& database, const TDocumentMode& mode,
                             TDocumentSettings settings)
    : database_(&database),
      mode_(&mode),
      settings_(std::move(settings)),
      queries_(std::make_unique<TQueries>(database.DatabaseName())) {}

// Defined here because unique_ptr needs the complete TQueries to delete it, and that class is
// defined in this source alone.
TDocumentCore::~TDocumentCore() = default;

std::string TDocumentCore::Head() const { return DocumentHead(*mode_, settings_.Prefixes); }

// The table name comes from the mode and is joined into the text; the number is bound. Called by
// LockHeader inside a transaction it returns the row as held, called alone it is just a snapshot.
std::optional<TDocumentHeader> TDocumentCore::ReadHeader(std::string_view inv_no) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  q.SetSQL(std::string(" select * from ") + mode_->HeaderTable + " where inv_no =:p_inv_no ");
  q.ParamByName("p_inv_no").SetAsString(inv_no);
  q.Open();
  std::optional<TDocumentHeader> header;
  if (!q.Eof()) header = HeaderOf(q);
  q.Close();
  return header;
}

std::vector<TDocumentLine> TDocumentCore::ReadLines(std::string_view inv_no) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  // AUTO order keeps the lines in a fixed sequence from one read to the next, so the tax shares,
  // which are matched to lines by position, are worked out over the same sequence.
  q.SetSQL(std::string(" select * from ") + mode_->LineTable + " where inv_no =:m_inv_no " +
           " order by auto ");
  q.ParamByName("m_inv_no").SetAsString(inv_no);
  q.Open();
  std::vector<TDocumentLine> lines;
  for (; !q.Eof(); q.Next()) lines.push_back(LineOf(q));
  q.Close();
  return lines;
}

// Stores nothing. The bill discount is the caller's, not the stored one, so a window can ask for
// the totals of a discount not saved yet.
TDocumentTotals TDocumentCore::RecalcTotals(std::string_view inv_no, int64_t bill_discount) {
  const std::vector<TDocumentLine> lines = ReadLines(inv_no);
  return TotalsOfLines(*mode_, VatModeOf(lines), bill_discount, lines);
}

std::string TDocumentCore::VatModeOf(const std::vector<TDocumentLine>& lines) const {
  return DocumentVatMode(*mode_, lines, settings_.TypeVat);
}

// Reserves nothing: another workstation may take the number before the save. SaveHeaderOnce
// therefore reads the last number again and claims it through WriteBack.
TNextNumber TDocumentCore::NextDocumentNo(const TDocumentUi& ui) {
  const std::string head = Head();
  return FormNextNumber(head, ReadLastDocumentNo(*queries_->Read, *mode_), std::nullopt,
                        ui.AskFirstNumber, ui.Show);
}

int64_t TDocumentCore::StockOnHand(std::string_view pro_no, std::string_view cut_stock) {
  if (mode_->FigureOfEveryProduct) return StockOnHandOfEveryProduct(*database_, pro_no);
  return app::StockOnHand(*database_, pro_no, cut_stock);
}

int64_t TDocumentCore::StockFigure(std::string_view pro_no, int64_t editing_auto) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  q.SetSQL(" select pro_total, cut_stock from product where pro_no =:ppro_no ");
  q.ParamByName("ppro_no").SetAsString(pro_no);
  q.Open();
  // A product not on file keeps a total of 0 and an empty CUT_STOCK, and the figure is still
  // worked out from those.
  int64_t pro_total = 0;
  std::string cut_stock;
  if (!q.Eof()) {
    pro_total = TicksOf(q.FieldByName("PRO_TOTAL"));
    cut_stock = q.FieldByName("CUT_STOCK").AsString();
  }
  q.Close();
  // The saved quantity of the line being edited, which the stock on hand already counts. It stays
  // 0 for a new line, for modes whose StockCode is not 1 or whose figure is of every product, and
  // when the stored line names another product, as its quantity then says nothing about this one.
  int64_t own = 0;
  if (editing_auto != 0 && mode_->StockCode == 1 && !mode_->FigureOfEveryProduct) {
    q.SetSQL(std::string(" select pro_no, pro_qty from ") + mode_->LineTable +
             " where auto =:pauto ");
    q.ParamByName("pauto").SetAsLargeInt(editing_auto);
    q.Open();
    if (!q.Eof() && q.FieldByName("PRO_NO").AsString() == pro_no)
      own = TicksOf(q.FieldByName("PRO_QTY"));
    q.Close();
  }
  return app::StockFigure(pro_total, StockOnHand(pro_no, cut_stock), own);
}

TCurrency TDocumentCore::AccountBalance(std::string_view cust_no) {
  return app::AccountBalance(*database_, cust_no);
}

void TDocumentCore::Exec(TSDBQuery& query) {
  // The hook gets the text before the statement runs, so a hook that throws stops the statement
  // and takes the same path as a database error.
  if (hook_) hook_(query.SQL().Text());
  query.ExecSQL();
}

void TDocumentCore::Begin() {
  // A closed connection is opened here, so a save can be the first use of the database.
  if (!database_->Connected()) database_->Open();
  database_->StartTransaction();
}

void TDocumentCore::RollbackQuietly() {
  // Reached also when nothing is open: an attempt may fail before Begin or after it has rolled
  // back itself, and a rollback then would have no transaction to end.
  if (!database_->IsInTransaction()) return;
  // The first error is the one that counts; the rollback's adds nothing the user can do.
  DropFailure([&] { database_->Rollback(); });
}

TSaveOutcome TDocumentCore::Retried(const TDocumentUi& ui, const TSaveOutcome& base,
                                    const std::function<TSaveOutcome()>& attempt,
                                    TSaveResult result, std::string_view message) {
  TSaveOutcome outcome = base;
  try {
    // The attempt may run again from its start, so it has to begin its own transaction, build its
    // outcome afresh and leave the caller's objects alone until its commit. The conflict is caught
    // first because it is a std::exception too, and the general handler would otherwise give it
    // the wrong result and message.
    return RetrySave(*database_, attempt);
  } catch (const ESaveConflict& error) {
    Refuse(outcome, error, ui, TSaveResult::kLocked, kMsgSaveConflict);
  } catch (const std::exception& error) {
    Refuse(outcome, error, ui, result, message);
  }
  return outcome;
}

void TDocumentCore::Refuse(TSaveOutcome& outcome, const std::exception& error,
                           const TDocumentUi& ui, TSaveResult result, std::string_view message) {
  // Rolled back before the message is shown, so no lock is held while the user reads it.
  RollbackQuietly();
  outcome.Error = error.what();
  outcome.Result = result;
  Tell(ui.Show, message);
}

// Needs an open transaction, as header and account row must change together. The amount follows
// the totals; the row's customer is left to the header save.
void TDocumentCore::WriteTotals(const std::string& inv_no, const TDocumentTotals& totals) {
  TSDBQuery& w = *queries_->Write;
  w.Close();
  w.SetSQL(std::string(" update ") + mode_->HeaderTable + " set " +
           " total=:ptotal,discount=:pdiscount,tax=:ptax,sum_total=:psum_total " +
           " where inv_no =:pinv_no ");
  w.ParamByName("ptotal").SetAsFloat(SatangToDouble(totals.Total));
  w.ParamByName("pdiscount").SetAsFloat(SatangToDouble(totals.BillDiscount));
  w.ParamByName("ptax").SetAsFloat(SatangToDouble(totals.Tax));
  w.ParamByName("psum_total").SetAsFloat(SatangToDouble(totals.GrandTotal));
  w.ParamByName("pinv_no").SetAsString(inv_no);
  Exec(w);
  if (!mode_->AccountRow) return;
  w.Close();
  w.SetSQL(" update bank  set  amount=:pamount  where inv_no =:pinv_no ");
  w.ParamByName("pamount").SetAsFloat(SatangToDouble(AccountAmount(totals)));
  w.ParamByName("pinv_no").SetAsString(inv_no);
  Exec(w);
}

std::optional<TDocumentHeader> TDocumentCore::LockHeader(const std::string& inv_no) {
  TSDBQuery& w = *queries_->Write;
  w.Close();
  // Changes nothing; its edit takes the header table's write lock for the transaction.
  w.SetSQL(std::string(" update ") + mode_->HeaderTable + " set inv_no=inv_no " +
           " where inv_no =:pinv_no ");
  w.ParamByName("pinv_no").SetAsString(inv_no);
  Exec(w);
  // The count of rows touched shows whether the document exists. Only with the lock held is the
  // header read, so the values returned cannot change before the transaction ends.
  if (w.RowsAffected() != 1) return std::nullopt;
  return ReadHeader(inv_no);
}

std::optional<TDocumentHeader> TDocumentCore::LockOwnHeader(const std::string& inv_no) {
  std::optional<TDocumentHeader> header = LockHeader(inv_no);
  // A document of a kind this mode does not own counts as missing. The lock taken on the way stays
  // until the caller rolls back, which Missing does.
  if (header && !OwnsKind(OwnedKinds(*mode_), header->InvType)) return std::nullopt;
  return header;
}

std::vector<TDocumentLine> TDocumentCore::SettleLineTaxes(const std::string& inv_no,
                                                          std::string_view type_vat) {
  // Read again after the caller's write, so the new, changed or removed line is reflected. The
  // pointers below stay valid because `lines` does not grow after they are taken, and through them
  // the returned lines carry the taxes just stored, ready for TotalsOfLines.
  std::vector<TDocumentLine> lines = ReadLines(inv_no);
  if (!mode_->Vat) return lines;
  std::vector<TDocumentLine*> shares;
  for (TDocumentLine& line : lines) shares.push_back(&line);
  StoreLineTaxShares(*queries_->Write, mode_->LineTable, shares, type_vat);
  return lines;
}

void TDocumentCore::StoreLineTaxShares(TSDBQuery& w, std::string_view line_table,
                                       const std::vector<TDocumentLine*>& lines) {
  // This overload uses today's TYPE_VAT setting. The saves in this class pass the document's own
  // pricing to the other one instead.
  StoreLineTaxShares(w, line_table, lines, settings_.TypeVat);
}

void TDocumentCore::StoreLineTaxShares(TSDBQuery& w, std::string_view line_table,
                                       const std::vector<TDocumentLine*>& lines,
                                       std::string_view type_vat) {
  std::vector<TTotalsLine> totals_lines;
  for (const TDocumentLine* line : lines) totals_lines.push_back(TotalsLineOf(*line));
  // The taxes are worked out over the lines together, so the caller must pass the document's whole
  // set; a part of it would give other shares. The first argument, 2, is the VAT kind, and
  // taxes[i] belongs to lines[i].
  const std::vector<int64_t> taxes = LineTaxes(2, type_vat, totals_lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    TDocumentLine& line = *lines[i];
    // Type "0" adds the tax to the net: Price 10000 with a share of 700 gives 10700. For other
    // types the price stands as the total. A row whose two figures already match is skipped, so an
    // edit writes just the lines whose share moved.
    const int64_t total = type_vat == "0" ? line.Price + taxes[i] : line.Price;
    if (line.Tax == taxes[i] && line.Total == total) continue;
    w.Close();
    w.SetSQL(" update " + std::string(line_table) + " set tax=:ptax,total=:ptotal " +
             " where auto =:pauto ");
    w.ParamByName("ptax").SetAsFloat(SatangToDouble(taxes[i]));
    w.ParamByName("ptotal").SetAsFloat(SatangToDouble(total));
    w.ParamByName("pauto").SetAsLargeInt(line.Auto);
    Exec(w);
    line.Tax = taxes[i];
    line.Total = total;
  }
}

TSaveOutcome TDocumentCore::Missing(TSaveOutcome& outcome, const TDocumentUi& ui) {
  RollbackQuietly();
  Tell(ui.Show, kMsgDocumentNotFound);
  outcome.Result = TSaveResult::kMissing;
  return outcome;
}

TSaveOutcome TDocumentCore::SaveHeader(TDocumentHeader& header, const THeaderSaveContext& context,
                                       const TDocumentUi& ui) {
  // Lives outside the attempt so that a first number the user typed, and the fact that the
  // messages were shown, survive a retry and the user is not asked again.
  THeaderTries tries;
  return Retried(ui, {}, [&] { return SaveHeaderOnce(header, context, ui, tries); });
}

TSaveOutcome TDocumentCore::SaveHeaderOnce(TDocumentHeader& header,
                                           const THeaderSaveContext& context, const TDocumentUi& ui,
                                           THeaderTries& tries) {
  TSaveOutcome outcome;
  const bool adding = context.State == TEditState::kAdd;
  // The save works on a copy. The caller's header is replaced after the commit, so a failed or
  // repeated attempt starts from what the window holds.
  TDocumentHeader record = header;
  record.FgBill = 0;
  // Derived from the payment term at each save, edits included: 1 for cash, 0 otherwise, whatever
  // the caller put there.
  record.FgOk = record.CustCre == CashTerm() ? 1 : 0;
  if (adding) {
    record.InvType = std::to_string(mode_->Mode);
    record.TaxRate = context.TaxRate.value_or(mode_->Vat ? kVatRateTicks : 0);
    record.InvTime = context.InvTime;
  }
  const std::string head = Head();
  std::optional<std::string>& typed = tries.Typed;
  // A further round comes when an added document lost its number to another workstation. An edit
  // has `written` true from the start and so passes through once.
  for (int attempt = 0; attempt < kNumberTries; ++attempt) {
    TNextNumber next;
    if (adding) {
      // Formed before Begin, because the first-number box may wait on the user and no lock should
      // be held meanwhile. From the second round on the messages are left out.
      next = FormNextNumber(head, ReadLastDocumentNo(*queries_->Read, *mode_), typed,
                            ui.AskFirstNumber, tries.Told ? TShowMessage() : ui.Show);
      tries.Told = true;
      if (next.FirstNumber) typed = next.Typed;
      if (!next.Valid) {
        Tell(ui.Show, next.Full ? FullSequenceMessage(*mode_, head) : std::string(kMsgCannotSave));
        outcome.Result = TSaveResult::kInvalid;
        return outcome;
      }
      record.InvNo = next.Number;
    }
    Begin();
    // An edit holds the header first: a line save holds it from before its line to its
    // commit, so the lines read next stay the document's until this save commits.
    if (!adding && !LockOwnHeader(record.InvNo)) return Missing(outcome, ui);
    // The totals are taken inside the transaction, from the lines as committed, under the
    // pricing the document was issued with: a save after TYPE_VAT changed keeps its figures.
    const std::vector<TDocumentLine> lines =
        adding ? context.CopiedLines.value_or(std::vector<TDocumentLine>())
               : ReadLines(record.InvNo);
    const TDocumentTotals totals = TotalsOfLines(*mode_, VatModeOf(lines), record.CustDisc, lines);
    record.Total = totals.Total;
    record.Discount = totals.BillDiscount;
    record.Tax = totals.Tax;
    record.SumTotal = totals.GrandTotal;
    TSDBQuery& w = *queries_->Write;
    // WriteBack puts the new number in `que` and reports false when the last number is no longer
    // the one `next` was formed from.
    bool written = !adding || WriteBack(next);
    // Another workstation issued a number since it was read.  Its number is read again here
    // and the next one formed without leaving the transaction, unless that would need the
    // first-number box, which only comes before a transaction.
    for (int again = 0; !written && again < kNumberTries; ++again) {
      const TNextNumber fresh =
          FormNextNumber(head, ReadLastDocumentNo(*queries_->Read, *mode_), typed, {}, {});
      if (!fresh.Valid || (fresh.FirstNumber && !typed)) break;
      next = fresh;
      record.InvNo = next.Number;
      written = WriteBack(next);
    }
    // Built once the number is settled, since the key holds a character of it. The clash loop
    // below changes the number and has to build it again.
    record.PBill = BillingKey(record.DueDate, record.InvNo, record.CustNo);
    if (!written) {
      RollbackQuietly();  // another workstation issued a number since it was read
      continue;
    }
    for (int clash = 0;; ++clash) {
      w.Close();
      if (adding) {
        w.SetSQL(std::string(" insert into ") + mode_->HeaderTable + " (" + kHeaderColumns +
                 ") values (" + Markers(kHeaderColumns) + " ) ");
      } else {
        w.SetSQL(std::string(" update ") + mode_->HeaderTable + " set " +
                 Assignments(kHeaderColumns) + " where inv_no =:pinv_no ");
      }
      BindHeader(w, record);
      try {
        Exec(w);
        break;
      } catch (const std::exception& error) {
        // An edit, or an error other than a number clash, goes straight to Retried. For an added
        // document the hundredth refused insert is passed on as well, so the loop ends.
        if (!adding || !IsNumberClash(error) || clash + 1 >= kClashTries) throw;
      }
      // The number is on file already (`que` was behind the documents): the next one is
      // taken, `que` following it inside this transaction, which holds it.
      const TNextNumber after = FormNextNumber(head, record.InvNo, typed, {}, {});
      if (!after.Valid || !WriteBack(after)) throw std::runtime_error("no number left");
      next = after;
      record.InvNo = next.Number;
      record.PBill = BillingKey(record.DueDate, record.InvNo, record.CustNo);
    }
    // After the header, because the lines take the number that finally went in, which a clash may
    // have changed.
    if (adding && context.CopiedLines) InsertCopiedLines(record, *context.CopiedLines);
    if (mode_->AccountRow) {
      w.Close();
      if (adding) {
        w.SetSQL(
            " insert into bank (inv_no, cust_no, tran_date, amount, fg_tran) "
            " values (:pinv_no, :pcust_no, :ptran_date, :pamount, :pfg_tran ) ");
        w.ParamByName("ptran_date").SetAsDateTime(context.TranDate);
        w.ParamByName("pfg_tran").SetAsString(context.TransKind);
      } else {
        // The row follows the document's party when an edit changed it.
        w.SetSQL(
            " update bank  set  amount=:pamount, cust_no=:pcust_no "
            " where inv_no =:pinv_no ");
      }
      w.ParamByName("pinv_no").SetAsString(record.InvNo);
      w.ParamByName("pcust_no").SetAsString(record.CustNo);
      w.ParamByName("pamount").SetAsFloat(SatangToDouble(AccountAmount(totals)));
      Exec(w);
    }
    // Runs before the commit, so what the callback writes in this transaction stands or falls with
    // the document, and an exception from it undoes the header too.
    if (context.AlsoWrite) context.AlsoWrite(record);
    database_->Commit(true);
    // Handed over after the commit, so the window does not show a number or totals that were
    // rolled back.
    header = record;
    outcome.Result = TSaveResult::kSaved;
    outcome.Number = record.InvNo;
    outcome.Totals = totals;
    return outcome;
  }
  Tell(ui.Show, kMsgLocked);
  outcome.Result = TSaveResult::kLocked;
  return outcome;
}

void TDocumentCore::InsertCopiedLines(const TDocumentHeader& header,
                                      const std::vector<TDocumentLine>& lines) {
  const char* columns = mode_->LineGroup ? kLineColumns : kLineColumnsWithoutGroup;
  TSDBQuery& w = *queries_->Write;
  // Taken by value: number, customer and stock code are set on a copy and the caller's list stays
  // as it was, fit for a retry.
  for (TDocumentLine line : lines) {
    line.InvNo = header.InvNo;
    line.CustNo = header.CustNo;
    line.StkPost = mode_->StockCode;
    w.Close();
    w.SetSQL(std::string(" insert into ") + mode_->LineTable + " (inv_no," + columns +
             " ) values (:pinv_no, " + Markers(columns) + " ) ");
    w.ParamByName("pinv_no").SetAsString(line.InvNo);
    BindLineColumns(w, line);
    // Bound after BindLineColumns, so for a column both of them bind the stored figure is the one
    // that goes in.
    if (line.AsStored) BindStoredFigures(w, *line.AsStored);
    Exec(w);
  }
  // The pricing comes from the copied lines, as it did for the header's totals, so the taxes
  // settled here and those totals follow the same VAT mode.
  if (mode_->Vat) SettleLineTaxes(header.InvNo, VatModeOf(lines));
}

bool TDocumentCore::WriteBack(const TNextNumber& next) {
  // WriteBackLastNumber runs its statement without Exec, so the hook is told here under a fixed
  // text.
  if (hook_) hook_("update que");
  return WriteBackLastNumber(*queries_->Write, *mode_, next);
}

TSaveOutcome TDocumentCore::SaveLine(TDocumentLine& line, TEditState line_state,
                                     const TDocumentHeader& header, std::string_view adjust_stock,
                                     const TDocumentUi& ui,
                                     std::optional<int64_t> lowering_reference) {
  return Retried(ui, {}, [&] {
    return SaveLineOnce(line, line_state, header, adjust_stock, ui, lowering_reference);
  });
}

TSaveOutcome TDocumentCore::SaveLineOnce(TDocumentLine& line, TEditState line_state,
                                         const TDocumentHeader& header,
                                         std::string_view adjust_stock, const TDocumentUi& ui,
                                         std::optional<int64_t> lowering_reference) {
  TSaveOutcome outcome;
  const bool adding = line_state == TEditState::kAdd;
  // A copy, for the same reason as in the header save: `line` changes after the commit alone, and
  // a retry sees the input unchanged.
  TDocumentLine record = line;
  if (adding) record.InvNo = header.InvNo;
  // Such modes have no column for the group, so it is emptied and the line handed back matches
  // what was stored.
  if (!mode_->LineGroup) record.ProGroup.clear();
  const char* columns = mode_->LineGroup ? kLineColumns : kLineColumnsWithoutGroup;
  if (adjust_stock == "0") {
    // Not adjusting stock: a new line moves none, an edited one keeps what it had.
    if (adding) record.StkPost = 0;
    record.TaxRate = kVatRateTicks;
  } else {
    record.StkPost = mode_->StockCode;
  }

  // The product as stored decides whether its stock counts.
  auto product = [this, &record]() {
    TSDBQuery& q = *queries_->Read;
    q.Close();
    q.SetSQL(" select pro_total, cut_stock from product where pro_no =:ppro_no ");
    q.ParamByName("ppro_no").SetAsString(record.ProNo);
    q.Open();
    std::pair<int64_t, std::string> found{0, record.CutStock};
    if (!q.Eof())
      found = {TicksOf(q.FieldByName("PRO_TOTAL")), q.FieldByName("CUT_STOCK").AsString()};
    q.Close();
    return found;
  };
  const bool limited = mode_->QuantityLimit;
  {
    Begin();
    // The header as stored, held to the commit: a document another workstation deleted takes
    // no line, and the totals come from its party and bill discount as they stand.
    const std::optional<TDocumentHeader> stored = LockOwnHeader(header.InvNo);
    if (!stored) return Missing(outcome, ui);
    record.CustNo = stored->CustNo;
    // The line takes the document's pricing, the one its lines were entered under (today's
    // setting for the first line), and records it.
    const std::string type_vat = VatModeOf(ReadLines(header.InvNo));
    if (mode_->AccountRow || mode_->Vat) record.VStatus = type_vat;
    ComputeLineAmounts(*mode_, type_vat, record);
    record.CutStock = product().second;
    // For edits in modes with a lowering limit, and for products whose stock counts. It comes
    // before the write, so the stock figure still includes the line with its old quantity.
    if (mode_->LoweringLimit && !adding && record.CutStock != "0") {
      // Checked on the figure read inside the transaction: sales saved since the window showed
      // its figure count.
      int64_t reference = 0;
      // What the new quantity is compared with: the caller's figure if given, otherwise the stored
      // quantity of this line. If the edit changed the product, the stored quantity belongs to
      // another one and the reference stays 0.
      if (lowering_reference) {
        reference = *lowering_reference;
      } else {
        TSDBQuery& q = *queries_->Read;
        q.Close();
        q.SetSQL(std::string(" select pro_no, pro_qty from ") + mode_->LineTable +
                 " where auto =:pauto ");
        q.ParamByName("pauto").SetAsLargeInt(record.Auto);
        q.Open();
        if (!q.Eof() && q.FieldByName("PRO_NO").AsString() == record.ProNo)
          reference = TicksOf(q.FieldByName("PRO_QTY"));
        q.Close();
      }
      const int64_t figure = product().first + StockOnHand(record.ProNo, record.CutStock);
      if (!LoweringAllowed(record.CutStock, record.Quantity, reference, figure)) {
        // Ends the transaction before the message box opens, which frees the header for other
        // workstations.
        RollbackQuietly();
        Tell(ui.Show, kMsgNotEnoughStock);
        outcome.Result = TSaveResult::kNotEnough;
        return outcome;
      }
    }
    TSDBQuery& w = *queries_->Write;
    w.Close();
    if (adding) {
      w.SetSQL(std::string(" insert into ") + mode_->LineTable + " (inv_no," + columns +
               " ) values (:pinv_no, " + Markers(columns) + " ) ");
      w.ParamByName("pinv_no").SetAsString(record.InvNo);
    } else {
      w.SetSQL(std::string(" update ") + mode_->LineTable + " set " + Assignments(columns) +
               " where auto =:pauto ");
      w.ParamByName("pauto").SetAsLargeInt(record.Auto);
    }
    BindLine(w, record);
    Exec(w);
    if (adding) {
      // The table's write lock is this transaction's, so the greatest key of the document is
      // the line just inserted.
      TSDBQuery& q = *queries_->Read;
      q.Close();
      q.SetSQL(std::string(" select max(auto) from ") + mode_->LineTable +
               " where inv_no =:pinv_no ");
      q.ParamByName("pinv_no").SetAsString(record.InvNo);
      q.Open();
      record.Auto = q.Fields(0).AsLargeInt();
      q.Close();
    }
    if (limited && record.CutStock != "0") {
      // Checked once the line is written: the figure the window showed may be old, and while
      // this transaction holds the line table's write lock another workstation's line waits
      // for the commit, so the figure read here is final.  The figure without this line is
      // what the line may take (its own saved quantity included when edited).
      const auto [pro_total, cut_stock] = product();
      int64_t available = pro_total + StockOnHand(record.ProNo, cut_stock);
      // The line is in the table by now and has lowered the figure if it moves stock, so its
      // quantity is put back. With 10 in stock, a line of 4 reads 6, becomes 10 and passes; a line
      // of 12 reads -2, becomes 10 and is refused.
      if (cut_stock == "1" && record.StkPost == 1) available += record.Quantity;
      if (record.Quantity > available) {
        // The rollback also removes the line already written, so a refused quantity leaves no
        // trace.
        RollbackQuietly();
        Tell(ui.Show, kMsgNotEnoughStock);
        outcome.Result = TSaveResult::kNotEnough;
        return outcome;
      }
    }
    // One changed line can shift the tax shares of the others, so the whole document is settled
    // before it is totalled. The loop then copies this line's final figures into `record`,
    // replacing those from ComputeLineAmounts.
    const std::vector<TDocumentLine> lines = SettleLineTaxes(header.InvNo, type_vat);
    for (const TDocumentLine& saved : lines) {
      if (saved.Auto != record.Auto) continue;
      record.Tax = saved.Tax;
      record.Total = saved.Total;
    }
    const TDocumentTotals totals = TotalsOfLines(*mode_, type_vat, stored->CustDisc, lines);
    WriteTotals(header.InvNo, totals);
    database_->Commit(true);
    line = record;
    outcome.Result = TSaveResult::kSaved;
    outcome.Auto = record.Auto;
    outcome.Number = header.InvNo;
    outcome.Totals = totals;
  }
  return outcome;
}

TSaveOutcome TDocumentCore::DeleteLine(int64_t auto_no, const TDocumentHeader& header,
                                       const TDocumentUi& ui) {
  return Retried(ui, {}, [&] {
    TSaveOutcome outcome;
    Begin();
    const std::optional<TDocumentHeader> stored = LockOwnHeader(header.InvNo);
    if (!stored) return Missing(outcome, ui);
    // The pricing as the document stood before the delete, which may take its first line.
    const std::string type_vat = VatModeOf(ReadLines(header.InvNo));
    TSDBQuery& w = *queries_->Write;
    w.Close();
    w.SetSQL(std::string(" delete from ") + mode_->LineTable + " where auto =:q_inv_id ");
    w.ParamByName("q_inv_id").SetAsLargeInt(auto_no);
    Exec(w);
    // SettleLineTaxes runs first, as the argument: it reads the lines left after the delete,
    // corrects their taxes and returns them for the totals. After the last line is gone the totals
    // are those of an empty list.
    const TDocumentTotals totals =
        TotalsOfLines(*mode_, type_vat, stored->CustDisc, SettleLineTaxes(header.InvNo, type_vat));
    WriteTotals(header.InvNo, totals);
    database_->Commit(true);
    outcome.Result = TSaveResult::kSaved;
    outcome.Number = header.InvNo;
    outcome.Totals = totals;
    return outcome;
  });
}

bool TDocumentCore::HasLines(std::string_view inv_no) {
  TSDBQuery& q = *queries_->Read;
  q.Close();
  q.SetSQL(std::string(" select auto from ") + mode_->LineTable + " where inv_no =:pinv_no ");
  q.ParamByName("pinv_no").SetAsString(inv_no);
  q.Open();
  // One row is enough for the answer, so the rest are not fetched.
  const bool any = !q.Eof();
  q.Close();
  return any;
}

TSaveOutcome TDocumentCore::DeleteDocument(std::string_view inv_no, const TDocumentUi& ui) {
  TSaveOutcome outcome;
  outcome.Number = std::string(inv_no);
  // Kind, lines and question are settled before a transaction starts, so nothing is locked while
  // the user decides. What was found here can be out of date by then, which is why the lines are
  // looked at once more inside the attempt.
  if (const std::optional<TDocumentHeader> stored = ReadHeader(inv_no);
      stored && !OwnsKind(OwnedKinds(*mode_), stored->InvType)) {
    Tell(ui.Show, kMsgDocumentNotFound);
    outcome.Result = TSaveResult::kMissing;
    return outcome;
  }
  if (HasLines(inv_no)) {
    Tell(ui.Show, kMsgHasLines);
    outcome.Result = TSaveResult::kHasLines;
    return outcome;
  }
  // Without a Confirm callback the delete goes ahead unasked. A refusal still rederives the last
  // numbers, in a transaction of its own.
  if (ui.Confirm && !ui.Confirm(kMsgConfirmDelete)) {
    RederiveNumbers(ui);
    outcome.Result = TSaveResult::kDeclined;
    return outcome;
  }
  Tell(ui.Notice, kMsgRederiving);
  // Each attempt starts from this copy, so a result left by an attempt that was rolled back does
  // not carry over.
  const TSaveOutcome base = outcome;
  outcome = Retried(
      ui, base,
      [&] {
        TSaveOutcome attempt = base;
        Begin();
        TSDBQuery& w = *queries_->Write;
        // `que` first, as the header save takes it first: the two never wait on each other
        // crosswise.
        w.Close();
        // The zeros do not outlast the transaction on their own: RederiveLastNumbers runs before
        // the commit, and a failure in between rolls them back with the rest.
        w.SetSQL(" update que  set  que_srv_n=:pque_srv_n,que_srv_v=:pque_srv_v ");
        w.ParamByName("pque_srv_n").SetAsString("0");
        w.ParamByName("pque_srv_v").SetAsString("0");
        Exec(w);
        // The header held before the lines are looked at: a line save holds it from before its
        // line to its commit, so no line can come between this look and the delete.
        LockHeader(std::string(inv_no));
        // A line saved by another workstation since the question keeps the document.
        if (HasLines(inv_no)) {
          RollbackQuietly();
          Tell(ui.Show, kMsgHasLines);
          attempt.Result = TSaveResult::kHasLines;
          return attempt;
        }
        w.Close();
        w.SetSQL(std::string(" delete from ") + mode_->HeaderTable + " where inv_no =:d_inv_no ");
        w.ParamByName("d_inv_no").SetAsString(inv_no);
        Exec(w);
        w.Close();
        // The account row goes with its header, in the same transaction, whether or not the mode
        // writes such rows; with none on file the statement deletes nothing.
        w.SetSQL(" delete from bank  where inv_no =:d_inv_no ");
        w.ParamByName("d_inv_no").SetAsString(inv_no);
        Exec(w);
        if (hook_) hook_("rederive");
        // Comes after the header's delete, so the document just removed is no longer in the table
        // when the last numbers are worked out.
        RederiveLastNumbers(*database_, settings_.Prefixes);
        database_->Commit(true);
        attempt.Result = TSaveResult::kSaved;
        return attempt;
      },
      TSaveResult::kFailed, kMsgCannotDelete);
  if (outcome.ok()) Tell(ui.Notice, kMsgRederived);
  return outcome;
}

bool TDocumentCore::RederiveNumbers(const TDocumentUi& ui) {
  Tell(ui.Notice, kMsgRederiving);
  try {
    // Uses RetrySave directly, since there is no save outcome to fill: a conflict that outlasts
    // the retries and other errors alike end in the one handler below, as a message and false.
    RetrySave(*database_, [&] {
      Begin();
      if (hook_) hook_("rederive");
      RederiveLastNumbers(*database_, settings_.Prefixes);
      database_->Commit(true);
    });
  } catch (const std::exception&) {
    // The transaction is ended before the failure is shown; if it had not begun, this does
    // nothing.
    RollbackQuietly();
    Tell(ui.Show, kMsgRederiveFailed);
    return false;
  }
  Tell(ui.Notice, kMsgRederived);
  return true;
}

}  // namespace sdb::app
