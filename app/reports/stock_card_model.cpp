/*
 * Builds a stock card: the balance before a period, the movements within it, and a running balance
 * per movement. Run sums the earlier movements, copies the period's movements into an in-memory
 * working table, opens that table in date order as the listing, and lets ComputeRunning store each
 * row's figures under its AUTO number. Quantities are added as whole ten-thousandths. ReadPack
 * must come before Run, and Close must be called before the model goes, since it is what drops the
 * working table.
 */
#include "app/reports/stock_card_model.h"

#include <atomic>

#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// Numbers the tables "STOCK1", "STOCK2" and so on within the process, so two card windows open at
// once do not share a working table.
std::string NextTableName() {
  static std::atomic<int> next{1};
  return "STOCK" + std::to_string(next.fetch_add(1));
}

// A quantity in ten-thousandths, as the fixed-point sums count.
int64_t CountOf(double value) {
  // Passing a single quantity through the same sum type makes it round as the totals do: 2.5
  // becomes 25000.
  TFixed4Sum one;
  one.Add(value);
  return one.Count();
}

}  // namespace

// The queries are created in the owner and held here as plain pointers. The listing and insert
// statements get only their text now: the table they name does not exist until the first Run,
// which prepares them.
TStockCardModel::TStockCardModel(TSDBComponentOwner& owner, const std::string& alias)
    : owner_(owner), alias_(alias), table_(NextTableName()) {
  brought_ = &owner_.Create<TSDBQuery>();
  brought_->SetDatabaseName(alias_);
  brought_->RequestLive = false;
  MovementLines(*brought_, false);
  query1_ = &owner_.Create<TSDBQuery>();
  query1_->SetDatabaseName(alias_);
  query1_->RequestLive = false;
  MovementLines(*query1_, true);
  memory_ = &owner_.Create<TSDBQuery>();
  memory_->SetName("Query_Memory");
  memory_->SetDatabaseName(alias_);
  memory_->RequestLive = false;
  // DATE_KEY sorts by date, and AUTO keeps movements of the same day in the order they were
  // inserted.
  memory_->SetSQL(" select * from memory " + table_ + " order by DATE_KEY, AUTO ");
  scratch_ = &owner_.Create<TSDBQuery>();
  scratch_->SetDatabaseName(alias_);
  insert_ = &owner_.Create<TSDBQuery>();
  insert_->SetDatabaseName(alias_);
  // AUTO is left out of the column list because the table numbers its rows itself.
  insert_->SQL().Add(" insert into memory " + table_ + " (INV_NO,INV_DATE,DUE_DATE,CUST_NO, ");
  insert_->SQL().Add(" CUST_NAME,SUM_TOTAL,FG_OK, ");
  insert_->SQL().Add(" PRO_NO,PRO_NAME,PRO_QTY,PRO_UNIT,PRICE,DATE_KEY ) ");
  insert_->SQL().Add(" Values ");
  insert_->SQL().Add(" (:pinv_no,:pinv_date,:pdue_date,:pcust_no, ");
  insert_->SQL().Add(" :pcust_name,:psum_total,:pfg_ok, ");
  insert_->SQL().Add(" :ppro_no,:ppro_name,:ppro_qty,:ppro_unit,:pprice,:pdate_key ) ");
}

// Drops nothing: the window calls Close first, while the queries can still run.
TStockCardModel::~TStockCardModel() = default;

// The value decides which branch ComputeRunning takes. It stays as raw bytes because it is only
// compared with "1" and "0".
void TStockCardModel::ReadPack() {
  TSDBQuery& q = *scratch_;
  q.Close();
  q.SetSQL("select * from tovansys");
  q.Open();
  pack_ = q.FieldByName("PACK").AsString();
  q.Close();
}

// Reads the same table as ReadPack, but is called when a layout is built, so a printout does not
// depend on values read when the window opened.
void TStockCardModel::ReadOffice() {
  TSDBQuery& q = *scratch_;
  q.Close();
  q.SetSQL("select * from tovansys");
  q.Open();
  of_name_ = FromCp874(q.FieldByName("OF_NAME").AsString());
  of_taxid_ = FromCp874(q.FieldByName("OF_TAXID").AsString());
  of_no_ = FromCp874(q.FieldByName("OF_NO").AsString());
  q.Close();
}

QStringList TStockCardModel::ProductList() {
  TSDBQuery& q = *scratch_;
  q.Close();
  q.SQL().Clear();
  q.SQL().Add(" select distinct(pro_no) from invoice1");
  q.SQL().Add(" union ");
  q.SQL().Add(" select distinct(pro_no) from order1");
  q.SQL().Add(" order by pro_no ");
  q.Open();
  // The list starts with one empty item, so the box opens with no product chosen. Empty codes from
  // the tables are skipped below, which keeps that item the only blank one.
  QStringList codes{QString()};
  for (; !q.Eof(); q.Next()) {
    const std::string code = q.Fields(0).AsString();
    if (!code.empty()) codes << FromCp874(code);
  }
  q.Close();
  return codes;
}

