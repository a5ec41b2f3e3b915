// TSDBBTreeRecordIndex: the index of every table in every engine — a B-tree over the table's
// records whose leaf entries are (stored key, 6-byte record id), ordered by key and then by
// record id, so equal keys are allowed and every entry can be found exactly.  Unique and
// primary indexes stay unique through IsKeyUnique / IsKeyUniqueForUpdate, which the table data
// runs before it writes.
//
// The tree lives in the page manager the index manager assigns (GetPageManagerFor: the
// table's, or the temporary one for temporary indexes); its root page number is the
// definition's RootPageNo, -1 until CreateIndex, and it stays the same while the tree grows and
// shrinks.  A new index is built by reading every record through a local cursor
// (local_cursor_factory.h) and inserting its key.
//
// Keys are built from record buffers (TSDBRecordKeyRef); a tie on a text prefix is settled by
// reading the records through the table's record manager.
//
// Callers hold the database object's lock; the index takes none.  Every page an operation
// obtains is given back before it returns, also when it raises.  Errors (ESDBException):
//   Err::kCompareKeyPathsNilFirst, kCompareKeyPathsNilSecond   CompareKeyPaths, a missing path
//   Err::kDeleteKeyNotFound / kUpdateKeyNotFound                Delete / UpdateRecordKey
//   Err::kIndexGetRecordCurrent                                 GetRecord
//   Err::kPathPositionInvalid, kStepEmptyPath                   an empty path (or, the first,
//                                                               one out of range)
//   Err::kNextNoRightSibling, kPriorNoLeftSibling               a missing sibling while stepping
//   Err::kRecNoEmptyIndex, kRecNoBeyondCount                    GetRecordIDByRecNo
//   Err::kClearDuplicatesNilBitmap, kScanNextNilState,          ClearDuplicateKeys, ScanNext
//     kScanNextInvalidParams
//   Err::kDropIndexNoRoot ... kInsertKeyNoRoot                  the index has no root page
//                                                               (each operation its code)
//   Err::kIndexKeyTooLarge                                      CreateIndex, OpenIndex: a page
//                                                               would hold fewer than
//                                                               kMinEntriesPerPage leaf entries
// Page-cache, key-comparison (Err::kKeyRecordUnreadable) and record-manager errors pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/pages/record_key_ref.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

class TSDBBTreePage;
class TSDBIndexPositionCache;
struct TSDBHeldLeafIds;
class TSDBPageManager;

class TSDBBTreeRecordIndex : public TSDBIndex, private TSDBKeyRecordReader {
 public:
  // `index_manager` owns the index and answers its table (TableData) and page manager.
  static constexpr int32_t kMinEntriesPerPage = 3;

  explicit TSDBBTreeRecordIndex(TSDBBaseIndexManager* index_manager);
  ~TSDBBTreeRecordIndex() override;

