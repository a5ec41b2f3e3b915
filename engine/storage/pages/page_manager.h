// TSDBPageManager: hands out pages by number, keeps a cache of unchanged pages shared by all
// sessions, and keeps each session's changed, added and removed pages private until the
// session applies (commits) or cancels (rolls back) them as a whole.
//
// Engines derive from it and supply the storage through InternalAddPage, InternalRemovePage,
// InternalRead and InternalWrite (the memory engine: TSDBMemoryPageManager).
//
// Page discipline: every page from GetPage or AddPage goes back with exactly one PutPage, also
// on failure paths; use TSDBPageGuard.  A holder that changed a page sets IsDirty before the
// PutPage.  A page object stays valid for its holder until that PutPage.
//
// Where a page object lives:
//  - the clean cache (clean pages; a page there may be dirty while its holder still has it);
//  - exactly one session's dirty list (changed or new pages, not yet applied);
//    past the session's memory limit (SetMaxDirtyBytes), an unheld one may have its image in
//    the manager's temporary file instead of a buffer (SpillSlot), brought back when asked for;
//  - detached: a held clean-cache copy that was superseded (by a commit of the same page
//    number, by a new page reusing its number, or by a removal).  It stays valid for its
//    holder and is freed at its last PutPage (changes made to it are dropped: its number now
//    names another version); nobody can find it any more.
// Session ids: any 32-bit value; -1 is invalid for GetPage; -2 is engine-internal work.
//
// Locking: every public call enters the manager's lock (Lock()): the owning database object's
// or table's lock once the owner gave it (UseOwnerLock), else one of the manager's own.  The
// lock is re-entrant, and the owner's callers hold it around their calls already, so entering
// it costs no wait; it keeps the cache and the session lists guarded where a call comes from
// elsewhere.  The protected steps of a commit require it held.  A page object itself is its
// holder's between GetPage and PutPage.  Errors are ESDBException with the native codes listed
// per call.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "engine/platform/critical_section.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/pages/page.h"
#include "engine/storage/pages/page_cache_policy.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/pages/page_spill.h"
#include "engine/storage/pages/sorted_page_list.h"

namespace sdb {

class TStream;

struct TSDBPageSessionEntry {
  int32_t SessionID = 0;
  TSDBSortedPageList DirtyPages;      // the session's changed and new pages
  std::vector<int32_t> AddedPages;    // page numbers the session allocated
  std::vector<int32_t> RemovedPages;  // page numbers the session freed
  // The write counter of the copy each freed page had in the session when it freed it (its
  // changed copy, else the cached copy it obtained under Mark; none recorded without either):
  // the commit compares it with the file's, as it compares a changed page's.
  struct RemovedCopy {
    int32_t PageNo;
    int32_t Version;
  };
  std::vector<RemovedCopy> RemovedCopies;
  // A number no other transaction of any session has: made with the entry and again whenever
  // the session's changes are committed or dropped.  A cached page the session obtained under
  // it is a copy it read in its current transaction; one it did not may be a copy of long ago
  // (of a page other processes have freed and used again since), which its transaction never
  // looked at.
  uint64_t Mark = 0;
  // Dirty pages whose images wait in the temporary file, where the next look for pages to put
  // there starts, and whether the file refused one (no more tries until the session settles).
  int32_t Spilled = 0;
  int32_t SpillHand = 0;
  bool SpillRefused = false;
  // Dirty pages the session removed whose images went (TSDBPage::Removed).
  int32_t Dropped = 0;
};

class TSDBPageManager : public TSDBPageGeometry {
 public:
  TSDBPageManager();
  // Frees every page object.  Uncommitted changes are dropped: owners call
  // CheckAllCommitted first where that must be an error.
  virtual ~TSDBPageManager();
  TSDBPageManager(const TSDBPageManager&) = delete;
  TSDBPageManager& operator=(const TSDBPageManager&) = delete;

  // Raises Err::kUncommittedPages when a session still has dirty pages.
  void CheckAllCommitted() const;

  // --- Storage-independent operations ---
  virtual int32_t GetPageCount() { return PageCount; }
  // The storage's image, for engines that keep their pages in memory (nothing in the base).
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);

