// Labels: dbfile
// TSDBDatabaseFile: open states, byte locks between handles, flushes, the signature search and
// the read-only test, over the POSIX file system and a faulting one.
#include "engine/storage/disk/database_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/file.h"
#include "engine/storage/disk/database_header.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::RaisedBy;

class DatabaseFileTest : public ::testing::Test {
 protected:
  std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ / name;
    auto file = platform::File::Create(path, false, nullptr);
    EXPECT_NE(file, nullptr);
    if (file && !bytes.empty()) file->WriteAt(0, bytes.data(), bytes.size());
    return path;
  }

  platform::ScratchFolder folder_;
  platform::FileSystem& posix_ = platform::DefaultFileSystem();
};

TEST_F(DatabaseFileTest, ClosedAndOpenedFilesRefuseByOperationName) {
  TSDBDatabaseFile file(posix_);
  const auto closed = RaisedBy([&] { file.GetSize(); });
  EXPECT_EQ(closed.code, ErrNumber(Err::kFileClosed));
  EXPECT_NE(closed.message.find("(GetSize) on a closed file"), std::string::npos);
  EXPECT_EQ(CodeOf([&] { file.CloseFile(); }), ErrNumber(Err::kFileClosed));
  EXPECT_EQ(CodeOf([&] { file.LockByte(1, 5); }), ErrNumber(Err::kFileClosed));
  EXPECT_EQ(CodeOf([&] { file.CreateFile(""); }), ErrNumber(Err::kBlankFileName));
  EXPECT_EQ(CodeOf([&] { file.OpenFile(folder_ / "missing", TSDBFileAccess::kReadWrite,
                                       TSDBFileShare::kReadWrite); }),
            ErrNumber(Err::kCannotOpenFile));
  EXPECT_EQ(CodeOf([&] { file.OpenFile(folder_ / "x", static_cast<TSDBFileAccess>(2),
                                       TSDBFileShare::kReadWrite); }),
            ErrNumber(Err::kUnknownAccessMode));
  EXPECT_EQ(CodeOf([&] { file.OpenFile(folder_ / "x", TSDBFileAccess::kReadOnly,
                                       static_cast<TSDBFileShare>(3)); }),
            ErrNumber(Err::kUnknownShareMode));

  file.CreateFile(folder_ / "db");
  const auto opened = RaisedBy([&] { file.CreateFile(folder_ / "db2"); });
  EXPECT_EQ(opened.code, ErrNumber(Err::kFileOpened));
  EXPECT_NE(opened.message.find("(CreateFile) on a opened file"), std::string::npos);
  EXPECT_EQ(file.GetSize(), 0);
  file.CloseFile();
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DatabaseFileTest, CreateLeavesAFileInUseAlone) {
  const std::string path = MakeFile("db", {1, 2, 3});
  TSDBDatabaseFile user(posix_);
  user.OpenFile(path, TSDBFileAccess::kReadOnly, TSDBFileShare::kReadWrite);
  TSDBDatabaseFile creator(posix_);
  const auto raised = RaisedBy([&] { creator.CreateFile(path); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kCannotCreateFile));
  EXPECT_NE(raised.message.find("sharing violation"), std::string::npos);
  EXPECT_EQ(user.GetSize(), 3);
  user.CloseFile();
  creator.CreateFile(path);
  EXPECT_EQ(creator.GetSize(), 0);
}

TEST_F(DatabaseFileTest, ExclusiveOpenKeepsOthersOut) {
  const std::string path = MakeFile("db", {1});
  TSDBDatabaseFile first(posix_);
  first.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kNone);
  TSDBDatabaseFile second(posix_);
  EXPECT_EQ(CodeOf([&] {
              second.OpenFile(path, TSDBFileAccess::kReadOnly, TSDBFileShare::kReadWrite);
            }),
            ErrNumber(Err::kCannotOpenFile));
}

