// TSDBBTreePage: one B-tree node or leaf page (page type 12) and its stored layout.
//
// The B-tree header sits at offset 0 of the page's data part (after the 40-byte page header
// in the database file, at the first byte of a headerless memory or temporary page):
//
//   offset  size  field            meaning
//        0     1  IsRoot           1 on the root page
//        1     1  IsLeaf           1 on a leaf, 0 on a node
//        2     4  LeftSibling      previous page of the same level, -1 for none (signed)
//        6     4  RightSibling     next page of the same level, -1 for none (signed)
//       10     1  RootMark         1 after InitRoot and in pages split off a root; never read
//       11     1  HasRecordIDs     written 0; when set every entry carries 6 more bytes
//       12     2  KeySize          bytes of a key in this page (unsigned)
//       14     2  EntryCount       entries in use (unsigned)
//       16     2  ExtraHeaderSize  bytes between the header and the first entry; written 0
//       18        entries
//
// Entry i starts at 18 + ExtraHeaderSize + i * E, packed without gaps, where the entry size
// E = KeySize + reference size + (6 when HasRecordIDs).  An entry is the key followed by its
// reference: on a leaf the key reference's RefSize bytes (a 6-byte record id, or a 2-byte value
// in a page-number index); on a node the 4-byte signed number of the child page, whose subtree
// keys start at this entry's key (entry 0's key of a node is never compared).  Every level is
// a doubly linked list through the siblings, in key order.  All integers little-endian.
//
// With D the page's data size and O = 18 + ExtraHeaderSize the offset of the first entry
// (18 on every page the engine writes): room for one more entry when (count + 1) * E + O <= D;
// overfull when count * E + O > D (a page may hold one entry too many in an enlarged buffer
// until it is split; only the first page-size bytes are ever stored); underfull when
// count * E < (D - O) / 2; mergeable into another page when (count + other count) * E + the
// other's O < the other's D.  So a page holds at most (D - O) / E entries at rest, and a page
// that cannot hold two (a damaged extra header or record-id flag) is not a page of the tree.
//
// A TSDBBTreePage is short-lived: it holds one page obtained from the page manager and gives
// it back when it is destroyed (or at PutChildPage).  Header setters write the field only;
// the caller marks the page dirty (SetDirty) when it changed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/recycled_blocks.h"
#include "engine/storage/pages/btree_key_ref.h"
#include "engine/storage/pages/btree_page_controller.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

#pragma pack(push, 1)
struct TSDBBTreePageHeader {
  uint8_t IsRoot;
  uint8_t IsLeaf;
  int32_t LeftSibling;
  int32_t RightSibling;
  uint8_t RootMark;
  uint8_t HasRecordIDs;
  uint16_t KeySize;
  uint16_t EntryCount;
  uint16_t ExtraHeaderSize;
};
#pragma pack(pop)

static_assert(sizeof(TSDBBTreePageHeader) == 18);
static_assert(offsetof(TSDBBTreePageHeader, IsLeaf) == 1);
static_assert(offsetof(TSDBBTreePageHeader, LeftSibling) == 2);
static_assert(offsetof(TSDBBTreePageHeader, RightSibling) == 6);
static_assert(offsetof(TSDBBTreePageHeader, RootMark) == 10);
static_assert(offsetof(TSDBBTreePageHeader, HasRecordIDs) == 11);
static_assert(offsetof(TSDBBTreePageHeader, KeySize) == 12);
static_assert(offsetof(TSDBBTreePageHeader, EntryCount) == 14);
static_assert(offsetof(TSDBBTreePageHeader, ExtraHeaderSize) == 16);

class TSDBBTreePage : public TSDBPageController {
 public:
  static constexpr int32_t kHeaderSize = 18;
  static constexpr int32_t kNodeRefSize = 4;
  static constexpr int32_t kRecordIDSize = 6;

  // `page_manager` and `key_ref` are borrowed and must outlive the object.
  TSDBBTreePage(TSDBPageManager* page_manager, TSDBBTreeKeyRef* key_ref);
  ~TSDBBTreePage() override;  // gives the held page back (errors swallowed)
  TSDBBTreePage(const TSDBBTreePage&) = delete;
  TSDBBTreePage& operator=(const TSDBBTreePage&) = delete;

