// Labels: restructure
// Compaction and repair of a disk file through the database component: refused while this
// component, another one or another process has the file open; afterwards the same name,
// connection slots and rows; a cancel leaves the file byte for byte as it was and no ".tmp";
// a file whose last commit never finished is repaired when the question is answered yes; a
// copy that cannot take the file's place leaves the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "disk_test_engine.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/local_engines.h"
#include "engine/platform/file.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/database_header.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;
using testing::CodeOf;

constexpr double kScale = 0.0001;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DatabaseCompactTest : public DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(kScale);
    db_ = &Club("club");
    db_->MaxConnections = 12;
    db_->CreateDatabase();
    db_->Open();
    for (const char* name : {"A", "B"}) {
      TSDBTable& t = Table(name);
      t.FieldDefs().Add("ID", TFieldType::ftInteger);
      t.FieldDefs().Add("NOTE", TFieldType::ftMemo);
      t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
      t.CreateTable();
      t.Open();
      db_->StartTransaction();
      for (int i = 1; i <= 60; ++i) t.AppendRecord({i, std::string(i % 20 == 0 ? 120000 : 50, 'a' + i % 26)});
      db_->Commit(true);
      // Deleted records leave room that compaction gives back.
      for (int i = 0; i < 30; ++i) {
        t.First();
        t.Delete();
      }
      t.Close();
    }
    before_ = Dump();
    db_->Close();
  }
  void TearDown() override {
    window_.FreeComponents();
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  TSDBDatabase& Club(const std::string& alias) {
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName(alias);
    db.SetDatabaseFileName(path_);
    db.MultiUser = true;
    return db;
  }
  TSDBTable& Table(const std::string& name) {
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName("club");
    t.SetTableName(name);
    return t;
  }
  // Every table's rows ("id:note length"), through the component `db_`.
  std::string Dump() {
    std::vector<std::string> tables;
    db_->GetTablesList(tables);
    std::string out;
    for (const std::string& name : tables) {
      TSDBTable& t = Table(name);
      t.Open();
      out += name + ":";
      for (t.First(); !t.Eof(); t.Next())
        out += " " + t.FieldByName("ID").AsString() + "/" +
               std::to_string(t.FieldByName("NOTE").AsString().size());
      t.Close();
      window_.FreeComponent(t);
      out += "\n";
    }
    return out;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  TSDBDatabase* db_ = nullptr;
  std::string before_;
};

TEST_F(DatabaseCompactTest, CompactionKeepsTheFileItsSettingsAndRows) {
  const auto size_before = FileBytes(path_).size();
  std::vector<int> percents;
  db_->OnCompactProgress = [&](TSDBDatabase&, int percent, bool&) { percents.push_back(percent); };
  EXPECT_TRUE(db_->CompactDatabase());
  EXPECT_FALSE(db_->Connected());
  EXPECT_FALSE(platform::FileExists(path_ + ".tmp"));
  EXPECT_LT(FileBytes(path_).size(), size_before);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  db_->MaxConnections = 500;
  db_->Open();
  EXPECT_EQ(db_->MaxConnections, 12);
  EXPECT_EQ(Dump(), before_);
  db_->Close();
  // A repair of a sound file changes nothing either and has nothing to say.
  std::string error_text = "x";
  db_->RepairDatabase(error_text);
  EXPECT_EQ(error_text, "");
  EXPECT_FALSE(platform::FileExists(path_ + ".bak"));
  EXPECT_EQ(Dump(), before_);
}

TEST_F(DatabaseCompactTest, CompactionKeepsPageExtentCipherAndPassword) {
  const std::string other = folder_ / "secret.sdb";
  {
    TSDBLocalSession maker;
    maker.DatabaseName = "maker";
    maker.DatabaseFileName = other;
    maker.GetPassword().Password = "secret";
    maker.GetPassword().CryptoAlgorithm = TSDBCryptoKind::kBlowfish;
    maker.PageSize = 8192;
    maker.ExtentSize = 4;
    maker.MaxConnections = 6;
    maker.CreateDatabase();
  }
  TSDBDatabase& db = window_.Create<TSDBDatabase>();
  db.SetDatabaseName("secret");
  db.SetDatabaseFileName(other);
  db.Password = "secret";
  db.Open();
  TSDBTable& t = window_.Create<TSDBTable>();
  t.SetDatabaseName("secret");
  t.SetTableName("S");
  t.FieldDefs().Add("ID", TFieldType::ftInteger);
  t.CreateTable();
  t.Open();
  for (int i = 1; i <= 5; ++i) t.AppendRecord({i});
  t.Close();
  db.Close();
  EXPECT_TRUE(db.CompactDatabase());
  db.Open();
  const TSDBLocalSession& local = *db.LocalSession();
  EXPECT_EQ(local.PageSize, 8192);
  EXPECT_EQ(local.ExtentSize, 4);
  EXPECT_EQ(db.MaxConnections, 6);
  EXPECT_EQ(const_cast<TSDBLocalSession&>(local).GetPassword().CryptoAlgorithm,
            TSDBCryptoKind::kBlowfish);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);
  t.Close();
  db.Close();
  // Still protected by the same password.
  db.Password = "wrong";
  db.OnPassword = [](TSDBDatabase&, bool& go_on) { go_on = false; };
  EXPECT_EQ(CodeOf([&] { db.Open(); }), ErrNumber(Err::kIncorrectPassword));
}

