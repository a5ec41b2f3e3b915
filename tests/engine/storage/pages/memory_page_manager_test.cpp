// Labels: pages
#include "engine/storage/pages/memory_page_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::CodeOf;

TEST(MemoryPageManagerTest, NumbersAreReusedAndBuffersLent) {
  TSDBMemoryPageManager pm;
  EXPECT_EQ(pm.PageSize, 4096);
  EXPECT_EQ(pm.PageHeaderSize, 0);
  // Each guard gives its page back at the end of the round, so none is held when the changes are
  // applied.
  for (int expected = 0; expected < 60; ++expected) {
    auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex);
    EXPECT_EQ(page->PageNo, expected);
    EXPECT_FALSE(page->OwnsBuffer);
    // The page works directly on the store's memory, which is why it must not own, and so not
    // free, the buffer.
    EXPECT_EQ(page->Buffer, pm.StoredBuffer(expected));
    EXPECT_EQ(page->GetData(), page->Buffer);  // no page header
  }
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.PageCount, 60);
  // Capacity grows in steps of 50, so 60 pages need two steps.
  EXPECT_EQ(pm.Capacity(), 100);
  // Removed in descending order on purpose: the adds below get 3 before 7, so the lowest free
  // number goes first, and a new number (60) comes only when no gap is left.
  pm.RemovePage(0, 7);
  pm.RemovePage(0, 3);
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.PageCount, 58);
  EXPECT_FALSE(pm.IsAllocated(3));
  { auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex); EXPECT_EQ(page->PageNo, 3); }
  { auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex); EXPECT_EQ(page->PageNo, 7); }
  { auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex); EXPECT_EQ(page->PageNo, 60); }
  pm.CancelChanges(0);  // the three go back
  EXPECT_EQ(pm.PageCount, 58);
}

TEST(MemoryPageManagerTest, ChangesGoStraightIntoTheStore) {
  TSDBMemoryPageManager pm;
  int32_t no;
  {
    auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex);
    no = page->PageNo;
    // Written through the lent buffer, so the byte is in the store without any copying.
    page->GetData()[10] = 0x5A;
  }
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.StoredBuffer(no)[10], 0x5A);
  {
    // An enlarged page owns a copy; the commit copies its first page-size bytes back.
    auto page = TSDBPageGuard::Get(pm, 0, no, kAnyPageType);
    // 4116 bytes do not fit the store's 4096-byte buffer, so the page moves to a copy of its own,
    // with the old contents carried over.
    page->ResizeBuffer(4096 + 20);
    EXPECT_TRUE(page->OwnsBuffer);
    EXPECT_EQ(page->Buffer[10], 0x5A);
    page->Buffer[11] = 0x6B;
    page->IsDirty = true;
  }
  // The change sits in the page's own copy until the commit, unlike the write to the lent buffer
  // above.
  EXPECT_EQ(pm.StoredBuffer(no)[11], 0);
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.StoredBuffer(no)[11], 0x6B);
  // The cached page reads the store again: a later change goes straight in.
  {
    auto page = TSDBPageGuard::Get(pm, 0, no, kAnyPageType);
    EXPECT_FALSE(page->OwnsBuffer);
    EXPECT_EQ(page->Buffer, pm.StoredBuffer(no));
  }
}

TEST(MemoryPageManagerTest, UnallocatedNumbers) {
  TSDBMemoryPageManager pm;
  EXPECT_EQ(CodeOf([&] { pm.GetPage(0, 0, kAnyPageType); }), 10392);
  // The refused read must not leave an entry for page 0 in the cache.
  EXPECT_EQ(pm.CleanPages().Count(), 0);
  int32_t no;
  { auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex); no = page->PageNo; page->IsDirty = true; }
  pm.RemovePage(0, no);
  pm.ApplyChanges(0);
  // Once the removal is committed, the number counts as unallocated again, just like one never
  // handed out.
  EXPECT_EQ(CodeOf([&] { pm.GetPage(0, no, kAnyPageType); }), 10392);
  pm.RemovePage(0, no);  // a second removal must not drift the count
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.PageCount, 0);
}

