// Labels: dbfile
// A database file meeting a full disk, a cut and a damaged header byte: a commit refused at any
// of its page writes is taken back and leaves the file clean and usable; a record page the file holds only in part fails every read of its table instead of
// answering rows that were never stored; any state byte but "clean" needs repair at open and
// stops every change alike; a temporary file that cannot be made or written raises the
// engine's error where the work spills to it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/temporary_page_manager.h"
#include "engine/storage/streams/temporary_stream.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/sql/sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::DiskDatabaseDriver;
using testing::FaultFileSystem;
using testing::FaultKind;
using testing::RawImage;
using testing::SessionMode;

uint8_t StoredState(const std::string& path) {
  return FaultFileSystem::ReadWhole(path).at(header_offset::kState);
}

void SetStoredState(const std::string& path, uint8_t state) {
  auto file = platform::File::Open(path, platform::OpenAccess::kReadWrite,
                                   platform::ShareMode::kShared, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->WriteAt(header_offset::kState, &state, 1), 1u);
}

// Table T (ID INTEGER, unique index PK; NAME STRING(20)) through sessions whose database
// objects reach the file through `faults_`.
class CommitFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSDBLocalSession::SetDiskDatabaseFactory(
        [&](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(faults_); });
  }
  void TearDown() override {
    driver_.Disconnect();
    InstallLocalEngines();
  }

  void Fresh(bool durable) {
    driver_.Disconnect();
    std::filesystem::remove(path_);
    testing::CreateDiskDatabase(path_, 4);
    InstallFactory();
    Connect();
    testing::TableShape t;
    t.Field("ID", TSDBAdvancedFieldType::kInteger);
    t.Field("NAME", TSDBAdvancedFieldType::kString, 20);
    t.Index("PK", "ID", true);
    t.Create(driver_.Session(), "T");
    driver_.Open("c", "T");
    for (int id = 1; id <= 3; ++id)
      ASSERT_EQ(driver_.Append("c", {std::to_string(id), "n" + std::to_string(id)}), 0);
    Database().DiskPages().SetDurableCommit(durable);
  }
  void InstallFactory() {
    TSDBLocalSession::SetDiskDatabaseFactory(
        [&](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(faults_); });
  }
  void Connect() { driver_.Connect(path_, SessionMode::kMultiUser); }
  TSDBDiskDatabaseData& Database() {
    return dynamic_cast<TSDBDiskDatabaseData&>(*driver_.Session().GetDatabase());
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    TSDBLocalCursor& cursor = driver_.Cursor("c");
    cursor.First();
    while (cursor.GetRecord(grmNext) == grrRecord) rows.push_back(driver_.Record("c"));
    return rows;
  }

  // The operation numbers (1-based, counted from the change's start) of the page writes of
  // the commit of appending row 4: those after the header write that says state 1.
  std::vector<int64_t> CommitPageWrites(bool durable) {
    Fresh(durable);
    faults_.Arm({FaultKind::kCount});
    EXPECT_EQ(driver_.Append("c", {"4", "n4"}), 0);
    faults_.Disarm();
    std::vector<int64_t> writes;
    bool begun = false;
    const auto& ops = faults_.Ops();
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      if (op.kind != FaultFileSystem::OpKind::kWrite) continue;
      if (op.offset == 0 && op.bytes.size() == database_file::kHeaderSize) {
        begun = op.bytes[header_offset::kState] == 1;
        continue;
      }
      if (begun && op.offset >= static_cast<uint64_t>(database_file::kPageZeroOffset))
        writes.push_back(static_cast<int64_t>(i) + 1);
    }
    return writes;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  FaultFileSystem faults_;
  DiskDatabaseDriver driver_;
};

