/*
 * Keeps a table's fixed-size records in slotted pages and lets callers insert, change, delete,
 * walk and number them in storage order. A page index holds the record count of each page; it
 * leads inserts to a page with room, walks from page to page, and record numbers to their page.
 * Reads and writes pass through one shared buffer, scratch_, so each operation overwrites what the
 * one before left there. SetRecordSizes has to run before records are touched, because the page
 * layout, that buffer and the index limit come from it. When the table is being salvaged, forward
 * walks skip and note pages that cannot be read, and fall back to a scan of the file if the index
 * itself fails.
 */
#include "engine/storage/disk/disk_record_manager.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/disk/database_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/small_record_page.h"
#include "engine/storage/pages/insert_page.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/table/base_field_manager.h"

namespace sdb {

namespace {
constexpr const char* kRecordNotFound = "Record not found";
}  // namespace

// The free-space flag may be null, and OwnsPage and NoteUnreadable test for that; the page manager
// and field manager are used without a test.
TSDBDiskRecordManager::TSDBDiskRecordManager(TSDBDiskPageManager* page_manager,
                                             int32_t table_id,
                                             TSDBBaseFieldManager* field_manager,
                                             ISDBFreeSpaceFlag* free_space_flag)
    : page_manager_(page_manager),
      field_manager_(field_manager),
      free_space_flag_(free_space_flag),
      table_id_(table_id),
      page_index_(page_manager) {}

TSDBDiskRecordManager::~TSDBDiskRecordManager() = default;

void TSDBDiskRecordManager::SetRecordSizes(int32_t record_size, int32_t stored_size,
                                           int32_t /*field_count*/) {
  // The 1 taken from the page size leaves room for rounding the bitmap up to whole bytes. With
  // 1000 data bytes and 10-byte records, 8 * 999 / 81 gives 98 records: 980 bytes plus 13 of
  // bitmap make 993, while 99 records would need 1003.
  const int64_t data_size = page_manager_->PageDataSize;
  // Trunc((D - 1) / (S + 0.125)) in integers: each record takes S bytes and one bitmap bit.
  const int64_t per_page =
      stored_size < 1 ? 0 : 8 * (data_size - 1) / (8 * static_cast<int64_t>(stored_size) + 1);
  // A stored size below 1 also ends here, since it gives zero records per page. No member has been
  // changed at this point, so the former layout still stands after the exception.
  if (per_page < 1) SdbRaise(Err::kRecordTooLarge);
  RecordSize = record_size;
  stored_size_ = stored_size;
  // Slot numbers are 16-bit; no page size lets more records fit, the bound only states it.
  records_per_page_ = static_cast<int32_t>(per_page > UINT16_MAX ? UINT16_MAX : per_page);
  // The index and the record pages must work with the same limit, so this value changes together
  // with records_per_page_.
  page_index_.MaxRecordsPerPage = records_per_page_;
  scratch_ = MemBlock(stored_size, true);
  scratch_copy_generation_ = 0;  // the layout may have been laid out afresh
  record_count_ = 0;
  stamp_ = 0;
}

void TSDBDiskRecordManager::CreatePageIndex() { page_index_.CreateRoot(-2); }

// The page type is tested first and is required in every case. While the free-space flag is set,
// or in a file below kLowestSoundVersion, the type alone decides; otherwise the write counter and
// the table ID in the header must fit as well.
bool TSDBDiskRecordManager::OwnsPage(const TSDBPage& page) {
  const uint8_t* header = page.GetBuffer();
  if (PageHeaderType(header) != ptTableRecord) return false;
  if (free_space_flag_ != nullptr && free_space_flag_->GetFreeSpaceFlag()) return true;
  if (page_manager_->GetHeader().Version < database_file::kLowestSoundVersion) return true;
  // Write counters run from 0 up to 0x7FFFFFFD; a removed page carries 0x7FFFFFFF and no
  // page a negative one.
  const int32_t version = PageHeaderVersion(header);
  return version >= 0 && version <= TSDBDiskPageManager::kVersionWrap &&
         PageHeaderObjectID(header) == table_id_;
}

// Returns an empty guard for a negative page number or a page that is not this table's, so callers
// test the guard instead of catching an exception. A failure to read the page still raises.
TSDBPageGuard TSDBDiskRecordManager::GetOwnedPage(int32_t session_id, int32_t page_no) {
  if (page_no < 0) return {};
  // Any type is accepted here: a page of another type fails the ownership check below
  // instead of raising, as a page of another table does.
  TSDBPageGuard guard = TSDBPageGuard::Get(*page_manager_, session_id, page_no, kAnyPageType);
  if (OwnsPage(*guard.get())) return guard;
  guard.Release();
  return {};
}

// Differs from GetOwnedPage in raising on a page of unknown type. A page of another known type or
// another table still comes back as an empty guard, which the walks report as grrNotFound and the
// batch read turns into an exception.
TSDBPageGuard TSDBDiskRecordManager::GetIndexedPage(int32_t session_id, int32_t page_no) {
  TSDBPageGuard guard = TSDBPageGuard::Get(*page_manager_, session_id, page_no, kAnyPageType);
  // The page index is read under the table's read lock and names only committed record pages
  // of this table, which are never all zero: a page the file lacks, or holds only in part,
  // reads as zeros (type "Unknown Page"), and a walk that took it for another table's page
  // would drop its rows unseen.
  const TSDBPageType type = PageHeaderType(guard->GetBuffer());
  if (type == ptUnknown) {
    guard.Release();
    SdbRaiseFmt(Err::kPageTypeMismatch,
                "Invalid page type. Possibly data is corrupted. Expected type %d, but found %d",
                {static_cast<int>(ptTableRecord), static_cast<int>(type)});
  }
  if (OwnsPage(*guard.get())) return guard;
  guard.Release();
  return {};
}

// Asks for page_no and the pages that follow it in the index: with a setting of 8, up to 7 more.
// Nothing is done when the page is already held, or when the setting allows fewer than two pages.
void TSDBDiskRecordManager::ReadAheadFrom(int32_t session_id, int32_t page_no) {
  const int32_t ahead = page_manager_->ReadAheadPages();
  if (ahead < 2 || page_manager_->HoldsCopy(session_id, page_no)) return;
  // ReadAheadPages must not exceed kMostReadAhead, as NextPages writes up to ahead - 1 numbers
  // behind the first.
  std::array<int32_t, TSDBPageManager::kMostReadAhead> pages;
  pages[0] = page_no;
  int32_t count = 1;
  try {
    count += page_index_.NextPages(session_id, page_no, pages.data() + 1, ahead - 1);
  } catch (const ESDBException&) {
    // A damaged page index is for the walk to meet where it reaches the damage (a walk that
    // stops before never does): nothing past this page is read ahead.
  }
  page_manager_->ReadAhead(session_id, pages.data(), count);
}

// Hands the record in scratch_ to the caller in buffer form. A copy size of zero or more means the
// stored bytes can be copied as they are; a negative one means each record needs conversion. The
// size is asked for again only when the generation of the field definitions changes.
void TSDBDiskRecordManager::DeliverScratch(uint8_t* buffer) const {
  if (buffer == nullptr) return;
  const uint64_t generation = field_manager_->FieldDefs.Generation();
  if (scratch_copy_generation_ != generation) {
    scratch_copy_size_ = field_manager_->StoredCopySize();
    scratch_copy_generation_ = generation;
  }
  if (scratch_copy_size_ >= 0)
    std::memcpy(buffer, scratch_.data(), static_cast<size_t>(scratch_copy_size_));
  else
    field_manager_->StoredToBuffer(scratch_.data(), buffer);
}

// --- Changes -------------------------------------------------------------------------------------

void TSDBDiskRecordManager::DeleteAllRecords(int32_t session_id) {
  TSDBKeyPath path;
  // The pages are freed while the index still names them, and the index is emptied afterwards; the
  // other order would lose the page numbers.
  bool at_entry = page_index_.RootPageNo() != -1 && page_index_.First(session_id, path);
  if (at_entry) {
    int32_t page_no = page_index_.GetKey(session_id, path);
    while (at_entry) {
      // A page the index names but another table owns is not ours to free.
      if (TSDBPageGuard page = GetOwnedPage(session_id, page_no)) {
        // The guard was needed only for the ownership check and lets go of the page before the
        // page is removed.
        page.Release();
        page_manager_->RemovePage(session_id, page_no);
      }
      at_entry = page_index_.NextPage(session_id, page_no, page_no);
    }
  }
  page_index_.Empty(session_id);
  record_count_ = 0;
  stamp_ = 0;
}

// DeleteAllRecords sets the stamp back to 0, which suits a fresh table but would hide this change
// from whoever compares stamps. A stamp of 41 is therefore put back and then bumped from 41, not
// from 0.
void TSDBDiskRecordManager::DeleteAllRecordsAsChange(int32_t session_id) {
  const int32_t stamp = stamp_;
  DeleteAllRecords(session_id);
  stamp_ = stamp;
  BumpStamp();
}

// The record pages go first, because they are found through the index that is dropped next.
void TSDBDiskRecordManager::DropAllRecords(int32_t session_id) {
  DeleteAllRecords(session_id);
  page_index_.Drop(session_id);
}

// Turns any standard exception from Insert into false, so the reason is lost to the caller. Insert
// assigns record_id only once the record is in place, so a failed call leaves it as it was.
bool TSDBDiskRecordManager::InsertRecord(int32_t session_id, const uint8_t* buffer,
                                         TSDBRecordID& record_id) {
  try {
    return Insert(session_id, buffer, record_id);
  } catch (const std::exception&) {
    return false;
  }
}

// Takes a page with a free slot from the index or, when there is none, lets TSDBInsertPage work
// from an empty guard and add one. The slot is filled before the index counts it, and the page is
// kept only after both steps succeed.
bool TSDBDiskRecordManager::Insert(int32_t session_id, const uint8_t* buffer,
                                   TSDBRecordID& record_id) {
  int32_t page_no = -1;
  TSDBPageGuard found;
  if (page_index_.FindPageWithFreeSlot(session_id, page_no)) {
    found = GetOwnedPage(session_id, page_no);
    // The index offers a page that is not this table's: the index is damaged, and writing
    // into that page would change another table.
    if (!found) return false;
  }
  // Nothing of a refused insert may stay: a later commit would write a record that the page
  // index does not count, or keep a page that nothing names.
  TSDBInsertPage page(*page_manager_, session_id, std::move(found), ptTableRecord);
  // OwnsPage compares this ID on later reads; without it the new page would be refused as another
  // table's.
  if (page.Added()) SetPageHeaderObjectID(page->GetBuffer(), table_id_);
  TSDBRecordID new_id;
  // Tells the handler how far the insert came: a failed conversion or a failed AddRecord leaves no
  // slot to give back.
  bool slot_taken = false;
  try {
    field_manager_->BufferToStored(buffer, scratch_.data());
    TSDBSmallRecordPage records(page.get(), stored_size_, records_per_page_);
    records.AddRecord(scratch_.data(), new_id);
    slot_taken = true;
    page_index_.IncRecordCount(session_id, page.PageNo());
  } catch (...) {
    // The index did not take the count, so the slot is freed again and page and index still agree.
    if (slot_taken) TSDBSmallRecordPage(page.get(), stored_size_, records_per_page_)
                        .DeleteRecord(new_id);
    throw;
  }
  page.Keep();
  record_id = new_id;
  ++record_count_;
  BumpStamp();
  return true;
}

// Overwrites the record in its slot, so its ID, the record count and the page index stay as they
// are. Returns false when the page is not this table's or the slot is free.
bool TSDBDiskRecordManager::UpdateRecord(int32_t session_id, const uint8_t* buffer,
                                         const TSDBRecordID& record_id) {
  TSDBPageGuard guard = GetOwnedPage(session_id, record_id.PageNo);
  if (!guard) return false;
  TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
  if (!page.IsSlotUsed(record_id.RecordNo)) return false;
  // The conversion runs before the page is touched; if it raises, the old record is still whole.
  field_manager_->BufferToStored(buffer, scratch_.data());
  page.UpdateRecord(scratch_.data(), record_id);
  guard.Release();
  BumpStamp();
  return true;
}

// Frees the slot first and then lowers the count in the index. Returns false, with nothing
// changed, when the page is not this table's or the slot holds no record.
bool TSDBDiskRecordManager::DeleteRecord(int32_t session_id, const TSDBRecordID& record_id) {
  TSDBPageGuard guard = GetOwnedPage(session_id, record_id.PageNo);
  if (!guard) return false;
  TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
  if (!page.DeleteRecord(record_id)) return false;
  try {
    page_index_.DecRecordCount(session_id, record_id.PageNo);
  } catch (...) {
    // Takes the slot back when the index refuses the change, so that the page does not hold fewer
    // records than the index counts.
    page.RestoreRecord(record_id);
    throw;
  }
  // The count is read while the guard still holds the page; the removal has to wait until the
  // guard is released.
  const bool now_empty = page.GetRecordCount() == 0;
  guard.Release();
  if (now_empty) page_manager_->RemovePage(session_id, record_id.PageNo);
  --record_count_;
  BumpStamp();
  return true;
}

// --- Reading -------------------------------------------------------------------------------------

TSDBGetRecordResult TSDBDiskRecordManager::MoveToEdge(int32_t session_id, bool first,
                                                      TSDBRecordID& found) {
  int32_t page_no;
  // Salvage applies to forward walks only. Starting one forgets the pages visited before and goes
  // back to the index, even if the last walk had ended in a page scan.
  if (first && Salvaging()) {
    salvaged_pages_.clear();
    scanning_pages_ = false;
    if (!SalvageNextPage(session_id, -1, page_no)) return grrEOF;
    return SalvageFrom(session_id, page_no, found);
  }
  // An index without pages means an empty table, reported as the end that lies in the direction of
  // the move.
  if (!(first ? page_index_.FirstPage(session_id, page_no)
              : page_index_.LastPage(session_id, page_no)))
    return first ? grrEOF : grrBOF;
  TSDBPageGuard guard = GetIndexedPage(session_id, page_no);
  if (!guard) return grrNotFound;
  TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
  // An indexed page must hold at least one record, so an empty one raises instead of being
  // skipped.
  if (!(first ? page.GetFirstRecordID(found) : page.GetLastRecordID(found)))
    SdbRaise(first ? Err::kRecordPageEmptyNext : Err::kRecordPageEmptyPrior, kRecordNotFound);
  if (!page.ReadRecord(found, scratch_.data())) SdbRaise(Err::kRecordUnreadable);
  guard.Release();
  return grrRecord;
}

TSDBGetRecordResult TSDBDiskRecordManager::MoveFrom(int32_t session_id,
                                                    const TSDBRecordID& from, bool forward,
                                                    TSDBRecordID& found) {
  // A salvage walk first tries the next record on the same page. When there is none, or anything
  // fails, it goes on to the next page instead of raising.
  if (forward && Salvaging()) {
    // The page the walk stands on read a moment ago; anything failing now is noted with the
    // pages after it.
    try {
      TSDBPageGuard guard = GetOwnedPage(session_id, from.PageNo);
      if (guard) {
        // GetNextRecordID steps on from the ID it is given and writes the result into the same
        // variable, so found starts as the current position.
        found = from;
        TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
        if (page.GetNextRecordID(found) && page.ReadRecord(found, scratch_.data())) {
          guard.Release();
          return grrRecord;
        }
        guard.Release();
      }
    } catch (const std::exception&) {
    }
    int32_t next;
    if (!SalvageNextPage(session_id, from.PageNo, next)) return grrEOF;
    return SalvageFrom(session_id, next, found);
  }
  // The page of the starting record must still belong to the table; if it has been removed or
  // given away, the walk has no place to go on from.
  TSDBPageGuard guard = GetOwnedPage(session_id, from.PageNo);
  if (!guard) return grrNotFound;
  found = from;
  bool on_page = false;
  {
    TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
    on_page = forward ? page.GetNextRecordID(found) : page.GetPriorRecordID(found);
  }
  if (!on_page) {
    // The old page is let go before the index and the next page are read, so the walk does not
    // hold two record pages at once.
    guard.Release();
    int32_t other;
    if (!(forward ? page_index_.NextPage(session_id, from.PageNo, other)
                  : page_index_.PriorPage(session_id, from.PageNo, other)))
      return forward ? grrEOF : grrBOF;
    if (forward) ReadAheadFrom(session_id, other);
    guard = GetIndexedPage(session_id, other);
    if (!guard) return grrNotFound;
    TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
    if (!(forward ? page.GetFirstRecordID(found) : page.GetLastRecordID(found)))
      SdbRaise(forward ? Err::kRecordPageEmptyNext : Err::kRecordPageEmptyPrior,
               kRecordNotFound);
  }
  // The guard may hold a different page by now, so the page view is built anew from it.
  TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
  if (!page.ReadRecord(found, scratch_.data()))
    SdbRaise(forward ? Err::kRecordUnreadableNext : Err::kRecordUnreadablePrior,
             kRecordNotFound);
  guard.Release();
  return grrRecord;
}

// Adds up the counts in the index: pages with 40, 40 and 12 records give 92. If the index fails
// part way, the partial sum is dropped and INT32_MAX stands in for an unknown count.
void TSDBDiskRecordManager::RecountForSalvage(int32_t session_id) {
  int64_t total = 0;
  try {
    TSDBKeyPath path;
    for (bool more = page_index_.First(session_id, path); more;
         more = page_index_.Next(session_id, path))
      total += page_index_.GetValue(session_id, path);
  } catch (const std::exception&) {
    total = INT32_MAX;
  }
  record_count_ = total;
}

// Follows the index until it raises, then stays with the page scan for the rest of the walk. If
// the index gave pages 5 and 9 and then failed, the scan starts at page 0 and passes over 5 and 9
// because salvaged_pages_ holds them. A negative page_no asks for the first page.
bool TSDBDiskRecordManager::SalvageNextPage(int32_t session_id, int32_t page_no, int32_t& next) {
  if (!scanning_pages_) {
    try {
      return page_no < 0 ? page_index_.FirstPage(session_id, next)
                         : page_index_.NextPage(session_id, page_no, next);
    } catch (const std::exception& e) {
      StartPageScan(e.what());
      return NextScannedPage(session_id, -1, next);
    }
  }
  // The scan goes up the file: the pages below this one were looked at already.
  return NextScannedPage(session_id, page_no, next);
}

// Setting the flag keeps SalvageNextPage away from the index from here on, so this note is made
// once a walk.
void TSDBDiskRecordManager::StartPageScan(const std::string& why) {
  scanning_pages_ = true;
  NoteUnreadable(page_index_.RootPageNo(),
                 SdbFormat("its record page index cannot be read (%s): its records are looked "
                           "for by a scan of the file's pages (the record pages of the table "
                           "that the free-space map holds in use)",
                           {why}));
}

bool TSDBDiskRecordManager::NextScannedPage(int32_t session_id, int32_t page_no, int32_t& next) {
  // Record pages carry their table; a page the free-space map marks free was given up (its
  // records deleted or moved) and is not brought back, whatever its bytes still say.
  TSDBDatabaseFreeSpaceManager& map = page_manager_->FreeSpaceManager();
  const int32_t count = page_manager_->GetPageCount();
  for (int32_t p = page_no + 1; p < count; ++p) {
    if (salvaged_pages_.count(p) != 0 || map.IsMapPage(p)) continue;
    try {
      // The map lookup stands inside the try block because a damaged map page may raise too; such
      // a page is passed over and the scan goes on.
      if (!map.IsPageUsed(p)) continue;
      TSDBPageGuard guard = TSDBPageGuard::Get(*page_manager_, session_id, p, kAnyPageType);
      const uint8_t* header = guard->GetBuffer();
      const int32_t version = PageHeaderVersion(header);
      // Stricter than OwnsPage, which may accept a record page by type alone. A scan meets the
      // pages of all tables, so the table ID must match here whatever the flag or the file version
      // says.
      const bool ours = PageHeaderType(header) == ptTableRecord &&
                        PageHeaderObjectID(header) == table_id_ && version >= 0 &&
                        version <= TSDBDiskPageManager::kVersionWrap;
      guard.Release();
      if (!ours) continue;
    } catch (const std::exception&) {
      continue;  // a page that cannot be read holds nothing to bring back
    }
    next = p;
    return true;
  }
  return false;
}

// Goes from page to page until one yields its first record, which is left in scratch_. An empty
// reason means success; any other text is noted for the page and the loop moves on.
TSDBGetRecordResult TSDBDiskRecordManager::SalvageFrom(int32_t session_id, int32_t page_no,
                                                       TSDBRecordID& found) {
  for (;;) {
    // Entered before the page is read, so a page that fails is not tried again by a later scan.
    salvaged_pages_.insert(page_no);
    std::string why;
    try {
      TSDBPageGuard guard = GetOwnedPage(session_id, page_no);
      if (!guard) {
        why = "not a record page of this table";
      } else {
        TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
        if (!page.GetFirstRecordID(found))
          why = "no record on it";
        else if (!page.ReadRecord(found, scratch_.data()))
          why = "its record cannot be read";
        // Taken before the guard is released; NoteMissingRecords compares it with the count in the
        // index.
        const int32_t held = why.empty() ? page.GetRecordCount() : 0;
        guard.Release();
        if (why.empty()) {
          NoteMissingRecords(session_id, page_no, held);
          return grrRecord;
        }
      }
    } catch (const std::exception& e) {
      why = e.what();
    }
    NoteUnreadablePage(session_id, page_no, why);
    if (!SalvageNextPage(session_id, page_no, page_no)) return grrEOF;
  }
}

// Serves only the wording of notes, so a damaged index gives false instead of an exception. The
// outputs are to be used only when it returns true.
bool TSDBDiskRecordManager::IndexedRecords(int32_t session_id, int32_t page_no, int64_t& before,
                                           int64_t& count) {
  try {
    TSDBKeyPath path;
    if (!page_index_.Find(session_id, page_no, path)) return false;
    count = page_index_.GetValue(session_id, path);
    before = page_index_.GetRecordsBefore(session_id, page_no, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// With 80 records before the page, 40 in the index and 37 on the page, the note says that 3 of
// records #81 to #120 could not be read. Nothing is noted when the page holds as many as the index
// counts, or when the index gives no answer.
void TSDBDiskRecordManager::NoteMissingRecords(int32_t session_id, int32_t page_no,
                                               int32_t held) {
  // A page cut short or with a damaged slot map holds fewer records than its index counts.
  int64_t before = 0;
  int64_t count = 0;
  if (!IndexedRecords(session_id, page_no, before, count) || held >= count) return;
  NoteUnreadable(page_no,
                 SdbFormat("%d of records #%d to #%d in storage order (record page %d) could "
                           "not be read: the page holds %d",
                           {count - held, before + 1, before + count, page_no, held}));
}

// With 80 records before it, a lost page of 40 is named as records #81 to #120, and a lost page of
// one as record #81. If the index cannot answer, the text says only "its records".
void TSDBDiskRecordManager::NoteUnreadablePage(int32_t session_id, int32_t page_no,
                                               const std::string& why) {
  // The page index counts the records of every page: the lost ones are named by their
  // numbers in storage order.
  std::string which = "its records";
  int64_t before = 0;
  int64_t count = 0;
  if (IndexedRecords(session_id, page_no, before, count))
    which = count == 1 ? SdbFormat("record #%d", {before + 1})
                       : SdbFormat("records #%d to #%d", {before + 1, before + count});
  NoteUnreadable(page_no, SdbFormat("%s in storage order (record page %d) could not be read: %s",
                           {which, page_no, why}));
}

// Without a free-space flag there is nowhere to put notes, and they are dropped.
void TSDBDiskRecordManager::NoteUnreadable(int32_t page_no, const std::string& text) {
  if (free_space_flag_ != nullptr) free_space_flag_->NoteUnreadable(page_no, text);
}

// Picks the read by position and mode; modes other than next and prior read the record at the
// given ID. Only Result is set when no record is found: the ID, the buffer and the BOF and EOF_
// marks keep their values, so the caller's position is not lost.
void TSDBDiskRecordManager::GetRecord(int32_t session_id, TSDBGetRecordRequest& request) {
  // A salvage walk reads the pages whatever the count (a damaged state may say 0).
  if (record_count_ == 0 && !Salvaging()) {
    request.Result = grrEOF;
    return;
  }
  TSDBRecordID found;
  TSDBGetRecordResult result;
  if (request.BOF) {
    result = request.Mode == grmNext    ? MoveToEdge(session_id, true, found)
             : request.Mode == grmPrior ? grrBOF
                                        : grrNotFound;
  } else if (request.EOF_) {
    result = request.Mode == grmPrior  ? MoveToEdge(session_id, false, found)
             : request.Mode == grmNext ? grrEOF
                                       : grrNotFound;
  } else if (request.Mode == grmNext || request.Mode == grmPrior) {
    result = MoveFrom(session_id, request.RecordID, request.Mode == grmNext, found);
  } else {
    found = request.RecordID;
    result = grrNotFound;
    if (TSDBPageGuard guard = GetOwnedPage(session_id, found.PageNo)) {
      TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
      if (page.ReadRecord(found, scratch_.data())) result = grrRecord;
      guard.Release();
    }
  }
  request.Result = result;
  if (result != grrRecord) return;
  request.RecordID = found;
  DeliverScratch(request.Buffer);
  request.BOF = false;
  request.EOF_ = false;
}

// Keeps the page of the last record held between calls, so a run of IDs on one page costs one
// fetch. The page stays held after a successful read, and ReleasePassPage must be called when the
// pass ends.
bool TSDBDiskRecordManager::ReadRecordInPass(int32_t session_id, const TSDBRecordID& id,
                                             uint8_t* buffer) {
  if (record_count_ == 0) {
    ReleasePassPage();
    return false;
  }
  // A fetch of the held page would find the same page: nothing but the reads of the pass ran
  // since it was fetched.  It would read nothing only where no other process writes or the
  // page was checked under the span that stands.
  const bool held =
      pass_page_ && pass_page_no_ == id.PageNo && pass_session_ == session_id &&
      (!page_manager_->MultiUser || page_manager_->CheckedInStretch(*pass_page_.get()));
  if (!held) {
    ReleasePassPage();
    pass_page_ = GetOwnedPage(session_id, id.PageNo);
    if (!pass_page_) return false;
    pass_page_no_ = id.PageNo;
    pass_session_ = session_id;
    // Asked once a page: the definitions do not change while the pass holds the table.
    pass_copy_size_ = field_manager_->StoredCopySize();
  } else if (!OwnsPage(*pass_page_.get())) {
    ReleasePassPage();
    return false;
  }
  TSDBSmallRecordPage page(pass_page_.get(), stored_size_, records_per_page_);
  if (!page.ReadRecord(id, scratch_.data())) return false;
  // Using the size taken with the page spares a generation check for each record. A null buffer or
  // a negative size goes to DeliverScratch, which handles both.
  if (pass_copy_size_ >= 0 && buffer != nullptr)
    std::memcpy(buffer, scratch_.data(), static_cast<size_t>(pass_copy_size_));
  else
    DeliverScratch(buffer);
  return true;
}

void TSDBDiskRecordManager::ReleasePassPage() noexcept {
  pass_page_.Reset();
  pass_page_no_ = -1;
  pass_session_ = -1;
}

// Reads one whole page of records, in stored form, per call. It returns false only during salvage,
// before the batch is touched, and the caller must then read record by record. The end is shown by
// Done with a Count of 0, and further calls repeat that answer.
bool TSDBDiskRecordManager::ReadRecordBatch(int32_t session_id, TSDBRecordBatch& batch) {
  if (Salvaging()) return false;
  batch.Count = 0;
  batch.StoredSize = stored_size_;
  // The batch only points at the definitions, so the field manager must outlive its use.
  batch.Fields = &field_manager_->FieldDefs;
  if (batch.Done) return true;
  int32_t page_no = -1;
  const bool more = record_count_ > 0 && (batch.PageNo < 0
                                              ? page_index_.FirstPage(session_id, page_no)
                                              : page_index_.NextPage(session_id, batch.PageNo,
                                                                     page_no));
  if (!more) {
    batch.Done = true;
    return true;
  }
  TSDBPageGuard guard = GetIndexedPage(session_id, page_no);
  if (!guard) SdbRaise(Err::kCannotRetrieveRecord);
  const TSDBSmallRecordPage page(guard.get(), stored_size_, records_per_page_);
  const size_t slots = static_cast<size_t>(records_per_page_) * static_cast<size_t>(stored_size_);
  // The buffer grows to a full page of slots and is not shrunk, so later calls can reuse it. For
  // 98 records of 10 bytes it is 980 bytes.
  if (batch.Records.size() < slots) batch.Records.resize(slots);
  TSDBRecordID id;
  if (!page.GetFirstRecordID(id)) SdbRaise(Err::kRecordPageEmptyNext, kRecordNotFound);
  do {
    // The count is tested before the read, so a page that yields more records than the layout
    // allows cannot write past the buffer.
    if (batch.Count >= records_per_page_ ||
        !page.ReadRecord(id, batch.Records.data() + static_cast<size_t>(batch.Count) *
                                                        static_cast<size_t>(stored_size_)))
      SdbRaise(Err::kRecordUnreadableNext, kRecordNotFound);
    ++batch.Count;
  } while (page.GetNextRecordID(id));
  guard.Release();
  // Moved on only after the whole page was read; an exception leaves the batch at the page before.
  batch.PageNo = page_no;
  return true;
}

// Storage order is page first, then slot: page 2 slot 90 comes before page 3 slot 0.
int TSDBDiskRecordManager::CompareRecordIDs(const TSDBRecordID& id1, const TSDBRecordID& id2) {
  if (id1.PageNo != id2.PageNo) return id1.PageNo < id2.PageNo ? -1 : 1;
  if (id1.RecordNo != id2.RecordNo) return id1.RecordNo < id2.RecordNo ? -1 : 1;
  return 0;
}

// Answers the middle of the table for any record, 500 of 1000, without reading a page.
int64_t TSDBDiskRecordManager::EstimateRecordNo(int32_t, const TSDBRecordID&) {
  return record_count_ / 2;
}

// --- Storage-order numbers -----------------------------------------------------------------------

TSDBRecordID TSDBDiskRecordManager::PhysicalRecNoToID(int32_t session_id, int64_t rec_no) {
  if (rec_no < 1) SdbRaise(Err::kPageRecNoBeyondCount);
  int32_t page_no = 0;
  int32_t offset = 0;
  // Record numbers start at 1 but the index counts from 0. With pages of 40, 40 and 12 records,
  // number 45 becomes 44, which is index 4 on the second page.
  page_index_.FindPageByRecNo(session_id, page_no, offset, rec_no - 1);
  TSDBRecordID id;
  TSDBPageGuard guard = GetOwnedPage(session_id, page_no);
  if (!guard || !TSDBSmallRecordPage(guard.get(), stored_size_, records_per_page_)
                     .GetRecordIDByIndex(offset, id))
    SdbRaise(Err::kRecordByIndexNotFound);
  guard.Release();
  return id;
}

// The inverse of PhysicalRecNoToID: 40 records on earlier pages and 4 before it on its own page
// give number 45. Deleting an earlier record shifts the result.
int64_t TSDBDiskRecordManager::IDToPhysicalRecNo(int32_t session_id,
                                                 const TSDBRecordID& record_id) {
  const int64_t before = page_index_.GetRecordsBefore(session_id, record_id.PageNo, 0);
  TSDBPageGuard guard = GetOwnedPage(session_id, record_id.PageNo);
  if (!guard) SdbRaise(Err::kRecordsBeforeNotIndexed);
  const int32_t on_page =
      TSDBSmallRecordPage(guard.get(), stored_size_, records_per_page_).CountRecordsBefore(
          record_id);
  guard.Release();
  return before + on_page + 1;
}

// Unlike the storage-order number, this one comes from the position alone and leaves gaps for free
// slots. With 98 records per page, page 3 slot 7 is 3 * 98 + 7 = 301, and it does not shift when
// other records are deleted.
int64_t TSDBDiskRecordManager::RecordIDToRecordNo(const TSDBRecordID& record_id) const {
  return static_cast<int64_t>(record_id.PageNo) * records_per_page_ + record_id.RecordNo;
}

// Undoes RecordIDToRecordNo: 301 / 98 is page 3, remainder 7 the slot. Both must use the same
// records_per_page_. Before the sizes are set it returns a default ID, which avoids a division by
// zero.
TSDBRecordID TSDBDiskRecordManager::RecordNoToRecordID(int64_t record_no) const {
  TSDBRecordID id;
  if (records_per_page_ > 0) {
    id.PageNo = static_cast<int32_t>(record_no / records_per_page_);
    id.RecordNo = static_cast<uint16_t>(record_no % records_per_page_);
  }
  return id;
}

// The bound lies above every number RecordIDToRecordNo gives for the table's records: with 98 per
// page and last page 3 it is 4 * 98 = 392. An empty index gives 0.
int64_t TSDBDiskRecordManager::GetRecordNoBound(int32_t session_id) {
  int32_t last = -1;
  if (!page_index_.LastPage(session_id, last)) return 0;
  return (static_cast<int64_t>(last) + 1) * records_per_page_;
}

// --- Persistence ---------------------------------------------------------------------------------

void TSDBDiskRecordManager::ReadState(const uint8_t* block, int32_t block_size,
                                      int32_t& offset) {
  // The remaining bytes are checked before either value is read, so a short block raises and
  // leaves stamp, count and offset as they were.
  if (offset < 0 || block_size - offset < kStateSize)
    SdbRaiseFmt(Err::kRecordStateDamaged, "Table state is damaged. Size = %d", {block_size});
  stamp_ = LoadLE<int32_t>(block + offset);
  record_count_ = LoadLE<int32_t>(block + offset + 4);
  offset += kStateSize;
}

// Writes the stamp and then the count in the layout ReadState expects, and moves offset past them.
// The caller must provide kStateSize bytes from offset on, as there is no size to check against.
void TSDBDiskRecordManager::WriteState(uint8_t* block, int32_t& offset) const {
  StoreLE<int32_t>(block + offset, stamp_);
  // The count has 64 bits in memory but 32 in the file, so it must stay within INT32_MAX to be
  // read back unchanged.
  StoreLE<int32_t>(block + offset + 4, static_cast<int32_t>(record_count_));
  offset += kStateSize;
}

// Restores only the root of the page index; the stamp and the count come through ReadState.
void TSDBDiskRecordManager::LoadFromStream(TStream& stream) {
  page_index_.LoadRootFromStream(stream, Err::kRecordIndexRootRead);
}

void TSDBDiskRecordManager::SaveToStream(TStream& stream) const {
  page_index_.SaveRootToStream(stream, Err::kRecordIndexRootWrite);
}

}  // namespace sdb
