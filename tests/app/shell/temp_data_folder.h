// A ready data folder for a test: the data-file creator makes a seed folder once per test
// program, and every TempDataFolder copies it into a temporary directory of its own, beside a
// working folder whose "app_path.txt" names the copy.  The copies go with the object.
//
// REQUIRES (while the first TempDataFolder of the program is made): the data-access layer is up
// and InstallSQLEngine() was called, as in TDataFolderTest below.  The kit's pictures are
// written through Qt's image plugins, under the test program's QApplication (qt_test_app.h).
//
//   TempDataFolder data;
//   database.SetDatabaseFileName(data.DatabaseFile());
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/data_file_creator.h"
#include "engine/access/data_access.h"
#include "engine/sql/sql_engine.h"
#include "tests/app/platform/qt_test_app.h"

namespace sdb::app::testing {

class TempDataFolder {
 public:
  TempDataFolder() {
    const std::filesystem::path root(dir_.path().toStdString());
    data_ = (root / "data").string();
    working_ = (root / "work").string();
    std::filesystem::copy(SeedFolder(), data_, std::filesystem::copy_options::recursive);
    WriteAppPath(working_, data_);
  }

  // The data folder, without a closing "/".
  const std::string& DataFolder() const { return data_; }
  // The working folder holding "app_path.txt".
  const std::string& WorkingFolder() const { return working_; }
  // "<data folder>/data.sdb".
  std::string DatabaseFile() const { return data_ + "/" + kDataFileName; }
  // The data folder as "app_path.txt" holds it (ending with "/").
  std::string AppDataPath() const { return data_ + "/"; }

  // The folder the creator made: the suite's seed (SDB_SEED_DATA_FOLDER, made once per run by
  // the seed_data_folder fixture) when there is one, else one made for this test program at the
  // first call.
  static const std::string& SeedFolder() {
    static QTemporaryDir seed_dir;
    static const std::string seed = [] {
      const char* suite_seed = std::getenv("SDB_SEED_DATA_FOLDER");
      if (suite_seed != nullptr &&
          std::filesystem::exists(std::filesystem::path(suite_seed) / kDataFileName)) {
        return std::string(suite_seed);
      }
      const std::string folder = seed_dir.path().toStdString() + "/seed";
      CreateDataFolder(folder);
      return folder;
    }();
    return seed;
  }

 private:
  QTemporaryDir dir_;
  std::string data_;
  std::string working_;
};

// A test with the data-access layer and the SQL engine up, and its own ready data folder.
class TDataFolderTest : public ::testing::Test {
 protected:
  // The SQL engine's statements, installed for the test's length.
  struct SqlEngineScope {
    SqlEngineScope() { InstallSQLEngine(); }
    ~SqlEngineScope() { ReleaseSQLEngine(); }
  };

  TSDBDataAccess access_;
  SqlEngineScope sql_;  // after access_, before data_: the creator needs both
  TempDataFolder data_;
};

}  // namespace sdb::app::testing