TEST_F(DatabaseFileTest, ByteLocksBetweenHandles) {
  const std::string path = MakeFile("db", {});
  TSDBDatabaseFile a(posix_);
  TSDBDatabaseFile b(posix_);
  a.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
  b.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);

  EXPECT_TRUE(a.LockByte(1, 360));
  EXPECT_FALSE(a.LockByte(1, 360));  // not re-entrant
  EXPECT_FALSE(b.LockByte(1, 360));
  EXPECT_FALSE(b.UnlockByte(1, 360));  // not b's
  // Asking leaves the holder's lock as it was, from either side.
  EXPECT_TRUE(a.IsByteLocked(360));
  EXPECT_TRUE(b.IsByteLocked(360));
  EXPECT_TRUE(b.IsRegionLocked(10, 355));
  EXPECT_FALSE(b.IsRegionLocked(4, 356));
  EXPECT_FALSE(b.LockByte(1, 360));
  EXPECT_TRUE(a.UnlockByte(1, 360));
  EXPECT_FALSE(a.UnlockByte(1, 360));
  EXPECT_TRUE(b.LockByte(1, 360));
  // Locks far past the end of the file and their release with the handle.
  EXPECT_TRUE(a.LockByte(1, int64_t{1} << 40));
  a.CloseFile();
  EXPECT_TRUE(b.LockByte(1, int64_t{1} << 40));
}

TEST_F(DatabaseFileTest, FileSystemWithoutLocksIsRefused) {
  testing::FaultFileSystem faulty;
  faulty.SetLocksUnsupported(true);
  const std::string path = MakeFile("db", {1});
  TSDBDatabaseFile file(faulty);
  const auto open = RaisedBy([&] {
    file.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
  });
  EXPECT_EQ(open.code, ErrNumber(Err::kCannotOpenFile));
  EXPECT_NE(open.message.find("no byte-range locks"), std::string::npos);
  EXPECT_EQ(CodeOf([&] { file.CreateFile(folder_ / "new"); }), ErrNumber(Err::kCannotCreateFile));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DatabaseFileTest, TransfersAndTheirErrors) {
  testing::FaultFileSystem faulty;
  const std::string path = MakeFile("db", {});
  TSDBDatabaseFile file(faulty);
  file.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
  file.WriteBuffer("abcdef", Err::kPageWrite, 10, 6);
  EXPECT_EQ(file.GetSize(), 16);
  EXPECT_EQ(file.GetPosition(), 16);

  // A read past the end succeeds with the missing part zero.
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  int32_t read = -1;
  EXPECT_TRUE(file.ReadBuffer(buffer, 12, 8, &read));
  EXPECT_EQ(read, 4);
  EXPECT_EQ(std::string(buffer, 8), std::string("cdef\0\0\0\0", 8));

  faulty.Arm({testing::FaultKind::kFail, 1, ENOSPC});
  const auto write = RaisedBy([&] { file.WriteBuffer("zz", Err::kPageWrite, 0, 2); });
  EXPECT_EQ(write.code, ErrNumber(Err::kPageWrite));
  EXPECT_NE(write.message.find("Cannot Write to file:"), std::string::npos);
  EXPECT_NE(write.message.find(std::strerror(ENOSPC)), std::string::npos);
  faulty.Arm({testing::FaultKind::kFail, 1, EIO});
  EXPECT_EQ(CodeOf([&] { file.FlushFileBuffers(); }), ErrNumber(Err::kCannotFlushFile));
  // A failed size change says whether the file was to grow (a full disk) or to shrink.
  for (const auto& [size, text] : {std::pair<int64_t, std::string>{100, "Cannot Extend File '"},
                                   {4, "Cannot Truncate File '"}}) {
    faulty.Arm({testing::FaultKind::kFail, 1, size > 16 ? ENOSPC : EIO});
    const auto resize = RaisedBy([&] { file.SetSize(size); });
    EXPECT_EQ(resize.code, ErrNumber(Err::kCannotSetFileSize));
    EXPECT_EQ(resize.message.rfind(text + path + "' to " + std::to_string(size) + " bytes.", 0),
              0u)
        << resize.message;
    EXPECT_NE(resize.message.find(std::strerror(size > 16 ? ENOSPC : EIO)), std::string::npos);
  }
  EXPECT_EQ(file.GetSize(), 16);
  faulty.Disarm();

  EXPECT_EQ(CodeOf([&] { file.WriteBuffer("zz", Err::kNone, -1, 2); }),
            ErrNumber(Err::kCannotSetFilePosition));
  EXPECT_EQ(CodeOf([&] { file.WriteBuffer("zz", Err::kPageWrite, -1, 2); }),
            ErrNumber(Err::kPageWrite));
  EXPECT_EQ(CodeOf([&] { file.SetPosition(-5); }), ErrNumber(Err::kCannotSetFilePosition));
  const auto read_error =
      RaisedBy([&] { file.ReadBufferOrRaise(buffer, Err::kHeaderRead, -3, 2); });
  EXPECT_EQ(read_error.code, ErrNumber(Err::kHeaderRead));
  EXPECT_NE(read_error.message.find("Cannot Read from file:"), std::string::npos);
}

