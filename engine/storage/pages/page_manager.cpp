#include "engine/storage/pages/page_manager.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

std::atomic<uint64_t> content_epoch_moves{0};
std::atomic<uint64_t> pages_read{0};

}  // namespace

uint64_t TSDBPageManager::ContentEpochMovesInProcess() {
  return content_epoch_moves.load(std::memory_order_relaxed);
}

uint64_t TSDBPageManager::PagesReadInProcess() {
  return pages_read.load(std::memory_order_relaxed);
}

void TSDBPageManager::NotePageRead() { pages_read.fetch_add(1, std::memory_order_relaxed); }

void TSDBPageManager::MoveContentEpoch() {
  ++content_epoch_;
  if (MultiUser) content_epoch_moves.fetch_add(1, std::memory_order_relaxed);
}

bool TSDBPageManager::TracksServedVersion(const TSDBPage& page) const {
  return PageHeaderSize >= page_header::kSize && page.Buffer != nullptr && page.PageNo >= 0 &&
         page.PageNo < kServedPageLimit;
}

void TSDBPageManager::NoteServed(const TSDBPage& page, bool read) {
  platform::CriticalSectionGuard guard(Lock());
  if (!TracksServedVersion(page)) return;
  const auto chunk = static_cast<size_t>(page.PageNo) >> kServedChunkBits;
  if (chunk >= served_versions_.size()) served_versions_.resize(chunk + 1);
  std::unique_ptr<TServedChunk>& versions = served_versions_[chunk];
  if (!versions) {
    versions = std::make_unique<TServedChunk>();
    versions->fill(kNotServed);
  }
  (*versions)[static_cast<size_t>(page.PageNo) & (versions->size() - 1)] =
      read ? PageHeaderVersion(page.Buffer) : page_header::kFailedVersion;
}

int32_t TSDBPageManager::ServedVersion(int32_t page_no) const {
  const auto chunk = static_cast<size_t>(page_no) >> kServedChunkBits;
  if (chunk >= served_versions_.size() || !served_versions_[chunk]) return kNotServed;
  const TServedChunk& versions = *served_versions_[chunk];
  return versions[static_cast<size_t>(page_no) & (versions.size() - 1)];
}

bool TSDBPageManager::ServedAsBefore(const TSDBPage& page) const {
  if (!TracksServedVersion(page)) return false;
  const int32_t version = PageHeaderVersion(page.Buffer);
  // A freed page carries this counter whatever its bytes.
  if (version == page_header::kFailedVersion) return false;
  const int32_t served = ServedVersion(page.PageNo);
  return served == kNotServed || served == version;
}

TSDBPageManager::TSDBPageManager() {
  const int64_t by_memory = MemoryManager().GetFreeMemorySize() / 65536;
  MaxCleanPages = static_cast<int32_t>(std::clamp<int64_t>(by_memory, 0, 1000));
  random_.seed(NewRandomSeed());
  clean_pages_.UsePolicy(&cache_policy_);
}

void TSDBPageManager::SetCleanCacheBytes(int64_t bytes) {
  platform::CriticalSectionGuard guard(Lock());
  clean_cache_bytes_ = std::max<int64_t>(bytes, 0);
  ResizeCleanCache();
}

void TSDBPageManager::ResizeCleanCache() {
  platform::CriticalSectionGuard guard(Lock());
  if (clean_cache_bytes_ <= 0 || PageSize == 0) return;
  const int64_t by_memory = MemoryManager().GetFreeMemorySize() / 65536;
  const int64_t by_bytes = clean_cache_bytes_ / PageSize;
  MaxCleanPages = static_cast<int32_t>(
      std::clamp<int64_t>(std::min(by_memory, by_bytes), 0, std::numeric_limits<int32_t>::max()));
}

TSDBPageManager::~TSDBPageManager() {
  for (uint8_t* buffer : spare_buffers_) {
    void* block = buffer;
    DropFailure([&] { MemoryManager().FreeAndNillMem(block); });
  }
}

