#include "app/platform/message_box_service.h"

#include <QApplication>
#include <QMessageBox>

namespace sdb::app {

TMsgAnswer TQtMessageBoxService::Show(TMsgKind kind, const QString& caption, const QString& text,
                                      TMsgButtons buttons) {
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (kind) {
    case TMsgKind::kInformation:
      icon = QMessageBox::Information;
      break;
    case TMsgKind::kWarning:
      icon = QMessageBox::Warning;
      break;
    case TMsgKind::kError:
      icon = QMessageBox::Critical;
      break;
    case TMsgKind::kConfirmation:
      icon = QMessageBox::Question;
      break;
  }
  QMessageBox box(icon, caption, text,
                  buttons == TMsgButtons::kYesNo ? QMessageBox::Yes | QMessageBox::No
                                                 : QMessageBox::Ok,
                  QApplication::activeWindow());
  const int result = box.exec();
  if (buttons == TMsgButtons::kOk) return TMsgAnswer::kOk;
  return result == QMessageBox::Yes ? TMsgAnswer::kYes : TMsgAnswer::kNo;
}

TMsgAnswer TScriptedMessageBoxService::Show(TMsgKind kind, const QString& caption,
                                            const QString& text, TMsgButtons buttons) {
  Log.push_back({kind, caption, text, buttons});
  if (Answers.empty()) return buttons == TMsgButtons::kOk ? TMsgAnswer::kOk : TMsgAnswer::kNo;
  const TMsgAnswer answer = Answers.front();
  Answers.erase(Answers.begin());
  return answer;
}

namespace {
TQtMessageBoxService g_qt_service;
IMessageBoxService* g_service = nullptr;
}  // namespace

IMessageBoxService& MessageBoxes() { return g_service != nullptr ? *g_service : g_qt_service; }

IMessageBoxService* SetMessageBoxService(IMessageBoxService* service) {
  IMessageBoxService* previous = g_service;
  g_service = service;
  return previous;
}

}  // namespace sdb::app
