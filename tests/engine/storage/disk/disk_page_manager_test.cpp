// Labels: dbfile
// TSDBDiskPageManager: creating and opening database files (crafted ones too), page I/O with
// encryption and write counters, locks of the fixed areas, object ids, a write-protected file
// opened by another user.
#include "engine/storage/disk/disk_page_manager.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/file.h"
#include "engine/platform/timing.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::FillPage;
using testing::HasPattern;
using testing::RaisedBy;
using testing::RawImage;

constexpr int32_t kSession = 7;

// Scales the engine's lock waits for one test.
class SleepScale {
 public:
  explicit SleepScale(double scale) : saved_(platform::SleepScale()) {
    platform::SetSleepScale(scale);
  }
  ~SleepScale() { platform::SetSleepScale(saved_); }

 private:
  double saved_;
};

struct OpenResult {
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = false;
};

class DiskPageManagerTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "data.sdb") { return folder_ / name; }

  // A new database with `pages` record pages of generation 0, committed, closed.
  void MakeDatabase(const std::string& path, int32_t pages, const TSDBPassword& password = {},
                    int32_t page_size = 4096, int32_t extent = 8) {
    TSDBDiskPageManager manager;
    manager.CreateDatabaseFile(path, password, extent, page_size);
    for (int32_t i = 0; i < pages; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      FillPage(page.get(), 0);
    }
    manager.ApplyChanges(kSession);
  }

  // A new database of `count` record pages, each filled with its own pattern, committed,
  // closed; their numbers.
  std::vector<int32_t> MakePages(const std::string& path, int count) {
    std::vector<int32_t> pages;
    TSDBDiskPageManager writer;
    writer.CreateDatabaseFile(path, {}, 8, 4096);
    for (int i = 0; i < count; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(writer, kSession, ptTableRecord);
      FillPage(page.get(), i);
      pages.push_back(page->PageNo);
    }
    writer.ApplyChanges(kSession);
    return pages;
  }

  OpenResult Open(TSDBDiskPageManager& manager, const std::string& path,
                  const TSDBPassword& password = {}, bool exclusive = false) {
    OpenResult r;
    manager.OpenDatabaseFile(path, password, r.multi_user, exclusive, r.needs_repair,
                             r.read_only);
    return r;
  }

  std::vector<uint8_t> Bytes(const std::string& path) {
    return testing::FaultFileSystem::ReadWhole(path);
  }
  void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    auto file = platform::File::Create(path, false, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->WriteAt(0, bytes.data(), bytes.size()), bytes.size());
  }

  platform::ScratchFolder folder_;
};

TEST_F(DiskPageManagerTest, NewFileLayout) {
  const std::string path = Path();
  {
    TSDBDiskPageManager manager;
    manager.CreateDatabaseFile(path, {}, 8, 4096);
    EXPECT_EQ(manager.PageSize, 4096);
    EXPECT_EQ(manager.PageDataSize, 4056);
  }
  const auto bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), 380u);
  RawImage image(bytes);
  const TSDBDatabaseHeader& h = image.Header();
  EXPECT_EQ(std::string(h.Signature, 16), "RIR0AZAZUZIZOVIR");
  EXPECT_EQ(h.HeaderSize, 76);
  EXPECT_EQ(h.Version, 4.81);
  EXPECT_EQ(h.PageSize, 4096);
  EXPECT_EQ(h.ExtentSize, 8);
  EXPECT_EQ(h.PageCount, 0);
  EXPECT_EQ(h.LastUsedPage, -1);
  EXPECT_EQ(h.ChangeCounter, 0);
  EXPECT_EQ(h.State, TSDBDatabaseState::kClean);
  EXPECT_EQ(h.Encrypted, TSDBEncryption::kPlain);
  EXPECT_EQ(LoadLE<uint16_t>(&bytes[76]), 280);  // password block size word
  for (int i = 78; i < 356; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(LoadLE<uint16_t>(&bytes[356]), 20);  // lock area size word
  EXPECT_EQ(LoadLE<uint32_t>(&bytes[376]), 0u);   // NextObjectID

  TSDBDiskPageManager manager;
  const OpenResult r = Open(manager, path);
  EXPECT_FALSE(r.needs_repair);
  EXPECT_FALSE(r.read_only);
  EXPECT_TRUE(manager.MultiUser);
  EXPECT_EQ(manager.PageZeroOffset(), 380);
  EXPECT_EQ(manager.GetPageCount(), 0);
}

