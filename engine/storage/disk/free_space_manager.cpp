#include "engine/storage/disk/free_space_manager.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"

namespace sdb {

struct TSDBDatabaseFreeSpaceManager::MapBatch {
  struct Slot {
    std::unique_ptr<TSDBPage> page;
    int32_t writes = 0;  // the writes FreePage would have made of it since it was read
  };
  std::map<int64_t, Slot> pages;  // in page order, as they are written
};

// A map page object of session -2: read from or made for the file, never cached.  Release
// writes it when it was changed; dropping it otherwise (also on a failure) writes nothing.
// Inside FreePages it is the batch's copy instead, read once, and Release only counts the
// write for the end of the batch.
class TSDBDatabaseFreeSpaceManager::MapPage {
 public:
  static MapPage Read(TSDBDatabaseFreeSpaceManager& owner, int64_t page_no, TSDBPageType page_type,
                      Err wrong_type) {
    TSDBDiskPageManager& manager = owner.page_manager_;
    if (owner.batch_ != nullptr) {
      auto found = owner.batch_->pages.find(page_no);
      if (found == owner.batch_->pages.end()) {
        MapPage map(manager, page_no);
        // A page the file does not hold whole is read again at every look, as without a batch.
        if (!manager.InternalRead(*map.owned_)) {
          CheckPageType(PageHeaderType(map.page_->Buffer), page_type, wrong_type);
          return map;
        }
        found =
            owner.batch_->pages.emplace(page_no, MapBatch::Slot{std::move(map.owned_), 0}).first;
      }
      CheckPageType(PageHeaderType(found->second.page->Buffer), page_type, wrong_type);
      return MapPage(manager, found->second);
    }
    MapPage map(manager, page_no);
    manager.InternalRead(*map.page_);
    CheckPageType(PageHeaderType(map.page_->Buffer), page_type, wrong_type);
    return map;
  }
  static MapPage Create(TSDBDatabaseFreeSpaceManager& owner, int64_t page_no,
                        TSDBPageType page_type) {
    TSDBDiskPageManager& manager = owner.page_manager_;
    MapPage map(manager, page_no);
    SetPageHeaderType(map.page_->Buffer, page_type);
    map.changed_ = true;
    if (owner.batch_ == nullptr) return map;
    // A page made anew replaces whatever the batch held of that number.
    MapBatch::Slot& slot = owner.batch_->pages[page_no];
    slot.page = std::move(map.owned_);
    slot.writes = 0;
    MapPage batched(manager, slot);
    batched.changed_ = true;
    return batched;
  }

  uint8_t* Data() const { return page_->GetData(); }
  int32_t DataSize() const { return page_->GetDataSize(); }
  void SetChanged() { changed_ = true; }
  void Release() {
    if (changed_) {
      if (slot_ != nullptr)
        ++slot_->writes;
      else
        manager_->InternalWrite(*page_);
    }
    changed_ = false;
  }

 private:
  MapPage(TSDBDiskPageManager& manager, int64_t page_no)
      : manager_(&manager), owned_(std::make_unique<TSDBPage>(&manager)), page_(owned_.get()) {
    page_->PageNo = static_cast<int32_t>(page_no);
    page_->SessionID = TSDBDiskPageManager::kMapPageSession;
    page_->AllocBuffer();
  }
  MapPage(TSDBDiskPageManager& manager, MapBatch::Slot& slot)
      : manager_(&manager), page_(slot.page.get()), slot_(&slot) {}