  // One is made for every page a tree operation visits: its memory is recycled.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TSDBBTreePage>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBBTreePage>::Release(p, size);
  }

  TSDBBTreeKeyRef* const KeyRef;
  TSDBPageManager* const PageManager;

  // --- Page traffic; every page comes back through PutChildPage or the destructor ---
  // A new index page of the tree (AddPage, type 12) with Init applied.
  std::unique_ptr<TSDBBTreePage> AddChildPage(int32_t session_id) const;
  // Index page `page_no` (GetPage, type 12; a page of another type raises Err::kPageTypeMismatch),
  // checked with CheckLayout.
  std::unique_ptr<TSDBBTreePage> GetChildPage(int32_t session_id, int32_t page_no) const;
  // Gives the page back now (raising what PutPage raises) and frees the object.
  static void PutChildPage(std::unique_ptr<TSDBBTreePage>& page);
  void RemovePageNo(int32_t session_id, int32_t page_no) const;
  // Takes over a page already obtained (and its PutPage).
  void Attach(TSDBPageGuard guard);

  // --- Header fields ---
  bool GetIsRoot() const { return Data()[0] != 0; }
  void SetIsRoot(bool v) { Data()[0] = v ? 1 : 0; }
  bool GetIsLeaf() const { return Data()[1] != 0; }
  void SetIsLeaf(bool v) { Data()[1] = v ? 1 : 0; }
  int32_t GetLeftSibling() const { return LoadLE<int32_t>(Data() + 2); }
  void SetLeftSibling(int32_t v) { StoreLE<int32_t>(Data() + 2, v); }
  int32_t GetRightSibling() const { return LoadLE<int32_t>(Data() + 6); }
  void SetRightSibling(int32_t v) { StoreLE<int32_t>(Data() + 6, v); }
  uint8_t GetRootMark() const { return Data()[10]; }
  void SetRootMark(uint8_t v) { Data()[10] = v; }
  uint8_t GetHasRecordIDs() const { return Data()[11]; }
  void SetHasRecordIDs(uint8_t v) { Data()[11] = v; }
  uint16_t GetKeySize() const { return LoadLE<uint16_t>(Data() + 12); }
  void SetKeySize(uint16_t v) { StoreLE<uint16_t>(Data() + 12, v); }
  uint16_t GetEntryCount() const { return LoadLE<uint16_t>(Data() + 14); }
  void SetEntryCount(uint16_t v) { StoreLE<uint16_t>(Data() + 14, v); }
  uint16_t GetExtraHeaderSize() const { return LoadLE<uint16_t>(Data() + 16); }
  void SetExtraHeaderSize(uint16_t v) { StoreLE<uint16_t>(Data() + 16, v); }
  TSDBBTreePageHeader GetHeader() const;

  // --- Entries ---
  int32_t GetRefSize() const { return GetIsLeaf() ? KeyRef->RefSize : kNodeRefSize; }
  int32_t GetEntrySize() const {
    return GetKeySize() + GetRefSize() + (GetHasRecordIDs() != 0 ? kRecordIDSize : 0);
  }
  int32_t GetEntriesOffset() const { return kHeaderSize + GetExtraHeaderSize(); }
  uint8_t* GetEntry(int32_t i) const { return Data() + GetEntriesOffset() + i * GetEntrySize(); }
  uint8_t* GetEntryKey(int32_t i) const { return GetEntry(i); }
  uint8_t* GetEntryRef(int32_t i) const { return GetEntry(i) + GetKeySize(); }
  void SetEntryKey(int32_t i, const uint8_t* key);  // KeySize bytes
  void SetEntryRef(int32_t i, const uint8_t* ref);  // GetRefSize bytes
  // The child page number of node entry i.
  int32_t GetChildPageNo(int32_t i) const { return LoadLE<int32_t>(GetEntryRef(i)); }
  void SetChildPageNo(int32_t i, int32_t page_no) { StoreLE<int32_t>(GetEntryRef(i), page_no); }

  // --- Capacity (D = the page's data size) ---
  bool HasRoomForEntry() const;
  bool IsOverfull() const;
  bool IsUnderfull() const;
  bool CanMergeInto(const TSDBBTreePage& other) const;
  int32_t MaxEntries() const;  // (D - 18) / E
  // Whether the header describes a page of this tree (the key reference's KeySize, room for
  // two entries at rest) whose entries all lie inside the buffer; a damaged page may not.
  bool LayoutFits() const;
  // Raises Err::kLeafIntegrity (leaf) or Err::kNodeIntegrity (node) with the page and EntryCount
  // unless LayoutFits.  Every page obtained through GetChildPage and every page a tree operation is
  // handed to is checked, so no operation reads outside a page.
  void CheckLayout() const;

  // --- Whole-page edits ---
  // All header fields 0, both siblings -1.
  void Init();
  // An empty tree: Init, then root, leaf, RootMark 1, KeySize from the key reference.
  void InitRoot();
  // The source's whole B-tree header, then `count` source entries from `first`; EntryCount
  // becomes `count`.  REQUIRES: equal entry sizes; room for the entries in this buffer.
  void CopyEntriesFrom(const TSDBBTreePage& source, int32_t first, int32_t count);
  // `count` source entries from `first` behind this page's entries.
  void AppendEntriesFrom(const TSDBBTreePage& source, int32_t first, int32_t count);
  // This page's entries move up by `count`; `count` source entries from `first` go in front.
  void PrependEntriesFrom(const TSDBBTreePage& source, int32_t first, int32_t count);

  // --- Tree operations, handed to the leaf or the node controller ---
  TSDBBTreePageController& Controller() {
    CheckLayout();
    return GetIsLeaf() ? static_cast<TSDBBTreePageController&>(LeafController)
                       : static_cast<TSDBBTreePageController&>(NodeController);
  }
  void InsertKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                 const uint8_t* record_id) {
    Controller().InsertKey(session_id, key, path, record_id);
  }
  bool DeleteKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                 const uint8_t* record_id) {
    return Controller().DeleteKey(session_id, key, path, record_id);
  }
  bool FindKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
               const uint8_t* record_id) {
    return Controller().FindKey(session_id, key, path, record_id);
  }
  bool FindKeyPlace(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                    const uint8_t* record_id) {
    return Controller().FindKeyPlace(session_id, key, path, record_id);
  }
  bool First(int32_t session_id, TSDBKeyPath& path) { return Controller().First(session_id, path); }
  bool Last(int32_t session_id, TSDBKeyPath& path) { return Controller().Last(session_id, path); }
  // False at once on a page without entries.
  bool PositionByCondition(int32_t session_id, bool lowest, TSDBKeyPath& path,
                           TSDBScanCondition condition, const uint8_t* key) {
    if (GetEntryCount() == 0) return false;
    return Controller().PositionByCondition(session_id, lowest, path, condition, key);
  }
  void Drop(int32_t session_id, bool keep_root) { Controller().Drop(session_id, keep_root); }
  // Raises the first fault found: Err::kLeafIntegrity, kNodeIntegrity, kNodeKeyBelowChild,
  // kNodeKeyAboveChild, kIndexCircularLinks, kPriorLeafLink, kNextLeafLink, kNodeDuplicateOrder.
  void CheckIntegrity(int32_t session_id, TSDBKeyPath& path) {
    Controller().CheckIntegrity(session_id, path);
  }
  void GetFirstKey(int32_t session_id, uint8_t* key) { Controller().GetFirstKey(session_id, key); }
  void GetLastKey(int32_t session_id, uint8_t* key) { Controller().GetLastKey(session_id, key); }
  void GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* ref) {
    Controller().GetFirstEntry(session_id, key, ref);
  }
  void GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* ref) {
    Controller().GetLastEntry(session_id, key, ref);
  }
  // Node pages only: Err::kInsertChildOnLeaf / Err::kDeleteChildOnLeaf on a leaf.
  void InsertChildEntry(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                        int32_t child_page_no);
  void DeleteChildEntry(int32_t session_id, TSDBKeyPath& path, bool merged_into_prior,
                        const uint8_t* merged_first_key = nullptr);

  TSDBBTreeLeafController LeafController{this};
  TSDBBTreeNodeController NodeController{this};

 private:
  uint8_t* Data() const { return Page->GetData(); }

  TSDBPageGuard guard_;
};

// Steps `path` one leaf entry on (forward) or back: the deepest level that can move does, and
// every level below it goes to the right (left) sibling of its page, at the first (last)
// entry.  False at the end.  The path changes only on success.  Raises `empty_path` "Index
// error: invalid position" for an empty path and `no_sibling` "Index error: invalid page
// number" for a missing sibling link; the page cache's errors and 20153 (a page of another
// type), 20028 / 20029 (a page whose entries leave it) pass through.
bool StepKeyPath(TSDBPageManager& page_manager, TSDBBTreeKeyRef& key_ref, int32_t session_id,
                 TSDBKeyPath& path, bool forward, Err empty_path, Err no_sibling);

}  // namespace sdb