  // --- TSDBIndex -----------------------------------------------------------------------------
  // A new empty root for the cursor's session (-2 without a cursor or session); its number
  // goes into `index_def` and the index's copy, as do the columns' names in the fields' own
  // spelling (they are found ignoring case).  With a cursor, unless `table_empty`, every
  // record of the table is read through a local cursor and its key inserted.
  void CreateIndex(TSDBCursor* cursor, TSDBIndexDef* index_def, bool table_empty) override;
  // Frees every page, the root too; RootPageNo becomes -1.
  void DropIndex(int32_t session_id) override;
  // Frees every page but the root, which becomes an empty leaf.
  void EmptyIndex(int32_t session_id) override;
  void OpenIndex(const TSDBIndexDef* index_def) override;
  // DropIndex for the cursor's session, then CreateIndex (a new root page number).
  void RebuildIndex(TSDBCursor* cursor) override;
  // For tests: how many builds so far read the table's records (process-wide).
  static int64_t RecordReadingBuilds();
  // For tests: how many StepDistinctKey moves so far took no descent (process-wide).
  static int64_t DistinctStepsWithoutDescent();
  // Moves in index order.  BOF + next gives the first entry, EOF + prior the last; BOF +
  // prior stays at BOF (result 1), EOF + next at EOF (result 2).  Otherwise the current
  // record's entry is found (the position cache's path when it holds this index, that record
  // and `stamp`; else by the key of request.Buffer) and stepped.  A record missing from the
  // index (another session deleted it, or changed its key, since it was read): the step goes
  // from the place its key as read, with its record id, takes in the index.  On a record: RecordID, Buffer (read through the record manager) and the
  // cache are updated.
  void GetRecord(int32_t session_id, TSDBGetRecordRequest& request,
                 ISDBIndexPositionCache* position_cache, int32_t stamp) override;
  // Takes the step from the cached path's leaf entry to its neighbour in the same leaf, with
  // the record id the cache holds of that leaf, while the cache matches the request (index,
  // record, stamp, this object's change marks) and the leaf's ids were read under the page
  // manager's content marks that stand now; outside a stable span on a file other processes
  // write, never (each move reads the leaf again there).
  bool StepInHeldLeaf(int32_t session_id, TSDBGetRecordRequest& request,
                      ISDBIndexPositionCache* position_cache, int32_t stamp) override;
  std::unique_ptr<TSDBKeyPath> CreateKeyPath() override;
  // The path of the entry (key of `buffer`, record_id); false when there is none.
  bool FindRecordPath(int32_t session_id, const TSDBRecordID& record_id, const uint8_t* buffer,
                      TSDBKeyPath* path) override;
  int CompareKeyPaths(const TSDBKeyPath* path1, const TSDBKeyPath* path2) override;
  // 1-based position in index order; -1 when the entry is not in the index.
  int64_t GetRecNo(int32_t session_id, const TSDBRecordID& record_id,
                   const uint8_t* buffer) override;
  // The record id at 1-based position rec_no (below 1 counts as 1).
  void GetRecordIDByRecNo(int32_t session_id, TSDBRecordID& record_id, int64_t rec_no) override;
  // Of each run of equal keys whose records are set in `bitmap`, keeps only the first.
  void ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap) override;
  // Whether two entries have equal keys (a unique index built over rows that break it).
  bool HasDuplicateKeys(int32_t session_id) override;
  // With an empty CurrentPath.
  std::unique_ptr<TSDBIndexScanState> CreateScanState() override;
  // One step of a range scan from start_condition (positioned by the direction) to
  // end_condition (or the start condition's own far end).  `first` starts at the range's
  // edge; a first step without it resumes after the record in record_id / buffer.  True with
  // record_id set, false (record_id unchanged) at the end.
  bool ScanNext(int32_t session_id, bool first, bool forward,
                const TSDBScanSearchCondition* start_condition,
                const TSDBScanSearchCondition* end_condition, uint8_t* buffer,
                TSDBRecordID& record_id, TSDBIndexScanState* state) override;
  // A started scan whose end is placed, standing before the leaf's edge in `forward`, with the
  // next entry's id in its held run (ReadScanRecordID's test of it, asked beforehand).
  bool ScanStepReadsNoPage(int32_t session_id, bool forward,
                           const TSDBIndexScanState& state) const override;
  // The same test, and then ScanNext's step inside the leaf: the path moves to the neighbour
  // entry, the end is checked against the placed end path, the id comes from the held run.
  HeldStep ScanStepInHeldLeaf(int32_t session_id, bool forward, TSDBIndexScanState& state,
                              TSDBRecordID& record_id) override;
  bool NamesOneWholeKey(const TSDBScanSearchCondition& condition) const override;
  int CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                        int32_t column_count) override;
  bool StoresWholeKeys() const override;
  // Positions past (before) the key of `from` over `column_count` columns, as a distinct
  // cursor's search would, and reads the key and id of the entry found from its leaf.
  KeyStep StepDistinctKey(int32_t session_id, bool from_edge, bool forward, int32_t column_count,
                          const uint8_t* from, uint8_t* into, TSDBRecordID& record_id) override;
  // The tree's change counter and its page manager's ContentEpoch.
  bool GetChangeMarks(uint64_t& version, uint64_t& epoch) const override;
  uint64_t StableStretch() const override;
  // The leaf an insert at the end of the tree changed stays obtained for the next one while
  // `keep` is set (see end_hint_).
  void KeepInsertPages(bool keep) override;
  void ReleaseKeptPages() noexcept override;
  int GetConditionDirection(const TSDBScanSearchCondition* condition,
                            const TSDBScanSearchCondition* other) override;
  // Estimated records between the lower and the upper bound, in 0..record_count.
  int64_t EstimateRangeCount(int32_t session_id, const TSDBScanSearchCondition* condition1,
                             int64_t record_count,
                             const TSDBScanSearchCondition* condition2) override;
  // NULL keys are equal keys here (two NULLs in a unique index are duplicates).
  bool IsKeyUnique(int32_t session_id, const uint8_t* buffer) override;
  bool IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t* new_buffer) override;
  // The cursor's RecordBuffer / OldRecordBuffer with its RecordID, for its session.
  // UpdateRecordKey without an OldRecordBuffer reads the old record from the record manager
  // (the table updates the keys before it overwrites the record).
  void InsertRecordKey(TSDBCursor* cursor) override;
  void DeleteRecordKey(TSDBCursor* cursor) override;
  void UpdateRecordKey(TSDBCursor* cursor) override;
  int32_t GetEntriesPerPage() override;  // PageDataSize div (KeySize + 4)
  // Follows the path's entry numbers from the root (its page numbers are not used, so it may
  // come from TSDBKeyPath::SetFromVirtualRecNo).  Err::kPathPositionInvalid for a path that leads
  // nowhere.
  void GetRecordIDAtPath(int32_t session_id, const TSDBKeyPath* path,
                         TSDBRecordID& record_id) override;

  // --- Helpers --------------------------------------------------------------------------------
  // ReadRecordIDAtPath for a walk's step: the record ids of the whole leaf go to `cache`
  // (StepInHeldLeaf serves the next steps inside it), except outside a stable span on a file
  // other processes write.
  void ReadRecordIDHoldingLeaf(int32_t session_id, const TSDBKeyPath& path,
                               TSDBIndexPositionCache& cache, TSDBRecordID& record_id);
  std::unique_ptr<TSDBBTreePage> NewPage(int32_t session_id);
  std::unique_ptr<TSDBBTreePage> GetPage(int32_t session_id, int32_t page_no);
  static void PutPage(std::unique_ptr<TSDBBTreePage>& page);
  // The leaf the path ends in; Err::kPathPositionInvalid for an empty path, a page that is no
  // leaf or an entry no longer in it.
  std::unique_ptr<TSDBBTreePage> LeafAt(int32_t session_id, const TSDBKeyPath& path);
  // Entries [first, last] of `leaf` (page `page_no`) into `held`, marked with what they are
  // read under (`stretch` as ContentMarks gave it before the leaf was fetched); the leaf is
  // given back.
  void HoldLeafIds(std::unique_ptr<TSDBBTreePage>& leaf, int32_t page_no, int32_t first,
                   int32_t last, int32_t session_id, uint64_t stretch, TSDBHeldLeafIds& held);
  // The path to where the entry (key of `buffer`, record_id) stands or would stand in the leaf
  // level (EntryNo may equal the leaf's count); true when it is there.
  bool FindRecordPlace(int32_t session_id, const TSDBRecordID& record_id, const uint8_t* buffer,
                       TSDBKeyPath* path);
  // The search of FindRecordPath and FindRecordPlace: the entry (key of `buffer`, record_id)
  // looked up from the root by `search` (the page's FindKey or FindKeyPlace).
  using TPageSearch = bool (TSDBBTreePage::*)(int32_t, const uint8_t*, TSDBKeyPath&,
                                              const uint8_t*);
  bool SearchRecord(int32_t session_id, const TSDBRecordID& record_id, const uint8_t* buffer,
                    TSDBKeyPath* path, TPageSearch search);
  // The record id of the path's leaf entry; Err::kPathPositionInvalid for an empty path or a
  // vanished entry.
  void ReadRecordIDAtPath(int32_t session_id, const TSDBKeyPath& path, TSDBRecordID& record_id);
  // ReadRecordIDAtPath for a scan's step: from the state's leaf run when it holds the entry,
  // else read from the leaf with the entries after it in the scan's direction, up to the end
  // path where that lies in the same leaf (just the one entry while the end is not placed).
  // Where other processes may write, a run is read and served only inside a stable span, in
  // the stretch it was read in: outside one, every step reads the leaf as it is now.
  void ReadScanRecordID(int32_t session_id, const TSDBKeyPath& path, TSDBIndexScanState& state,
                        TSDBRecordID& record_id);
  // First / last entry of the index; false when it is empty.
  bool First(int32_t session_id, TSDBKeyPath& path);
  bool Last(int32_t session_id, TSDBKeyPath& path);
  // One entry on / back along the leaf level; false at the end (the path unchanged).
  bool Next(int32_t session_id, TSDBKeyPath& path);
  bool Prior(int32_t session_id, TSDBKeyPath& path);
  // to_end: First (forward) or Last; else Next (forward) or Prior.
  bool Move(int32_t session_id, bool to_end, TSDBKeyPath& path, bool forward);

  TSDBPageManager* GetPageManager() const;
  std::unique_ptr<TSDBRecordKeyRef> KeyRef;  // built from IndexDef and the table's fields

 private:
  // Calls `visit` with the path, key and record reference of every entry in key order until
  // it answers false; false then, true when every entry was visited.  The leaf is given back
  // however the visit ends.
  using EntryVisitor =
      std::function<bool(TSDBKeyPath& path, const uint8_t* key, const uint8_t* record_ref)>;
  bool ForEachEntry(int32_t session_id, const EntryVisitor& visit);
  // TSDBKeyRecordReader: the stored records, for prefix ties.
  int32_t GetRecordSize() const override;
  bool ReadRecord(int32_t session_id, const uint8_t* record_id, uint8_t* buffer) override;

  void InitKeyRef();
  // The root page; raises `code` "Invalid page number" when the index has none.
  std::unique_ptr<TSDBBTreePage> GetRoot(int32_t session_id, Err code);
  // Reads every record of the table through a local cursor and inserts its key.
  void BuildFromRecords(TSDBCursor* cursor);
  // Positions `path` by the condition's key and comparison with `column_count` key columns;
  // false when no entry satisfies it.
  // (0 or less: all columns); `code` is raised when the index has no root.
  bool PositionByKey(int32_t session_id, bool lowest, TSDBKeyPath& path,
                     TSDBScanComparison comparison, const uint8_t* record_buffer,
                     int32_t column_count, Err code);
  // The end of a range found in the leaf of `at` alone (lowest: the first entry satisfying
  // the condition, else the last): when that leaf holds such an entry and, past it in that
  // direction, an entry that fails the condition, it is the entry a descent from the root
  // finds, and `path` is set to it.  False (`path` undefined) otherwise: the caller descends.
  bool PositionEndInLeaf(int32_t session_id, bool lowest, const TSDBKeyPath& at,
                         const TSDBScanSearchCondition& condition, TSDBKeyPath& path);
  // The record id of the entry the next step of `state` in `forward` reaches, where the scan
  // holds it under the marks that stand now and the step stays in the leaf (no page to read);
  // null where the step may read a page.  ScanStepReadsNoPage's and ScanStepInHeldLeaf's test.
  const TSDBRecordID* HeldNextEntry(int32_t session_id, bool forward,
                                    const TSDBIndexScanState& state) const;
  void InsertKeyOf(int32_t session_id, const uint8_t* buffer, const TSDBRecordID& record_id);
  // The entry (`key`, `record_id`) looked for entry by entry among the entries whose order
  // against `key` the kept prefixes leave open (`path` set to it, true), for a key that keeps
  // a text prefix (false at once otherwise).  The exact descent places such entries by the
  // whole texts; a tree written while prefixes ordered by their kept bytes (or while node
  // searches moved on to the next column at a tie) holds them in that order instead, which the
  // exact descent may miss.
  bool WalkPrefixTie(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                     TSDBKeyPath& path);
  bool DeleteKeyOf(int32_t session_id, const uint8_t* buffer, const TSDBRecordID& record_id);
  // IsKeyUnique's answer the way PositionByKey (lowest, equal, all columns) finds it, when the
  // descent meets no separator equal to the key and so takes one child per node; false (no
  // answer, nothing found out) when it does.  A key without duplicate leaves the insert hint.
  bool ProbeUnique(int32_t session_id, const uint8_t* buffer, bool& unique);
  // Whether the key of `buffer` lies after the last entry of the tree, answered from the leaf
  // the last insert at the end left (end_hint_) with one comparison; false when it does not
  // or that leaf cannot tell.
  bool PastLastEntry(int32_t session_id, const uint8_t* buffer);
  // Inserts `key` with `record_id` (stored form) at the hint's place when the hint holds for
  // them (below); false, nothing changed, otherwise.
  bool InsertAtHint(int32_t session_id, const uint8_t* key, const uint8_t* record_id);
  // Appends `key` with `record_id` to the tree's last leaf when the end hint (below) holds and
  // the entry sorts after the leaf's last one (a full leaf splits, InsertSplittingLastLeaf);
  // false, nothing changed, otherwise.
  bool InsertAtEnd(int32_t session_id, const uint8_t* key, const uint8_t* record_id);
  // Whether the end hint holds for `session_id`: nothing has changed the tree (the version)
  // nor its pages (the epoch) since it was taken.
  bool EndHintHolds(int32_t session_id);
  // Whether `leaf`, fetched afresh for the end hint (not the kept leaf), is as the hint left
  // it: fetching it read nothing again, and it is a sound leaf, the last, with an entry.
  bool EndLeafStands(int32_t session_id, const TSDBBTreePage& leaf);
  // InsertAtEnd's insert into the hint's leaf when it is full: the path of last entries from
  // the root to the last leaf, then the leaf's insert with its split; the end hint then names
  // the leaf split off.  False, nothing changed, when that leaf is the root or not the hint's.
  bool InsertSplittingLastLeaf(int32_t session_id, const uint8_t* key, const uint8_t* record_id);
  // Before a change of the tree other than an insert at its end: the leaf kept for those
  // inserts goes back, and the change counter moves on.
  void ChangeTree() noexcept;

  // Where the key of the last IsKeyUnique that found no duplicate goes: a cursor checks its
  // unique keys just before it inserts them, and the insert then needs no descent of its own.
  // It is taken once, for the same session and key, only while nothing has changed the tree
  // since (version_ and the page manager's ContentEpoch as they were), only for a place
  // between two entries of the leaf that still lie on both sides of the key, and only when
  // the leaf has room; otherwise the insert descends as always.
  // What a hint rests on: the session it was taken for, the tree's version_ and the page
  // manager's ContentEpoch then, and the leaf it points to.
  struct LeafHint {
    bool valid = false;
    int32_t session_id = 0;
    uint64_t version = 0;
    uint64_t epoch = 0;
    int32_t leaf_page_no = -1;
  };
  struct InsertHint : LeafHint {
    int32_t entry_no = 0;     // the insertion place in the leaf
    int32_t entry_count = 0;  // the leaf's entries at the probe
    std::vector<uint8_t> key;
  };
  InsertHint hint_;
  // The leaf the last insert went to, for an insert of keys in their order (a result filled
  // from rows in its index's order): an entry that sorts after every entry of the tree goes to
  // the end of its last leaf, where a descent from the root would put it.  It holds for the
  // same session while nothing has changed the tree since (version_ as it was, and no change
  // of the pages but the session's own applied, UnchangedForSession), only while the page is
  // a leaf without a right sibling and its last entry sorts before the new one; otherwise
  // the insert descends as always.  A full leaf splits as the descent would split it, and
  // the hint moves to the leaf split off (a root that splits leaves it to the descent).
  LeafHint end_hint_;
  // Where the last StepDistinctKey ended: the next distinct key lies mostly a few entries on
  // in the same leaf or the next, which a step from here finds without a descent.  It holds
  // for the same session and column count while nothing has changed the tree (version_) and
  // the page manager's content marks stand as they were, only inside a stable span on a file
  // other processes write (as a walk's held leaf), only for the key it answered and only while
  // the leaf still counts the entries it had.
  struct DistinctHold : LeafHint {
    uint64_t stretch = 0;
    int32_t root_page_no = -1;
    int32_t column_count = 0;
    int32_t entry_no = 0;
    int32_t entry_count = 0;
    std::vector<uint8_t> key;  // the key of the entry answered
  };
  DistinctHold distinct_hold_;
  // StepDistinctKey's step from the held entry, whose key `from_key` must repeat over the
  // held column count: true with `leaf` (obtained) and `entry` the entry found in it, or
  // `leaf` null past the end; false, nothing obtained, where it takes a descent.
  bool StepFromDistinctHold(int32_t session_id, bool forward, const uint8_t* from_key,
                            std::unique_ptr<TSDBBTreePage>& leaf, int32_t& entry);
  // In `leaf`, the first entry after entry `after` (-1: from the first) whose key is greater
  // than `from_key`, when the entries between repeat the held key byte for byte;
  // kRunGoesOn when they all do to the leaf's end; kNoShortcut when the leaf must be searched.
  static constexpr int32_t kNoShortcut = -1;
  static constexpr int32_t kRunGoesOn = -2;
  int32_t PastRepeatedKey(int32_t session_id, const TSDBBTreePage& leaf, int32_t after,
                          const uint8_t* from_key);
  // The hold after StepDistinctKey answered `entry` of `leaf` (page `page_no`).
  void HoldDistinct(int32_t session_id, int32_t column_count, const TSDBBTreePage& leaf,
                    int32_t page_no, int32_t entry);
  uint64_t version_ = 0;  // moves on with every change of the tree made through this index
  // In a run of inserts (KeepInsertPages), the end hint's leaf as the last insert at the end
  // left it, still obtained from the page manager: the next insert at the end takes it as it
  // is.  Given back whenever the hint no longer holds or is left for another leaf, before
  // any other change of the tree, and when the run ends or the table applies its changes.
  bool keep_leaf_ = false;
  std::unique_ptr<TSDBBTreePage> kept_leaf_;
  // How many more entries the kept leaf has room for: only this index's inserts at the end
  // change it while it is kept.
  int32_t kept_room_ = 0;
};

}  // namespace sdb