void TSDBPageManager::CheckAllCommitted() const {
  platform::CriticalSectionGuard guard(Lock());
  for (const auto& entry : sessions_)
    if (entry->DirtyPages.Count() > 0) SdbRaise(Err::kUncommittedPages);
}

void TSDBPageManager::LoadFromStream(TStream&) {}
void TSDBPageManager::SaveToStream(TStream&) {}

void TSDBPageManager::DropAllPages() {
  MoveContentEpoch();
  ForgetOwnCommits();
  served_versions_.clear();
  CheckAllCommitted();
  for (int32_t i = 0; i < clean_pages_.Count(); ++i)
    if (clean_pages_.PageAt(i)->UseCount > 0) SdbRaise(Err::kPagesNotReleased);
  if (!detached_.empty()) SdbRaise(Err::kPagesNotReleased);
  clean_pages_.Clear();
}

bool TSDBPageManager::ReadPageVersion(int32_t, int32_t&) { return false; }

bool TSDBPageManager::ReadStorageStamp(uint64_t&) { return false; }

uint64_t TSDBPageManager::ReadStorageStampOrNone() {
  uint64_t stamp = 0;
  if (!MultiUser) return 0;
  try {
    if (!ReadStorageStamp(stamp)) return 0;
  } catch (const ESDBException& error) {
    if (error.Code() == Err::kTakeBackLocked || error.Code() == Err::kHotJournalReadOnly) throw;
    return 0;  // every page is then checked, as without stamps
  } catch (...) {
    return 0;
  }
  return stamp;
}

// --- Sessions ---

bool TSDBPageManager::FindSession(int32_t session_id, int32_t& index) const {
  platform::CriticalSectionGuard guard(Lock());
  for (int32_t i = 0; i < static_cast<int32_t>(sessions_.size()); ++i) {
    if (sessions_[i]->SessionID == session_id) {
      index = i;
      return true;
    }
  }
  index = -1;
  return false;
}

int32_t TSDBPageManager::AddSession(int32_t session_id) {
  platform::CriticalSectionGuard guard(Lock());
  auto entry = std::make_unique<TSDBPageSessionEntry>();
  entry->SessionID = session_id;
  entry->Mark = next_mark_++;
  sessions_.push_back(std::move(entry));
  return static_cast<int32_t>(sessions_.size()) - 1;
}

TSDBPageSessionEntry* TSDBPageManager::FindSessionEntry(int32_t session_id) {
  // Most calls in a row come from one session.
  if (last_session_index_ >= 0 && sessions_[last_session_index_]->SessionID == session_id)
    return sessions_[last_session_index_].get();
  int32_t index;
  if (!FindSession(session_id, index)) return nullptr;
  last_session_index_ = index;
  return sessions_[index].get();
}

const TSDBPageSessionEntry* TSDBPageManager::SessionEntry(int32_t session_id) const {
  platform::CriticalSectionGuard guard(Lock());
  int32_t index;
  return FindSession(session_id, index) ? sessions_[index].get() : nullptr;
}

TSDBPageSessionEntry& TSDBPageManager::FindOrAddSession(int32_t session_id) {
  if (TSDBPageSessionEntry* entry = FindSessionEntry(session_id)) return *entry;
  last_session_index_ = AddSession(session_id);
  return *sessions_[last_session_index_];
}

// --- Lists ---

bool TSDBPageManager::FindPageInList(const TSDBSortedPageList* list, int32_t page_no,
                                     TSDBPage*& page) const {
  page = list != nullptr ? list->FindPage(page_no) : nullptr;
  return page != nullptr;
}

void TSDBPageManager::FreePageInList(TSDBSortedPageList* list, int32_t page_no) {
  platform::CriticalSectionGuard guard(Lock());
  if (list == nullptr || !list->Holds(page_no)) return;
  std::unique_ptr<TSDBPage> page = list->Delete(page_no);
  if (page->SpillSlot >= 0) {
    if (spill_ != nullptr) spill_->Release(page->SpillSlot);
    page->SpillSlot = -1;
    if (TSDBPageSessionEntry* entry = EntryOfList(list)) --entry->Spilled;
  } else if (page->Removed && page->Buffer == nullptr) {
    if (TSDBPageSessionEntry* entry = EntryOfList(list)) --entry->Dropped;
  }
  if (page->UseCount > 0) Detach(std::move(page));
}

