// The base of the two windows that edit one settings row (the system settings and the
// business data): the toolbar of five buttons, their enabling while browsing and editing, and
// the close.  A derived window lays out its fields, calls AddToolbar first, and implements the
// four handlers over its model.
#pragma once

#include <QBoxLayout>
#include <QPushButton>
#include <QString>

#include "app/platform/mdi_child_window.h"

namespace sdb::app {

class TSettingsRowWindow : public TMdiChildWindow {
 public:
  virtual void EditClick() = 0;
  virtual void RefreshClick() = 0;
  virtual void CancelClick() = 0;
  virtual void SaveClick() = 0;
  void CloseClick();

  QPushButton* EditButton = nullptr;
  QPushButton* RefreshButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CloseButton = nullptr;

 protected:
  using TMdiChildWindow::TMdiChildWindow;

  // The buttons in the order edit, refresh, cancel, save, close, each running its handler
  // guarded; the save and close captions differ between the windows.
  void AddToolbar(QBoxLayout* layout, const QString& save_caption, const QString& close_caption);
  // Browsing: edit, refresh and close; editing: cancel and save.
  void SetBrowsing();
  void SetEditing();
};

}  // namespace sdb::app