  // A new page of `page_type`: in use once, dirty, in the session's dirty list, its number recorded
  // as added by the session.  Raises Err::kAddPageNoNumber when the storage assigns no number, and
  // whatever the storage raises (then nothing is allocated).
  TSDBPage* AddPage(int32_t session_id, TSDBPageType page_type);
  // The page `page_no` as `session_id` sees it (its own changed copy first), in use once more.
  // kAnyPageType accepts any type; headerless pages are never type-checked.  Raises
  // Err::kInvalidSessionID for session -1; Err::kPageUsedByOtherSession when another session holds
  // the page; Err::kPageTypeMismatch when the stored page has another type (the page stays cached,
  // unheld); and what the storage read raises (then nothing is cached).
  virtual TSDBPage* GetPage(int32_t session_id, int32_t page_no, TSDBPageType page_type);
  // Reading ahead: takes into the clean cache, as GetPage would on a miss, the pages of
  // `page_nos` (ascending) that neither the session's changed copies nor the cache hold, read
  // together where the storage can (InternalReadRun): a walk over a table's pages in number
  // order then pays one read for a run of pages.  Nothing is held.  A page the storage could
  // not read whole is left out, for GetPage to read (and fail on) as always; so are the pages
  // after it.  At most ReadAheadPages() pages are taken.
  void ReadAhead(int32_t session_id, const int32_t* page_nos, int32_t count);
  // How many pages ReadAhead takes at once: a part of the cache's short queue of new pages
  // (TSDBPageCachePolicy), so that they are still cached when their turn comes, at most
  // kMostReadAhead; 0 where the cache is too small to read ahead at all.
  static constexpr int32_t kMostReadAhead = 16;
  int32_t ReadAheadPages() const;
  // Whether the session would get `page_no` without reading it (its changed copy, or a cached
  // one).
  bool HoldsCopy(int32_t session_id, int32_t page_no);
  // Gives a page back.  When the last holder gives back a changed clean-cache page it moves to
  // that session's dirty list; a clean one counts as used (TSDBPageCachePolicy).  When the
  // clean cache is over MaxCleanPages, the policy's first page to go is freed if nobody holds it.
  void PutPage(TSDBPage* page);
  // Records `page_no` as freed by the session, with the write counter of the session's copy
  // of it where it has one (RemovedCopies: its changed copy, or the cached copy it obtained in
  // its current transaction); it takes effect at ApplyChanges.  Where the
  // manager bounds its dirty pages (SetMaxDirtyBytes), the session's changed copy of the page
  // is let go once nobody holds it: asking for the page again in that session raises
  // Err::kInvalidPageNo instead of answering contents that will never be stored.
  virtual void RemovePage(int32_t session_id, int32_t page_no);
  // Commits the session's changes: removed pages go back to the storage, then every dirty page is
  // written in ascending page order and becomes a clean cached page.  All checks come before any
  // change: Err::kPagesNotReleased when the session still holds a page, Err::kApplyPageNotDirty for
  // a listed page not marked dirty, Err::kApplyPageInUse for a listed page in use.  When a write
  // fails, the pages written so far are committed and the rest stay in the session's dirty list.
  virtual void ApplyChanges(int32_t session_id);
  // Drops the session's changes: its dirty pages are freed (the next GetPage reads the stored
  // version), pages it added go back to the storage, pages it removed stay allocated.  Checks
  // first: Err::kPagesNotReleased when the session still holds a page, Err::kCancelPageNotDirty for
  // a listed page not dirty, Err::kCancelPageInUse for a listed page in use.
  void CancelChanges(int32_t session_id);

  // Session entries; every call that takes a session id makes the entry on first use except
  // ApplyChanges and CancelChanges.
  bool FindSession(int32_t session_id, int32_t& index) const;
  int32_t AddSession(int32_t session_id);
  const TSDBPageSessionEntry* SessionEntry(int32_t session_id) const;
  // Pages in the session's dirty list (0 when it has no entry); for a check made per change.
  int32_t DirtyPageCount(int32_t session_id) {
    platform::CriticalSectionGuard guard(Lock());
    const TSDBPageSessionEntry* entry = FindSessionEntry(session_id);
    return entry != nullptr ? entry->DirtyPages.Count() : 0;
  }

  bool FindPageInList(const TSDBSortedPageList* list, int32_t page_no, TSDBPage*& page) const;
  // Removes `page_no` from `list`; the page object is freed, or detached while it is held.
  void FreePageInList(TSDBSortedPageList* list, int32_t page_no);

  // The lock that guards the manager's state (see the top of this file).
  platform::CriticalSection& Lock() const LOCK_RETURNED(lock_) { return *lock_; }
  // Makes `lock` (the owner's, which outlives the manager) the manager's lock.  Call before
  // any other call, while no other thread can reach the manager.
  void UseOwnerLock(platform::CriticalSection& lock) { lock_ = &lock; }

  // The cache, for inspection by a caller that holds Lock().
  const TSDBSortedPageList& CleanPages() const EXCLUSIVE_LOCKS_REQUIRED(lock_) {
    return clean_pages_;
  }
  const TSDBPageCachePolicy& CachePolicy() const EXCLUSIVE_LOCKS_REQUIRED(lock_) {
    return cache_policy_;
  }
  int32_t GetMaxCleanPages() const { return MaxCleanPages; }
  // Sizes the clean cache to hold `bytes` of pages of the current page size, at most as many
  // as a sixteenth of the free memory holds (a 4 KB page for every 64 KB free), and again
  // whenever the page size changes (ResizeCleanCache).  Until it is called the cache keeps at
  // most 1,000 pages.
  void SetCleanCacheBytes(int64_t bytes);

