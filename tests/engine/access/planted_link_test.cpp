// Labels: dbfile restructure
// The data folder is writable by every user of the database file, so any of them can put a
// symbolic link in the place of a file the engine writes beside it: the rollback journal, the
// copy a compaction or a repair makes, that copy's journal.  Whether the link dangles or leads
// to a file of another owner, nothing is written through it: the save, compaction or repair
// refuses with its error, the link and what it leads to stay as they were (bytes, mode, owner,
// or still missing), and the database file stays a plain file with its rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dataset_test_util.h"
#include "disk_test_engine.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/file.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/rollback_journal.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;
using testing::RaisedBy;

constexpr uid_t kOtherUser = 65534;
constexpr char kPrecious[] = "another user's file: not to be touched";

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What lstat tells of a name: what kind of entry, and the mode and owner of a file.
struct Entry {
  bool exists = false;
  bool link = false;
  mode_t mode = 0;
  uid_t owner = 0;
};
Entry Look(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISLNK(st.st_mode) != 0, static_cast<mode_t>(st.st_mode & 07777), st.st_uid};
}

class PlantedLinkTest : public DataSetFixture {
 protected:
  enum class Work { kSave, kCompact, kRepair };

  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(0.0001);
    db_ = &window_.Create<TSDBDatabase>();
    db_->SetDatabaseName("club");
    db_->SetDatabaseFileName(path_);
    db_->MultiUser = true;
    db_->CreateDatabase();
    db_->Open();
    TSDBTable& t = Table();
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.CreateTable();
    t.Open();
    for (int i = 1; i <= 5; ++i) t.AppendRecord({i});
    t.Close();
    db_->Close();
    // Another user's private file, where a link may lead.
    std::ofstream(target_, std::ios::binary) << kPrecious;
    ASSERT_EQ(::chmod(target_.c_str(), 0600), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(::chown(target_.c_str(), kOtherUser, kOtherUser), 0);
    }
  }
  void TearDown() override {
    window_.FreeComponents();
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  TSDBTable& Table() {
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName("club");
    t.SetTableName("A");
    return t;
  }
  std::string Rows() {
    TSDBTable& t = Table();
    t.Open();
    std::string rows;
    for (t.First(); !t.Eof(); t.Next()) rows += t.FieldByName("ID").AsString() + " ";
    t.Close();
    window_.FreeComponent(t);
    return rows;
  }
  // The engine's error of `work` on the file, 0 when it raised none.
  int32_t Run(Work work) {
    std::string log;
    const testing::Raised raised = RaisedBy([&] {
      switch (work) {
        case Work::kSave: {
          TSDBTable& t = Table();
          t.Open();
          t.AppendRecord({6});
          break;
        }
        case Work::kCompact:
          db_->CompactDatabase();
          break;
        case Work::kRepair:
          db_->RepairDatabase(log);
          break;
      }
    });
    db_->Close();
    return raised.code;
  }

  platform::ScratchFolder folder_;
  platform::ScratchFolder elsewhere_;
  std::string path_ = folder_ / "data.sdb";
  std::string target_ = elsewhere_ / "private";
  std::string missing_ = elsewhere_ / "missing";
  TSDBDatabase* db_ = nullptr;
};

TEST_F(PlantedLinkTest, NothingIsWrittenThroughALinkBesideTheFile) {
  struct Case {
    const char* name;  // the link's name after the file's
    Work work;
    Err refused;
  };
  const Case cases[] = {
      {"-journal", Work::kSave, Err::kJournalIsLink},
      {".tmp", Work::kCompact, Err::kCopyFileIsLink},
      {".tmp", Work::kRepair, Err::kCopyFileIsLink},
      {".tmp-journal", Work::kCompact, Err::kCopyFileIsLink},
  };
  const Entry target_before = Look(target_);
  for (const Case& c : cases) {
    for (bool dangling : {true, false}) {
      const std::string link = path_ + c.name;
      const std::string leads_to = dangling ? missing_ : target_;
      SCOPED_TRACE(std::string(c.name) + (dangling ? " dangling" : " to another user's file") +
                   " work " + std::to_string(static_cast<int>(c.work)));
      (void)platform::DeleteFile(link);
      ASSERT_EQ(::symlink(leads_to.c_str(), link.c_str()), 0);

      EXPECT_EQ(Run(c.work), ErrNumber(c.refused));

      EXPECT_TRUE(Look(link).link);
      EXPECT_FALSE(Look(missing_).exists);
      EXPECT_TRUE(Bytes(target_) == kPrecious) << "written through the link";
      const Entry target = Look(target_);
      EXPECT_EQ(target.mode, target_before.mode);
      EXPECT_EQ(target.owner, target_before.owner);
      const Entry file = Look(path_);
      EXPECT_TRUE(file.exists && !file.link);
      // Once the link is gone the work is done as ever, and the rows are all there.
      ASSERT_TRUE(platform::DeleteFile(link));
      EXPECT_EQ(Rows(), "1 2 3 4 5 ");
      db_->Close();
    }
  }
  EXPECT_EQ(Run(Work::kSave), 0);
  EXPECT_EQ(Rows(), "1 2 3 4 5 6 ");
}

// A copy that a compaction cut short left behind, owned by another user by now: the next
// compaction makes its copy anew instead of writing into that file, so the database file it
// puts in place is this user's, with the rows.
TEST_F(PlantedLinkTest, ACopyLeftBehindIsMadeAnewNotReused) {
  const std::string copy = path_ + ".tmp";
  std::ofstream(copy, std::ios::binary) << "left behind";
  ASSERT_EQ(::chmod(copy.c_str(), 0666), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(::chown(copy.c_str(), kOtherUser, kOtherUser), 0);
  }
  for (Work work : {Work::kCompact, Work::kRepair}) {
    EXPECT_EQ(Run(work), 0);
    const Entry file = Look(path_);
    EXPECT_TRUE(file.exists && !file.link);
    EXPECT_EQ(file.owner, geteuid());
    EXPECT_FALSE(Look(copy).exists);
    EXPECT_EQ(Rows(), "1 2 3 4 5 ");
    db_->Close();
    std::ofstream(copy, std::ios::binary) << "left behind";
  }
}

// A club may keep its database file behind a link on purpose: the file is opened and saved
// through the name it was given, but a compaction or a repair, which would put its copy in the
// link's place and leave the data where the link leads behind, refuses.
TEST_F(PlantedLinkTest, ADatabaseFileBehindALinkIsUsedButNotReplaced) {
  const std::string real = elsewhere_ / "real.sdb";
  ASSERT_EQ(::rename(path_.c_str(), real.c_str()), 0);
  (void)platform::DeleteFile(TSDBRollbackJournal::PathFor(path_));
  ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
  EXPECT_EQ(Run(Work::kSave), 0);
  const std::string bytes = Bytes(real);
  for (Work work : {Work::kCompact, Work::kRepair}) {
    EXPECT_EQ(Run(work), ErrNumber(Err::kCopyFileIsLink));
    EXPECT_TRUE(Look(path_).link);
    EXPECT_TRUE(Bytes(real) == bytes) << "the file behind the link changed";
    EXPECT_FALSE(Look(path_ + ".tmp").exists);
  }
  EXPECT_EQ(Rows(), "1 2 3 4 5 6 ");
}

}  // namespace
}  // namespace sdb