TEST_F(DiskPageManagerTest, ExclusiveOpenIsSingleUserAndKeepsOthersOut) {
  const std::string path = Path();
  MakeDatabase(path, 1);
  TSDBDiskPageManager first;
  const OpenResult r = Open(first, path, {}, /*exclusive=*/true);
  EXPECT_TRUE(r.multi_user);  // the caller's flag stays
  EXPECT_FALSE(first.MultiUser);
  EXPECT_TRUE(first.Exclusive());
  TSDBDiskPageManager second;
  EXPECT_EQ(CodeOf([&] { Open(second, path); }), ErrNumber(Err::kCannotOpenFile));
  first.CloseDatabaseFile();
  // A single-user open of a file another process uses becomes read only.
  TSDBDiskPageManager shared;
  Open(shared, path);
  TSDBDiskPageManager single;
  OpenResult s;
  s.multi_user = false;
  single.OpenDatabaseFile(path, {}, s.multi_user, false, s.needs_repair, s.read_only);
  EXPECT_TRUE(s.read_only);
  EXPECT_TRUE(single.DatabaseFile().IsReadOnly());
  EXPECT_NE(CodeOf([&] { single.WriteHeader(); }), 0);
}

// The measure of what a run costs in page copies: every page read whole from the file
// counts, a page the cache still holds does not.
TEST_F(DiskPageManagerTest, WholePageReadsAreCountedOverTheProcess) {
  const std::string path = Path();
  const std::vector<int32_t> pages = MakePages(path, 3);
  TSDBDiskPageManager reader;
  Open(reader, path);
  const uint64_t before = TSDBPageManager::PagesReadInProcess();
  for (int32_t page_no : pages) TSDBPageGuard::Get(reader, kSession, page_no, ptTableRecord);
  EXPECT_EQ(TSDBPageManager::PagesReadInProcess() - before, pages.size());
  TSDBPageGuard::Get(reader, kSession, pages[0], ptTableRecord);
  EXPECT_EQ(TSDBPageManager::PagesReadInProcess() - before, pages.size());
  // Another connection's cache starts empty.
  TSDBDiskPageManager second;
  Open(second, path);
  TSDBPageGuard::Get(second, kSession, pages[1], ptTableRecord);
  EXPECT_EQ(TSDBPageManager::PagesReadInProcess() - before, pages.size() + 1);
}

// The clean cache keeps 64 MB of pages of the file's size, at most a sixteenth of the free
// memory: a table of a few thousand pages read again is not read from the file again.
TEST_F(DiskPageManagerTest, TheCleanCacheHoldsItsBytesOfPagesWithinTheFreeMemory) {
  const std::string wide = Path("wide.sdb");
  MakeDatabase(wide, 0, {}, 8192);
  {
    TSDBDiskPageManager manager;
    Open(manager, wide);
    const int64_t by_memory = MemoryManager().GetFreeMemorySize() / 65536;
    EXPECT_EQ(manager.GetMaxCleanPages(), std::min<int64_t>(by_memory, (int64_t{64} << 20) / 8192));
    // Little memory free: a sixteenth of it.
    struct Unlimit {
      ~Unlimit() { MemoryManager().SetMemoryLimit(0); }
    } unlimit;
    MemoryManager().SetMemoryLimit(MemoryManager().AllocatedSize() + (int64_t{32} << 20));
    manager.SetCleanCacheBytes(int64_t{64} << 20);
    EXPECT_EQ(manager.GetMaxCleanPages(), MemoryManager().GetFreeMemorySize() / 65536);
  }
  const std::string path = Path();
  const std::vector<int32_t> pages = MakePages(path, 3000);
  TSDBDiskPageManager reader;
  Open(reader, path);
  for (int pass = 0; pass < 2; ++pass) {
    const uint64_t before = TSDBPageManager::PagesReadInProcess();
    for (int32_t page_no : pages) TSDBPageGuard::Get(reader, kSession, page_no, ptTableRecord);
    EXPECT_EQ(TSDBPageManager::PagesReadInProcess() - before, pass == 0 ? pages.size() : 0u)
        << pass;
  }
}

