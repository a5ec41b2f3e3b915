// Labels: platform
#include "engine/platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"
#include "file_test_util.h"

namespace sdb::platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  // A file of the given content, created and closed.
  std::string MakeFile(const std::string& name, const std::string& content) {
    std::string path = folder_ / name;
    auto file = File::Create(path, false, nullptr);
    EXPECT_NE(file, nullptr);
    if (file) {
      EXPECT_EQ(file->WriteAt(0, content.data(), content.size()), content.size());
    }
    return path;
  }

  static std::string ReadAll(File& file) {
    std::string data(static_cast<size_t>(file.Size()), '\0');
    EXPECT_EQ(file.ReadAt(0, data.data(), data.size()), data.size());
    return data;
  }

  static bool CloseOnExec(const File& file) {
    int flags = fcntl(file.Descriptor(), F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
  }

  ScratchFolder folder_;
};

TEST_F(FileTest, PositionalReadAndWriteRoundTrip) {
  OsError error;
  auto file = File::Create(folder_ / "data", false, &error);
  ASSERT_NE(file, nullptr) << error.text;
  EXPECT_EQ(file->Size(), 0);
  EXPECT_EQ(file->WriteAt(0, "hello", 5), 5u);
  EXPECT_EQ(file->WriteAt(10000, "x", 1), 1u);  // beyond the end: the gap reads as zeros
  EXPECT_EQ(file->Size(), 10001);
  char buffer[16];
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(file->ReadAt(0, buffer, 8), 8u);
  EXPECT_EQ(std::string(buffer, 8), std::string("hello\0\0\0", 8));
  // A read across the end is short, and the unread tail is zeroed, not left stale.
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(file->ReadAt(9998, buffer, 8), 3u);
  EXPECT_EQ(file->LastError().code, 0);
  EXPECT_EQ(std::string(buffer, 8), std::string("\0\0x\0\0\0\0\0", 8));
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(file->ReadAt(50000, buffer, 4), 0u);
  EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
  EXPECT_TRUE(file->Flush());
}

// A handle that reads only through ReadAt: the file system's own way of reading into several
// buffers (a test's stand-in has no other).
class ReadAtOnly final : public FileHandle {
 public:
  explicit ReadAtOnly(File& file) : file_(file) {}
  const std::string& Path() const override { return file_.Path(); }
  bool ReadOnly() const override { return true; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return file_.ReadAt(offset, buffer, count);
  }
  size_t WriteAt(uint64_t, const void*, size_t) override { return 0; }
  int64_t Size() override { return file_.Size(); }
  bool SetSize(int64_t) override { return false; }
  bool Flush() override { return false; }
  LockResult Lock(uint64_t, uint64_t) override { return LockResult::kError; }
  LockResult Unlock(uint64_t, uint64_t) override { return LockResult::kError; }
  bool IsLocked(uint64_t, uint64_t) override { return false; }
  bool LocksUnsupported() const override { return false; }
  OsError LastError() const override { return file_.LastError(); }

 private:
  File& file_;
};

// A read into several buffers moves the bytes one read of them all would, however many
// buffers (more than one system call takes) and wherever the file ends: what lies past the
// end reads as zeros in every buffer after it.
TEST_F(FileTest, AReadIntoSeveralBuffersReadsAsOneRead) {
  std::string content(20000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  auto file = File::Open(MakeFile("spans", content), OpenAccess::kReadOnly, ShareMode::kShared,
                         nullptr);
  ASSERT_NE(file, nullptr);
  ReadAtOnly by_reads(*file);
  struct Case {
    uint64_t offset;
    std::vector<size_t> sizes;
  };
  const std::vector<size_t> many(1500, 7);  // past the system's limit of buffers a call
  for (const Case& c : {Case{0, {4096, 4096}}, Case{50, {100, 0, 4000, 8000}},
                        Case{15000, {4096, 4096, 4096}}, Case{25000, {10, 10}},
                        Case{9, many}}) {
    size_t total = 0;
    for (size_t size : c.sizes) total += size;
    std::string expected(total, 'Q');
    const size_t expected_done = file->ReadAt(c.offset, expected.data(), total);
    for (bool through_file : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.offset << (through_file ? " file" : " reads"));
      std::string got(total, 'Q');
      std::vector<ReadSpan> spans;
      size_t at = 0;
      for (size_t size : c.sizes) {
        spans.push_back({got.data() + at, size});
        at += size;
      }
      const size_t done = through_file ? file->ReadSpansAt(c.offset, spans.data(), spans.size())
                                       : by_reads.ReadSpansAt(c.offset, spans.data(), spans.size());
      EXPECT_EQ(done, expected_done);
      EXPECT_EQ(got, expected);
    }
  }
}

