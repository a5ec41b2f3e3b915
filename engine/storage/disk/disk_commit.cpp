// TSDBDiskPageManager's commit (ApplyChanges): the pages it will overwrite, the check of the
// session's copies and the journal, the writes, and a failed commit taken back at once.
#include "engine/storage/disk/disk_page_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/flag_scope.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

namespace {

// Whether a commit may write a page the session changed (not added) from a copy under write
// counter `copy` over the page the file holds under `stored`.  Which lock keeps which pages:
// a session changes a table's pages only under its transaction-write or write lock on the
// table, and the table list's pages under the tables lock, and every commit that writes them
// needs that same lock; no other process writes them from the moment the session's lock is
// had to its commit.  A commit cut short and taken back writes again only the pages it had
// written (RollBack), each under a counter none of their copies carries.  So the file holds
// each changed page under the very counter of the session's copy, and any other counter means
// the copy is not the page: it was taken before the lock (or trusted past one), and written
// back it would undo what other commits wrote.  No counter is legitimately far off: a counter
// wraps to 0 only at its next write, a page given a new random counter is one the session
// added, and 0x7FFFFFFF (kMaxVersion) is a page another commit freed (or one the file does
// not hold), whose copy must never be written, the same counter as the copy's or not, as the
// next allocation may hand the page out again.  Refused: nothing is written, and the changes
// are made again on the pages as the file holds them.
bool ChangedCopyIsCurrent(int32_t copy, int32_t stored) {
  return copy == stored && stored != TSDBDiskPageManager::kMaxVersion;
}

// A commit's failure in words: whoever reads it learns that nothing was saved, and why.
std::string FailedCommitText(int os_error, bool taken_back, const std::string& cause) {
  std::string text;
  if (os_error == ENOSPC || os_error == EDQUOT)
    text = "The disk is full: the changes could not be saved. ";
  else if (os_error == EFBIG)
    text = "The database file has reached the largest size allowed: the changes could not be "
           "saved. ";
  else
    text = "Writing the database failed: the changes could not be saved. ";
  text += taken_back ? "The database is as it was before them. "
                     : "They are taken back at the next change of the database. ";
  return text + cause;
}

// The text of an engine error without its " - Native error: " tail.
std::string CauseOf(const ESDBException& error) {
  const std::string& message = error.Message();
  const size_t tail = message.rfind(" - Native error: ");
  return tail == std::string::npos ? message : message.substr(0, tail);
}

}  // namespace

void TSDBDiskPageManager::InternalWrite(TSDBPage& page) {
  JournalBeforeWrite(page.PageNo);
  SetPageHeaderVersion(page.Buffer, NextWriteVersion(PageHeaderVersion(page.Buffer)));
  const bool encrypt = page.EncryptOnWrite && IsEncryptedPage(page.PageNo, PageHeaderType(page.Buffer));
  const int64_t offset = GetPageOffset(page.PageNo);
  if (!encrypt) {
    file_.WriteBuffer(page.Buffer, Err::kPageWrite, offset, PageSize);
    return;
  }
  const TSDBCryptoKind algorithm = password_.CryptoAlgorithm;
  SetPageHeaderCryptoAlgorithm(page.Buffer, algorithm);
  SetPageHeaderCrc(page.Buffer, CRC32(0, page.GetData(), page.GetDataSize()));
  if (!EncryptPageData(algorithm, password_.Password, page.GetData(), page.GetDataSize()))
    SdbRaiseFmt(Err::kPageEncryptFailed, "Encrypt page error. PageNo: %d", {page.PageNo});
  // The cached copy stays plain: the data is decrypted again in place, also after a failed
  // write.
  auto plain_again = [&] {
    return DecryptPageData(algorithm, password_.Password, page.GetData(), page.GetDataSize());
  };
  try {
    file_.WriteBuffer(page.Buffer, Err::kPageWrite, offset, PageSize);
  } catch (...) {
    (void)plain_again();
    throw;
  }
  if (!plain_again())
    SdbRaiseFmt(Err::kPageEncryptFailed, "Encrypt page error. PageNo: %d", {page.PageNo});
}

bool TSDBDiskPageManager::EnsureJournal(bool create) {
  if (journal_.IsOpen()) return true;
  return journal_.Open(file_.FileName(), create);
}

void TSDBDiskPageManager::JournalBeforeWrite(int32_t page_no) {
  if (!journaling_ || page_no < 0 || page_no >= journal_page_limit_ || journal_.Holds(page_no) ||
      std::binary_search(journal_exempt_.begin(), journal_exempt_.end(), page_no))
    return;
  const std::vector<uint8_t> bytes = ReadRawPage(page_no);
  journal_.Append(page_no, bytes.data(), durable_commit_);
}