  TSDBDiskPageManager* manager_;
  std::unique_ptr<TSDBPage> owned_;  // null for the batch's copy
  TSDBPage* page_;
  MapBatch::Slot* slot_ = nullptr;
  bool changed_ = false;
};

TSDBDatabaseFreeSpaceManager::TSDBDatabaseFreeSpaceManager(TSDBDiskPageManager& page_manager)
    : page_manager_(page_manager) {
  const TSDBDatabaseHeader& header = page_manager.GetHeader();
  const int64_t data_size = page_manager.PageDataSize;
  extent_size_ = header.ExtentSize;
  pfs_interval_ = 8 * data_size;
  extents_per_eam_page_ = 4 * data_size;
  eam_interval_ = extents_per_eam_page_ * extent_size_;
  last_used_page_ = header.LastUsedPage;
  page_count_ = header.PageCount;
  stored_last_used_page_ = last_used_page_;
  stored_page_count_ = page_count_;
}

int64_t TSDBDatabaseFreeSpaceManager::EAMPageNo(int64_t k) const {
  const int64_t base = k * eam_interval_;
  return base % pfs_interval_ == 0 ? base + 1 : base;
}

bool TSDBDatabaseFreeSpaceManager::IsMapPage(int32_t page_no) const {
  if (page_no < 0) return false;
  // Asked at every page fetch: where the intervals fit in 32 bits (those of every page size),
  // the same remainders are taken in 32-bit divisions, several times cheaper.  Page 0 is a
  // map page, so n - 1 below never wraps.
  if (pfs_interval_ > 0 && eam_interval_ > 0 && pfs_interval_ <= UINT32_MAX &&
      eam_interval_ <= UINT32_MAX) {
    const auto n = static_cast<uint32_t>(page_no);
    const auto pfs = static_cast<uint32_t>(pfs_interval_);
    const auto eam = static_cast<uint32_t>(eam_interval_);
    if (n % pfs == 0 || n % eam == 0) return true;
    return (n - 1) % pfs == 0 && (n - 1) % eam == 0;
  }
  const int64_t n = page_no;
  if (n % pfs_interval_ == 0 || n % eam_interval_ == 0) return true;
  return (n - 1) % pfs_interval_ == 0 && (n - 1) % eam_interval_ == 0;
}

void TSDBDatabaseFreeSpaceManager::CheckNotMapPage(int32_t page_no) const {
  if (IsMapPage(page_no))
    SdbRaiseFmt(Err::kMapPageRefused, "Cannot delete PFS or EAM page. PageNo=%d", {page_no});
}

int32_t TSDBDatabaseFreeSpaceManager::GetGrowthPages() const {
  if (page_count_ == 0) return 6;
  return std::max(page_count_ / 10, extent_size_);
}

int64_t TSDBDatabaseFreeSpaceManager::SkipMapPages(int64_t page_no) const {
  while (page_no <= INT32_MAX && IsMapPage(static_cast<int32_t>(page_no))) ++page_no;
  return page_no;
}

void TSDBDatabaseFreeSpaceManager::ReadHeaderCounts() {
  page_manager_.ReadHeaderForChange();
  const TSDBDatabaseHeader& header = page_manager_.GetHeader();
  last_used_page_ = header.LastUsedPage;
  page_count_ = header.PageCount;
  stored_last_used_page_ = last_used_page_;
  stored_page_count_ = page_count_;
}

void TSDBDatabaseFreeSpaceManager::WriteHeaderCounts() {
  TSDBDatabaseHeader& header = page_manager_.GetHeader();
  header.LastUsedPage = last_used_page_;
  header.PageCount = page_count_;
  // Compared with what the file holds, not with the copy: growth changes the copy's page
  // count before the header is written.
  if (last_used_page_ == stored_last_used_page_ && page_count_ == stored_page_count_) return;
  page_manager_.WriteHeader();
  stored_last_used_page_ = last_used_page_;
  stored_page_count_ = page_count_;
}

void TSDBDatabaseFreeSpaceManager::WriteHeaderCountsAfterFailure() noexcept {
  // The first failure is the one reported.
  DropFailure([&] { WriteHeaderCounts(); });
}

int32_t TSDBDatabaseFreeSpaceManager::AllocatePage() {
  TSDBDiskPageManager::HeaderLock lock(page_manager_, Err::kAllocateLocked);
  ReadHeaderCounts();
  int32_t page_no;
  try {
    page_no = FindFreePage();
    if (page_no < 0) page_no = GrowFile();
    if (page_no > last_used_page_) last_used_page_ = page_no;
  } catch (...) {
    WriteHeaderCountsAfterFailure();
    throw;
  }
  WriteHeaderCounts();
  return page_no;
}

void TSDBDatabaseFreeSpaceManager::FreePage(int32_t page_no) {
  TSDBDiskPageManager::HeaderLock lock(page_manager_, Err::kFreeLocked);
  ReadHeaderCounts();
  try {
    SetPageFree(page_no);
    last_used_page_ = FindLastUsedPage();
    TruncateFreeTail();
  } catch (...) {
    WriteHeaderCountsAfterFailure();
    throw;
  }
  WriteHeaderCounts();
}

void TSDBDatabaseFreeSpaceManager::FreePages(const std::vector<int32_t>& pages) {
  if (pages.empty()) return;
  TSDBDiskPageManager::HeaderLock lock(page_manager_, Err::kFreeLocked);
  ReadHeaderCounts();
  MapBatch batch;
  batch_ = &batch;
  try {
    // FreePage's steps, page by page: the last used page and a cut of the tail after each
    // page, as other files' histories (and the file's size) follow them.
    for (int32_t page_no : pages) {
      SetPageFree(page_no);
      last_used_page_ = FindLastUsedPage();
      TruncateFreeTail();
    }
  } catch (...) {
    // The pages freed before the failure stay freed, as with FreePage.
    DropFailure([&] { WriteBatch(); });
    batch_ = nullptr;
    WriteHeaderCountsAfterFailure();
    throw;
  }
  try {
    WriteBatch();
  } catch (...) {
    batch_ = nullptr;
    WriteHeaderCountsAfterFailure();
    throw;
  }
  batch_ = nullptr;
  WriteHeaderCounts();
}

void TSDBDatabaseFreeSpaceManager::WriteBatch() {
  for (auto& [page_no, slot] : batch_->pages) {
    if (slot.writes == 0 || page_no >= page_count_) continue;
    // Each write FreePage would have made moves the write counter on once: the last one is
    // InternalWrite's own.
    TSDBPage& page = *slot.page;
    for (int32_t i = 1; i < slot.writes; ++i)
      SetPageHeaderVersion(page.Buffer,
                           TSDBDiskPageManager::NextWriteVersion(PageHeaderVersion(page.Buffer)));
    slot.writes = 0;
    page_manager_.InternalWrite(page);
  }
}

void TSDBDatabaseFreeSpaceManager::DropBatchPagesPastEnd() {
  if (batch_ == nullptr) return;
  batch_->pages.erase(batch_->pages.lower_bound(page_count_), batch_->pages.end());
}

int32_t TSDBDatabaseFreeSpaceManager::FindFreePage() {
  if (last_used_page_ == -1) return -1;
  const int64_t last = last_used_page_ / eam_interval_;
  int32_t found = FindFreePageInEAM(last);
  if (found < 0 && last > 0) {
    // The second try draws from EAM pages 0 .. L - 2, so EAM page L - 1 is never searched
    // once L > 1: free pages it maps are reused only when its extents' PFS page is scanned
    // from another EAM page.  This wastes space but loses nothing; stored files and the
    // behaviour of other processes follow the same rule, so it is kept.
    const int64_t index = last == 1 ? 0 : page_manager_.DiskRandom(static_cast<int32_t>(last - 1));
    found = FindFreePageInEAM(index);
  }
  if (found >= 0) SetPageUsed(found);
  return found;
}

int32_t TSDBDatabaseFreeSpaceManager::FindFreePageInEAM(int64_t eam_index) {
  int64_t extent = -1;
  {
    MapPage eam = MapPage::Read(*this, EAMPageNo(eam_index), ptEAM, Err::kFreePageSearchType);
    const uint8_t* data = eam.Data();
    for (int32_t b = 0; b < eam.DataSize() && extent < 0; ++b) {
      if (data[b] == 255) continue;
      for (int j = 0; j < 4; ++j) {
        if ((data[b] >> (2 * j + 1) & 1) == 0) {
          extent = eam_index * extents_per_eam_page_ + 4 * b + j;
          break;
        }
      }
    }
  }
  if (extent < 0) return -1;
  // The extent only chooses the PFS pages scanned: the answer is the first free page of the
  // whole PFS page, which may lie in another extent.
  const int64_t first = extent * extent_size_ / pfs_interval_;
  int64_t last = ((extent + 1) * extent_size_ - 1) / pfs_interval_;
  if (PFSPageNo(first) >= last_used_page_) return -1;  // that PFS page does not exist yet
  while (PFSPageNo(last) >= last_used_page_) --last;
  int64_t candidate = -1;
  for (int64_t k = first; k <= last && candidate < 0; ++k) {
    MapPage pfs = MapPage::Read(*this, PFSPageNo(k), ptPFS, Err::kFreePageSearchType);
    const uint8_t* data = pfs.Data();
    for (int32_t b = 0; b < pfs.DataSize() && candidate < 0; ++b) {
      if (data[b] == 255) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if ((data[b] >> bit & 1) == 0) {
          candidate = PFSPageNo(k) + 8 * b + bit;
          break;
        }
      }
    }
  }
  if (candidate < 0 || candidate >= page_count_) return -1;
  // A map page that was never made (an EAM page in the middle of a PFS page's range, when the
  // file grew past it before the last used page reached it) has a clear bit; handing it out
  // would put an ordinary page where the EAM page belongs.  Growth makes it instead.
  if (IsMapPage(static_cast<int32_t>(candidate))) return -1;
  return static_cast<int32_t>(candidate);
}