TEST_F(FileTest, SetSizeShrinksAndGrows) {
  auto file = File::Create(folder_ / "data", false, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->WriteAt(0, "abcdef", 6), 6u);
  EXPECT_TRUE(file->SetSize(3));
  EXPECT_EQ(file->Size(), 3);
  EXPECT_EQ(ReadAll(*file), "abc");
  EXPECT_TRUE(file->SetSize(6));
  EXPECT_EQ(ReadAll(*file), std::string("abc\0\0\0", 6));
  EXPECT_FALSE(file->SetSize(-1));
  EXPECT_EQ(file->LastError().code, EINVAL);
  EXPECT_TRUE(file->Flush());
}

TEST_F(FileTest, StreamTransferFollowsThePosition) {
  auto file = File::Create(folder_ / "data", false, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("abc", 3), 3u);
  EXPECT_EQ(file->Write("def", 3), 3u);
  EXPECT_EQ(file->Position(), 6);
  struct Case {
    int64_t offset;
    int origin;
    int64_t expected;
  } cases[] = {
      {2, 0, 2}, {1, 1, 3}, {-1, 2, 5}, {0, 2, 6}, {-7, 1, -1}, {-1, 0, -1}, {0, 3, -1},
  };
  for (const Case& c : cases) {
    int64_t before = file->Position();
    EXPECT_EQ(file->Seek(c.offset, static_cast<SeekOrigin>(c.origin)), c.expected)
        << c.offset << " " << c.origin;
    if (c.expected < 0) {
      EXPECT_EQ(file->Position(), before);
    }
  }
  ASSERT_EQ(file->Seek(1, SeekOrigin::kBeginning), 1);
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, 8), 5u);
  EXPECT_EQ(std::string(buffer, 5), "bcdef");
  EXPECT_EQ(file->Position(), 6);
}

TEST_F(FileTest, EveryDescriptorIsClosedOnExec) {
  std::string path = MakeFile("data", "abc");
  auto created = File::Create(folder_ / "other", false, nullptr);
  auto opened = File::Open(path, OpenAccess::kReadWrite, ShareMode::kShared, nullptr);
  auto read_only = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  auto temporary = File::CreateTemporary("DAV", nullptr);
  for (File* file : {created.get(), opened.get(), read_only.get(), temporary.get()}) {
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(CloseOnExec(*file)) << file->Path();
  }
}

TEST_F(FileTest, OpenOfAMissingFileOrAFolderFails) {
  OsError error;
  EXPECT_EQ(File::Open(folder_ / "missing", OpenAccess::kReadWrite, ShareMode::kShared, &error),
            nullptr);
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(error.text.empty());
  EXPECT_EQ(File::Open(folder_.Path(), OpenAccess::kReadOnly, ShareMode::kShared, &error),
            nullptr);
  EXPECT_NE(error.code, 0);
}

