// Labels: streams
#include "engine/storage/streams/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "engine/platform/file.h"
#include "stream_test_util.h"

namespace sdb {
namespace {

using testing::ContentOf;
using testing::Fill;
using testing::Pattern;
using testing::PrivateTempFolder;
using testing::RaisedBy;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder_ and can
// check its exact entries.
class TSDBFileStreamTest : public ::testing::Test {
 protected:
  PrivateTempFolder folder_;
};

// Asks through the open descriptor, not the name, because a delete-on-close file has no name left
// to look up.
struct stat StatOf(const TSDBFileStream& s) {
  struct stat st {};
  EXPECT_EQ(fstat(s.Handle()->Descriptor(), &st), 0);
  return st;
}

TEST_F(TSDBFileStreamTest, CreateWriteReopen) {
  const std::string name = folder_.Path() + "/plain.dat";
  {
    TSDBFileStream s(name, /*delete_on_close=*/false, fmCreate);
    EXPECT_EQ(s.FileName(), name);
    EXPECT_EQ(s.Mode(), fmCreate);
    EXPECT_EQ(s.BlockSize(), 102400);
    Fill(s, Pattern(100));
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Position(), 100);
    // The position was 100, past the new end, so it is pulled back to 40.
    s.SetSize(40);  // lowers the position
    EXPECT_EQ(s.Position(), 40);
    s.SetPosition(10);
    s.SetSize(60);  // grows with zero bytes, keeps the position
    EXPECT_EQ(s.Position(), 10);
    uint8_t buffer[8];
    s.SetPosition(60);
    EXPECT_EQ(s.Read(buffer, 8), 0);
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::soBeginning), -1);  // refused
    EXPECT_EQ(s.Position(), 60);
  }
  // Shrinking to 40 and growing to 60 must have discarded old bytes 40-59: the file holds 40
  // pattern bytes and then 20 zeros, not the pattern written there first.
  auto expected = Pattern(40);
  expected.resize(60, 0);
  ASSERT_TRUE(platform::FileExists(name));
  {
    TSDBFileStream s(name, false, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(ContentOf(s), expected);
    const uint8_t byte = 1;
    EXPECT_EQ(s.Write(&byte, 1), 0);  // read-only: a failed call moves nothing
  }
  {
    TSDBFileStream s(name, false, fmOpenReadWrite);
    // Opening for writing keeps the content, so five bytes added at the end of 60 give 65.
    s.Seek(0, TSeekOrigin::soEnd);
    Fill(s, Pattern(5));
    EXPECT_EQ(s.Size(), 65);
  }
}

TEST_F(TSDBFileStreamTest, FailuresRaiseTheirTexts) {
  const std::string missing_folder = folder_.Path() + "/no-such-folder/x.dat";
  EXPECT_EQ(RaisedBy([&] { TSDBFileStream s(missing_folder, true, fmCreate); }).message,
            "Cannot create file. FileName = " + missing_folder + " - Native error: 10104");
  EXPECT_EQ(RaisedBy([&] { TSDBFileStream s(missing_folder, false, fmCreate); }).code, 10104);
  const std::string missing_file = folder_.Path() + "/missing.dat";
  EXPECT_EQ(RaisedBy([&] { TSDBFileStream s(missing_file, false, fmOpenReadWrite); }).message,
            "Cannot open file. FileName = " + missing_file + ", Mode = 2 - Native error: 10105");
  // None of the failed opens may leave a file behind, not even an empty one.
  EXPECT_TRUE(folder_.Entries().empty());
}

TEST_F(TSDBFileStreamTest, TemporaryNamesAreReservedInTheTempFolder) {
  const std::string a = GetTemporaryFileName();
  const std::string b = GetTemporaryFileName();
  EXPECT_NE(a, b);
  for (const auto& name : {a, b}) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(name.rfind(folder_.Path() + "/DAV", 0), 0u) << name;
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
    // The name is reserved by a real file, readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// A delete-on-close file, made either way, is private, has no name in its folder from its
// creation on, and leaves nothing behind.
TEST_F(TSDBFileStreamTest, DeleteOnCloseFilesLeaveNothingBehind) {
  {
    const std::string name = GetTemporaryFileName();
    TSDBFileStream named(name, /*delete_on_close=*/true, fmCreate);
    auto made = TSDBFileStream::CreateTemporary();
    // Checked while both streams are still open: the names must be gone already, including the one
    // GetTemporaryFileName reserved on disk.
    EXPECT_TRUE(folder_.Entries().empty());
    for (TSDBFileStream* s : {&named, made.get()}) {
      EXPECT_EQ(s->FileName().rfind(folder_.Path() + "/DAV", 0), 0u) << s->FileName();
      EXPECT_TRUE(s->DeleteOnClose());
      EXPECT_FALSE(platform::FileExists(s->FileName()));
      const struct stat st = StatOf(*s);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      // A link count of zero means only the open descriptor keeps the file alive, so the system
      // frees it on close, even if the process dies.
      EXPECT_EQ(st.st_nlink, 0u);
      // 300000 bytes exceed two of the 102400-byte blocks seen in the first test, so the nameless
      // file is proven usable beyond a single block.
      Fill(*s, Pattern(300000));
      EXPECT_EQ(ContentOf(*s), Pattern(300000));
    }
  }
  EXPECT_TRUE(folder_.Entries().empty());
}

}  // namespace
}  // namespace sdb
