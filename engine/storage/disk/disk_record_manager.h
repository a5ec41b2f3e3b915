// TSDBDiskRecordManager: the fixed-size records of one disk table, in record pages of the
// database file (small_record_page.h), found through the table's record page index
// (btree_page_index.h).
//
// A record id is {record page, slot}; a record keeps its id for life (an update never moves
// it).  Pages hold R = Trunc((D - 1) / (S + 0.125)) records of stored size S (D the page data
// size); a page exists only while it holds a record: the page that loses its last record is
// removed with its index entry.  Records are kept in their stored form (field manager's
// BufferToStored / StoredToBuffer).
//
// Ownership.  Every record page the manager reads or changes must be this table's: type 10,
// a write counter of at most 0x7FFFFFFD (a removed page carries 0x7FFFFFFF) and the table's
// object id in the header's ObjectID; a page failing that reads as not found (result 3) and
// makes update and delete answer false without touching it, so a stale record id whose page
// was freed and reused by another table changes nothing.  While the database's free-space flag
// is set (a whole database being copied), or in a file older than version 2.99, the write
// counter and the object id are not looked at.
//
// State: RecordCount (live records) and Stamp, the change counter (+1 per insert, update and
// delete; it wraps from 2^31 - 1 to 0).  The table keeps them in its state block and the page
// index root in its metadata (ReadState / WriteState, LoadFromStream / SaveToStream).
//
// Every change goes through the session's page changes; nothing is written before the
// table's apply or the database's commit.  The manager holds no lock: callers hold the
// database object's lock (and, in multi-user mode, the table locks).  The scratch record is
// shared by all operations and relies on that.  Every page obtained is given back before a
// call returns, also when it raises.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/disk/btree_page_index.h"
#include "engine/storage/pages/page_manager.h"
#include "engine/storage/table/base_record_manager.h"

namespace sdb {

class TSDBBaseFieldManager;
class TSDBDiskPageManager;
class TStream;

// The database's free-space flag as the record manager sees it: while set, record pages of any
// table pass the ownership check.  The disk database object answers it.
class ISDBFreeSpaceFlag {
 public:
  virtual ~ISDBFreeSpaceFlag() = default;
  virtual bool GetFreeSpaceFlag() = 0;
  // A repair salvaging what a damaged file still holds: while true, a walk in storage order
  // passes over a record page it cannot read (naming the lost records through NoteUnreadable)
  // instead of ending or raising.  A page is noted once however often it is passed over.
  virtual bool GetSalvageReads() { return false; }
  virtual void NoteUnreadable(int32_t /*page_no*/, const std::string& /*text*/) {}
};

class TSDBDiskRecordManager : public TSDBBaseRecordManager {
 public:
  static constexpr int32_t kStateSize = 8;  // change counter, record count (low 32 bits)

  // `page_manager`, `field_manager` and `free_space_flag` (may be null: never set) are borrowed
  // and must outlive the manager.  `table_id` is the table's object id, stamped into its
  // record pages.
  TSDBDiskRecordManager(TSDBDiskPageManager* page_manager, int32_t table_id,
                        TSDBBaseFieldManager* field_manager, ISDBFreeSpaceFlag* free_space_flag);
  ~TSDBDiskRecordManager() override;

  // Keeps both sizes, makes the scratch record, computes R and hands it to the page index;
  // count and change counter become 0.  Raises kRecordTooLarge when R is 0.  REQUIRES: the page
  // manager has its database open (the page size is known).
  void SetRecordSizes(int32_t record_size, int32_t stored_size, int32_t field_count);
  // A new empty page index (engine-internal session -2).
  void CreatePageIndex();
  // DeleteAllRecords, then every page of the page index goes (root -1).
  void DropAllRecords(int32_t session_id);
  // DeleteAllRecords as a change like any delete: the change counter goes on (+1) instead of
  // starting again, so that a reader's bitmap taken before never counts as current.
  void DeleteAllRecordsAsChange(int32_t session_id);

