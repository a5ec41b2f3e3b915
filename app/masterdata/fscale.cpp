/*
 * Edits the five quantities in the row of the `scale` table. The window shows the row through
 * Read, makes the fields writable on Edit, and hands all five texts to Save, which converts them
 * and writes them with one UPDATE. Save takes the key from the row that Read left open and refuses
 * to write outside an edit, so the order is Read, BeginEdit, Save.
 */
#include "app/masterdata/fscale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "app/masterdata/masterdata_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/save_retry.h"
#include "app/platform/tool_button.h"
#include "app/registers/register_messages.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// Two queries, so that table_ can keep the row open and supply its key while work_ runs the
// UPDATE.
TScaleModel::TScaleModel(TSDBComponentOwner& owner, const std::string& alias) {
  table_ = &owner.Create<TSDBQuery>();
  table_->SetDatabaseName(alias);
  table_->SetSQL(" select * from scale ");
  work_ = &owner.Create<TSDBQuery>();
  work_->SetDatabaseName(alias);
}

std::array<QString, 5> TScaleModel::Read() {
  // Closing and opening again runs the select anew, so Refresh shows what the database holds now.
  table_->Close();
  table_->Open();
  std::array<QString, 5> values;
  // Without a row all five texts stay empty.
  if (table_->IsEmpty()) return values;
  for (int level = 0; level < 5; ++level) {
    // Levels count from 0 and columns from 1: level 0 reads SCALE1 and level 4 reads SCALE5.
    const TSDBField& field = table_->FieldByName("SCALE" + std::to_string(level + 1));
    values[level] =
        field.IsNull() ? QString() : QString::fromStdString(FloatToStr(field.AsFloat()));
  }
  return values;
}

bool TScaleModel::Save(const std::array<QString, 5>& values) {
  // Completeness is checked first, even before the edit state, and one empty field is enough to
  // stop the save with a message.
  for (const QString& value : values)
    if (value.isEmpty()) {
      AppServices().Dialogs.Info(QString::fromUtf8(kMsgScaleIncomplete));
      return false;
    }
  // Outside an edit nothing is written and no message appears.
  if (!editing_) return false;
  try {
    // The handler below catches this, so a missing row is reported as a failed save. Past this
    // point the key can be read from a real row.
    if (!table_->Active() || table_->IsEmpty()) throw std::runtime_error("scale has no row");
    std::array<double, 5> numbers{};
    // All five texts are converted before the UPDATE is built, so an exception from one of them
    // leaves the table untouched.
    for (int level = 0; level < 5; ++level)
      numbers[level] = StrToFloat(values[level].toStdString());
    // The key comes from the row opened by Read, so the UPDATE goes to the row whose values were
    // shown.
    const int32_t key = table_->FieldByName("AUTO").AsInteger();
    work_->Close();
    work_->SQL().Clear();
    for (const char* line :
         {" update scale ", " set ",
          " scale1=:pscale1,scale2=:pscale2,scale3=:pscale3,scale4=:pscale4,scale5=:pscale5 ",
          " where auto =:pauto "})
      work_->SQL().Add(line);
    for (int level = 0; level < 5; ++level)
      work_->ParamByName("pscale" + std::to_string(level + 1)).SetAsFloat(numbers[level]);
    work_->ParamByName("pauto").SetAsInteger(key);
    SaveInTransaction(table_->Database(), [this] { work_->ExecSQL(); });
  } catch (const ESaveConflict&) {
    // A conflict has its own handler ahead of the general one, so the user is told it was a
    // conflict and not just a failure.
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgSaveConflict));
    return false;
  } catch (const std::exception&) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgSaveFailed));
    return false;
  }
  // Reached only after the write went through. After a failure the edit stays open and Save can be
  // tried again.
  editing_ = false;
  return true;
}