int32_t TSDBDatabaseFreeSpaceManager::GrowFile() {
  const bool empty = last_used_page_ == -1;
  const int64_t pfs_before = empty ? -1 : last_used_page_ / pfs_interval_;
  const int64_t eam_before = empty ? -1 : last_used_page_ / eam_interval_;
  const int64_t next = SkipMapPages(static_cast<int64_t>(last_used_page_) + 1);
  // At least the growth step, and always far enough to hold the new page (a small extent
  // size with map pages in the way could otherwise leave it outside the file).
  const int64_t needed = next + 1 - page_count_;
  page_manager_.ExtendFile(static_cast<int32_t>(std::max<int64_t>(GetGrowthPages(), needed)));
  page_count_ = page_manager_.GetHeader().PageCount;

  std::vector<int64_t> pfs_made;
  std::vector<int64_t> eam_made;
  const int64_t pfs_after = next / pfs_interval_;
  if (pfs_after != pfs_before || empty) {
    for (int64_t k = pfs_before + 1; k <= pfs_after; ++k) {
      MapPage pfs = MapPage::Create(*this, PFSPageNo(k), ptPFS);
      pfs.Data()[0] = 1;  // its own bit
      pfs.Release();
      pfs_made.push_back(PFSPageNo(k));
    }
  }
  const int64_t eam_after = next / eam_interval_;
  if (eam_after != eam_before || empty) {
    for (int64_t k = eam_before + 1; k <= eam_after; ++k) {
      MapPage eam = MapPage::Create(*this, EAMPageNo(k), ptEAM);
      eam.Data()[0] = 1;
      eam.Release();
      eam_made.push_back(EAMPageNo(k));
    }
  }
  int64_t last = next;
  if (!pfs_made.empty()) last = std::max(last, pfs_made.back());
  if (!eam_made.empty()) last = std::max(last, eam_made.back());
  last_used_page_ = static_cast<int32_t>(SkipMapPages(last));

  for (int64_t page : eam_made) SetPFSBit(static_cast<int32_t>(page), true);
  for (int64_t page : pfs_made) UpdateEAMEntry(static_cast<int32_t>(page));
  SetPageUsed(last_used_page_);
  return last_used_page_;
}