// Bytes never loaded through the view are copied from it only where the caller lets them be
// loaded (load_new); otherwise ReadMapped answers false and the caller reads.  Once loaded, they
// are copied, and a copy answers what another handle wrote since.  A second file on the same
// file shares the process's view and what it loaded.
TEST_F(DatabaseFileTest, MappedReadsLoadNewBytesOnlyWhenAllowed) {
  const int32_t page = 4096;
  std::vector<uint8_t> bytes(8 * page);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::string path = MakeFile("mapped", bytes);
  TSDBDatabaseFile file(posix_);
  file.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
  const struct {
    int64_t position;
    int32_t count;
    bool load_new;
    bool copied;  // answered through the view
  } steps[] = {
      {380, page, false, false},       {380, page, true, true},
      {380, page, false, true},        {380 + page, page, false, false},  // the page after: new
      {1000, 100, false, true},        {0, 16, false, true},
      {5 * page, page, false, false},  {5 * page, page, true, true},
      {5 * page + 8, 16, false, true}, {380 + page, page, true, true},
      {380 + page, page, false, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message()
                 << step.position << "+" << step.count << " load " << step.load_new);
    std::vector<uint8_t> got(static_cast<size_t>(step.count), 0);
    EXPECT_EQ(file.ReadMapped(got.data(), step.position, step.count, 0, step.load_new),
              step.copied);
    if (!step.copied) ASSERT_TRUE(file.ReadBuffer(got.data(), step.position, step.count));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + step.position));
    EXPECT_EQ(file.GetPosition(), step.position + step.count);
  }
  // Another handle changes loaded bytes: the copy answers them.
  {
    auto other = platform::File::Open(path, platform::OpenAccess::kReadWrite,
                                      platform::ShareMode::kShared, nullptr);
    ASSERT_NE(other, nullptr);
    const uint8_t changed[4] = {9, 8, 7, 6};
    ASSERT_EQ(other->WriteAt(400, changed, sizeof changed), sizeof changed);
    std::copy(changed, changed + 4, bytes.begin() + 400);
  }
  std::vector<uint8_t> again(page);
  ASSERT_TRUE(file.ReadMapped(again.data(), 380, page, 0, false));
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin() + 380));
  // A second file on it maps through the same kept view: what the first loaded is copied.
  TSDBDatabaseFile second(posix_);
  second.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
  EXPECT_TRUE(second.ReadMapped(again.data(), 380, page, 0, false));
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin() + 380));
  EXPECT_FALSE(second.ReadMapped(again.data(), 3 * page, page, 0, false));
  second.CloseFile();
  file.CloseFile();
}

