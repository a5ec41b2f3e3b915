// Labels: sysfiles
// Internal files on small pages: the content's place in the linked pages at the page borders,
// growing and shrinking (cut pages are freed), compression and a damaged stored byte; direct
// access with its size checks and byte locks seen from another process; the system directory.
#include "engine/storage/disk/internal_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/system_directory.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::RawImage;

// Transacted writes are made under this session number and take effect or are dropped when
// ApplyChanges or CancelChanges is called with the same number.
constexpr int32_t kSession = 3;
constexpr int32_t kPageSize = testing::kSystemTestPageSize;
// The file's own 10-byte header stands before the content, so the first page holds D - 10 content
// bytes and a later page D: borders fall at positions D - 10, 2 * D - 10 and so on.
constexpr int32_t D = kPageSize - page_header::kSize;  // page data size

// Test bytes that depend on seed and position, so content put at the wrong place compares unequal.
// The i / 251 term breaks the 256-byte period of i * 7: byte 256 is seed + 1792 + 1, which is seed
// + 1 in a byte, not seed again as at byte 0.
std::vector<uint8_t> Content(int32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// The page numbers of the chain from `first_page` in a file image.
std::vector<int32_t> Chain(const RawImage& image, int32_t first_page) {
  std::vector<int32_t> pages;
  // A next page number of -1 ends the chain. The bound of 100 pages ends the walk in a chain that
  // loops, so a wrong link gives a wrong page count and not a hang.
  for (int32_t page = first_page; page != -1 && pages.size() < 100;
       page = PageHeaderNextPageNo(image.Page(page).data()))
    pages.push_back(page);
  return pages;
}

// The content bytes of the internal file at `first_page`, read from the image by the layout
// rule (position p at page (p + 10) div D, data offset (p + 10) mod D).
std::vector<uint8_t> StoredContent(const RawImage& image, int32_t first_page) {
  const std::vector<int32_t> chain = Chain(image, first_page);
  // The header stands at the start of the first page's data and is taken from the raw image, not
  // through the class under test. StoredSize counts the bytes as stored, so a compressed file
  // gives its compressed form here.
  const TSDBInternalFileHeader header =
      internal_file::LoadHeader(image.PageData(first_page).data());
  std::vector<uint8_t> bytes;
  for (int32_t p = 0; p < header.StoredSize; ++p) {
    const internal_file::Location at = internal_file::Locate(p, D);
    // A size larger than the chain can hold, for example when the image's bytes are encrypted,
    // ends the copy early. The result is then too short and compares unequal, with no index past
    // the chain.
    if (at.PageIndex >= static_cast<int32_t>(chain.size())) break;
    bytes.push_back(image.PageData(chain[at.PageIndex])[at.DataOffset]);
  }
  return bytes;
}

// Gives each test its own scratch folder and database. A test changes the file through pages_ and
// checks the result in the bytes on disk, so it has to call ApplyChanges before it looks at
// transacted content.
class InternalFileTest : public ::testing::Test {
 protected:
  // A new database, opened shared so that the test can read the file beside it.
  void SetUp() override {
    pages_.CreateDatabaseFile(path_, {}, 8, kPageSize);
    pages_.CloseDatabaseFile();
    Open(pages_, path_);
  }

  // The three flags are variables because the call takes them by reference and can change them;
  // the tests here don't look at the values it leaves.
  static void Open(TSDBDiskPageManager& pages, const std::string& path) {
    bool multi_user = true;
    bool needs_repair = false;
    bool read_only = false;
    pages.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  }

  // Reads the file anew at each call, so an image is a snapshot: one taken before a change doesn't
  // show it.
  RawImage Image() { return RawImage(testing::FaultFileSystem::ReadWhole(path_)); }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  TSDBDiskPageManager pages_;
};

TEST_F(InternalFileTest, ContentLiesByTheLayoutRuleAtEveryPageBorder) {
  struct Case {
    const char* what;
    int32_t size;
    int32_t pages;
  };
  // With the 10-byte header, D - 10 bytes of content make exactly D and one page, D - 9 make D + 1
  // and two. In the same way 2 * D - 10 fill two pages and 2 * D - 9 need a third. The empty file
  // still needs a page for its header.
  const Case cases[] = {
      {"empty file", 0, 1},
      {"content fills the first page", D - 10, 1},
      {"one byte more adds a page", D - 9, 2},
      {"two whole pages", 2 * D - 10, 2},
      {"three pages", 2 * D - 9, 3},
  };
  // A new seed for each case, so bytes left from an earlier case can't pass for the content of
  // this one.
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSDBInternalDBTransactedAccessFile file(pages_, ptTableMetaData);
    file.CreateFile(kSession);
    const std::vector<uint8_t> content = Content(c.size, seed++);
    file.WriteFile(kSession, content.data(), 0, kCompAlgNone, c.size);
    pages_.ApplyChanges(kSession);

    const RawImage image = Image();
    EXPECT_EQ(static_cast<int32_t>(Chain(image, file.FirstPage()).size()), c.pages);
    for (int32_t page : Chain(image, file.FirstPage()))
      EXPECT_EQ(image.PageType(page), ptTableMetaData);
    EXPECT_EQ(StoredContent(image, file.FirstPage()), content);
    const TSDBInternalFileHeader header = file.GetHeader(kSession);
    EXPECT_EQ(header.HeaderSize, 10);
    EXPECT_EQ(header.StoredSize, c.size);
    EXPECT_EQ(header.UncompressedSize, c.size);
    EXPECT_EQ(header.Algorithm, kCompAlgNone);

    // One byte longer than the content, so the empty case still has a real buffer to pass. The
    // 0xEE filling makes most bytes that the read fails to set show up in the comparison, for
    // which the extra byte is cut off.
    std::vector<uint8_t> read(static_cast<size_t>(c.size) + 1, 0xEE);
    file.ReadFile(kSession, read.data(), c.size);
    read.resize(static_cast<size_t>(c.size));
    EXPECT_EQ(read, content);
    file.ReadFile(kSession, nullptr, 0);  // a 0-byte read of any file succeeds
    // Read whole, within a limit or refused by it (nothing read).
    EXPECT_EQ(file.ReadAll(kSession, c.size), content);
    // The empty file is left out because one less than its size would be a limit of -1.
    if (c.size > 0) {
      EXPECT_FALSE(file.ReadAll(kSession, c.size - 1).has_value());
    }
  }
  // Position D - 10 is the first data byte of the second page.
  const internal_file::Location at = internal_file::Locate(D - 10, D);
  // (D - 10 + 10) div D is 1 with remainder 0; one position earlier would be the last data byte, D
  // - 1, of page index 0.
  EXPECT_EQ(at.PageIndex, 1);
  EXPECT_EQ(at.DataOffset, 0);
}

