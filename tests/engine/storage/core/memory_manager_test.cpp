// Labels: core
#include "engine/storage/core/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

using testing::CodeOf;

TEST(MemoryManagerTest, BlockMisuse) {
  TSDBMemoryManager& mm = MemoryManager();
  const int64_t base = mm.AllocatedSize();

  EXPECT_EQ(CodeOf([&] { mm.GetMem(0); }), 30286);
  EXPECT_EQ(CodeOf([&] { mm.AllocMem(0); }), 30286);
  EXPECT_EQ(mm.GetMemSize(nullptr), 0);

  // One byte written past the end: the block is released, the variable cleared, the count
  // restored, and the overrun reported.
  void* p = mm.GetMem(10);
  EXPECT_EQ(mm.AllocatedSize(), base + 10);
  static_cast<uint8_t*>(p)[10] = 0xAB;
  EXPECT_EQ(CodeOf([&] { mm.FreeAndNillMem(p); }), 30137);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.AllocatedSize(), base);

  // An address inside a live block that is not its start: refused, nothing changes.
  void* q = mm.AllocMem(64);
  void* inner = static_cast<uint8_t*>(q) + 32;
  EXPECT_EQ(CodeOf([&] { mm.FreeAndNillMem(inner); }), 30001);
  EXPECT_EQ(inner, static_cast<uint8_t*>(q) + 32);
  EXPECT_EQ(CodeOf([&] { mm.GetMemSize(inner); }), 30005);
  EXPECT_EQ(CodeOf([&] { mm.ReallocMem(inner, 8); }), 30014);
  EXPECT_EQ(mm.AllocatedSize(), base + 64);
  mm.FreeAndNillMem(q);
  EXPECT_EQ(mm.AllocatedSize(), base);
}

TEST(MemoryManagerTest, ReallocKeepsAndZeroes) {
  TSDBMemoryManager& mm = MemoryManager();
  const int64_t base = mm.AllocatedSize();
  auto* p = static_cast<uint8_t*>(mm.GetMem(8));
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(i + 1);
  mm.ReallocMem(p, 4);
  EXPECT_EQ(mm.GetMemSize(p), 4);
  EXPECT_EQ(std::memcmp(p, "\x01\x02\x03\x04", 4), 0);
  mm.ReallocMemZero(p, 3000000);  // large enough for whole pages of the system
  EXPECT_EQ(std::memcmp(p, "\x01\x02\x03\x04", 4), 0);
  for (int i = 4; i < 3000000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(mm.AllocatedSize(), base + 3000000);

  // Reallocating a block whose guard is broken releases it and reports the overrun inside
  // 30014; nothing is leaked.
  p[3000000] = 0;
  int32_t code = 0;
  std::string text;
  try {
    mm.ReallocMem(p, 10);
  } catch (const ESDBException& e) {
    code = e.NativeError();
    text = e.Message();
  }
  EXPECT_EQ(code, 30014);
  EXPECT_NE(text.find("Memory overrun detected - Native error: 30137"), std::string::npos) << text;
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.AllocatedSize(), base);
}

// Growing and shrinking without a copy (heap realloc, remapped pages) keeps the contents, the
// guard and the count, and zeroes only when asked.
TEST(MemoryManagerTest, ReallocWithinOneMethod) {
  TSDBMemoryManager& mm = MemoryManager();
  const int64_t base = mm.AllocatedSize();
  struct Step {
    int32_t size;
    bool zero;
  };
  const Step steps[] = {{100, false},     {5000, true},     {2000000, true}, {2500000, false},
                        {9000000, true},  {1500000, false}, {3000000, true}, {64, false},
                        {70000, true}};
  auto* p = static_cast<uint8_t*>(mm.GetMem(16));
  for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(0xA0 + i);
  int32_t size = 16;
  for (const Step& step : steps) {
    // Bytes past the kept part must not leak into a zeroed tail.
    std::memset(p + 16, 0x5A, static_cast<size_t>(size - 16));
    mm.ReallocMem(p, step.size, step.zero);
    ASSERT_EQ(mm.GetMemSize(p), step.size);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(p[i], 0xA0 + i) << step.size;
    const int32_t kept = std::min(size, step.size);
    for (int32_t i = 16; i < kept; ++i) ASSERT_EQ(p[i], 0x5A) << step.size << " " << i;
    if (step.zero) {
      for (int32_t i = kept; i < step.size; ++i) ASSERT_EQ(p[i], 0) << step.size << " " << i;
    }
    EXPECT_EQ(mm.AllocatedSize(), base + step.size);
    size = step.size;
  }
  mm.FreeAndNillMem(p);  // raises if the guard was not moved along
  EXPECT_EQ(mm.AllocatedSize(), base);
}

TEST(MemoryManagerTest, LimitAndFreeMemory) {
  TSDBMemoryManager& mm = MemoryManager();
  EXPECT_GT(mm.GetFreeMemorySize(), 0);
  mm.SetMemoryLimit(mm.AllocatedSize() + 100);
  EXPECT_EQ(CodeOf([&] { mm.GetMem(101); }), 30004);
  void* p = mm.GetMem(100);
  EXPECT_EQ(mm.GetFreeMemorySize(), mm.MemoryLimit());
  mm.FreeAndNillMem(p);
  mm.SetMemoryLimit(0);
}

// The "THPeligible" line of the mapping of /proc/self/smaps that holds `p` (-1: none found).
int LargePagesEligible(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("THPeligible:", 0) == 0) {
      return std::stoi(line.substr(12));
    }
  }
  return -1;
}

// Where large pages are given only to blocks that ask for them, a block of many megabytes
// asks, made so or grown so, and a small one does not.
TEST(MemoryManagerTest, LargeBlocksAskForLargePages) {
  std::ifstream mode_file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string mode;
  std::getline(mode_file, mode);
  if (mode.find("[madvise]") == std::string::npos)
    GTEST_SKIP() << "large pages not given on request here: " << mode;
  TSDBMemoryManager& mm = MemoryManager();
  void* made = mm.GetMem(8 << 20);
  void* grown = mm.GetMem(2 << 20);
  EXPECT_EQ(LargePagesEligible(grown), 0);
  mm.ReallocMem(grown, 12 << 20);
  EXPECT_EQ(LargePagesEligible(made), 1);
  EXPECT_EQ(LargePagesEligible(grown), 1);
  mm.FreeAndNillMem(made);
  mm.FreeAndNillMem(grown);
}

TEST(MemoryManagerTest, MoveMemoryBlockOverlaps) {
  char up[] = "abcdef";
  MoveMemoryBlock(up, up + 1, 5);
  EXPECT_STREQ(up, "aabcde");
  char down[] = "abcdef";
  MoveMemoryBlock(down + 1, down, 5);
  EXPECT_STREQ(down, "bcdeff");
}

}  // namespace
}  // namespace sdb