  // A session's changed pages kept in memory.  While its dirty list holds more than
  // `bytes` of page images (and at least kMinResidentDirtyPages pages), the images of the
  // pages it did not ask for lately go to a private temporary file until a quarter of the
  // limit is free again, and come back when asked for or written; committing and cancelling
  // are as before.  0 (the default) keeps them all in memory.  Where the file cannot be made
  // or written the pages stay in memory.  `file_system` makes the file (null: the engine's).
  static constexpr int32_t kMinResidentDirtyPages = 16;
  void SetMaxDirtyBytes(int64_t bytes, platform::FileSystem* file_system = nullptr) {
    platform::CriticalSectionGuard guard(Lock());
    max_dirty_bytes_ = bytes;
    spill_file_system_ = file_system;
  }
  int64_t GetMaxDirtyBytes() const {
    platform::CriticalSectionGuard guard(Lock());
    return max_dirty_bytes_;
  }
  // The session's dirty pages held in memory and those waiting in the file.
  int32_t ResidentDirtyPages(int32_t session_id) {
    platform::CriticalSectionGuard guard(Lock());
    const TSDBPageSessionEntry* entry = FindSessionEntry(session_id);
    return entry != nullptr ? entry->DirtyPages.Count() - entry->Spilled - entry->Dropped : 0;
  }
  // The session's dirty pages it removed whose images went.
  int32_t DroppedPages(int32_t session_id) {
    platform::CriticalSectionGuard guard(Lock());
    const TSDBPageSessionEntry* entry = FindSessionEntry(session_id);
    return entry != nullptr ? entry->Dropped : 0;
  }
  int32_t SpilledPages(int32_t session_id) {
    platform::CriticalSectionGuard guard(Lock());
    const TSDBPageSessionEntry* entry = FindSessionEntry(session_id);
    return entry != nullptr ? entry->Spilled : 0;
  }
  // Slots of the temporary file in use, by every session.
  int32_t SpillSlotsInUse() const {
    platform::CriticalSectionGuard guard(Lock());
    return spill_ != nullptr ? spill_->SlotsInUse() : 0;
  }
  void SetMaxCleanPages(int32_t n) { MaxCleanPages = n; }
  // How often ContentEpoch moved on, over the page managers of the process whose storage
  // other processes may write (MultiUser; for measures).
  static uint64_t ContentEpochMovesInProcess();
  // How many pages were read whole from their storage (a database file) into page objects
  // over the process (cache misses and cached pages read again; for measures: what a window's
  // run costs in page copies).
  static uint64_t PagesReadInProcess();
  // Seeds the source of new pages' write counters (tests use a fixed seed).
  void SetRandomSeed(uint32_t seed) {
    platform::CriticalSectionGuard guard(Lock());
    random_.seed(seed);
  }
  // Number of held page objects that were superseded and are freed at their last PutPage.
  int32_t DetachedCount() const {
    platform::CriticalSectionGuard guard(Lock());
    return static_cast<int32_t>(detached_.size());
  }
  // Moves on whenever pages may hold other contents than their users last saw without a
  // change made through a page object: a session's changes applied (the other sessions see
  // them from then on) or cancelled, every page dropped, a cached page read again because its
  // stored write counter moved, or a page read afresh while other processes may write the
  // storage whose write counter is not the one of the copy this manager last had of it (a
  // page read afresh as it was let go of, or one never had before, tells nothing new).
  // Callers that remember something of a page's contents between operations compare it.
  // Page numbers from here on are taken as changed whenever read afresh (the copies had of
  // lower ones are compared: served_versions_).
  static constexpr int32_t kServedPageLimit = 1 << 22;
  uint64_t ContentEpoch() const {
    platform::CriticalSectionGuard guard(Lock());
    return content_epoch_;
  }
  // Whether the pages hold for `session_id` what they held at `epoch` (ContentEpoch then):
  // ContentEpoch stands there still, or only that session's own changes applied moved it on
  // since (they leave every page as the session itself saw it).  When so, `epoch` moves on to
  // ContentEpoch, read at once.
  bool UnchangedForSession(int32_t session_id, uint64_t& epoch) const {
    platform::CriticalSectionGuard guard(Lock());
    if (epoch != content_epoch_ &&
        !(applied_run_ && applied_session_ == session_id && applied_from_ <= epoch &&
          epoch <= applied_to_ && applied_to_ == content_epoch_))
      return false;
    epoch = content_epoch_;
    return true;
  }