void TSDBDiskPageManager::ApplyChanges(int32_t session_id) {
  platform::CriticalSectionGuard guard(Lock());
  TSDBPageSessionEntry* entry = EntryToApply(session_id);
  if (entry == nullptr || (entry->RemovedPages.empty() && entry->AddedPages.empty() &&
                           entry->DirtyPages.Count() == 0))
    return;
  HeaderLock lock(*this, Err::kApplyLocked);
  ReadHeaderForChange();
  // The storage stamp as it stands under the header lock (ReadStorageStamp's reckoning).
  const uint64_t stamp_before = header_.State == TSDBDatabaseState::kClean
                                    ? uint64_t{static_cast<uint32_t>(header_.ChangeCounter)} + 1
                                    : 0;
  const TSDBDatabaseHeader original = header_;
  if (!EnsureJournal(true) && journal_.IsLink())
    SdbRaiseFmt(Err::kJournalIsLink, ErrText(Err::kJournalIsLink),
                {TSDBRollbackJournal::PathFor(file_.FileName())});
  if (!journal_.IsOpen())
    SdbRaiseFmt(Err::kJournalOpen,
                "Cannot save: the rollback journal '%s' cannot be opened or made. ErrorMessage: %s",
                {TSDBRollbackJournal::PathFor(file_.FileName()), journal_.OpenError()});
  std::vector<int32_t> added = entry->AddedPages;
  std::sort(added.begin(), added.end());
  size_t changed = 0;
  const std::vector<int32_t> overwritten = PagesToOverwrite(*entry, added, changed);
  JournalPagesBeforeCommit(*entry, overwritten, changed, added, original);
  WriteCommit(*entry, original, std::move(added), overwritten);
  entry->AddedPages.clear();
  // The clean header ends the journal's life; emptying it only saves the next reader a look.
  if (journal_.Invalidate()) TrimJournal();
  // Only this commit wrote between the two stamps, and the cache holds what it wrote: pages
  // found current before it stay trusted after it (the header lock goes only after this).
  const uint64_t stamp_after = uint64_t{static_cast<uint32_t>(header_.ChangeCounter)} + 1;
  NoteOwnCommit(stamp_before, stamp_after);
}

std::vector<int32_t> TSDBDiskPageManager::PagesToOverwrite(const TSDBPageSessionEntry& entry,
                                                           const std::vector<int32_t>& added,
                                                           size_t& changed) const {
  std::vector<int32_t> pages;
  for (int32_t i = 0; i < entry.DirtyPages.Count(); ++i) {
    const int32_t page_no = entry.DirtyPages.KeyAt(i);
    if (!std::binary_search(added.begin(), added.end(), page_no)) pages.push_back(page_no);
  }
  changed = pages.size();
  for (int32_t page_no : entry.RemovedPages) {
    pages.push_back(page_no);
    const int64_t pfs = page_no / free_space_->PFSInterval();
    const int64_t eam = page_no / free_space_->ExtentSize() / free_space_->ExtentsPerEAMPage();
    pages.push_back(static_cast<int32_t>(free_space_->PFSPageNo(pfs)));
    pages.push_back(static_cast<int32_t>(free_space_->EAMPageNo(eam)));
  }
  return pages;
}