TEST_F(InternalFileTest, ShrinkingCutsTheChainAndFreesTheCutPages) {
  TSDBInternalDBTransactedAccessFile file(pages_, ptTableList);
  file.CreateFile(kSession);
  // 2 * D bytes and the 10-byte header come to 2 * D + 10, so the third page holds just the last
  // 10 bytes.
  const std::vector<uint8_t> three = Content(2 * D, 5);
  file.WriteFile(kSession, three.data(), 0, kCompAlgNone, 2 * D);
  pages_.ApplyChanges(kSession);
  // The page numbers are kept from before the shrink, since afterwards the chain no longer leads
  // to the cut pages and their bits couldn't be looked up.
  const std::vector<int32_t> before = Chain(Image(), file.FirstPage());
  ASSERT_EQ(before.size(), 3u);

  const std::vector<uint8_t> one = Content(5, 9);
  file.WriteFile(kSession, one.data(), 0, kCompAlgNone, 5);
  pages_.ApplyChanges(kSession);
  const RawImage image = Image();
  EXPECT_EQ(PageHeaderNextPageNo(image.Page(file.FirstPage()).data()), -1);
  // A set PFS bit means the page is in use. The first page stays because it carries the header: 10
  // + 5 bytes fit in it.
  EXPECT_TRUE(image.PFSBit(before[0]));
  EXPECT_FALSE(image.PFSBit(before[1]));
  EXPECT_FALSE(image.PFSBit(before[2]));
  std::vector<uint8_t> read(5);
  file.ReadFile(kSession, read.data(), 5);
  EXPECT_EQ(read, one);

  // Growing again takes pages for the new bytes only; a rolled-back shrink frees nothing.
  file.WriteFile(kSession, three.data(), 0, kCompAlgNone, 2 * D);
  pages_.ApplyChanges(kSession);
  const std::vector<int32_t> regrown = Chain(Image(), file.FirstPage());
  ASSERT_EQ(regrown.size(), 3u);
  file.WriteFile(kSession, one.data(), 0, kCompAlgNone, 5);
  pages_.CancelChanges(kSession);
  // The last page of the chain is the one a shrink would free first, so its bit and the full
  // content together show that the cancelled write left both the allocation and the links as they
  // were.
  EXPECT_TRUE(Image().PFSBit(regrown[2]));
  EXPECT_EQ(StoredContent(Image(), file.FirstPage()), three);
}

