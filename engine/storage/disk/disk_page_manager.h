// TSDBDiskPageManager: the page manager of a database file.
//
// It owns the database file (TSDBDatabaseFile) and, while the file is open, its free-space
// manager; it keeps copies of the file header, the password block and the lock area, and the
// offsets of the fixed areas relative to the database start S (database_header.h).  Pages are
// read and written whole at S + 380 + n x P, the data part encrypted in an encrypted database
// (map pages and the direct-access page types 5 and 7 never are); new pages come from the
// free-space manager and removed pages go back to it at once, on the file, under the header
// lock.  Only the base page manager's change lists are per session.
//
// Several processes share the file through single-byte locks (retry_lock.h waits): the
// header lock byte (S + 360) serialises commits, page allocation and release and header reads;
// the NextObjectID byte (S + 376) the object id counter; the tables lock byte (S + 359) is the
// table layer's.  The header lock nests within one page manager: the byte is taken at the first
// level and given back at the last.  Every lock taken here is held by a guard and given back on
// every path.
//
// Commit (ApplyChanges) is all or nothing through the rollback journal beside the file
// (rollback_journal.h):
//   1. header lock; re-read the header (taking back a commit that never finished, below);
//   2. the journal: the clean header and what the file holds now of every page the commit will
//      overwrite (its changed pages, the pages it removes and their map pages); sync;
//   3. state 1 (being written); the pages the session added, then its other changed pages, with
//      new write counters; pages it removed leave its dirty list first and are never written;
//      the removed pages get the write counter 0x7FFFFFFF and go back to the free-space manager
//      (which may cut the file).  A page the commit overwrites that step 2 did not foresee is
//      appended to the journal and synced before it is written;
//   4. sync; change counter + 1 and a new change identity under state 1 with the commit mark
//      (pages written), then state 2 (clean); sync; the journal is emptied, and cut back to
//      kJournalKeptBytes or a sixteenth of the file when a large commit grew it past that;
//      header lock released.  The clean header ends the journal's life: a journal counts only
//      while the header holds the change counter and identities it recorded.
// The three syncs make a commit durable against power loss; with DurableCommit off they are
// left out (a commit then survives the death of the process, not a power cut).
//
// A journal is hot when it is sound and the header either says a commit is being written
// (state 1, no commit mark) with the change counter and the file and change identities the
// journal recorded (MatchJournalHeader), or is byte for byte the header the journal recorded
// (a power cut lost the state 1 write but kept pages).  State 1 with the commit mark is a
// commit whose pages are all written: the next writer writes the header clean (finishes it).
// A journal of another file or of another copy of this one (same counter, another change
// identity), and under state 1 an older journal of this file, is refused: nothing is written
// back, the journal stays, the file needs repair and every change raises kDatabaseNeedsRepair
// with a text that names the journal.  A file of an earlier build (identities 0) gets its
// identities at its first commit here; until then only an equal counter counts, as zeros match.
// A read-only open that finds a hot journal raises kHotJournalReadOnly: it could not take the
// commit back and would read half of it.  The first process that
// opens the file read-write, or takes the header lock to change it, and finds a hot journal puts
// back the pages the commit wrote (with write counters moved on, so that no cache takes them
// for copies it holds; a page the file holds as the journal does is left as it is, under its
// counter, and the copies other processes took of it stay current), restores the page count
// and writes the header clean with the change counter + 1, all under the header lock with
// state 1 on disk meanwhile.  State 1 with no journal that explains
// it (none, another commit's, damaged) still means the file needs repair: the next open reports
// needsRepair, and a commit, allocation or release raises kDatabaseNeedsRepair and writes
// nothing.  A commit that fails in this process (a full disk, a write or sync error) takes
// itself back from the journal at once and raises the failure with a text that says so.
//
// A reader that finds state 1 (ReadStorageStamp, at the start of every read under a new lock)
// waits for the header lock: a commit being written, or a process taking back a dead one,
// holds it to its end.  With the lock it takes a dead commit back itself before it reads a
// page, so that no transaction is built on half a commit and no page is read half put back;
// a read-only process, which cannot, waits while the journal stays hot for one that can.  A
// wait that runs out reads nothing ("Database is locked", or for a read-only process
// kHotJournalReadOnly).  A commit whose changed page the file holds under another write
// counter than the session's copy (written since the copy was taken, or freed) is refused
// before it writes anything (kCommitPageStale): written back, the copy would undo those
// writes; so is a commit that frees a page the file holds under another counter than the
// session's copy of it had: it would free what other commits wrote.  The check is exact
// (ChangedCopyIsCurrent in the .cpp says why no other counter is legitimate); which lock keeps
// which cached pages is written beside the cache's checks (TSDBPageManager::CheckedInStretch).
//
// Not thread-safe: callers hold the owning database object's lock around every call.  Errors
// are ESDBException with the codes named per call; file errors carry the errno and its text.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/platform/mutex.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/disk/database_file.h"
#include "engine/storage/disk/database_header.h"
#include "engine/storage/disk/rollback_journal.h"
#include "engine/storage/pages/page_manager.h"
#include "engine/storage/streams/page_encryption.h"

