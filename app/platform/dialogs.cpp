/*
 * Passes each request to the service that MessageBoxes() returns at the time of the call and keeps
 * no state of its own. DefaultError goes through ShowDefaultError instead.
 */
#include "app/platform/dialogs.h"

#include <QApplication>

namespace sdb::app {

namespace {
// Read for each box, so a name set later appears in the boxes that follow.
QString Caption() { return QApplication::applicationName(); }
}  // namespace

void TDialogs::Info(const QString& text) const {
  MessageBoxes().Show(TMsgKind::kInformation, Caption(), text, TMsgButtons::kOk);
}

void TDialogs::Warning(const QString& text) const {
  MessageBoxes().Show(TMsgKind::kWarning, Caption(), text, TMsgButtons::kOk);
}

void TDialogs::Error(const QString& text) const {
  MessageBoxes().Show(TMsgKind::kError, Caption(), text, TMsgButtons::kOk);
}

// An answer other than kYes counts as a refusal.
bool TDialogs::Confirm(const QString& text) const {
  return MessageBoxes().Show(TMsgKind::kConfirmation, Caption(), text, TMsgButtons::kYesNo) ==
         TMsgAnswer::kYes;
}

std::optional<QString> TDialogs::InputQuery(const QString& caption, const QString& prompt,
                                            const QString& value) const {
  return MessageBoxes().InputQuery(caption, prompt, value);
}

void TDialogs::DefaultError(const std::exception& error) const { ShowDefaultError(error); }

}  // namespace sdb::app