// Pages read ahead are cached as their own reads would have cached them: fetched later, they
// read nothing more and hold their bytes.  A run is read together across small gaps; a page
// the session changed keeps its changed copy; pages past the file's end, a map page and the
// pages after either are left for their own fetch; an encrypted file reads nothing ahead.
TEST_F(DiskPageManagerTest, PagesReadAheadAreServedAsTheirOwnReadsWouldBe) {
  const std::string path = Path();
  const std::vector<int32_t> pages = MakePages(path, 40);
  const int32_t end = pages.back() + 1000;  // past the file and its last extent
  TSDBDiskPageManager reader;
  Open(reader, path);
  EXPECT_EQ(reader.ReadAheadPages(), 16);
  {
    TSDBPageGuard changed = TSDBPageGuard::Get(reader, kSession, pages[1], ptTableRecord);
    FillPage(changed.get(), 99);
    changed->IsDirty = true;
  }
  const std::vector<int32_t> ahead = {pages[0], pages[1], pages[2],  pages[4],
                                      pages[9], pages[20], end, end + 1};
  const uint64_t before = TSDBPageManager::PagesReadInProcess();
  reader.ReadAhead(kSession, ahead.data(), static_cast<int32_t>(ahead.size()));
  EXPECT_EQ(TSDBPageManager::PagesReadInProcess() - before, ahead.size() - 1);
  for (int32_t i : {0, 2, 4, 9, 20}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(reader.HoldsCopy(kSession + 1, pages[i]));
    TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession + 1, pages[i], ptTableRecord);
    EXPECT_TRUE(HasPattern(page.get(), i));
  }
  EXPECT_EQ(TSDBPageManager::PagesReadInProcess() - before, ahead.size() - 1);
  {
    TSDBPageGuard mine = TSDBPageGuard::Get(reader, kSession, pages[1], ptTableRecord);
    EXPECT_TRUE(HasPattern(mine.get(), 99));
  }
  EXPECT_FALSE(reader.HoldsCopy(kSession + 1, pages[1]));
  EXPECT_FALSE(reader.HoldsCopy(kSession, end));
  reader.CancelChanges(kSession);

  // The map pages 0 and 1 stop a run; so does a damaged order.
  const std::vector<int32_t> mapped = {pages[30], 0, pages[31]};
  reader.ReadAhead(kSession, mapped.data(), 3);
  EXPECT_TRUE(reader.HoldsCopy(kSession, pages[30]));
  EXPECT_FALSE(reader.HoldsCopy(kSession, pages[31]));
  const std::vector<int32_t> backwards = {pages[33], pages[32]};
  reader.ReadAhead(kSession, backwards.data(), 2);
  EXPECT_TRUE(reader.HoldsCopy(kSession, pages[33]));
  EXPECT_FALSE(reader.HoldsCopy(kSession, pages[32]));
  // A small cache reads ahead no further than its queue of new pages allows.
  reader.SetMaxCleanPages(300);
  EXPECT_EQ(reader.ReadAheadPages(), 3);
  reader.ReadAhead(kSession, pages.data() + 34, 6);
  EXPECT_TRUE(reader.HoldsCopy(kSession, pages[36]));
  EXPECT_FALSE(reader.HoldsCopy(kSession, pages[37]));

  const std::string secret = Path("secret.sdb");
  MakeDatabase(secret, 4, {"pw"});
  TSDBDiskPageManager locked;
  Open(locked, secret, {"pw"});
  const std::vector<int32_t> first = {2, 3, 4};
  locked.ReadAhead(kSession, first.data(), 3);
  EXPECT_FALSE(locked.HoldsCopy(kSession, 2));
}

// A page is loaded through the file's view only at its read after kReadsBeforeView reads of
// the file; before, a read (each answering the page's bytes).  Shown by a second file on the
// same file, which shares the process's view and asks it without loading anything.  Pages far
// apart are counted apart (two bits a page, in chunks); a reopened file counts afresh but
// copies what the view loaded.
TEST_F(DiskPageManagerTest, APageIsLoadedThroughTheViewOnlyAfterItsFirstReads) {
  const std::string path = Path();
  MakeDatabase(path, 40);
  TSDBDiskPageManager reader;
  Open(reader, path);
  reader.SetMaxCleanPages(0);  // every fetch reads
  TSDBDatabaseFile probe(platform::DefaultFileSystem());
  probe.OpenFile(path, TSDBFileAccess::kReadOnly, TSDBFileShare::kReadWrite);
  std::vector<uint8_t> bytes(4096);
  auto loaded = [&](int32_t page_no) {
    return probe.ReadMapped(bytes.data(), reader.GetPageOffset(page_no), 4096,
                            reader.PageZeroOffset(), /*load_new=*/false);
  };
  constexpr int32_t kLimit = TSDBDiskPageManager::kReadsBeforeView;
  // Pages 5, 6 and 7 share bytes of memory pages; 20 and 33 lie apart.
  for (int32_t page_no : {20, 5, 33}) {
    SCOPED_TRACE(page_no);
    for (int32_t read = 1; read <= kLimit + 2; ++read) {
      const uint64_t before = TSDBPageManager::PagesReadInProcess();
      TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession, page_no, ptTableRecord);
      EXPECT_TRUE(HasPattern(page.get(), 0));
      page.Release();
      ASSERT_EQ(TSDBPageManager::PagesReadInProcess() - before, 1u) << read;
      EXPECT_EQ(loaded(page_no), read > kLimit) << read;
    }
  }
  EXPECT_FALSE(loaded(6));
  EXPECT_FALSE(loaded(30));
  reader.CloseDatabaseFile();
  Open(reader, path);
  TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession, 30, ptTableRecord);
  EXPECT_TRUE(HasPattern(page.get(), 0));
  page.Release();
  EXPECT_FALSE(loaded(30));
  EXPECT_TRUE(loaded(20));
  probe.CloseFile();
}

