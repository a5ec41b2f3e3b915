/*
 * Carries each product's stock into a single opening document and empties the document tables, all
 * in one transaction. Run wraps RunStatements in RetrySave, turns exceptions into a result and
 * rolls back. RunStatements reads the products and their movements into memory first, because the
 * deletes that follow remove the very lines the movements are summed from. Nearly every step
 * shares the one query work_, so a step must finish with its rows before the next sets new SQL.
 * Open has to succeed before Run, and Run leaves the product list closed until OpenProducts is
 * called again.
 */
#include "app/shell/period_close/period_close.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "app/platform/money.h"
#include "app/platform/save_retry.h"
#include "engine/access/field.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/file.h"

namespace sdb::app {

namespace {

// Quantities are added and subtracted as whole ten-thousandths, so sums stay exact; 2.5 units are
// 25000. Dividing by this gives the value a column takes.
constexpr int64_t kTicks = TCurrency::kTicksPerUnit;

std::string Trimmed(const std::string& text) {
  // Only spaces are cut, not tabs or line ends; a text of nothing but spaces becomes empty.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The opening-stock header: every column with its value (texts; the numeric ones below).
constexpr const char* kHeaderInsert =
    " insert into order0 "
    " (inv_no,of_no,ret_no,ref_bill,p_bill,inv_type,inv_date,inv_time,warn_date,ret_date, "
    " cust_no,cust_name,cust_card,cust_birth,sale_no,sale_name,ref_order,tax_rate,total, "
    " discount,tax,sum_total,due_date,get_bill,fg_bill,get_money,fg_money,money_ok,fg_ok, "
    " cust_cre,cust_disc,earn,fp,fg_end,fg_bye) "
    " values "
    " (:pinv_no,:pof_no,:pret_no,:pref_bill,:pp_bill,:pinv_type,:pinv_date,:pinv_time, "
    " :pwarn_date,:pret_date,:pcust_no,:pcust_name,:pcust_card,:pcust_birth,:psale_no, "
    " :psale_name,:pref_order,:ptax_rate,:ptotal,:pdiscount,:ptax,:psum_total,:pdue_date, "
    " :pget_bill,:pfg_bill,:pget_money,:pfg_money,:pmoney_ok,:pfg_ok,:pcust_cre,:pcust_disc, "
    " :pearn,:pfp,:pfg_end,:pfg_bye) ";

constexpr const char* kLineInsert =
    " insert into order1 "
    " (inv_no,cust_no,pro_no,pro_name,attrib,attrib2,pro_qty,pro_unit,unit_price,earn,warn_date,"
    "discount,v_status,price,s_price,fg_bill,p_bill,tax_rate,tax,total,cut_stock,stk_post ) "
    " values "
    " (:pinv_no,:pcust_no,:ppro_no,:ppro_name,:pattrib,:pattrib2,:ppro_qty, "
    " :ppro_unit,:punit_price,:pearn,:pwarn_date,:pdiscount, "
    " :pv_status,:pprice,:ps_price,:pfg_bill,:pp_bill,:ptax_rate,:ptax,:ptotal,:pcut_stock,"
    ":pstk_post) ";

constexpr const char* kProductUpdate =
    " update product  set  pro_total=:ppro_total  where pro_no =:popro_no ";

}  // namespace

std::string OpeningStockNumber(const std::string& prefix, const std::string& mode_digit) {
  // Prefix "MOUI" and mode digit "4" give "MOUI4000001". An empty mode digit is accepted and makes
  // the number one character shorter.
  return Trimmed(prefix) + Trimmed(mode_digit) + kOpeningStockRunningNumber;
}

// The size is in bytes, which equals characters only because the text is code page 874; a Thai
// prefix in UTF-8 would be refused.
bool ValidClosePrefix(const std::string& prefix) { return Trimmed(prefix).size() == 4; }

TOpeningLineTax OpeningLineTax(int64_t price_satang, double tax_rate, const std::string& have_vat,
                               const std::string& type_vat) {
  // Written as a negated comparison so that a rate that is not a number also ends up untaxed, like
  // zero and negative rates.
  if (have_vat != "1" || !(tax_rate > 0)) return {0, price_satang};
  // For a price of 10700 satang at 7 per cent, type "0" adds 749 and the total becomes 11449,
  // while type "1" finds 700 inside the price and the total stays 10700. Any other type falls
  // through to no tax.
  if (type_vat == "0") {
    const TVatSplit split = AddVatExcluded(price_satang, tax_rate);
    return {split.Tax, split.Gross};
  }
  if (type_vat == "1") return {SplitVatIncluded(price_satang, tax_rate).Tax, price_satang};
  return {0, price_satang};
}

// One product's opening-stock line, worked out before the documents go.
struct TPeriodClose::Carried {
  // These are copies, not references into the row, because work_ moves on and is reused before
  // they are written.
  std::string pro_no, pro_name, pro_unit, cut_stock;
  double bprice = 0;
  double tax_rate = 0;
  int64_t quantity = 0;  // ten-thousandths
};

TPeriodClose::TPeriodClose(const TDatabaseSettings& settings) {
  // Each object takes the next number for its alias, "cut_1", "cut_2" and so on, so two instances
  // alive together do not share a database name. The counter is atomic and is never reset while
  // the program runs.
  static std::atomic<int> instances{0};
  database_ = &owner_.Create<TSDBDatabase>();
  database_->SetDatabaseName("cut_" + std::to_string(++instances));
  database_->SetSessionName("Default");
  database_->SetDatabaseFileName(settings.DatabaseFilePath);
  database_->Exclusive = true;
  database_->MaxConnections = settings.MaxConnections;
  database_->MultiUser = settings.MultiUser;
  auto query = [this](const char* sql) {
    TSDBQuery& q = owner_.Create<TSDBQuery>();
    // A query finds its connection by alias, so the database must have its name before this helper
    // is called.
    q.SetDatabaseName(database_->DatabaseName());
    if (sql != nullptr) q.SetSQL(sql);
    return &q;
  };
  products_ = query(" select * from product order by pro_no ");
  work_ = query(nullptr);
  // The SQL text is a temporary string; it lives until the end of this whole statement, so the
  // pointer is still good while the helper hands it to SetSQL.
  sales_sum_ =
      query(StockLinesSql(kStockLinesOut, "sum(Pro_Qty)", TStockLinesOf::kProduct).c_str());
  purchases_sum_ =
      query(StockLinesSql(kStockLinesIn, "sum(Pro_Qty)", TStockLinesOf::kProduct).c_str());
}

TPeriodClose::~TPeriodClose() {
  // The components go with the owner below; a failing close leaves nothing to undo.
  DropFailure([&] { Close(); });
  owner_.FreeComponents();
}

TPeriodCloseOpen TPeriodClose::Open() {
  if (database_->Connected()) return TPeriodCloseOpen::kOpened;
  // Inside this process an exclusive open would join a connection another window already has;
  // so any other holder of the file refuses it here.
  if (platform::File::ShareConflict(database_->DatabaseFileName(), platform::ShareMode::kExclusive))
    return TPeriodCloseOpen::kInUse;
  database_->Open();
  // A process that had the file before the exclusive open leaves it read-only, without error.
  if (database_->ReadOnly) {
    // Closing here keeps Opened() false, so Run cannot start on a connection that is unable to
    // write.
    database_->Close();
    return TPeriodCloseOpen::kReadOnly;
  }
  return TPeriodCloseOpen::kOpened;
}

void TPeriodClose::Close() {
  // The queries are closed before the connection they read through.
  products_->Close();
  work_->Close();
  sales_sum_->Close();
  purchases_sum_->Close();
  database_->Close();
}

bool TPeriodClose::Opened() const { return database_->Connected(); }

int TPeriodClose::OpenProducts() {
  // Closing first makes a repeated call run the select again instead of keeping the rows already
  // read.
  products_->Close();
  products_->Open();
  return static_cast<int>(products_->RecordCount());
}

std::string TPeriodClose::ModeDigit() {
  work_->Close();
  work_->SetSQL(" select Have_Vat from tovansys ");
  work_->Open();
  // The text is copied out before the query closes. A missing settings row gives an empty text,
  // which leads to an empty mode digit, as does a value other than "0" or "1".
  const std::string have_vat = work_->IsEmpty() ? "" : work_->Fields(0).AsString();
  work_->Close();
  if (have_vat == "0") return "3";
  if (have_vat == "1") return "4";
  return "";
}

int64_t TPeriodClose::SumTicks(TSDBQuery& sum, const std::string& pro_no) {
  sum.Close();
  // The product is bound while the query is closed, so the Open that follows sums for this product
  // and not for the previous one.
  sum.ParamByName("mPro_No").SetAsString(pro_no);
  sum.Open();
  // A sum over no lines is one NULL row.
  const int64_t ticks =
      sum.IsEmpty() || sum.Fields(0).IsNull() ? 0 : RoundToScale(sum.Fields(0).AsFloat(), 4);
  sum.Close();
  return ticks;
}

double TPeriodClose::Movement(const std::string& pro_no) {
  // Both sums are whole numbers before they are subtracted: 12.5 in and 3.25 out are 125000 -
  // 32500 = 92500, answered as 9.25. PRO_TOTAL is not part of it, so this alone is not the stock
  // on hand.
  const int64_t ticks = SumTicks(*purchases_sum_, pro_no) - SumTicks(*sales_sum_, pro_no);
  return static_cast<double>(ticks) / kTicks;
}

// A product whose sum is NULL gets no entry, and one without lines has no row to make an entry
// from; the caller reads a missing entry as 0.
std::map<std::string, int64_t> TPeriodClose::GroupedSums(const char* sql) {
  std::map<std::string, int64_t> sums;
  work_->Close();
  work_->SetSQL(sql);
  // Counted by hand because Exec cannot be used here: it runs ExecSQL, while a select has to be
  // opened to give rows.
  if (BeforeStatement) BeforeStatement(statements_);
  ++statements_;
  work_->Open();
  for (; !work_->Eof(); work_->Next())
    if (!work_->Fields(1).IsNull())
      sums[work_->Fields(0).AsString()] = RoundToScale(work_->Fields(1).AsFloat(), 4);
  work_->Close();
  return sums;
}

void TPeriodClose::Exec(TSDBQuery& query) {
  // The hook runs before the count goes up, so it hears ordinals from 0. If it throws at ordinal
  // 3, StatementCount() stays 3; if the statement itself fails there, it is 4.
  if (BeforeStatement) BeforeStatement(statements_);
  ++statements_;
  query.ExecSQL();
}

TPeriodCloseResult TPeriodClose::Run(const TPeriodCloseInput& input,
                                     const std::function<void(int)>& progress) {
  // Thrown outside the try below, so calling too early reaches the caller as an exception and not
  // as kFailed.
  if (!Opened()) throw std::logic_error("the period close runs on an open connection");
  last_error_.clear();
  statements_ = 0;
  // Checked before anything is closed, so a bad prefix leaves an open product list as it was.
  if (!ValidClosePrefix(input.Prefix)) return TPeriodCloseResult::kBadPrefix;
  products_->Close();
  TPeriodCloseResult failed = TPeriodCloseResult::kFailed;
  try {
    // The whole close again while another workstation is in the way.
    RetrySave(*database_, [&] {
      // Reset inside the retried block, so each try numbers its statements from 0 and the count
      // after Run belongs to the last try.
      statements_ = 0;
      database_->StartTransaction();
      RunStatements(input, progress);
      database_->Commit(true);
    });
    return TPeriodCloseResult::kClosed;
  } catch (const ESaveConflict& error) {
    last_error_ = error.what();
    // A conflict has its own result so that the caller can tell it from a failed statement; the
    // handlers below leave the result at kFailed.
    failed = TPeriodCloseResult::kConflict;
  } catch (const std::exception& error) {
    last_error_ = error.what();
  } catch (...) {
    last_error_ = "unknown error";
  }
  work_->Close();
  sales_sum_->Close();
  purchases_sum_->Close();
  // A rollback that cannot run leaves the transaction unwritten: the file keeps what it had.
  DropFailure([&] {
    // Asked first because the failure may have come when no transaction was running, for example
    // from StartTransaction itself.
    if (database_->IsInTransaction()) database_->Rollback();
  });
  return failed;
}

// Runs inside the transaction Run has started and neither commits nor catches: whatever is thrown
// here is left to Run, which undoes the whole try.
void TPeriodClose::RunStatements(const TPeriodCloseInput& input,
                                 const std::function<void(int)>& progress) {
  // Every product's carried stock, before its lines go.  The reads count as statements too, so
  // a failure can be put at the very first one.
  std::vector<Carried> carried;
  work_->Close();
  work_->SetSQL(
      " select pro_no, pro_name, pro_unit, pro_total, pro_bprice, tax_rate, cut_stock "
      " from product order by pro_no ");
  if (BeforeStatement) BeforeStatement(statements_);
  ++statements_;
  work_->Open();
  for (; !work_->Eof(); work_->Next()) {
    Carried c;
    c.pro_no = work_->Fields(0).AsString();
    c.pro_name = work_->Fields(1).AsString();
    c.pro_unit = work_->Fields(2).AsString();
    const TSDBField& total = work_->Fields(3);
    // A NULL total counts as no stock. Rounding to four decimals here puts it on the same scale as
    // the movement sums added later.
    c.quantity = total.IsNull() ? 0 : RoundToScale(total.AsFloat(), 4);
    c.bprice = work_->Fields(4).IsNull() ? 0 : work_->Fields(4).AsFloat();
    c.tax_rate = work_->Fields(5).IsNull() ? 0 : work_->Fields(5).AsFloat();
    c.cut_stock = work_->Fields(6).AsString();
    carried.push_back(std::move(c));
  }
  // The rows must be let go before GroupedSums sets its own SQL on the same query.
  work_->Close();
  // The movements: each line table summed per product in one grouped statement (a query per
  // product and table costs the parse and the index walk ten thousand times in a year's file).
  const std::map<std::string, int64_t> purchases = GroupedSums(
      StockLinesSql(kStockLinesIn, "pro_no, sum(Pro_Qty)", TStockLinesOf::kByProduct).c_str());
  const std::map<std::string, int64_t> sales = GroupedSums(
      StockLinesSql(kStockLinesOut, "pro_no, sum(Pro_Qty)", TStockLinesOf::kByProduct).c_str());
  auto of = [](const std::map<std::string, int64_t>& sums, const std::string& pro_no) {
    const auto found = sums.find(pro_no);
    return found == sums.end() ? int64_t{0} : found->second;
  };
  // A PRO_TOTAL of 10 with 5 bought and 2 sold becomes 100000 + 50000 - 20000 = 130000, that is 13
  // units. A negative result is carried as it is.
  for (Carried& c : carried) c.quantity += of(purchases, c.pro_no) - of(sales, c.pro_no);
  // Without products nothing is deleted and no opening document is written; Run then commits and
  // answers kClosed.
  if (carried.empty()) return;

  for (const char* sql : {" delete from order0 ", " delete from order1  where auto > 0 ",
                          " delete from invoice ", " delete from invoice1  where auto > 0 "}) {
    work_->SetSQL(sql);
    Exec(*work_);
  }

  const std::string inv_no = OpeningStockNumber(input.Prefix, input.ModeDigit);
  work_->SetSQL(kHeaderInsert);
  for (const char* empty : {"pret_no", "pref_bill", "pp_bill", "pinv_type", "pwarn_date",
                            "pret_date", "pcust_no", "pcust_name", "pcust_card", "pcust_birth",
                            "psale_no", "psale_name", "pdue_date", "pget_bill", "pget_money"})
    work_->ParamByName(empty).SetAsString("");
  work_->ParamByName("pinv_no").SetAsString(inv_no);
  work_->ParamByName("pof_no").SetAsString(kOpeningStockOfNo);
  work_->ParamByName("pinv_date").SetAsString(input.DateText);
  work_->ParamByName("pinv_time").SetAsString("0");
  // The space after the last escape also ends it: a hex escape takes in every hex digit that
  // follows, so a digit or a letter from A to F there would change the byte.
  work_->ParamByName("pref_order").SetAsString("\xBB\xC3\xD1\xBA Stock");  // "ปรับ Stock"
  work_->ParamByName("pcust_cre").SetAsString("\xCA\xB4");                 // "สด"
  for (const char* zero_text : {"pmoney_ok", "pfp", "pfg_end", "pfg_bye"})
    work_->ParamByName(zero_text).SetAsString("0");
  work_->ParamByName("pfg_ok").SetAsInteger(0);
  // The header's own amounts stay zero; the values of the carried stock are written on the lines
  // alone.
  for (const char* zero :
       {"ptax_rate", "ptotal", "ptax", "psum_total", "pcust_disc", "pearn", "pdiscount"})
    work_->ParamByName(zero).SetAsFloat(0);
  for (const char* zero : {"pfg_bill", "pfg_money"}) work_->ParamByName(zero).SetAsInteger(0);
  Exec(*work_);

  // The line and product statements are prepared: each runs once a product, and a prepared
  // statement is read once and run again with the next values instead of being read anew.
  work_->SetSQL(kLineInsert);
  work_->Prepare();
  // Values bound here, before the loop, hold for every line, since the statement stays prepared. A
  // column that differs between products must be bound inside the loop, or it would repeat the
  // previous product's value.
  for (const char* empty :
       {"pcust_no", "pattrib", "pattrib2", "pwarn_date", "pv_status", "pp_bill"})
    work_->ParamByName(empty).SetAsString("");
  for (const char* zero : {"pearn", "pdiscount", "ps_price"})
    work_->ParamByName(zero).SetAsFloat(0);
  work_->ParamByName("pfg_bill").SetAsInteger(0);
  // STK_POST 2 makes the line count as stock in, so later movement sums include the carried
  // quantity.
  work_->ParamByName("pstk_post").SetAsFloat(2);
  work_->ParamByName("pinv_no").SetAsString(inv_no);
  // Counts within one try; when the close is retried, progress hears the numbers from 1 again.
  int row = 0;
  for (const Carried& c : carried) {
    const double quantity = static_cast<double>(c.quantity) / kTicks;
    // Buy price 12.50 and quantity 3 give 3750 satang. The tax is worked out from this rounded
    // price, so the line's price, tax and total agree to the satang.
    const int64_t price = LineAmounts({c.bprice, quantity, 0, c.tax_rate}).Gross;
    const TOpeningLineTax tax = OpeningLineTax(price, c.tax_rate, input.HaveVat, input.TypeVat);
    work_->ParamByName("ppro_no").SetAsString(c.pro_no);
    work_->ParamByName("ppro_name").SetAsString(c.pro_name);
    work_->ParamByName("ppro_unit").SetAsString(c.pro_unit);
    work_->ParamByName("pcut_stock").SetAsString(c.cut_stock);
    work_->ParamByName("ppro_qty").SetAsFloat(quantity);
    work_->ParamByName("punit_price").SetAsFloat(c.bprice);
    work_->ParamByName("pprice").SetAsFloat(SatangToDouble(price));
    // The product's own rate is stored even when the settings leave the line untaxed; only the tax
    // amount is 0 then.
    work_->ParamByName("ptax_rate").SetAsFloat(c.tax_rate);
    work_->ParamByName("ptax").SetAsFloat(SatangToDouble(tax.Tax));
    work_->ParamByName("ptotal").SetAsFloat(SatangToDouble(tax.Total));
    Exec(*work_);
    // Called while the transaction is open, after the line has been written. An exception from it
    // fails the close just as a failing statement would.
    if (progress) progress(++row);
  }

  // The carried quantity already contains the old PRO_TOTAL, so it must go to 0 or it would count
  // twice: with 10 of the 13 units above left in place, the stock would read 23.
  work_->SetSQL(kProductUpdate);
  work_->Prepare();
  work_->ParamByName("ppro_total").SetAsFloat(0);
  for (const Carried& c : carried) {
    // Only the product code changes from run to run; the zero bound before the loop stays in
    // force.
    work_->ParamByName("popro_no").SetAsString(c.pro_no);
    Exec(*work_);
  }
  // Releases the prepared update so that work_ is free for other statements after the close.
  work_->UnPrepare();
}

}  // namespace sdb::app