  // Stable spans.  While one is open, the caller holds a lock that keeps every other process
  // from committing the pages it reads (a table's read lock: a writer of the table needs the
  // table's write lock; the tables lock for the table list).  A cached page whose stored write
  // counter was found current inside the span, or that was read afresh there, is then served
  // again without asking the storage.  `lock` names the lock that keeps the pages (any
  // address that stands for it).  Spans nest (an inner span runs under the outer span's lock
  // too).  A page is marked with the lock of the innermost span it was checked in, and only a
  // span of that lock trusts the mark.  A span whose end leaves a span of another lock open, or
  // none, starts a new stretch, and only a check of the current stretch counts: a check made
  // under a lock is never trusted after that lock went.  Outside spans no page is marked, so a
  // new outermost span trusts nothing checked before it.  Use TSDBStableSpan.
  //
  // No lock (null): a read inside an open span of pages that no open span's lock keeps (another
  // table's, read without a lock of that table that keeps them).  Inside it no page is marked
  // and every page is checked, unless a span of the lock its mark names is open; it reads no
  // stamp and its end starts no stretch (nothing was marked under it).
  //
  // Resuming: an outermost span may go on with the stretch an earlier span ended (the value
  // EndStableSpan answered) when the caller proves that the lock was held all the time in
  // between.  Spans of other locks may have come and gone meanwhile (a statement reads two
  // tables in turn under both read locks): the pages checked under the resumed stretch are
  // still kept by the lock, and those checked under the others carry other stretches.  Every
  // stretch that starts is a new number, never one that was current before, so a resumed
  // stretch cannot make a later span trust another lock's checks.
  //
  // Storage stamps: a span that takes a lock no open span holds yet (and does not resume)
  // reads the storage's stamp (ReadStorageStamp) once all its locks are held.  Two equal
  // stamps prove that nothing was written to the storage between the two readings (the disk
  // engine's: a commit marks the file as being written before its first page and counts up
  // after its last).  A page checked or read afresh inside a span carries the span's stamp;
  // in a later span whose stamp is the same, its write counter needs no check either: it
  // cannot have been written since it was found current, and the span's locks keep it so.
  // A resumed stretch goes on with the stamp it ended with (`resume_stamp`, StableSpanStamp
  // before EndStableSpan), which was read while its lock was held, as it still is.
  void BeginStableSpan(const void* lock, uint64_t resume = 0, uint64_t resume_stamp = 0) {
    platform::CriticalSectionGuard guard(Lock());
    if (lock == nullptr) {
      stable_locks_.push_back(nullptr);
      return;
    }
    const bool resumed = stable_locks_.empty() && resume != 0 && resume < next_stretch_;
    const bool new_lock =
        std::find(stable_locks_.begin(), stable_locks_.end(), lock) == stable_locks_.end();
    // Read first: a storage that must not be read now raises, and no span has begun.
    const uint64_t stamp = !resumed && new_lock ? ReadStorageStampOrNone() : 0;
    if (resumed) {
      stable_stretch_ = resume;
      span_stamp_ = resume_stamp;
    }
    stable_locks_.push_back(lock);
    if (!resumed && new_lock) span_stamp_ = stamp;
  }
  // The stretch that ended (0 when the stretch goes on).
  uint64_t EndStableSpan() {
    platform::CriticalSectionGuard guard(Lock());
    if (stable_locks_.empty()) return 0;
    const void* ended = stable_locks_.back();
    stable_locks_.pop_back();
    if (ended == nullptr) {
      if (stable_locks_.empty()) span_stamp_ = 0;
      return 0;
    }
    if (!stable_locks_.empty() && stable_locks_.back() == ended) return 0;
    const uint64_t stretch = stable_stretch_;
    stable_stretch_ = next_stretch_++;
    // The stamp was read under every lock still held: it stays theirs.
    if (stable_locks_.empty()) span_stamp_ = 0;
    return stretch;
  }
  bool InStableSpan() const {
    platform::CriticalSectionGuard guard(Lock());
    return !stable_locks_.empty();
  }
  // Whether a span of `lock` (not null) is open, innermost or not.
  bool InStableSpanOf(const void* lock) const {
    platform::CriticalSectionGuard guard(Lock());
    return SpanOpen(lock);
  }
  // ContentEpoch, and the current stretch of the open spans (0: none open), read at once for
  // a check made at every step of a scan.  Something read of a page inside a span holds, as
  // the page itself would be served without a check, while the stretch answers the same
  // non-zero value and ContentEpoch stays: the stretch moves on whenever a span's lock is no
  // longer held by an open span, and comes back only when a span resumes it under the lock
  // held all the time.  Without MultiUser no page is checked at all.  Inside a span of no
  // lock the stretch answers 0: nothing read there holds.
  void ContentMarks(uint64_t& epoch, uint64_t& stretch) const {
    platform::CriticalSectionGuard guard(Lock());
    epoch = content_epoch_;
    stretch = stable_locks_.empty() || stable_locks_.back() == nullptr ? 0 : stable_stretch_;
  }
  // The stamp of the open spans (0: none).
  uint64_t StableSpanStamp() const {
    platform::CriticalSectionGuard guard(Lock());
    return span_stamp_;
  }
  // Whether `page`'s write counter needs no check: a span of the lock it was checked under is
  // open, and it was checked in the current stretch, or under the same storage stamp as the
  // open spans', or under a stamp that only this manager's own commits moved on to the open
  // spans' (NoteOwnCommit).
  //
  // The rule these checks keep.  Which lock keeps which pages: a table's read,
  // transaction-write or write lock keeps that table's pages (every commit that writes them
  // needs the table's write lock, which each of those excludes); the tables lock keeps the
  // table list's pages; the storage's commit lock (the disk engine's header lock) serialises
  // commits, allocations and the taking back of a commit cut short.  A take-back needs no
  // table lock, so no table lock keeps a page against it: it writes back only the pages the
  // cut-short commit wrote, which that commit's own table locks had kept from everyone else
  // until it died (a commit stopped before its first page writes back nothing; one stopped
  // after it is waited out by every reader, which takes it back before it reads).  A cached
  // page may therefore be used without reading its counter in the storage only while a span
  // of the lock it was checked under is open (the lock that keeps it: a page is read inside a
  // span of a lock that keeps it, or inside a span of no lock), and
  //   - it was checked or read inside the current stretch, whose lock has been held all the
  //     time since (a span joined under another table's lock is that other lock's stretch:
  //     only that table's pages are kept by it), or
  //   - it was checked under the storage stamp the open spans read once their locks were
  //     held, or under one that only this manager's own commits moved on to theirs: no other
  //     process wrote anything in between, and from then on its lock kept it.
  // A page checked under one lock is never trusted by a span of another alone: that lock does
  // not keep it, and another process may commit it in the middle of the span.  Otherwise its
  // counter is read (RefreshIfChanged) and a moved one reads the page again.
  // Without MultiUser no other process writes the storage and nothing is checked.  Whatever
  // slips past these, the commit's exact check of every changed or freed page's counter
  // refuses (TSDBDiskPageManager::ApplyChanges, kCommitPageStale) before anything is written;
  // nothing but these rules stops a stale read.
  bool CheckedInStretch(const TSDBPage& page) const {
    platform::CriticalSectionGuard guard(Lock());
    if (page.CheckedLock == nullptr || !SpanOpen(page.CheckedLock)) return false;
    if (page.CheckedStretch == stable_stretch_) return true;
    if (span_stamp_ == 0) return false;
    return page.CheckedStamp == span_stamp_ || OwnCommitsOnly(page.CheckedStamp, span_stamp_);
  }
  // Whether the storage stamp went from `then` to `now` through nothing but this manager's
  // own commits (NoteOwnCommit), or not at all: whatever this process found current under
  // `then` and kept up to date through its own changes is as current under `now`.  False when
  // either is 0 (no stamp).
  bool OnlyOwnCommitsBetween(uint64_t then, uint64_t now) const {
    platform::CriticalSectionGuard guard(Lock());
    if (then == 0 || now == 0) return false;
    return now == then || OwnCommitsOnly(then, now);
  }
  // Own commits.  An engine calls this when a commit of this manager, holding the storage's
  // commit lock, found the stamp `before` and left `after`: nothing but this commit was
  // written between the two, and the commit wrote only pages this manager then caches as
  // written (or drops).  A page found current under a stamp that only such commits moved on
  // is still current under the last one, so stamps own_low_ .. own_high_ (each reached from
  // the one before by an own commit) count as one.  A commit that does not start where the
  // last own commit ended (another process wrote in between) starts the run afresh; anything
  // else (no stamp, a counter that wrapped) forgets it.
  void NoteOwnCommit(uint64_t before, uint64_t after) {
    platform::CriticalSectionGuard guard(Lock());
    if (before == 0 || after != before + 1) {
      ForgetOwnCommits();
      return;
    }
    if (own_low_ == 0 || own_high_ != before) own_low_ = before;
    own_high_ = after;
  }
  // Forgets the run of own commits (the storage was closed, replaced or reopened).
  void ForgetOwnCommits() {
    platform::CriticalSectionGuard guard(Lock());
    own_low_ = 0;
    own_high_ = 0;
  }
  // Records that `page` is current as of now (its counter checked, or read afresh), under the
  // lock of the innermost span (none outside spans and inside a span of no lock).
  void NoteChecked(TSDBPage& page) const {
    platform::CriticalSectionGuard guard(Lock());
    const void* lock = stable_locks_.empty() ? nullptr : stable_locks_.back();
    page.CheckedLock = lock;
    page.CheckedStretch = lock != nullptr ? stable_stretch_ : 0;
    page.CheckedStamp = lock != nullptr ? span_stamp_ : 0;
  }

