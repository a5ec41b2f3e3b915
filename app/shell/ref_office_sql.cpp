/*
 * Builds the edit form from the OfficeFields() list and moves text between it and the model. The
 * map fields_, keyed by column name, is the link: Fill writes the model's values into it and
 * SaveClick collects them from it. The fields are read-only except between EditClick and a
 * successful save or a cancel. The logo is loaded separately, on activation.
 */
#include "app/shell/ref_office_sql.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/shell/shell_messages.h"

namespace sdb::app {

TRef_Office_Sql::TRef_Office_Sql(const TDatabaseSettings& settings, QWidget* parent)
    : TSettingsRowWindow(QStringLiteral("TRef_Office_Sql"), parent) {
  BeginSetup();
  MakeDatabase("d_off", settings, "Database1");
  EndSetup();
  // Made after the database setup because it is given that database's alias.
  model_ = std::make_unique<TOfficeDataModel>(*this, Alias());
  setWindowTitle(QStringLiteral(" ข้อมูลอ้างอิง สถานประกอบการ"));

  auto* layout = new QVBoxLayout(this);
  AddToolbar(layout, QStringLiteral("&บันทึก"), QStringLiteral("เลิก"));

  auto* form = new QFormLayout;
  const auto& defs = OfficeFields();
  for (const TOfficeField& def : defs) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromStdString(def.Name));
    if (def.MaxLength > 0) edit->setMaxLength(def.MaxLength);
    if (def.Column == "OF_NO") edit->setToolTip(QStringLiteral("00000 คือสำนักงานใหญ่"));
    edit->setReadOnly(true);
    // Hidden fields go into the map too, so that Fill and SaveClick handle them like the visible
    // ones.
    fields_[def.Column] = edit;
    if (def.Visible)
      form->addRow(def.Caption, edit);
    else
      edit->setVisible(false);
  }
  // Enter moves to the next field in the list's order, the last back to the first.
  for (size_t i = 0; i < defs.size(); ++i) {
    // Hidden fields are skipped: with three fields and the middle one hidden, the first leads to
    // the third and the third back to the first. The list needs at least one visible field for the
    // search to end.
    size_t next = (i + 1) % defs.size();
    while (!defs[next].Visible) next = (next + 1) % defs.size();
    QLineEdit* target = fields_.at(defs[next].Column);
    connect(fields_.at(defs[i].Column), &QLineEdit::returnPressed, target,
            [target] { target->setFocus(); });
  }
  layout->addLayout(form);
  Logo = new QLabel(this);
  Logo->setObjectName(QStringLiteral("Image1"));
  Logo->setToolTip(QStringLiteral("ใส่รูปที่ต้องการในโฟลเดอร์ข้อมูล ชื่อไฟล์ logo.bmp"));
  layout->addWidget(Logo);

  row_moves_ = new TDataLinkSignals(&model_->Source(), this);
  connect(row_moves_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] { Fill(); }));
  RunHandler([this] {
    model_->Open();
    Fill();
  });
}

TRef_Office_Sql::~TRef_Office_Sql() {
  // Deleted by hand because it watches the model's data source; left to its parent widget, it
  // would outlive the model.
  delete row_moves_;
  FreeComponents();
}

void TRef_Office_Sql::Fill() {
  // at() throws for a column without a field, so what the model reads must be covered by
  // OfficeFields().
  for (const auto& [column, text] : model_->Read()) fields_.at(column)->setText(text);
}

void TRef_Office_Sql::SetFieldsReadOnly(bool read_only) {
  for (const auto& [column, edit] : fields_) edit->setReadOnly(read_only);
}

void TRef_Office_Sql::LoadLogo() {
  const QString path = AppServices().DataFolder.File(QStringLiteral("logo.bmp"));
  const QImage image = AppServices().Images->Load(path);
  if (image.isNull()) {
    Logo->clear();
    AppServices().Dialogs.Error(QString::fromUtf8(kMsgCannotOpenFile).arg(path));
    return;
  }
  Logo->setPixmap(QPixmap::fromImage(image));
  logo_loaded_ = true;
}

void TRef_Office_Sql::FirstActivation() {
  SetBrowsing();
  // Lets EveryActivation skip its own try once, so a missing logo is not reported twice in a row.
  logo_tried_now_ = true;
  LoadLogo();
}

void TRef_Office_Sql::EveryActivation() {
  if (logo_tried_now_) {
    logo_tried_now_ = false;
    return;
  }
  if (!logo_loaded_) LoadLogo();
}

void TRef_Office_Sql::EditClick() {
  // The model goes first: if it throws, the fields stay read-only.
  model_->BeginEdit();
  SetEditing();
  SetFieldsReadOnly(false);
}

void TRef_Office_Sql::RefreshClick() {
  model_->Refresh();
  Fill();
}

void TRef_Office_Sql::CancelClick() {
  model_->CancelEdit();
  SetBrowsing();
  SetFieldsReadOnly(true);
}

void TRef_Office_Sql::SaveClick() {
  TOfficeDataModel::TValues values;
  for (const auto& [column, edit] : fields_) values[column] = edit->text();
  if (!model_->Save(values)) {
    // An empty name sends the user to the taxpayer number, a wrong branch number to itself.
    fields_.at(values.at("OF_NAME").trimmed().isEmpty() ? "OF_TAXID" : "OF_NO")->setFocus();
    // After a refused save the window stays in editing, with the typed text kept.
    return;
  }
  // Shows the values as the model now holds them, which replaces the typed text.
  Fill();
  SetBrowsing();
  SetFieldsReadOnly(true);
}

}  // namespace sdb::app