TEST_F(FileTest, ExclusiveAndSharedOpensRefuseEachOther) {
  std::string path = MakeFile("data", "abc");
  OsError error;
  {
    auto exclusive = File::Open(path, OpenAccess::kReadWrite, ShareMode::kExclusive, &error);
    ASSERT_NE(exclusive, nullptr) << error.text;
    EXPECT_TRUE(File::ShareConflict(path, ShareMode::kShared));
    EXPECT_TRUE(File::ShareConflict(path, ShareMode::kExclusive));
    for (ShareMode share : {ShareMode::kShared, ShareMode::kExclusive}) {
      for (OpenAccess access : {OpenAccess::kReadWrite, OpenAccess::kReadOnly}) {
        error = OsError();
        EXPECT_EQ(File::Open(path, access, share, &error), nullptr);
        EXPECT_EQ(error.code, EBUSY);
        EXPECT_EQ(error.text, "sharing violation");
      }
    }
  }
  {
    auto shared = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, &error);
    ASSERT_NE(shared, nullptr) << error.text;
    EXPECT_FALSE(File::ShareConflict(path, ShareMode::kShared));
    EXPECT_TRUE(File::ShareConflict(path, ShareMode::kExclusive));
    auto second = File::Open(path, OpenAccess::kReadWrite, ShareMode::kShared, &error);
    EXPECT_NE(second, nullptr) << error.text;
    EXPECT_EQ(File::Open(path, OpenAccess::kReadWrite, ShareMode::kExclusive, &error), nullptr);
    EXPECT_EQ(error.text, "sharing violation");
  }
  // Everything closed: an exclusive open succeeds again.
  EXPECT_FALSE(File::ShareConflict(path, ShareMode::kExclusive));
  EXPECT_NE(File::Open(path, OpenAccess::kReadWrite, ShareMode::kExclusive, &error), nullptr);
}

