// Labels: streams
#include "engine/storage/streams/temporary_stream.h"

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

class TSDBTemporaryStreamTest : public ::testing::Test {
 protected:
  PrivateTempFolder folder_;
};

constexpr int32_t kLimit = 1048576;

TEST_F(TSDBTemporaryStreamTest, CreateDefaults) {
  TSDBTemporaryStream s;
  EXPECT_EQ(s.MemoryLimit(), kLimit);
  EXPECT_EQ(s.BlockSize(), 102400);
  EXPECT_TRUE(s.InMemory());
  EXPECT_FALSE(s.InMemoryOnly());
  EXPECT_NE(s.MemoryStream(), nullptr);
  EXPECT_EQ(s.FileStream(), nullptr);
  EXPECT_EQ(s.Size(), 0);
}

// 1,048,000 + 576 bytes fill the limit exactly and stay in memory; one byte more moves the
// stream into a private file with its content and position.
TEST_F(TSDBTemporaryStreamTest, MovesToAFileOnlyPastTheLimit) {
  struct Case {
    int64_t position;  // where the byte that passes the limit is written
  };
  for (const Case c : {Case{kLimit}, Case{500000}, Case{0}}) {
    SCOPED_TRACE(c.position);
    std::vector<uint8_t> model = Pattern(1048000, 1);
    TSDBTemporaryStream s;
    Fill(s, model);
    const auto more = Pattern(576, 2);
    Fill(s, more);
    model.insert(model.end(), more.begin(), more.end());
    EXPECT_TRUE(s.InMemory());
    EXPECT_EQ(s.Size(), kLimit);
    EXPECT_TRUE(folder_.Entries().empty());

    s.SetPosition(c.position);
    const uint8_t byte = 0xEE;
    EXPECT_EQ(s.Write(&byte, 1), 1);
    if (c.position == kLimit)
      model.push_back(byte);
    else
      model[c.position] = byte;

    EXPECT_FALSE(s.InMemory());
    EXPECT_EQ(s.MemoryStream(), nullptr);
    ASSERT_NE(s.FileStream(), nullptr);
    EXPECT_EQ(s.Position(), c.position + 1);
    EXPECT_EQ(s.Size(), static_cast<int64_t>(model.size()));
    EXPECT_EQ(ContentOf(s), model);
    EXPECT_EQ(s.FileName().rfind(folder_.Path() + "/DAV", 0), 0u) << s.FileName();
    EXPECT_EQ(s.FileStream()->FileName(), s.FileName());
    // The file exists only through the stream's descriptor, readable by this user alone.
    EXPECT_TRUE(folder_.Entries().empty());
    struct stat st {};
    ASSERT_EQ(fstat(s.FileStream()->Handle()->Descriptor(), &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GE(st.st_size, kLimit);
  }
  EXPECT_TRUE(folder_.Entries().empty());
}

TEST_F(TSDBTemporaryStreamTest, InMemoryOnlyNeverMoves) {
  TSDBTemporaryStream s(/*in_memory_only=*/true);
  EXPECT_TRUE(s.InMemoryOnly());
  const auto bytes = Pattern(3 * kLimit + 17);
  Fill(s, bytes);
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.FileStream(), nullptr);
  EXPECT_TRUE(s.FileName().empty());
  EXPECT_EQ(ContentOf(s), bytes);
  EXPECT_TRUE(folder_.Entries().empty());
}

// Large content written in odd pieces, then reshaped and copied, through the move.
TEST_F(TSDBTemporaryStreamTest, LargeContentRoundTripsThroughTheFile) {
  TSDBTemporaryStream s;
  std::vector<uint8_t> model;
  for (int i = 0; model.size() < 3u * kLimit; ++i) {
    const auto piece = Pattern(100003, static_cast<uint8_t>(i));
    Fill(s, piece);
    model.insert(model.end(), piece.begin(), piece.end());
  }
  ASSERT_FALSE(s.InMemory());
  EXPECT_EQ(ContentOf(s), model);

  s.SetSize(2000000);
  model.resize(2000000);
  EXPECT_EQ(s.Position(), 2000000);
  TSDBMemoryStream copy;
  s.SaveToStream(copy);
  EXPECT_EQ(ContentOf(copy), model);

  TSDBTemporaryStream part;
  part.LoadFromStreamPart(s, 1500000, 250000);  // passes its own limit while loading
  EXPECT_FALSE(part.InMemory());
  EXPECT_EQ(ContentOf(part), std::vector<uint8_t>(model.begin() + 250000, model.begin() + 1750000));
}

// When the file cannot be made (a temporary folder that takes no files, even from root), the
// write raises 10104 and the stream stays in memory, unchanged; a later write moves it.
TEST_F(TSDBTemporaryStreamTest, FailedMoveLeavesTheStreamInMemory) {
  TSDBTemporaryStream s;
  s.SetMemoryLimit(1000);
  Fill(s, Pattern(1000));
  const uint8_t byte = 7;
  setenv("TMPDIR", "/proc", 1);
  const auto raised = RaisedBy([&] { s.Write(&byte, 1); });
  setenv("TMPDIR", folder_.Path().c_str(), 1);
  EXPECT_EQ(raised.message, "Cannot create file. FileName = /proc/DAVXXXXXX - Native error: 10104");
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.FileStream(), nullptr);
  EXPECT_EQ(s.Position(), 1000);
  EXPECT_EQ(ContentOf(s), Pattern(1000));

  EXPECT_EQ(s.Write(&byte, 1), 1);
  EXPECT_FALSE(s.InMemory());
  auto expected = Pattern(1000);
  expected.push_back(byte);
  EXPECT_EQ(ContentOf(s), expected);
}

}  // namespace
}  // namespace sdb
