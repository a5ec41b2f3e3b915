/*
 * Runs a register's list and its writes over three queries: one for the list, one for tests and
 * writing statements, one that compares the stored row before an update. An edit starts with
 * RememberForEdit, which keeps the code, position and row image; WriteRow then uses the code as
 * the update's key and the image to detect a change made elsewhere. DeleteRow and a refused update
 * read the list again, so both then place it anew.
 */
#include "app/registers/register_model.h"

#include "app/platform/app_services.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/registers/register_messages.h"
#include "engine/access/data_source.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

std::string Lower(const std::string& column) {
  std::string lower;
  for (char ch : column) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower;
}

// The table an update statement changes: the word after "update".
std::string UpdatedTable(const std::vector<std::string>& lines) {
  std::string sql;
  // The space after each line keeps words of neighbouring lines apart and closes the last word,
  // which is stored only when a blank follows it.
  for (const std::string& line : lines) sql += line + " ";
  std::vector<std::string> words;
  std::string word;
  for (char ch : sql) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += ch;
    }
  }
  // Stopping one short leaves a word to return: " update customer " and " set ..." give
  // "customer".
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (Lower(words[i]) == "update") return words[i + 1];
  return {};
}

// Keeps null apart from empty text, so a change from one to the other counts in RowUnchanged.
TRegisterModel::TRowImage RowImage(const TSDBQuery& query) {
  TRegisterModel::TRowImage image;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TSDBField& field = query.Fields(i);
    image.emplace_back(field.FieldName(), field.IsNull()
                                              ? std::nullopt
                                              : std::optional<std::string>(field.AsString()));
  }
  return image;
}

}  // namespace

TRegisterModel::TRegisterModel(TSDBComponentOwner& owner, const std::string& alias,
                               const std::vector<std::string>& list_lines, std::string code_column,
                               std::string name_column)
    : code_column_(std::move(code_column)), name_column_(std::move(name_column)) {
  list_ = &owner.Create<TSDBQuery>();
  list_->SetName("Query1");
  list_->SetDatabaseName(alias);
  for (const std::string& line : list_lines) list_->SQL().Add(line);
  source_ = &owner.Create<TSDBDataSource>();
  source_->SetDataSet(list_);
  work_ = &owner.Create<TSDBQuery>();
  work_->SetDatabaseName(alias);
  check_ = &owner.Create<TSDBQuery>();
  check_->SetDatabaseName(alias);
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
  // The options are ignore case, then partial match: here the whole code in either case, in
  // FindNamePrefix the reverse.
  return list_->Locate(code_column_, {TSDBValue(ToCp874(code))}, {true, false});
}

bool TRegisterModel::FindNamePrefix(const QString& name_prefix) {
  if (!HasRow()) return false;
  return list_->Locate(name_column_, {TSDBValue(ToCp874(name_prefix))}, {false, true});
}

bool TRegisterModel::PhotoNameSafe(const QString& code) {
  return !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\')) &&
         !code.contains(QStringLiteral(".."));
}

// The work query is shared with WriteRow and DeleteRow, so it is closed before its SQL is replaced
// and again once the answer is known.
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
  for (const TCodeHolder& holder : holders)
    if (RowWith(holder.Sql, param, code)) return QString::fromUtf8(holder.Reason);
  return {};
}

bool TRegisterModel::Duplicate(const std::string& sql, const std::string& param,
                               const QString& code) {
  if (!RowWith(sql, param, code)) return false;
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgDuplicateCode));
  return true;
}

bool TRegisterModel::ChangeAllowed(const QString& code) {
  // Codes are compared as code page 874 bytes, so "a1" to "A1" counts as a change. CodeInUse is
  // asked about the old code, the one other rows would still carry.
  if (state_ != TEditState::kEdit || ToCp874(code) == old_code_) return true;
  const QString reason = CodeInUse(FromCp874(old_code_));
  if (reason.isEmpty()) return true;
  AppServices().Dialogs.Info(reason);
  return false;
}

