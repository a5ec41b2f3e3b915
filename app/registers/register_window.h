// TRegisterWindow: the frame of every register window (members, products, suppliers,
// employees): the database of its alias, the toolbar built from a list of tools in screen order
// (each with its fixed objectName and caption), the toolbar's normal and editing states, the
// record page following the list's current row, and the handlers every register runs the same
// way (delete, Refresh, close, the edit state's name).  A derived window builds its record page
// below the toolbar, owns its TRegisterModel and overrides the handlers that differ.
//
// States: "normal" (every tool but cancel and save enabled, the card always) and "add"/"edit"
// (only cancel and save, the navigator off).  User-interface thread only.
#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <initializer_list>
#include <map>
#include <string>

#include "app/platform/mdi_child_window.h"
#include "app/registers/register_model.h"

namespace sdb::app {

class TDataLinkSignals;
class TDbNavigator;
class TReportLayout;

// A tool of a register's toolbar.
enum class TRegisterTool {
  kAdd,        // SpeedButton_Add "เ&พิ่ม"
  kEdit,       // SpeedButton_Edit "แ&ก้ไข"
  kDelete,     // SpeedButton_Delete "ล&บ"
  kRefresh,    // SpeedButton_Refresh "Refresh"
  kCard,       // SpeedButton_Card "บัตร"
  kCopy,       // SpeedButton_Copy "เพิ่ม Copy ข้อมูล"
  kEnvelope,   // SpeedButton_Envelope "ซอง จม."
  kCancel,     // SpeedButton_Cancel "&ยกเลิก"
  kSave,       // SpeedButton_Save "บัน&ทึก"
  kClose,      // SpeedButton_Close "เ&ลิก"
  kNavigator,  // DBNavigator1
};

class TRegisterWindow : public TMdiChildWindow {
  Q_OBJECT

 public:
  ~TRegisterWindow() override;

  // "add", "edit" or "normal".
  QString EditStateText() const;
  // The record page's text of `column` (a line, a memo or a choice box's text).
  virtual QString Value(const std::string& column) const;
  // Puts `text` into the field of `column`; a choice box takes its item of that text, else the
  // typed text when it is editable, else no item.
  virtual void SetValue(const std::string& column, const QString& text);
  QWidget* Field(const std::string& column) const { return fields_.at(column); }
  // The list's current row into the record page.
  virtual void ShowRow() = 0;

  virtual void AddClick() = 0;
  virtual void EditClick() = 0;
  virtual void CancelClick() = 0;
  virtual void SaveClick() = 0;
  // Asks "ต้องการลบข้อมูลนี้ ?" and deletes the row of the code shown.
  virtual void DeleteClick();
  // Reads the list again.
  virtual void RefreshClick();
  // Closes the window (its sub-window when it has one).
  virtual void CloseClick();
  // Leaving the code field in "add": a code already used is shown ("รหัสข้อมูลซ้ำ ...") and
  // keeps the focus with save disabled; otherwise save is enabled and CodeAccepted runs.
  void CodeExit();
  virtual void CardClick() {}
  virtual void CopyClick() {}
  virtual void EnvelopeClick() {}

  // The tools; those not on the window's toolbar stay null.
  QPushButton* AddButton = nullptr;
  QPushButton* EditButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* RefreshButton = nullptr;
  QPushButton* CardButton = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* EnvelopeButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CloseButton = nullptr;
  TDbNavigator* Navigator = nullptr;
  QPushButton* SearchButton = nullptr;  // on the record page; set by the derived window

 protected:
  // Makes the database "Database1" of `alias` and the toolbar of `tools`, each tool connected to
  // its handler.
  TRegisterWindow(const QString& class_name, const char* alias, const TDatabaseSettings& settings,
                  std::initializer_list<TRegisterTool> tools, QWidget* parent);

  virtual TRegisterModel& RegisterModel() const = 0;
  // After a new code was accepted on leaving the code field.
  virtual void CodeAccepted() {}

  std::map<std::string, QWidget*> fields_;  // the record page's fields, by column
  QVBoxLayout* Layout() const { return layout_; }
  QHBoxLayout* Toolbar() const { return toolbar_; }
  // The tools in the normal (false) or editing state.
  void SetToolsEditing(bool editing);
  // The navigator on the list, and ShowRow at every move of its current row.
  void FollowList();
  // Stops following the list: before the window frees its components.
  void StopFollowing();
  // Empties every field: lines and memos cleared, choice boxes on their first item.
  void ClearFields();
  // Shows `report` in the preview of the installed report output.
  void PreviewReport(TReportLayout& report);

 private:
  QVBoxLayout* layout_ = nullptr;
  QHBoxLayout* toolbar_ = nullptr;
  TDataLinkSignals* row_moves_ = nullptr;
};

}  // namespace sdb::app