namespace sdb {

class ESDBException;
class TSDBDatabaseFreeSpaceManager;

// The name of a page type for messages ("Unknown Page" .. "TableIndex Page"); a type above 12
// raises kUnknownPageType.
const char* GetPageTypeName(TSDBPageType page_type);
// Raises `error_code` with "Wrong page type. Found '%s', but wanted: '%s'" when `found`
// differs from `wanted`.
void CheckPageType(TSDBPageType found, TSDBPageType wanted, Err error_code);

class TSDBDiskPageManager : public TSDBPageManager {
 public:
  static constexpr int32_t kMinPageSize = 256;
  static constexpr int32_t kMaxPageSize = 65535;
  static constexpr int32_t kMaxExtentSize = 65535;
  static constexpr int32_t kDefaultPageSize = 4096;
  static constexpr int32_t kDefaultExtentSize = 8;
  static constexpr int32_t kMaxVersion = 0x7FFFFFFF;  // removed or unreadable page
  // Write counters stay below this; a write that would reach it stores 0.
  static constexpr int32_t kVersionWrap = 0x7FFFFFFD;
  // The write counter a page stored over `version` carries.
  static int32_t NextWriteVersion(int32_t version) {
    const int64_t next = static_cast<int64_t>(version) + 1;
    return next >= kVersionWrap ? 0 : static_cast<int32_t>(next);
  }
  static constexpr int32_t kMapPageSession = -2;  // owner of map page objects
  // Reads of a page (since the file was opened) that go through a read of the file rather
  // than a first load of the page through the file's view (TSDBDatabaseFile::ReadMapped);
  // from the next one on, the view.
  static constexpr int32_t kReadsBeforeView = 2;

  // Holds the header lock (nested) for a scope: waits kLockTries x kLockSleepMs for it and
  // raises `error_code` "Database is locked" when it cannot be had; gives it back on every
  // path.
  class HeaderLock {
   public:
    HeaderLock(TSDBDiskPageManager& manager, Err error_code);
    ~HeaderLock();
    HeaderLock(const HeaderLock&) = delete;
    HeaderLock& operator=(const HeaderLock&) = delete;

   private:
    TSDBDiskPageManager& manager_;
  };

  // Closed.  `file_system` is borrowed and must outlive the manager.
  explicit TSDBDiskPageManager(platform::FileSystem& file_system = platform::EngineFileSystem());
  // Closes the file.  Uncommitted page changes are dropped.
  ~TSDBDiskPageManager() override;