TEST_F(FileTest, CreateRefusesAFileInUseAndEmptiesAFreeOne) {
  std::string path = MakeFile("data", "precious");
  OsError error;
  {
    auto user = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, &error);
    ASSERT_NE(user, nullptr) << error.text;
    EXPECT_EQ(File::Create(path, false, &error), nullptr);
    EXPECT_EQ(error.code, EBUSY);
    EXPECT_EQ(error.text, "sharing violation");
    EXPECT_EQ(ReadAll(*user), "precious");  // untouched
  }
  auto created = File::Create(path, true, &error);
  ASSERT_NE(created, nullptr) << error.text;
  EXPECT_EQ(created->Size(), 0);
  struct stat st;
  ASSERT_EQ(fstat(created->Descriptor(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A created file is not shared.
  EXPECT_EQ(File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, &error), nullptr);
  EXPECT_EQ(error.code, EBUSY);
}

// A symbolic link in a file's place, dangling or leading to a file: the makes and an open that
// refuses links neither go through it nor make what it leads to, and leave it as it is; an open
// that follows links (a name the user gave) reaches the file.
TEST_F(FileTest, NoMakeAndNoRefusingOpenGoesThroughALink) {
  const std::string target = MakeFile("target", "precious");
  const std::string missing = folder_ / "missing";
  const std::string link = folder_ / "link";
  using Call = std::function<std::unique_ptr<File>(OsError*)>;
  const std::pair<const char*, Call> calls[] = {
      {"Create", [&](OsError* e) { return File::Create(link, false, e); }},
      {"Create private", [&](OsError* e) { return File::Create(link, true, e); }},
      {"CreateNew", [&](OsError* e) { return File::CreateNew(link, e); }},
      {"Open refusing",
       [&](OsError* e) {
         return File::Open(link, OpenAccess::kReadWrite, ShareMode::kShared, e, LinkUse::kRefuse);
       }},
      {"Open read-only refusing",
       [&](OsError* e) {
         return File::Open(link, OpenAccess::kReadOnly, ShareMode::kExclusive, e, LinkUse::kRefuse);
       }},
  };
  for (const std::string& leads_to : {missing, target}) {
    (void)DeleteFile(link);
    ASSERT_EQ(symlink(leads_to.c_str(), link.c_str()), 0);
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(std::string(name) + " of a link to " + leads_to);
      OsError error;
      EXPECT_EQ(call(&error), nullptr);
      EXPECT_EQ(error.code, ELOOP);
      EXPECT_EQ(error.text, "a symbolic link is in its place");
      EXPECT_TRUE(IsSymbolicLink(link));
      EXPECT_FALSE(FileExists(missing));
      auto kept = File::Open(target, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(ReadAll(*kept), "precious");
    }
  }
  auto followed = File::Open(link, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(followed, nullptr);
  EXPECT_EQ(ReadAll(*followed), "precious");
  EXPECT_FALSE(IsSymbolicLink(target));
}

// CreateNew makes a file or nothing: a name already taken is refused and the file untouched.
TEST_F(FileTest, CreateNewRefusesANameTaken) {
  const std::string path = MakeFile("data", "precious");
  OsError error;
  EXPECT_EQ(File::CreateNew(path, &error), nullptr);
  EXPECT_EQ(error.code, EEXIST);
  auto old = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(ReadAll(*old), "precious");
  auto made = File::CreateNew(folder_ / "new", &error);
  ASSERT_NE(made, nullptr) << error.text;
  EXPECT_EQ(made->Size(), 0);
  EXPECT_EQ(File::Open(folder_ / "new", OpenAccess::kReadOnly, ShareMode::kShared, &error),
            nullptr);
  EXPECT_EQ(error.code, EBUSY);  // not shared, as a made file
}

TEST_F(FileTest, ReadOnlyFileRefusesWrites) {
  std::string path = MakeFile("data", "abc");
  auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(file->WriteAt(0, "x", 1), 0u);
  EXPECT_EQ(file->LastError().code, EBADF);
  EXPECT_EQ(file->Write("x", 1), 0u);
  EXPECT_EQ(file->Position(), 0);
  EXPECT_FALSE(file->SetSize(0));
  EXPECT_EQ(ReadAll(*file), "abc");
  EXPECT_TRUE(file->Flush());
}

// A read-only view shows the file's bytes as they are now, also those another process wrote
// after it was made; it covers exactly what was asked, across a memory page boundary, stays
// valid once its File is closed, and is refused for what the file does not hold.
TEST_F(FileTest, MappedViewFollowsWritesAndOutlivesItsFile) {
  std::string content(10000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  const std::string path = MakeFile("data", content);
  auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->MapForReading(0, 0), nullptr);
  EXPECT_EQ(file->MapForReading(9990, 11), nullptr);  // one byte past the end
  auto view = file->MapForReading(4090, 20);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Offset(), 4090u);
  EXPECT_EQ(view->Length(), 20u);
  const struct {
    uint64_t offset;
    size_t count;
    bool covered;
  } spans[] = {{4090, 20, true}, {4109, 1, true}, {4110, 0, true}, {4089, 1, false},
               {4100, 11, false}, {4110, 1, false}, {0, 4, false}};
  for (const auto& span : spans)
    EXPECT_EQ(view->Covers(span.offset, span.count), span.covered)
        << span.offset << "+" << span.count;
  auto loaded = [&] {
    char bytes[20];
    view->Load(4090, bytes, sizeof bytes);
    return std::string(bytes, sizeof bytes);
  };
  EXPECT_EQ(loaded(), content.substr(4090, 20));

  // Another process writes across the page boundary.
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    _exit(fd >= 0 && ::pwrite(fd, "WXYZ", 4, 4094) == 4 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  content.replace(4094, 4, "WXYZ");
  EXPECT_EQ(loaded(), content.substr(4090, 20));

  file.reset();
  auto writer = File::Open(path, OpenAccess::kReadWrite, ShareMode::kShared, nullptr);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->WriteAt(4109, "!", 1), 1u);
  content[4109] = '!';
  EXPECT_EQ(loaded(), content.substr(4090, 20));
  auto whole = writer->MapForReading(0, content.size());
  ASSERT_NE(whole, nullptr);
  std::string all(content.size(), '\0');
  whole->Load(0, all.data(), all.size());
  EXPECT_EQ(all, content);
}

// Another process cuts the file below a view: the next load finds zeros where the cut page
// was and the view dead, not the process; a view of another file goes on as before.  A view
// given back makes room: more views than the registry holds can be made one after another.
TEST_F(FileTest, AViewOfAFileCutByAnotherProcessDiesInsteadOfTheProcess) {
  const std::string content(3 * 4096, 'k');
  const std::string path = MakeFile("cut", content);
  const std::string other_path = MakeFile("other", content);
  auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  auto other_file = File::Open(other_path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(other_file, nullptr);
  auto view = file->MapForReading(4090, 20);  // across the first page boundary
  auto other = other_file->MapForReading(4090, 20);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(other, nullptr);
  char bytes[20];
  view->Load(4090, bytes, sizeof bytes);
  EXPECT_FALSE(view->Dead());

  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    _exit(fd >= 0 && ::ftruncate(fd, 100) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The first page still holds bytes (those past the end read as zeros without a fault); the
  // second is gone.
  view->Load(4090, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(20, '\0'));
  EXPECT_TRUE(view->Dead());
  other->Load(4090, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), content.substr(4090, 20));
  EXPECT_FALSE(other->Dead());
  view.reset();

  for (int i = 0; i < 200; ++i) {
    auto again = other_file->MapForReading(static_cast<uint64_t>(i), 1);
    ASSERT_NE(again, nullptr) << i;
    EXPECT_FALSE(again->Dead());
  }
}

// A kept view outlives the File that asked for it and serves the next File on the same file
// and stretch, but keeps none of the closed File's locks: its share token and byte locks go
// with its close.  Another stretch, or another file put under the name, gets a view of its own.
TEST_F(FileTest, AKeptViewServesTheNextOpenButNotTheClosedFilesLocks) {
  File::LetKeptViewsGo();
  std::string content(3 * 4096, 'a');
  content[5000] = 'b';
  const std::string path = MakeFile("kept", content);
  auto loaded = [](const FileView& view, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    view.Load(offset, bytes.data(), count);
    return bytes;
  };
  OsError error;
  const FileView* first = nullptr;
  {
    auto file = File::Open(path, OpenAccess::kReadWrite, ShareMode::kShared, &error);
    ASSERT_NE(file, nullptr) << error.text;
    ASSERT_EQ(file->Lock(100, 10), LockResult::kLocked);
    auto view = file->MapKept(0, content.size());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(loaded(*view, 4990, 20), content.substr(4990, 20));
    first = view.get();
  }
  EXPECT_FALSE(File::ShareConflict(path, ShareMode::kExclusive));
  auto again = File::Open(path, OpenAccess::kReadWrite, ShareMode::kExclusive, &error);
  ASSERT_NE(again, nullptr) << error.text;
  EXPECT_EQ(again->Lock(100, 10), LockResult::kLocked);
  auto kept = again->MapKept(0, content.size());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept.get(), first);
  EXPECT_EQ(again->WriteAt(5000, "c", 1), 1u);  // the kept view sees a write made since
  EXPECT_EQ(loaded(*kept, 5000, 1), "c");
  auto shorter = again->MapKept(0, content.size() - 1);
  ASSERT_NE(shorter, nullptr);
  EXPECT_NE(shorter.get(), first);
  again.reset();

  // Another file of the same size put under the name: its own bytes, through a view of its own.
  const std::string other = MakeFile("other", std::string(content.size(), 'z'));
  ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
  auto replaced = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, &error);
  ASSERT_NE(replaced, nullptr) << error.text;
  auto fresh = replaced->MapKept(0, content.size());
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh.get(), kept.get());
  EXPECT_EQ(loaded(*fresh, 4990, 20), std::string(20, 'z'));
  EXPECT_EQ(loaded(*kept, 5000, 1), "c");  // the old one lives on while held
  File::LetKeptViewsGo();
}