Tfscale::Tfscale(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("Tfscale"), parent) {
  BeginSetup();
  MakeDatabase("d_scale", settings, "Database1");
  EndSetup();
  // The model takes the connection by its alias, so the database must already be set up.
  model_ = std::make_unique<TScaleModel>(*this, Alias());
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  EditButton = AddToolButton(this, bar, "SpeedButton_Edit", QStringLiteral("แ&ก้ไข "));
  RefreshButton = AddToolButton(this, bar, "SpeedButton_Refresh", QStringLiteral("Refresh"));
  CancelButton = AddToolButton(this, bar, "SpeedButton_Cancel", QStringLiteral("&ยกเลิก"));
  SaveButton = AddToolButton(this, bar, "SpeedButton_Save", QStringLiteral("บัน&ทึก"));
  CloseButton = AddToolButton(this, bar, "SpeedButton_Close", QStringLiteral("เลิก"));
  layout->addLayout(bar);
  auto* note = new QPlainTextEdit(this);
  note->setObjectName(QStringLiteral("Memo1"));
  note->setReadOnly(true);
  note->setPlainText(QStringLiteral(
      "ราคาขายกำหนดได้ 5 ระดับ เช่น \n       ระดับที่ 1 = 1 หน่วย  \n       ระดับที่ 2 = 6 หน่วย\n"
      "       ระดับที่ 3 = 12 หน่วย\n       ระดับที่ 4 = 24 หน่วย\n       ระดับที่ 5 = 48 หน่วย\n\n"
      "จำนวนนี้จะไปกำหนดในข้อมูลอ้างอิง - สินค้า ในส่วนของ\nจำนวนสินค้าต่อราคาขาย\n\n"));
  layout->addWidget(note);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("ระดับที่"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("จำนวนหน่วย"), this), 0, 1);
  for (int level = 0; level < 5; ++level) {
    grid->addWidget(new QLabel(QString::number(level + 1), this), level + 1, 0);
    Levels[level] = new QLineEdit(this);
    Levels[level]->setObjectName(QStringLiteral("DBEdit%1").arg(level + 1));
    grid->addWidget(Levels[level], level + 1, 1);
    QLineEdit* next = nullptr;
    // Enter moves to the next level and from the fifth back to the first, as (4 + 1) % 5 is 0. The
    // level is captured by value because the loop variable is gone when the signal arrives.
    connect(Levels[level], &QLineEdit::returnPressed, this,
            [this, level] { Levels[(level + 1) % 5]->setFocus(); });
    (void)next;
  }
  layout->addLayout(grid);
  connect(EditButton, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
  connect(CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
  connect(SaveButton, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(RefreshButton, &QPushButton::clicked, this, Guarded([this] { ShowRow(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
  setWindowTitle(QStringLiteral(" ระดับราคาสินค้า"));
}

// The model's queries belong to this window as their owner, so they are released here and not by
// TScaleModel.
Tfscale::~Tfscale() { FreeComponents(); }

void Tfscale::ShowRow() {
  const std::array<QString, 5> values = model_->Read();
  for (int level = 0; level < 5; ++level) Levels[level]->setText(values[level]);
}

// The buttons form two opposite groups: during an edit only Cancel and Save work. Refresh is off
// then because ShowRow would overwrite what was typed.
void Tfscale::SetEditing(bool editing) {
  EditButton->setEnabled(!editing);
  RefreshButton->setEnabled(!editing);
  CloseButton->setEnabled(!editing);
  CancelButton->setEnabled(editing);
  SaveButton->setEnabled(editing);
  for (QLineEdit* level : Levels) level->setReadOnly(!editing);
}

void Tfscale::FirstActivation() {
  ShowRow();
  for (QLineEdit* level : Levels) level->setReadOnly(true);
  for (QPushButton* b : {EditButton, RefreshButton, CancelButton, SaveButton, CloseButton})
    b->setEnabled(true);
}

void Tfscale::EditClick() {
  // Save depends on the model's edit state, so that is started before the fields open for typing.
  model_->BeginEdit();
  SetEditing(true);
  Levels[0]->setFocus();
}

void Tfscale::CancelClick() {
  model_->Cancel();
  SetEditing(false);
}

void Tfscale::SaveClick() {
  std::array<QString, 5> values;
  for (int level = 0; level < 5; ++level) values[level] = Levels[level]->text();
  // The window leaves the edit only on success; a refused save keeps the fields writable with the
  // typed text in place.
  if (model_->Save(values)) SetEditing(false);
}

}  // namespace sdb::app