  // PageSize, PageHeaderSize, PageDataSize: TSDBPageGeometry.
  int32_t PageCount = 0;
  bool MultiUser = false;

 protected:
  friend class TSDBPage;

  // Sizes the clean cache again for the current page size (SetCleanCacheBytes).
  void ResizeCleanCache();

  // An engine that reads whole pages from a file counts each read here (PagesReadInProcess).
  static void NotePageRead();

  // Drops the clean cached copies of `pages` (a copy still held is detached) and moves
  // ContentEpoch on: the storage put other bytes under those numbers.
  void ForgetCachedPages(const std::vector<int32_t>& pages) {
    platform::CriticalSectionGuard guard(Lock());
    for (int32_t page_no : pages) DropCleanCopy(page_no);
    MoveContentEpoch();
    ForgetOwnCommits();
  }
  // The write counter of the copy `page` holds (its buffer's, or its image's in the temporary
  // file); false when the page has no header or no copy (a removed page whose image went).
  bool CopyVersion(const TSDBPage& page, int32_t& version) const;
  // Give `page` a free page number (PageNo) and a buffer with an initialised header.
  virtual void InternalAddPage(TSDBPage& page) = 0;
  // Give `page_no` back to the storage.
  virtual void InternalRemovePage(int32_t page_no) = 0;
  // Give every page of `pages` back, in that order, as InternalRemovePage one after the other
  // (the default); an engine may do it in fewer steps.
  virtual void InternalRemovePages(const std::vector<int32_t>& pages) {
    for (int32_t page_no : pages) InternalRemovePage(page_no);
  }
  // Fill the page's buffer from the storage (allocating one when it has none).  The result is
  // not used by the cache: failure must be raised.
  virtual bool InternalRead(TSDBPage& page) = 0;
  // Fills the buffers of `pages` (page numbers given, ascending; buffers allocated where
  // null) from the storage and answers how many of them, from the first, were read whole;
  // the others are dropped unused.  By default one InternalRead a page up to the first that
  // fails.  May raise only what InternalRead raises.
  virtual int32_t InternalReadRun(TSDBPage* const* pages, int32_t count);
  // Store the page's buffer.
  virtual void InternalWrite(TSDBPage& page) = 0;
  // The stored write counter of `page_no`, for the multi-user check of cached pages.  False
  // (the default) when the storage keeps none; a failed read yields 0x7FFFFFFF.
  virtual bool ReadPageVersion(int32_t page_no, int32_t& version);
  // A value of the storage that changes whenever anything may have been written to it since
  // it was last read (see BeginStableSpan); false (the default) when the storage keeps none or
  // cannot tell now.  Never 0 when answered.  Raises kTakeBackLocked or kHotJournalReadOnly
  // when the storage must not be read now at all (a commit cut short not yet taken back).
  virtual bool ReadStorageStamp(uint64_t& stamp);
  // The steps of ApplyChanges, for engines that order a commit's writes themselves.
  // The session's entry, checked as ApplyChanges checks it (Err::kPagesNotReleased,
  // kApplyPageNotDirty, kApplyPageInUse) before anything changes; null when the session has none.
  TSDBPageSessionEntry* EntryToApply(int32_t session_id) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // InternalRemovePage for every page the session removed, in the order recorded, each page
  // also leaving the session's dirty list and the clean cache; RemovedPages is then empty.
  // When one fails, the pages done before it have left RemovedPages.
  void ApplyRemovedPages(TSDBPageSessionEntry& entry) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // The same through one InternalRemovePages call, for a commit that is taken back whole when
  // it fails: RemovedPages stays as it was then.
  void ApplyRemovedPagesTogether(TSDBPageSessionEntry& entry) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // InternalWrite for every page of the session's dirty list, in ascending page order (with
  // `added_first`: first the pages the session added, then the others), each becoming a clean
  // cached page (or freed when the cache is full).  When a write fails, the pages written
  // before it are committed and the others stay in the dirty list.
  void WriteDirtyPages(TSDBPageSessionEntry& entry, bool added_first)
      EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Frees every page object, before the storage under them is replaced.  Raises
  // Err::kUncommittedPages when a session has uncommitted pages and Err::kPagesNotReleased when a
  // page is held (nothing is freed then).
  void DropAllPages() EXCLUSIVE_LOCKS_REQUIRED(lock_);

