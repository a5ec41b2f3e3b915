// Components on a real database file for the data-access tests: a scratch folder holding
// "data.sdb", database components of a window on it, table T made through a table component,
// and a file marked as left by an interrupted commit or as of an old format.  The engine's
// waits are scaled down so that a lock another process holds is given up on quickly.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "dataset_test_util.h"
#include "engine/access/local_engines.h"
#include "engine/platform/timing.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/disk/database_header.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::dataset_test {

// A multi-user component of `window` on the file `file_name`, alias `alias`, named `name`; set
// up as a window's stored form sets it (the file name does not close anything).
inline TSDBDatabase& FileDatabase(TSDBComponentOwner& window, const std::string& alias,
                                  const std::string& file_name, const std::string& name = "") {
  TSDBDatabase& db = window.Create<TSDBDatabase>();
  db.SetName(name);
  db.BeginLoading();
  db.SetDatabaseName(alias);
  db.SetDatabaseFileName(file_name);
  db.EndLoading();
  db.MultiUser = true;
  return db;
}

class DiskFileFixture : public DataSetFixture {
 protected:
  static constexpr double kSleepScale = 0.0001;

  void SetUp() override {
    DataSetFixture::SetUp();
    // A scripted disk engine of an earlier test may stand in for the real one.
    InstallLocalEngines();
    platform::SetSleepScale(kSleepScale);
  }
  void TearDown() override {
    DataSetFixture::TearDown();
    platform::SetSleepScale(1.0);
  }

  // A multi-user component of `window` on the file, alias `alias`, named `name`.
  TSDBDatabase& DiskDatabase(TSDBComponentOwner& window, const std::string& alias,
                             const std::string& name = "") {
    TSDBDatabase& db = FileDatabase(window, alias, path_, name);
    db.MaxConnections = 16;
    return db;
  }
  // A table component of `window` on table T of alias `alias` (not opened).
  TSDBTable& DiskTable(TSDBComponentOwner& window, const std::string& alias) {
    TSDBTable& ds = window.Create<TSDBTable>();
    ds.SetDatabaseName(alias);
    ds.SetTableName("T");
    return ds;
  }
  // Makes the file, encrypted when `password` is not empty, with table T: ID INTEGER (unique
  // index PK), NAME STRING(20), NOTE MEMO.  Nothing of it stays open.
  void MakeFile(const std::string& password = "") {
    TSDBComponentOwner maker;
    TSDBDatabase& db = DiskDatabase(maker, "maker");
    db.Password = password;
    db.CreateDatabase();
    db.Open();
    TSDBTable& t = DiskTable(maker, "maker");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.FieldDefs().Add("NOTE", TFieldType::ftMemo);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
    maker.FreeComponents();
  }
  // The file's header says a commit was being written when its writer stopped.
  void MarkUnclean() {
    uint8_t state[1];
    StoreLE<uint8_t>(state, static_cast<uint8_t>(TSDBDatabaseState::kBeingWritten));
    WriteHeaderBytes(header_offset::kState, state, sizeof state);
  }
  // The file's header gives format version `version`.
  void SetFileVersion(double version) {
    uint8_t bytes[8];
    StoreLE<double>(bytes, version);
    WriteHeaderBytes(header_offset::kVersion, bytes, sizeof bytes);
  }
  void WriteHeaderBytes(int offset, const uint8_t* bytes, size_t size) {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes, size, offset), static_cast<ssize_t>(size));
    ::close(fd);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

}  // namespace sdb::dataset_test
