#include "app/documents/core/billing_model.h"

#include <exception>

#include "app/platform/save_retry.h"
#include "engine/access/data_source.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

std::string TextOf(const TSDBQuery& query, const char* column) {
  const TSDBField& field = query.FieldByName(column);
  return field.IsNull() ? std::string() : field.AsString();
}

double FloatOf(const TSDBQuery& query, const char* column) {
  const TSDBField& field = query.FieldByName(column);
  return field.IsNull() ? 0.0 : field.AsFloat();
}

// The single row the engine gives for a grouping over nothing (or a document without a key).
bool SingleRowWithoutKey(TSDBQuery& query, const char* key_column) {
  if (query.IsEmpty() || query.RecordCount() != 1) return false;
  return TextOf(query, key_column).empty();
}

}  // namespace

TCurrency RoundedToSatang(double amount) { return TCurrency::FromSatang(SatangFromDouble(amount)); }

// ---------------------------------------------------------------------------------------------

TBillStatusModel::TBillStatusModel(TSDBComponentOwner& owner, TSDBDatabase& database,
                                   std::string table)
    : owner_(owner), database_(database), table_(std::move(table)) {
  documents_ = &MakeQuery("Query2");
  documents_source_ = &owner_.Create<TSDBDataSource>();
  documents_source_->SetDataSet(documents_);
  update_ = &MakeQuery();
}

TSDBQuery& TBillStatusModel::MakeQuery(const char* name) {
  TSDBQuery& query = owner_.Create<TSDBQuery>();
  if (*name != '\0') query.SetName(name);
  query.SetDatabaseName(database_.DatabaseName());
  return query;
}

bool TBillStatusModel::HasDocuments() const {
  return documents_->Active() && !documents_->IsEmpty();
}

std::vector<TBillDocument> TBillStatusModel::DocumentRows() const {
  std::vector<TBillDocument> rows;
  if (!HasDocuments()) return rows;
  const int64_t current = documents_->RecNo();
  for (documents_->First(); !documents_->Eof(); documents_->Next()) {
    const TSDBField& fg_ok = documents_->FieldByName("FG_OK");
    rows.push_back({TextOf(*documents_, "INV_NO"), TextOf(*documents_, "INV_DATE"),
                    TextOf(*documents_, "DUE_DATE"),
                    RoundedToSatang(FloatOf(*documents_, "SUM_TOTAL")),
                    fg_ok.IsNull() ? 0 : fg_ok.AsInteger()});
  }
  documents_->SetRecNo(current);
  return rows;
}

int TBillStatusModel::CurrentStatus() const {
  if (!HasDocuments()) return 0;
  const TSDBField& fg_ok = documents_->FieldByName("FG_OK");
  return fg_ok.IsNull() ? 0 : fg_ok.AsInteger();
}

bool TBillStatusModel::SaveStatus(int status) {
  last_error_.clear();
  conflicted_ = false;
  std::vector<std::string> numbers;
  for (const TBillDocument& row : DocumentRows()) numbers.push_back(row.InvNo);
  try {
    RetrySave(database_, [&] {
      database_.StartTransaction();
      int index = 0;
      for (const std::string& number : numbers) {
        if (hook_) hook_(index);
        ++index;
        update_->Close();
        update_->SQL().Clear();
        update_->SQL().Add(" update " + table_ + " ");
        update_->SQL().Add(" set ");
        update_->SQL().Add(" fg_ok=:pfg_ok ");
        update_->SQL().Add(" where inv_no =:pinv_no ");
        update_->ParamByName("pfg_ok").SetAsInteger(status);
        update_->ParamByName("pinv_no").SetAsString(number);
        update_->ExecSQL();
      }
      database_.Commit(true);
    });
  } catch (const ESaveConflict& error) {
    last_error_ = error.what();
    conflicted_ = true;
    return false;
  } catch (const std::exception& error) {
    last_error_ = error.what();
    return false;
  }
  OpenDocumentsOf(shown_key_, shown_party_);
  return true;
}

void TBillStatusModel::Close() {
  documents_->Close();
  update_->Close();
}

// ---------------------------------------------------------------------------------------------

TSupplierBillModel::TSupplierBillModel(TSDBComponentOwner& owner, TSDBDatabase& database)
    : TBillStatusModel(owner, database, "order0") {
  groups_ = &MakeQuery("Query1");
  groups_->AddField("p_bill", TFieldType::ftString, 11);
  groups_->AddField("cust_No", TFieldType::ftString, 15);
  groups_->AddField("s_total", TFieldType::ftFloat);
  groups_->AddField("mcustname", TFieldType::ftString, 100, TFieldKind::fkCalculated);
  groups_->OnCalcFields = [this](TSDBDataSetBase& ds) {
    const TSDBField& code = ds.FieldByName("cust_No");
    ds.FieldByName("mcustname")
        .SetAsString(code.IsNull() ? std::string() : SupplierName(code.AsString()));
  };
  groups_source_ = &owner_.Create<TSDBDataSource>();
  groups_source_->SetDataSet(groups_);
  pbill_ = &MakeQuery();
  supply_ = &MakeQuery();
  name_ = &MakeQuery();
}

