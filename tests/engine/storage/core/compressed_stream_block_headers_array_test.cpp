// Labels: core
#include "engine/storage/core/compressed_stream_block_headers_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

// Each field is derived from the index, so the test can rebuild any expected header without
// keeping a copy. For i = 2 the compressed size is 7, the uncompressed size 14 and the next offset
// 27.
TSDBCompressedBlockHeader HeaderFor(int64_t i) {
  TSDBCompressedBlockHeader h;
  h.CompSize = static_cast<int32_t>(i * 3 + 1);
  h.UncompSize = static_cast<int32_t>(i * 7);
  h.Crc32 = static_cast<uint32_t>(i * 2654435761u);
  h.SetNextOffset(20 + h.CompSize);
  return h;
}

TEST(CompressedStreamBlockHeadersArrayTest, GrowthKeepsEntries) {
  TSDBCompressedStreamBlockHeadersArray a;
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  // The growth step starts at 20 and doubles each time: 20, then 40 more gives 60, then 80 more
  // gives 140. After a step of 5120 the next is held to 10000, so 10220 grows to 20220.
  const std::vector<int64_t> expected = {20, 60, 140, 300, 620, 1260, 2540, 5100, 10220, 20220};
  std::vector<int64_t> seen;
  // Appending exactly 20220 entries fills the last capacity without starting another growth step.
  for (int64_t i = 0; i < expected.back(); ++i) {
    a.Append(HeaderFor(i), i * 1000);
    if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(a.AllocBy(), 10000);
  for (int64_t i = 0; i < a.Count(); ++i) {
    const TSDBCompressedBlockHeader want = HeaderFor(i);
    ASSERT_EQ(a.Headers(i).CompSize, want.CompSize);
    ASSERT_EQ(a.Headers(i).UncompSize, want.UncompSize);
    ASSERT_EQ(a.Headers(i).Crc32, want.Crc32);
    ASSERT_EQ(a.Headers(i).NextOffset(), want.NextOffset());
    ASSERT_EQ(a.Positions(i), i * 1000);
  }

  a.SetSize(3);  // spare room far beyond the threshold: cut
  EXPECT_EQ(a.Capacity(), 3);
  EXPECT_EQ(a.Positions(2), 2000);
  a.SetSize(0);
  EXPECT_EQ(a.Capacity(), 0);

  try {
    a.SetSize(-1);
    FAIL() << "no exception";
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.NativeError(), 10497);
  }
}

TEST(CompressedStreamBlockHeadersArrayTest, FindBlock) {
  TSDBCompressedStreamBlockHeadersArray a;
  EXPECT_EQ(a.FindBlock(12345), 0);  // empty
  // Only the positions matter for the lookup, so the four entries share one header.
  for (int64_t p : {100, 220, 400, 401}) a.Append(HeaderFor(0), p);
  struct Case {
    int64_t position, block;
  };
  // The answer is the last block that starts at or before the position: 399 is still in block 1,
  // 400 begins block 2. Positions before the first start give block 0, those past the last start
  // give block 3.
  const Case cases[] = {
      {-5, 0},  {0, 0},   {100, 0}, {219, 0}, {220, 1},   {399, 1},
      {400, 2}, {401, 3}, {402, 3}, {350, 1}, {1LL << 50, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(a.FindBlock(c.position), c.block) << c.position;
}

}  // namespace
}  // namespace sdb