TEST_F(InternalFileTest, CompressedContentRoundTripsAndADamagedByteIsRefused) {
  std::string text;
  while (text.size() < 3000) text += "members' club counter sale ";
  // Size of the text before compression. The phrase is repeated past 3000 bytes so that it
  // compresses to well under a quarter of this.
  const int32_t size = static_cast<int32_t>(text.size());
  TSDBInternalDBTransactedAccessFile file(pages_, ptTableMetaData);
  file.CreateFile(kSession);
  file.WriteFile(kSession, text.data(), 1, kCompAlgZlib, size);
  pages_.ApplyChanges(kSession);

  int32_t stored = 0;
  int32_t uncompressed = 0;
  TSDBCompressionAlgorithm algorithm = kCompAlgNone;
  file.GetSize(kSession, stored, algorithm, uncompressed);
  EXPECT_EQ(algorithm, kCompAlgZlib);
  EXPECT_EQ(uncompressed, size);
  EXPECT_LT(stored, size / 4);
  std::string read(static_cast<size_t>(size), '\0');
  file.ReadFile(kSession, read.data(), size);
  EXPECT_EQ(read, text);
  // A read shorter than the content gives its beginning, also when the stored bytes have to be
  // decompressed to get there.
  std::string part(10, '\0');
  file.ReadFile(kSession, part.data(), 10);
  EXPECT_EQ(part, text.substr(0, 10));
  // The limit of a read is the uncompressed size, not the much smaller stored size: size itself is
  // accepted above and one byte more is refused.
  EXPECT_EQ(CodeOf([&] { file.ReadFile(kSession, read.data(), size + 1); }),
            ErrNumber(Err::kInternalFileReadBeyondSize));
  const std::optional<std::vector<uint8_t>> whole = file.ReadAll(kSession, size);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(std::string(whole->begin(), whole->end()), text);

  // One stored byte changed on disk; another process's fresh cache reads it.
  const int32_t first_page = file.FirstPage();
  pages_.CloseDatabaseFile();
  {
    const RawImage image = Image();
    // The middle of the stored bytes lies inside the compressed data, clear of the 10-byte header,
    // so the sizes and the algorithm are still read correctly and it is the decompression that
    // fails.
    const internal_file::Location at = internal_file::Locate(stored / 2, D);
    const int32_t page = Chain(image, first_page)[at.PageIndex];
    auto raw = platform::File::Open(path_, platform::OpenAccess::kReadWrite,
                                    platform::ShareMode::kShared, nullptr);
    ASSERT_NE(raw, nullptr);
    // From the file's start: the page's offset, then the page header, then the place within the
    // page's data, since Locate counts from the start of the data.
    const uint64_t offset = image.PageOffset(page) + page_header::kSize + at.DataOffset;
    uint8_t byte = 0;
    raw->ReadAt(offset, &byte, 1);
    // XOR with a value other than zero changes the byte whatever it was, so the damage can't
    // happen to leave the content as before.
    byte ^= 0x5A;
    raw->WriteAt(offset, &byte, 1);
  }
  TSDBDiskPageManager other;
  Open(other, path_);
  TSDBInternalDBTransactedAccessFile damaged(other, ptTableMetaData);
  damaged.OpenFile(first_page);
  // The reads above already decoded the intact content in this process. The refusal therefore also
  // shows that a kept result isn't handed out for stored bytes that have changed since.
  EXPECT_EQ(CodeOf([&] { damaged.ReadFile(kSession, read.data(), size); }),
            ErrNumber(Err::kTableFileDecompression));
  EXPECT_EQ(CodeOf([&] { damaged.ReadAll(kSession, size); }),
            ErrNumber(Err::kTableFileDecompression));
}