  // Creates a new database file: header (page count 0, last used page -1, change counter 0,
  // clean), password block (encrypted with the password's algorithm when the password is not
  // empty), lock area and object id counter 0; the manager then has the file open for reading
  // and writing, not shared.  Raises kDatabaseFileInUseCreate when this manager is open,
  // kInvalidPageSize outside 256..65535, kInvalidExtentSize outside 1..65535,
  // kUnknownCryptoAlgorithm for an algorithm outside 0..7 with a password, what
  // TSDBDatabaseFile::CreateFile raises, write errors (kDatabaseFileInUse for the header,
  // kPasswordBlockWrite, kLockAreaWrite, kNextObjectIDInit) and kNextObjectIDInitLocked.  A
  // failure closes the file again.
  void CreateDatabaseFile(const std::string& file_name, const TSDBPassword& password,
                          int32_t extent_size, int32_t page_size);
  // Opens a database file, found at its signature (possibly inside a larger file).
  // `read_only` in: the caller wants read only; out: the file is open read only, also when it
  // could not be written (TSDBDatabaseFile::IsFileReadOnly, which may clear `multi_user`).
  // `exclusive` opens unshared and turns MultiUser off (the caller's `multi_user` stays).
  // A read-write open first takes back a commit that never finished (a hot journal, above),
  // under the header lock; the journal is made beside the file when missing.
  // `needs_repair`: the state is not clean (StateNeedsRepair) and no journal explains it, a
  // journal beside it was refused (InterruptedCommitNote), or the version is below 2.99.  A
  // read-only open first waits as a reader does (TakeBackDeadCommit): for a commit being
  // written to end, and while the journal (beside state 1, or recorded over exactly the clean
  // header) is one a workstation that may write would take back; it raises
  // kHotJournalReadOnly when the journal is still such a one, kOpenLocked when the header lock
  // was not had.
  // Raises kDatabaseFileInUse when this manager is open, what TSDBDatabaseFile::OpenFile
  // raises, kOpenLocked when the header lock cannot be had, kHeaderRead, kInvalidFileFormat
  // (no signature: the 16 bytes found are quoted), kInvalidDatabaseFormat (a page size outside
  // 256..65535, an extent size of 0, a password block of another size, an encrypted file with
  // an algorithm outside 0..7), kPasswordBlockRead, kIncorrectPassword, kLockAreaRead.  A
  // failure closes the file again.
  void OpenDatabaseFile(const std::string& file_name, const TSDBPassword& password,
                        bool& multi_user, bool exclusive, bool& needs_repair, bool& read_only);
  // Closes the file (its locks go with it) and frees the free-space manager.  Cached pages
  // stay cached (they still describe the closed file).
  void CloseDatabaseFile();
  bool IsOpen() const { return file_.IsOpen(); }

  // The header copy; the free-space manager reads and changes its page count and last used
  // page in place.
  TSDBDatabaseHeader& GetHeader() { return header_; }
  const TSDBPassword& GetPassword() const { return password_; }
  TSDBDatabaseFile& DatabaseFile() { return file_; }
  // The file system of the database file; its Sleep is every wait of the disk engine.
  platform::FileSystem& FileSystem() { return file_system_; }
  // Raises kFileClosed on a closed file.
  TSDBDatabaseFreeSpaceManager& FreeSpaceManager();
  bool Exclusive() const { return exclusive_; }

  // Whether a commit syncs the file at its three steps (on by default).  Off: a commit is
  // still safe against the death of the process, not against power loss.
  bool DurableCommit() const { return durable_commit_; }
  void SetDurableCommit(bool durable) { durable_commit_ = durable; }
  // True while ApplyChanges runs.
  bool Applying() const { return applying_; }
  // Nesting level of the header lock.
  int32_t HeaderLockLevel() const { return header_lock_count_; }

  // The fixed areas, as offsets in the file.
  int64_t DatabaseStart() const { return database_start_; }
  int64_t PasswordBlockOffset() const { return password_block_offset_; }
  int64_t LockAreaOffset() const { return lock_area_offset_; }
  int64_t NextObjectIDOffset() const { return next_object_id_offset_; }
  int64_t PageZeroOffset() const { return page_zero_offset_; }

  // The header, password block and lock area between the file and their copies.  On a closed
  // file: kHeaderReadClosed, kHeaderWriteClosed, kPasswordBlockReadClosed,
  // kPasswordBlockWriteClosed, kLockAreaReadClosed, kLockAreaWriteClosed; file errors:
  // kHeaderRead, kDatabaseFileInUse (header write), kPasswordBlockRead, kPasswordBlockWrite,
  // kLockAreaRead, kLockAreaWrite.  ReadLockArea reads only the size word: the other bytes are
  // lock bytes.
  void ReadHeader();
  void WriteHeader();
  // The header with state clean, after the same header under state 1 (a commit's end).
  void WriteCleanHeader();
  void ReadPasswordBlock();
  void WritePasswordBlock();
  void ReadLockArea();
  void WriteLockArea();
  // ReadHeader for a caller that holds the header lock and is about to change the file: while
  // no commit of this manager runs, takes back a commit that never finished (a hot journal),
  // and raises kDatabaseNeedsRepair when the state is not clean (StateNeedsRepair) and no
  // journal explains it (its committer died or failed, or the byte was damaged).
  void ReadHeaderForChange();