void TSDBPageManager::DropCleanCopy(int32_t page_no) { FreePageInList(&clean_pages_, page_no); }

void TSDBPageManager::Detach(std::unique_ptr<TSDBPage> page) {
  page->OwnerList = nullptr;
  detached_.push_back(std::move(page));
}

void TSDBPageManager::ReleaseDetached(TSDBPage* page) {
  auto it = std::find_if(detached_.begin(), detached_.end(),
                         [page](const auto& p) { return p.get() == page; });
  if (it == detached_.end()) return;
  std::unique_ptr<TSDBPage> owned = std::move(*it);
  detached_.erase(it);
  // A superseded copy is never written: its number now names another version of the page (or
  // a freed or reused page), and writing it would overwrite that.
}

// --- Pages ---

TSDBPage* TSDBPageManager::GetPage(int32_t session_id, int32_t page_no, TSDBPageType page_type) {
  platform::CriticalSectionGuard guard(Lock());
  if (session_id == -1) SdbRaise(Err::kInvalidSessionID);
  TSDBPageSessionEntry& entry = FindOrAddSession(session_id);

  TSDBPage* page = entry.DirtyPages.FindPage(page_no);
  if (page != nullptr) {
    if (page->Buffer == nullptr && page->Removed)
      SdbRaiseFmt(Err::kInvalidPageNo, "Invalid PageNo = %d", {page_no});
    if (page->SpillSlot >= 0) LoadSpilled(entry, *page);
    page->SpillRecent = true;
  } else {
    page = clean_pages_.FindPage(page_no);
    if (page != nullptr) {
      try {
        if (MultiUser) page->RefreshIfChanged();  // it checks nothing otherwise
      } catch (...) {
        // A failed reload leaves a half-read buffer: never serve it again.
        if (page->UseCount == 0) (void)clean_pages_.Delete(page_no);
        throw;
      }
    } else {
      auto fresh = std::make_unique<TSDBPage>(this);
      fresh->PageNo = page_no;
      fresh->SessionID = session_id;
      GiveSpareBuffer(*fresh);
      // Read before caching: a read that fails leaves nothing behind.
      const bool read = InternalRead(*fresh);
      page = AdmitRead(std::move(fresh), read);
      if (PageHeaderSize > 0 && page_type != kAnyPageType) {
        const TSDBPageType found = PageHeaderType(page->Buffer);
        if (found != page_type)
          SdbRaiseFmt(Err::kPageTypeMismatch,
                      "Invalid page type. Possibly data is corrupted. Expected type %d, but "
                      "found %d",
                      {static_cast<int>(page_type), static_cast<int>(found)});
      }
    }
    page->OwnerList = &clean_pages_;
  }
  if (page->UseCount > 0 && page->SessionID != session_id) SdbRaise(Err::kPageUsedByOtherSession);
  page->SessionID = session_id;
  page->ObtainedMark = entry.Mark;
  if (page->UseCount++ == 0) ++held_pages_;
  return page;
}

TSDBPage* TSDBPageManager::AdmitRead(std::unique_ptr<TSDBPage> fresh, bool read) {
  // Where another process may have written the page since this manager let its copy go, what
  // was read tells whether it did: the same write counter, the same bytes.
  if (read) NoteChecked(*fresh);
  if (MultiUser && !(read && ServedAsBefore(*fresh))) MoveContentEpoch();
  NoteServed(*fresh, read);
  TSDBPage* page = clean_pages_.Add(std::move(fresh));
  page->OwnerList = &clean_pages_;
  return page;
}

bool TSDBPageManager::CopyVersion(const TSDBPage& page, int32_t& version) const {
  if (PageHeaderSize < page_header::kSize) return false;
  if (page.Buffer != nullptr) {
    version = PageHeaderVersion(page.Buffer);
    return true;
  }
  if (page.SpillSlot >= 0) {
    version = page.SpilledVersion;
    return true;
  }
  return false;  // a removed page whose image went
}

