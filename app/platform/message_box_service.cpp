/*
 * Puts a notice or question to the user through Qt, or answers it from prepared lists in tests.
 * MessageBoxes() gives a caller the installed service or, when that pointer is null, the static Qt
 * object. The Qt side builds the box, finds it a parent, runs its modal loop and turns the result
 * into an answer; the scripted side records the request and takes the next prepared answer. The
 * installed pointer is shared state and borrowed, so whoever installs a service must take it out
 * before destroying it.
 */
#include "app/platform/message_box_service.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "app/platform/text_bridge.h"
#include "engine/platform/codepage.h"

namespace sdb::app {

namespace {
QString Utf8(const char* text) { return QString::fromUtf8(text); }
}  // namespace

std::unique_ptr<QMessageBox> TQtMessageBoxService::MakeBox(TMsgKind kind, const QString& caption,
                                                           const QString& text, TMsgButtons buttons,
                                                           QWidget* parent) {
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
  auto box = std::make_unique<QMessageBox>(
      icon, caption, text,
      buttons == TMsgButtons::kYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
      parent);
  // A QMessageBox sizes itself to its text alone, so a short text cut its title ("Zend... n
  // 3.0"): a row as wide as the title makes the box that wide.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(TitleWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  // The box was built with these same standard buttons, so button() finds them. A new TMsgButtons
  // value needs its case both here and in the constructor call above.
  if (buttons == TMsgButtons::kYesNo) {
    box->button(QMessageBox::Yes)->setText(Utf8("ใช่"));
    box->button(QMessageBox::No)->setText(Utf8("ไม่ใช่"));
  } else {
    box->button(QMessageBox::Ok)->setText(Utf8("ตกลง"));
  }
  return box;
}

int TQtMessageBoxService::TitleWidth(const QString& caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  // The icon and the three buttons of a title bar are about as wide as the bar is tall.
  constexpr int kTitleBarSquares = 5;
  // With metrics 14 pixels high this adds 5 * (14 + 6) = 100 pixels to the caption's own width.
  return metrics.horizontalAdvance(caption) + kTitleBarSquares * (metrics.height() + 6);
}

std::unique_ptr<QInputDialog> TQtMessageBoxService::MakeInputDialog(const QString& caption,
                                                                    const QString& prompt,
                                                                    const QString& value,
                                                                    QWidget* parent) {
  auto dialog = std::make_unique<QInputDialog>(parent);
  dialog->setWindowTitle(caption);
  // Set before the label is looked up below, so that findChild has a label to widen; without one
  // the width step is skipped.
  dialog->setLabelText(prompt);
  // The dialog's layout sets its size from its contents: the prompt's line as wide as the title.
  if (auto* label = dialog->findChild<QLabel*>()) label->setMinimumWidth(TitleWidth(caption));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextValue(value);
  dialog->setOkButtonText(Utf8("ตกลง"));
  dialog->setCancelButtonText(Utf8("ยกเลิก"));
  return dialog;
}

QWidget* TQtMessageBoxService::BoxParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Reached when no window of the program is active; a hidden main window does not count.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible()) return top;
  return nullptr;
}

TMsgAnswer TQtMessageBoxService::Show(TMsgKind kind, const QString& caption, const QString& text,
                                      TMsgButtons buttons) {
  const std::unique_ptr<QMessageBox> box = MakeBox(kind, caption, text, buttons, BoxParent());
  const int result = box->exec();
  // A box with one button has one answer, so leaving it by Escape gives kOk too; in a yes/no box
  // whatever is not Yes counts as kNo.
  if (buttons == TMsgButtons::kOk) return TMsgAnswer::kOk;
  return result == QMessageBox::Yes ? TMsgAnswer::kYes : TMsgAnswer::kNo;
}

std::optional<QString> TQtMessageBoxService::InputQuery(const QString& caption,
                                                        const QString& prompt,
                                                        const QString& value) {
  const std::unique_ptr<QInputDialog> dialog = MakeInputDialog(caption, prompt, value, BoxParent());
  // Cancelling gives nullopt, while OK on an emptied field gives an empty string, so callers can
  // tell the two apart.
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->textValue();
}

TMsgAnswer TScriptedMessageBoxService::Show(TMsgKind kind, const QString& caption,
                                            const QString& text, TMsgButtons buttons) {
  // Recorded before an answer is looked for, so a box shown after Answers ran out is in Log too.
  Log.push_back({kind, caption, text, buttons});
  if (Answers.empty()) return buttons == TMsgButtons::kOk ? TMsgAnswer::kOk : TMsgAnswer::kNo;
  // Copied before erase, which removes the front element. With Answers holding just kYes, a first
  // question gives kYes and a second kNo. The answer is not matched against buttons, so a kOk box
  // uses one up as well.
  const TMsgAnswer answer = Answers.front();
  Answers.erase(Answers.begin());
  return answer;
}

std::optional<QString> TScriptedMessageBoxService::InputQuery(const QString& caption,
                                                              const QString& prompt,
                                                              const QString& value) {
  Log.push_back({TMsgKind::kInput, caption, prompt, TMsgButtons::kOk});
  if (Inputs.empty()) return std::nullopt;
  // An element may itself be nullopt, which scripts a cancelled box between answered ones.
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

// Installations nest when each one puts back the pointer it got here, last installed first; a null
// result means the Qt service was in use.
IMessageBoxService* SetMessageBoxService(IMessageBoxService* service) {
  IMessageBoxService* previous = g_service;
  g_service = service;
  return previous;
}

void ShowDefaultError(const std::exception& error) {
  MessageBoxes().Show(TMsgKind::kError, QApplication::applicationName(),
                      FromErrorText(error.what()), TMsgButtons::kOk);
}

}  // namespace sdb::app