TEST_F(CommitFailureTest, AFullDiskAtTheFirstPageWriteLeavesTheFileCleanAndUsable) {
  const std::vector<std::string> before{"1|n1", "2|n2", "3|n3"};
  for (bool durable : {true, false}) {
    for (int error : {ENOSPC, EFBIG}) {
      SCOPED_TRACE(std::string(durable ? "durable " : "") + std::strerror(error));
      const std::vector<int64_t> writes = CommitPageWrites(durable);
      ASSERT_GE(writes.size(), 2u);
      Fresh(durable);
      faults_.Arm({FaultKind::kFail, writes.front(), error});
      const testing::Raised raised = testing::RaisedBy([&] { driver_.Append("c", {"4", "n4"}); });
      faults_.Disarm();
      EXPECT_EQ(raised.code, ErrNumber(Err::kPageWrite));
      EXPECT_NE(raised.message.find(std::strerror(error)), std::string::npos) << raised.message;
      EXPECT_EQ(StoredState(path_), static_cast<uint8_t>(TSDBDatabaseState::kClean));

      driver_.Cancel("c", true);
      EXPECT_EQ(Rows(), before);
      EXPECT_EQ(driver_.Append("c", {"5", "n5"}), 0);
      driver_.Disconnect();
      Connect();
      EXPECT_FALSE(driver_.Session().NeedsRepair);
      driver_.Open("c", "T");
      EXPECT_EQ(Rows(), (std::vector<std::string>{"1|n1", "2|n2", "3|n3", "5|n5"}));
    }
  }
}

// Any page write of the commit refused: the commit is taken back from its journal at once, the
// failure says the disk is full, and the file is clean and as before for every writer.
TEST_F(CommitFailureTest, AFullDiskAtAnyPageWriteLeavesTheFileAsBeforeAndUsable) {
  const std::vector<int64_t> writes = CommitPageWrites(true);
  ASSERT_GE(writes.size(), 2u);
  for (int64_t write : writes) {
    SCOPED_TRACE(write);
    Fresh(true);
    faults_.Arm({FaultKind::kFail, write, ENOSPC});
    const testing::Raised raised = testing::RaisedBy([&] { driver_.Append("c", {"4", "n4"}); });
    faults_.Disarm();
    EXPECT_EQ(raised.code, ErrNumber(Err::kPageWrite));
    EXPECT_NE(raised.message.find("The disk is full"), std::string::npos) << raised.message;
    EXPECT_EQ(StoredState(path_), static_cast<uint8_t>(TSDBDatabaseState::kClean));
    driver_.Cancel("c", true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|n1", "2|n2", "3|n3"}));
    EXPECT_EQ(driver_.Append("c", {"5", "n5"}), 0);
    driver_.Disconnect();
    Connect();
    EXPECT_FALSE(driver_.Session().NeedsRepair);
    driver_.Open("c", "T");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|n1", "2|n2", "3|n3", "5|n5"}));
  }
}

// A commit asked to flush syncs once after its last write: a durable commit's own three syncs
// (state 1; its pages; the clean header) are all it makes, the last one after the clean
// header, so a power cut once Commit returned keeps the row; without durable commits the
// flush is the one sync, after every write of the commit.
TEST_F(CommitFailureTest, ACommitSyncsOnceAfterItsLastWrite) {
  struct Case {
    bool durable, flush;
    int syncs;
  };
  for (const Case& c : {Case{true, true, 3}, Case{true, false, 3}, Case{false, true, 1},
                        Case{false, false, 0}}) {
    SCOPED_TRACE(std::string(c.durable ? "durable" : "not durable") +
                 (c.flush ? ", flushed" : ""));
    Fresh(c.durable);
    driver_.Session().StartTransaction();
    ASSERT_EQ(driver_.Append("c", {"4", "n4"}), 0);
    faults_.Arm({FaultKind::kCount});
    driver_.Session().Commit(c.flush);
    faults_.Disarm();
    const auto& ops = faults_.Ops();
    int syncs = 0;
    size_t last_sync = 0, clean_header = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].kind == FaultFileSystem::OpKind::kSync) {
        ++syncs;
        last_sync = i;
      } else if (ops[i].kind == FaultFileSystem::OpKind::kWrite && ops[i].offset == 0 &&
                 ops[i].bytes.size() == database_file::kHeaderSize &&
                 ops[i].bytes[header_offset::kState] ==
                     static_cast<uint8_t>(TSDBDatabaseState::kClean)) {
        clean_header = i;
      }
    }
    EXPECT_EQ(syncs, c.syncs);
    ASSERT_GT(clean_header, 0u);
    if (c.syncs > 0) {
      EXPECT_GT(last_sync, clean_header);
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|n1", "2|n2", "3|n3", "4|n4"}));
  }
}