// A compressed content read again, by this file or by another opening of the database, is
// decoded once in the process; content rewritten, even with one byte changed and the same sizes,
// is read as it now is.
TEST_F(InternalFileTest, ACompressedContentReadAgainIsDecodedOnceAndAChangedOneAfresh) {
  std::string text;
  while (text.size() < 2000) text += "order0 invoice1 pro_no inv_date ";
  const int32_t size = static_cast<int32_t>(text.size());
  TSDBInternalDBTransactedAccessFile file(pages_, ptTableMetaData);
  file.CreateFile(kSession);
  file.WriteFile(kSession, text.data(), 1, kCompAlgZlib, size);
  pages_.ApplyChanges(kSession);
  const int32_t first_page = file.FirstPage();
  std::string changed = text;
  // The text has no '#', so this is certain to change one byte while the length stays the same.
  changed[size / 2] = '#';

  struct Step {
    const char* what;
    bool fresh_opening;          // read by a new opening of the database, else by `file`
    const std::string* rewrite;  // written through `file` first; null: nothing written
    const std::string* expected;
    // How many decodes this one step may add to the count.
    int decodes;
  };
  // The steps build on each other and their order fixes the counts. The last one expects 0 because
  // the first text was decoded in the first step, and that result is still kept after the changed
  // text was decoded too.
  const Step steps[] = {
      {"first read", false, nullptr, &text, 1},
      {"read again", false, nullptr, &text, 0},
      {"another opening", true, nullptr, &text, 0},
      {"one byte changed", false, &changed, &changed, 1},
      {"changed, another opening", true, nullptr, &changed, 0},
      {"changed back, another opening", true, &text, &text, 0},
  };
  for (const Step& step : steps) {
    if (step.rewrite != nullptr) {
      file.WriteFile(kSession, step.rewrite->data(), 1, kCompAlgZlib, size);
      pages_.ApplyChanges(kSession);
    }
    TSDBDiskPageManager other;
    // Filled in just for a fresh opening. It is declared after other, which it uses, so it is
    // destroyed first.
    std::optional<TSDBInternalDBTransactedAccessFile> again;
    if (step.fresh_opening) {
      Open(other, path_);
      again.emplace(other, ptTableMetaData);
      again->OpenFile(first_page);
    }
    // The count is for the whole process and only grows, so a step is judged by the difference. It
    // is taken after the rewrite and the opening, which leaves the read as the one thing measured.
    const uint64_t before = internal_file::ContentsDecoded();
    std::string read(static_cast<size_t>(size), '\0');
    (step.fresh_opening ? *again : file).ReadFile(kSession, read.data(), size);
    EXPECT_EQ(read, *step.expected) << step.what;
    EXPECT_EQ(internal_file::ContentsDecoded() - before, static_cast<uint64_t>(step.decodes))
        << step.what;
  }
}

