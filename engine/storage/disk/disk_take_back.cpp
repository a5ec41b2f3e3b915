// TSDBDiskPageManager taking back a commit cut short: what the journal beside the file says
// (to a writer, which puts the pages back, and to a reader, which waits for one that may), and
// the putting back itself.
#include "engine/storage/disk/disk_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/disk/unlock_on_exit.h"
#include "engine/storage/pages/page_header.h"

namespace sdb {

TSDBDiskPageManager::JournalVerdict TSDBDiskPageManager::TakeBackInterruptedCommit() {
  journal_refusal_.clear();
  interrupted_objects_.clear();
  interrupted_pages_.clear();
  const bool being_written = StateNeedsRepair(header_.State);
  const std::string journal_path = TSDBRollbackJournal::PathFor(file_.FileName());
  if (header_.State == TSDBDatabaseState::kBeingWritten &&
      header_.CommitMark == TSDBCommitMark::kPagesWritten) {
    // Stopped between the two header writes of a commit's end: every page is written (and
    // synced when durable); only the clean state is missing.
    if (file_.IsReadOnly()) return JournalVerdict::kUnexplained;
    FinishWrittenCommit();
    return JournalVerdict::kTakenBack;
  }
  if (file_.IsReadOnly() || !EnsureJournal(false)) {
    if (header_.State == TSDBDatabaseState::kBeingWritten)
      NoteInterruptedCommit(
          journal_path + (journal_.IsLink() ? "' is a symbolic link (never read)" : "' is missing"),
          nullptr);
    return being_written ? JournalVerdict::kUnexplained : JournalVerdict::kNone;
  }
  if (!being_written && !journal_.HeadLive()) return JournalVerdict::kNone;
  // The head decides; the records are read only for a journal that counts.
  TSDBJournalContent head;
  const TSDBJournalState head_state = journal_.ReadHead(head);
  const TSDBDatabaseHeader recorded = LoadDatabaseHeader(head.Original);
  const bool sound_head = head_state == TSDBJournalState::kSound && head.PageSize == PageSize &&
                          head.DatabaseStart == database_start_;
  const TSDBJournalMatch match =
      sound_head ? MatchJournalHeader(header_, recorded) : TSDBJournalMatch::kNoHeader;
  uint8_t now[database_file::kHeaderSize];
  StoreDatabaseHeader(now, header_);
  bool hot = false;
  if (header_.State == TSDBDatabaseState::kBeingWritten)
    hot = match == TSDBJournalMatch::kThisState;
  else if (!being_written)
    // A power cut that lost the state 1 write but kept pages leaves the header as recorded.
    hot = match == TSDBJournalMatch::kThisState && std::memcmp(now, head.Original, sizeof now) == 0;
  TSDBJournalContent content;
  if (hot) {
    if (journal_.Read(content) == TSDBJournalState::kSound) {
      RollBack(content);
      return JournalVerdict::kTakenBack;
    }
    // The head is sound but its records are not: a cut or damaged journal.
  }
  const bool foreign =
      match == TSDBJournalMatch::kOtherFile || match == TSDBJournalMatch::kOtherCopy;
  if (!being_written && !foreign) {
    // A journal whose commit finished (its committer died before emptying it), or bytes no
    // commit of any file finished: nothing of it counts.  Records that fail under a head that
    // matches a clean header were never synced, so no page was written after them either (a
    // commit syncs its journal before its state 1 and its first page).
    (void)journal_.Invalidate();
    return JournalVerdict::kNone;
  }
  // Refused: nothing is written back, the journal stays as found for whoever looks into it.
  std::string what;
  if (head_state == TSDBJournalState::kEmpty)
    what = journal_path + "' is missing or empty";  // an open makes it when it is missing
  else if (hot || match == TSDBJournalMatch::kNoHeader)
    what = journal_path + "' is damaged or cut short";
  else
    what = journal_path + "' is " + JournalMatchText(match);
  if (header_.State == TSDBDatabaseState::kBeingWritten) {
    // Only a sound head of this file's page size can tell which pages were the commit's.
    NoteInterruptedCommit(
        what, sound_head && (hot || match == TSDBJournalMatch::kNoHeader) ? &head : nullptr);
  } else if (!being_written) {
    journal_refusal_ = SdbFormat(
        "Database needs repair: beside '%s' the rollback journal '%s: nothing was written back",
        {file_.FileName(), what});
  }
  return JournalVerdict::kUnexplained;
}

void TSDBDiskPageManager::NoteInterruptedCommit(const std::string& what,
                                                const TSDBJournalContent* head) {
  journal_refusal_ = SdbFormat(
      "Database needs repair: a commit to '%s' was interrupted and cannot be taken back: the "
      "rollback journal '%s: nothing was written back",
      {file_.FileName(), what});
  // The tables the commit touched, where the file shows them: the pages its journal still
  // vouches for and the pages it added past the page count it started from.
  std::vector<int32_t> pages;
  if (head != nullptr) {
    try {
      pages = journal_.ReadSoundPageNumbers();
    } catch (const ESDBException&) {
      pages.clear();
    }
    const int32_t start_count = LoadDatabaseHeader(head->Original).PageCount;
    for (int32_t page_no = std::max(start_count, 0); page_no < header_.PageCount; ++page_no)
      pages.push_back(page_no);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::vector<int32_t> objects;
  for (int32_t page_no : pages) {
    if (page_no < 0 || page_no >= header_.PageCount) continue;
    uint8_t bytes[page_header::kSize];
    int32_t read = 0;
    if (!file_.ReadBuffer(bytes, GetPageOffset(page_no), sizeof bytes, &read) ||
        read != static_cast<int32_t>(sizeof bytes))
      continue;
    const TSDBPageHeader page = LoadPageHeader(bytes);
    if (page.PageType != ptTableRecord && page.PageType != ptTableBlob &&
        page.PageType != ptTableIndex)
      continue;
    if (page.ObjectID >= 0) objects.push_back(page.ObjectID);
  }
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  interrupted_objects_ = std::move(objects);
  interrupted_pages_ = std::move(pages);
}

void TSDBDiskPageManager::FinishWrittenCommit() {
  header_.State = TSDBDatabaseState::kClean;
  header_.CommitMark = TSDBCommitMark::kNone;
  WriteHeader();
  SyncIfDurable();
  // The journal of the finished commit (recorded one counter before) counts no more; one of
  // another file is left alone.
  if (EnsureJournal(false)) {
    TSDBJournalContent head;
    if (journal_.ReadHead(head) == TSDBJournalState::kSound &&
        MatchJournalHeader(header_, LoadDatabaseHeader(head.Original)) == TSDBJournalMatch::kOlder)
      (void)journal_.Invalidate();
  }
  ForgetOwnCommits();
}

TSDBDiskPageManager::ReaderJournal TSDBDiskPageManager::ReadJournalForReader() {
  if (!file_system_.Exists(TSDBRollbackJournal::PathFor(file_.FileName())))
    return ReaderJournal::kNone;
  TSDBRollbackJournal reader(file_system_);
  if (!reader.Open(file_.FileName(), /*create=*/false, /*read_only=*/true))
    return ReaderJournal::kUnreadable;
  try {
    TSDBJournalContent head;
    const TSDBJournalState state = reader.ReadHead(head);
    if (state == TSDBJournalState::kEmpty) return ReaderJournal::kNone;
    if (state != TSDBJournalState::kSound) return ReaderJournal::kUnreadable;
    if (head.PageSize != PageSize || head.DatabaseStart != database_start_)
      return ReaderJournal::kOther;
    // As a writer reckons (TakeBackInterruptedCommit): under state 1 the journal of this
    // counter and identity; under a clean header one recorded over exactly this header.
    const bool being_written = header_.State == TSDBDatabaseState::kBeingWritten &&
                               header_.CommitMark != TSDBCommitMark::kPagesWritten;
    uint8_t now[database_file::kHeaderSize];
    StoreDatabaseHeader(now, header_);
    const bool same = MatchJournalHeader(header_, LoadDatabaseHeader(head.Original)) ==
                      TSDBJournalMatch::kThisState;
    return same && (being_written || std::memcmp(now, head.Original, sizeof now) == 0)
               ? ReaderJournal::kThisCommit
               : ReaderJournal::kOther;
  } catch (const ESDBException&) {
    return ReaderJournal::kUnreadable;
  }
}

bool TSDBDiskPageManager::ReaderRefuses(ReaderJournal journal) const {
  // A journal that cannot be read may be the commit's: as hot as the header says it may be.
  const bool being_written = header_.State == TSDBDatabaseState::kBeingWritten &&
                             header_.CommitMark != TSDBCommitMark::kPagesWritten;
  return journal == ReaderJournal::kThisCommit ||
         (journal == ReaderJournal::kUnreadable && being_written);
}

void TSDBDiskPageManager::RaiseHotJournalForReader() {
  SdbRaiseFmt(Err::kHotJournalReadOnly, ErrText(Err::kHotJournalReadOnly),
              {file_.FileName(), TSDBRollbackJournal::PathFor(file_.FileName())});
}

TSDBDiskPageManager::DeadCommitWait TSDBDiskPageManager::TakeBackDeadCommit() {
  // State 1 under this manager's own header lock is its own doing.
  if (applying_ || header_lock_count_ != 0) return DeadCommitWait::kOwn;
  // A commit being written holds the header lock to its end, and so does a process that takes
  // back the commit of one that died: the lock had means neither runs.  A single try is not
  // enough: while another process puts the dead commit's pages back (or only holds the lock a
  // moment, before it does), this one would read them half put back or not yet, and a
  // transaction built on them writes the dead commit's pages again over what was put back.
  const bool writable = !file_.IsReadOnly() && journal_.IsOpen();
  bool clean = false;
  bool had_lock = false;
  bool refused = false;
  const auto settled = [&] {
    if (!LockHeader()) return false;
    TSDBUnlockOnExit unlock([&] { return UnlockHeader(); });
    had_lock = true;
    ReadHeader();
    if (writable) {
      if (StateNeedsRepair(header_.State)) (void)TakeBackInterruptedCommit();
      clean = !StateNeedsRepair(header_.State);
      return true;
    }
    // This process cannot take it back: it waits for one that can, as long as the journal is
    // one that a writer would take back (at an open also beside a clean header).
    const ReaderJournal journal = ReadJournalForReader();
    refused = ReaderRefuses(journal);
    clean = !StateNeedsRepair(header_.State) && !refused;
    return clean || journal != ReaderJournal::kThisCommit;
  };
  bool settled_in_time = false;
  try {
    settled_in_time = RetryLock(file_system_, kLockTries, kLockSleepMs, "header lock, byte",
                                lock_area_offset_ + database_file::kHeaderLockByte, settled);
  } catch (const ESDBException&) {
    // The next change under the header lock meets the same and reports it.
    return DeadCommitWait::kNotTakenBack;
  }
  if (clean) return DeadCommitWait::kClean;
  if (!writable && had_lock && refused) return DeadCommitWait::kHotJournal;
  if (!settled_in_time) return DeadCommitWait::kLocked;
  return DeadCommitWait::kNotTakenBack;
}

void TSDBDiskPageManager::RollBack(const TSDBJournalContent& content) {
  const TSDBDatabaseHeader original = LoadDatabaseHeader(content.Original);
  // Readers see a commit being written while the pages go back, and a stop in between leaves
  // the journal as hot as it was.
  header_ = original;
  header_.State = TSDBDatabaseState::kBeingWritten;
  header_.CommitMark = TSDBCommitMark::kNone;
  WriteHeader();
  const int64_t size = page_zero_offset_ + static_cast<int64_t>(original.PageCount) * PageSize;
  if (file_.GetSize() != size) file_.SetSize(size);
  std::vector<int32_t> restored;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> now(static_cast<size_t>(PageSize));
  for (const TSDBJournalContent::Page& page : content.Pages) {
    if (page.PageNo >= original.PageCount) continue;
    // A page the commit never wrote holds its bytes from before under its counter from before,
    // and every copy taken of it, before the commit or while its journal waited to be taken
    // back, is the page: it stays as it is.  Written back under a new counter, it would turn
    // those copies stale, and the changes made on them meanwhile under their table's lock would
    // be refused at their commit.  (A commit killed after its journal and before its state 1,
    // the journal then recorded over the clean header, wrote no page at all: readers read
    // through it, and its take-back by the next writer changes nothing.)
    int32_t now_read = 0;
    if (file_.ReadBuffer(now.data(), GetPageOffset(page.PageNo), PageSize, &now_read) &&
        now_read == PageSize && std::memcmp(now.data(), page.Bytes.data(), now.size()) == 0)
      continue;
    bytes = page.Bytes;
    // A page the commit wrote: the content as before, under a write counter that neither the
    // old copies nor the ones the commit wrote carry, so every cache reads the page afresh.
    const int32_t version = PageHeaderVersion(bytes.data());
    if (version != kMaxVersion) {
      int64_t moved = static_cast<int64_t>(version) + 2;
      if (moved >= kVersionWrap || moved < 0) moved = 0;
      SetPageHeaderVersion(bytes.data(), static_cast<int32_t>(moved));
    }
    file_.WriteBuffer(bytes.data(), Err::kPageWrite, GetPageOffset(page.PageNo), PageSize);
    restored.push_back(page.PageNo);
  }
  SyncIfDurable();
  header_ = original;
  // A counter no stamp taken during the commit carries.
  header_.ChangeCounter = NextChangeCounter(original.ChangeCounter);
  WriteCleanHeader();
  SyncIfDurable();
  (void)journal_.Invalidate();
  ++rollbacks_done_;
  ForgetCachedPages(restored);  // and the run of own commits
}

}  // namespace sdb