TEST_F(DiskPageManagerTest, CreateRefusesBadArguments) {
  constexpr TSDBCryptoKind kRijndael = TSDBCryptoKind::kRijndael128;
  struct Case {
    int32_t page_size;
    int32_t extent;
    TSDBCryptoKind algorithm;
    Err code;
  } cases[] = {
      {255, 8, kRijndael, Err::kInvalidPageSize},
      {65536, 8, kRijndael, Err::kInvalidPageSize},
      {0, 8, kRijndael, Err::kInvalidPageSize},
      {4096, 0, kRijndael, Err::kInvalidExtentSize},
      {4096, 65536, kRijndael, Err::kInvalidExtentSize},
      {4096, 8, static_cast<TSDBCryptoKind>(8), Err::kUnknownCryptoAlgorithm},
  };
  for (const Case& c : cases) {
    TSDBDiskPageManager manager;
    EXPECT_EQ(CodeOf([&] {
                manager.CreateDatabaseFile(Path(), {"secret", c.algorithm}, c.extent, c.page_size);
              }),
              ErrNumber(c.code))
        << c.page_size << " " << c.extent;
    EXPECT_FALSE(manager.IsOpen());
  }
  TSDBDiskPageManager manager;
  manager.CreateDatabaseFile(Path(), {}, 1, 256);  // the smallest accepted
  EXPECT_EQ(CodeOf([&] { manager.CreateDatabaseFile(Path("b.sdb"), {}, 8, 4096); }),
            ErrNumber(Err::kDatabaseFileInUseCreate));
  bool mu = true, repair = false, ro = false;
  EXPECT_EQ(CodeOf([&] { manager.OpenDatabaseFile(Path(), {}, mu, false, repair, ro); }),
            ErrNumber(Err::kDatabaseFileInUse));
}

// A crafted copy of a small database: `prefix` bytes of other data before it, header fields
// changed by `edit`.
struct Craft {
  const char* name;
  int64_t prefix;
  void (*edit)(std::vector<uint8_t>& db);
  Err code;  // kNone: opens
  bool needs_repair;
};

TEST_F(DiskPageManagerTest, CraftedFilesOpen) {
  const std::string source = Path("source.sdb");
  MakeDatabase(source, 3);
  const auto original = Bytes(source);
  const Craft crafts[] = {
      {"plain", 0, [](std::vector<uint8_t>&) {}, Err::kNone, false},
      {"behind 20000 bytes", 20000, [](std::vector<uint8_t>&) {}, Err::kNone, false},
      {"across the window border", 9990, [](std::vector<uint8_t>&) {}, Err::kNone, false},
      {"being written", 0, [](std::vector<uint8_t>& db) { db[42] = 1; }, Err::kNone, true},
      {"version 2.5", 0,
       [](std::vector<uint8_t>& db) {
         const double v = 2.5;
         std::memcpy(&db[18], &v, 8);
       },
       Err::kNone, true},
      {"page size 100", 0, [](std::vector<uint8_t>& db) { StoreLE<uint16_t>(&db[26], 100); },
       Err::kInvalidDatabaseFormat, false},
      {"extent 0", 0, [](std::vector<uint8_t>& db) { StoreLE<uint16_t>(&db[28], 0); },
       Err::kInvalidDatabaseFormat, false},
      {"password block 300", 0, [](std::vector<uint8_t>& db) { StoreLE<uint16_t>(&db[76], 300); },
       Err::kInvalidDatabaseFormat, false},
      {"encrypted with algorithm 9", 0,
       [](std::vector<uint8_t>& db) {
         db[43] = 255;
         db[78] = 9;
       },
       Err::kInvalidDatabaseFormat, false},
  };
  for (const Craft& c : crafts) {
    std::vector<uint8_t> db = original;
    c.edit(db);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.prefix), 0x5A);
    bytes.insert(bytes.end(), db.begin(), db.end());
    const std::string path = Path("crafted.sdb");
    WriteBytes(path, bytes);
    TSDBDiskPageManager manager;
    OpenResult r;
    const auto raised = RaisedBy([&] { r = Open(manager, path); });
    EXPECT_EQ(raised.code, ErrNumber(c.code)) << c.name << ": " << raised.message;
    if (c.code != Err::kNone) {
      EXPECT_FALSE(manager.IsOpen()) << c.name;
      continue;
    }
    EXPECT_EQ(r.needs_repair, c.needs_repair) << c.name;
    EXPECT_EQ(manager.DatabaseStart(), c.prefix) << c.name;
    EXPECT_EQ(manager.PageZeroOffset(), c.prefix + 380) << c.name;
    TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, 3, ptTableRecord);
    EXPECT_TRUE(HasPattern(page.get(), 0)) << c.name;
  }
}

