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
#include <vector>

namespace sdb::app {

enum class TMsgKind { kInformation, kWarning, kError, kConfirmation };
enum class TMsgButtons { kOk, kYesNo };
enum class TMsgAnswer { kOk, kYes, kNo };

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  virtual TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                          TMsgButtons buttons) = 0;
};

// Modal QMessageBox over the active window.
class TQtMessageBoxService : public IMessageBoxService {
 public:
  TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                  TMsgButtons buttons) override;
};

// Answers in turn from Answers (kOk / kNo when none is left) and records every box.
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

  std::vector<TMsgAnswer> Answers;
  std::vector<Shown> Log;
};

// The installed service (the Qt one when none is installed).
IMessageBoxService& MessageBoxes();
// Installs `service` (borrowed; null reinstalls the Qt one); answers the previous one.
IMessageBoxService* SetMessageBoxService(IMessageBoxService* service);

}  // namespace sdb::app
