// Tfscale: the five quantity thresholds of the selling-price levels, the first row of `scale`.
// TScaleModel holds the rules: the row read, the save only in state "edit", every field
// required ("ข้อมูลไม่ครบ ไม่สามารถบันทึกได้") and a number ("ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ",
// state kept).  A table without a row shows empty fields and saves nothing.
// User-interface thread only.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <array>
#include <memory>

#include "app/platform/mdi_child_window.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

class TScaleModel {
 public:
  TScaleModel(TSDBComponentOwner& owner, const std::string& alias);
  // (Re)reads " select * from scale "; the five values as text (empty without a row).
  std::array<QString, 5> Read();
  bool Editing() const { return editing_; }
  void BeginEdit() { editing_ = true; }
  void Cancel() { editing_ = false; }
  // In state "edit": checks and writes the five values; true when written (state "normal").
  // Outside it does nothing and returns false.
  bool Save(const std::array<QString, 5>& values);

 private:
  TSDBQuery* table_ = nullptr;
  TSDBQuery* work_ = nullptr;
  bool editing_ = false;
};

class Tfscale : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit Tfscale(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tfscale() override;

  TScaleModel& Model() { return *model_; }
  void ShowRow();
  void EditClick();
  void CancelClick();
  void SaveClick();

  std::array<QLineEdit*, 5> Levels{};
  QPushButton* EditButton;
  QPushButton* RefreshButton;
  QPushButton* CancelButton;
  QPushButton* SaveButton;
  QPushButton* CloseButton;

 protected:
  void FirstActivation() override;

 private:
  void SetEditing(bool editing);
  std::unique_ptr<TScaleModel> model_;
};

}  // namespace sdb::app
