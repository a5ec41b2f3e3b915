// Labels: streams
#include "engine/storage/streams/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "stream_test_util.h"

namespace sdb {
namespace {

using testing::ContentOf;
using testing::Fill;
using testing::Pattern;

// Exercises a stream that keeps its content in one block from the memory manager: adopting and
// releasing the block, resizing, seeking, reading, writing and growing. Most checks compare the
// whole content with a pattern of known bytes, so a call that should change nothing is shown to
// leave both bytes and position alone. The manager's allocation count and limit outlive a single
// stream, so tests measure against a starting count and put a changed limit back.
class TSDBMemoryStreamTest : public ::testing::Test {
 protected:
  int64_t Allocated() const { return MemoryManager().AllocatedSize(); }
  // Read while the fixture is built, before the test body allocates, so a later count equal to it
  // means that the stream has given back its memory.
  const int64_t base_ = MemoryManager().AllocatedSize();
};

TEST_F(TSDBMemoryStreamTest, AdoptsABlockAndFreesItWhenDestroyed) {
  {
    void* block = MemoryManager().GetMem(37);
    std::memcpy(block, Pattern(37).data(), 37);
    // The constructor gets no length: the size of 37 comes from the block itself. The inner scope
    // destroys the stream before the count is compared.
    TSDBMemoryStream s(block);
    EXPECT_EQ(s.Size(), 37);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Memory(), block);
    EXPECT_EQ(ContentOf(s), Pattern(37));
  }
  EXPECT_EQ(Allocated(), base_);
  TSDBMemoryStream empty(nullptr);
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.Memory(), nullptr);
}

TEST_F(TSDBMemoryStreamTest, SetSizeLowersPositionAndZeroFrees) {
  TSDBMemoryStream s;
  Fill(s, Pattern(100));
  EXPECT_EQ(s.Position(), 100);
  s.SetSize(40);
  EXPECT_EQ(s.Size(), 40);
  EXPECT_EQ(s.Position(), 40);
  EXPECT_EQ(MemoryManager().GetMemSize(s.Memory()), 40);  // SetSize gives the exact size
  EXPECT_EQ(ContentOf(s), Pattern(40));

  s.SetPosition(10);
  s.SetSize(60);  // grows: position stays, the new bytes are zero
  EXPECT_EQ(s.Position(), 10);
  auto expected = Pattern(40);
  expected.resize(60, 0);
  EXPECT_EQ(ContentOf(s), expected);

  // A negative size acts like zero: the block is freed and the position returns to 0.
  for (int64_t size : {0, -5}) {
    Fill(s, Pattern(10));
    s.SetSize(size);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(Allocated(), base_);
  }
}

TEST_F(TSDBMemoryStreamTest, ReadAtOrBeyondEndMovesNothing) {
  TSDBMemoryStream s;
  Fill(s, Pattern(20));
  uint8_t buffer[4];
  for (int64_t position : {20, 21, 1000, -1}) {
    s.SetPosition(position);
    EXPECT_EQ(s.Read(buffer, 4), 0) << position;
    EXPECT_EQ(s.Position(), position);
  }
  // Two bytes remain at position 18 of 20, so a request for 4 is cut to 2 instead of failing.
  s.SetPosition(18);
  EXPECT_EQ(s.Read(buffer, 4), 2);
  EXPECT_EQ(s.Position(), 20);
  s.SetPosition(0);
  EXPECT_EQ(s.Read(buffer, 0), 0);
  EXPECT_EQ(s.Read(buffer, -3), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST_F(TSDBMemoryStreamTest, SeekIsNotClampedAndGapsReadAsZero) {
  TSDBMemoryStream s;
  Fill(s, Pattern(10));
  // With 10 bytes of content, soEnd plus 5 gives 15, then 3 back gives 12, then 20 back gives -8.
  // Seeking alone neither fails nor changes the size.
  EXPECT_EQ(s.Seek(5, TSeekOrigin::soEnd), 15);
  EXPECT_EQ(s.Seek(-3, TSeekOrigin::soCurrent), 12);
  EXPECT_EQ(s.Seek(-20, TSeekOrigin::soCurrent), -8);
  // Writing 2 bytes at 14 makes the size 16, and bytes 10 to 13, which were never written, must
  // read as zero.
  s.SetPosition(14);
  const uint8_t tail[2] = {0xAA, 0xBB};
  EXPECT_EQ(s.Write(tail, 2), 2);
  EXPECT_EQ(s.Size(), 16);
  auto expected = Pattern(10);
  expected.insert(expected.end(), {0, 0, 0, 0, 0xAA, 0xBB});
  EXPECT_EQ(ContentOf(s), expected);
}

// Positions sought beyond the 64-bit range (a damaged stored offset added to another) stay
// at its ends instead of wrapping into the stream.
TEST_F(TSDBMemoryStreamTest, SeeksBeyondThe64BitRangeStayAtItsEnds) {
  TSDBMemoryStream s;
  Fill(s, Pattern(10));
  EXPECT_EQ(s.Seek(INT64_MAX, TSeekOrigin::soBeginning), INT64_MAX);
  EXPECT_EQ(s.Seek(INT64_MAX, TSeekOrigin::soCurrent), INT64_MAX);
  EXPECT_EQ(s.Seek(INT64_MAX, TSeekOrigin::soEnd), INT64_MAX);
  uint8_t byte = 0;
  EXPECT_EQ(s.Read(&byte, 1), 0);
  // Even one byte at INT64_MAX would end outside the range, so the write reports 0 bytes.
  EXPECT_EQ(s.Write(&byte, 1), 0);
  EXPECT_EQ(s.Seek(INT64_MIN, TSeekOrigin::soBeginning), INT64_MIN);
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soCurrent), INT64_MIN);
  EXPECT_EQ(s.Write(&byte, 1), 0);
  EXPECT_EQ(ContentOf(s), Pattern(10));
}