TEST_F(DiskPageManagerTest, MissingSignatureQuotesWhatWasFound) {
  std::vector<uint8_t> bytes(600, 0);
  std::memcpy(bytes.data(), "NOT A DATABASE!!", 16);
  const std::string path = Path();
  WriteBytes(path, bytes);
  TSDBDiskPageManager manager;
  const auto raised = RaisedBy([&] { Open(manager, path); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kInvalidFileFormat));
  EXPECT_NE(raised.message.find("Found signature: 'NOT A DATABASE!!', expected: "
                                "'RIR0AZAZUZIZOVIR'"),
            std::string::npos)
      << raised.message;
  EXPECT_FALSE(manager.IsOpen());
}

TEST_F(DiskPageManagerTest, EmbeddedDatabaseWorksRelativeToItsStart) {
  const std::string source = Path("source.sdb");
  MakeDatabase(source, 2);
  std::vector<uint8_t> bytes(20000, 0x77);
  const auto db = Bytes(source);
  bytes.insert(bytes.end(), db.begin(), db.end());
  const std::string path = Path();
  WriteBytes(path, bytes);

  TSDBDiskPageManager manager;
  Open(manager, path);
  ASSERT_EQ(manager.DatabaseStart(), 20000);
  EXPECT_EQ(manager.LockAreaOffset(), 20356);
  EXPECT_EQ(manager.NextObjectIDOffset(), 20376);
  int32_t added;
  {
    TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
    added = page->PageNo;
    FillPage(page.get(), 1);
  }
  manager.ApplyChanges(kSession);
  EXPECT_EQ(manager.GetNextObjectID(), 1u);
  RawImage image(Bytes(path), 20000);
  EXPECT_EQ(image.Header().ChangeCounter, 2);
  EXPECT_TRUE(image.PageHasPattern(added, 1));
  EXPECT_EQ(LoadLE<uint32_t>(&image.Bytes()[20376]), 1u);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(image.Bytes()[i], 0x77) << i;
}

// The header lock of an embedded database is S + 360: while a commit holds it, an open waits
// and gives up with 20230 instead of reading a header in the middle of the commit.
TEST_F(DiskPageManagerTest, OpenWaitsForTheEmbeddedHeaderLock) {
  const std::string source = Path("source.sdb");
  MakeDatabase(source, 1);
  std::vector<uint8_t> bytes(20000, 0x77);
  const auto db = Bytes(source);
  bytes.insert(bytes.end(), db.begin(), db.end());
  const std::string path = Path();
  WriteBytes(path, bytes);

  TSDBDiskPageManager committer;
  Open(committer, path);
  ASSERT_TRUE(committer.LockHeader());  // as during a commit
  SleepScale no_waiting(0);
  TSDBDiskPageManager opener;
  EXPECT_EQ(CodeOf([&] { Open(opener, path); }), ErrNumber(Err::kOpenLocked));
  ASSERT_TRUE(committer.UnlockHeader());
  EXPECT_FALSE(Open(opener, path).needs_repair);
}

