// A scripted disk engine behind the disk hooks, for the database component and datasets until
// the disk engine exists: every disk database object is an access_test::DiskDatabase (tables
// with scripted table and record locks) that also asks for a password and reports a file not
// closed cleanly as the script says.  The database file must exist (the component looks for
// it), so DiskScope makes an empty one in a scratch folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "access_test_engine.h"
#include "engine/access/ui_hooks.h"
#include "engine/access/database.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::disk_test {

struct DiskScript {
  std::string password;    // the file's password; empty: not encrypted
  bool unclean = false;    // the file was not closed cleanly
  int connects = 0;        // connect attempts
  std::vector<std::string> passwords_tried;  // by connect attempt (held here only for the test)
};

class ScriptedDiskDatabase : public access_test::DiskDatabase {
 public:
  explicit ScriptedDiskDatabase(DiskScript& script) : script_(script) {}
  void ConnectSession(TSDBBaseSession* session) override {
    auto* local = dynamic_cast<TSDBLocalSession*>(session);
    ++script_.connects;
    const std::string given = local != nullptr ? local->GetPassword().Password : "";
    script_.passwords_tried.push_back(given);
    if (!script_.password.empty() && given != script_.password)
      SdbRaise(Err::kIncorrectPassword, "Invalid password");
    access_test::DiskDatabase::ConnectSession(session);
    session->NeedsRepair = script_.unclean ? 1 : 0;
  }

 private:
  DiskScript& script_;
};

// Installs the scripted disk engine for its life and makes the database file `Path()`.
class DiskScope {
 public:
  DiskScope() {
    path_ = folder_ / "data.sdb";
    const int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
    TSDBLocalSession::SetDiskDatabaseFactory(
        [this](const std::string&) -> std::unique_ptr<TSDBDatabaseData> {
          auto database = std::make_unique<ScriptedDiskDatabase>(script);
          last = database.get();
          return database;
        });
  }
  ~DiskScope() { TSDBLocalSession::SetDiskDatabaseFactory(nullptr); }
  DiskScope(const DiskScope&) = delete;
  DiskScope& operator=(const DiskScope&) = delete;

  const std::string& Path() const { return path_; }
  // Connects `keeper` to the file and creates table T (ID INTEGER, NAME STRING(20), and NOTE
  // BLOB when asked) with a unique index PK on ID.  The scripted disk keeps its tables while a
  // session is connected: the keeper stands for the file that holds them.
  void CreateTable(TSDBLocalSession& keeper, bool with_note) {
    keeper.DatabaseName = "keeper";
    keeper.DatabaseFileName = path_;
    keeper.SetConnected(true);
    TSDBFieldDefs fields;
    access_test::AddField(fields, "ID", TSDBAdvancedFieldType::kInteger);
    access_test::AddField(fields, "NAME", TSDBAdvancedFieldType::kString, 20);
    if (with_note) access_test::AddField(fields, "NOTE", TSDBAdvancedFieldType::kBlob);
    TSDBIndexDefs indexes;
    access_test::AddIndex(indexes, "PK", {"ID"}, true);
    access_test::CreateTestTable(keeper, "T", fields, &indexes);
  }
  std::string Other(const std::string& name) const { return folder_ / name; }

  DiskScript script;
  ScriptedDiskDatabase* last = nullptr;  // the object made last (may be freed)

 private:
  platform::ScratchFolder folder_;
  std::string path_;
};

// User-interface hooks that answer from a script and record what they were asked.  The
// password answer is stored only in the component.
class ScriptedUiHooks : public ISDBUiHooks {
 public:
  ScriptedUiHooks() { previous_ = SetUiHooks(this); }
  ~ScriptedUiHooks() override { SetUiHooks(previous_); }

  bool Confirm(std::string_view text) override {
    log.push_back("confirm:" + std::string(text));
    return confirm_answer;
  }
  void Warn(std::string_view text) override { log.push_back("warn:" + std::string(text)); }
  void Inform(std::string_view text) override { log.push_back("inform:" + std::string(text)); }
  bool AskPassword(TSDBDatabase& database, std::string_view) override {
    log.push_back("password");
    if (passwords.empty()) return false;
    database.Password = passwords.front();
    passwords.erase(passwords.begin());
    return true;
  }
  void ShowException(const std::exception& e) override {
    log.push_back(std::string("error:") + e.what());
  }

  bool confirm_answer = false;
  std::vector<std::string> passwords;  // typed in turn; none left: the user cancels
  std::vector<std::string> log;

 private:
  ISDBUiHooks* previous_;
};

}  // namespace sdb::disk_test
