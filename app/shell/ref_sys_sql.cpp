/*
 * Builds a settings form from a list of control descriptions and moves it between browsing and
 * editing. The constructor files each widget by column name in texts_ or choices_, and values then
 * travel only through these two maps: Fill copies them from the model to the widgets, SaveClick
 * gathers them back. The click handlers let the model act first and change buttons and read-only
 * state afterwards.
 */
#include "app/shell/ref_sys_sql.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/handler_guard.h"

namespace sdb::app {

TRef_Sys_Sql::TRef_Sys_Sql(const TDatabaseSettings& settings, QWidget* parent)
    : TSettingsRowWindow(QStringLiteral("TRef_Sys_Sql"), parent) {
  BeginSetup();
  MakeDatabase("d_sys", settings, "Database1");
  EndSetup();
  model_ = std::make_unique<TSysSettingsModel>(*this, Alias());
  setWindowTitle(QStringLiteral(" ข้อมูลอ้างอิง ระบบ / สถานประกอบการ"));

  auto* layout = new QVBoxLayout(this);
  AddToolbar(layout, QStringLiteral("บัน&ทึก"), QStringLiteral("เ&ลิก"));

  auto* prefixes = new QGroupBox(QStringLiteral("[ หมวดนำหน้าใบสำคัญ  ]"), this);
  auto* prefix_form = new QFormLayout(prefixes);
  auto* other_form = new QFormLayout;
  int prefix_no = 0;
  for (const TSysSettingControl& control : SysSettingControls()) {
    QWidget* widget = nullptr;
    if (control.IsText()) {
      auto* edit = new QLineEdit(this);
      texts_[control.Column] = edit;
      widget = edit;
    } else {
      auto* choice = new QComboBox(this);
      choice->addItems(control.Items);
      choices_[control.Column] = choice;
      widget = choice;
    }
    widget->setObjectName(QString::fromStdString(control.Name));
    widget->setEnabled(control.Enabled);
    // A hidden widget is already in its map, so Fill and SaveClick still carry its value. It joins
    // no layout and has to be hidden explicitly, or it would appear in the window's corner
    // together with its parent.
    if (!control.Visible) {
      widget->setVisible(false);
      continue;
    }
    if (control.Column.starts_with("PREFIX")) {
      auto* row = new QHBoxLayout;
      row->addWidget(widget);
      // Only visible prefixes reach this counter, so the first one shown gets the sample
      // "-1-000001" and the next "-2-000001", whatever their column names say.
      auto* sample = new QLineEdit(QStringLiteral("-%1-000001").arg(++prefix_no), this);
      sample->setReadOnly(true);
      row->addWidget(sample);
      prefix_form->addRow(control.Caption, row);
    } else {
      other_form->addRow(control.Caption, widget);
    }
  }
  layout->addWidget(prefixes);
  layout->addLayout(other_form);
}

TRef_Sys_Sql::~TRef_Sys_Sql() = default;

void TRef_Sys_Sql::Fill() {
  const TSysSettingValues values = model_->Read();
  // at() throws for a column that has no control, so the model may return only columns the
  // constructor made widgets for, each of the matching kind.
  for (const auto& [column, text] : values.Texts) texts_.at(column)->setText(text);
  for (const auto& [column, position] : values.Positions) {
    QComboBox* choice = choices_.at(column);
    // A position outside the list leaves the box without a selection: with three items, 2 selects
    // the last one and 3 gives -1.
    choice->setCurrentIndex(position >= 0 && position < choice->count() ? position : -1);
  }
}

void TRef_Sys_Sql::SetTextsReadOnly(bool read_only) {
  for (const auto& [column, edit] : texts_) edit->setReadOnly(read_only);
}

void TRef_Sys_Sql::FirstActivation() {
  SetBrowsing();
  model_->Open();
  Fill();
  SetTextsReadOnly(true);
}

void TRef_Sys_Sql::EditClick() {
  model_->BeginEdit();
  Fill();
  SetTextsReadOnly(false);
  SetEditing();
}

void TRef_Sys_Sql::RefreshClick() {
  model_->Refresh();
  Fill();
}

void TRef_Sys_Sql::CancelClick() {
  // The model drops the edit before Fill runs, so Fill overwrites what was typed with the model's
  // own values.
  model_->CancelEdit();
  Fill();
  SetBrowsing();
  SetTextsReadOnly(true);
}

void TRef_Sys_Sql::SaveClick() {
  TSysSettingValues values;
  for (const auto& [column, edit] : texts_) values.Texts[column] = edit->text();
  // A box without a selection passes -1 on to the model.
  for (const auto& [column, choice] : choices_) values.Positions[column] = choice->currentIndex();
  // When the model refuses, the window stays in its editing state and the typed values remain, as
  // nothing is filled again.
  if (!model_->Save(values)) return;
  SetBrowsing();
  SetTextsReadOnly(true);
}

}  // namespace sdb::app