  // S + 380 + page_no x P in 64 bits; a negative page number raises kInvalidPageNo.
  int64_t GetPageOffset(int32_t page_no) const;
  // Part of a page, straight from or to the file (the direct-access internal files): raises
  // kPageBytesReadOffset / kPageBytesWriteOffset when the bytes leave the page, and
  // kPageBytesRead / kPageBytesWrite on file errors.
  void ReadPageBytes(void* buffer, int32_t page_no, int32_t count, int32_t offset_in_page);
  void WritePageBytes(const void* buffer, int32_t page_no, int32_t count,
                      int32_t offset_in_page);
  // The page's write counter on disk; kMaxVersion when it cannot be read (a page past the end
  // of the file included).
  int32_t ReadPageVersion(int32_t page_no);
  // The header's change counter (plus one) while its state is clean; false while a commit is
  // being written (or the file needs repair) or the bytes cannot be read.  A commit stores
  // state 1 before its first page and counts up after its last, so an equal stamp read twice
  // means no page was written in between.  State 1 is first waited out (TakeBackDeadCommit):
  // a commit cut short that is still there after the wait is never read half put back, it
  // raises kTakeBackLocked (the header lock was not had) or, in a process that may not write,
  // kHotJournalReadOnly; a file that needs repair answers false.
  // Loads them from a read-only view of the header (MapHeader) where the file system gives
  // one, else reads them.
  bool ReadStorageStamp(uint64_t& stamp) override;
  // The view of the header that ReadStorageStamp loads from, held with the open file; none
  // where the file system or its handle cannot map (test stand-ins).  Open and create take it.
  void MapHeader();
  // Whether ReadStorageStamp loads from a view (for tests).
  bool StampMapped() const {
    return file_.MappedRegion(database_start_ + header_offset::kChangeCounter, 5) != nullptr;
  }
  // Raises kPageVersionWrite.
  void WritePageVersion(int32_t page_no, int32_t value);

  // Single-byte locks; true when done (Unlock: when this manager held the byte).
  bool LockTables();
  bool UnlockTables();
  bool LockHeader();
  bool UnlockHeader();
  bool LockNextObjectID();
  bool UnlockNextObjectID();
  bool LockPageByte(int32_t page_no, int32_t offset_in_page);
  bool UnlockPageByte(int32_t page_no, int32_t offset_in_page);
  bool IsPageByteLocked(int32_t page_no, int32_t offset_in_page);
  bool IsPageRegionLocked(int32_t page_no, int32_t offset_in_page, int32_t count);
  // `Count` bytes of a page from `OffsetInPage` (page header included).
  struct PageBytes {
    int32_t OffsetInPage;
    int32_t Count;
  };
  // True when no byte of `regions` of page `page_no` (ascending, disjoint, at most
  // kMaxQuestionRegions) is held by anyone, shown by one question over their span; false where
  // that does not show it (TSDBDatabaseFile::RangesFreeInOneQuestion): then IsPageRegionLocked
  // must be asked region by region.
  static constexpr size_t kMaxQuestionRegions = 8;
  bool PageRegionsFreeInOneQuestion(int32_t page_no, const PageBytes* regions, size_t count);