TEST_F(InternalFileTest, ClosedAndAlreadyOpenFilesAreRefused) {
  TSDBInternalDBTransactedAccessFile file(pages_, ptTableList);
  int32_t i = 0;
  uint8_t b = 0;
  TSDBCompressionAlgorithm algorithm = kCompAlgNone;
  // Each name is the text the message must show in brackets, so a caller can tell which operation
  // met the closed file. The calls run before CreateFile, while the file is still closed.
  const std::pair<const char*, std::function<void()>> closed[] = {
      {"SetSize", [&] { file.SetSize(kSession, 1, kCompAlgNone, 1); }},
      {"GetSize", [&] { file.GetSize(kSession, i, algorithm, i); }},
      {"ReadFile", [&] { file.ReadFile(kSession, &b, 0); }},
      {"WriteFile", [&] { file.WriteFile(kSession, &b, 0, kCompAlgNone, 1); }},
  };
  for (const auto& [operation, call] : closed) {
    const testing::Raised raised = testing::RaisedBy(call);
    EXPECT_EQ(raised.code, ErrNumber(Err::kInternalFileClosed)) << operation;
    EXPECT_NE(raised.message.find(std::string("(") + operation + ")"), std::string::npos);
  }
  // Creating also opens the file, so the second call on the same object is refused.
  file.CreateFile(kSession);
  EXPECT_EQ(CodeOf([&] { file.CreateFile(kSession); }), ErrNumber(Err::kInternalFileExists));

  TSDBInternalDBDirectAccessFile direct(pages_, ptTableLocks);
  // The same check for direct access, which raises its own error code. The lock calls and lock
  // queries raise as well, so a false answer from them can't mean a closed file.
  const std::pair<const char*, std::function<void()>> direct_closed[] = {
      {"GetSize", [&] { direct.GetSize(); }},
      {"DirectReadBuffer", [&] { direct.DirectReadBuffer(&b, 1, 0); }},
      {"DirectWriteBuffer", [&] { direct.DirectWriteBuffer(&b, 1, 0); }},
      {"LockFile", [&] { direct.LockFile(); }},
      {"UnlockFile", [&] { direct.UnlockFile(); }},
      {"LockByte", [&] { direct.LockByte(0); }},
      {"UnlockByte", [&] { direct.UnlockByte(0); }},
      {"IsByteLocked", [&] { direct.IsByteLocked(0); }},
      {"IsRegionLocked", [&] { direct.IsRegionLocked(0, 1); }},
  };
  for (const auto& [operation, call] : direct_closed) {
    const testing::Raised raised = testing::RaisedBy(call);
    EXPECT_EQ(raised.code, ErrNumber(Err::kDirectFileClosed)) << operation;
    EXPECT_NE(raised.message.find(std::string("(") + operation + ")"), std::string::npos);
  }
  // The argument is the file's size in bytes; unlike the transacted class, no session is passed.
  direct.CreateFile(5);
  EXPECT_EQ(CodeOf([&] { direct.CreateFile(5); }), ErrNumber(Err::kDirectFileExists));
}

// Tests of direct access. Its SetUp replaces the base one, so the database is made here, and one
// direct file of kSize bytes is left in it for the tests to open by first_page_.
class DirectFileTest : public InternalFileTest {
 protected:
  // The tests need D - 10 < kSize <= 2 * D - 10, so a change of the test page size has to keep to
  // this or the border and page counts no longer fit.
  static constexpr int32_t kSize = 300;  // two pages: positions from D - 10 on lie in the second

  // A database with system files, so that a child process can open it too, shared.
  void SetUp() override {
    testing::CreateSystemDatabase(path_, 5);
    Open(pages_, path_);
    TSDBInternalDBDirectAccessFile file(pages_, ptTableLocks);
    file.CreateFile(kSize);
    first_page_ = file.FirstPage();
    // A direct file's new pages belong to the system session, so applying kSession here would not
    // write them.
    pages_.ApplyChanges(internal_file::kSystemSession);
  }

  int32_t first_page_ = -1;
};

TEST_F(DirectFileTest, BytesMoveAcrossThePageBorderAndTheSizeIsEnforced) {
  TSDBInternalDBDirectAccessFile file(pages_, ptTableLocks);
  file.OpenFile(first_page_);
  EXPECT_EQ(file.Size(), kSize);
  EXPECT_EQ(file.GetSize(), kSize);
  const std::vector<uint8_t> bytes = Content(20, 40);
  // Positions D - 20 to D - 1, with the border at D - 10.
  file.DirectWriteBuffer(bytes.data(), 20, D - 20);  // 10 bytes on each side of the border
  std::vector<uint8_t> read(20);
  file.DirectReadBuffer(read.data(), 20, D - 20);
  EXPECT_EQ(read, bytes);
  // Written to the file at once, where the layout rule puts them.
  const std::vector<uint8_t> stored = StoredContent(Image(), first_page_);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + (D - 20), stored.begin() + D), bytes);
  EXPECT_EQ(Chain(Image(), first_page_).size(), 2u);

  // 296 + 6 is 302, past the size of 300. A direct file doesn't grow on writing, and a write past
  // the end raises another code than a read.
  EXPECT_EQ(CodeOf([&] { file.DirectWriteBuffer(bytes.data(), 6, kSize - 4); }),
            ErrNumber(Err::kDirectFileWriteBeyondEnd));
  EXPECT_EQ(CodeOf([&] { file.DirectReadBuffer(read.data(), 1, kSize + 1); }),
            ErrNumber(Err::kDirectFileSeekBeyondSize));
  EXPECT_EQ(CodeOf([&] { file.DirectReadBuffer(read.data(), 6, kSize - 4); }),
            ErrNumber(Err::kDirectFileSeekBeyondSize));
  // Bytes 0 to 299 can be locked; position 300 is the end and has no byte, though a transfer of 0
  // bytes may start there.
  EXPECT_EQ(CodeOf([&] { file.LockByte(kSize); }), ErrNumber(Err::kDirectFileSeekBeyondSize));
  file.DirectReadBuffer(read.data(), 0, kSize);  // nothing to move at the end

  // Opened as another page type, the chain is refused.
  TSDBInternalDBDirectAccessFile wrong(pages_, ptActiveSessionList);
  EXPECT_EQ(CodeOf([&] { wrong.OpenFile(first_page_); }), ErrNumber(Err::kDirectFilePageType));
  // A refused open leaves the object closed, not half open on a chain of the wrong type.
  EXPECT_FALSE(wrong.IsOpen());
}