int32_t TSDBPageManager::ReadAheadPages() const {
  platform::CriticalSectionGuard guard(Lock());
  // Half the short queue new pages join (a fiftieth of the cache): pages read ahead go before
  // any of them is let go of.
  return std::min(kMostReadAhead, MaxCleanPages / 100);
}

bool TSDBPageManager::HoldsCopy(int32_t session_id, int32_t page_no) {
  platform::CriticalSectionGuard guard(Lock());
  return HoldsCopy(FindSessionEntry(session_id), page_no);
}

bool TSDBPageManager::HoldsCopy(const TSDBPageSessionEntry* entry, int32_t page_no) const {
  if (entry != nullptr && entry->DirtyPages.FindPage(page_no) != nullptr) return true;
  return clean_pages_.FindPage(page_no) != nullptr;
}

void TSDBPageManager::ReadAhead(int32_t session_id, const int32_t* page_nos, int32_t count) {
  platform::CriticalSectionGuard guard(Lock());
  if (session_id == -1) SdbRaise(Err::kInvalidSessionID);
  count = std::min(count, ReadAheadPages());
  const TSDBPageSessionEntry* entry = FindSessionEntry(session_id);
  std::vector<std::unique_ptr<TSDBPage>> fresh;
  std::vector<TSDBPage*> reading;
  fresh.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t page_no = page_nos[i];
    if (page_no < 0 || (i > 0 && page_no <= page_nos[i - 1])) break;
    if (HoldsCopy(entry, page_no)) continue;
    auto page = std::make_unique<TSDBPage>(this);
    page->PageNo = page_no;
    page->SessionID = session_id;
    GiveSpareBuffer(*page);
    reading.push_back(page.get());
    fresh.push_back(std::move(page));
  }
  if (reading.empty()) return;
  const int32_t read = InternalReadRun(reading.data(), static_cast<int32_t>(reading.size()));
  for (int32_t i = 0; i < read && i < static_cast<int32_t>(fresh.size()); ++i)
    (void)AdmitRead(std::move(fresh[static_cast<size_t>(i)]), true);
  // Each page read ahead is given back once when its turn comes, which lets one go; until
  // then the cache may stand over its size by the pages just read.
  if (clean_pages_.Count() > MaxCleanPages) TrimCleanPages();
}

int32_t TSDBPageManager::InternalReadRun(TSDBPage* const* pages, int32_t count) {
  int32_t read = 0;
  while (read < count && InternalRead(*pages[read])) ++read;
  return read;
}

TSDBPage* TSDBPageManager::AddPage(int32_t session_id, TSDBPageType page_type) {
  platform::CriticalSectionGuard guard(Lock());
  TSDBPageSessionEntry& entry = FindOrAddSession(session_id);
  auto fresh = std::make_unique<TSDBPage>(this);
  InternalAddPage(*fresh);
  const int32_t page_no = fresh->PageNo;
  if (page_no == -1) SdbRaise(Err::kAddPageNoNumber);
  try {
    fresh->UseCount = 1;
    fresh->IsDirty = true;
    if (PageHeaderSize > 0) {
      SetPageHeaderType(fresh->Buffer, page_type);
      std::uniform_int_distribution<int32_t> version(0, page_header::kNewVersionLimit - 1);
      SetPageHeaderVersion(fresh->Buffer, version(random_));
    }
    fresh->OwnerList = &entry.DirtyPages;
    fresh->SessionID = session_id;
    // Doubling: a reserve of one more at each page would copy the list at every page added.
    if (entry.AddedPages.size() == entry.AddedPages.capacity())
      entry.AddedPages.reserve(std::max<size_t>(64, entry.AddedPages.capacity() * 2));
    // A cached copy of a page number that was freed and is now reused is stale.
    DropCleanCopy(page_no);
    TSDBPage* page = entry.DirtyPages.Add(std::move(fresh));
    entry.AddedPages.push_back(page_no);
    ++held_pages_;
    return page;
  } catch (...) {
    InternalRemovePage(page_no);
    throw;
  }
}

