/*
 * Ties Qt widgets to one field of a dataset's current record, in both directions. Changes reported
 * by the data link end in Show, which hands the field to the widget's OnShow callback, with null
 * when there is nothing to show. A user's change first puts the dataset into edit state through
 * EditDataSet. The edit box then holds its text as pending until CommitText sends it through
 * UpdateData and OnWrite, while the combo box writes its choice at once.
 */
#include "app/platform/db_controls.h"

#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/handler_guard.h"
#include "app/platform/text_bridge.h"
#include "engine/access/database_error.h"
#include "engine/access/dataset_base.h"
#include "engine/access/field.h"

namespace sdb::app {

namespace {

QString FieldText(const TSDBField* field) {
  return field != nullptr ? FromCp874(field->AsString()) : QString();
}

// Writes `text` into `field`, or refuses a character without a byte: the message, then a
// silent stop.
void WriteText(TSDBField& field, const QString& text) {
  // Checked before the field is touched, so refused text leaves the old value in place. The abort
  // also skips whatever the caller does after a successful write.
  if (const auto bad = FirstUnmappable(text)) {
    AppServices().Dialogs.Error(UnmappableMessage(*bad));
    throw ESDBAbort();
  }
  field.SetAsString(ToCp874(text));
}

}  // namespace

// --- Field link ----------------------------------------------------------------------------------

TSDBField* TFieldDataLink::Field() const {
  TSDBDataSetBase* dataset = DataSet();
  // The field is looked up by name on each call, so no field pointer is kept while the dataset
  // closes or reopens.
  if (dataset == nullptr || !Active() || field_name_.isEmpty()) return nullptr;
  return dataset->FindField(field_name_.toStdString());
}

void TFieldDataLink::SetFieldName(const QString& name) {
  field_name_ = name;
  Show();
}

// The action queued in Show captures this link, so it must not outlive it.
TFieldDataLink::~TFieldDataLink() { TQuietDataSetScope::CancelAfterQuiet(this); }

void TFieldDataLink::Show() {
  // A notification raised by the write itself would otherwise replace the widget's text while it
  // is being stored.
  if (writing_) return;
  if (TQuietDataSetScope::IsQuiet(DataSet())) {
    // A reopen, refresh or change made in silence may leave another record: shown once the
    // dataset speaks again.
    if (TQuietDataSetScope::RowsMayChange(DataSet()))
      TQuietDataSetScope::AfterQuiet(DataSet(), this, [this] { Show(); });
    return;
  }
  if (OnShow) OnShow(Field());
}

void TFieldDataLink::EditingChanged() {
  if (OnEditing) OnEditing(Editing());
}

// A null field stands for the whole record; a change to some other field leaves the widget alone.
void TFieldDataLink::RecordChanged(const TSDBField* field) {
  if (field == nullptr || field == Field()) Show();
}

// The flag is cleared on the throwing path too: left set, it would stop Show for good.
void TFieldDataLink::UpdateData() {
  if (!OnWrite || Field() == nullptr) return;
  writing_ = true;
  try {
    OnWrite();
  } catch (...) {
    writing_ = false;
    throw;
  }
  writing_ = false;
}

bool TFieldDataLink::EditDataSet() {
  TSDBDataSetBase* dataset = DataSet();
  if (dataset == nullptr || !dataset->Active()) return false;
  if (dataset->State() == TDataSetState::dsEdit || dataset->State() == TDataSetState::dsInsert)
    return true;
  return RunHandler([dataset] { dataset->Edit(); });
}

// --- Edit ----------------------------------------------------------------------------------------

TDbEdit::TDbEdit(QWidget* parent) : QLineEdit(parent), link_(std::make_unique<TFieldDataLink>()) {
  link_->OnShow = [this](const TSDBField* field) {
    setText(FieldText(field));
    // For example, a string field of Size 20 lets the user type 20 characters; other kinds of
    // field leave the limit as it was.
    if (field != nullptr && field->Size() > 0 && !field->IsBlob() &&
        (field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftFixedChar))
      setMaxLength(field->Size());
    changed_ = false;
  };
  link_->OnWrite = [this] { Write(); };
  // Qt emits textEdited for the user's typing but not for setText, so showing a record never
  // starts an edit.
  connect(this, &QLineEdit::textEdited, this, [this] {
    // Going into edit state re-reads the record, which shows the field again: the typed text
    // is put back.
    const QString typed = text();
    const int cursor = cursorPosition();
    if (link_->EditDataSet()) {
      if (text() != typed) {
        setText(typed);
        setCursorPosition(cursor);
      }
      // Set only after EditDataSet, because a redisplay on the way into edit state clears it.
      changed_ = true;
    } else {
      link_->Show();
    }
  });
  connect(this, &QLineEdit::editingFinished, this, [this] { CommitText(); });
}

TDbEdit::~TDbEdit() = default;

void TDbEdit::SetDataSource(TSDBDataSource* source) {
  link_->SetDataSource(source);
  link_->Show();
}

void TDbEdit::SetDataField(const QString& name) { link_->SetFieldName(name); }

void TDbEdit::Write() {
  if (!changed_) return;
  TSDBField* field = link_->Field();
  if (field == nullptr) return;
  WriteText(*field, text());
  // Reached only when the write succeeded; refused text stays pending for the next commit.
  changed_ = false;
}

bool TDbEdit::CommitText() {
  if (!changed_) return true;
  if (!link_->EditDataSet()) return false;
  return RunHandler([this] { link_->UpdateData(); });
}

// --- Label ---------------------------------------------------------------------------------------

TDbLabel::TDbLabel(QWidget* parent) : QLabel(parent), link_(std::make_unique<TFieldDataLink>()) {
  link_->OnShow = [this](const TSDBField* field) { setText(FieldText(field)); };
}

TDbLabel::~TDbLabel() = default;

void TDbLabel::SetDataSource(TSDBDataSource* source) {
  link_->SetDataSource(source);
  link_->Show();
}

void TDbLabel::SetDataField(const QString& name) { link_->SetFieldName(name); }

// --- Choice --------------------------------------------------------------------------------------

TDbComboBox::TDbComboBox(QWidget* parent)
    : QComboBox(parent), link_(std::make_unique<TFieldDataLink>()) {
  setEditable(false);
  link_->OnShow = [this](const TSDBField* field) {
    showing_ = true;
    // A value missing from the list gives -1, so the box shows no choice instead of a wrong one.
    setCurrentIndex(field != nullptr ? findText(FieldText(field), Qt::MatchExactly) : -1);
    showing_ = false;
  };
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (showing_ || index < 0) return;
    if (!link_->EditDataSet()) {
      link_->Show();
      return;
    }
    TSDBField* field = link_->Field();
    if (field == nullptr) return;
    // Taken from the activated index, since entering edit state may have put the box back on the
    // stored value.
    const QString text = itemText(index);
    if (!RunHandler([&] { WriteText(*field, text); })) link_->Show();
  });
}

TDbComboBox::~TDbComboBox() = default;

void TDbComboBox::SetDataSource(TSDBDataSource* source) {
  link_->SetDataSource(source);
  link_->Show();
}

void TDbComboBox::SetDataField(const QString& name) { link_->SetFieldName(name); }

}  // namespace sdb::app