// A file keeps a view at each offset asked for (a database's header and its pages), so that
// the next open finds both; only the same offset with another length replaces one.
TEST_F(FileTest, AKeptViewIsKeptForEachOffsetOfAFile) {
  File::LetKeptViewsGo();
  const std::string path = MakeFile("kept_places", std::string(4 * 4096, 'h'));
  OsError error;
  auto open = [&] {
    auto file = File::Open(path, OpenAccess::kReadWrite, ShareMode::kShared, &error);
    EXPECT_NE(file, nullptr) << error.text;
    return file;
  };
  // Held here as well, so that no later view can take a freed one's address.
  std::shared_ptr<const FileView> header_view;
  std::shared_ptr<const FileView> pages_view;
  {
    auto file = open();
    ASSERT_NE(file, nullptr);
    header_view = file->MapKept(16, 100);
    pages_view = file->MapKept(4096, 3 * 4096);
    ASSERT_NE(header_view, nullptr);
    ASSERT_NE(pages_view, nullptr);
  }
  const FileView* header = header_view.get();
  const FileView* pages = pages_view.get();
  auto again = open();
  ASSERT_NE(again, nullptr);
  struct Ask {
    uint64_t offset;
    size_t length;
    const FileView* const* same_as;  // the view the ask must be served, null: a new one
  };
  const Ask asks[] = {
      {16, 100, &header},        {4096, 3 * 4096, &pages}, {16, 100, &header},
      {4096, 2 * 4096, nullptr},  // the pages' offset with another length: mapped anew
      {16, 100, &header},
  };
  std::vector<std::shared_ptr<const FileView>> held;
  for (const Ask& ask : asks) {
    auto view = again->MapKept(ask.offset, ask.length);
    ASSERT_NE(view, nullptr) << ask.offset << " " << ask.length;
    if (ask.same_as != nullptr)
      EXPECT_EQ(view.get(), *ask.same_as) << ask.offset << " " << ask.length;
    else
      EXPECT_NE(view.get(), pages) << ask.offset << " " << ask.length;
    held.push_back(view);
  }
  File::LetKeptViewsGo();
}

