// Page-number indexes: the two small B-trees a disk table keeps about its own pages.
//
//  - TSDBBTreeRecordPageIndex: one entry per record page, the value its record count; a page
//    has room while its count is below MaxRecordsPerPage.
//  - TSDBBTreeBlobPageIndex: one entry per page of shared small large-values, the value the
//    bytes its entries use; a page has room for b bytes while used + b < page data size - 2.
//
// Both are the B-tree of btree_page.h with TSDBPageKeyRef keys: a leaf entry is the page
// number (4 bytes, signed, unique in the tree) followed by the value (2 bytes, unsigned); a
// node entry the page number and the child page.  Every page is an index page (type 12).
//
// The owner keeps the root page number in the table's metadata and sets it back when the
// table opens (SetRootPageNo); -1 means no tree.  The pages change through the session's page
// changes like every other page.  No lock of its own: the owners run under the database
// object's lock.  Every page an operation obtains is given back before it returns, also when it
// raises.
//
// Index pages come from the file and may be damaged: besides the tree's own checks (a page
// whose entries leave it raises an index integrity error), every walk over the entries checks
// that page numbers grow (or, backwards, fall) from one entry to the next, so a sibling link
// that leads back ends in kPageIndexOutOfOrder instead of a walk without end.
//
// Errors (ESDBException), by catalogue name: kPageIndexNextEmptyPath,
// kPageIndexPriorEmptyPath (stepping an empty path), kPageIndexNextNoSibling,
// kPageIndexPriorNoSibling (a missing sibling), kPageIndexKeyEmptyPath,
// kPageIndexValueEmptyPath, kPageIndexSetValueEmptyPath (an empty path, or one whose entry is
// gone), kPageIndexFirstNoRoot, kPageIndexLastNoRoot, kPageIndexFindNoRoot, kAddItemNoRoot,
// kRemoveItemNoRoot (no root), kPageIndexPageFull, kRemoveItemNotIndexed,
// kRemoveItemPageEmpty, kPageIndexRemoveUnderflow, kNextPageNotIndexed, kPriorPageNotIndexed,
// kPageRecNoBeyondCount, kRecordsBeforeNotIndexed, kPageIndexOutOfOrder; the page cache's and
// the tree's errors pass through.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/pages/btree_key_ref.h"
#include "engine/storage/pages/btree_page.h"
#include "engine/storage/pages/key_path.h"

namespace sdb {

class TSDBPageManager;
class TStream;

class TSDBBTreePageIndex {
 public:
  // No tree yet (root -1).  `page_manager` is borrowed and must outlive the index.
  explicit TSDBBTreePageIndex(TSDBPageManager* page_manager);
  virtual ~TSDBBTreePageIndex();
  TSDBBTreePageIndex(const TSDBBTreePageIndex&) = delete;
  TSDBBTreePageIndex& operator=(const TSDBBTreePageIndex&) = delete;

  // Whether a page whose stored value is `value` can take `delta` more.
  virtual bool CanAdd(uint16_t value, int32_t delta) const = 0;

  // A new empty root page for the session; RootPageNo becomes its number.
  void CreateRoot(int32_t session_id);
  // Removes every page of the tree, the root too, for the session; RootPageNo becomes -1.
  // Nothing without a tree.
  void Drop(int32_t session_id);
  // Removes every page but the root, which becomes an empty leaf again.  Nothing without a
  // tree.
  void Empty(int32_t session_id);
  void SetRootPageNo(int32_t page_no) { root_page_no_ = page_no; }
  int32_t RootPageNo() const { return root_page_no_; }
  // The root page number as the table's metadata keeps it: 4 bytes, little-endian.  Raises
  // `read_code` / `write_code` when the stream is short.
  void LoadRootFromStream(TStream& stream, Err read_code);
  void SaveRootToStream(TStream& stream, Err write_code) const;

  // The first or last entry (the path cleared first); false on an empty tree.
  bool First(int32_t session_id, TSDBKeyPath& path);
  bool Last(int32_t session_id, TSDBKeyPath& path);
  // One entry on or back along the leaves (sibling links at every lower level); false at the
  // end, the path unchanged.
  bool Next(int32_t session_id, TSDBKeyPath& path);
  bool Prior(int32_t session_id, TSDBKeyPath& path);
  // The entry of `page_no`; false when the page is not indexed.
  bool Find(int32_t session_id, int32_t page_no, TSDBKeyPath& path);
  // The page number and value of the path's leaf entry; SetValue marks the leaf dirty.
  int32_t GetKey(int32_t session_id, const TSDBKeyPath& path);
  uint16_t GetValue(int32_t session_id, const TSDBKeyPath& path);
  void SetValue(int32_t session_id, const TSDBKeyPath& path, uint16_t value);