TEST_F(DiskPageManagerTest, EncryptedPagesForEveryAlgorithm) {
  for (uint8_t algorithm = 0; algorithm < kCryptoAlgorithmCount; ++algorithm) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const std::string path = Path("enc" + std::to_string(algorithm) + ".sdb");
    const TSDBPassword password{"pass word", static_cast<TSDBCryptoKind>(algorithm)};
    int32_t record;
    int32_t session_page;
    {
      TSDBDiskPageManager manager;
      manager.CreateDatabaseFile(path, password, 8, 512);
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      record = page->PageNo;
      FillPage(page.get(), 3);
      TSDBPageGuard plain = TSDBPageGuard::Add(manager, kSession, ptActiveSessionList);
      session_page = plain->PageNo;
      FillPage(plain.get(), 4);
      page.Release();
      plain.Release();
      manager.ApplyChanges(kSession);
      // The cached copy stayed plain.
      TSDBPageGuard cached = TSDBPageGuard::Get(manager, kSession, record, ptTableRecord);
      EXPECT_TRUE(HasPattern(cached.get(), 3));
    }
    RawImage image(Bytes(path));
    EXPECT_EQ(image.Header().Encrypted, TSDBEncryption::kEncrypted);
    EXPECT_EQ(image.Bytes()[78], algorithm);
    EXPECT_FALSE(image.PageHasPattern(record, 3));
    const auto plain = testing::PagePattern(512 - 40, record, 3);
    EXPECT_EQ(PageHeaderCrc(image.Page(record).data()), CRC32(0, plain.data(), plain.size()));
    EXPECT_EQ(image.Page(record)[page_header::kCryptoAlgorithmOffset], algorithm);
    EXPECT_TRUE(image.PageHasPattern(session_page, 4));  // direct-access pages stay plain
    EXPECT_TRUE(image.PFSBit(record));                  // map pages too

    TSDBDiskPageManager reader;
    Open(reader, path, {"pass word"});
    EXPECT_EQ(reader.GetPassword().CryptoAlgorithm, static_cast<TSDBCryptoKind>(algorithm));
    TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession, record, ptTableRecord);
    EXPECT_TRUE(HasPattern(page.get(), 3));
    TSDBPageGuard other = TSDBPageGuard::Get(reader, kSession, session_page, kAnyPageType);
    EXPECT_TRUE(HasPattern(other.get(), 4));

    TSDBDiskPageManager wrong;
    EXPECT_EQ(CodeOf([&] { Open(wrong, path, {"pass Word", password.CryptoAlgorithm}); }),
              ErrNumber(Err::kIncorrectPassword));
    EXPECT_EQ(CodeOf([&] { Open(wrong, path, {}); }), ErrNumber(Err::kIncorrectPassword));
  }
  // A plain file opens with any password.
  const std::string path = Path("plain.sdb");
  MakeDatabase(path, 1);
  TSDBDiskPageManager manager;
  EXPECT_EQ(CodeOf([&] { Open(manager, path, {"whatever", TSDBCryptoKind::kDesTriple}); }), 0);
}

TEST_F(DiskPageManagerTest, DamagedEncryptedPageFailsItsCheckSum) {
  const std::string path = Path();
  MakeDatabase(path, 1, {"pw"}, 512);
  auto bytes = Bytes(path);
  RawImage image(bytes);
  bytes[image.PageOffset(2) + 100] ^= 1;
  WriteBytes(path, bytes);
  TSDBDiskPageManager manager;
  Open(manager, path, {"pw"});
  EXPECT_EQ(CodeOf([&] { TSDBPageGuard::Get(manager, kSession, 2, ptTableRecord); }),
            ErrNumber(Err::kPageDecryptCrc));
}

TEST_F(DiskPageManagerTest, WriteCounterWraps) {
  const std::string path = Path();
  MakeDatabase(path, 3);
  struct Case {
    int32_t page;
    int32_t before;
    int32_t stored;
  } cases[] = {{2, 2147483644, 0}, {4, 5, 6}, {4, -1, 0}};
  TSDBDiskPageManager manager;
  Open(manager, path);
  for (const Case& c : cases) {
    // The file and the copy under the same counter: the commit's check lets the page through.
    manager.WritePageVersion(c.page, c.before);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, c.page, ptTableRecord);
      SetPageHeaderVersion(page->Buffer, c.before);
      page->IsDirty = true;
    }
    manager.ApplyChanges(kSession);
    EXPECT_EQ(RawImage(Bytes(path)).PageVersion(c.page), c.stored) << c.before;
  }
  // 0x7FFFFFFF is a freed page's: a copy under it is never written (the commit refuses it),
  // and a counter would wrap from it to 0.
  EXPECT_EQ(TSDBDiskPageManager::NextWriteVersion(TSDBDiskPageManager::kMaxVersion), 0);
}

TEST_F(DiskPageManagerTest, MapPagesAreRefused) {
  const std::string path = Path();
  MakeDatabase(path, 1);
  TSDBDiskPageManager manager;
  Open(manager, path);
  for (int32_t page_no : {0, 1}) {
    EXPECT_EQ(CodeOf([&] { manager.GetPage(kSession, page_no, kAnyPageType); }),
              ErrNumber(Err::kMapPageRefused));
    const auto raised = RaisedBy([&] { manager.RemovePage(kSession, page_no); });
    EXPECT_EQ(raised.code, ErrNumber(Err::kMapPageRefused));
    EXPECT_NE(raised.message.find("Cannot delete PFS or EAM page. PageNo=" +
                                  std::to_string(page_no)),
              std::string::npos);
  }
  EXPECT_EQ(manager.SessionEntry(kSession), nullptr);  // nothing recorded
  EXPECT_EQ(CodeOf([&] { manager.GetPageOffset(-1); }), ErrNumber(Err::kInvalidPageNo));
  EXPECT_EQ(CodeOf([&] { manager.ReadPageBytes(nullptr, 2, 10, 4090); }),
            ErrNumber(Err::kPageBytesReadOffset));
  EXPECT_EQ(CodeOf([&] { manager.WritePageBytes(nullptr, 2, 1, 4096); }),
            ErrNumber(Err::kPageBytesWriteOffset));
}

