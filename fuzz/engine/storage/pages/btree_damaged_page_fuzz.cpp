// Labels: btree
// B-tree operations over damaged index pages.  A tree of page-number keys is built in small
// pages (a few entries each, so that even a short tree has several levels), its stored pages
// are damaged as a file could be, and a sequence of tree operations runs over them: each may
// fail with an index error, none may read or write outside a page, follow links forever or
// leave a page held.
//
// Input: key count byte, damage count d, d damages (page, offset, byte: 3 bytes each), then
// operations of 3 bytes (operation, key low byte, key high byte).
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/pages/btree_page.h"
#include "fuzz/fuzz_util.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb::fuzz {
namespace {

using sdb::testing::FakePageStore;

constexpr int32_t kSession = 1;
constexpr uint16_t kPageSize = 128;
constexpr uint16_t kHeaderSize = 40;

std::map<int32_t, std::vector<uint8_t>> BuildTree(int32_t keys, int32_t& root_no) {
  FakePageStore store(kPageSize, kHeaderSize);
  TSDBPageKeyRef key_ref;
  {
    TSDBBTreePage anchor(&store, &key_ref);
    auto root = anchor.AddChildPage(kSession);
    root->InitRoot();
    root->SetDirty(true);
    root_no = root->GetPageNo();
    for (int32_t k = 0; k < keys; ++k) {
      uint8_t key[4];
      StoreLE<int32_t>(key, 2 * k);
      const uint8_t ref[2] = {static_cast<uint8_t>(k), 0};
      TSDBKeyPath path;
      root->InsertKey(kSession, key, path, ref);
    }
  }
  store.ApplyChanges(kSession);
  return store.stored;
}

void Operate(FakePageStore& store, TSDBPageKeyRef& key_ref, int32_t root_no, uint8_t op,
             int32_t value) {
  TSDBBTreePage anchor(&store, &key_ref);
  uint8_t key[4];
  StoreLE<int32_t>(key, value);
  const uint8_t ref[2] = {static_cast<uint8_t>(value), 0};
  const bool failed = Refused([&] {
    auto root = anchor.GetChildPage(kSession, root_no);
    TSDBKeyPath path;
    switch (op % 10) {
      case 0: root->InsertKey(kSession, key, path, ref); break;
      case 1: root->DeleteKey(kSession, key, path, ref); break;
      case 2: root->FindKey(kSession, key, path, ref); break;
      case 3: root->First(kSession, path); break;
      case 4: root->Last(kSession, path); break;
      case 5: root->PositionByCondition(kSession, (op & 16) != 0, path, static_cast<TSDBScanCondition>((op >> 5) % 6), key); break;
      case 6: root->CheckIntegrity(kSession, path); break;
      case 7: {
        uint8_t first[4], last[4], entry_ref[2];
        root->GetFirstKey(kSession, first);
        root->GetLastKey(kSession, last);
        root->GetFirstEntry(kSession, first, entry_ref);
        root->GetLastEntry(kSession, last, entry_ref);
        break;
      }
      case 8: root->Drop(kSession, (op & 16) != 0); break;
      default: {  // walk the leaf level from the first entry
        if (!root->First(kSession, path)) break;
        int32_t page_no = path.At(path.Depth - 1).PageNo;
        for (int steps = 0; page_no != -1 && steps < 10000; ++steps) {
          auto leaf = anchor.GetChildPage(kSession, page_no);
          page_no = leaf->GetRightSibling();
        }
        break;
      }
    }
  });
  // A failed operation is rolled back, as a statement that raised would be; a good one stays.
  if (failed) {
    Refused([&] { store.CancelChanges(kSession); });
  } else if (Refused([&] { store.ApplyChanges(kSession); })) {
    Refused([&] { store.CancelChanges(kSession); });
  }
}

}  // namespace
}  // namespace sdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Input in(data, size);
  const int32_t keys = in.Byte();
  int32_t root_no = -1;
  static std::map<int32_t, std::map<int32_t, std::vector<uint8_t>>> built;  // by key count
  auto it = built.find(keys);
  if (it == built.end()) it = built.emplace(keys, BuildTree(keys, root_no)).first;
  root_no = 0;  // the first page added

  FakePageStore store(kPageSize, kHeaderSize);
  store.stored = it->second;
  const int32_t pages = static_cast<int32_t>(store.stored.size());
  const int damages = in.Byte();
  for (int i = 0; i < damages && !in.Empty(); ++i) {
    const uint8_t page = in.Byte();
    const uint8_t where = in.Byte();
    const uint8_t value = in.Byte();
    // Offsets below 64 hit the page header and the B-tree header most of the time.
    const int32_t offset = (where & 0x80) ? where % kPageSize : kHeaderSize + (where & 0x3F) % 24;
    auto& bytes = std::next(store.stored.begin(), page % pages)->second;
    bytes[static_cast<size_t>(offset)] = value;
  }
  TSDBPageKeyRef key_ref;
  while (in.Left() >= 3) {
    const uint8_t op = in.Byte();
    const int32_t value = in.Byte() | (static_cast<int8_t>(in.Byte()) << 8);
    Operate(store, key_ref, root_no, op, value);
  }
  return 0;
}
