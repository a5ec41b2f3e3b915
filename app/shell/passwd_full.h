// Tpasswd_full: the login window.  Login and logout, "เข้าที่ทำงาน" (the employee of the
// workstation), and for a level-1 login the user editor over `market` with its employee search.
// The rules live in TLoginModel; this window shows them.  Passwords are typed masked and never
// filled into a field from a stored row; the grid shows no password column.
//
// It frees itself when closed (its sub-window's close); the login state lives in the shared
// values and the main menu.  User-interface thread only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QWidget>
#include <memory>

#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/mdi_child_window.h"
#include "app/platform/search_panel.h"
#include "app/shell/login_model.h"

namespace sdb::app {

class Tpasswd_full : public TMdiChildWindow {
  Q_OBJECT

 public:
  static constexpr int kHeight = 337;        // the window's height
  static constexpr int kSearchHeight = 513;  // enlarged for the employee search

  explicit Tpasswd_full(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tpasswd_full() override;

  TLoginModel& Model() { return *model_; }
  // Whether the window asked to be closed ("เข้าที่ทำงาน", "Logout").
  bool CloseRequested() const { return close_requested_; }

  // Handlers (the buttons run them through RunHandler).
  void LoginClick();
  void LogoutClick();
  void WorkplaceClick();
  void AddClick();
  void EditClick();
  void SaveClick();
  void CancelClick();
  void SearchClick();
  void SearchTextEnter();
  void SearchByClick();
  void CloseSearchClick();
  void UsersRowChanged();

  // Login area.
  QLineEdit* UserName;
  QLineEdit* Password;
  QPushButton* Login;
  QPushButton* Logout;
  QPushButton* Workplace;
  QLabel* Greeting;
  QLabel* Employee;
  // User administration area.
  QWidget* AdminArea;
  QTableView* UserGrid;
  TDbNavigator* Navigator;
  QLineEdit* NameField;  // hidden, disabled
  QLineEdit* EditUserName;
  QLineEdit* EditPassword;
  QLineEdit* EditConfirm;
  QLineEdit* EmployeeCode;
  QLineEdit* EmployeeName;
  QPushButton* Search;
  QComboBox* Level;
  QPushButton* Add;
  QPushButton* EditButton;
  QPushButton* Save;
  QPushButton* Cancel;
  // Employee search area.
  TSearchPanel* SearchArea;
  QRadioButton* ByCode;
  QRadioButton* ByName;
  QLineEdit* SearchText;
  QTableView* EmployeeGrid;
  QPushButton* CloseSearch;

 protected:
  void FirstActivation() override;

 private:
  void SetBrowsing();
  void SetEditing();
  void ShowLoginResult(TLoginModel::TLoginResult result);
  void RequestClose();

  std::unique_ptr<TLoginModel> model_;
  TDatasetTableModel* users_grid_ = nullptr;
  TDataLinkSignals* user_moves_ = nullptr;
  bool close_requested_ = false;
};

}  // namespace sdb::app