void TRegisterModel::RememberForEdit() {
  state_ = TEditState::kEdit;
  // Taken from the stored row, not the record page, as it must find that row again at the save.
  // Without a row the code and image are empty and the position is 0.
  old_code_ = HasRow() ? list_->FieldByName(code_column_).AsString() : std::string();
  old_position_ = HasRow() ? list_->RecNo() : 0;
  as_read_.clear();
  if (HasRow()) as_read_ = RowImage(*list_);
}

bool TRegisterModel::WriteRow(const std::vector<std::string>& lines, const TRowParams& params,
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
  // For code column "CUST_NO", "pocust_no" carries the old code and "pcust_no" the new one, so an
  // update can change the code it searches by.
  if (!insert) work_->ParamByName("po" + Lower(code_column_)).SetAsString(old_code_);
  const std::string table = insert ? std::string() : UpdatedTable(lines);
  TSDBDatabase* database = list_->Database();
  if (database == nullptr) {
    work_->ExecSQL();
    return true;
  }
  const bool checked = !insert && !as_read_.empty() && !table.empty();
  // The function may run more than once, so each try makes its own transaction and compares again;
  // the parameters are bound once, above.
  const bool written = RetrySave(*database, [&] {
    TTransaction transaction(*database);
    if (checked && !RowUnchanged(table, params)) return false;  // rolled back by `transaction`
    work_->ExecSQL();
    transaction.Commit();
    return true;
  });
  if (written) return true;
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgRowChanged));
  state_ = TEditState::kNormal;
  Refresh();
  // Nothing was written, so the old code still names the stored row. If that row was deleted, the
  // remembered position is used; 0 means the edit began without a row.
  if (!FindCode(FromCp874(old_code_)) && HasRow() && old_position_ > 0)
    list_->SetRecNo(old_position_);
  return false;
}

bool TRegisterModel::RowUnchanged(const std::string& table, const TRowParams& params) {
  // Held first, so no other workstation changes the row between the comparison and the update.
  const std::string code = Lower(code_column_);
  check_->Close();
  // Setting the code to itself alters no value but makes the transaction hold the row. Table and
  // column names cannot be bound as parameters, so they are joined in as text; the code is bound.
  check_->SetSQL(" update " + table + " set " + code + "=" + code + " where " + code + " =:pcode ");
  check_->ParamByName("pcode").SetAsString(old_code_);
  check_->ExecSQL();
  check_->SetSQL(" select * from " + table + " where " + code + " =:pcode ");
  check_->ParamByName("pcode").SetAsString(old_code_);
  check_->Open();
  // Only the columns this save writes count: a column it leaves alone (a product's last sale,
  // say) may change meanwhile without harm.
  bool unchanged = !check_->IsEmpty();
  for (const auto& [column, value] : as_read_) {
    if (!unchanged) break;
    // The parameter maps are keyed in upper case, so the field name is raised to match before the
    // lookup.
    std::string upper;
    for (char ch : column) upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (params.Texts.count(upper) == 0 && params.Numbers.count(upper) == 0 &&
        params.Integers.count(upper) == 0)
      continue;
    const TSDBField& stored = check_->FieldByName(column);
    const std::optional<std::string> now =
        stored.IsNull() ? std::nullopt : std::optional<std::string>(stored.AsString());
    unchanged = now == value;
  }
  // Only the query is closed; the row stays held until WriteRow's transaction ends.
  check_->Close();
  return unchanged;
}

void TRegisterModel::DeleteRow(const std::string& sql, const QString& code) {
  work_->Close();
  work_->SetSQL(sql);
  work_->ParamByName("p" + Lower(code_column_)).SetAsString(ToCp874(code));
  if (TSDBDatabase* database = list_->Database())
    SaveInTransaction(*database, [this] { work_->ExecSQL(); });
  else
    work_->ExecSQL();
  Refresh();
  list_->Last();
}

}  // namespace sdb::app