std::string TSupplierBillModel::PeriodOf(const std::string& year_text,
                                         const std::string& month_text) {
  return (year_text.size() > 2 ? year_text.substr(2, 2) : std::string()) + month_text;
}

bool TSupplierBillModel::HasGroups() const { return groups_->Active() && !groups_->IsEmpty(); }

std::string TSupplierBillModel::SupplierName(const std::string& cust_no) {
  if (auto known = names_.find(cust_no); known != names_.end()) return known->second;
  name_->Close();
  name_->SQL().Clear();
  name_->SQL().Add(" select cust_no, cust_name from supply ");
  name_->SQL().Add(" where cust_no = :m_no ");
  name_->ParamByName("m_no").SetAsString(cust_no);
  name_->Open();
  std::string name;
  if (!name_->IsEmpty() && !name_->Fields(1).IsNull()) name = name_->Fields(1).AsString();
  name_->Close();
  names_[cust_no] = name;
  return name;
}

TBillRunResult TSupplierBillModel::Run(const std::string& period, int kind) {
  documents_->Close();
  pbill_->Close();
  supply_->Close();
  groups_->Close();
  names_.clear();
  total_ = {};
  groups_->SQL().Clear();
  groups_->SQL().Add("select p_bill, cust_No ,sum(sum_total) as s_total " +
                     std::string(" FROM Order0 ") + " Where ((substring(p_bill from 2 for 2)" +
                     " + substring(p_bill from 4 for 2) " + " between :mBegin and :mEnd))" +
                     " and substring(p_bill from 6 for 1) =:mgroup" + " group by p_bill,cust_no" +
                     " order by p_bill ");
  groups_->ParamByName("mBegin").SetAsString(period);
  groups_->ParamByName("mEnd").SetAsString(period);
  groups_->ParamByName("mgroup").SetAsString(std::to_string(kind + 3));
  groups_->Open();
  if (SingleRowWithoutKey(*groups_, "p_bill")) {
    groups_->Close();
    return TBillRunResult::kNotFound;
  }
  for (groups_->First(); !groups_->Eof(); groups_->Next())
    total_.Ticks += TCurrency::FromDouble(FloatOf(*groups_, "s_total")).Ticks;
  groups_->First();
  OpenDocuments();
  pbill_->SetSQL("select * from PBILL  where P_Bill =  :P_Bill");
  pbill_->ParamByName("P_Bill").SetAsString(HasGroups() ? TextOf(*groups_, "p_bill") : "");
  pbill_->Open();
  supply_->SetSQL("select * from Supply");
  supply_->Open();
  return HasGroups() ? TBillRunResult::kListed : TBillRunResult::kEmpty;
}

void TSupplierBillModel::OpenDocuments() {
  if (!HasGroups()) {
    OpenDocumentsOf("", "");
    return;
  }
  OpenDocumentsOf(TextOf(*groups_, "p_bill"), TextOf(*groups_, "cust_No"));
}

void TSupplierBillModel::OpenDocumentsOf(const std::string& p_bill, const std::string& cust_no) {
  documents_->Close();
  shown_key_ = p_bill;
  shown_party_ = cust_no;
  if (p_bill.empty()) return;
  documents_->SQL().Clear();
  documents_->SQL().Add("select * from Order0  where P_Bill =  :P_Bill  And  Fg_Bill <> 1");
  documents_->SQL().Add(" And Cust_No = :Cust_No ");
  documents_->ParamByName("P_Bill").SetAsString(p_bill);
  documents_->ParamByName("Cust_No").SetAsString(cust_no);
  documents_->Open();
}

void TSupplierBillModel::Close() {
  TBillStatusModel::Close();
  groups_->Close();
  pbill_->Close();
  supply_->Close();
  name_->Close();
}

// ---------------------------------------------------------------------------------------------

TCustomerBillModel::TCustomerBillModel(TSDBComponentOwner& owner, TSDBDatabase& database)
    : TBillStatusModel(owner, database, "invoice") {
  list_ = &MakeQuery("Query1");
  list_source_ = &owner_.Create<TSDBDataSource>();
  list_source_->SetDataSet(list_);
  pbill_ = &MakeQuery();
  customer_ = &MakeQuery();
}