void TSDBPageManager::PutPage(TSDBPage* page) {
  platform::CriticalSectionGuard guard(Lock());
  if (page == nullptr || page->UseCount <= 0) return;
  if (--page->UseCount == 0) {
    --held_pages_;
    if (page->OwnerList == nullptr) {
      ReleaseDetached(page);
      return;
    }
    if (page->OwnerList != &clean_pages_) {  // a dirty-list page stays where it is
      if (max_dirty_bytes_ > 0) {
        TSDBPageSessionEntry& entry = FindOrAddSession(page->SessionID);
        if (page->Removed) DropRemovedImage(entry, *page);
        SpillIfOver(entry);
      }
      return;
    }
    if (page->IsDirty) {
      std::unique_ptr<TSDBPage> owned = clean_pages_.Delete(page->PageNo);
      TSDBPageSessionEntry& entry = FindOrAddSession(page->SessionID);
      page->OwnerList = &entry.DirtyPages;
      page->SpillRecent = true;
      entry.DirtyPages.Add(std::move(owned));
      if (max_dirty_bytes_ > 0) {
        if (page->Removed) DropRemovedImage(entry, *page);
        SpillIfOver(entry);
      }
      return;
    }
    cache_policy_.SetCapacity(MaxCleanPages);
    cache_policy_.Use(page);
  }
  if (page->OwnerList == &clean_pages_ && clean_pages_.Count() > MaxCleanPages)
    TrimCleanPages();
}

void TSDBPageManager::TrimCleanPages() {
  // One page a release (a miss adds one): the policy's first page to go.  A held page is never
  // freed; first in line, it holds the others back until its release, unless the cache has
  // grown kHeldOverflow pages past its size meanwhile (a page held through a long read): then
  // the unheld pages behind it go, as many as take the cache back to that bound.
  constexpr int32_t kHeldOverflow = 16;
  TSDBPage* victim = cache_policy_.FirstToGo();
  if (victim != nullptr && victim->UseCount > 0) victim = nullptr;
  do {
    if (victim == nullptr && clean_pages_.Count() > MaxCleanPages + kHeldOverflow)
      victim = cache_policy_.FirstUnheldToGo();
    if (victim == nullptr) return;
    std::unique_ptr<TSDBPage> evicted = clean_pages_.Delete(victim->PageNo);
    KeepSpareBuffer(*evicted);
    victim = nullptr;
  } while (clean_pages_.Count() > MaxCleanPages + kHeldOverflow);
}

namespace {
constexpr size_t kMaxSpareBuffers = 4;
}  // namespace

void TSDBPageManager::KeepSpareBuffer(TSDBPage& evicted) {
  if (!evicted.OwnsBuffer || evicted.Buffer == nullptr ||
      spare_buffers_.size() >= kMaxSpareBuffers ||
      MemoryManager().GetMemSize(evicted.Buffer) != PageSize)
    return;
  spare_buffers_.push_back(evicted.Buffer);
  evicted.Buffer = nullptr;
}

void TSDBPageManager::GiveSpareBuffer(TSDBPage& fresh) {
  while (!spare_buffers_.empty()) {
    uint8_t* buffer = spare_buffers_.back();
    spare_buffers_.pop_back();
    if (MemoryManager().GetMemSize(buffer) == PageSize) {
      fresh.Buffer = buffer;
      fresh.OwnsBuffer = true;
      return;
    }
    // The page size changed since (a file opened anew): this one no longer fits.
    void* block = buffer;
    MemoryManager().FreeAndNillMem(block);
  }
}

// --- Spilled dirty pages ---

TSDBPageSessionEntry* TSDBPageManager::EntryOfList(const TSDBSortedPageList* list) {
  for (const auto& entry : sessions_)
    if (&entry->DirtyPages == list) return entry.get();
  return nullptr;
}