TEST(MemoryPageManagerTest, ImageRoundTrip) {
  TSDBMemoryPageManager pm;
  for (int i = 0; i < 60; ++i) {
    auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex);
    // Each page is filled with a value of its own, up to 0x20 + 59 = 91, so a page loaded into the
    // wrong place shows.
    std::memset(page->Buffer, 0x20 + page->PageNo, 4096);
  }
  pm.RemovePage(0, 4);
  pm.RemovePage(0, 51);
  pm.ApplyChanges(0);

  TSDBMemoryStream image;
  pm.SaveToStream(image);
  // 20 bytes of fixed fields, then 8 bytes ahead of the allocation bits, and 13 bytes for 100 bits
  // rounded up. Page data covers the whole capacity, free pages included: 409,641 bytes in all.
  EXPECT_EQ(image.Size(), 4 + 4 + 4 + 2 + 2 + 4 + (8 + 13) + 100 * 4096);

  TSDBMemoryPageManager loaded;
  { auto page = TSDBPageGuard::Add(loaded, 0, ptTableIndex); }  // replaced by the image
  loaded.ApplyChanges(0);
  // Loading starts at the stream's position, so it has to go back to the image's first byte.
  image.SetPosition(0);
  loaded.LoadFromStream(image);
  EXPECT_EQ(loaded.PageCount, 58);
  EXPECT_EQ(loaded.Capacity(), 100);
  // The highest page is not the page count: 58 pages remain after two removals, but the last
  // number is still 59.
  EXPECT_EQ(loaded.HighestPage(), 59);
  // The gap survives the round trip, so the next page added to the loaded store gets number 4 and
  // not 60.
  EXPECT_FALSE(loaded.IsAllocated(4));
  EXPECT_TRUE(loaded.IsAllocated(5));
  {
    auto page = TSDBPageGuard::Get(loaded, 0, 37, kAnyPageType);
    // The last byte of the page shows that the full 4096 bytes were read from the right place.
    EXPECT_EQ(page->Buffer[4095], 0x20 + 37);
    EXPECT_NE(page->Buffer, pm.StoredBuffer(37));  // fresh buffers
  }
  { auto page = TSDBPageGuard::Add(loaded, 0, ptTableIndex); EXPECT_EQ(page->PageNo, 4); }
  loaded.ApplyChanges(0);
}

TEST(MemoryPageManagerTest, DamagedImagesReplaceNothing) {
  TSDBMemoryPageManager source;
  { auto page = TSDBPageGuard::Add(source, 0, ptTableIndex); }
  source.ApplyChanges(0);
  TSDBMemoryStream image;
  source.SaveToStream(image);
  const int64_t full_size = image.Size();
  // Points into the stream's own memory, so the cases damage the image in place.
  auto* bytes = static_cast<uint8_t*>(image.Memory());

  // Fields are little-endian: byte 12 is the low byte of page size 4096 (00 10), so 0x01 makes
  // 4097, and clearing byte 8 turns the growth step 50 into 0.
  struct Case {
    int offset;      // byte changed (-1: image cut short instead)
    uint8_t value;
    int32_t code;
  } cases[] = {{12, 0x01, 10372},  // page size 4097
               {14, 0x28, 10373},  // a page header
               {8, 0x00, 10371},   // growth step 0
               {-1, 0, 10375}};
  for (const Case& c : cases) {
    TSDBMemoryPageManager target;
    { auto page = TSDBPageGuard::Add(target, 0, ptTableIndex); page->Buffer[0] = 0x77; }
    target.ApplyChanges(0);
    uint8_t saved = 0;
    if (c.offset >= 0) {
      // Put back after the load, so each case meets an image with one fault only.
      saved = bytes[c.offset];
      bytes[c.offset] = c.value;
    } else {
      // The size is not restored in the loop, so this case has to stay last. The cut falls in the
      // page data, after the fixed fields were already accepted.
      image.SetSize(full_size - 100);
    }
    image.SetPosition(0);
    EXPECT_EQ(CodeOf([&] { target.LoadFromStream(image); }), c.code) << c.offset;
    if (c.offset >= 0) bytes[c.offset] = saved;
    // The marker and the page count show that a failed load leaves the old contents in place, even
    // when it fails as late as the page data.
    EXPECT_EQ(target.StoredBuffer(0)[0], 0x77);
    EXPECT_EQ(target.PageCount, 1);
  }

  // A held page keeps its buffer: loading is refused.
  image.SetSize(0);
  // The last case cut the image short, so a whole one is written before testing the refusal.
  source.SaveToStream(image);
  TSDBMemoryPageManager busy;
  { auto page = TSDBPageGuard::Add(busy, 0, ptTableIndex); }
  busy.ApplyChanges(0);
  // The guard lives to the end of the test, so the page is still held during the load.
  auto held = TSDBPageGuard::Get(busy, 0, 0, kAnyPageType);
  image.SetPosition(0);
  EXPECT_EQ(CodeOf([&] { busy.LoadFromStream(image); }), 20152);
}