// The first page of a new file makes it grow; a full disk refuses that.
TEST(FileGrowthTest, AFullDiskWhileTheFileGrowsSaysSo) {
  platform::ScratchFolder folder;
  const std::string path = folder / "grow.sdb";
  FaultFileSystem faults;
  int64_t growth = 0;
  for (const bool fail : {false, true}) {
    std::filesystem::remove(path);
    TSDBDiskPageManager manager(faults);
    manager.CreateDatabaseFile(path, {}, 4, 512);
    if (!fail) {
      faults.Arm({FaultKind::kCount});
      TSDBPageGuard::Add(manager, 1, ptTableRecord);
      faults.Disarm();
      for (size_t i = 0; i < faults.Ops().size() && growth == 0; ++i)
        if (faults.Ops()[i].kind == FaultFileSystem::OpKind::kSize)
          growth = static_cast<int64_t>(i) + 1;
      ASSERT_GT(growth, 0);
      continue;
    }
    faults.Arm({FaultKind::kFail, growth, ENOSPC});
    const testing::Raised raised =
        testing::RaisedBy([&] { TSDBPageGuard::Add(manager, 1, ptTableRecord); });
    faults.Disarm();
    EXPECT_EQ(raised.code, ErrNumber(Err::kCannotSetFileSize));
    EXPECT_EQ(raised.message.rfind("Cannot Extend File '" + path + "' to ", 0), 0u)
        << raised.message;
    EXPECT_NE(raised.message.find(std::strerror(ENOSPC)), std::string::npos);
  }
}

// Temporary files come from the engine's file system: a full disk when one is made, or when it
// is written, is the engine's error at the spill, and what stayed in memory is still there.
TEST(TemporaryFileFaultTest, AFullDiskUnderATemporaryFileIsAnEngineError) {
  struct Case {
    bool at_creation;
    Err page_code;    // a temporary page manager committing a page to its file
    Err stream_code;  // a temporary stream moving its content to a file
  };
  for (const Case& c : {Case{true, Err::kCreateFile, Err::kCreateFile},
                        Case{false, Err::kTempPageWrite, Err::kLoadFromStreamWrite}}) {
    SCOPED_TRACE(c.at_creation ? "creation fails" : "writes fail");
    FaultFileSystem files;
    files.SetTemporaryFault(ENOSPC, c.at_creation);
    platform::TScopedEngineFileSystem engine_files(files);

    TSDBTemporaryPageManager pages(/*in_memory_only=*/false);
    pages.SetMemoryLimit(0);  // every page lives in the file
    EXPECT_EQ(CodeOf([&] {
                TSDBPageGuard::Add(pages, 1, ptTableRecord);
                pages.ApplyChanges(1);
              }),
              ErrNumber(c.page_code));

    TSDBTemporaryStream stream;
    stream.SetMemoryLimit(4);
    const char head[] = "abc";
    ASSERT_EQ(stream.Write(head, 3), 3);
    EXPECT_EQ(CodeOf([&] { stream.Write("defg", 4); }), ErrNumber(c.stream_code));
    char back[3] = {};
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(back, 3), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
  }
}

// A database of one table whose last record page the file holds only in part.
class CutRecordPageTest : public sql_test::SqlFixture {
 protected:
  static constexpr int kRows = 300;