  // The next object id: the stored counter + 1, stored back.  A read-only file answers the
  // stored counter + 1 + a random 0..9999 and stores nothing (such ids may repeat between
  // read-only processes).  Raises kNextObjectIDClosed, kNextObjectIDLocked, kNextObjectIDRead,
  // kNextObjectIDWrite.
  uint32_t GetNextObjectID();
  // Zeroes the counter of a new file under its lock (nothing is written to a read-only file).
  // Raises kNextObjectIDInitLocked when the lock cannot be had, kNextObjectIDInit.
  void InitNextObjectID();
  // Adds `pages` (> 0) to the header's page count (the caller writes the header) and sizes the
  // file to hold exactly that many pages.  Raises kCannotSetFileSize.
  void ExtendFile(int32_t pages);
  // Takes `pages` (> 0, at most the page count) off the header's page count, sizes the file to
  // match and writes the header.
  void RemoveLastPages(int32_t pages);
  // Cuts the pages after the last used page.  Takes no lock.
  void TruncateUnusedPages();

  // --- Page manager operations ---
  // The page count stored in the header, read under the header lock (kPageCountLocked).
  int32_t GetPageCount() override;
  // Map pages are refused with kMapPageRefused; then the base operations.
  TSDBPage* GetPage(int32_t session_id, int32_t page_no, TSDBPageType page_type) override;
  void RemovePage(int32_t session_id, int32_t page_no) override;
  // Commits the session's changes in the order described above.  Nothing happens (the header
  // is not touched) when the session has no removed, added or changed pages.  Raises what the
  // base checks raise (before anything is written), kApplyLocked, kDatabaseNeedsRepair,
  // kJournalOpen, kCommitPageStale (a changed or freed page the file holds under another
  // write counter than the session's copy had, or a changed page freed; nothing written), and
  // any file error; after a failure the header lock is free, the file is as before the commit
  // (taken back from the journal; should that fail too, the journal stays hot for the next
  // header lock), this process's cached copies of the pages involved are dropped and the
  // session's changes wait for CancelChanges.
  void ApplyChanges(int32_t session_id) override;
  // The rollback journal (for tests).
  TSDBRollbackJournal& Journal() { return journal_; }
  // What the last look at the journal refused or could not take back, in words ("Database
  // needs repair: ..."); empty when nothing was refused.  For a commit cut short, what the
  // file shows of it: the pages it was writing (from what is left of its journal) and the
  // object ids their record, large-value and index pages carry; sorted.
  const std::string& InterruptedCommitNote() const { return journal_refusal_; }
  const std::vector<int32_t>& InterruptedCommitPages() const { return interrupted_pages_; }
  const std::vector<int32_t>& InterruptedCommitObjects() const { return interrupted_objects_; }
  // After a commit the journal is cut back to the larger of these bytes and a sixteenth of the
  // file when it grew past that: a large transaction does not leave its size behind.
  static constexpr int64_t kJournalKeptBytes = int64_t{1} << 20;
  // Commits taken back from a journal by this manager (for tests).
  int32_t RollbacksDone() const { return rollbacks_done_; }

  // Seeds the source of the free-space manager's random choices, of read-only object ids and
  // of the table lock manager's waits.
  void SetDiskRandomSeed(uint32_t seed);
  // A number in 0 .. range - 1.  REQUIRES: range > 0.  Thread-safe: the table lock manager
  // draws from it under its own critical section.
  int32_t DiskRandom(int32_t range);

 protected:
  // A free page from the free-space manager and a fresh buffer with an initialised header.
  void InternalAddPage(TSDBPage& page) override;
  // Under the header lock (kFreeLocked): the page's write counter becomes kMaxVersion on disk
  // and the page goes back to the free-space manager.
  void InternalRemovePage(int32_t page_no) override;
  // The same for many pages under one header lock: each page's write counter, then the
  // free-space manager's FreePages (the map pages read and written once).
  void InternalRemovePages(const std::vector<int32_t>& pages) override;
  // Reads the page whole; false (write counter kMaxVersion, no exception) when the file
  // cannot be read or holds only part of the page; the buffer is then zero but for the write
  // counter, so that the page type check refuses it.  Decrypts the data part of an encrypted page and raises kPageDecryptCrc
  // when its check sum fails.
  bool InternalRead(TSDBPage& page) override;
  // InternalRead of a run of pages: pages of consecutive numbers that the file's view does not
  // serve are read in one transfer.  Pages of an encrypted file are not read ahead (each is
  // checked as it is read, and a damaged one raises), nor free-space map pages and the pages
  // after one.
  int32_t InternalReadRun(TSDBPage* const* pages, int32_t count) override;
  // Raises the write counter and writes the page whole (kPageWrite); the data part is
  // encrypted on the way out and the buffer given back plain.
  void InternalWrite(TSDBPage& page) override;
  bool ReadPageVersion(int32_t page_no, int32_t& version) override;

