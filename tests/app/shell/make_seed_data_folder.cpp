// Makes the seed data folder the window tests copy (TempDataFolder): the folder named by the
// only argument is removed and made again by the data-file creator, so every run of the suite
// starts from what the creator makes today.
#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/shell/data_file_creator.h"
#include "engine/access/data_access.h"
#include "engine/sql/sql_engine.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  try {
    std::filesystem::remove_all(argv[1]);
    sdb::TSDBDataAccess access;
    sdb::InstallSQLEngine();
    sdb::app::CreateDataFolder(argv[1]);
    sdb::ReleaseSQLEngine();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
