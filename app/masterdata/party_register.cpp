/*
 * Describes the supplier and employee tables as data and runs the same save, delete and envelope
 * steps over either one. Each description holds the column lists and the SQL; the model keeps a
 * reference to one and works through the inherited list, work query and edit state. A save passes
 * the code and credit checks, the state check and the code-change check, converts the values,
 * writes the row and then reads the list again. The envelope joins two sources: the party's row
 * gives the address, and the Tovansys row gives the sender.
 */
#include "app/masterdata/party_register.h"

#include <exception>

#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/registers/credit_terms.h"
#include "app/registers/register_messages.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// The comparison is exact, so a name in NumberColumns must be spelled as in Columns: "SALE_COM"
// matches, "sale_com" would be handled as text.
bool IsNumberColumn(const TPartyRegisterKind& kind, const std::string& column) {
  for (const std::string& number : kind.NumberColumns)
    if (number == column) return true;
  return false;
}

}  // namespace

// Built on the first call and kept until the program ends, so a model can hold a reference to it.
const TPartyRegisterKind& SupplierRegisterKind() {
  static const TPartyRegisterKind kind = [] {
    TPartyRegisterKind s;
    s.Table = "supply";
    s.CodeColumn = "CUST_NO";
    s.NameColumn = "CUST_NAME";
    // Each column has a parameter in both the insert and the update, its lower-case name after a
    // p: CUST_ADD1 goes with :pcust_add1. A column added here needs its place in both statements
    // too.
    s.Columns = {"CUST_NO",  "CUST_NAME", "CUST_ADD1", "CUST_ADD2", "CUST_ADD4", "CUST_ZIP",
                 "CUST_TEL", "CUST_FAX",  "CUST_CRE",  "CUST_DISC", "CUST_GROUP"};
    s.NumberColumns = {"CUST_DISC"};
    s.ListLines = {" select * from supply ", " order by cust_no "};
    s.InsertLines = {" insert into supply",
                     " (cust_no,cust_name,cust_add1,cust_add2, ",
                     " cust_add4,cust_zip,cust_tel,cust_fax,cust_cre,cust_disc,cust_group ) ",
                     " values ",
                     " (:pcust_no,:pcust_name,:pcust_add1,:pcust_add2,:pcust_add4,:pcust_zip, ",
                     " :pcust_tel,:pcust_fax,:pcust_cre,:pcust_disc,:pcust_group ) "};
    // The code takes part twice: :pcust_no is the value to store and :pocust_no the key that finds
    // the row. A code changed from A1 to A2 is thus still looked up as A1.
    s.UpdateLines = {" update supply ",
                     " set ",
                     " cust_no=:pcust_no,cust_name=:pcust_name,cust_add1=:pcust_add1, ",
                     " cust_add2=:pcust_add2,cust_add4=:pcust_add4,cust_zip=:pcust_zip, ",
                     " cust_tel=:pcust_tel,cust_fax=:pcust_fax,cust_cre=:pcust_cre, ",
                     " cust_disc=:pcust_disc,cust_group=:pcust_group ",
                     " where cust_no =:pocust_no "};
    s.DeleteSql = " delete from supply  where cust_no =:pcust_no ";
    s.DuplicateSql = " Select cust_no from supply  where cust_no =:m_cust_no ";
    s.EnvelopeSql = "Select * from supply where Cust_No =:mCust_No";
    // Purchases and purchase orders name their supplier by code.
    s.Holders = {
        {"select cust_no from order0 where cust_no =:pcode", "ผู้ขายนี้มีเอกสารซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
        {"select cust_no from Tmpord where cust_no =:pcode", "ผู้ขายนี้มีใบสั่งซื้อ ไม่สามารถเปลี่ยนรหัสได้"}};
    // Besides the credit check, this makes Save put 0 in a blank CUST_DISC, so a kind that sets it
    // needs both CUST_CRE and CUST_DISC among its columns.
    s.CheckCreditTerm = true;
    s.Add1 = "CUST_ADD1";
    s.Add2 = "CUST_ADD2";
    s.Add4 = "CUST_ADD4";
    s.Zip = "CUST_ZIP";
    return s;
  }();
  return kind;
}

const TPartyRegisterKind& EmployeeRegisterKind() {
  static const TPartyRegisterKind kind = [] {
    TPartyRegisterKind s;
    s.Table = "sale";
    s.CodeColumn = "SALE_NO";
    s.NameColumn = "SALE_NAME";
    s.Columns = {"SALE_NO",  "SALE_NAME", "SALE_ADD1", "SALE_ADD2", "SALE_ADD4",
                 "SALE_ZIP", "SALE_TEL",  "SALARY",    "SALE_COM"};
    // Save has no blank default for these two; the text goes to StrToFloat as it was entered.
    s.NumberColumns = {"SALARY", "SALE_COM"};
    s.ListLines = {" select * from sale ", " order by sale_no "};
    s.InsertLines = {" insert into sale",
                     " (sale_no,sale_name,sale_add1,sale_add2, ",
                     " sale_add4,sale_zip,sale_tel,salary,sale_com ) ",
                     " values ",
                     " (:psale_no,:psale_name,:psale_add1,:psale_add2,:psale_add4,:psale_zip, ",
                     " :psale_tel,:psalary,:psale_com ) "};
    s.UpdateLines = {" update sale ",
                     " set ",
                     " sale_no=:psale_no,sale_name=:psale_name,sale_add1=:psale_add1, ",
                     " sale_add2=:psale_add2,sale_add4=:psale_add4,sale_zip=:psale_zip, ",
                     " sale_tel=:psale_tel,salary=:psalary, ",
                     " sale_com=:psale_com ",
                     " where sale_no =:posale_no "};
    s.DeleteSql = " delete from sale  where sale_no =:psale_no ";
    // The parameter is called m_cust_no although the column is sale_no, because CodeExists binds
    // that one name for both kinds. EnvelopeFor relies on mCust_No below in the same way.
    s.DuplicateSql = " Select sale_no from sale  where sale_no =:m_cust_no ";
    s.EnvelopeSql = "Select * from sale where sale_no =:mCust_No";
    // Every document names its salesperson by code, and a user account its employee.
    s.Holders = {
        {"select sale_no from invoice where sale_no =:pcode",
         "พนักงานนี้มีเอกสารขาย ไม่สามารถเปลี่ยนรหัสได้"},
        {"select sale_no from order0 where sale_no =:pcode", "พนักงานนี้มีเอกสารซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
        {"select sale_no from Tmpord where sale_no =:pcode", "พนักงานนี้มีใบสั่งซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
        {"select sale_no from Quotation where sale_no =:pcode",
         "พนักงานนี้มีใบเสนอราคา ไม่สามารถเปลี่ยนรหัสได้"},
        {"select per_no from market where per_no =:pcode",
         "พนักงานนี้เป็นผู้ใช้งานระบบ ไม่สามารถเปลี่ยนรหัสได้"}};
    s.Add1 = "SALE_ADD1";
    s.Add2 = "SALE_ADD2";
    s.Add4 = "SALE_ADD4";
    s.Zip = "SALE_ZIP";
    return s;
  }();
  return kind;
}

// Trimming only decides whether a part is blank; the part itself is added as stored. "12 Main Rd",
// a blank second line, "Bangkok" and "10110" give "12 Main Rd Bangkok 10110", with no double blank
// for the missing line.
QString PartySenderAddress(const TEnvelopeData& data) {
  QString line;
  if (!data.OfAdd1.trimmed().isEmpty()) line += data.OfAdd1;
  for (const QString* part : {&data.OfAdd2, &data.OfAdd4, &data.OfZip})
    if (!part->trimmed().isEmpty()) line += QLatin1Char(' ') + *part;
  return line;
}

// Only the caption of the SenderAddress element is replaced; if the member layout has no element
// of that name, it is returned as it came.
std::unique_ptr<TReportLayout> MakePartyEnvelope(const TEnvelopeData& data) {
  std::unique_ptr<TReportLayout> report = MakeMemberEnvelope(data);
  if (TReportElement* sender = report->Element("SenderAddress"))
    sender->Caption = PartySenderAddress(data);
  return report;
}

// The kind is kept by reference and must outlive the model. The settings query gets its SQL here
// but is not opened before EnvelopeFor needs it.
TPartyRegisterModel::TPartyRegisterModel(const TPartyRegisterKind& kind, TSDBComponentOwner& owner,
                                         const std::string& alias)
    : TRegisterModel(owner, alias, kind.ListLines, kind.CodeColumn, kind.NameColumn), kind_(kind) {
  settings_ = &owner.Create<TSDBQuery>();
  settings_->SetDatabaseName(alias);
  settings_->SetSQL("Select * from Tovansys");
}

// The result has an entry for each column of the kind even without a row, so a window that copies
// it into its fields also wipes the old values.
TPartyRegisterModel::TValues TPartyRegisterModel::Read() const {
  TValues values;
  const bool row = HasRow();
  for (const std::string& column : kind_.Columns) {
    QString text;
    if (row) {
      const TSDBField& field = list_->FieldByName(column);
      text = IsNumberColumn(kind_, column) ? QString::fromStdString(FloatToStr(field.AsFloat()))
                                           : FromCp874(field.AsString());
    }
    values[column] = text;
  }
  return values;
}

TPickedParty TPartyRegisterModel::PickedParty() const {
  if (!HasRow()) return TPickedParty();
  return PickedPartyOf(*list_);
}

bool TPartyRegisterModel::CodeExists(const QString& code) {
  return Duplicate(kind_.DuplicateSql, "m_cust_no", code);
}

QString TPartyRegisterModel::CodeInUse(const QString& code) {
  return FirstHolder(kind_.Holders, "pcode", code);
}

// A closed list cannot be moved, hence the test; the state returns to normal either way.
void TPartyRegisterModel::CancelEdit() {
  if (list_->Active()) list_->Last();
  state_ = TEditState::kNormal;
}

// Takes the values by copy because a blank discount is replaced before writing. The code and
// credit checks come before the state check, so they can refuse with a message even in the normal
// state.
bool TPartyRegisterModel::Save(TValues values) {
  const QString code = values[kind_.CodeColumn];
  if (code.isEmpty()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoCustomerCode));
    return false;
  }
  if (kind_.CheckCreditTerm && !MemberCreditTerms().contains(values["CUST_CRE"])) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgBadCredit));
    return false;
  }
  // Nothing is pending in the normal state, so the call reports success without touching the
  // table.
  if (state_ == TEditState::kNormal) return true;
  if (kind_.CheckCreditTerm && values["CUST_DISC"].isEmpty()) values["CUST_DISC"] = "0";
  try {
    const bool insert = state_ == TEditState::kAdd;
    // Must come before the write: once the row carries the new code, documents holding the old one
    // would no longer match it.
    if (!ChangeAllowed(code)) return false;
    // Converted before the statement is set up, so a refused value writes nothing.
    TRowParams params;
    // For a supplier, CUST_DISC becomes a number and the other ten columns become code page 874
    // text. For an employee, SALARY and SALE_COM are the numbers.
    for (const std::string& column : kind_.Columns) {
      if (IsNumberColumn(kind_, column))
        params.Numbers[column] = StrToFloat(values[column].toStdString());
      else
        params.Texts[column] = ToCp874(values[column]);
    }
    // A false here passes on without setting the state, so the caller has to ask State() whether
    // the edit is still open.
    if (!WriteRow(insert ? kind_.InsertLines : kind_.UpdateLines, params, insert)) return false;

    Refresh();
    // Back on the saved row, also when its code changed and so did its place in the list (the
    // picker hands back the row shown).
    if (!FindCode(code) && !insert && HasRow() && old_position_ > 0) list_->SetRecNo(old_position_);
  } catch (const std::exception&) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgSaveFailed));
    return false;
  }
  // Reached only after the write and the re-read went through. An exception returns earlier and
  // leaves add or edit in force, so the user can correct the values and save again.
  state_ = TEditState::kNormal;
  return true;
}