void TSDBDiskPageManager::JournalPagesBeforeCommit(const TSDBPageSessionEntry& entry,
                                                   const std::vector<int32_t>& pages,
                                                   size_t changed,
                                                   const std::vector<int32_t>& added,
                                                   const TSDBDatabaseHeader& original) {
  uint8_t original_bytes[database_file::kHeaderSize];
  StoreDatabaseHeader(original_bytes, original);
  journal_.Begin(original_bytes, PageSize, database_start_);
  // The copies the session freed pages on, by number.  A page it added and freed again is
  // not among them: the file never held it as the session had it.
  std::vector<TSDBPageSessionEntry::RemovedCopy> freed;
  freed.reserve(entry.RemovedCopies.size());
  for (const TSDBPageSessionEntry::RemovedCopy& removed : entry.RemovedCopies)
    if (!std::binary_search(added.begin(), added.end(), removed.PageNo)) freed.push_back(removed);
  const auto by_page = [](const auto& a, const auto& b) { return a.PageNo < b.PageNo; };
  std::stable_sort(freed.begin(), freed.end(), by_page);
  const auto freed_copy = [&](int32_t page_no, int32_t& copy) {
    const auto it = std::lower_bound(freed.begin(), freed.end(),
                                     TSDBPageSessionEntry::RemovedCopy{page_no, 0}, by_page);
    if (it == freed.end() || it->PageNo != page_no) return false;
    copy = it->Version;
    return true;
  };
  std::vector<uint8_t> bytes(static_cast<size_t>(PageSize));
  for (size_t i = 0; i < pages.size(); ++i) {
    const int32_t page_no = pages[i];
    if (page_no < 0 || page_no >= original.PageCount || journal_.Holds(page_no)) continue;
    file_.ReadBufferOrRaise(bytes.data(), Err::kPageBytesRead, GetPageOffset(page_no), PageSize);
    // Each changed page's copy against the file (the rule in ChangedCopyIsCurrent), and each
    // freed page's as well: freed over what another commit wrote since, the page would lose
    // those writes and be handed out again as free.  Pages the session added are not among
    // them; freed pages the session had no copy of are only given back.
    int32_t copy = 0;
    bool known = false;
    if (i < changed) {
      const TSDBPage* page = entry.DirtyPages.FindPage(page_no);
      known = page != nullptr && CopyVersion(*page, copy);
    }
    if (!known) known = freed_copy(page_no, copy);
    if (known && !ChangedCopyIsCurrent(copy, PageHeaderVersion(bytes.data())))
      SdbRaiseFmt(Err::kCommitPageStale, ErrText(Err::kCommitPageStale), {page_no});
    journal_.Add(page_no, bytes.data());
  }
}

void TSDBDiskPageManager::WriteCommit(TSDBPageSessionEntry& entry,
                                      const TSDBDatabaseHeader& original,
                                      std::vector<int32_t> added,
                                      const std::vector<int32_t>& overwritten) {
  TSDBFlagScope applying(applying_, true);
  file_.ClearFailureCode();
  bool journal_written = false;
  try {
    journal_.Write(durable_commit_);
    journal_written = true;
    journal_page_limit_ = original.PageCount;
    journal_exempt_ = std::move(added);
    TSDBFlagScope journaling(journaling_, true);
    header_.State = TSDBDatabaseState::kBeingWritten;
    header_.CommitMark = TSDBCommitMark::kNone;  // pages still to be written
    WriteHeader();
    // Removed pages are never written; the pages added come first, as nothing committed
    // points at them yet, then the changed ones; only then are removed pages given back.
    for (int32_t page_no : entry.RemovedPages) FreePageInList(&entry.DirtyPages, page_no);
    WriteDirtyPages(entry, true);
    ApplyRemovedPagesTogether(entry);
    SyncIfDurable();
    header_.ChangeCounter = NextChangeCounter(header_.ChangeCounter);
    WriteCleanHeader();
    SyncIfDurable();
  } catch (const ESDBException& error) {
    FailCommit(error, journal_written, original, overwritten);
  }
  journal_exempt_.clear();
}

void TSDBDiskPageManager::FailCommit(const ESDBException& error, bool journal_written,
                                     const TSDBDatabaseHeader& original,
                                     std::vector<int32_t> involved) {
  const int os_error =
      journal_.LastErrorCode() != 0 ? journal_.LastErrorCode() : file_.FailureCode();
  const std::string cause = CauseOf(error);
  // This process's copies of the pages involved hold what the commit wrote.
  involved.insert(involved.end(), journal_exempt_.begin(), journal_exempt_.end());
  bool taken_back = false;
  if (!journal_written) {
    // Nothing reached the file; a journal written in part is no journal.
    (void)journal_.Invalidate();
    taken_back = true;
  } else {
    try {
      // The journal written and synced is the copy of the pages as they were (none is kept
      // in memory: a commit may overwrite far more pages than that could hold).
      uint8_t original_bytes[database_file::kHeaderSize];
      StoreDatabaseHeader(original_bytes, original);
      TSDBJournalContent content;
      if (journal_.Read(content) == TSDBJournalState::kSound &&
          std::memcmp(content.Original, original_bytes, sizeof original_bytes) == 0) {
        RollBack(content);
        taken_back = true;
      }
    } catch (const ESDBException&) {
      // The journal stays hot: the next header lock, here or elsewhere, takes it back.
    }
  }
  journal_exempt_.clear();
  ForgetCachedPages(involved);  // and the run of own commits
  SdbRaise(error.Code(), FailedCommitText(os_error, taken_back, cause));
}

void TSDBDiskPageManager::TrimJournal() {
  const int64_t file_size = page_zero_offset_ + int64_t{header_.PageCount} * PageSize;
  // Not cut to nothing: the next commits reuse its blocks without changing its size.
  (void)journal_.CutTo(std::max(kJournalKeptBytes, file_size / 16));
}

}  // namespace sdb
