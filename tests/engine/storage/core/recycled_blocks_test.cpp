// Labels: core platform
#include "engine/storage/core/recycled_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace sdb {
namespace {

// A class that keeps at most four of its blocks per thread.
struct Kept {
  static void* operator new(size_t size) { return TSDBRecycledBlocks<Kept, 4>::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<Kept, 4>::Release(p, size);
  }
  virtual ~Kept() = default;
  int64_t value[6] = {};
};
// Larger than its base: its blocks are never kept as the base's.
struct Wider : Kept {
  int64_t more[10] = {};
};

// The blocks a thread frees come back to it for its next objects, up to the bound; the rest
// and blocks of another size go to the heap.  Where the address checker serves the heap,
// every block goes there and nothing is kept.
TEST(RecycledBlocksTest, ABoundedNumberOfFreedBlocksServeTheNextObjects) {
  std::vector<Kept*> made;
  for (int i = 0; i < 6; ++i) made.push_back(new Kept);
  std::set<void*> freed;
  for (Kept* k : made) {
    freed.insert(k);
    delete k;
  }
  // Another size goes to the heap both ways, through the base's functions.
  Kept* wider = new Wider;
  static_cast<Wider*>(wider)->more[9] = 1;
  delete wider;
  int reused = 0;
  made.clear();
  for (int i = 0; i < 6; ++i) {
    made.push_back(new Kept);
    made.back()->value[5] = i;  // a kept block is whole memory of the class
    reused += static_cast<int>(freed.count(made.back()));
  }
  if (SDB_RECYCLE_BLOCKS) EXPECT_GE(reused, 4);
  for (Kept* k : made) delete k;
}

// Objects made on one thread and freed on another: each thread keeps what it frees, and a
// thread that ends gives its kept blocks back (the leak checker would see them otherwise).
TEST(RecycledBlocksTest, BlocksFreedByAnotherThreadStayWithItUntilItEnds) {
  std::vector<Kept*> made;
  for (int i = 0; i < 12; ++i) made.push_back(new Kept);
  std::thread other([&] {
    for (Kept* k : made) delete k;
    // Served again from what this thread kept, and freed again before it ends.
    std::vector<Kept*> again;
    for (int i = 0; i < 8; ++i) again.push_back(new Kept);
    for (Kept* k : again) delete k;
  });
  other.join();
  // The freeing thread has gone; this one makes and frees as before.
  Kept* k = new Kept;
  k->value[0] = 1;
  delete k;
}

}  // namespace
}  // namespace sdb
