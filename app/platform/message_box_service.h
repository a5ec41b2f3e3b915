// The message boxes of the program, behind a service that tests replace.
//
// Every modal message box (information, warning, error, yes/no question) goes through
// MessageBoxes().  The program uses the Qt service; a test installs TScriptedMessageBoxService,
// which answers from a list and records what was shown, so windows can be driven without a
// person at the screen.  Texts are UTF-16 (QString); the engine's code page 874 texts are
// converted at this edge.
//
// Used on the user-interface thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QInputDialog;
class QMessageBox;

namespace sdb::app {

enum class TMsgKind { kInformation, kWarning, kError, kConfirmation, kInput };
enum class TMsgButtons { kOk, kYesNo };
enum class TMsgAnswer { kOk, kYes, kNo };

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  virtual TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                          TMsgButtons buttons) = 0;
  // An input box with `prompt` and the text `value` filled in: the text the user left there,
  // or nothing when the box was cancelled.
  virtual std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                            const QString& value) = 0;
};

// Modal QMessageBox over the active window.
class TQtMessageBoxService : public IMessageBoxService {
 public:
  TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                  TMsgButtons buttons) override;
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& value) override;

  // The boxes as Show and InputQuery open them, before their modal loop: buttons captioned in
  // Thai ("ตกลง", "ยกเลิก", "ใช่", "ไม่ใช่"), since Qt's own captions are English, and at least
  // TitleWidth(caption) wide, so that the title bar shows the whole caption.
  static std::unique_ptr<QMessageBox> MakeBox(TMsgKind kind, const QString& caption,
                                              const QString& text, TMsgButtons buttons,
                                              QWidget* parent);
  static std::unique_ptr<QInputDialog> MakeInputDialog(const QString& caption,
                                                       const QString& prompt, const QString& value,
                                                       QWidget* parent);
  // The width a box's title bar needs for `caption`: the caption in the bold title font (the
  // application's font, as a window manager's title commonly is, bold) beside the title bar's
  // icon and its buttons.
  static int TitleWidth(const QString& caption);
  // The window a box belongs to: the active window, else the program's visible main window.
  // A box without one is a window of its own; a window manager that does not give it the
  // focus (the click that started the work was long ago) stacks it under the maximised main
  // window, out of sight while its modal loop holds the program.
  static QWidget* BoxParent();
};

// Answers in turn from Answers (kOk / kNo when none is left) and input boxes from Inputs
// (cancelled when none is left); records every box, an input box as kInput with its prompt.
class TScriptedMessageBoxService : public IMessageBoxService {
 public:
  struct Shown {
    TMsgKind kind;
    QString caption;
    QString text;
    TMsgButtons buttons;
  };
  TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                  TMsgButtons buttons) override;
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& value) override;

  // The texts of the boxes shown, in order.
  std::vector<QString> Texts() const;

  std::vector<TMsgAnswer> Answers;
  std::vector<std::optional<QString>> Inputs;
  std::vector<Shown> Log;
};

// The installed service (the Qt one when none is installed).
IMessageBoxService& MessageBoxes();
// Installs `service` (borrowed; null reinstalls the Qt one); answers the previous one.
IMessageBoxService* SetMessageBoxService(IMessageBoxService* service);

// The default error of the program: an error box with the program's name as caption and the
// error's text (an engine text, code page 874, converted).  What a window's handler shows for
// an engine or dataset error it does not handle itself.
void ShowDefaultError(const std::exception& error);

// Installs a scripted service for the life of the object (tests).
class TScopedScriptedMessageBoxes : public TScriptedMessageBoxService {
 public:
  TScopedScriptedMessageBoxes() : previous_(SetMessageBoxService(this)) {}
  ~TScopedScriptedMessageBoxes() override { SetMessageBoxService(previous_); }
  TScopedScriptedMessageBoxes(const TScopedScriptedMessageBoxes&) = delete;
  TScopedScriptedMessageBoxes& operator=(const TScopedScriptedMessageBoxes&) = delete;

 private:
  IMessageBoxService* previous_;
};

}  // namespace sdb::app
