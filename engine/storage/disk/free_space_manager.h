// TSDBDatabaseFreeSpaceManager: which page of the database file a new page gets, and taking
// pages back; grows the file when no page is free and cuts a long free tail.
//
// Two kinds of map pages inside the file keep the truth (D = page data size, E = extent size):
//  - PFS pages, one bit per page (1 used): PFS page k is page k x 8D and maps pages
//    k x 8D .. (k + 1) x 8D - 1, page k x 8D + 8b + i being bit i of data byte b;
//  - EAM pages, two bits per extent of E pages (3: every page used; 1: a page free; 0: never
//    written; searches test only the high bit): EAM page k maps extents k x 4D .. (k + 1) x 4D
//    - 1, extent k x 4D + 4b + j being bits 2j and 2j + 1 of data byte b; its page number is
//    k x 4DE, or k x 4DE + 1 when that is a PFS page.
// So page 0 is PFS page 0, page 1 EAM page 0 and page 2 the first ordinary page.  Map pages are
// never handed out, never encrypted and never go through the page cache: they are page objects
// of session -2 read and written straight through the page manager, so another process sees an
// allocation at once.
//
// Allocation and release act on the file at once and belong to no transaction; each runs
// under the header lock (nested inside a commit's), first re-reads the header counts and
// finally writes them when they changed, also when a step between fails.  The counts kept here
// are only copies.  A header that says a commit is being written while none of this manager
// runs stops them with kDatabaseNeedsRepair before anything is written.
//
// Intervals and offsets are computed in 64 bits.  Not thread-safe: used under the database
// object's lock, through its page manager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/pages/page.h"

namespace sdb {

class TSDBDiskPageManager;

class TSDBDatabaseFreeSpaceManager {
 public:
  // Takes the extent size, last used page and page count from the page manager's header copy.
  // REQUIRES: page size above 40 and extent size at least 1 (the page manager checks them).
  explicit TSDBDatabaseFreeSpaceManager(TSDBDiskPageManager& page_manager);
  TSDBDatabaseFreeSpaceManager(const TSDBDatabaseFreeSpaceManager&) = delete;
  TSDBDatabaseFreeSpaceManager& operator=(const TSDBDatabaseFreeSpaceManager&) = delete;

  // The number of a page now marked used, growing the file when none is free.  Raises
  // kAllocateLocked when the header lock cannot be had, kDatabaseNeedsRepair, the map pages'
  // wrong-type errors (kFreePageSearchType, kPFSBitPageType, kEAMEntryPageType,
  // kPageNotAddressable) of a damaged file, kPageAlreadyUsed, and file errors.
  int32_t AllocatePage();
  // Marks a page free and cuts the free tail when it reached a growth step.  Raises
  // kFreeLocked when the header lock cannot be had, kDatabaseNeedsRepair, kPageAlreadyFree,
  // kPageNotAddressable / kEAMPageNotAddressable for a page outside the file, the map pages'
  // wrong-type errors, and file errors.
  void FreePage(int32_t page_no);
  // FreePage for every page of `pages`, in that order, leaving the file as those calls would
  // (every byte, the map pages' write counters included) and raising what they would; but the
  // header is read once and the map pages are read once and written once at the end, in page
  // order, however many of the pages they map go.  A commit that gives back thousands of
  // pages (a table emptied) otherwise reads and writes the same map pages for each.  Where a
  // page fails, the pages before it stay freed, as with FreePage.
  void FreePages(const std::vector<int32_t>& pages);

  bool IsMapPage(int32_t page_no) const;
  // Raises kMapPageRefused "Cannot delete PFS or EAM page. PageNo=%d" for a map page.
  void CheckNotMapPage(int32_t page_no) const;
  // Pages by which the file grows or shrinks: 6 while the page count is 0, else the larger of
  // page count / 10 and E.
  int32_t GetGrowthPages() const;
  // Whether the PFS bit of a page is set (false when its PFS page lies past the last used
  // page).  Raises kPageNotAddressable when the PFS page has another type.
  bool IsPageUsed(int32_t page_no);

  int64_t PFSInterval() const { return pfs_interval_; }
  int64_t ExtentsPerEAMPage() const { return extents_per_eam_page_; }
  int64_t EAMInterval() const { return eam_interval_; }
  int32_t ExtentSize() const { return extent_size_; }
  // Page numbers of PFS page k and of EAM page k.
  int64_t PFSPageNo(int64_t k) const { return k * pfs_interval_; }
  int64_t EAMPageNo(int64_t k) const;
  int32_t LastUsedPage() const { return last_used_page_; }
  int32_t PageCount() const { return page_count_; }

  // A flag kept for the disk database (set while a whole database is copied, when the record
  // manager accepts a record page of any table); nothing here reads it.  False at creation.
  bool GetFreeSpaceFlag() const { return free_space_flag_; }
  void SetFreeSpaceFlag(bool value) { free_space_flag_ = value; }

 private:
  // One map page object, read or made, written back by Release when changed.
  class MapPage;
  // The PFS page that IsPageUsed read last within one step.
  struct PFSCache;
  // The map pages of one FreePages call: read once, each with the number of writes that
  // FreePage would have made of it, written at the end.
  struct MapBatch;

  int32_t FindFreePage();
  int32_t FindFreePageInEAM(int64_t eam_index);
  int32_t GrowFile();
  int32_t FindLastUsedPage();
  void TruncateFreeTail();
  void SetPFSBit(int32_t page_no, bool used);
  void UpdateEAMEntry(int32_t page_no);
  void SetPageUsed(int32_t page_no);
  void SetPageFree(int32_t page_no);
  bool IsPageUsed(int32_t page_no, PFSCache& cache);
  void ReadHeaderCounts();
  void WriteHeaderCounts();
  void WriteHeaderCountsAfterFailure() noexcept;
  // The first page number at or after `page_no` that is not a map page.
  int64_t SkipMapPages(int64_t page_no) const;
  // Writes the batch's changed map pages (those still inside the file) and ends it.
  void WriteBatch();
  // Drops the batch's pages at or past the page count (the tail was cut under them).
  void DropBatchPagesPastEnd();

  TSDBDiskPageManager& page_manager_;
  int32_t extent_size_;
  int64_t pfs_interval_;
  int64_t extents_per_eam_page_;
  int64_t eam_interval_;
  int32_t last_used_page_;
  int32_t page_count_;
  // The counts as the file holds them (read, or last written).
  int32_t stored_last_used_page_;
  int32_t stored_page_count_;
  bool free_space_flag_ = false;
  // Set while FreePages runs.
  MapBatch* batch_ = nullptr;
};

}  // namespace sdb