TEST_F(DatabaseCompactTest, OverAHundredTablesEveryTableHasAProgressRange) {
  db_->Open();
  for (int i = 0; i < 101; ++i) {
    TSDBTable& t = Table("M" + std::to_string(i));
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.CreateTable();
    t.Open();
    t.AppendRecord({i});
    t.Close();
    window_.FreeComponent(t);
  }
  db_->Close();
  std::vector<int> percents;
  db_->OnCompactProgress = [&](TSDBDatabase&, int percent, bool&) { percents.push_back(percent); };
  EXPECT_TRUE(db_->CompactDatabase());
  EXPECT_GE(percents.size(), 102u);  // at least one per table of one record, and the end
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  std::vector<std::string> tables;
  db_->GetTablesList(tables);
  EXPECT_EQ(tables.size(), 103u);
}

TEST_F(DatabaseCompactTest, CompactionIsRefusedWhileTheFileIsInUse) {
  const std::string bytes = FileBytes(path_);
  db_->Open();
  try {
    db_->CompactDatabase();
    ADD_FAILURE() << "compacted while connected";
  } catch (const ESDBDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot perform this operation on an open database"),
              std::string::npos);
  }
  db_->Close();
  // Another component of this process.
  TSDBDatabase& other = Club("other");
  other.Open();
  EXPECT_EQ(CodeOf([&] { db_->CompactDatabase(); }), ErrNumber(Err::kDatabaseFileInUseForCopy));
  other.Close();
  // Another process.
  {
    testing::CommandChild child(kScale);
    ASSERT_NE(child.Ask("db-connect " + path_ + " multi"), "");
    EXPECT_EQ(CodeOf([&] { db_->CompactDatabase(); }), ErrNumber(Err::kDatabaseFileInUseForCopy));
    std::string error_text;
    EXPECT_EQ(CodeOf([&] { db_->RepairDatabase(error_text); }),
              ErrNumber(Err::kDatabaseFileInUseForCopy));
    EXPECT_EQ(child.Ask("db-disconnect"), "ok");
    EXPECT_EQ(child.Ask("exit"), "bye");
  }
  EXPECT_EQ(FileBytes(path_), bytes);
  EXPECT_FALSE(platform::FileExists(path_ + ".tmp"));
}

