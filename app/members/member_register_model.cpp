/*
 * Keeps the member register: the list of customer rows, the editor's values read from it, and the
 * saving, deleting and looking up of members. Values travel as one map of texts keyed by column
 * name; Read fills it from the current row and Save turns it back into statement parameters. Text
 * is CP874 in the database and QString outside, so it is converted on each crossing. The lookups
 * share the query work_, which each closes before setting new SQL and again after reading. The
 * shop's own settings come from a second query that opens on first use.
 */
#include "app/members/member_register_model.h"

#include <exception>

#include "app/members/member_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/platform_messages.h"
#include "app/platform/text_bridge.h"
#include "app/platform/thai_date.h"
#include "app/registers/register_messages.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// The tables that hold a member's code, and what a row of each means to the user.
const std::vector<TCodeHolder> kCodeHolders = {
    {"select cust_no from bank where cust_no =:pcust_no",
     "สมาชิกนี้มีรายการฝาก-ถอนในบัญชีเงินฝาก ไม่สามารถเปลี่ยนรหัสหรือลบได้"},
    {"select cust_no from invoice where cust_no =:pcust_no",
     "สมาชิกนี้มีเอกสารขาย ไม่สามารถเปลี่ยนรหัสหรือลบได้"},
    {"select cust_no from order0 where cust_no =:pcust_no",
     "สมาชิกนี้มีเอกสารสั่งซื้อ ไม่สามารถเปลี่ยนรหัสหรือลบได้"},
    {"select cust_no from Tmpord where cust_no =:pcust_no",
     "สมาชิกนี้มีเอกสารค้างบันทึก ไม่สามารถเปลี่ยนรหัสหรือลบได้"},
    {"select cust_no from Quotation where cust_no =:pcust_no",
     "สมาชิกนี้มีใบเสนอราคา ไม่สามารถเปลี่ยนรหัสหรือลบได้"},
    {"select cust_no from PBILL where cust_no =:pcust_no",
     "สมาชิกนี้มีใบวางบิล ไม่สามารถเปลี่ยนรหัสหรือลบได้"},
};

// The typed dates, in the editor's order.
constexpr const char* kDateColumns[] = {"CUST_BIRTH", "CUST_BEGIN", "CUST_END"};

}  // namespace

// The keys of the map that Read and Save exchange. A column added here is read and bound as CP874
// text unless both methods treat it as a number, as they do CUST_TYPE and CUST_DISC, and it also
// has to be named in Save's insert and update.
const std::vector<std::string>& MemberColumns() {
  static const std::vector<std::string> columns = {
      "CUST_NO",   "CUST_NAME",  "CUST_BIRTH", "CUST_CARD", "CUST_SEX",  "CUST_STATUS",
      "CUST_TYPE", "CUST_TERM",  "CUST_BEGIN", "CUST_END",  "CUST_LIKE", "CUST_REM",
      "CUST_ADD1", "CUST_ADD2",  "CUST_ADD4",  "CUST_ZIP",  "CUST_TEL",  "CUST_MOBILE",
      "CUST_FAX",  "CUST_EMAIL", "CUST_CRE",   "CUST_DISC"};
  return columns;
}

// The choices run from lifetime through years ("ป.") and months ("ด.") to a term the user sets,
// the last entry. The list is built on the first call and shared by reference afterwards.
const QStringList& MemberTerms() {
  static const QStringList terms = {QStringLiteral("ตลอดชีพ"), QStringLiteral("5 ป."),
                                    QStringLiteral("3 ป."),   QStringLiteral("2 ป."),
                                    QStringLiteral("1 ป."),   QStringLiteral("6 ด."),
                                    QStringLiteral("3 ด."),   QStringLiteral("2 ด."),
                                    QStringLiteral("1 ด."),   QStringLiteral("กำหนดเอง")};
  return terms;
}

// The select and its order go to the base as separate pieces, with the code and name columns. The
// settings query uses the same alias and is only prepared here; Setting opens it.
TMemberRegisterModel::TMemberRegisterModel(TSDBComponentOwner& owner, const std::string& alias)
    : TRegisterModel(owner, alias, {" select * from customer ", " order by cust_no "}, "CUST_NO",
                     "CUST_NAME") {
  settings_ = &owner.Create<TSDBQuery>();
  settings_->SetDatabaseName(alias);
  settings_->SetSQL("Select * from tovansys");
}

// With no current row every column is still present, as an empty text, so the editor can be filled
// the same way for an empty list.
TMemberRegisterModel::TValues TMemberRegisterModel::Read() const {
  TValues values;
  const bool row = HasRow();
  for (const std::string& column : MemberColumns()) {
    QString text;
    if (row) {
      const TSDBField& field = list_->FieldByName(column);
      // The two numeric columns become plain number text, which Save parses back with StrToInt and
      // StrToFloat.
      if (column == "CUST_TYPE")
        text = QString::number(field.AsInteger());
      else if (column == "CUST_DISC")
        text = QString::fromStdString(FloatToStr(field.AsFloat()));
      else
        text = FromCp874(field.AsString());
    }
    values[column] = text;
  }
  return values;
}