struct TSDBDatabaseFreeSpaceManager::PFSCache {
  std::optional<MapPage> page;
  int64_t index = -1;
};

bool TSDBDatabaseFreeSpaceManager::IsPageUsed(int32_t page_no) {
  PFSCache cache;
  return IsPageUsed(page_no, cache);
}

bool TSDBDatabaseFreeSpaceManager::IsPageUsed(int32_t page_no, PFSCache& cache) {
  const int64_t k = page_no / pfs_interval_;
  if (PFSPageNo(k) > last_used_page_) return false;
  if (cache.index != k) {
    cache.page.reset();
    cache.page.emplace(MapPage::Read(*this, PFSPageNo(k), ptPFS, Err::kPageNotAddressable));
    cache.index = k;
  }
  const int64_t offset = page_no - PFSPageNo(k);
  return (cache.page->Data()[offset / 8] >> (offset % 8) & 1) != 0;
}

void TSDBDatabaseFreeSpaceManager::SetPFSBit(int32_t page_no, bool used) {
  if (page_no < 0 || page_no >= page_count_)
    SdbRaiseFmt(Err::kPageNotAddressable, "Page: %d cannot be addressed. TotalPageCount=%d",
                {page_no, page_count_});
  const int64_t k = page_no / pfs_interval_;
  MapPage pfs = MapPage::Read(*this, PFSPageNo(k), ptPFS, Err::kPFSBitPageType);
  const int64_t offset = page_no - PFSPageNo(k);
  uint8_t& byte = pfs.Data()[offset / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (offset % 8));
  const bool is_set = (byte & mask) != 0;
  if (used && is_set) SdbRaiseFmt(Err::kPageAlreadyUsed, "Page: %d already used", {page_no});
  if (!used && !is_set) SdbRaiseFmt(Err::kPageAlreadyFree, "Page: %d already free", {page_no});
  byte = static_cast<uint8_t>(used ? byte | mask : byte & ~mask);
  pfs.SetChanged();
  pfs.Release();
}