void TSDBPageManager::SpillIfOver(TSDBPageSessionEntry& entry) {
  if (max_dirty_bytes_ <= 0 || PageSize == 0 || entry.SpillRefused) return;
  const int64_t by_bytes = max_dirty_bytes_ / PageSize;
  const auto limit = static_cast<int32_t>(
      std::clamp<int64_t>(by_bytes, kMinResidentDirtyPages, std::numeric_limits<int32_t>::max()));
  TSDBSortedPageList& dirty = entry.DirtyPages;
  int32_t resident = dirty.Count() - entry.Spilled - entry.Dropped;
  if (resident <= limit) return;
  if (spill_ == nullptr)
    spill_ = std::make_unique<TSDBPageSpill>(
        spill_file_system_ != nullptr ? *spill_file_system_ : platform::EngineFileSystem());
  // A clock over the list in storage order: a page asked for since the hand last passed it
  // gets one more round, so that the pages a statement keeps coming back to (the upper levels
  // of an index) stay while the ones it is done with go.  Once at the limit, a quarter of it
  // is freed at a time.
  const int32_t target = limit - limit / 4;
  for (int32_t steps = 2 * dirty.Count(); resident > target && steps > 0; --steps) {
    if (entry.SpillHand >= dirty.Count()) entry.SpillHand = 0;
    TSDBPage* page = dirty.PageInPosition(entry.SpillHand++);
    if (page == nullptr || page->UseCount > 0 || page->SpillSlot >= 0 || page->Buffer == nullptr ||
        !page->OwnsBuffer)
      continue;
    if (page->SpillRecent) {
      page->SpillRecent = false;
      continue;
    }
    // A buffer grown past the page (a holder's work space) is not a page image.
    if (MemoryManager().GetMemSize(page->Buffer) != PageSize) continue;
    const int32_t slot = spill_->Store(page->Buffer, PageSize);
    if (slot < 0) {
      entry.SpillRefused = true;
      return;
    }
    if (PageHeaderSize >= page_header::kSize)
      page->SpilledVersion = PageHeaderVersion(page->Buffer);
    page->FreeBuffer();
    page->SpillSlot = slot;
    ++entry.Spilled;
    --resident;
  }
}

void TSDBPageManager::LoadSpilled(TSDBPageSessionEntry& entry, TSDBPage& page) {
  void* block = MemoryManager().GetMem(PageSize);
  try {
    spill_->Load(page.SpillSlot, static_cast<uint8_t*>(block), PageSize);
  } catch (...) {
    MemoryManager().FreeAndNillMem(block);
    throw;
  }
  page.Buffer = static_cast<uint8_t*>(block);
  page.OwnsBuffer = true;
  page.SpillSlot = -1;
  --entry.Spilled;
}

void TSDBPageManager::ReleaseSpilled(TSDBPageSessionEntry& entry) {
  if (entry.Spilled > 0) {
    TSDBSortedPageList& dirty = entry.DirtyPages;
    for (int32_t i = 0; i < dirty.Count(); ++i) {
      TSDBPage* page = dirty.PageInPosition(i);
      if (page == nullptr || page->SpillSlot < 0) continue;
      if (spill_ != nullptr) spill_->Release(page->SpillSlot);
      page->SpillSlot = -1;
    }
  }
  entry.Spilled = 0;
  entry.Dropped = 0;
  entry.SpillHand = 0;
  entry.SpillRefused = false;
}

void TSDBPageManager::DropRemovedImage(TSDBPageSessionEntry& entry, TSDBPage& page) {
  if (page.UseCount > 0 || !page.OwnsBuffer) return;
  if (page.SpillSlot >= 0) {
    if (spill_ != nullptr) spill_->Release(page.SpillSlot);
    page.SpillSlot = -1;
    --entry.Spilled;
  } else if (page.Buffer == nullptr) {
    return;  // gone already
  } else {
    KeepSpareBuffer(page);
    page.FreeBuffer();
  }
  ++entry.Dropped;
}