  int32_t MaxCleanPages = 0;
  int64_t clean_cache_bytes_ = 0;  // 0: the count the constructor set

 private:
  TSDBPageSessionEntry& FindOrAddSession(int32_t session_id) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  TSDBPageSessionEntry* FindSessionEntry(int32_t session_id) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Takes the page object of `page_no` out of the clean cache (if cached): freed when unheld,
  // else detached.
  void DropCleanCopy(int32_t page_no) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  void Detach(std::unique_ptr<TSDBPage> page) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  void ReleaseDetached(TSDBPage* page) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  void CheckNoHeldPages(int32_t session_id) const EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // The session's entry (null when it has none), once checked for being committed or cancelled:
  // Err::kPagesNotReleased while a page of the session is held; `invalid_code` `invalid_text` for a
  // listed page that is not dirty, `used_code` `used_text` for one still in use.
  TSDBPageSessionEntry* EntryToSettle(int32_t session_id, Err invalid_code,
                                      std::string_view invalid_text, Err used_code,
                                      std::string_view used_text)
      EXCLUSIVE_LOCKS_REQUIRED(lock_);
  void TrimCleanPages() EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Takes a page just read (`read`: its bytes are the stored ones) into the clean cache and
  // records it as current, as every read on a miss does.
  TSDBPage* AdmitRead(std::unique_ptr<TSDBPage> fresh, bool read) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // HoldsCopy for the session whose entry is `entry` (null: none).
  bool HoldsCopy(const TSDBPageSessionEntry* entry, int32_t page_no) const
      EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Puts pages of the session's dirty list into the temporary file while it holds more than
  // the limit in memory (SetMaxDirtyBytes).
  void SpillIfOver(TSDBPageSessionEntry& entry) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Brings a spilled dirty page's image back into a buffer of its own.
  void LoadSpilled(TSDBPageSessionEntry& entry, TSDBPage& page) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // The image of a removed, unheld page of the session's dirty list goes: nothing writes it,
  // and a transaction that empties tables would otherwise keep (or spill) every page it
  // emptied until its commit.  Its buffer may serve the next page read.
  void DropRemovedImage(TSDBPageSessionEntry& entry, TSDBPage& page)
      EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Frees the file slots of the spilled pages in `list` (about to be dropped).
  void ReleaseSpilled(TSDBPageSessionEntry& entry) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // The session whose dirty list is `list`, or null.
  TSDBPageSessionEntry* EntryOfList(const TSDBSortedPageList* list) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // A page read from the storage on a cache miss takes the buffer of a page the cache let go
  // of, when one is kept: a cache far smaller than what a statement reads would otherwise free
  // and allocate (and zero) one buffer per page read.  The reader fills the whole buffer.
  void KeepSpareBuffer(TSDBPage& evicted) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  void GiveSpareBuffer(TSDBPage& fresh) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Moves ContentEpoch on (a page of the cache is read again).
  void NoteContentChanged() {
    platform::CriticalSectionGuard guard(Lock());
    MoveContentEpoch();
  }
  void MoveContentEpoch() EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // Records the write counter of `page`'s bytes, just taken into the cache (read, read again
  // or written by a commit): what the next copy of that page number read afresh is compared
  // with.  `read`: the bytes are the stored ones (a failed read's are not).
  void NoteServed(const TSDBPage& page, bool read);
  // Whether `page`'s write counter is recorded (a page with a header and bytes, its number
  // below kServedPageLimit).
  bool TracksServedVersion(const TSDBPage& page) const;
  // Whether `page`, just read afresh, holds what the copy this manager last had of its number
  // held (its write counter is the one recorded), or no copy of it was had before.
  bool ServedAsBefore(const TSDBPage& page) const EXCLUSIVE_LOCKS_REQUIRED(lock_);

