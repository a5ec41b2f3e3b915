// Labels: pages
// A memory page manager image (the stored pages of a memory table) loaded, then used: pages
// added, removed, read and written, index trees walked from a page, the image saved and
// loaded again.  Input: a flag byte, an operation count n, n operation bytes, the image.
// Flag bit 0 completes an image whose pages are cut short with zero pages (up to 64), so that
// a seed need not carry every page of its image.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/pages/btree_page.h"
#include "engine/storage/pages/memory_page_manager.h"
#include "fuzz/fuzz_util.h"

namespace sdb::fuzz {
namespace {

constexpr int32_t kSession = 0;
constexpr int64_t kPagesCompleted = 64;
constexpr int64_t kImageHeaderSize = 20;

void WalkTree(TSDBMemoryPageManager& manager, int32_t root_no, uint8_t key_byte) {
  TSDBPageKeyRef key_ref;
  TSDBBTreePage anchor(&manager, &key_ref);
  Refused([&] {
    auto root = anchor.GetChildPage(kSession, root_no);
    TSDBKeyPath path;
    root->CheckIntegrity(kSession, path);
  });
  Refused([&] {
    auto root = anchor.GetChildPage(kSession, root_no);
    TSDBKeyPath path;
    root->First(kSession, path);
    root->Last(kSession, path);
    const uint8_t key[4] = {key_byte, 0, 0, 0};
    root->FindKey(kSession, key, path, nullptr);
  });
  Refused([&] { manager.CancelChanges(kSession); });
}

void Operate(TSDBMemoryPageManager& manager, uint8_t op) {
  const int32_t capacity = manager.Capacity();
  const int32_t page_no = capacity > 0 ? (op >> 3) % capacity : 0;
  switch (op & 7) {
    case 0:
    case 1:
      Refused([&] {
        { TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableIndex); }
        manager.ApplyChanges(kSession);
      });
      break;
    case 2:
      Refused([&] {
        manager.RemovePage(kSession, page_no);
        manager.ApplyChanges(kSession);
      });
      break;
    case 3:
      Refused([&] {
        {
          TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, kAnyPageType);
          page->GetData()[op % manager.PageDataSize] ^= 0x5A;
          page->IsDirty = true;
        }
        manager.ApplyChanges(kSession);
      });
      break;
    case 4:
      WalkTree(manager, page_no, op);
      break;
    default: {
      TSDBMemoryStream image;
      manager.SaveToStream(image);
      image.SetPosition(0);
      manager.LoadFromStream(image);
      break;
    }
  }
  Refused([&] { manager.CancelChanges(kSession); });
}

}  // namespace
}  // namespace sdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Input in(data, size);
  const uint8_t flags = in.Byte();
  const std::vector<uint8_t> ops = in.Bytes(in.Byte());
  std::vector<uint8_t> image = in.Rest();
  if ((flags & 1) != 0 && static_cast<int64_t>(image.size()) >= kImageHeaderSize) {
    int32_t capacity = 0;
    std::memcpy(&capacity, image.data(), 4);
    const int64_t wanted = static_cast<int64_t>(image.size()) +
                           std::min<int64_t>(std::max(capacity, 0), kPagesCompleted) *
                               TSDBMemoryPageManager::kPageSize;
    image.resize(static_cast<size_t>(wanted), 0);
  }
  TSDBMemoryStream stream;
  Fill(stream, image.data(), image.size());
  TSDBMemoryPageManager manager;
  if (Refused([&] { manager.LoadFromStream(stream); })) return 0;
  for (uint8_t op : ops) Operate(manager, op);

  // What the manager holds now saves and loads back to the same image.
  TSDBMemoryStream first;
  manager.SaveToStream(first);
  first.SetPosition(0);
  TSDBMemoryPageManager again;
  again.LoadFromStream(first);
  TSDBMemoryStream second;
  again.SaveToStream(second);
  if (Content(first) != Content(second)) Finding("memory page image", "image not stable");
  return 0;
}