void TSDBPageManager::RemovePage(int32_t session_id, int32_t page_no) {
  platform::CriticalSectionGuard guard(Lock());
  TSDBPageSessionEntry& entry = FindOrAddSession(session_id);
  entry.RemovedPages.push_back(page_no);
  if (PageHeaderSize >= page_header::kSize) {
    // The changed copy, else the cached copy the session read in this transaction: a cached
    // copy it never looked at meanwhile is not what it freed.
    const TSDBPage* copy = entry.DirtyPages.FindPage(page_no);
    if (copy == nullptr) {
      copy = clean_pages_.FindPage(page_no);
      if (copy != nullptr && copy->ObtainedMark != entry.Mark) copy = nullptr;
    }
    int32_t version = 0;
    if (copy != nullptr && CopyVersion(*copy, version))
      entry.RemovedCopies.push_back({page_no, version});
  }
  if (max_dirty_bytes_ <= 0) return;
  // The session's changed copy, in its dirty list or (changed by its holder, not yet given
  // back) in the clean cache: never written now.
  TSDBPage* page = entry.DirtyPages.FindPage(page_no);
  if (page == nullptr) {
    page = clean_pages_.FindPage(page_no);
    if (page == nullptr || !page->IsDirty || page->UseCount == 0 || page->SessionID != session_id)
      return;
  }
  page->Removed = true;
  if (page->OwnerList == &entry.DirtyPages) DropRemovedImage(entry, *page);
}

void TSDBPageManager::CheckNoHeldPages(int32_t session_id) const {
  if (held_pages_ == 0) return;  // the usual case: no need to walk the cache
  for (int32_t i = 0; i < clean_pages_.Count(); ++i) {
    const TSDBPage* page = clean_pages_.PageAt(i);
    if (page->SessionID == session_id && page->UseCount > 0) SdbRaise(Err::kPagesNotReleased);
  }
  for (const auto& page : detached_)
    if (page->SessionID == session_id && page->UseCount > 0) SdbRaise(Err::kPagesNotReleased);
}

TSDBPageSessionEntry* TSDBPageManager::EntryToSettle(int32_t session_id, Err invalid_code,
                                                     std::string_view invalid_text, Err used_code,
                                                     std::string_view used_text) {
  CheckNoHeldPages(session_id);
  TSDBPageSessionEntry* entry = FindSessionEntry(session_id);
  if (entry == nullptr) return nullptr;
  // What the session reads from now on belongs to its next transaction.
  entry->Mark = next_mark_++;
  const TSDBSortedPageList& dirty = entry->DirtyPages;
  for (int32_t i = 0; i < dirty.Count(); ++i) {
    const TSDBPage* page = dirty.PageAt(i);
    if (!page->IsDirty) SdbRaise(invalid_code, invalid_text);
    if (page->UseCount > 0) SdbRaise(used_code, used_text);
  }
  return entry;
}

TSDBPageSessionEntry* TSDBPageManager::EntryToApply(int32_t session_id) {
  return EntryToSettle(session_id, Err::kApplyPageNotDirty, "Invalid dirty page",
                       Err::kApplyPageInUse, "Cannot write used page");
}

void TSDBPageManager::ApplyRemovedPages(TSDBPageSessionEntry& entry) {
  size_t done = 0;
  try {
    for (; done < entry.RemovedPages.size(); ++done) {
      const int32_t page_no = entry.RemovedPages[done];
      InternalRemovePage(page_no);
      FreePageInList(&entry.DirtyPages, page_no);
      DropCleanCopy(page_no);
    }
  } catch (...) {
    entry.RemovedPages.erase(entry.RemovedPages.begin(),
                             entry.RemovedPages.begin() + static_cast<std::ptrdiff_t>(done));
    throw;
  }
  entry.RemovedPages.clear();
  entry.RemovedCopies.clear();
}

void TSDBPageManager::ApplyRemovedPagesTogether(TSDBPageSessionEntry& entry) {
  if (entry.RemovedPages.empty()) return;
  InternalRemovePages(entry.RemovedPages);
  for (int32_t page_no : entry.RemovedPages) {
    FreePageInList(&entry.DirtyPages, page_no);
    DropCleanCopy(page_no);
  }
  entry.RemovedPages.clear();
  entry.RemovedCopies.clear();
}

