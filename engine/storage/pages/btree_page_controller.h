// B-tree page controllers: the tree algorithms, run on one TSDBBTreePage at a time — search
// inside a page, descent, insertion with splits, deletion with merges, positioning by scan
// conditions, first and last entries, dropping and checking a tree.
//
// The tree is ordered by (key, reference): equal keys follow each other in the order of their
// references (record ids), so every entry can be found exactly.  It grows and shrinks at the
// root, whose page number never changes.  An overfull page is split in half; an underfull
// page is merged into a neighbour when both fit in one page, else it stays underfull.
//
// Every page an operation changes is marked dirty at the change (so the change is private to
// the session and undone by CancelChanges); every page it obtains is given back, also when
// it fails.  Keys are KeySize bytes; references RefSize bytes (null: none given).
//
// Search modes: smFirst the first of the equal entries, smLast the last, smAny any.  Search
// results: srFound, srNotFound (index = insertion place), srEmpty (page empty).  Scan
// conditions: 0 none, 1 equal, 2 less, 3 greater, 4 less or equal, 5 greater or equal (entry
// <condition> key).
#pragma once

#include <cstdint>

#include "engine/storage/pages/key_path.h"

namespace sdb {

class TSDBBTreePage;
class TSDBBTreeKeyRef;

// Search modes and results; the enumerators are visible in the namespace (smFirst, srFound).
enum class TSDBSearchMode : uint8_t { smFirst = 0, smLast = 1, smAny = 2 };
using enum TSDBSearchMode;
enum class TSDBSearchResult : uint8_t { srFound = 1, srNotFound = 2, srEmpty = 5 };
using enum TSDBSearchResult;
// The enumerators are visible in the namespace (scEqual) but convert to no number.
enum class TSDBScanCondition : uint8_t {
  scNone = 0,
  scEqual = 1,
  scLess = 2,
  scGreater = 3,
  scLessOrEqual = 4,
  scGreaterOrEqual = 5,
};
using enum TSDBScanCondition;

class TSDBBTreePageController {
 public:
  explicit TSDBBTreePageController(TSDBBTreePage* page) : Page(page) {}
  virtual ~TSDBBTreePageController() = default;
  TSDBBTreePageController(const TSDBBTreePageController&) = delete;
  TSDBBTreePageController& operator=(const TSDBBTreePageController&) = delete;

  TSDBBTreePage* const Page;  // the page worked for; not owned

  // --- Slots ---
  virtual int CompareEntryRecordID(bool exact, int32_t session_id, int32_t index,
                                   const uint8_t* record_id, const uint8_t* key) = 0;
  virtual void InsertKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                         const uint8_t* record_id) = 0;
  virtual bool DeleteKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                         const uint8_t* record_id) = 0;
  virtual void Drop(int32_t session_id, bool keep_root) = 0;
  virtual void CheckIntegrity(int32_t session_id, TSDBKeyPath& path) = 0;
  virtual bool FindKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                       const uint8_t* record_id) = 0;
  // As FindKey, but the path always reaches a leaf: at the entry when it is there (true), else
  // at the place the entry would take (false; EntryNo may then equal the leaf's count), so a
  // walk can go on from an entry that has gone.
  virtual bool FindKeyPlace(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                            const uint8_t* record_id) = 0;
  virtual bool First(int32_t session_id, TSDBKeyPath& path) = 0;
  virtual bool Last(int32_t session_id, TSDBKeyPath& path) = 0;
  virtual bool PositionByCondition(int32_t session_id, bool lowest, TSDBKeyPath& path,
                                   TSDBScanCondition condition, const uint8_t* key) = 0;
  virtual void GetFirstKey(int32_t session_id, uint8_t* key) = 0;
  virtual void GetLastKey(int32_t session_id, uint8_t* key) = 0;
  virtual void GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* ref) = 0;
  virtual void GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* ref) = 0;

  // --- Shared helpers ---
  TSDBBTreeKeyRef* GetKeyRef() const;
  // Key against entry `index`'s key, the entry's reference standing for its record.
  int CompareEntryKey(bool exact, int32_t session_id, int32_t index, const uint8_t* key);
  int32_t BinarySearch(bool exact, int32_t session_id, TSDBSearchMode mode,
                       TSDBSearchResult& result, int32_t low, const uint8_t* record_id,
                       const uint8_t* key);
  // Makes room (enlarging the buffer by one entry when full) and writes the entry; a null key
  // stays all zeros.  Marks the page dirty.
  void InsertEntryAt(const uint8_t* key, const uint8_t* ref, int32_t index);
  // Err::kIndexPageEmpty on an empty page.  Marks the page dirty.
  void DeleteEntryAt(int32_t index);
  bool FindEntry(int32_t session_id, const uint8_t* key, int32_t& index,
                 const uint8_t* record_id);
  void Split(int32_t session_id, TSDBKeyPath& path);
  bool TryMergeWithSiblings(int32_t session_id, TSDBKeyPath& path);

 protected:
  void SplitRoot(int32_t session_id);
  void SplitPage(int32_t session_id, TSDBKeyPath& path);
  bool TryMergeWith(int32_t session_id, int32_t sibling_page_no, TSDBKeyPath& path);
  void MergeIntoPrior(int32_t session_id, TSDBBTreePage& prior, TSDBKeyPath& path);
  void MergeIntoNext(int32_t session_id, TSDBBTreePage& next, TSDBKeyPath& path);
  // Records entry `index` of this page in the path and answers true.
  bool Take(TSDBKeyPath& path, int32_t index);
};