 private:
  friend class TSDBDatabaseFreeSpaceManager;

  // Counts a read of the page since the file was opened and answers the count (reads past
  // kReadsBeforeView + 1 count as that; pages from kCountedPageLimit on are not counted and
  // answer it).
  int32_t CountPageRead(int32_t page_no);
  // The page the gaps of a run of pages read together are read into (InternalReadRun).
  std::vector<uint8_t> read_sink_;

  // Sets the page geometry and the offsets of a new file's layout.
  void SetPageSize(int32_t page_size);
  void ResetOffsets();
  // True for pages whose data part is stored encrypted.
  bool IsEncryptedPage(int32_t page_no, TSDBPageType page_type) const;
  void CheckMapPage(int32_t page_no) const;
  void SyncIfDurable();
  // The file offset of `count` bytes at `offset_in_page`; `range_code` when they leave the
  // page.
  int64_t PageBytesOffset(int32_t page_no, int32_t count, int32_t offset_in_page,
                          Err range_code) const;
  // A fixed area between the file and `bytes`, refused with `closed_code` on a closed file.
  void ReadArea(Err closed_code, Err read_code, int64_t offset, void* bytes, int32_t size);
  void WriteArea(Err closed_code, Err write_code, int64_t offset, const void* bytes,
                 int32_t size);
  // Finds the database start under the header lock and reads the header; needs_repair from
  // its state and version.
  void FindStartAndReadHeader(bool& needs_repair);

  // What the journal says of the file, under the header lock with header_ just read.
  enum class JournalVerdict { kNone, kTakenBack, kUnexplained };
  JournalVerdict TakeBackInterruptedCommit();
  // What a process that found state 1 met once it waited (TakeBackDeadCommit).
  enum class DeadCommitWait {
    kClean,         // the header then read (header_) is clean: taken back here or elsewhere
    kOwn,           // state 1 of this manager's own commit, or under its own header lock
    kLocked,        // the header lock was not had before the wait ran out
    kHotJournal,    // read-only: the journal is still one a writer would take back
    kNotTakenBack,  // state 1 stays: nothing that a writer would take back, or a failure
  };
  // Seen by a reader that found state 1: waits for the header lock (kLockTries x kLockSleepMs)
  // and, with it, takes back the commit of a committer that died (a hot journal).  A read-only
  // process waits on while the journal's head, read once at each try, shows the commit a
  // writer would take back; a head of another file, another copy or another commit, or none,
  // ends the wait at once, as no writer will ever take that back.
  DeadCommitWait TakeBackDeadCommit();
  // What the journal beside says to a process that may not write, from one reading of its head
  // (with header_ as read): whether a writer would take it back before this one may read.
  enum class ReaderJournal {
    kNone,        // no journal, or an empty one
    kThisCommit,  // the sound journal of the commit the header shows cut short
    kUnreadable,  // cannot be opened or its head is damaged: hot where state 1 says so
    kOther,       // another file's, another copy's, another commit's, another page size's
  };
  ReaderJournal ReadJournalForReader();
  // Whether a reader that met `journal` must refuse to read (kHotJournalReadOnly).
  bool ReaderRefuses(ReaderJournal journal) const;
  // Raises kHotJournalReadOnly naming the file and its journal.
  [[noreturn]] void RaiseHotJournalForReader();
  // Puts the journal's pages back, restores the page count and writes the header clean.
  void RollBack(const TSDBJournalContent& content);
  // State 1 with the commit mark: the header written clean, the finished commit's journal
  // emptied.
  void FinishWrittenCommit();
  // Sets the refusal text of a commit cut short that cannot be taken back (`what` ends the
  // journal's quoted name and says what it is) and, from the journal's head when there is one,
  // the tables it touched.
  void NoteInterruptedCommit(const std::string& what, const TSDBJournalContent* head);
  // After a commit: the journal cut back when it grew past its kept size.
  void TrimJournal();
  // Opens the journal when it is not open (made when `create`); false when it cannot be.
  bool EnsureJournal(bool create);
  // During a commit: the page's present content goes to the journal before it is overwritten,
  // unless the journal holds it or nothing needs it back (a page the session added, a page
  // past the page count the commit started from).
  void JournalBeforeWrite(int32_t page_no);
  // The steps of a commit (ApplyChanges), under the page manager's lock and the header lock.
  // The pages the commit will overwrite: first the session's changed pages but those it added
  // (`changed` of them), then the pages it removes and their map pages.
  std::vector<int32_t> PagesToOverwrite(const TSDBPageSessionEntry& entry,
                                        const std::vector<int32_t>& added,
                                        size_t& changed) const;
  // Begins the journal over `original` with each page of `pages` as the file holds it; the
  // first `changed`, and the pages the session freed but did not add (`added`, sorted), are
  // refused (kCommitPageStale) when the session's copy is not the page the file holds
  // (ChangedCopyIsCurrent).  Writes nothing to the file.
  void JournalPagesBeforeCommit(const TSDBPageSessionEntry& entry,
                                const std::vector<int32_t>& pages, size_t changed,
                                const std::vector<int32_t>& added,
                                const TSDBDatabaseHeader& original);
  // Writes the journal, state 1, the session's pages (`added` first), gives back the removed
  // ones and writes the header clean with the change counter + 1; a failure goes to FailCommit.
  void WriteCommit(TSDBPageSessionEntry& entry, const TSDBDatabaseHeader& original,
                   std::vector<int32_t> added, const std::vector<int32_t>& overwritten)
      EXCLUSIVE_LOCKS_REQUIRED(Lock());
  // A commit that failed at `error`: taken back from the journal when it was written (else
  // the journal is emptied), this process's copies of `involved` and of the added pages
  // dropped; raises the error's code with a text that says nothing was saved and why.
  [[noreturn]] void FailCommit(const ESDBException& error, bool journal_written,
                               const TSDBDatabaseHeader& original, std::vector<int32_t> involved);
  // The page as the file holds it, P bytes.
  std::vector<uint8_t> ReadRawPage(int32_t page_no);