void TSDBPageManager::WriteDirtyPages(TSDBPageSessionEntry& entry, bool added_first) {
  // What the other sessions see changes with the pages written; the writing session sees
  // what it saw.
  const uint64_t before = content_epoch_;
  MoveContentEpoch();
  if (!(applied_run_ && applied_session_ == entry.SessionID && applied_to_ == before)) {
    applied_run_ = true;
    applied_session_ = entry.SessionID;
    applied_from_ = before;
  }
  applied_to_ = content_epoch_;
  TSDBSortedPageList& dirty = entry.DirtyPages;
  // Writes the page at `index` in page order; the entry stays listed (emptied) until the end.
  auto write = [&](int32_t index) EXCLUSIVE_LOCKS_REQUIRED(lock_) {
    TSDBPage* page = dirty.PageAt(index);
    if (page->SpillSlot >= 0) LoadSpilled(entry, *page);
    // A removed page leaves the list before the writes; one whose image went cannot be
    // written (nor should it be).
    if (page->Buffer == nullptr)
      SdbRaiseFmt(Err::kInvalidPageNo, "Invalid PageNo = %d", {page->PageNo});
    InternalWrite(*page);
    NoteServed(*page, true);
    page->IsDirty = false;
    std::unique_ptr<TSDBPage> owned = dirty.TakeAt(index);
    // One copy per page number: the committed page replaces any older cached copy.
    DropCleanCopy(page->PageNo);
    if (clean_pages_.Count() < MaxCleanPages) {
      page->OwnerList = &clean_pages_;
      clean_pages_.Add(std::move(owned));
      cache_policy_.SetCapacity(MaxCleanPages);
      cache_policy_.Use(page);  // written now: a use
    }
  };
  // A page leaves the dirty list only once it is written, so a failed write leaves it (and
  // the pages after it) uncommitted.  A commit of the memory engines (every row outside a
  // transaction) allocates nothing here.
  try {
    if (added_first && !entry.AddedPages.empty()) {
      std::vector<int32_t> added = entry.AddedPages;
      std::sort(added.begin(), added.end());
      auto is_added = [&](int32_t i) {
        return std::binary_search(added.begin(), added.end(), dirty.KeyAt(i));
      };
      for (int32_t i = 0; i < dirty.Count(); ++i)
        if (is_added(i)) write(i);
      for (int32_t i = 0; i < dirty.Count(); ++i)
        if (!is_added(i)) write(i);
    } else {
      for (int32_t i = 0; i < dirty.Count(); ++i) write(i);
    }
  } catch (...) {
    dirty.RemoveTaken();
    throw;
  }
  dirty.Clear();
  entry.Spilled = 0;
  entry.Dropped = 0;
  entry.SpillHand = 0;
  entry.SpillRefused = false;
}

void TSDBPageManager::ApplyChanges(int32_t session_id) {
  platform::CriticalSectionGuard guard(Lock());
  TSDBPageSessionEntry* entry = EntryToApply(session_id);
  if (entry == nullptr) return;
  // Removed pages first, in the order recorded; then every changed page.
  ApplyRemovedPages(*entry);
  entry->AddedPages.clear();
  WriteDirtyPages(*entry, false);
}

void TSDBPageManager::CancelChanges(int32_t session_id) {
  platform::CriticalSectionGuard guard(Lock());
  MoveContentEpoch();
  TSDBPageSessionEntry* entry =
      EntryToSettle(session_id, Err::kCancelPageNotDirty, "Invalid index page",
                    Err::kCancelPageInUse, "Cannot remove used page");
  if (entry == nullptr) return;
  ReleaseSpilled(*entry);
  entry->DirtyPages.Clear();
  entry->RemovedPages.clear();
  entry->RemovedCopies.clear();
  // Pages the session allocated go back to the storage.
  std::vector<int32_t> added;
  added.swap(entry->AddedPages);
  for (int32_t page_no : added) InternalRemovePage(page_no);
}

}  // namespace sdb
