/*
 * Routes the engine's user-interface callbacks to Qt windows for as long as one object lives.
 * Construction makes the object the current hooks and destruction reinstates the ones it replaced.
 * Message texts, names and wait captions go through FromEngine first, while a wait runs through
 * WaitStart, WaitProgress and WaitFinish on TfrmWait::Instance().
 */
#include "app/platform/qt_ui_hooks.h"

#include <QApplication>
#include <QProgressBar>

#include "app/platform/message_box_service.h"
#include "app/platform/pass_dialog.h"
#include "app/platform/wait_form.h"
#include "engine/platform/codepage.h"

namespace sdb::app {

namespace {
QString FromEngine(std::string_view text) {
  return QString::fromStdU16String(platform::Cp874ToUtf16(text));
}
}  // namespace

// Keeps what SetUiHooks returns, so instances nest like a stack and must be destroyed in reverse
// order of construction.
TQtUiHooks::TQtUiHooks() { previous_ = SetUiHooks(this); }

TQtUiHooks::~TQtUiHooks() { SetUiHooks(previous_); }

// Any answer other than kYes counts as a refusal.
bool TQtUiHooks::Confirm(std::string_view text) {
  return MessageBoxes().Show(TMsgKind::kConfirmation, QApplication::applicationName(),
                             FromEngine(text), TMsgButtons::kYesNo) == TMsgAnswer::kYes;
}

void TQtUiHooks::Inform(std::string_view text) {
  MessageBoxes().Show(TMsgKind::kInformation, QApplication::applicationName(), FromEngine(text),
                      TMsgButtons::kOk);
}

void TQtUiHooks::Warn(std::string_view text) {
  MessageBoxes().Show(TMsgKind::kWarning, QApplication::applicationName(), FromEngine(text),
                      TMsgButtons::kOk);
}

bool TQtUiHooks::AskPassword(TSDBDatabase& database, std::string_view name) {
  return ShowPasswordDialog(database, FromEngine(name));
}

void TQtUiHooks::WaitStart(std::string_view text) {
  TfrmWait& wait = TfrmWait::Instance();
  // Cleared before Start so that a new wait does not open on an earlier one's progress.
  wait.pb->setValue(0);
  wait.Start(FromEngine(text));
}

bool TQtUiHooks::WaitProgress(int percent) { return TfrmWait::Instance().Progress(percent); }

void TQtUiHooks::WaitFinish() { TfrmWait::Instance().Finish(); }

void TQtUiHooks::ShowException(const std::exception& error) { ShowDefaultError(error); }

}  // namespace sdb::app