  // A page with room for `delta` (CanAdd).  Only two leaves are searched: the last leaf from
  // its last entry back, then the first leaf from its first entry on; a page with room indexed
  // in another leaf is not found, and the caller adds a new page instead.
  bool FindPageWithRoom(int32_t session_id, int32_t delta, int32_t& page_no);
  // Adds `delta` to the page's value; a page not indexed gets a new entry holding `delta`.
  // kPageIndexPageFull when the value cannot take it (CanAdd, for a new entry from 0).
  void AddItem(int32_t session_id, int32_t delta, int32_t page_no);
  // Takes `delta` from the page's value; at 0 the entry goes.  kRemoveItemPageEmpty for a
  // value of 0, kPageIndexRemoveUnderflow when `delta` is negative or above the value.
  void RemoveItem(int32_t session_id, int32_t delta, int32_t page_no);

  // A TSDBBTreePage around a new (initialised) or an existing index page; PutPage gives it
  // back.
  std::unique_ptr<TSDBBTreePage> NewPage(int32_t session_id);
  std::unique_ptr<TSDBBTreePage> GetPage(int32_t session_id, int32_t page_no);
  static void PutPage(std::unique_ptr<TSDBBTreePage>& page);

  TSDBPageManager* PageManager() const { return page_manager_; }
  TSDBPageKeyRef& KeyRef() { return key_ref_; }

 protected:
  // Steps from the path's entry (Next / Prior) and checks that the page number moved the
  // right way; the page number reached into `page_no`.  False at the end.
  bool Step(int32_t session_id, TSDBKeyPath& path, bool forward, int32_t& page_no);

 private:
  // The root page; raises `code` with `text` when there is no tree.
  std::unique_ptr<TSDBBTreePage> GetRoot(int32_t session_id, Err code, const char* text);
  // The path's leaf page with its entry checked to exist; raises `code` otherwise.
  std::unique_ptr<TSDBBTreePage> GetLeafAt(int32_t session_id, const TSDBKeyPath& path,
                                           Err code);
  // Scans the entries of one leaf for a page with room (see FindPageWithRoom).
  bool FindRoomInLeaf(int32_t session_id, int32_t leaf_page_no, bool backwards, int32_t delta,
                      int32_t& page_no);

  int32_t root_page_no_ = -1;
  TSDBPageKeyRef key_ref_;
  TSDBPageManager* const page_manager_;
};

// The record page index of a disk table.  Values are record counts.
class TSDBBTreeRecordPageIndex : public TSDBBTreePageIndex {
 public:
  using TSDBBTreePageIndex::TSDBBTreePageIndex;

  // value < MaxRecordsPerPage; `delta` is not looked at.
  bool CanAdd(uint16_t value, int32_t delta) const override;

  bool FindPageWithFreeSlot(int32_t session_id, int32_t& page_no) {
    return FindPageWithRoom(session_id, 1, page_no);
  }
  void IncRecordCount(int32_t session_id, int32_t page_no) { AddItem(session_id, 1, page_no); }
  void DecRecordCount(int32_t session_id, int32_t page_no) { RemoveItem(session_id, 1, page_no); }
  // The first or last indexed page; false when none.
  bool FirstPage(int32_t session_id, int32_t& page_no);
  bool LastPage(int32_t session_id, int32_t& page_no);
  // The indexed page after or before `page_no`; false at either end.  kNextPageNotIndexed /
  // kPriorPageNotIndexed when `page_no` is not indexed.
  bool NextPage(int32_t session_id, int32_t page_no, int32_t& other);
  bool PriorPage(int32_t session_id, int32_t page_no, int32_t& other);
  // Up to `count` indexed pages after `page_no`, in order, into `pages`; how many there were.
  // kNextPageNotIndexed when `page_no` is not indexed.
  int32_t NextPages(int32_t session_id, int32_t page_no, int32_t* pages, int32_t count);
  // Counting from 0 through the pages in page-number order: the page holding record
  // `rec_no` and the record's place among that page's records.  kPageRecNoBeyondCount when
  // `rec_no` is negative or the pages hold fewer records.
  void FindPageByRecNo(int32_t session_id, int32_t& page_no, int32_t& offset, int64_t rec_no);
  // The records on the pages before `page_no`, plus `add`.  kRecordsBeforeNotIndexed when the
  // page is not indexed.
  int64_t GetRecordsBefore(int32_t session_id, int32_t page_no, int64_t add);

  int32_t MaxRecordsPerPage = 0;  // set by the record manager
};

// The page index of shared small large-value pages.  Values are used bytes.
class TSDBBTreeBlobPageIndex : public TSDBBTreePageIndex {
 public:
  using TSDBBTreePageIndex::TSDBBTreePageIndex;

  // value + delta < the page manager's PageDataSize - 2.
  bool CanAdd(uint16_t value, int32_t delta) const override;
};

}  // namespace sdb
