// What the login and settings window tests share: a fake main menu that records what the login
// window asked of it, and statements on the test's data file through a connection of their own.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"
#include "engine/access/component.h"
#include "engine/access/query/query.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {

// Records every call: a level 1 to 5, or 0 for the logged-out menu.
class TFakeMainMenu : public IMainMenu {
 public:
  TFakeMainMenu() : previous_(SetMainMenu(this)) {}
  ~TFakeMainMenu() override { SetMainMenu(previous_); }
  void ApplyUserLevel(int level) override { Calls.push_back(level); }
  void ApplyLoggedOut() override { Calls.push_back(0); }
  int Last() const { return Calls.empty() ? -1 : Calls.back(); }
  std::vector<int> Calls;

 private:
  IMainMenu* previous_;
};

// Runs statements and reads single values on `file` through a connection of its own.
class TFileAccess {
 public:
  explicit TFileAccess(const std::string& file) {
    TSDBDatabase& db = MakeWindowDatabase(owner_, "check", {file, 5, true});
    query_ = &owner_.Create<TSDBQuery>();
    query_->SetDatabaseName(db.DatabaseName());
  }
  ~TFileAccess() { owner_.FreeComponents(); }

  // `sql` with the texts (UTF-8) as parameters p1, p2, ...
  void Exec(const std::string& sql, const std::vector<std::string>& texts = {}) {
    query_->SetSQL(sql);
    Bind(texts);
    query_->ExecSQL();
  }
  // The first column of the first row ("<none>" without a row), as UTF-16.
  QString Value(const std::string& sql, const std::vector<std::string>& texts = {}) {
    query_->SetSQL(sql);
    Bind(texts);
    query_->Open();
    const QString value =
        query_->IsEmpty() ? QStringLiteral("<none>") : FromCp874(query_->Fields(0).AsString());
    query_->Close();
    return value;
  }

 private:
  void Bind(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i)
      query_->ParamByName("p" + std::to_string(i + 1))
          .SetAsString(ToCp874(QString::fromStdString(texts[i])));
  }

  TSDBComponentOwner owner_;
  TSDBQuery* query_ = nullptr;
};

// A window test on its own data folder: the shared state put back afterwards, every service
// faked (the data folder's pictures under the test's folder) and a connection of the test's
// own to write rows and read the file.
class TWindowFolderTest : public TDataFolderTest {
 protected:
  TWindowFolderTest() {
    fakes_.Services.DataFolder.SetRoot(QString::fromStdString(data_.AppDataPath()));
    // As after a start on this folder: what a window opens on its own (a printed form, a
    // report) connects to the test's file, never to no file.
    AppState().AppDataPath = QString::fromStdString(data_.AppDataPath());
    AppState().DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    AppState().DbMaxConnections = 5;
    AppState().DbMultiUser = true;
  }

  // What a window of the test connects with.
  TDatabaseSettings Settings() const { return {data_.DatabaseFile(), 5, true}; }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TFileAccess file_{data_.DatabaseFile()};
};

}  // namespace sdb::app::testing