// The room a growing stream takes is counted in 64 bits: past about 1.43 GB half the capacity
// again no longer fits 32 bits, and the block then grows to the 2^31 - 1 limit.
TEST_F(TSDBMemoryStreamTest, GrowthRoomIsCountedIn64Bits) {
  // The grown capacity is the larger of what is needed and half as much again: 1000 becomes 1500
  // when 1001 are needed, but 4000 when 4000 are. 1500000000 would become 2250000000, above 2^31 -
  // 1, so it stops at that limit.
  struct Case {
    int32_t capacity, needed, grown;
  } cases[] = {{0, 1, 64},
               {1000, 1001, 1500},
               {1000, 4000, 4000},
               {1500000000, 1500000001, INT32_MAX},
               {INT32_MAX - 1, INT32_MAX, INT32_MAX}};
  for (const Case& c : cases)
    EXPECT_EQ(TSDBMemoryStream::GrownCapacity(c.capacity, c.needed), c.grown) << c.capacity;
}

TEST_F(TSDBMemoryStreamTest, WritesThatCannotLandMoveNothing) {
  TSDBMemoryStream s;
  Fill(s, Pattern(10));
  const uint8_t data[4] = {1, 2, 3, 4};
  struct Case {
    int64_t position;
    const char* why;
  };
  // Four bytes from INT32_MAX - 2 would end at 2^31 + 1. The third position, cut to 32 bits, would
  // be 5 and overwrite existing content.
  for (const Case& c : {Case{-1, "negative position"}, Case{INT32_MAX - 2, "end beyond 2^31 - 1"},
                        Case{(int64_t{1} << 32) + 5, "beyond 4 GiB, not wrapped to 5"},
                        Case{INT64_MAX - 1, "end beyond the 64-bit range"}}) {
    EXPECT_EQ(s.Seek(c.position, TSeekOrigin::soBeginning), c.position) << c.why;
    EXPECT_EQ(s.Write(data, 4), 0) << c.why;
    EXPECT_EQ(s.Position(), c.position) << c.why;
    EXPECT_EQ(ContentOf(s), Pattern(10)) << c.why;
  }
  EXPECT_EQ(s.Write(data, 0), 0);
  // SetSize reports a size over the limit by throwing, while Write returns 0; both leave the
  // content as it was.
  EXPECT_THROW(s.SetSize(int64_t{1} << 31), EStreamError);
  EXPECT_EQ(s.Size(), 10);
}

TEST_F(TSDBMemoryStreamTest, MatchesAReferenceUnderRandomOperations) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TSDBMemoryStream s;
    testing::CheckAgainstReference(s, 20261212 + seed, 4000);
  }
}

TEST_F(TSDBMemoryStreamTest, ReleaseMemoryHandsOverAnExactBlock) {
  TSDBMemoryStream s;
  // The ten writes append to one another, 70 bytes in all. Growth may leave the block larger than
  // that, so releasing it has to trim it to the exact size that an adopting stream will read from
  // it.
  for (int i = 0; i < 10; ++i) Fill(s, Pattern(7));
  void* block = s.ReleaseMemory();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemoryManager().GetMemSize(block), 70);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
  TSDBMemoryStream again(block);  // and another stream can adopt it
  EXPECT_EQ(again.Size(), 70);
  void* back = again.ReleaseMemory();
  EXPECT_EQ(back, block);  // already exact: the same block comes back
  // After ReleaseMemory the caller owns the block, so the test has to free it.
  MemoryManager().FreeAndNillMem(back);
  EXPECT_EQ(TSDBMemoryStream().ReleaseMemory(), nullptr);
}

// Growth leaves room for later writes; under a memory limit that the room would pass, the
// write still succeeds with the exact size.
TEST_F(TSDBMemoryStreamTest, GrowthFallsBackToExactSizeUnderALimit) {
  // Resets the limit even if the test ends early. It is declared before the stream, so it is
  // destroyed after it.
  struct LimitGuard {
    ~LimitGuard() { MemoryManager().SetMemoryLimit(0); }
  } guard;
  TSDBMemoryStream s;
  Fill(s, Pattern(600));
  // The 600 bytes in use are already part of Allocated(), and the old block still counts while the
  // new one is made. The 700 on top admit a new block of 610 but not one of 900, which is 600 and
  // half again.
  MemoryManager().SetMemoryLimit(Allocated() + 700);  // room for 600 + 610, not 600 + 900
  Fill(s, Pattern(10));
  EXPECT_EQ(s.Size(), 610);
  MemoryManager().SetMemoryLimit(0);
  auto expected = Pattern(600);
  const auto more = Pattern(10);
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(ContentOf(s), expected);
}

}  // namespace
}  // namespace sdb