TEST_F(DirectFileTest, RegionLocksOfAnotherProcessAreSeenAcrossThePageBorder) {
  const double scale = platform::SleepScale();
  // The locks are taken by a real second process, and the child gets this process's sleep scale so
  // that both wait at the same pace.
  testing::CommandChild child(scale);
  ASSERT_EQ(child.Ask("open " + path_ + " multi"), "ok");
  TSDBInternalDBDirectAccessFile file(pages_, ptTableLocks);
  file.OpenFile(first_page_);
  EXPECT_FALSE(file.IsRegionLocked(0, 5));
  EXPECT_FALSE(file.IsRegionLocked(0, kSize));
  EXPECT_FALSE(file.IsRegionLocked(0, 0));

  // Position D - 7, which is data offset 3 of the second page.
  const int32_t second_page_byte = D - 10 + 3;
  ASSERT_EQ(child.Ask("bytelock 7 " + std::to_string(first_page_) + " " +
                      std::to_string(second_page_byte)),
            "true");
  EXPECT_TRUE(file.IsRegionLocked(D - 20, 20));  // from the first page into the second
  EXPECT_TRUE(file.IsRegionLocked(second_page_byte, 1));
  // The 13 bytes from D - 20 end at D - 8, one before the locked byte; the next check starts one
  // after it. A region lock test that is off by one at either end fails here.
  EXPECT_FALSE(file.IsRegionLocked(D - 20, 13));
  EXPECT_FALSE(file.IsRegionLocked(second_page_byte + 1, kSize - second_page_byte - 1));
  EXPECT_TRUE(file.IsByteLocked(second_page_byte));
  // A lock held elsewhere is answered with false, not raised as an error.
  EXPECT_FALSE(file.LockByte(second_page_byte));

  // The whole-file lock is byte 0 of the first page: the content's bytes are not touched.
  ASSERT_EQ(child.Ask("filelock 7 " + std::to_string(first_page_)), "true");
  // The child's whole-file lock stops this one, yet the region at position 0 still counts as free:
  // positions start behind the page header and the file header, so none of them falls on page byte
  // 0.
  EXPECT_FALSE(file.LockFile());
  EXPECT_FALSE(file.IsRegionLocked(0, 5));
  // The system drops a process's locks when it ends, so both locks can be taken from here on
  // without the child having released them.
  child.Kill();
  EXPECT_TRUE(file.LockFile());
  EXPECT_TRUE(file.LockByte(second_page_byte));
  EXPECT_TRUE(file.UnlockByte(second_page_byte));
  // The byte was released on the line before, and releasing one that isn't held answers false.
  EXPECT_FALSE(file.UnlockByte(second_page_byte));
  EXPECT_TRUE(file.UnlockFile());
}