// An exception out of DeleteRow is not caught here and reaches the caller.
bool TPartyRegisterModel::Delete(const QString& code) {
  DeleteRow(kind_.DeleteSql, code);
  return true;
}

// The addressee's name comes from the caller and only the address from the table. A code without a
// row gives an envelope with a name and no address lines.
TEnvelopeData TPartyRegisterModel::EnvelopeFor(const QString& code, const QString& addressee) {
  TEnvelopeData data;
  data.CustName = addressee;
  work_->Close();
  work_->SetSQL(kind_.EnvelopeSql);
  work_->ParamByName("mCust_No").SetAsString(ToCp874(code));
  work_->Open();
  if (!work_->IsEmpty()) {
    auto text = [this](const std::string& column) {
      return FromCp874(work_->FieldByName(column).AsString());
    };
    data.CustAdd1 = text(kind_.Add1);
    data.CustAdd2 = text(kind_.Add2);
    data.CustAdd4 = text(kind_.Add4);
    data.CustZip = text(kind_.Zip);
  }
  work_->Close();
  // Closing first makes the open run the query again, so a sender changed since the last envelope
  // is picked up. Without a settings row the sender fields stay empty.
  settings_->Close();
  settings_->Open();
  if (!settings_->IsEmpty()) {
    auto setting = [this](const char* column) {
      return FromCp874(settings_->FieldByName(column).AsString());
    };
    data.OfName = setting("OF_NAME");
    data.OfAdd1 = setting("OF_ADD1");
    data.OfAdd2 = setting("OF_ADD2");
    data.OfAdd4 = setting("OF_ADD4");
    data.OfZip = setting("OF_ZIP");
  }
  settings_->Close();
  return data;
}

}  // namespace sdb::app