TPickedParty TMemberRegisterModel::PickedParty() const {
  if (!HasRow()) return TPickedParty();
  return PickedPartyOf(*list_);
}

// The statement must select the name as its second column, since Fields(1) counts from zero; the
// first is the code that orders the list. An empty table shows the given message and still returns
// an empty list, so callers need no null case.
QStringList TMemberRegisterModel::Names(const char* sql, const QString& empty_message) {
  work_->Close();
  work_->SetSQL(sql);
  work_->Open();
  QStringList names;
  for (work_->First(); !work_->Eof(); work_->Next())
    names << FromCp874(work_->Fields(1).AsString());
  work_->Close();
  if (names.isEmpty()) AppServices().Dialogs.Info(empty_message);
  return names;
}

QStringList TMemberRegisterModel::SexNames() {
  return Names(" select sex_no, sex_name from cust_sex  order by sex_no ",
               QString::fromUtf8(kMsgNoSexTable));
}

QStringList TMemberRegisterModel::StatusNames() {
  return Names(" select status_no, status_name from cust_status  order by status_no ",
               QString::fromUtf8(kMsgNoStatusTable));
}

// Gives an empty name when no row has this type number.
QString TMemberRegisterModel::MemberTypeName(int type) {
  work_->Close();
  work_->SetSQL(" Select type_no, type_name from cust_type  where type_no =:m_type_no ");
  work_->ParamByName("m_type_no").SetAsInteger(type);
  work_->Open();
  const QString name = work_->IsEmpty() ? QString() : FromCp874(work_->Fields(1).AsString());
  work_->Close();
  return name;
}

bool TMemberRegisterModel::CodeExists(const QString& code) {
  return Duplicate(" Select cust_no from customer  where cust_no =:pcust_no ", "pcust_no", code);
}

// Delete takes an empty result as permission to go on, and any other text as the reason to show.
QString TMemberRegisterModel::CodeInUse(const QString& code) {
  return FirstHolder(kCodeHolders, "pcust_no", code);
}

// A cancelled add lands on the last row, a cancelled edit on the row number remembered in
// old_position_. The state is reset last because both branches test it.
void TMemberRegisterModel::CancelEdit() {
  if (state_ == TEditState::kAdd && list_->Active()) list_->Last();
  if (state_ == TEditState::kEdit && HasRow() && old_position_ > 0) list_->SetRecNo(old_position_);
  state_ = TEditState::kNormal;
}

// Checks run from cheapest to costliest, and a refusal returns false with state_ unchanged, so the
// user stays in the add or edit and can correct it. The map is taken by value because a blank
// discount is filled in below.
bool TMemberRegisterModel::Save(TValues values) {
  const QString code = values["CUST_NO"];
  if (code.isEmpty()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoCustomerCode));
    return false;
  }
  // The credit text must match one of the listed terms exactly; an empty one passes only if the
  // list holds it.
  if (!MemberCreditTerms().contains(values["CUST_CRE"])) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgBadCredit));
    return false;
  }
  // Outside an add or edit there is nothing to write, so this counts as success, but only after
  // the code and credit checks have passed.
  if (state_ == TEditState::kNormal) return true;
  // A typed date that names no day is never stored: the message, and the field to correct.
  refused_column_.clear();
  // The first bad date in this order ends the save. A blank or all-space date passes, so dates are
  // optional. The parsed value is dropped: the columns are stored as typed text.
  for (const char* column : kDateColumns) {
    const std::string text = values[column].trimmed().toStdString();
    double value = 0;
    const TThaiDateRead read = text.empty() ? TThaiDateRead::kRead : ReadThaiDate(text, value);
    if (read == TThaiDateRead::kRead) continue;
    AppServices().Dialogs.Info(
        QString::fromUtf8(read == TThaiDateRead::kIncomplete ? kMsgDateIncomplete : kMsgDateWrong));
    // Names the field for the caller to return to; it was cleared before the loop, so it stays
    // empty when all three dates pass.
    refused_column_ = column;
    return false;
  }
  try {
    if (!ChangeAllowed(code)) return false;
    // A blank discount is saved as 0.
    if (values["CUST_DISC"].isEmpty()) values["CUST_DISC"] = QStringLiteral("0");
    // Converted before the statement is set up, so a refused value writes nothing.
    const double disc = StrToFloat(values["CUST_DISC"].toStdString());
    const int type = StrToInt(values["CUST_TYPE"].toStdString());
    TRowParams params;
    // The numeric columns are left out here because they are bound with their own types just
    // below.
    for (const std::string& column : MemberColumns())
      if (column != "CUST_TYPE" && column != "CUST_DISC")
        params.Texts[column] = ToCp874(values[column]);
    params.Integers["CUST_TYPE"] = type;
    params.Numbers["CUST_DISC"] = disc;

    const bool insert = state_ == TEditState::kAdd;
    // The update may change the code itself: cust_no takes the new one from :pcust_no, while the
    // row is found by :pocust_no, which is not among the parameters filled above.
    const std::vector<std::string> lines =
        insert ? std::vector<std::string>{" insert into customer",
                                          " (cust_no,cust_name,cust_birth,cust_card,cust_sex,cust_"
                                          "status,cust_type,"
                                          "cust_term,cust_begin,cust_end,cust_like,cust_rem,cust_"
                                          "add1,cust_add2, ",
                                          " cust_add4,cust_zip,cust_tel,cust_mobile,cust_fax,cust_"
                                          "email,cust_cre,"
                                          "cust_disc ) ",
                                          " values ",
                                          " (:pcust_no,:pcust_name,:pcust_birth,:pcust_card,:pcust_"
                                          "sex,:pcust_status,"
                                          ":pcust_type,:pcust_term,:pcust_begin,:pcust_end,:pcust_"
                                          "like,:pcust_rem,"
                                          ":pcust_add1,:pcust_add2,:pcust_add4,:pcust_zip, ",
                                          " :pcust_tel,:pcust_mobile,:pcust_fax,:pcust_email,:"
                                          "pcust_cre,:pcust_disc ) "}
               : std::vector<std::string>{
                     " update customer ",
                     " set ",
                     " cust_no=:pcust_no,cust_name=:pcust_name,cust_birth=:pcust_birth,"
                     "cust_card=:pcust_card,cust_type=:pcust_type,cust_sex=:pcust_sex,"
                     "cust_status=:pcust_status, ",
                     " cust_term=:pcust_term,cust_begin=:pcust_begin,cust_end=:pcust_end,"
                     "cust_like=:pcust_like,cust_rem=:pcust_rem,cust_add1=:pcust_add1, ",
                     " cust_add2=:pcust_add2,cust_add4=:pcust_add4,cust_zip=:pcust_zip, ",
                     " cust_tel=:pcust_tel,cust_mobile=:pcust_mobile,cust_fax=:pcust_fax,"
                     "cust_email=:pcust_email,cust_cre=:pcust_cre,cust_disc=:pcust_disc ",
                     " where cust_no =:pocust_no "};
    // No message is shown here when the write is refused, and the state stays as it was.
    if (!WriteRow(lines, params, insert)) return false;

    // The list is reloaded before it is positioned, so a new member can be found by code. An edit
    // goes back to its row number, for example 12 to row 12.
    Refresh();
    if (insert)
      FindCode(code);
    else if (HasRow() && old_position_ > 0)
      list_->SetRecNo(old_position_);
  } catch (const std::exception&) {
    // Conversion, writing and reloading all end up here when they throw, with one message for the
    // user and the edit still open.
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgSaveFailed));
    return false;
  }
  state_ = TEditState::kNormal;
  return true;
}