TEST_F(DatabaseCompactTest, CancelledCompactionLeavesTheFileByteIdentical) {
  const std::string bytes = FileBytes(path_);
  int calls = 0;
  // Cancelled at once, and in the middle of the second table.
  for (int cancel_at : {1, 3}) {
    calls = 0;
    db_->OnCompactProgress = [&](TSDBDatabase&, int, bool& go_on) { go_on = ++calls < cancel_at; };
    try {
      db_->CompactDatabase();
      ADD_FAILURE() << "not cancelled";
    } catch (const ESDBException& e) {
      EXPECT_EQ(e.NativeError(), ErrNumber(Err::kOperationFailed));
      const std::string text = e.what();
      EXPECT_NE(text.find("Operation CompactDatabase failed: "), std::string::npos) << text;
      // The log ends the text, before the code.
      EXPECT_NE(text.find("Terminated by User.\r\n - Native error: 30456"), std::string::npos)
          << text;
    }
    EXPECT_FALSE(db_->Connected());
    EXPECT_FALSE(platform::FileExists(path_ + ".tmp"));
    EXPECT_EQ(FileBytes(path_), bytes) << "cancelled at " << cancel_at;
  }
  EXPECT_EQ(Dump(), before_);
}

// The rename that puts the checked copy in place goes through the engine's file system: when
// it fails, compaction says so, the copy goes, and the file is byte for byte as it was.
TEST_F(DatabaseCompactTest, ACopyThatCannotTakeTheFilesPlaceLeavesTheFileAsItWas) {
  const std::string bytes = FileBytes(path_);
  testing::FaultFileSystem files;
  files.SetReplaceFault(true);
  {
    platform::TScopedEngineFileSystem engine_files(files);
    EXPECT_EQ(CodeOf([&] { db_->CompactDatabase(); }), ErrNumber(Err::kReplaceDatabaseFile));
  }
  EXPECT_FALSE(db_->Connected());
  EXPECT_FALSE(platform::FileExists(path_ + ".tmp"));
  EXPECT_EQ(FileBytes(path_), bytes);
  EXPECT_EQ(Dump(), before_);
}

TEST_F(DatabaseCompactTest, AnUncleanFileAnsweredYesIsRepaired) {
  // A commit that never finished: the header still says it is being written.
  {
    std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(header_offset::kState);
    file.put(static_cast<char>(TSDBDatabaseState::kBeingWritten));
  }
  // While another process has the file, the repair cannot hold it alone: the open fails with
  // the repair's own reason, and nothing was touched.
  int asked = 0;
  {
    testing::CommandChild child(kScale);
    ASSERT_NE(child.Ask("db-connect " + path_ + " multi"), "");
    const std::string bytes = FileBytes(path_);
    db_->OnNeedRepair = [&](TSDBDatabase&, bool& do_repair) { do_repair = true; };
    const auto raised = testing::RaisedBy([&] { db_->Open(); });
    EXPECT_EQ(raised.code, ErrNumber(Err::kCannotConvertDatabase));
    EXPECT_NE(raised.message.find("The repair failed: Cannot repair database file"),
              std::string::npos)
        << raised.message;
    EXPECT_FALSE(db_->Connected());
    EXPECT_EQ(FileBytes(path_), bytes);
    EXPECT_EQ(child.Ask("exit"), "bye");
  }
  db_->OnNeedRepair = [&](TSDBDatabase&, bool& do_repair) {
    ++asked;
    do_repair = true;
  };
  disk_test::ScriptedUiHooks ui;
  db_->Open();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(db_->Connected());
  db_->Close();
  EXPECT_FALSE(platform::FileExists(path_ + ".tmp"));
  // Repaired: it opens without the question now, with every row the killed process committed.
  // The one warning says that the save cut short could not be taken back (no journal holds
  // it), and nothing of a record lost.
  db_->Open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Dump(), before_);
  int warnings = 0;
  for (const std::string& line : ui.log) {
    if (line.rfind("warn:", 0) != 0) continue;
    ++warnings;
    EXPECT_NE(line.find("The last transaction could not be taken back and may be incomplete"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("could not be read"), std::string::npos) << line;
    EXPECT_EQ(line.find("were not copied"), std::string::npos) << line;
  }
  EXPECT_EQ(warnings, 1);
  db_->Close();
}

}  // namespace
}  // namespace sdb