// A flush with nothing written through the file since its last flush that succeeded has
// nothing to make durable and asks the device for nothing; every write, size change, failed
// flush or reopen in between makes the next flush sync again.
TEST_F(DatabaseFileTest, FlushSyncsOnlyWhatWasWrittenSinceTheLastFlush) {
  testing::FaultFileSystem faulty;
  const std::string path = MakeFile("db", {});
  TSDBDatabaseFile file(faulty);
  auto open = [&] { file.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite); };
  open();
  auto syncs_of = [&](const std::function<void()>& step) {
    faulty.Arm({testing::FaultKind::kCount});
    step();
    faulty.Disarm();
    int syncs = 0;
    for (const auto& op : faulty.Ops()) syncs += op.kind == testing::FaultFileSystem::OpKind::kSync;
    return syncs;
  };
  auto flush = [&] { file.FlushFileBuffers(); };
  struct Step {
    const char* name;
    std::function<void()> before;
    int syncs;  // of the flush after `before`
  };
  const std::vector<Step> steps = {
      {"first flush after the open", [] {}, 1},
      {"nothing written since", [] {}, 0},
      {"a write", [&] { file.WriteBuffer("abcdef", Err::kPageWrite, 10, 6); }, 1},
      {"a read only", [&] {
         char buffer[4];
         file.ReadBufferOrRaise(buffer, Err::kHeaderRead, 10, 4);
       }, 0},
      {"a size change", [&] { file.SetSize(32); }, 1},
      {"a flush that failed",
       [&] {
         file.WriteBuffer("zz", Err::kPageWrite, 0, 2);
         faulty.Arm({testing::FaultKind::kFail, 1, EIO});
         EXPECT_EQ(CodeOf(flush), ErrNumber(Err::kCannotFlushFile));
         faulty.Disarm();
       },
       1},
      {"closed and opened again", [&] {
         file.CloseFile();
         open();
       }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    EXPECT_EQ(syncs_of(flush), step.syncs);
  }
}

// Database images: the signature followed by the size word 76.
std::vector<uint8_t> Signature(uint16_t size_word = 76) {
  std::vector<uint8_t> bytes(database_file::kSignature.begin(), database_file::kSignature.end());
  bytes.push_back(static_cast<uint8_t>(size_word));
  bytes.push_back(static_cast<uint8_t>(size_word >> 8));
  return bytes;
}

TEST_F(DatabaseFileTest, FindDatabaseStart) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> pieces;  // offset, bytes
    int64_t file_size;
    bool found;
    int64_t start;
  };
  const Case cases[] = {
      {"at zero", {{0, Signature()}}, 500, true, 0},
      {"behind other data", {{20000, Signature()}}, 20500, true, 20000},
      {"across the first window's end", {{9990, Signature()}}, 12000, true, 9990},
      {"first window ends inside the size word", {{9983, Signature()}}, 12000, true, 9983},
      {"at a window start", {{3 * 9984, Signature()}}, 40000, true, 3 * 9984},
      {"the size word decides", {{0, Signature(77)}, {700, Signature()}}, 1000, true, 700},
      {"size word after the end", {{0, std::vector<uint8_t>(30, 0)}, {984, Signature()}}, 1000,
       false, 0},
      {"none", {{0, std::vector<uint8_t>(100, 'x')}}, 30000, false, 0},
      {"empty file", {}, 0, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(static_cast<size_t>(c.file_size), 0x11);
    for (const auto& [offset, piece] : c.pieces)
      for (size_t i = 0; i < piece.size() && offset + i < bytes.size(); ++i)
        bytes[offset + i] = piece[i];
    const std::string path = MakeFile("db", bytes);
    TSDBDatabaseFile file(posix_);
    file.OpenFile(path, TSDBFileAccess::kReadOnly, TSDBFileShare::kReadWrite);
    file.SetPosition(7);
    int64_t start = -1;
    EXPECT_EQ(file.FindDatabaseStart(start), c.found) << c.name;
    EXPECT_EQ(start, c.start) << c.name;
    EXPECT_EQ(file.GetPosition(), 7) << c.name;
  }
}