// The image of a store that handed out one page (capacity 50, highest page 0, step 50).
void SaveOnePageStore(TSDBMemoryStream& image) {
  TSDBMemoryPageManager source;
  { auto page = TSDBPageGuard::Add(source, 0, ptTableIndex); }
  source.ApplyChanges(0);
  source.SaveToStream(image);
}

// Every size an image claims is held to what an image can hold, and checked against the
// bytes the stream has before memory is taken for it.
TEST(MemoryPageManagerTest, ImageSizeClaimsAreBounded) {
  TSDBMemoryStream image;
  SaveOnePageStore(image);
  // A separate copy of the bytes lets each case change one field of an otherwise valid image.
  const std::vector<uint8_t> good(static_cast<uint8_t*>(image.Memory()),
                                  static_cast<uint8_t*>(image.Memory()) + image.Size());
  // Overwrites a four-byte field: offset 0 is the capacity, 4 the highest page, 8 the growth step
  // and 20 the count of allocation bits.
  auto with = [&](int offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  const int32_t beyond = TSDBMemoryPageManager::kMaxCapacity + 1;
  // Pages are numbered from 0, so with capacity 50 the highest page may be 49 at most; 50 is the
  // first value refused.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
  } cases[] = {
      {"growth step above the largest", with(8, TSDBMemoryPageManager::kMaxGrowthStep + 1),
       10371},
      {"growth step beyond any image", with(8, beyond), 10371},
      {"growth step of 2^31 - 1", with(8, INT32_MAX), 10371},
      {"capacity beyond any image", with(0, beyond), 10369},
      {"highest page at the capacity", with(4, 50), 10370},
      // 2^31 - 1 allocation bits claimed by a few bytes: refused before 256 MB are taken.
      {"allocation bits beyond the stream", with(20, INT32_MAX), 10402},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSDBMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    stream.SetPosition(0);
    TSDBMemoryPageManager target;
    EXPECT_EQ(CodeOf([&] { target.LoadFromStream(stream); }), c.code);
    // The target was empty before, and a refused image must not have made it grow.
    EXPECT_EQ(target.Capacity(), 0);
  }

  // A store that never handed out a page (capacity 0) must have highest page 0: otherwise the
  // next page would make an image that cannot be loaded again.
  TSDBMemoryPageManager empty;
  TSDBMemoryStream empty_image;
  empty.SaveToStream(empty_image);
  int32_t highest = 2752512;
  std::memcpy(static_cast<uint8_t*>(empty_image.Memory()) + 4, &highest, 4);
  empty_image.SetPosition(0);
  TSDBMemoryPageManager target;
  EXPECT_EQ(CodeOf([&] { target.LoadFromStream(empty_image); }), 10370);
}