// The byte a copy of [offset, offset + count) loads after it: the first of the next memory
// page.  A view vouches for a copy exactly when the file still reaches that page.
uint64_t ProbeAfter(uint64_t offset, size_t count) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return ((offset + count - 1) / page + 1) * page;
}

// Cuts `path` to `size` from another process.
void CutFromAnotherProcess(const std::string& path, int64_t size) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    _exit(fd >= 0 && ::ftruncate(fd, size) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A copy through a view is vouched for only where the file, as another process left it, still
// reaches the memory page after the bytes copied: every byte copied is then the file's.  A cut
// inside the copied bytes, at their end, or between them and that page, and copies whose next
// page lies past the view, are refused; a copy that met a cut page kills the view, one that
// only lacked room for its probe does not.
TEST_F(FileTest, ACopyThroughAViewIsVouchedForOnlyWhereTheFileStillHoldsIt) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  std::string content(5 * page + 100, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(1 + (i * 131 + i / page) % 251);
  const int64_t whole = static_cast<int64_t>(content.size());
  const int64_t p = static_cast<int64_t>(page);
  const struct {
    int64_t cut;  // the size another process leaves; -1: no cut
    uint64_t offset;
    size_t count;
  } cases[] = {
      // No cut: refused only where the next page lies past the view.
      {-1, 0, page}, {-1, 10, 100}, {-1, 4 * page, page}, {-1, 4 * page + 1, page},
      {-1, 5 * page, 100}, {-1, 3 * page, 2 * page},
      // Cut at a page boundary: at the next page, in the copied page, past the copy's page.
      {2 * p, 0, page}, {2 * p, page, page}, {2 * p, page + 8, 10}, {2 * p, 2 * page, 8},
      {3 * p + 1, 2 * page, page}, {3 * p + 1, 3 * page - 1, 1},
      // Cut inside a page: bytes past the end of the last page read as zeros without a fault.
      {p + 10, 0, 100}, {p + 10, 100, page - 100}, {p + 10, page, 10}, {p + 10, page, 4},
      {p - 96, 0, page}, {p - 96, page - 200, 100}, {whole - 50, 4 * page, page},
      // Cut to nothing.
      {0, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cut " << c.cut << " copy " << c.offset << "+"
                                      << c.count);
    const std::string path = MakeFile("copy", content);
    auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
    ASSERT_NE(file, nullptr);
    auto view = file->MapForReading(0, content.size());
    ASSERT_NE(view, nullptr);
    if (c.cut >= 0) CutFromAnotherProcess(path, c.cut);
    const int64_t size = c.cut >= 0 ? c.cut : whole;
    const uint64_t probe = ProbeAfter(c.offset, c.count);
    const bool expected = probe < content.size() && static_cast<int64_t>(probe) < size;
    std::string copied(c.count, '\0');
    EXPECT_EQ(view->CopyHeld(c.offset, copied.data(), c.count), expected);
    if (expected) {
      EXPECT_EQ(copied, content.substr(c.offset, c.count));
    }
    // Only a load from a page the file lost kills the view.
    const bool met_cut = probe < content.size() && static_cast<int64_t>(probe) >= size;
    EXPECT_EQ(view->Dead(), met_cut);
    file.reset();
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
  // Outside the view: refused without a load.
  const std::string path = MakeFile("outside", content);
  auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  auto view = file->MapForReading(page, 2 * page);
  ASSERT_NE(view, nullptr);
  char bytes[16];
  EXPECT_FALSE(view->CopyHeld(page - 1, bytes, 2));
  EXPECT_FALSE(view->CopyHeld(3 * page - 1, bytes, 2));
  EXPECT_FALSE(view->CopyHeld(page, bytes, 0));
  EXPECT_TRUE(view->CopyHeld(page, bytes, sizeof bytes));
  EXPECT_EQ(std::string(bytes, sizeof bytes), content.substr(page, sizeof bytes));
  EXPECT_FALSE(view->Dead());
}

// A view records which of its pages a copy loaded: a copy loads the pages of its bytes and the
// page after them (its probe).  Bytes outside the view are never taken as loaded; a view that
// starts inside the file counts its pages from its own first page.
TEST_F(FileTest, AViewRecordsThePagesACopyLoads) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::string content(6 * page, 'x');
  const std::string path = MakeFile("loaded", content);
  auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(file, nullptr);
  const struct {
    uint64_t view_offset;
    uint64_t mark_offset;
    size_t mark_count;
    uint64_t ask_offset;
    size_t ask_count;
    bool loaded;
  } cases[] = {
      // The marked bytes and the probe's page: [page, 2 page) marks pages 1 and 2.
      {0, page, page, page, page, true},
      {0, page, page, page + 5, 100, true},
      {0, page, page, 2 * page, 8, false},     // its probe, page 3, was not marked
      {0, page, page, 2 * page - 8, 8, true},  // pages 1 and 2 (the probe)
      {0, page, page, 0, 8, false},
      {0, page, 10, 2 * page, 10, false},
      // Across a page boundary: the two pages and the probe.
      {0, page - 4, 8, page + 100, 8, true},
      {0, page - 4, 8, 0, 8, true},
      {0, page - 4, 8, 2 * page, 8, false},
      // Outside the view: never loaded, never marked.
      {2 * page, 0, 8, 0, 8, false},
      {2 * page, 2 * page, 8, 2 * page - 1, 2, false},
      {2 * page, 2 * page, 8, 2 * page, 8, true},
      {2 * page, 5 * page, page, 5 * page, page, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "view at " << c.view_offset << " marked " << c.mark_offset << "+"
                 << c.mark_count << " asked " << c.ask_offset << "+" << c.ask_count);
    auto view = file->MapForReading(c.view_offset, content.size() - c.view_offset);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->LoadedBefore(c.ask_offset, c.ask_count));
    view->MarkLoaded(c.mark_offset, c.mark_count);
    EXPECT_EQ(view->LoadedBefore(c.ask_offset, c.ask_count), c.loaded);
    EXPECT_FALSE(view->LoadedBefore(c.ask_offset, 0));
  }
}