// Builds one statement from two halves joined by Union: purchases from order0 and order1, then
// sales from Invoice and Invoice1. Each half has its own parameters, those of the first ending in
// 1, so Run must set both sets to the same values.
void TStockCardModel::MovementLines(TSDBQuery& query, bool period) {
  TSDBSQLLines& sql = query.SQL();
  sql.Clear();
  const char* head[] = {" select Auto,Inv_no,Inv_Date,Due_Date,Cust_no,Cust_Name,Sum_Total,Fg_Ok, ",
                        " substring(Due_Date from 7 for 4)+substring(Due_Date from 4 for 2) ",
                        " + substring(Due_Date from 1 for 2) as FDue_Date "};
  // Rebuilds the date text as year, month, day: "05/01/2567" becomes "25670105", so comparing
  // strings compares dates. The bracket opened here is closed by the line added after the key.
  const char* key[] = {" and (substring(Inv_date from 7 for 4)",
                       " +substring(Inv_date from 4 for 2)+substring(Inv_date from 1 for 2)"};
  for (const char* line : head) sql.Add(line);
  sql.Add(period
              ? " ,Pro_No, Pro_Name, Pro_Qty, Pro_Unit, Price from order0 Left Outer Join order1 "
                "on order0.Inv_No = order1.Inv_No "
              : " ,Pro_No, Pro_Name, Pro_Qty, Pro_Unit, Price from order0 left outer Join order1 "
                "on order0.Inv_No = order1.Inv_No ");
  // A document without lines has a NULL pro_no after the outer join, and this condition drops it.
  sql.Add(" where pro_no = :ppro_no1 ");
  for (const char* line : key) sql.Add(line);
  // "Before" is strictly less than the start and the period includes both ends, so a movement on
  // the first day counts in the period and not in the balance brought forward.
  sql.Add(period ? " between :mBegin1 and :mEnd1) " : " < :mBegin1 ) order by Pro_No ");
  sql.Add(" Union ");
  for (const char* line : head) sql.Add(line);
  sql.Add(
      " ,Pro_No, Pro_Name, Pro_Qty, Pro_Unit, Price from Invoice Left Outer Join Invoice1 on "
      "Invoice.Inv_No = Invoice1.Inv_No ");
  sql.Add(" where pro_no = :ppro_no ");
  for (const char* line : key) sql.Add(line);
  sql.Add(period ? " between :mBegin and :mEnd) " : " < :mBegin ) order by Pro_No ");
}