  mutable platform::CriticalSection own_lock_;  // the lock until an owner gives its own
  platform::CriticalSection* lock_ = &own_lock_;
  // Which clean page goes first; told by clean_pages_ of every page joining and leaving it.
  TSDBPageCachePolicy cache_policy_ GUARDED_BY(lock_);
  TSDBSortedPageList clean_pages_ GUARDED_BY(lock_);
  std::vector<std::unique_ptr<TSDBPageSessionEntry>> sessions_ GUARDED_BY(lock_);
  std::vector<std::unique_ptr<TSDBPage>> detached_ GUARDED_BY(lock_);
  int32_t last_session_index_ GUARDED_BY(lock_) = -1;
  // Page objects with UseCount > 0, wherever they live.
  int64_t held_pages_ GUARDED_BY(lock_) = 0;
  uint64_t content_epoch_ GUARDED_BY(lock_) = 0;
  // The write counter of the copy of each page number last taken into the cache
  // (NoteServed), kNotServed where none was; kFailedVersion where its bytes are not known by
  // their counter.  A counter is set anew at every write, from a random value for a new page,
  // and a rolled-back page comes back under one that neither copy before carried: bytes read
  // under the counter recorded are the bytes the copy had.  Kept for page numbers below
  // kServedPageLimit.
  // Held by chunks of page numbers, each made when a page of it is first served: a
  // connection serves few pages of a large file, and one list reaching the highest number
  // served would be grown, copied and filled again at every higher number.
  static constexpr int32_t kNotServed = -1;
  static constexpr int32_t kServedChunkBits = 10;
  using TServedChunk = std::array<int32_t, size_t{1} << kServedChunkBits>;
  std::vector<std::unique_ptr<TServedChunk>> served_versions_ GUARDED_BY(lock_);
  // The counter recorded for `page_no` (kNotServed where none is); REQUIRES: 0 <= page_no <
  // kServedPageLimit.
  int32_t ServedVersion(int32_t page_no) const EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // The last run of applies of one session's changes with nothing else moving ContentEpoch
  // between them: the epoch went from applied_from_ to applied_to_ by them alone.
  bool applied_run_ GUARDED_BY(lock_) = false;
  int32_t applied_session_ GUARDED_BY(lock_) = 0;
  uint64_t applied_from_ GUARDED_BY(lock_) = 0;
  uint64_t applied_to_ GUARDED_BY(lock_) = 0;
  // Owned page-size buffers of evicted pages, for the next misses (a few at most).
  std::vector<uint8_t*> spare_buffers_ GUARDED_BY(lock_);
  // The temporary file of spilled dirty pages (made at the first spill) and its limit.
  int64_t max_dirty_bytes_ GUARDED_BY(lock_) = 0;
  platform::FileSystem* spill_file_system_ GUARDED_BY(lock_) = nullptr;
  std::unique_ptr<TSDBPageSpill> spill_ GUARDED_BY(lock_);
  // The locks of the open stable spans, innermost last (null: a span of no lock).
  std::vector<const void*> stable_locks_ GUARDED_BY(lock_);
  // Whether a span of `lock` is open; the innermost are looked at first.
  bool SpanOpen(const void* lock) const EXCLUSIVE_LOCKS_REQUIRED(lock_) {
    for (auto it = stable_locks_.rbegin(); it != stable_locks_.rend(); ++it)
      if (*it == lock) return true;
    return false;
  }
  uint64_t stable_stretch_ GUARDED_BY(lock_) = 1;  // 0 is never current
  uint64_t next_stretch_ GUARDED_BY(lock_) = 2;    // the number the next new stretch takes
  uint64_t span_stamp_ GUARDED_BY(lock_) = 0;  // the storage stamp of the open spans (0: none)
  // The run of own commits: the stamps that only this manager's own commits moved on, from
  // own_low_ to own_high_ (0: none).  Kept here alone, for the cache's checks and the table
  // layer's (OnlyOwnCommitsBetween): NoteOwnCommit extends it, ForgetOwnCommits (a take-back,
  // a failed commit, a commit finished for a dead process, the file closed) ends it.
  uint64_t own_low_ GUARDED_BY(lock_) = 0;
  uint64_t own_high_ GUARDED_BY(lock_) = 0;
  // Whether `then` .. `now` lies in the run: `now` its end, `then` at or after its start.
  bool OwnCommitsOnly(uint64_t then, uint64_t now) const EXCLUSIVE_LOCKS_REQUIRED(lock_) {
    return own_high_ != 0 && now == own_high_ && then >= own_low_ && then < own_high_;
  }
  // ReadStorageStamp, 0 for no stamp; only the refusals to read at all propagate.
  uint64_t ReadStorageStampOrNone() EXCLUSIVE_LOCKS_REQUIRED(lock_);
  std::minstd_rand random_ GUARDED_BY(lock_);
  uint64_t next_mark_ GUARDED_BY(lock_) = 1;  // the next TSDBPageSessionEntry::Mark
};