  // --- TSDBBaseRecordManager ------------------------------------------------------------------
  // Removes every record page of the index (pages failing the ownership check are left
  // alone: they are not this table's), empties the index; count and change counter 0.
  void DeleteAllRecords(int32_t session_id) override;
  // Into the lowest free slot of a page with room (only the index's first and last leaves
  // are searched), else of a new page.  Never raises: any failure answers false and leaves
  // nothing behind (a slot taken is freed again, a page added is removed).
  bool InsertRecord(int32_t session_id, const uint8_t* buffer, TSDBRecordID& record_id) override;
  // False, changing nothing, for an unused slot or a page failing the ownership check.
  // The page cache's errors pass through; so do the page index's on delete (then nothing
  // changed either).
  bool UpdateRecord(int32_t session_id, const uint8_t* buffer,
                    const TSDBRecordID& record_id) override;
  bool DeleteRecord(int32_t session_id, const TSDBRecordID& record_id) override;
  // Storage order (pages in page-number order, slots in slot order).  An empty table gives
  // result 2 for every request.  BOF + next: the first record; BOF + prior: 1; EOF + prior:
  // the last record; EOF + next: 2; BOF or EOF + current: 3.  Next / prior from RecordID: the
  // following / preceding used slot, on this page or the next / prior indexed page; 2 / 1 at
  // the end.  Current: the record RecordID names, 3 when its slot is unused.  A page failing
  // the ownership check gives 3, except that a page the index names for a move that the file
  // lacks or holds only in part (it reads as type 0) raises kPageTypeMismatch.  On a record:
  // RecordID, Buffer (when set; always set for
  // current) and result 0, BOF and EOF cleared.  Raises kRecordPageEmptyNext /
  // kRecordPageEmptyPrior for an indexed page without a record, kNextPageNotIndexed /
  // kPriorPageNotIndexed when RecordID's page is not indexed, kPageIndexOutOfOrder.
  void GetRecord(int32_t session_id, TSDBGetRecordRequest& request) override;
  // A page at a time in the page index's order, each page looked up once; not while reads
  // are salvaging (they note what they pass over record by record).  Raises as a move does:
  // kCannotRetrieveRecord for an indexed page that is not this table's, kRecordPageEmptyNext,
  // kRecordUnreadableNext, and the page index's own errors.
  bool ReadRecordBatch(int32_t session_id, TSDBRecordBatch& batch) override;
  // GetRecord's grmCurrent read, with its page kept held for the next read of a record on it
  // (by the same session).  The held page serves only while a fetch of it would read nothing
  // and find it as held: a file no other process writes, or a page checked under the stable
  // span that stands (TSDBPageManager::CheckedInStretch); else it is given back and fetched
  // again as always.  Its ownership is checked at every read as a fetch checks it.
  bool ReadRecordInPass(int32_t session_id, const TSDBRecordID& id, uint8_t* buffer) override;
  void ReleasePassPage() noexcept override;
  // By PageNo (signed), then RecordNo.
  int CompareRecordIDs(const TSDBRecordID& id1, const TSDBRecordID& id2) override;
  // RecordCount div 2, whatever the id.
  int64_t EstimateRecordNo(int32_t session_id, const TSDBRecordID& record_id) override;

  // --- Storage-order numbers --------------------------------------------------------------------
  // The id of the 1-based `rec_no`-th record in storage order.  kPageRecNoBeyondCount outside
  // 1..records, kRecordByIndexNotFound when a page holds fewer records than its index entry.
  TSDBRecordID PhysicalRecNoToID(int32_t session_id, int64_t rec_no);
  // The 1-based storage-order number of a record.  kRecordsBeforeNotIndexed when its page is
  // not indexed or not this table's.
  int64_t IDToPhysicalRecNo(int32_t session_id, const TSDBRecordID& record_id);
  // Record numbers of the record bitmaps: PageNo x R + RecordNo, and back.
  int64_t RecordIDToRecordNo(const TSDBRecordID& record_id) const;
  TSDBRecordID RecordNoToRecordID(int64_t record_no) const;
  // (last indexed page + 1) x R; 0 without record pages.
  int64_t GetRecordNoBound(int32_t session_id);

  // --- Persistence ------------------------------------------------------------------------------
  // State values at block + offset (change counter, then record count's low 32 bits, read back
  // sign-extended), advancing offset.  ReadState raises kRecordStateDamaged when the block
  // ends before them.
  void ReadState(const uint8_t* block, int32_t block_size, int32_t& offset);
  void WriteState(uint8_t* block, int32_t& offset) const;
  // The page index root, 4 bytes of the table metadata (kRecordIndexRootRead /
  // kRecordIndexRootWrite when the stream is short).
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // Whether `page` passes the ownership check above.
  bool OwnsPage(const TSDBPage& page);