class TSDBBTreeLeafController : public TSDBBTreePageController {
 public:
  using TSDBBTreePageController::TSDBBTreePageController;

  int CompareEntryRecordID(bool exact, int32_t session_id, int32_t index,
                           const uint8_t* record_id, const uint8_t* key) override;
  void InsertKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                 const uint8_t* record_id) override;
  bool DeleteKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                 const uint8_t* record_id) override;
  void Drop(int32_t session_id, bool keep_root) override;
  void CheckIntegrity(int32_t session_id, TSDBKeyPath& path) override;
  bool FindKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
               const uint8_t* record_id) override;
  bool FindKeyPlace(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                    const uint8_t* record_id) override;
  bool First(int32_t session_id, TSDBKeyPath& path) override;
  bool Last(int32_t session_id, TSDBKeyPath& path) override;
  bool PositionByCondition(int32_t session_id, bool lowest, TSDBKeyPath& path,
                           TSDBScanCondition condition, const uint8_t* key) override;
  void GetFirstKey(int32_t session_id, uint8_t* key) override;
  void GetLastKey(int32_t session_id, uint8_t* key) override;
  void GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* ref) override;
  void GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* ref) override;
  // InsertKey of an entry that sorts after the last one of this full leaf, which is neither
  // the root nor has a right sibling, on InsertKey's `path`: the same split, every byte of
  // the pages as InsertKey leaves them (the leaf's tail keeps what a buffer one entry too
  // large would have stored of the entry), without the search and without enlarging the
  // leaf's buffer.  REQUIRES: no room for the entry, no record-id flag.
  void AppendSplitting(int32_t session_id, const uint8_t* key, const uint8_t* ref,
                       TSDBKeyPath& path);
};

class TSDBBTreeNodeController : public TSDBBTreePageController {
 public:
  using TSDBBTreePageController::TSDBBTreePageController;

  int CompareEntryRecordID(bool exact, int32_t session_id, int32_t index,
                           const uint8_t* record_id, const uint8_t* key) override;
  void InsertKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                 const uint8_t* record_id) override;
  bool DeleteKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                 const uint8_t* record_id) override;
  void Drop(int32_t session_id, bool keep_root) override;
  void CheckIntegrity(int32_t session_id, TSDBKeyPath& path) override;
  bool FindKey(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
               const uint8_t* record_id) override;
  bool FindKeyPlace(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                    const uint8_t* record_id) override;
  bool First(int32_t session_id, TSDBKeyPath& path) override;
  bool Last(int32_t session_id, TSDBKeyPath& path) override;
  bool PositionByCondition(int32_t session_id, bool lowest, TSDBKeyPath& path,
                           TSDBScanCondition condition, const uint8_t* key) override;
  void GetFirstKey(int32_t session_id, uint8_t* key) override;
  void GetLastKey(int32_t session_id, uint8_t* key) override;
  void GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* ref) override;
  void GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* ref) override;

  // Inserts the entry for a new child right after the entry that led to the split page
  // (Path's entry at its Level), or at the end of an empty or one-entry node; splits when
  // overfull.
  void InsertChildEntry(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                        int32_t child_page_no);
  // Removes the entry of a child that was merged away (Path's entry at its Level), keeping
  // the separator keys above correct; merges or collapses this node when it runs low.
  // `merged_first_key`: after a merge into the next page, the merged entries' smallest key.
  void DeleteChildEntry(int32_t session_id, TSDBKeyPath& path, bool merged_into_prior,
                        const uint8_t* merged_first_key = nullptr);
  // A root left with one child takes over the child's content (repeatedly, so a root node
  // never rests with a single entry).
  void CollapseRoot(int32_t session_id);
  // The first (`lower_end`) or last child whose subtree may hold an entry that satisfies
  // `condition` with `key` (the first or last child for scNone or no key).  One search of the
  // node.  `same_both_ends` (optional) is set when that search shows the other end to be the
  // same child (an equality that no separator equals).
  int32_t ChildBound(const uint8_t* key, TSDBScanCondition condition, bool lower_end,
                     bool* same_both_ends = nullptr);
  // Positions in child `i` (its level pushed onto the path); false, the path as it was, when
  // the child's subtree has no entry that satisfies the condition.
  bool PositionInChild(int32_t session_id, bool lowest, TSDBKeyPath& path,
                       TSDBScanCondition condition, const uint8_t* key, int32_t i);

 private:
  // The child to descend to for (key, record id); raises Err::kIndexPageEmpty on an empty node.
  int32_t DescendIndex(int32_t session_id, const uint8_t* key, const uint8_t* record_id);
  // The same for an insert, whose new record id usually lies above those of equal keys.
  int32_t DescendIndexForInsert(int32_t session_id, const uint8_t* key,
                                const uint8_t* record_id);
};

}  // namespace sdb