// Holds a stable span of a page manager for a scope.  Open it only while holding the lock
// that keeps other processes from committing the pages read inside it, and end it before that
// lock goes (declare it after the lock's holder).
class TSDBStableSpan {
 public:
  TSDBStableSpan(TSDBPageManager& manager, const void* lock, uint64_t resume = 0)
      : manager_(manager) {
    manager_.BeginStableSpan(lock, resume);
  }
  ~TSDBStableSpan() { (void)manager_.EndStableSpan(); }
  TSDBStableSpan(const TSDBStableSpan&) = delete;
  TSDBStableSpan& operator=(const TSDBStableSpan&) = delete;

 private:
  TSDBPageManager& manager_;
};

// Holds one page obtained from a page manager and gives it back (PutPage) exactly once: on
// Release, or when the guard is destroyed, also during unwinding.  Move-only.
class TSDBPageGuard {
 public:
  TSDBPageGuard() = default;
  TSDBPageGuard(TSDBPageManager& manager, TSDBPage* page) : manager_(&manager), page_(page) {}
  ~TSDBPageGuard() { Reset(); }
  TSDBPageGuard(TSDBPageGuard&& other) noexcept
      : manager_(other.manager_), page_(other.page_) {
    other.page_ = nullptr;
  }
  TSDBPageGuard& operator=(TSDBPageGuard&& other) noexcept {
    if (this != &other) {
      Reset();
      manager_ = other.manager_;
      page_ = other.page_;
      other.page_ = nullptr;
    }
    return *this;
  }
  TSDBPageGuard(const TSDBPageGuard&) = delete;
  TSDBPageGuard& operator=(const TSDBPageGuard&) = delete;

  static TSDBPageGuard Get(TSDBPageManager& manager, int32_t session_id, int32_t page_no,
                           TSDBPageType page_type) {
    return TSDBPageGuard(manager, manager.GetPage(session_id, page_no, page_type));
  }
  static TSDBPageGuard Add(TSDBPageManager& manager, int32_t session_id, TSDBPageType page_type) {
    return TSDBPageGuard(manager, manager.AddPage(session_id, page_type));
  }

  TSDBPage* get() const { return page_; }
  TSDBPage* operator->() const { return page_; }
  explicit operator bool() const { return page_ != nullptr; }
  TSDBPageManager* manager() const { return manager_; }

  // PutPage now, raising what PutPage raises.  The page is given back even then.
  void Release() {
    TSDBPage* p = page_;
    page_ = nullptr;
    if (p != nullptr) manager_->PutPage(p);
  }
  // PutPage now; errors are swallowed (a destructor cannot report them).
  void Reset() noexcept {
    DropFailure([&] { Release(); });
  }

 private:
  TSDBPageManager* manager_ = nullptr;
  TSDBPage* page_ = nullptr;
};

}  // namespace sdb