void TStockCardModel::Run(const QString& product, const QString& from_text,
                          const QString& to_text) {
  // Everything left from the last card is cleared before any statement runs, so a run that raises
  // halfway does not leave old figures behind. The start date stands in as the first date until a
  // movement is found.
  for (TFixed4Sum* sum : {&bf_in_, &bf_out_, &bf_balance_, &period_in_, &period_out_}) sum->Clear();
  period_rows_ = 0;
  begin_text_ = from_text;
  first_date_ = from_text;
  first_pro_name_.clear();
  first_pro_unit_.clear();
  running_.clear();
  // The listing has to be closed before its table is emptied and filled again further down.
  memory_->Close();
  query1_->Close();
  brought_->Close();

  // Blanks around a typed code are removed, as the statement compares the code for equality.
  const std::string code = ToCp874(product.trimmed());
  const std::string begin = ToCp874(PeriodKey(from_text));
  const std::string end = ToCp874(PeriodKey(to_text));

  // Brought forward: every movement before the period.
  TSDBQuery& brought = *brought_;
  brought.Prepare();
  brought.ParamByName("mBegin").SetAsString(begin);
  brought.ParamByName("mBegin1").SetAsString(begin);
  brought.ParamByName("ppro_no").SetAsString(code);
  brought.ParamByName("ppro_no1").SetAsString(code);
  brought.Open();
  for (; !brought.Eof(); brought.Next()) {
    const QString digit = DocTypeDigit(FromCp874(brought.FieldByName("Inv_No").AsString()));
    const double qty = brought.FieldByName("Pro_Qty").AsFloat();
    // Digits 3 and 4 are goods in, 1 and 2 goods out; a document with another digit changes
    // neither sum.
    if (digit == "3" || digit == "4") bf_in_.Add(qty);
    if (digit == "1" || digit == "2") bf_out_.Add(qty);
  }
  // With 12 in and 5 out before the period, the card starts at 7.
  bf_balance_.AddCount(bf_in_.Count() - bf_out_.Count());
  brought.Close();

  // The period's movements into the working table.  They read the tables the movements
  // before the period were just read from, through the same table components: a freshly
  // opened window's first processing opens them once, not once per statement.
  query1_->Prepare();
  query1_->ShareTableComponentsWith(brought);
  query1_->ParamByName("mBegin").SetAsString(begin);
  query1_->ParamByName("mBegin1").SetAsString(begin);
  query1_->ParamByName("mEnd").SetAsString(end);
  query1_->ParamByName("mEnd1").SetAsString(end);
  query1_->ParamByName("ppro_no").SetAsString(code);
  query1_->ParamByName("ppro_no1").SetAsString(code);
  query1_->Open();

  // The working table is made at the first processing and emptied at the later ones: the same
  // columns and rows as a table made anew, without defining it again each time.
  TSDBQuery& exec = *scratch_;
  exec.Close();
  if (table_made_) {
    exec.SetSQL(" truncate table memory " + table_ + " ");
    exec.ExecSQL();
  } else {
    exec.SetSQL(" drop table memory " + table_ + " ");
    exec.ExecSQL();
    exec.SQL().Clear();
    exec.SQL().Add(" create table memory " + table_ + " ");
    exec.SQL().Add(
        " (AUTO AutoInc,INV_NO string(20),INV_DATE string(10),DUE_DATE string(10),"
        "CUST_NO string(15),CUST_NAME string(100),SUM_TOTAL float,FG_OK integer, ");
    exec.SQL().Add(
        " PRO_NO string(15), PRO_NAME string(50), PRO_QTY float, PRO_UNIT string(10), "
        "PRICE float, DATE_KEY string(8)) ");
    exec.ExecSQL();
    // Set only once the table exists. If creating it raises, the next run tries again and Close
    // has nothing to drop.
    table_made_ = true;
  }

  // The row statement is read once for the window, not once a row; it stays prepared while
  // the working table lives and lets go of it before the table is dropped.
  TSDBQuery& insert = *insert_;
  // Must come after the table is made, because the statement names it.
  insert.Prepare();
  // The columns and parameters are looked up once for the run, not once a row: their objects
  // stay while the query is open and prepared, and a lookup by name compares every name.
  TSDBQuery& q = *query1_;
  TSDBField& inv_no_field = q.FieldByName("Inv_No");
  TSDBField& inv_date_field = q.FieldByName("Inv_Date");
  TSDBField& due_date_field = q.FieldByName("Due_Date");
  TSDBField& cust_no_field = q.FieldByName("Cust_No");
  TSDBField& cust_name_field = q.FieldByName("Cust_Name");
  TSDBField& sum_total_field = q.FieldByName("Sum_Total");
  TSDBField& fg_ok_field = q.FieldByName("Fg_Ok");
  TSDBField& pro_no_field = q.FieldByName("Pro_No");
  TSDBField& pro_name_field = q.FieldByName("Pro_Name");
  TSDBField& pro_qty_field = q.FieldByName("Pro_Qty");
  TSDBField& pro_unit_field = q.FieldByName("Pro_Unit");
  TSDBField& price_field = q.FieldByName("Price");
  TSDBQueryParam& inv_no_param = insert.ParamByName("pinv_no");
  TSDBQueryParam& inv_date_param = insert.ParamByName("pinv_date");
  TSDBQueryParam& due_date_param = insert.ParamByName("pdue_date");
  TSDBQueryParam& cust_no_param = insert.ParamByName("pcust_no");
  TSDBQueryParam& cust_name_param = insert.ParamByName("pcust_name");
  TSDBQueryParam& sum_total_param = insert.ParamByName("psum_total");
  TSDBQueryParam& fg_ok_param = insert.ParamByName("pfg_ok");
  TSDBQueryParam& pro_no_param = insert.ParamByName("ppro_no");
  TSDBQueryParam& pro_name_param = insert.ParamByName("ppro_name");
  TSDBQueryParam& pro_qty_param = insert.ParamByName("ppro_qty");
  TSDBQueryParam& pro_unit_param = insert.ParamByName("ppro_unit");
  TSDBQueryParam& price_param = insert.ParamByName("pprice");
  TSDBQueryParam& date_key_param = insert.ParamByName("pdate_key");
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string inv_no = inv_no_field.AsString();
    const std::string inv_date = inv_date_field.AsString();
    const QString digit = DocTypeDigit(FromCp874(inv_no));
    const double qty = pro_qty_field.AsFloat();
    if (digit == "3" || digit == "4") period_in_.Add(qty);
    if (digit == "1" || digit == "2") period_out_.Add(qty);
    // The first movement supplies the date, product name and unit that the printed card shows in
    // its heading.
    if (period_rows_ == 0) {
      first_date_ = FromCp874(inv_date);
      first_pro_name_ = FromCp874(pro_name_field.AsString());
      first_pro_unit_ = FromCp874(pro_unit_field.AsString());
    }
    ++period_rows_;
    inv_no_param.SetAsString(inv_no);
    inv_date_param.SetAsString(inv_date);
    due_date_param.SetAsString(due_date_field.AsString());
    cust_no_param.SetAsString(cust_no_field.AsString());
    cust_name_param.SetAsString(cust_name_field.AsString());
    sum_total_param.SetAsFloat(sum_total_field.AsFloat());
    fg_ok_param.SetAsInteger(fg_ok_field.AsInteger());
    pro_no_param.SetAsString(pro_no_field.AsString());
    pro_name_param.SetAsString(pro_name_field.AsString());
    pro_qty_param.SetAsFloat(qty);
    pro_unit_param.SetAsString(pro_unit_field.AsString());
    price_param.SetAsFloat(price_field.AsFloat());
    // The key has the form the period's limits have, year first, and is what the listing sorts by.
    date_key_param.SetAsString(ToCp874(PeriodKey(FromCp874(inv_date))));
    insert.ExecSQL();
  }
  query1_->First();

  // Opened after the last insert, so the listing holds all of the period's rows when the running
  // figures are worked out.
  memory_->Prepare();
  memory_->Open();
  ComputeRunning();
}

