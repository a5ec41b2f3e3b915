#include "app/platform/message_box_service.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "engine/platform/codepage.h"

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
    case TMsgKind::kInput:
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

std::optional<QString> TQtMessageBoxService::InputQuery(const QString& caption,
                                                        const QString& prompt,
                                                        const QString& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                             QLineEdit::Normal, value, &ok);
  if (!ok) return std::nullopt;
  return text;
}

TMsgAnswer TScriptedMessageBoxService::Show(TMsgKind kind, const QString& caption,
                                            const QString& text, TMsgButtons buttons) {
  Log.push_back({kind, caption, text, buttons});
  if (Answers.empty()) return buttons == TMsgButtons::kOk ? TMsgAnswer::kOk : TMsgAnswer::kNo;
  const TMsgAnswer answer = Answers.front();
  Answers.erase(Answers.begin());
  return answer;
}

std::optional<QString> TScriptedMessageBoxService::InputQuery(const QString& caption,
                                                              const QString& prompt,
                                                              const QString& value) {
  Log.push_back({TMsgKind::kInput, caption, prompt, TMsgButtons::kOk});
  if (Inputs.empty()) return std::nullopt;
  std::optional<QString> answer = Inputs.front();
  Inputs.erase(Inputs.begin());
  return answer;
}

std::vector<QString> TScriptedMessageBoxService::Texts() const {
  std::vector<QString> texts;
  texts.reserve(Log.size());
  for (const Shown& shown : Log) texts.push_back(shown.text);
  return texts;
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

void ShowDefaultError(const std::exception& error) {
  MessageBoxes().Show(TMsgKind::kError, QApplication::applicationName(),
                      QString::fromStdU16String(platform::Cp874ToUtf16(error.what())),
                      TMsgButtons::kOk);
}

}  // namespace sdb::app
