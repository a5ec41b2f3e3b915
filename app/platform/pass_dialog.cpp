/*
 * Asks for a password in a fixed-size modal window and writes it to a borrowed database component.
 * ShowPasswordDialog sets the component before running the dialog; OK copies the text there
 * through cbOkClick and then closes. The edit keeps the text only until done runs.
 */
#include "app/platform/pass_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/access/database.h"
#include "engine/platform/codepage.h"

namespace sdb::app {

TSDBPassDialog::TSDBPassDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Database authentication");
  setFixedSize(216, 118);
  setFont(QFont("MS Sans Serif", 8));
  lbName = new QLabel(this);
  lbName->setGeometry(8, 8, 193, 13);
  lbName->setAlignment(Qt::AlignHCenter);
  Label1 = new QLabel("Password:", this);
  Label1->setGeometry(8, 36, 60, 13);
  Pass = new QLineEdit(this);
  Pass->setGeometry(72, 32, 130, 21);
  Pass->setEchoMode(QLineEdit::Password);
  cbOk = new QPushButton("OK", this);
  cbOk->setGeometry(8, 72, 75, 25);
  cbOk->setDefault(true);
  cbCancel = new QPushButton("Cancel", this);
  cbCancel->setGeometry(128, 72, 75, 25);
  setTabOrder(Pass, cbOk);
  setTabOrder(cbOk, cbCancel);
  // The text must be stored before accept(), which ends in done() and clears the edit; the other
  // way round Password would be set to an empty text.
  connect(cbOk, &QPushButton::clicked, this, [this] {
    cbOkClick();
    accept();
  });
  connect(cbCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TSDBPassDialog::cbOkClick() {
  if (database_ != nullptr) {
    const QString typed = Pass->text();
    database_->Password = platform::Utf16ToCp874(typed.toStdU16String());
  }
}

// accept() and reject() both end here, so one clear covers OK, Cancel and Escape.
void TSDBPassDialog::done(int result) {
  // The typed text goes with the dialog's closing, whichever way it closes.
  Pass->clear();
  QDialog::done(result);
}

bool ShowPasswordDialog(TSDBDatabase& database, const QString& name) {
  TSDBPassDialog dialog(QApplication::activeWindow());
  dialog.Pass->clear();
  dialog.SetDatabase(&database);
  dialog.lbName->setText(name);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace sdb::app