// The holders are checked before anything is deleted, so a member with documents is kept and the
// reason shown. There is no catch as in Save: whatever DeleteRow throws reaches the caller.
bool TMemberRegisterModel::Delete(const QString& code) {
  const QString reason = CodeInUse(code);
  if (!reason.isEmpty()) {
    AppServices().Dialogs.Info(reason);
    return false;
  }
  DeleteRow(" delete from Customer  where cust_no =:pcust_no ", code);
  return true;
}

// Both dates are compared as day counts from 30 December 1899, so 1 January 2024 is 45292. The
// last day still belongs to the membership: with an end of 45292, today 45292 gives false and
// 45293 gives true.
bool TMemberRegisterModel::MembershipEnded(const QString& end_text, const QDate& today) {
  const double end = ThaiTextToDate(end_text);
  const double now = static_cast<double>(QDate(1899, 12, 30).daysTo(today));
  return now > end;
}

// The query is left open so that a run of settings costs one read; the caller closes it when done.
// With no settings row the text is empty.
QString TMemberRegisterModel::Setting(const char* column) {
  if (!settings_->Active()) settings_->Open();
  return settings_->IsEmpty() ? QString() : FromCp874(settings_->FieldByName(column).AsString());
}

// An unknown code leaves the customer's fields empty but still fills in the sender's.
TEnvelopeData TMemberRegisterModel::EnvelopeFor(const QString& code) {
  TEnvelopeData data;
  work_->Close();
  work_->SetSQL("Select * from Customer where Cust_No =:mCust_No");
  work_->ParamByName("mCust_No").SetAsString(ToCp874(code));
  work_->Open();
  if (!work_->IsEmpty()) {
    // Reads from the current row of work_, so it may only be called before the query is closed
    // below.
    auto text = [this](const char* column) {
      return FromCp874(work_->FieldByName(column).AsString());
    };
    data.CustName = text("CUST_NAME");
    data.CustAdd1 = text("CUST_ADD1");
    data.CustAdd2 = text("CUST_ADD2");
    data.CustAdd4 = text("CUST_ADD4");
    data.CustZip = text("CUST_ZIP");
  }
  work_->Close();
  data.OfName = Setting("OF_NAME");
  data.OfAdd1 = Setting("OF_ADD1");
  data.OfAdd2 = Setting("OF_ADD2");
  data.OfAdd4 = Setting("OF_ADD4");
  data.OfZip = Setting("OF_ZIP");
  // Closing makes the next Setting call read the table again, so later changes to the shop's
  // address are picked up.
  settings_->Close();
  return data;
}

}  // namespace sdb::app
