/*
 * Supplies the toolbar and the two button states that settings windows share. AddToolbar creates
 * the buttons and must run before SetBrowsing or SetEditing, which use the stored pointers
 * unchecked.
 */
#include "app/shell/settings_row_window.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>

#include "app/platform/handler_guard.h"
#include "app/platform/tool_button.h"

namespace sdb::app {

void TSettingsRowWindow::AddToolbar(QBoxLayout* layout, const QString& save_caption,
                                    const QString& close_caption) {
  auto* toolbar = new QHBoxLayout;
  auto button = [this, toolbar](const char* name, const QString& caption) {
    return AddToolButton(this, toolbar, name, caption);
  };
  // The & in a caption marks the shortcut letter of the button.
  EditButton = button("SpeedButton_Edit", QStringLiteral("แ&ก้ไข"));
  RefreshButton = button("SpeedButton_Refresh", QStringLiteral("Refresh"));
  CancelButton = button("SpeedButton_Cancel", QStringLiteral("&ยกเลิก"));
  SaveButton = button("SpeedButton_Save", save_caption);
  CloseButton = button("SpeedButton_Close", close_caption);
  layout->addLayout(toolbar);

  // The lambdas call the handlers on this, so a click reaches the override of the derived window.
  // Guarded wraps each handler before it is connected.
  connect(EditButton, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
  connect(RefreshButton, &QPushButton::clicked, this, Guarded([this] { RefreshClick(); }));
  connect(CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
  connect(SaveButton, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, Guarded([this] { CloseClick(); }));
}

void TSettingsRowWindow::SetBrowsing() {
  EditButton->setEnabled(true);
  RefreshButton->setEnabled(true);
  CloseButton->setEnabled(true);
  // Without an edit in progress there is nothing to cancel or save.
  CancelButton->setEnabled(false);
  SaveButton->setEnabled(false);
}

void TSettingsRowWindow::SetEditing() {
  EditButton->setEnabled(false);
  // While editing, the toolbar offers Save or Cancel as the way out, not Close.
  CloseButton->setEnabled(false);
  CancelButton->setEnabled(true);
  SaveButton->setEnabled(true);
}

void TSettingsRowWindow::CloseClick() { CloseWindow(); }

}  // namespace sdb::app
