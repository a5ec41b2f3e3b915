// Labels: core
#include "engine/storage/core/bit_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sdb {
namespace {

// Bit n lives in byte n / 8 under the mask 1 << (n % 8), so bit 13 lands in byte 1 as 0x20. All
// three bytes are compared, so a write that spills into a neighbour also fails.
TEST(BitBufferTest, LeastSignificantBitFirst) {
  struct Case {
    int32_t n;
    int byte;
    uint8_t mask;
  };
  const Case cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {8, 1, 0x01}, {13, 1, 0x20}, {23, 2, 0x80}};
  for (const Case& c : cases) {
    uint8_t buffer[3] = {0, 0, 0};
    SetBitInBuffer(true, c.n, buffer);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(buffer[b], b == c.byte ? c.mask : 0) << c.n;
    EXPECT_TRUE(GetBitInBuffer(c.n, buffer));
    SetBitInBuffer(false, c.n, buffer);
    EXPECT_EQ(buffer[c.byte], 0);
  }
}

// 160 bits fill the 20 bytes exactly, so n can reach the last bit of the buffer. The fixed seed
// repeats the same writes on each run.
TEST(BitBufferTest, RandomAgainstVectorBool) {
  std::mt19937 rng(7);
  std::vector<uint8_t> buffer(20, 0);
  std::vector<bool> ref(160, false);
  for (int step = 0; step < 2000; ++step) {
    const int32_t n = static_cast<int32_t>(rng() % 160);
    const bool value = rng() % 2;
    SetBitInBuffer(value, n, buffer.data());
    ref[n] = value;
  }
  for (int32_t n = 0; n < 160; ++n) ASSERT_EQ(GetBitInBuffer(n, buffer.data()), ref[n]) << n;
}

}  // namespace
}  // namespace sdb