// The largest growth step an image may carry grows the allocation bits by that much once.
TEST(MemoryPageManagerTest, GrowthStaysWithinWhatAnImageCanHold) {
  TSDBMemoryStream image;
  SaveOnePageStore(image);
  const int32_t step = TSDBMemoryPageManager::kMaxGrowthStep;
  // Replaces the step of 50 in the image; the capacity of 50 stays as saved.
  std::memcpy(static_cast<uint8_t*>(image.Memory()) + 8, &step, 4);
  image.SetPosition(0);
  TSDBMemoryPageManager pm;
  pm.LoadFromStream(image);
  // Page 0 came with the image, so these adds take 1 to 50. Number 50 is the first beyond the
  // capacity and sets off the single growth.
  for (int i = 0; i < 50; ++i) { auto page = TSDBPageGuard::Add(pm, 0, ptTableIndex); }
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.Capacity(), 50 + step);
  EXPECT_EQ(pm.PageCount, 51);
}

TEST(PageTest, ResizeBufferBounds) {
  testing::FakePageStore store;
  TSDBPage page(&store);
  // Without a buffer there is nothing to enlarge, which has a code of its own.
  EXPECT_EQ(CodeOf([&] { page.ResizeBuffer(300); }), 20038);
  page.AllocBuffer();
  page.Buffer[255] = 0x44;
  // The store's pages are 256 bytes here: a size below that is refused, and exactly that size is
  // accepted.
  EXPECT_EQ(CodeOf([&] { page.ResizeBuffer(255); }), 20039);
  EXPECT_EQ(CodeOf([&] { page.ResizeBuffer(256); }), 0);
  page.ResizeBuffer(300);
  EXPECT_EQ(page.Buffer[255], 0x44);
  // Asks the memory manager for the real size of the block, not what the page believes.
  EXPECT_EQ(MemoryManager().GetMemSize(page.Buffer), 300);
}

TEST(PageHeaderTest, StoredOffsets) {
  TSDBPageHeader h = InitialPageHeader();
  // The bytes within each value differ, so a swapped byte order or a shifted field shows in the
  // comparison.
  h.Version = 0x01020304;
  h.PageType = static_cast<TSDBPageType>(0x0A0B);
  h.NextPageNo = 0x11121314;
  h.Crc = 0x21222324;
  h.CryptoAlgorithm = static_cast<TSDBCryptoKind>(0x31);
  h.ObjectID = 0x41424344;
  uint8_t b[40];
  StorePageHeader(b, h);
  // Fields are packed without alignment gaps: the four-byte next page number starts at offset 10,
  // right after the two-byte type. The FF bytes at 26 to 29 come from the initial header, not from
  // a value set above.
  const uint8_t expected[40] = {'D',  'O',  'R',  'O',  0x04, 0x03, 0x02, 0x01, 0x0B, 0x0A,
                                0x14, 0x13, 0x12, 0x11, 0x24, 0x23, 0x22, 0x21, 0,    0,
                                0x31, 0,    0x44, 0x43, 0x42, 0x41, 0xFF, 0xFF, 0xFF, 0xFF,
                                0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(0, std::memcmp(b, expected, 40));
  // These accessors read single fields from the stored bytes, so they must agree with the offsets
  // StorePageHeader writes.
  EXPECT_EQ(PageHeaderVersion(b), 0x01020304);
  EXPECT_EQ(PageHeaderType(b), static_cast<TSDBPageType>(0x0A0B));
  EXPECT_EQ(PageHeaderNextPageNo(b), 0x11121314);
  EXPECT_EQ(PageHeaderObjectID(b), 0x41424344);
  const TSDBPageHeader back = LoadPageHeader(b);
  // Compares the whole struct, so the fields this test never set have to survive the round trip
  // too.
  EXPECT_EQ(0, std::memcmp(&back, &h, sizeof h));
  EXPECT_STREQ(PageTypeName(ptTableIndex), "TableIndex Page");
  EXPECT_STREQ(PageTypeName(static_cast<TSDBPageType>(99)), "Unknown Page");
}

}  // namespace
}  // namespace sdb
