// TSDBPassDialog: the modal "Database authentication" window that asks for the password of an
// encrypted database file.
//
// ShowPasswordDialog makes the dialog over the active window, clears the password edit, shows
// the name given, and runs it modally; OK (cbOkClick) stores the typed text, as code page 874
// bytes, in the database component's Password and answers true; Cancel answers false and leaves
// Password as it was.  The edit is cleared whenever the dialog closes, so the typed password
// stays nowhere but in the component (never in a log or a message).
//
// Used on the user-interface thread; the dialog lives for one question.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sdb {
class TSDBDatabase;
}

namespace sdb::app {

class TSDBPassDialog : public QDialog {
 public:
  explicit TSDBPassDialog(QWidget* parent = nullptr);

  // The component the answer is stored in (borrowed).
  void SetDatabase(TSDBDatabase* database) { database_ = database; }
  void cbOkClick();

  void done(int result) override;

  QLabel* lbName;
  QLabel* Label1;
  QLineEdit* Pass;
  QPushButton* cbOk;
  QPushButton* cbCancel;

 private:
  TSDBDatabase* database_ = nullptr;
};

// Asks for the password of `database`; true when the user confirmed (Password then holds the
// typed text).
bool ShowPasswordDialog(TSDBDatabase& database, const QString& name);

}  // namespace sdb::app
