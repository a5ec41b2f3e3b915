/*
 * Keeps a register's browse list open in one query and runs its look-ups, writes and deletes
 * through a second, so a check does not move the list's current row. RememberForEdit stores the
 * row's code as code page 874 bytes; ChangeAllowed compares the typed code with it, and WriteRow
 * finds the row to update by it. RowWith, WriteRow and DeleteRow share work_, so each closes it
 * before giving it new SQL. Parameter names are made from column names through Lower, and the SQL
 * texts must follow that naming.
 */
#include "app/members/register_model.h"

#include "app/platform/app_services.h"
#include "app/platform/text_bridge.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// Shifts A to Z only and leaves other bytes alone: CUST_NO becomes cust_no, which gives the
// parameters pcust_no and pocust_no.
std::string Lower(const std::string& column) {
  std::string lower;
  for (char ch : column) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower;
}

}  // namespace

TRegisterModel::TRegisterModel(TSDBComponentOwner& owner, const std::string& alias,
                               const std::vector<std::string>& list_lines,
                               std::string code_column, std::string name_column)
    : code_column_(std::move(code_column)), name_column_(std::move(name_column)) {
  list_ = &owner.Create<TSDBQuery>();
  list_->SetName("Query1");
  list_->SetDatabaseName(alias);
  for (const std::string& line : list_lines) list_->SQL().Add(line);
  source_ = &owner.Create<TSDBDataSource>();
  source_->SetDataSet(list_);
  work_ = &owner.Create<TSDBQuery>();
  work_->SetDatabaseName(alias);
}

void TRegisterModel::Open() {
  if (!list_->Active()) list_->Open();
}

void TRegisterModel::Refresh() {
  list_->Close();
  list_->Open();
}

bool TRegisterModel::HasRow() const { return list_->Active() && !list_->IsEmpty(); }

bool TRegisterModel::FindCode(const QString& code) {
  if (!HasRow()) return false;
  return list_->Locate(code_column_, {TSDBValue(ToCp874(code))}, {true, false});
}

bool TRegisterModel::FindNamePrefix(const QString& name_prefix) {
  if (!HasRow()) return false;
  return list_->Locate(name_column_, {TSDBValue(ToCp874(name_prefix))}, {false, true});
}

// A slash, a backslash or two dots in a row refuse the code, so that as part of a file name it
// brings no path steps: A.1 passes, A..1 does not. An empty code passes.
bool TRegisterModel::PhotoNameSafe(const QString& code) {
  return !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\')) &&
         !code.contains(QStringLiteral(".."));
}

bool TRegisterModel::RowWith(const std::string& sql, const std::string& param,
                             const QString& code) {
  work_->Close();
  work_->SetSQL(sql);
  work_->ParamByName(param).SetAsString(ToCp874(code));
  work_->Open();
  const bool found = !work_->IsEmpty();
  work_->Close();
  return found;
}

QString TRegisterModel::FirstHolder(const std::vector<TCodeHolder>& holders,
                                    const std::string& param, const QString& code) {
  // The first holder with a matching row gives the reason, so the order of the list decides which
  // message is seen; an empty text means no holder matched.
  for (const TCodeHolder& holder : holders)
    if (RowWith(holder.Sql, param, code)) return QString::fromUtf8(holder.Reason);
  return {};
}

bool TRegisterModel::Duplicate(const std::string& sql, const std::string& param,
                               const QString& code) {
  if (!RowWith(sql, param, code)) return false;
  AppServices().Dialogs.Info(QStringLiteral("รหัสข้อมูลซ้ำ ..."));
  return true;
}

bool TRegisterModel::ChangeAllowed(const QString& code) {
  // The in-use check is needed only when an edit really changes the code; an add or an unchanged
  // code goes through at once.
  if (state_ != TEditState::kEdit || ToCp874(code) == old_code_) return true;
  const QString reason = CodeInUse(FromCp874(old_code_));
  if (reason.isEmpty()) return true;
  AppServices().Dialogs.Info(reason);
  return false;
}

void TRegisterModel::RememberForEdit() {
  state_ = TEditState::kEdit;
  old_code_ = HasRow() ? list_->FieldByName(code_column_).AsString() : std::string();
  old_position_ = HasRow() ? list_->RecNo() : 0;
}

void TRegisterModel::WriteRow(const std::vector<std::string>& lines, const TRowParams& params,
                              bool insert) {
  work_->Close();
  work_->SQL().Clear();
  for (const std::string& line : lines) work_->SQL().Add(line);
  for (const auto& [column, text] : params.Texts)
    work_->ParamByName("p" + Lower(column)).SetAsString(text);
  for (const auto& [column, number] : params.Numbers)
    work_->ParamByName("p" + Lower(column)).SetAsFloat(number);
  for (const auto& [column, number] : params.Integers)
    work_->ParamByName("p" + Lower(column)).SetAsInteger(number);
  // An update addresses its row by the old code, because the new one may be among the values being
  // written.
  if (!insert) work_->ParamByName("po" + Lower(code_column_)).SetAsString(old_code_);
  work_->ExecSQL();
}

void TRegisterModel::DeleteRow(const std::string& sql, const QString& code) {
  work_->Close();
  work_->SetSQL(sql);
  work_->ParamByName("p" + Lower(code_column_)).SetAsString(ToCp874(code));
  work_->ExecSQL();
  // Reopening the list drops the deleted row from it; the last row then becomes current.
  Refresh();
  list_->Last();
}

}  // namespace sdb::app
