// Controls bound to a field of a data source's dataset: TDbEdit (a line edit), TDbLabel (a
// text) and TDbComboBox (a choice among fixed texts).  They show the field of the current
// record and follow every move; the edit and the choice write the field back.
//
// Writing: typing in the edit (or choosing) puts a browsing dataset into edit state; the text
// is written to the field when the edit is left and again before the dataset posts.  A
// character code page 874 has no byte for is refused: a message names it, nothing is written,
// the text stays in the edit for correction, and a post in progress stops silently (ESDBAbort).
// A value the field refuses (a number field given letters) ends as the default error.
//
// Borrow their data source; UI thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <memory>

#include "engine/access/data_source.h"

namespace sdb::app {

// The link of one bound control to one field (by name).
class TFieldDataLink : public TSDBDataLink {
 public:
  TFieldDataLink() = default;
  ~TFieldDataLink() override;
  TFieldDataLink(const TFieldDataLink&) = delete;
  TFieldDataLink& operator=(const TFieldDataLink&) = delete;
  TSDBField* Field() const;
  const QString& FieldName() const { return field_name_; }
  void SetFieldName(const QString& name);
  // Puts a browsing dataset into edit state; false when it cannot be edited (error shown).
  bool EditDataSet();

  // The control shows the field's value (null: nothing to show).
  std::function<void(const TSDBField*)> OnShow;
  // The control writes its value into the field (raise to refuse).
  std::function<void()> OnWrite;
  // The control takes or leaves its editing look.
  std::function<void(bool)> OnEditing;

  void Show();
  // The control's value into the field (before a post, or when the control is left).
  void UpdateData() override;

 protected:
  void ActiveChanged() override { Show(); }
  void EditingChanged() override;
  void RecordChanged(const TSDBField* field) override;

 private:
  QString field_name_;
  bool writing_ = false;
};

class TDbEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDbEdit(QWidget* parent = nullptr);
  ~TDbEdit() override;

  void SetDataSource(TSDBDataSource* source);
  void SetDataField(const QString& name);
  TSDBField* Field() const { return link_->Field(); }
  // Whether the text differs from the field's.
  bool Changed() const { return changed_; }
  // Writes the text into the field now (leaving the edit does it); false when refused.
  bool CommitText();

 private:
  void Write();
  std::unique_ptr<TFieldDataLink> link_;
  bool changed_ = false;
};

class TDbLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TDbLabel(QWidget* parent = nullptr);
  ~TDbLabel() override;

  void SetDataSource(TSDBDataSource* source);
  void SetDataField(const QString& name);

 private:
  std::unique_ptr<TFieldDataLink> link_;
};

// The items are fixed texts; the field's value selects the item of that text (none when no item
// has it).  Choosing an item writes its text.
class TDbComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDbComboBox(QWidget* parent = nullptr);
  ~TDbComboBox() override;

  void SetDataSource(TSDBDataSource* source);
  void SetDataField(const QString& name);
  TSDBField* Field() const { return link_->Field(); }

 private:
  std::unique_ptr<TFieldDataLink> link_;
  bool showing_ = false;
};

}  // namespace sdb::app
