// Labels: core streams
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/storage/core/bits_array.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/memory_stream.h"

namespace sdb {
namespace {

using testing::CodeOf;

// Copies the whole stored content, from its start to Size(), whatever the stream's position, so a
// test can compare right after a save without rewinding.
std::vector<uint8_t> Bytes(TSDBMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return std::vector<uint8_t>(p, p + s.Size());
}

// Adds the four bytes of `v` in the machine's own byte order, the layout the tests expect of both
// stored counts.
void Append(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

// Fills an empty stream with `bytes` and rewinds it.
void Fill(TSDBMemoryStream& s, const std::vector<uint8_t>& bytes) {
  s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(0);
}

// Accepts `room` bytes, then refuses every write.
class ShortStream : public TSDBStream {
 public:
  explicit ShortStream(int32_t room) : room_(room) {}
  int64_t GetSize() override { return written_; }
  void SetSize(int64_t) override {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override {
    // Takes only what still fits: with a room of 6, a write of 4 returns 4, the next write of 4
    // returns 2, and later ones return 0.
    const int32_t n = std::min(count, room_ - written_);
    written_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin) override { return written_; }

 private:
  int32_t room_;
  int32_t written_ = 0;
};

TEST(BitsArrayStreamTest, RoundTripIsByteExact) {
  for (int32_t size : {0, 1, 8, 13, 64, 1000}) {
    SCOPED_TRACE(size);
    TSDBBitsArray a;
    a.SetSize(size);
    for (int32_t i = 0; i < size; i += 3) a.SetBit(i, true);
    // Sets the top bit as well, since the step of three can miss it: for size 8 the loop stops at
    // bit 6.
    if (size > 0) a.SetBit(size - 1, true);

    TSDBMemoryStream s;
    a.SaveToStream(s);
    std::vector<uint8_t> want;
    Append(want, size);
    Append(want, a.SetCount());
    // Bits are packed eight to a byte, rounded up, so 13 bits add two bytes and 1000 add 125.
    if (size > 0) want.insert(want.end(), a.Data(), a.Data() + (size + 7) / 8);
    ASSERT_EQ(Bytes(s), want);  // an empty array writes only the two counts

    TSDBBitsArray b;
    b.SetSize(3000);  // loading replaces what was there
    b.SetAll();
    s.SetPosition(0);
    b.LoadFromStream(s);
    EXPECT_EQ(b.Size(), size);
    EXPECT_EQ(b.SetCount(), a.SetCount());
    for (int32_t i = 0; i < size; ++i) ASSERT_EQ(b.GetBit(i), a.GetBit(i)) << i;
    // A load must consume exactly what the save wrote, or whatever follows in the same stream
    // would be read from the wrong place.
    EXPECT_EQ(s.Position(), s.Size());
  }
}

TEST(BitsArrayStreamTest, StoredCountAndTailBitsAreNotTrusted) {
  // 10 bits, bits 0 and 9 set, a wrong count, and stale bits beyond the size in the last byte.
  std::vector<uint8_t> bytes;
  Append(bytes, 10);
  Append(bytes, 7);
  bytes.push_back(0x01);
  // 0xFE covers bits 9 to 15, of which only bit 9 lies inside the size of 10.
  bytes.push_back(0xFE);
  TSDBMemoryStream s;
  Fill(s, bytes);
  TSDBBitsArray a;
  a.LoadFromStream(s);
  EXPECT_EQ(a.SetCount(), 2);
  EXPECT_EQ(a.GetBitNoOfSetBit(1), 9);
  // Growing to 16 brings bits 10 to 15 into range; had the load kept them, the recount would give
  // 8.
  a.SetSize(16);
  EXPECT_EQ(a.CountSetBits(), 2);
}

TEST(BitsArrayStreamTest, ShortOrDamagedStreamsRaise) {
  std::vector<uint8_t> full;
  Append(full, 20);
  Append(full, 1);
  full.insert(full.end(), {0x10, 0, 0});
  struct Case {
    size_t keep;  // bytes of `full` the stream holds
    int32_t code;
  };
  // The full stream has 11 bytes, so these cuts fall inside the size, inside the count, and one
  // byte short of the three data bytes.
  const Case cases[] = {{2, 10401}, {6, 10426}, {10, 10402}};
  for (const Case& c : cases) {
    TSDBMemoryStream s;
    Fill(s, {full.begin(), full.begin() + c.keep});
    TSDBBitsArray a;
    // Starts with set bits, so the zero size and count below can only come from the failed load.
    a.SetSize(5);
    a.SetAll();
    EXPECT_EQ(CodeOf([&] { a.LoadFromStream(s); }), c.code) << c.keep;
    EXPECT_EQ(a.Size(), 0);  // a failed load leaves the array empty
    EXPECT_EQ(a.SetCount(), 0);
  }
  std::vector<uint8_t> negative;
  Append(negative, -8);
  Append(negative, 0);
  TSDBMemoryStream s;
  Fill(s, negative);
  TSDBBitsArray a;
  EXPECT_EQ(CodeOf([&] { a.LoadFromStream(s); }), 10498);
}

TEST(BitsArrayStreamTest, ShortWritesRaise) {
  TSDBBitsArray a;
  a.SetSize(20);
  struct Case {
    int32_t room;
    int32_t code;
  };
  // The same three places on the writing side: a room of 9 admits both counts but only one of the
  // three data bytes.
  for (const Case& c : {Case{2, 10398}, Case{6, 10427}, Case{9, 10400}}) {
    ShortStream s(c.room);
    EXPECT_EQ(CodeOf([&] { a.SaveToStream(s); }), c.code) << c.room;
  }
}

}  // namespace
}  // namespace sdb