// Walks the listing in its displayed order, so each balance follows from the row above it. The
// results are kept by AUTO number, which lets the grid and the printout ask for a row in whatever
// order they draw it.
void TStockCardModel::ComputeRunning() {
  running_.clear();
  int64_t in = 0, out = 0;
  TSDBField& auto_field = memory_->FieldByName("AUTO");
  TSDBField& inv_no_field = memory_->FieldByName("INV_NO");
  TSDBField& pro_qty_field = memory_->FieldByName("PRO_QTY");
  for (memory_->First(); !memory_->Eof(); memory_->Next()) {
    const int64_t auto_no = auto_field.AsLargeInt();
    const QString digit = DocTypeDigit(FromCp874(inv_no_field.AsString()));
    const int64_t qty = CountOf(pro_qty_field.AsFloat());
    TStockRunning row;
    // With "1" the document's digit decides the side and the balance starts from the amount
    // brought forward. From 10, a purchase of 5 gives (100000 + 50000) / 1e4 = 15, and a sale of 3
    // then gives 12.
    if (pack_ == "1") {
      if (digit == "3" || digit == "4" || digit == "1" || digit == "2") {
        const bool is_in = digit == "3" || digit == "4";
        in += is_in ? qty : 0;
        out += is_in ? 0 : qty;
        row = {true, is_in ? qty / 1e4 : 0.0, is_in ? 0.0 : qty / 1e4,
               static_cast<double>(bf_balance_.Count() + in - out) / 1e4};
      }
    } else if (pack_ == "0") {
      in += qty;
      out += qty;
      row = {true, qty / 1e4, qty / 1e4, static_cast<double>(in - out) / 1e4};
    }
    // Stored even when no branch filled it in: such a row keeps the default figures.
    running_[auto_no] = row;
  }
  // Puts the listing back on its first row for the grid.
  memory_->First();
}

// A number not in the map gives default figures instead of an error, which covers a grid that asks
// before a run has stored anything.
TStockRunning TStockCardModel::Running(int64_t auto_no) const {
  const auto it = running_.find(auto_no);
  return it == running_.end() ? TStockRunning{} : it->second;
}

// Works from the sums by document digit, not from the running rows: 7 brought forward, 10 in and 4
// out give 13.
TFixed4Sum TStockCardModel::Closing() const {
  TFixed4Sum closing = bf_balance_;
  closing.AddCount(period_in_.Count() - period_out_.Count());
  return closing;
}

// Can be called more than once: with no table made it stops after releasing the queries, and a
// later Run prepares them and makes the table again.
void TStockCardModel::Close() {
  memory_->Close();
  query1_->Close();
  brought_->Close();
  // Prepared statements hold on to the working table, so they are released before it is dropped.
  for (TSDBQuery* query : {memory_, query1_, brought_, insert_}) query->UnPrepare();
  if (!table_made_) return;
  TSDBQuery& exec = *scratch_;
  exec.Close();
  exec.SetSQL(" drop table memory " + table_ + " ");
  exec.ExecSQL();
  // Cleared only after the drop has succeeded. If the drop raises, the flag stays set and the next
  // Close tries again.
  table_made_ = false;
}

}  // namespace sdb::app
