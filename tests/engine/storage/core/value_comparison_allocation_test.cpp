// Labels: values
//
// The typed comparison runs per row and per B-tree key: for fixed-size values and short texts
// it must not touch the heap.  This program replaces the global operator new to count the
// allocations made while a comparison runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_comparison.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace {
// Counts for the whole program, gtest's own allocations included, so the tests below read
// differences and not totals.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the allocator for everything linked into this program. A zero size asks malloc for one
// byte, because malloc(0) may return null and would then pass for a failed allocation.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// Blocks come from malloc above, so each form of delete has to end in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace sdb {
namespace {

using BT = TSDBBaseFieldType;
using Bytes = std::vector<uint8_t>;

Bytes Str(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
// The buffer is zero-filled and one unit longer than the text, which leaves a two-byte terminator:
// 18 characters take 38 bytes.
Bytes WStr(const std::u16string& s) {
  Bytes b((s.size() + 1) * 2, 0);
  std::memcpy(b.data(), s.data(), s.size() * 2);
  return b;
}
template <typename T>
Bytes Raw(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
// `bytes` at an odd address, as a field inside a record buffer may be.
Bytes Unaligned(const Bytes& bytes) {
  // The extra byte in front moves the value to offset 1, so a reader has to start at data() + 1.
  Bytes b(bytes.size() + 1, 0);
  std::copy(bytes.begin(), bytes.end(), b.begin() + 1);
  return b;
}

struct Case {
  const char* what;
  BT type1;
  Bytes data1;
  BT type2;
  Bytes data2;
  bool odd = false;  // both values one byte into their buffers
};

TEST(CompareTypedValuesAllocationTest, FixedValuesAndShortTextsDoNotAllocate) {
  // The customer names differ in their last character, so a comparison cannot be decided early.
  // The mixed pairs matter because one side may need conversion first, which is where a temporary
  // buffer would show up.
  const Case cases[] = {
      {"INTEGER", BT::kInteger, Raw<int32_t>(1), BT::kInteger, Raw<int32_t>(2)},
      {"SMALLINT vs INTEGER", BT::kSmallInt, Raw<int16_t>(1), BT::kInteger, Raw<int32_t>(2)},
      {"DATETIME", BT::kDateTime, Raw<int64_t>(5), BT::kDateTime, Raw<int64_t>(6)},
      {"FLOAT vs CURRENCY", BT::kFloat, Raw<double>(1), BT::kCurrency, Raw<double>(2)},
      {"EXTENDED", BT::kExtended, Bytes(10, 0), BT::kExtended, Bytes(10, 0)},
      {"STRING", BT::kString, Str("customer name 0001"), BT::kString, Str("customer name 0002")},
      {"CHAR vs STRING", BT::kChar, Str("customer name 0001"), BT::kString, Str("customer name 0002")},
      {"WIDESTRING", BT::kWideString, WStr(u"customer name 0001"), BT::kWideString,
       WStr(u"customer name 0002")},
      {"WIDESTRING in a record", BT::kWideString, WStr(u"customer name 0001"), BT::kWideString,
       WStr(u"customer name 0002"), true},
      {"WIDECHAR vs WIDESTRING", BT::kWideChar, WStr(u"customer name 0001"), BT::kWideString,
       WStr(u"customer name 0002")},
      {"STRING vs WIDESTRING", BT::kString, Str("customer name 0001"), BT::kWideString,
       WStr(u"customer name 0002")},
      {"WIDECHAR vs CHAR", BT::kWideChar, WStr(u"customer name 0001"), BT::kChar,
       Str("customer name 0002"), true},
      {"DATETIME vs its text", BT::kDateTime, Raw<int64_t>(0), BT::kString,
       Str("31/12/2020 23:59:59")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These copies allocate, so they are made before the counter is read.
    const Bytes a = c.odd ? Unaligned(c.data1) : c.data1;
    const Bytes b = c.odd ? Unaligned(c.data2) : c.data2;
    const size_t skip = c.odd ? 1 : 0;
    auto compare = [&] {
      return CompareTypedValues(a.data() + skip, b.data() + skip, c.type1, c.type2, false, false,
                                -1, true);
    };
    compare();  // the first comparison of a thread may set up its collators
    // The two loads enclose just the second call; the difference is taken before gtest handles it.
    const long before = g_allocations.load();
    compare();
    EXPECT_EQ(g_allocations.load() - before, 0);
  }
}

TEST(CompareTypedValuesAllocationTest, TypedValueCompareDoesNotAllocate) {
  TSDBVariant a, b;
  // Storing the texts may allocate, so it happens ahead of the counted span, as does one trial
  // comparison.
  a.SetAsWideString(u"customer name 0001");
  b.SetAsWideString(u"customer name 0002");
  a.Compare(b, false, false, false);
  long before = g_allocations.load();
  // This expectation sits inside the counted span. A passing EXPECT_EQ allocates nothing, but a
  // failing one builds a message, so the allocation check after it would then fail too.
  EXPECT_EQ(a.Compare(b, false, false, false), kCompareLess);
  EXPECT_EQ(g_allocations.load() - before, 0);
  TSDBVariant x, y;
  x.SetAsLargeInt(7);
  y.SetAsInteger(7);
  // No trial run here: comparing two integers of different width must be free of allocations on
  // its first call.
  before = g_allocations.load();
  EXPECT_EQ(x.Compare(y, false, false, false), kCompareEqual);
  EXPECT_EQ(g_allocations.load() - before, 0);
}

}  // namespace
}  // namespace sdb
