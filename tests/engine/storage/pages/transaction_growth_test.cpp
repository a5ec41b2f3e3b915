// Labels: pages
// What one transaction allocates for each page it adds or changes, counted through this
// program's own allocation functions: a transaction of eight thousand pages costs per page
// what one of a thousand does.  A list that grows by one entry at a time copies itself at every
// page, so its bytes per page grow with the transaction (a period close of 800 000 rows spent
// most of its time there).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/storage/pages/page.h"
#include "engine/storage/pages/page_manager.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> allocated_bytes{0};

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed))
    allocated_bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace sdb {
namespace {

// Pages numbered in turn and kept nowhere: only the page manager's own lists allocate.
class CountingStore : public TSDBPageManager {
 public:
  CountingStore() {
    PageSize = 256;
    PageHeaderSize = 40;
    PageDataSize = static_cast<uint16_t>(PageSize - PageHeaderSize);
    SetMaxCleanPages(100);
  }

 protected:
  void InternalAddPage(TSDBPage& page) override {
    page.PageNo = next_++;
    page.AllocBuffer();
  }
  void InternalRemovePage(int32_t) override {}
  bool InternalRead(TSDBPage& page) override {
    if (page.Buffer == nullptr) page.AllocBuffer();
    std::memset(page.Buffer, 0, PageSize);
    return true;
  }
  void InternalWrite(TSDBPage&) override {}

 private:
  int32_t next_ = 0;
};

enum class Kind { kAdded, kChanged };

// Bytes allocated per page by one transaction of `pages` pages of `kind`, committed.
double BytesPerPage(Kind kind, int32_t pages) {
  CountingStore store;
  allocated_bytes = 0;
  counting = true;
  for (int32_t i = 0; i < pages; ++i) {
    TSDBPage* page = kind == Kind::kAdded ? store.AddPage(1, ptTableRecord)
                                          : store.GetPage(1, i, kAnyPageType);
    page->GetData()[0] = 1;
    page->IsDirty = true;
    store.PutPage(page);
  }
  store.ApplyChanges(1);
  counting = false;
  return static_cast<double>(allocated_bytes.load()) / pages;
}

TEST(TransactionGrowthTest, BytesPerPageDoNotGrowWithTheTransaction) {
  for (Kind kind : {Kind::kAdded, Kind::kChanged}) {
    SCOPED_TRACE(kind == Kind::kAdded ? "added pages" : "changed pages");
    const double small = BytesPerPage(kind, 1000);
    const double large = BytesPerPage(kind, 8000);
    EXPECT_GT(small, 0);
    EXPECT_LT(large, small * 1.25) << "per page: " << small << " bytes at 1000, " << large
                                   << " at 8000";
  }
}

}  // namespace
}  // namespace sdb
