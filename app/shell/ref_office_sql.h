// TRef_Office_Sql: the business data window.  Its fields are made from OfficeFields(); the
// rules live in TOfficeDataModel.  The logo is "logo.bmp" of the data folder
// (AppServices().DataFolder), loaded through AppServices().Images: a missing or unreadable file
// is reported and tried again at the next activation; the window stays usable.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <map>
#include <memory>
#include <string>

#include "app/platform/data_link_signals.h"
#include "app/shell/office_data_model.h"
#include "app/shell/settings_row_window.h"

namespace sdb::app {

class TRef_Office_Sql : public TSettingsRowWindow {
  Q_OBJECT

 public:
  explicit TRef_Office_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Office_Sql() override;

  TOfficeDataModel& Model() { return *model_; }
  QLineEdit* FieldOf(const std::string& column) const { return fields_.at(column); }
  bool LogoShown() const { return logo_loaded_; }

  void EditClick() override;
  void RefreshClick() override;
  void CancelClick() override;
  void SaveClick() override;
  QLabel* Logo;

 protected:
  void FirstActivation() override;
  void EveryActivation() override;

 private:
  void Fill();
  void SetFieldsReadOnly(bool read_only);
  void LoadLogo();

  std::unique_ptr<TOfficeDataModel> model_;
  std::map<std::string, QLineEdit*> fields_;
  TDataLinkSignals* row_moves_ = nullptr;
  bool logo_loaded_ = false;
  bool logo_tried_now_ = false;  // the first activation tried already
};

}  // namespace sdb::app
