// Labels: core
#include "engine/storage/core/byte_coding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace sdb {
namespace {

using Bytes = std::vector<uint8_t>;

// Stores `v` at an odd offset of a zeroed buffer, in both orders, and checks the bytes and
// the value read back.  The bytes around the field stay untouched.
template <typename T>
void CheckBothOrders(T v, const Bytes& little) {
  SCOPED_TRACE(testing::Message() << "width " << sizeof(T));
  ASSERT_EQ(little.size(), sizeof(T));
  Bytes big(little.rbegin(), little.rend());

  std::array<uint8_t, 16> buffer{};
  StoreLE<T>(buffer.data() + 3, v);
  EXPECT_EQ(Bytes(buffer.begin() + 3, buffer.begin() + 3 + sizeof(T)), little);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3 + sizeof(T)], 0);
  EXPECT_EQ(LoadLE<T>(buffer.data() + 3), v);

  buffer.fill(0);
  StoreBE<T>(buffer.data() + 3, v);
  EXPECT_EQ(Bytes(buffer.begin() + 3, buffer.begin() + 3 + sizeof(T)), big);
  EXPECT_EQ(LoadBE<T>(buffer.data() + 3), v);
  EXPECT_EQ(buffer[3 + sizeof(T)], 0);
}

TEST(ByteCodingTest, EveryWidthInBothOrders) {
  CheckBothOrders<uint8_t>(0xA5, {0xA5});
  CheckBothOrders<int8_t>(-2, {0xFE});
  CheckBothOrders<uint16_t>(0x0102, {0x02, 0x01});
  CheckBothOrders<int16_t>(-2, {0xFE, 0xFF});
  CheckBothOrders<uint32_t>(0x01020304u, {0x04, 0x03, 0x02, 0x01});
  CheckBothOrders<int32_t>(std::numeric_limits<int32_t>::min(), {0x00, 0x00, 0x00, 0x80});
  CheckBothOrders<uint64_t>(0x0102030405060708ull,
                            {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
  CheckBothOrders<int64_t>(-1, Bytes(8, 0xFF));
}

TEST(ByteCodingTest, FloatsAndEnumsKeepTheirBitPatterns) {
  // IEEE 754: 1.0f is 0x3F800000, -2.5 is 0xC004000000000000.
  CheckBothOrders<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
  CheckBothOrders<double>(-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0});
  enum class Kind : uint16_t { kA = 0x1234 };
  CheckBothOrders<Kind>(Kind::kA, {0x34, 0x12});
}

TEST(ByteCodingTest, TheWidthComesFromTheNamedType) {
  // An int argument stored as a 16-bit field writes two bytes, never four.
  std::array<uint8_t, 4> buffer{0xEE, 0xEE, 0xEE, 0xEE};
  const int value = 0x12345678;
  StoreLE<uint16_t>(buffer.data(), static_cast<uint16_t>(value));
  EXPECT_EQ(buffer, (std::array<uint8_t, 4>{0x78, 0x56, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace sdb