  void SetUp() override {
    SqlFixture::SetUp();
    database_ = &UseDiskDatabase(path_);
    database_->CreateDatabase();
    database_->Open();
    Exec("create table sales (ID integer, NAME varchar(40), QTY integer, primary key (ID))");
    for (int id = 1; id <= kRows; ++id)
      Exec("insert into sales values (" + std::to_string(id) + ", 'name of row " +
           std::to_string(id) + "', " + std::to_string(id % 7) + ")");
    processor_.reset();
    database_->Close();
  }
  void Exec(const std::string& sql) {
    TSDBSQLProcessor& processor = Processor(sql);
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
  }
  // Cuts the file in the middle of its last record page; that page's number.
  int32_t CutLastRecordPage() {
    const RawImage image(FaultFileSystem::ReadWhole(path_));
    int32_t last = -1;
    for (int32_t page_no = 0; image.HasPage(page_no); ++page_no)
      if (image.PageType(page_no) == ptTableRecord) last = page_no;
    if (last < 0) return last;
    std::filesystem::resize_file(path_, static_cast<uintmax_t>(image.PageOffset(last) +
                                                               image.PageSize() / 2));
    return last;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  TSDBDatabase* database_ = nullptr;
};

TEST_F(CutRecordPageTest, EveryReadOfTheTableFailsWithAnEngineError) {
  ASSERT_GT(CutLastRecordPage(), 2);
  database_->Open();
  const std::vector<std::string> reads{
      "select * from sales",
      "select ID, NAME from sales order by ID",
      "select count(*) from sales where QTY >= 0",
      "select NAME from sales where ID = " + std::to_string(kRows),
      "select QTY, count(*) from sales group by QTY",
      "select count(*) from sales where ID = " + std::to_string(kRows),
  };
  // Twice over: a second read finds the damaged page where the first left it.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& sql : reads) {
      SCOPED_TRACE(sql);
      std::string answer;
      bool refused = false;
      try {
        answer = Text(sql);
      } catch (const ESDBException&) {
        refused = true;
      }
      EXPECT_TRUE(refused) << "answered: " << answer.substr(0, 200);
    }
  }
  processor_.reset();
  database_->Close();
}

// --- The state byte ---

class StateByteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSDBDiskPageManager manager;
    manager.CreateDatabaseFile(path_, {}, 4, 512);
    TSDBPageGuard page = TSDBPageGuard::Add(manager, 1, ptTableRecord);
    testing::FillPage(page.get(), 0);
    page_no_ = page->PageNo;
    page.Reset();
    manager.ApplyChanges(1);
  }
  static void Open(TSDBDiskPageManager& manager, const std::string& path, bool& repair) {
    bool multi_user = true, read_only = false;
    manager.OpenDatabaseFile(path, {}, multi_user, false, repair, read_only);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "state.sdb";
  int32_t page_no_ = -1;
};

TEST_F(StateByteTest, AnyStateButCleanNeedsRepairAtOpenAndStopsEveryChange) {
  for (int state : {0, 1, 2, 3, 128, 255}) {
    SCOPED_TRACE(state);
    SetStoredState(path_, static_cast<uint8_t>(state));
    const bool clean = state == static_cast<int>(TSDBDatabaseState::kClean);
    TSDBDiskPageManager manager;
    bool repair = false;
    Open(manager, path_, repair);
    EXPECT_EQ(repair, !clean);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, 1, page_no_, ptTableRecord);
      testing::FillPage(page.get(), 1);
    }
    const int32_t refused = clean ? 0 : ErrNumber(Err::kDatabaseNeedsRepair);
    EXPECT_EQ(CodeOf([&] { manager.ApplyChanges(1); }), refused);
    manager.CancelChanges(1);
    EXPECT_EQ(CodeOf([&] { TSDBPageGuard::Add(manager, 1, ptTableRecord); }), refused);
    manager.CancelChanges(1);
    // Nothing rewrote the byte: the file says what it said.
    EXPECT_EQ(StoredState(path_), state);
  }
}

}  // namespace
}  // namespace sdb