  int32_t RecordsPerPage() const { return records_per_page_; }
  int32_t StoredRecordSize() const { return stored_size_; }
  int32_t TableID() const { return table_id_; }
  TSDBBTreeRecordPageIndex& PageIndex() { return page_index_; }
  // For a salvage walk over a table whose state cannot be read: the record count becomes the
  // sum of the page index's counts, or, where the index cannot be read either, one no walk
  // reaches (the walk itself ends at the last page it finds).
  void RecountForSalvage(int32_t session_id);

 private:
  // The page when it passes the ownership check; an empty guard otherwise (also for a
  // negative page number).
  TSDBPageGuard GetOwnedPage(int32_t session_id, int32_t page_no);
  // GetOwnedPage for a page the page index names: one of type 0 (missing or cut short in
  // the file) raises kPageTypeMismatch.
  TSDBPageGuard GetIndexedPage(int32_t session_id, int32_t page_no);
  // A forward walk reaching `page_no`, which is not cached: reads it together with the indexed
  // pages after it (TSDBPageManager::ReadAhead), the next pages of the same walk.
  void ReadAheadFrom(int32_t session_id, int32_t page_no);
  // The first (last) record of the first (last) indexed page.
  TSDBGetRecordResult MoveToEdge(int32_t session_id, bool first, TSDBRecordID& found);
  // Salvage reads: the first record of the first page from `page_no` on (in the page index's
  // order) that reads, into the scratch record; each page passed over is noted with the
  // storage numbers of the records it held.  kEOF past the last page; the page index's own
  // errors pass on.
  TSDBGetRecordResult SalvageFrom(int32_t session_id, int32_t page_no, TSDBRecordID& found);
  // The salvage walk's page after `page_no` (-1: its first page): the page index's next page,
  // or, once the index cannot be read, the next page of the file (in page order) that is a
  // record page of this table the free-space map holds in use and that the walk has not been
  // on yet.  False past the last.  The first failure of the index is noted.
  bool SalvageNextPage(int32_t session_id, int32_t page_no, int32_t& next);
  bool NextScannedPage(int32_t session_id, int32_t page_no, int32_t& next);
  void StartPageScan(const std::string& why);
  void NoteUnreadablePage(int32_t session_id, int32_t page_no, const std::string& why);
  void NoteUnreadable(int32_t page_no, const std::string& text);
  // Entered page `page_no` holding `held` records: a shortfall against the index is noted.
  void NoteMissingRecords(int32_t session_id, int32_t page_no, int32_t held);
  // The page's records as the page index counts them, and those before it; false when the
  // index cannot tell.
  bool IndexedRecords(int32_t session_id, int32_t page_no, int64_t& before, int64_t& count);
  bool Salvaging() const {
    return free_space_flag_ != nullptr && free_space_flag_->GetSalvageReads();
  }
  // The record after (before) `from`.
  TSDBGetRecordResult MoveFrom(int32_t session_id, const TSDBRecordID& from, bool forward,
                   TSDBRecordID& found);
  // Converts the scratch record into `buffer` when it is set.
  void DeliverScratch(uint8_t* buffer) const;
  bool Insert(int32_t session_id, const uint8_t* buffer, TSDBRecordID& record_id);
  void BumpStamp() { stamp_ = stamp_ == INT32_MAX ? 0 : stamp_ + 1; }

  TSDBDiskPageManager* const page_manager_;
  TSDBBaseFieldManager* const field_manager_;
  ISDBFreeSpaceFlag* const free_space_flag_;
  const int32_t table_id_;
  TSDBBTreeRecordPageIndex page_index_;
  int32_t records_per_page_ = 0;
  int32_t stored_size_ = 0;
  MemBlock scratch_;  // one stored record
  // StoredCopySize as of the definitions' generation beside it: a record delivered from
  // scratch_ (every read through an index) asks it, and the layout is set once per opening.
  mutable int64_t scratch_copy_size_ = -1;
  mutable uint64_t scratch_copy_generation_ = 0;
  // The page ReadRecordInPass keeps held, with its number and session.
  TSDBPageGuard pass_page_;
  int32_t pass_page_no_ = -1;
  int32_t pass_session_ = -1;
  int64_t pass_copy_size_ = -1;  // StoredCopySize when the held page was fetched
  // Salvage walks: the pages the walk has been on, and whether it finds its pages by a scan of
  // the file (the page index could not be read).
  std::set<int32_t> salvaged_pages_;
  bool scanning_pages_ = false;
};

}  // namespace sdb