TEST_F(InternalFileTest, DirectPagesStayPlainInAnEncryptedDatabaseAndDeletingFreesThem) {
  pages_.CloseDatabaseFile();
  const std::string path = folder_ / "secret.sdb";
  TSDBDiskPageManager pages;
  pages.CreateDatabaseFile(path, {"club", TSDBCryptoKind::kRijndael256}, 8, kPageSize);
  pages.CloseDatabaseFile();
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = false;
  pages.OpenDatabaseFile(path, {"club", TSDBCryptoKind::kRijndael256}, multi_user, false,
                         needs_repair, read_only);
  TSDBInternalDBDirectAccessFile file(pages, ptTableLocks);
  // 2 * D bytes and the header spill into a third page, so the plain bytes are checked over a
  // border and all three pages have to be freed later.
  file.CreateFile(2 * D);
  pages.ApplyChanges(internal_file::kSystemSession);
  const std::vector<uint8_t> bytes = Content(2 * D, 77);
  file.DirectWriteBuffer(bytes.data(), 2 * D, 0);
  const RawImage image(testing::FaultFileSystem::ReadWhole(path));
  // Kept for the check after DeleteFile, when the closed file can no longer lead to its pages.
  const std::vector<int32_t> chain = Chain(image, file.FirstPage());
  EXPECT_EQ(chain.size(), 3u);
  // StoredContent decrypts nothing, so equality means the bytes lie in the file as they were
  // written.
  EXPECT_EQ(StoredContent(image, file.FirstPage()), bytes);

  // An ordinary internal file of the same database is stored encrypted.
  TSDBInternalDBTransactedAccessFile listed(pages, ptTableList);
  listed.CreateFile(internal_file::kSystemSession);
  listed.WriteFile(internal_file::kSystemSession, bytes.data(), 0, kCompAlgNone, 2 * D);
  pages.ApplyChanges(internal_file::kSystemSession);
  EXPECT_NE(StoredContent(RawImage(testing::FaultFileSystem::ReadWhole(path)), listed.FirstPage()),
            bytes);

  file.DeleteFile();
  EXPECT_FALSE(file.IsOpen());
  // Deleting closes the file at once, but the image is read after the pages' release has been
  // applied, as with a shrink.
  pages.ApplyChanges(internal_file::kSystemSession);
  const RawImage after(testing::FaultFileSystem::ReadWhole(path));
  for (int32_t page : chain) EXPECT_FALSE(after.PFSBit(page)) << page;
}

TEST_F(InternalFileTest, SystemDirectoryLivesAtPageTwo) {
  pages_.CloseDatabaseFile();
  const std::string path = folder_ / "system.sdb";
  testing::CreateSystemDatabase(path, 5);
  testing::SystemDatabase database;
  database.Open(path);
  const RawImage image(testing::FaultFileSystem::ReadWhole(path));
  EXPECT_EQ(image.PageType(TSDBSystemDirectory::kPageNo), ptFileSystemDirectory);
  // An entry gives the first page of its system file, so the page type found there shows that the
  // entry leads to the right one.
  const int32_t sessions = database.directory.FindEntry(TSDBSystemFileType::kSessionsFile);
  const int32_t tables = database.directory.FindEntry(TSDBSystemFileType::kTableList);
  EXPECT_EQ(image.PageType(sessions), ptActiveSessionList);
  EXPECT_EQ(image.PageType(tables), ptTableList);
  EXPECT_EQ(database.directory.Entries().size(), 2u);
  EXPECT_EQ(database.sessions.SlotCount(), 5);
  // A type without an entry is answered with -1, no error raised.
  EXPECT_EQ(database.directory.FindEntry(static_cast<TSDBSystemFileType>(9)), -1);

  // A database whose page 2 is taken cannot get its directory there.
  TSDBDiskPageManager taken;
  taken.CreateDatabaseFile(folder_ / "taken.sdb", {}, 8, kPageSize);  // not shared: not read
  TSDBPageGuard page = TSDBPageGuard::Add(taken, kSession, ptTableRecord);
  // The first page added to a new database gets number 2, the one the directory needs.
  ASSERT_EQ(page->PageNo, 2);
  // This gives up the guard, not the page. Page 2 stays taken, so the directory gets page 3 and
  // refuses, and its message names both numbers.
  page.Release();
  TSDBSystemDirectory directory(taken);
  const testing::Raised raised = testing::RaisedBy([&] { directory.CreateFile(); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kSystemDirectoryPageNo));
  EXPECT_NE(raised.message.find("SystemDirectoryPageNo=2. Real PageNo=3."), std::string::npos);
}

}  // namespace
}  // namespace sdb
