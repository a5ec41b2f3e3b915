// The program: one QApplication and the program composed by TProgram in the current folder
// (the working folder), its main window shown maximised.  A fresh working folder (no
// app_path.txt) first gets its data folder "data/" and its app_path.txt.
#include <QApplication>

#include "app/main/program.h"
#include "app/shell/main_menu.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(sdb::app::kProductName));
  sdb::app::TProgram program;
  return program.Exec();
}