TEST_F(DatabaseFileTest, ReadOnlyWhenOthersHoldTheFile) {
  const std::string path = MakeFile("db", {1, 2});
  TSDBDatabaseFile probe(posix_);
  bool multi_user = true;
  EXPECT_FALSE(probe.IsFileReadOnly(path, multi_user));
  multi_user = false;
  EXPECT_FALSE(probe.IsFileReadOnly(path, multi_user));

  {
    // Another shared user: a single-user open becomes read only, a multi-user one does not.
    TSDBDatabaseFile other(posix_);
    other.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
    multi_user = true;
    EXPECT_FALSE(probe.IsFileReadOnly(path, multi_user));
    EXPECT_TRUE(multi_user);
    multi_user = false;
    EXPECT_TRUE(probe.IsFileReadOnly(path, multi_user));
  }
  {
    // An exclusive user refuses the trial open in either mode.
    TSDBDatabaseFile other(posix_);
    other.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kNone);
    multi_user = true;
    EXPECT_TRUE(probe.IsFileReadOnly(path, multi_user));
    EXPECT_TRUE(multi_user);  // cleared only for a write-protected file
  }
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// The search hands over the header it read along with a signature at offset 0, and only then:
// an embedded database's header, or a file too short for a whole header, is read afresh.
TEST_F(DatabaseFileTest, TheStartSearchHandsOverTheHeaderItRead) {
  struct Case {
    const char* name;
    int64_t at;
    int64_t file_size;
    bool header_read;
  } cases[] = {
      {"at zero", 0, 500, true},
      {"behind other data", 20000, 20500, false},
      {"at zero, shorter than a header", 0, 50, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(static_cast<size_t>(c.file_size));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> signature = Signature();
    std::copy(signature.begin(), signature.end(), bytes.begin() + c.at);
    const std::string path = MakeFile("db", bytes);
    TSDBDatabaseFile file(posix_);
    file.OpenFile(path, TSDBFileAccess::kReadOnly, TSDBFileShare::kReadWrite);
    int64_t start = -1;
    uint8_t header[database_file::kHeaderSize] = {};
    bool header_read = !c.header_read;
    EXPECT_TRUE(file.FindDatabaseStart(start, header, &header_read)) << c.name;
    EXPECT_EQ(start, c.at) << c.name;
    EXPECT_EQ(header_read, c.header_read) << c.name;
    if (c.header_read)
      EXPECT_TRUE(std::equal(header, header + database_file::kHeaderSize, bytes.begin())) << c.name;
  }
}

// The read-only check of a multi-user open that keeps its trial open: the file it leaves open
// is what OpenFile(kReadWrite, kReadWrite) would give, holding the file against exclusive
// openers; every other answer leaves it closed, as the check always did.
TEST_F(DatabaseFileTest, TheReadOnlyCheckKeepsOnlyAMultiUserReadWriteOpen) {
  const std::string path = MakeFile("db", {1, 2, 3});
  struct Case {
    const char* name;
    bool multi_user;
    bool other_shared;  // another handle has the file open, shared
    bool locks;         // the file system has byte-range locks
    bool read_only;
    bool kept;
  } cases[] = {
      {"multi-user, alone", true, false, true, false, true},
      {"multi-user beside a shared user", true, true, true, false, true},
      {"single-user, alone", false, false, true, false, false},
      {"single-user beside a shared user", false, true, true, true, false},
      {"multi-user without locks", true, false, false, false, false},
  };
  for (const Case& c : cases) {
    testing::FaultFileSystem faulty;
    faulty.SetLocksUnsupported(!c.locks);
    platform::FileSystem& file_system = c.locks ? posix_ : faulty;
    TSDBDatabaseFile other(posix_);
    if (c.other_shared) other.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
    TSDBDatabaseFile file(file_system);
    bool multi_user = c.multi_user;
    EXPECT_EQ(file.IsFileReadOnly(path, multi_user, /*keep_open=*/true), c.read_only) << c.name;
    EXPECT_EQ(multi_user, c.multi_user) << c.name;
    ASSERT_EQ(file.IsOpen(), c.kept) << c.name;
    if (!c.kept) continue;
    EXPECT_EQ(file.FileName(), path) << c.name;
    EXPECT_EQ(file.Access(), TSDBFileAccess::kReadWrite) << c.name;
    EXPECT_EQ(file.Share(), TSDBFileShare::kReadWrite) << c.name;
    EXPECT_FALSE(file.IsReadOnly()) << c.name;
    uint8_t bytes[3] = {};
    file.ReadBuffer(bytes, 0, 3);
    EXPECT_EQ(bytes[2], 3) << c.name;
    // The kept open holds the file: no exclusive open while it lasts, one after it.
    TSDBDatabaseFile exclusive(posix_);
    EXPECT_EQ(
        CodeOf([&] { exclusive.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kNone); }),
        ErrNumber(Err::kCannotOpenFile))
        << c.name;
    file.CloseFile();
    if (c.other_shared) other.CloseFile();
    exclusive.OpenFile(path, TSDBFileAccess::kReadWrite, TSDBFileShare::kNone);
    EXPECT_TRUE(exclusive.IsOpen()) << c.name;
  }
}

}  // namespace
}  // namespace sdb