std::string TCustomerBillModel::DateKey(const std::string& date_text) {
  if (date_text.size() < 10) return date_text;
  return date_text.substr(6, 4) + date_text.substr(3, 2) + date_text.substr(0, 2);
}

bool TCustomerBillModel::HasRows() const { return list_->Active() && !list_->IsEmpty(); }

TBillRunResult TCustomerBillModel::Run(const std::string& from_text, const std::string& to_text,
                                       int kind, int status) {
  begin_ = DateKey(from_text);
  end_ = DateKey(to_text);
  list_total_ = {};
  list_->Close();
  list_->SQL().Clear();
  list_->SQL().Add("select p_Bill,cust_name,sum_total,cust_no " + std::string(" FROM Invoice ") +
                   " Where substring(Due_Date from 7 for 4)+ " +
                   " substring(Due_Date from 4 for 2)+ " + " substring(Due_Date from 1 for 2)  " +
                   " between :mBegin and :mEnd " +
                   " and (substring(Inv_No from 5 for 1) =:mgroup)" + " and fg_ok = :mFg_Ok " +
                   " order by Cust_No ");
  list_->ParamByName("mBegin").SetAsString(begin_);
  list_->ParamByName("mEnd").SetAsString(end_);
  list_->ParamByName("mgroup").SetAsString(std::to_string(kind + 1));
  list_->ParamByName("mFg_Ok").SetAsInteger(status);
  list_->Open();
  TBillRunResult result = TBillRunResult::kListed;
  if (SingleRowWithoutKey(*list_, "p_Bill")) {
    list_->Close();
    result = TBillRunResult::kNotFound;
  } else {
    for (list_->First(); !list_->Eof(); list_->Next())
      list_total_.Ticks += RoundedToSatang(FloatOf(*list_, "sum_total")).Ticks;
    list_->First();
    if (!HasRows()) result = TBillRunResult::kEmpty;
  }
  ShowBill();
  if (!pbill_->Active()) {
    pbill_->SetSQL("select * from PBILL  where P_Bill =  :P_Bill");
    pbill_->ParamByName("P_Bill").SetAsString(HasRows() ? TextOf(*list_, "p_Bill") : "");
    pbill_->Open();
  }
  return result;
}

void TCustomerBillModel::ShowBill() {
  if (!HasRows()) {
    OpenDocumentsOf("", "");
    return;
  }
  OpenDocumentsOf(TextOf(*list_, "p_Bill"), TextOf(*list_, "cust_no"));
}

void TCustomerBillModel::OpenDocumentsOf(const std::string& p_bill, const std::string& cust_no) {
  documents_->Close();
  bill_total_ = {};
  shown_key_ = p_bill;
  shown_party_ = cust_no;
  if (p_bill.empty()) return;
  documents_->SQL().Clear();
  documents_->SQL().Add("select * from invoice  where P_Bill =  :P_Bill" +
                        std::string(" And substring(Due_Date from 7 for 4)+ ") +
                        " substring(Due_Date from 4 for 2)+ " +
                        " substring(Due_Date from 1 for 2)  " + " between :mBegin and :mEnd " +
                        " And Fg_Bill <> 1 " + " And Cust_No = :Cust_No ");
  documents_->ParamByName("P_Bill").SetAsString(p_bill);
  documents_->ParamByName("mBegin").SetAsString(begin_);
  documents_->ParamByName("mEnd").SetAsString(end_);
  documents_->ParamByName("Cust_No").SetAsString(cust_no);
  documents_->Open();
  for (documents_->First(); !documents_->Eof(); documents_->Next())
    bill_total_.Ticks += RoundedToSatang(FloatOf(*documents_, "SUM_TOTAL")).Ticks;
  documents_->First();
}

std::string TCustomerBillModel::ReceiptAddress() {
  if (!HasDocuments()) return {};
  customer_->Close();
  customer_->SetSQL("select * from customer where cust_no = :cust_no");
  customer_->ParamByName("cust_no").SetAsString(TextOf(*documents_, "CUST_NO"));
  customer_->Open();
  std::string line;
  if (!customer_->IsEmpty()) {
    line = TextOf(*customer_, "cust_add1");
    for (const char* part : {"cust_add2", "cust_add4", "cust_zip"}) {
      const std::string text = TextOf(*customer_, part);
      if (!text.empty()) line += " " + text;
    }
  }
  customer_->Close();
  return line;
}

void TCustomerBillModel::Close() {
  TBillStatusModel::Close();
  list_->Close();
  pbill_->Close();
  customer_->Close();
}

}  // namespace sdb::app