void TSDBDatabaseFreeSpaceManager::UpdateEAMEntry(int32_t page_no) {
  if (page_no < 0 || page_no >= page_count_)
    SdbRaiseFmt(Err::kEAMPageNotAddressable, "Page: %d cannot be addressed. TotalPageCount=%d",
                {page_no, page_count_});
  const int64_t extent = page_no / extent_size_;
  const int64_t k = extent / extents_per_eam_page_;
  MapPage eam = MapPage::Read(*this, EAMPageNo(k), ptEAM, Err::kEAMEntryPageType);
  bool seen_used = false;
  bool seen_free = false;
  bool looked = false;
  PFSCache cache;  // an extent's pages usually share one PFS page: read it once
  for (int64_t p = extent * extent_size_; p < (extent + 1) * extent_size_; ++p) {
    looked = true;
    if (IsPageUsed(static_cast<int32_t>(p), cache))
      seen_used = true;
    else
      seen_free = true;
    if (seen_used && seen_free) break;
  }
  const uint8_t entry = !looked ? 0 : (seen_free ? 1 : 3);
  const int64_t index = extent - k * extents_per_eam_page_;
  uint8_t& byte = eam.Data()[index / 4];
  const int shift = static_cast<int>(index % 4) * 2;
  const auto updated = static_cast<uint8_t>((byte & ~(3u << shift)) | (entry << shift));
  if (updated == byte) return;
  byte = updated;
  eam.SetChanged();
  eam.Release();
}

void TSDBDatabaseFreeSpaceManager::SetPageUsed(int32_t page_no) {
  SetPFSBit(page_no, true);
  UpdateEAMEntry(page_no);
}

void TSDBDatabaseFreeSpaceManager::SetPageFree(int32_t page_no) {
  SetPFSBit(page_no, false);
  UpdateEAMEntry(page_no);
}

int32_t TSDBDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (last_used_page_ == -1) return -1;
  for (int64_t k = last_used_page_ / pfs_interval_; k >= 0; --k) {
    MapPage pfs = MapPage::Read(*this, PFSPageNo(k), ptPFS, Err::kLastUsedPageType);
    const uint8_t* data = pfs.Data();
    for (int32_t b = pfs.DataSize() - 1; b >= 0; --b) {
      if (data[b] == 0) continue;
      for (int bit = 7; bit >= 0; --bit) {
        if ((data[b] >> bit & 1) == 0) continue;
        const int64_t page = PFSPageNo(k) + 8 * b + bit;
        if (page <= INT32_MAX && !IsMapPage(static_cast<int32_t>(page)))
          return static_cast<int32_t>(page);
      }
    }
  }
  return -1;
}

void TSDBDatabaseFreeSpaceManager::TruncateFreeTail() {
  const int32_t step = GetGrowthPages();
  const int32_t tail = page_count_ - last_used_page_ - 1;
  if (tail < step) return;
  // The new last used page goes into the same header write as the shorter page count, so the
  // header never says a used page lies past the end.
  page_manager_.GetHeader().LastUsedPage = last_used_page_;
  page_manager_.RemoveLastPages(tail / step * step);
  page_count_ = page_manager_.GetHeader().PageCount;
  // Writes of map pages cut off would have gone with the tail.
  DropBatchPagesPastEnd();
  stored_last_used_page_ = last_used_page_;
  stored_page_count_ = page_count_;
}

}  // namespace sdb