TEST_F(DiskPageManagerTest, OtherProcessesSeeChangedAndRemovedPages) {
  const std::string path = Path();
  MakeDatabase(path, 30, {}, 512, 4);
  TSDBDiskPageManager writer;
  TSDBDiskPageManager reader;
  Open(writer, path);
  Open(reader, path);
  for (int32_t page_no : {3, 31}) {
    TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession, page_no, ptTableRecord);
    EXPECT_TRUE(HasPattern(page.get(), 0));
  }
  {
    TSDBPageGuard page = TSDBPageGuard::Get(writer, kSession, 3, ptTableRecord);
    FillPage(page.get(), 1);
  }
  writer.ApplyChanges(kSession);
  // The cached copy is reloaded when its write counter on disk moved.
  {
    TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession, 3, ptTableRecord);
    EXPECT_TRUE(HasPattern(page.get(), 1));
  }
  // A removed page reads as the largest write counter; so does one cut off with the tail.
  writer.RemovePage(kSession, 10);
  for (int32_t page_no = 31; page_no >= 20; --page_no) writer.RemovePage(kSession, page_no);
  writer.ApplyChanges(kSession);
  EXPECT_LT(writer.GetPageCount(), 32);
  EXPECT_EQ(reader.ReadPageVersion(10), TSDBDiskPageManager::kMaxVersion);
  EXPECT_EQ(reader.ReadPageVersion(31), TSDBDiskPageManager::kMaxVersion);
  EXPECT_NE(reader.ReadPageVersion(3), TSDBDiskPageManager::kMaxVersion);
}

// The header lock's wait is the file system's: the quick sleeps, then kLockTries sleeps of
// kLockSleepMs, recorded here instead of slept, before the count is refused.
TEST_F(DiskPageManagerTest, TheHeaderLockWaitIsTheFileSystemsSleeps) {
  const std::string path = Path();
  MakeDatabase(path, 1);
  testing::FaultFileSystem files;
  TSDBDiskPageManager holder;
  TSDBDiskPageManager asker(files);
  Open(holder, path);
  Open(asker, path);
  ASSERT_TRUE(holder.LockHeader());
  files.RecordSleeps(true);
  EXPECT_EQ(CodeOf([&] { asker.GetPageCount(); }), ErrNumber(Err::kPageCountLocked));
  std::vector<uint32_t> waits(std::begin(kQuickLockSleepsMs), std::end(kQuickLockSleepsMs));
  waits.insert(waits.end(), kLockTries, kLockSleepMs);
  EXPECT_EQ(files.Sleeps(), waits);
  ASSERT_TRUE(holder.UnlockHeader());
  files.RecordSleeps(false);
  EXPECT_EQ(asker.GetPageCount(), 6);
}

TEST_F(DiskPageManagerTest, PageCountWaitsForTheHeaderLock) {
  const std::string path = Path();
  MakeDatabase(path, 1);
  TSDBDiskPageManager holder;
  TSDBDiskPageManager asker;
  Open(holder, path);
  Open(asker, path);
  ASSERT_TRUE(holder.LockHeader());
  ASSERT_TRUE(holder.LockHeader());  // nested: one byte, two levels
  EXPECT_EQ(holder.HeaderLockLevel(), 2);
  ASSERT_TRUE(holder.UnlockHeader());
  EXPECT_TRUE(holder.DatabaseFile().IsByteLocked(360));
  {
    SleepScale no_waiting(0);
    EXPECT_EQ(CodeOf([&] { asker.GetPageCount(); }), ErrNumber(Err::kPageCountLocked));
  }
  // Released while the asker waits (a few of its 20 ms sleeps): it gets the count.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    holder.UnlockHeader();
  });
  EXPECT_EQ(asker.GetPageCount(), 6);
  release.join();
  EXPECT_EQ(holder.HeaderLockLevel(), 0);
  EXPECT_FALSE(holder.UnlockHeader());
}

