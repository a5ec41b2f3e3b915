// TRef_Sys_Sql: the system settings window.  Its controls are made from SysSettingControls()
// (a line edit per text field, a combo box per choice, named as the list says); the rules live
// in TSysSettingsModel.  Saving ends the program through AppServices().Lifecycle.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <map>
#include <memory>
#include <string>

#include "app/shell/settings_row_window.h"
#include "app/shell/sys_settings_model.h"

namespace sdb::app {

class TRef_Sys_Sql : public TSettingsRowWindow {
  Q_OBJECT

 public:
  explicit TRef_Sys_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Sys_Sql() override;

  TSysSettingsModel& Model() { return *model_; }
  // The control of `column` (a QLineEdit or a QComboBox).
  QLineEdit* TextOf(const std::string& column) const { return texts_.at(column); }
  QComboBox* ChoiceOf(const std::string& column) const { return choices_.at(column); }

  void EditClick() override;
  void RefreshClick() override;
  void CancelClick() override;
  void SaveClick() override;

 protected:
  void FirstActivation() override;

 private:
  void Fill();
  void SetTextsReadOnly(bool read_only);

  std::unique_ptr<TSysSettingsModel> model_;
  std::map<std::string, QLineEdit*> texts_;
  std::map<std::string, QComboBox*> choices_;
};

}  // namespace sdb::app
