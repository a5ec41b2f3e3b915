// TRef_Office_Sql: the business data window.  Its fields are made from OfficeFields(); the
// rules live in TOfficeDataModel.  The logo is "logo.bmp" of the data folder
// (AppServices().DataFolder), loaded through AppServices().Images: a missing or unreadable file
// is reported and tried again at the next activation; the window stays usable.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <memory>
#include <string>

#include "app/platform/data_link_signals.h"
#include "app/platform/mdi_child_window.h"
#include "app/shell/office_data_model.h"

namespace sdb::app {

class TRef_Office_Sql : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit TRef_Office_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Office_Sql() override;

  TOfficeDataModel& Model() { return *model_; }
  QLineEdit* FieldOf(const std::string& column) const { return fields_.at(column); }
  bool LogoShown() const { return logo_loaded_; }

  void EditClick();
  void RefreshClick();
  void CancelClick();
  void SaveClick();
  void CloseClick();

  QPushButton* EditButton;
  QPushButton* RefreshButton;
  QPushButton* CancelButton;
  QPushButton* SaveButton;
  QPushButton* CloseButton;
  QLabel* Logo;

 protected:
  void FirstActivation() override;
  void EveryActivation() override;

 private:
  void Fill();
  void SetBrowsing();
  void SetFieldsReadOnly(bool read_only);
  void LoadLogo();

  std::unique_ptr<TOfficeDataModel> model_;
  std::map<std::string, QLineEdit*> fields_;
  TDataLinkSignals* row_moves_ = nullptr;
  bool logo_loaded_ = false;
  bool logo_tried_now_ = false;  // the first activation tried already
};

}  // namespace sdb::app