  platform::FileSystem& file_system_;
  std::unique_ptr<TSDBDatabaseFreeSpaceManager> free_space_;
  TSDBRollbackJournal journal_;
  bool journaling_ = false;              // a commit's page writes go through the journal
  int32_t journal_page_limit_ = 0;       // pages from here on were not in the file before
  std::vector<int32_t> journal_exempt_;  // sorted: pages the committing session added
  int32_t rollbacks_done_ = 0;
  std::string journal_refusal_;               // InterruptedCommitNote
  std::vector<int32_t> interrupted_pages_;    // InterruptedCommitPages
  std::vector<int32_t> interrupted_objects_;  // InterruptedCommitObjects
  TSDBDatabaseFile file_;
  TSDBDatabaseHeader header_;
  TSDBPasswordBlock password_block_;
  TSDBPassword password_;
  TSDBLockArea lock_area_;
  int32_t header_lock_count_ = 0;
  int64_t header_lock_position_ = 0;  // the byte locked at the first level
  bool exclusive_ = false;
  bool durable_commit_ = true;
  bool applying_ = false;
  int64_t database_start_ = 0;
  int64_t password_block_offset_ = database_file::kPasswordBlockOffset;
  int64_t lock_area_offset_ = database_file::kLockAreaOffset;
  int64_t next_object_id_offset_ = database_file::kNextObjectIDOffset;
  int64_t page_zero_offset_ = database_file::kPageZeroOffset;
  // Reads of each page since the file was opened (CountPageRead), two bits a page, by chunks
  // of kReadCountChunk page numbers made when a page of the chunk is first read.
  static constexpr size_t kReadCountChunk = 16384;
  static constexpr int32_t kCountedPageLimit = 1 << 26;
  std::vector<std::unique_ptr<uint8_t[]>> page_reads_;
  platform::Mutex random_mutex_;  // DiskRandom runs on the lock manager's threads too
  std::mt19937 disk_random_ GUARDED_BY(random_mutex_);
};

}  // namespace sdb
