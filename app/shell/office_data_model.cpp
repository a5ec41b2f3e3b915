/*
 * Loads the business's settings row from tovansys and writes an edited copy back over it. One
 * field table serves both directions: Read asks for each of its columns and Save derives each
 * update parameter from it, so the texts travel as a map keyed by column. One query holds the open
 * row and a second runs the update. BeginEdit has to precede Save for anything to be written,
 * because it records the branch number the update looks for. Texts are code page 874 in the
 * database and QString outside.
 */
#include "app/shell/office_data_model.h"

#include "app/platform/app_services.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/shell/shell_messages.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

const std::vector<TOfficeField>& OfficeFields() {
  // Built once, on the first call. Save asks for a parameter for every entry, so a new entry also
  // needs its place in the update's SQL text.
  static const std::vector<TOfficeField> fields = {
      {"OF_NAME", "DBEdit_Name", QStringLiteral("ชื่อสถานประกอบการ"), 0},
      {"OF_TAXID", "DBEdit_TaxId", QStringLiteral("เลขประจำตัวผู้เสียภาษี"), 13},
      {"OF_NO", "DBEdit_BranchNo", QStringLiteral("รหัสสาขา"), kBranchDigits},
      {"OF_ADD1", "DBEdit_Add1", QStringLiteral("ที่อยู่"), 80},
      {"OF_ADD2", "DBEdit_Add2", QString(), 80},
      {"OF_ADD4", "DBEdit_Add4", QStringLiteral("จังหวัด"), 40},
      {"OF_ZIP", "DBEdit_Zip", QStringLiteral("รหัสไปรษณีย์"), 5},
      {"OF_TEL", "DBEdit_Tel", QStringLiteral("โทร."), 0},
      {"OF_FAX", "DBEdit_Fax", QStringLiteral("แฟกซ์"), 0},
      {"OF_EMAIL", "DBEdit_Email", QStringLiteral("E-Mail"), 0},
  };
  return fields;
}

QString ShownBranchNo(const QString& stored) {
  const QString branch = stored.trimmed();
  // An empty text has nothing to reject here and is padded below to "00000". "12" gets three zeros
  // and becomes "00012", while "A1" is returned unpadded.
  for (QChar c : branch)
    if (c < '0' || c > '9') return branch;
  if (branch.size() >= kBranchDigits) return branch;
  return QString(kBranchDigits - branch.size(), QChar('0')) + branch;
}

std::optional<QString> StoredBranchNo(const QString& typed, int width) {
  if (typed.size() != kBranchDigits) return std::nullopt;
  for (QChar c : typed)
    if (c < '0' || c > '9') return std::nullopt;
  // Zeros go one at a time and only while the text is too wide: in a column of three, "00012"
  // becomes "012". "12345" has no zero to give up and is refused.
  QString stored = typed;
  while (stored.size() > width && stored.startsWith('0')) stored.remove(0, 1);
  if (stored.size() > width) return std::nullopt;
  return stored;
}

TOfficeDataModel::TOfficeDataModel(TSDBComponentOwner& owner, const std::string& alias) {
  query_ = &owner.Create<TSDBQuery>();
  query_->SetName("Query1");
  query_->SetDatabaseName(alias);
  query_->SetSQL("select * from tovansys");
  source_ = &owner.Create<TSDBDataSource>();
  source_->SetDataSet(query_);
  update_ = &owner.Create<TSDBQuery>();
  update_->SetDatabaseName(alias);
}

void TOfficeDataModel::Open() { query_->Open(); }

void TOfficeDataModel::Refresh() {
  query_->Close();
  query_->Open();
}

TOfficeDataModel::TValues TOfficeDataModel::Read() const {
  TValues values;
  const bool row = query_->Active() && !query_->IsEmpty();
  for (const TOfficeField& field : OfficeFields())
    values[field.Column] =
        row ? FromCp874(query_->FieldByName(field.Column).AsString()) : QString();
  // With no row the text is empty at this point, so the branch still reads "00000" while the other
  // fields stay blank.
  values["OF_NO"] = ShownBranchNo(values["OF_NO"]);
  return values;
}

void TOfficeDataModel::BeginEdit() {
  mode_ = TEditState::kEdit;
  // Keeps the raw stored text, not the padded one from Read: a row holding "12" would not be
  // matched by "00012" in the update's where clause.
  old_of_no_ = query_->Active() && !query_->IsEmpty() ? query_->FieldByName("OF_NO").AsString()
                                                      : std::string();
}

bool TOfficeDataModel::Save(const TValues& values) {
  const auto name = values.find("OF_NAME");
  if (name == values.end() || name->second.trimmed().isEmpty()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoCode));
    return false;
  }
  // In normal mode a name that is not blank is enough to return true, and no statement runs.
  if (mode_ == TEditState::kEdit) {
    const auto typed_branch = values.find("OF_NO");
    // A file made before the column held five digits keeps what fits: the printed branch is
    // padded back to five digits.
    const int width = query_->Active() ? query_->FieldByName("OF_NO").Size() : kBranchDigits;
    const std::optional<QString> branch = StoredBranchNo(
        typed_branch == values.end() ? QString() : typed_branch->second.trimmed(), width);
    if (!branch) {
      AppServices().Dialogs.Info(kMsgBranchNo);
      return false;
    }
    update_->SQL().Clear();
    for (const char* line :
         {" update tovansys ", " set ", " of_name=:pof_name, of_no=:pof_no, of_taxid=:pof_taxid, ",
          " of_add1=:pof_add1, of_add2=:pof_add2, ",
          " of_add4=:pof_add4,of_zip=:pof_zip,of_tel=:pof_tel, ",
          " of_fax=:pof_fax,of_email=:pof_email ", " where of_no =:pmOld_Of_No "})
      update_->SQL().Add(line);
    // Every text is converted before the statement runs: a refused character writes nothing.
    for (const TOfficeField& field : OfficeFields()) {
      // OF_ADD1 becomes "pof_add1": adding 32 turns an ASCII capital into its small letter, and
      // digits and the underscore pass through.
      std::string param = "p";
      for (char ch : field.Column)
        param += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      // A column absent from the map is written as empty text, so the caller has to hand over the
      // full set of fields.
      const auto found = values.find(field.Column);
      QString text = found == values.end() ? QString() : found->second;
      if (field.Column == "OF_NAME") text = text.trimmed();
      if (field.Column == "OF_NO") text = *branch;
      update_->ParamByName(param).SetAsString(ToCp874(text));
    }
    update_->ParamByName("pmOld_Of_No").SetAsString(old_of_no_);
    // If this throws, the lines after it are skipped: the mode stays "edit" and the old key is
    // kept for another attempt.
    SaveInTransaction(query_->Database(), [this] { update_->ExecSQL(); });
    Refresh();
  }
  mode_ = TEditState::kNormal;
  return true;
}

}  // namespace sdb::app