// Another process cuts the file at random page boundaries and writes it back, over and over,
// while this one copies through views of it, mapping again whenever one died: no copy that is
// vouched for ever differs from the file's bytes, and the process lives.
TEST_F(FileTest, CopiesThroughViewsWhileAnotherProcessCutsAndGrowsTheFile) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  constexpr int kPages = 24;
  std::string content(kPages * page, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(1 + (i * 131 + i / page) % 251);
  const std::string path = MakeFile("churn", content);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) _exit(1);
    uint32_t seed = 12345;
    for (;;) {
      seed = seed * 1103515245 + 12345;
      const off_t keep = static_cast<off_t>((seed >> 8) % (kPages + 1) * page);
      if (::ftruncate(fd, keep) != 0) _exit(2);
      for (off_t at = keep; at < static_cast<off_t>(content.size());
           at += static_cast<off_t>(page))
        if (::pwrite(fd, content.data() + at, page, at) != static_cast<ssize_t>(page)) _exit(3);
    }
  }
  auto file = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
  ASSERT_NE(file, nullptr);
  std::unique_ptr<FileView> view;
  int vouched = 0, refused = 0, maps = 0, deaths = 0;
  uint32_t seed = 777;
  std::string copied(2 * page, '\0');
  // At least 20,000 copies, and on until views have met cut pages a few times.
  for (int i = 0; (i < 20000 || deaths < 20) && i < 5000000 && !HasFailure(); ++i) {
    if (view == nullptr || view->Dead()) {
      if (view != nullptr) ++deaths;
      view.reset();
      const int64_t size = file->Size();
      if (size > 0) view = file->MapForReading(0, static_cast<size_t>(size));
      if (view == nullptr) continue;
      ++maps;
    }
    seed = seed * 1103515245 + 12345;
    const size_t count = 1 + (seed >> 4) % (2 * page);
    const uint64_t offset = (seed >> 12) % content.size();
    if (view->Covers(offset, count) && view->CopyHeld(offset, copied.data(), count)) {
      ++vouched;
      ASSERT_EQ(copied.compare(0, count, content, offset, count), 0) << offset << "+" << count;
    } else if (++refused % 64 == 0 && !view->Dead()) {
      view.reset();  // made while the file was short: map it again at its size now
    }
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped early: " << WEXITSTATUS(status);
  EXPECT_GT(vouched, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(deaths, 0);
  RecordProperty("vouched", vouched);
  RecordProperty("refused", refused);
  RecordProperty("deaths", deaths);
}

TEST_F(FileTest, TemporaryFileIsPrivateAndInvisible) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
  ASSERT_EQ(setenv("TMPDIR", (folder_.Path() + "/").c_str(), 1), 0);
  EXPECT_EQ(TemporaryFolder(), folder_.Path());
  OsError error;
  auto first = File::CreateTemporary("DAV", &error);
  auto second = File::CreateTemporary("DAV", &error);
  if (old_tmpdir != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_NE(first, nullptr) << error.text;
  ASSERT_NE(second, nullptr) << error.text;
  EXPECT_NE(first->Path(), second->Path());
  EXPECT_EQ(first->Path().rfind(folder_.Path() + "/DAV", 0), 0u) << first->Path();
  EXPECT_FALSE(FileExists(first->Path()));
  EXPECT_TRUE(folder_.Entries().empty());
  struct stat st;
  ASSERT_EQ(fstat(first->Descriptor(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(first->WriteAt(0, "data", 4), 4u);
  char buffer[4];
  EXPECT_EQ(first->ReadAt(0, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "data");
  EXPECT_EQ(File::CreateTemporary("a/b", &error), nullptr);
}

TEST_F(FileTest, DeleteAndExists) {
  std::string path = MakeFile("data", "abc");
  EXPECT_TRUE(FileExists(path));
  EXPECT_FALSE(FileExists(folder_.Path()));
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(DeleteFile(path));
}

// Permission tests need a user that permissions apply to: as root, run them in a child that
// has dropped to "nobody".
template <typename Body>
void AsUnprivilegedUser(Body body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTest, WriteProtectedFileOpensReadOnlyAndCreateReplacesIt) {
  std::string path = MakeFile("data", "abc");
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  AsUnprivilegedUser([&] {
    bool ok = true;
    auto check = [&](bool condition) { ok = ok && condition; };
    check(File::Open(path, OpenAccess::kReadWrite, ShareMode::kShared, nullptr) == nullptr);
    {
      auto first = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
      auto second = File::Open(path, OpenAccess::kReadOnly, ShareMode::kShared, nullptr);
      check(first != nullptr && second != nullptr);
      if (first && second) {
        char buffer[3];
        check(first->ReadAt(0, buffer, 3) == 3 && std::memcmp(buffer, "abc", 3) == 0);
        check(first->WriteAt(0, "x", 1) == 0);
        // Read-only descriptors take shared locks: both may hold a byte.
        check(first->Lock(5, 1) == LockResult::kLocked);
        check(second->Lock(5, 1) == LockResult::kLocked);
        check(first->Lock(5, 1) == LockResult::kViolation);
        check(second->IsLocked(5, 1));
      }
      // In use: Create leaves it alone.
      check(File::Create(path, false, nullptr) == nullptr);
    }
    auto created = File::Create(path, false, nullptr);
    check(created != nullptr && created->Size() == 0);
    if (created) check(created->WriteAt(0, "new", 3) == 3);
    return ok;
  });
}

}  // namespace
}  // namespace sdb::platform