TEST_F(DiskPageManagerTest, ObjectIds) {
  const std::string path = Path();
  MakeDatabase(path, 0);
  TSDBDiskPageManager manager;
  Open(manager, path);
  EXPECT_EQ(manager.GetNextObjectID(), 1u);
  EXPECT_EQ(manager.GetNextObjectID(), 2u);
  TSDBDiskPageManager other;
  Open(other, path);
  EXPECT_EQ(other.GetNextObjectID(), 3u);

  ASSERT_TRUE(other.LockNextObjectID());
  {
    SleepScale no_waiting(0);
    EXPECT_EQ(CodeOf([&] { manager.GetNextObjectID(); }), ErrNumber(Err::kNextObjectIDLocked));
    EXPECT_EQ(CodeOf([&] { manager.InitNextObjectID(); }),
              ErrNumber(Err::kNextObjectIDInitLocked));
  }
  ASSERT_TRUE(other.UnlockNextObjectID());
  EXPECT_EQ(manager.GetNextObjectID(), 4u);
  manager.CloseDatabaseFile();
  EXPECT_EQ(CodeOf([&] { manager.GetNextObjectID(); }), ErrNumber(Err::kNextObjectIDClosed));
  EXPECT_EQ(CodeOf([&] { manager.AddPage(kSession, ptTableRecord); }), ErrNumber(Err::kFileClosed));
  EXPECT_EQ(CodeOf([&] { manager.GetPage(kSession, 2, kAnyPageType); }),
            ErrNumber(Err::kFileClosed));
  EXPECT_EQ(CodeOf([&] { manager.ReadHeader(); }), ErrNumber(Err::kHeaderReadClosed));
  EXPECT_EQ(CodeOf([&] { manager.WriteHeader(); }), ErrNumber(Err::kHeaderWriteClosed));
}

TEST_F(DiskPageManagerTest, WriteProtectedFileOpensReadOnlyForAnotherUser) {
  const std::string path = Path();
  MakeDatabase(path, 1);
  {
    TSDBDiskPageManager manager;
    Open(manager, path);
    for (int i = 0; i < 41; ++i) manager.GetNextObjectID();
  }
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  testing::ChildProcess child({"readonly", path}, /*unprivileged=*/true);
  ASSERT_TRUE(child.Started());
  const std::string output = child.ReadAll();
  ASSERT_EQ(child.Wait(), 0) << output;
  unsigned ro = 9, mu = 9, a = 0, b = 0, c = 0, stored = 0;
  ASSERT_EQ(std::sscanf(output.c_str(), "ro=%u mu=%u ids=%u,%u,%u stored=%u", &ro, &mu, &a, &b,
                        &c, &stored),
            6)
      << output;
  EXPECT_EQ(ro, 1u);
  EXPECT_EQ(mu, 0u);
  for (unsigned id : {a, b, c}) {
    EXPECT_GE(id, 42u);
    EXPECT_LE(id, 41u + 10000u);
  }
  EXPECT_EQ(stored, 41u);
  EXPECT_EQ(LoadLE<uint32_t>(&Bytes(path)[376]), 41u);
}

TEST_F(DiskPageManagerTest, FileSizeFollowsThePageCount) {
  const std::string path = Path();
  MakeDatabase(path, 3, {}, 512, 4);  // pages 2..4 used, 6 pages
  {
    // Left over from an interrupted growth: more bytes than pages.
    auto file = platform::File::Open(path, platform::OpenAccess::kReadWrite,
                                     platform::ShareMode::kShared, nullptr);
    ASSERT_TRUE(file->SetSize(380 + 9 * 512 + 100));
  }
  TSDBDiskPageManager manager;
  Open(manager, path);
  manager.ExtendFile(4);
  EXPECT_EQ(manager.DatabaseFile().GetSize(), 380 + 10 * 512);
  manager.RemoveLastPages(2);
  EXPECT_EQ(manager.DatabaseFile().GetSize(), 380 + 8 * 512);
  EXPECT_EQ(RawImage(Bytes(path)).Header().PageCount, 8);
  manager.TruncateUnusedPages();
  EXPECT_EQ(manager.GetPageCount(), 5);
  EXPECT_EQ(manager.DatabaseFile().GetSize(), 380 + 5 * 512);
  manager.TruncateUnusedPages();  // the last used page is the last page: nothing changes
  EXPECT_EQ(manager.GetPageCount(), 5);
}

TEST_F(DiskPageManagerTest, PageTypeNames) {
  EXPECT_STREQ(GetPageTypeName(ptUnknown), "Unknown Page");
  EXPECT_STREQ(GetPageTypeName(ptPFS), "PFS Page");
  EXPECT_STREQ(GetPageTypeName(ptTableIndex), "TableIndex Page");
  EXPECT_EQ(CodeOf([] { GetPageTypeName(static_cast<TSDBPageType>(13)); }),
            ErrNumber(Err::kUnknownPageType));
  const auto raised = RaisedBy([] { CheckPageType(ptEAM, ptPFS, Err::kPFSBitPageType); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kPFSBitPageType));
  EXPECT_NE(raised.message.find("Wrong page type. Found 'EAM Page', but wanted: 'PFS Page'"),
            std::string::npos);
  EXPECT_EQ(CodeOf([] { CheckPageType(ptPFS, ptPFS, Err::kPFSBitPageType); }), 0);
}

}  // namespace
}  // namespace sdb
