#include "engine/storage/disk/disk_page_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/disk/flag_scope.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/table/disk_engine_hooks.h"

namespace sdb {

namespace {

constexpr const char* kNotOpened = "Error - database file is not opened.";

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

// Gives a byte lock back when the scope ends.
class UnlockOnExit {
 public:
  explicit UnlockOnExit(std::function<bool()> unlock) : unlock_(std::move(unlock)) {}
  ~UnlockOnExit() { (void)unlock_(); }
  UnlockOnExit(const UnlockOnExit&) = delete;
  UnlockOnExit& operator=(const UnlockOnExit&) = delete;

 private:
  std::function<bool()> unlock_;
};

}  // namespace

const char* GetPageTypeName(TSDBPageType page_type) {
  if (page_type > ptTableIndex)
    SdbRaiseFmt(Err::kUnknownPageType, "Unknown Page Type: (%d)", {static_cast<int>(page_type)});
  return PageTypeName(page_type);
}

void CheckPageType(TSDBPageType found, TSDBPageType wanted, Err error_code) {
  if (found == wanted) return;
  SdbRaiseFmt(error_code, "Wrong page type. Found '%s', but wanted: '%s'",
              {GetPageTypeName(found), GetPageTypeName(wanted)});
}

// --- Header lock guard ---

TSDBDiskPageManager::HeaderLock::HeaderLock(TSDBDiskPageManager& manager, Err error_code)
    : manager_(manager) {
  if (!RetryLock(manager_.FileSystem(), kLockTries, kLockSleepMs, "header lock, byte",
                 manager_.lock_area_offset_ + database_file::kHeaderLockByte,
                 [&] { return manager_.LockHeader(); }))
    SdbRaise(error_code, "Database is locked");
}

TSDBDiskPageManager::HeaderLock::~HeaderLock() { (void)manager_.UnlockHeader(); }

// --- Life ---

TSDBDiskPageManager::TSDBDiskPageManager(platform::FileSystem& file_system)
    : file_system_(file_system),
      journal_(file_system),
      file_(file_system),
      header_(InitialDatabaseHeader()),
      password_block_(InitialPasswordBlock()),
      lock_area_(InitialLockArea()) {
  PageHeaderSize = page_header::kSize;
  SetMaxDirtyBytes(TSDBDiskDatabaseSettings::kDefaultMaxDirtyBytes, &file_system_);
  SetCleanCacheBytes(TSDBDiskDatabaseSettings::kDefaultCleanCacheBytes);
  disk_random_.seed(NewRandomSeed());
}

TSDBDiskPageManager::~TSDBDiskPageManager() {
  // Closing cannot be reported from a destructor.
  DropFailure([&] { CloseDatabaseFile(); });
}

void TSDBDiskPageManager::SetPageSize(int32_t page_size) {
  PageSize = static_cast<uint16_t>(page_size);
  PageHeaderSize = page_header::kSize;
  PageDataSize = static_cast<uint16_t>(page_size - page_header::kSize);
  ResizeCleanCache();
}

void TSDBDiskPageManager::ResetOffsets() {
  database_start_ = 0;
  password_block_offset_ = database_file::kPasswordBlockOffset;
  lock_area_offset_ = database_file::kLockAreaOffset;
  next_object_id_offset_ = database_file::kNextObjectIDOffset;
  page_zero_offset_ = database_file::kPageZeroOffset;
}

void TSDBDiskPageManager::SetDiskRandomSeed(uint32_t seed) {
  platform::MutexLock guard(random_mutex_);
  disk_random_.seed(seed);
}

int32_t TSDBDiskPageManager::DiskRandom(int32_t range) {
  std::uniform_int_distribution<int32_t> pick(0, range - 1);
  platform::MutexLock guard(random_mutex_);
  return pick(disk_random_);
}

void TSDBDiskPageManager::CreateDatabaseFile(const std::string& file_name,
                                             const TSDBPassword& password, int32_t extent_size,
                                             int32_t page_size) {
  if (IsOpen())
    SdbRaiseFmt(Err::kDatabaseFileInUseCreate, "Error - database file %s is in use.",
                {file_.FileName()});
  if (page_size < kMinPageSize || page_size > kMaxPageSize)
    SdbRaiseFmt(Err::kInvalidPageSize,
                "Invalid page size = %d. Page size must be 256 to 65535 bytes", {page_size});
  if (extent_size < 1 || extent_size > kMaxExtentSize)
    SdbRaiseFmt(Err::kInvalidExtentSize,
                "Invalid extent size = %d. Extent size must be 1 to 65535 pages", {extent_size});
  const bool encrypted = !password.Password.empty();
  if (encrypted && !IsValidCryptoAlgorithm(password.CryptoAlgorithm))
    SdbRaiseFmt(Err::kUnknownCryptoAlgorithm, "Unknown crypto algorithm: (%d)",
                {static_cast<int>(password.CryptoAlgorithm)});

  SetPageSize(page_size);
  password_ = password;
  ResetOffsets();
  file_.CreateFile(file_name);
  try {
    header_ = InitialDatabaseHeader();
    header_.PageSize = static_cast<uint16_t>(page_size);
    header_.ExtentSize = static_cast<uint16_t>(extent_size);
    header_.Encrypted = encrypted ? TSDBEncryption::kEncrypted : TSDBEncryption::kPlain;
    header_.FileIdentity = NewIdentity();
    header_.ChangeIdentity = NewIdentity();
    password_block_ = InitialPasswordBlock();
    if (encrypted) {
      password_block_.CryptoAlgorithm = password.CryptoAlgorithm;
      // The check bytes only verify the password: from the system's random source.
      std::random_device source;
      std::uniform_int_distribution<int> byte(0, 254);
      for (uint8_t& b : password_block_.CheckBytes) b = static_cast<uint8_t>(byte(source));
      password_block_.CheckCrc =
          CRC32(0, password_block_.CheckBytes, database_file::kCheckBytesSize);
      if (!EncryptPageData(password.CryptoAlgorithm, password.Password,
                           password_block_.CheckBytes, database_file::kCheckBytesSize))
        SdbRaiseFmt(Err::kUnknownCryptoAlgorithm, "Unknown crypto algorithm: (%d)",
                    {static_cast<int>(password.CryptoAlgorithm)});
    }
    lock_area_ = InitialLockArea();
    WriteHeader();
    WritePasswordBlock();
    WriteLockArea();
    InitNextObjectID();
    free_space_ = std::make_unique<TSDBDatabaseFreeSpaceManager>(*this);
    MapHeader();
    // A new file has no commit to take back: a journal left under its name is another file's.
    if (EnsureJournal(true)) (void)journal_.Invalidate();
  } catch (...) {
    free_space_.reset();
    header_lock_count_ = 0;
    journal_.Close();
    file_.CloseFile();
    throw;
  }
}

void TSDBDiskPageManager::FindStartAndReadHeader(bool& needs_repair) {
  // Until the start is known only byte 360 can serve as the header lock; a database embedded
  // at S > 0 is serialised by S + 360, so the header is read again under that byte.
  ResetOffsets();
  {
    HeaderLock lock(*this, Err::kOpenLocked);
    int64_t start = 0;
    uint8_t bytes[database_file::kHeaderSize];
    bool header_read = false;
    if (!file_.FindDatabaseStart(start, bytes, &header_read)) start = 0;
    database_start_ = start;
    // Read under this lock with the search, at the start found.
    if (header_read) {
      header_ = LoadDatabaseHeader(bytes);
    } else {
      ReadHeader();
    }
  }
  if (database_start_ != 0) {
    lock_area_offset_ = database_start_ + database_file::kLockAreaOffset;
    HeaderLock lock(*this, Err::kOpenLocked);
    ReadHeader();
  }
  needs_repair = StateNeedsRepair(header_.State) ||
                 !(header_.Version >= database_file::kLowestSoundVersion);
}

void TSDBDiskPageManager::OpenDatabaseFile(const std::string& file_name,
                                           const TSDBPassword& password, bool& multi_user,
                                           bool exclusive, bool& needs_repair,
                                           bool& read_only) {
  if (IsOpen())
    SdbRaiseFmt(Err::kDatabaseFileInUse, "Error - database file %s is in use.",
                {file_.FileName()});
  password_ = password;
  // A shared read-write open is made by the check itself.
  if (!read_only && file_system_.Exists(file_name))
    read_only = file_.IsFileReadOnly(file_name, multi_user, /*keep_open=*/!exclusive);
  MultiUser = multi_user;
  exclusive_ = exclusive;
  TSDBFileAccess access = TSDBFileAccess::kReadWrite;
  TSDBFileShare share = TSDBFileShare::kReadWrite;
  if (read_only) {
    access = TSDBFileAccess::kReadOnly;
  } else if (exclusive) {
    share = TSDBFileShare::kNone;
    MultiUser = false;
  }
  if (!file_.IsOpen()) file_.OpenFile(file_name, access, share);
  try {
    FindStartAndReadHeader(needs_repair);
    if (!HasDatabaseSignature(header_))
      SdbRaiseFmt(Err::kInvalidFileFormat,
                  "Invalid file format. Found signature: '%s', expected: '%s'",
                  {std::string_view(header_.Signature, database_file::kSignatureSize),
                   database_file::kSignature});
    // A page too small for its header, or extents of no pages, would leave the free-space
    // arithmetic without meaning.
    if (header_.PageSize < kMinPageSize || header_.ExtentSize < 1)
      SdbRaise(Err::kInvalidDatabaseFormat);
    SetPageSize(header_.PageSize);

    password_block_offset_ = database_start_ + header_.HeaderSize;
    lock_area_offset_ = password_block_offset_ + database_file::kPasswordBlockSize;
    // The password block and the lock area's size word behind it come in one read where the
    // file holds both; else each is read on its own, to raise its own error.
    uint8_t fixed[database_file::kPasswordBlockSize + 2];
    int32_t fixed_read = 0;
    const bool fixed_whole =
        file_.ReadBuffer(fixed, password_block_offset_, sizeof fixed, &fixed_read) &&
        fixed_read == static_cast<int32_t>(sizeof fixed);
    if (fixed_whole) {
      password_block_ = LoadPasswordBlock(fixed);
    } else {
      ReadPasswordBlock();
    }
    if (header_.Encrypted == TSDBEncryption::kEncrypted) {
      const TSDBCryptoKind algorithm = password_block_.CryptoAlgorithm;
      // An algorithm outside the table would leave the pages plain while the file claims
      // they are protected.
      if (!IsValidCryptoAlgorithm(algorithm)) SdbRaise(Err::kInvalidDatabaseFormat);
      password_.CryptoAlgorithm = algorithm;
      uint8_t check[database_file::kCheckBytesSize];
      std::memcpy(check, password_block_.CheckBytes, sizeof check);
      const bool decrypted = DecryptPageData(algorithm, password_.Password, check, sizeof check);
      if (!decrypted || CRC32(0, check, sizeof check) != password_block_.CheckCrc)
        SdbRaise(Err::kIncorrectPassword);
    }
    if (password_block_offset_ + password_block_.BlockSize != lock_area_offset_)
      SdbRaise(Err::kInvalidDatabaseFormat);
    if (fixed_whole) {
      lock_area_.AreaSize = LoadLE<uint16_t>(fixed + database_file::kPasswordBlockSize);
    } else {
      ReadLockArea();
    }
    next_object_id_offset_ = lock_area_offset_ + lock_area_.AreaSize;
    page_zero_offset_ = next_object_id_offset_ + database_file::kNextObjectIDSize;
    free_space_ = std::make_unique<TSDBDatabaseFreeSpaceManager>(*this);
    MapHeader();
    if (!file_.IsReadOnly()) {
      // Made at the first open, so that a commit never waits for a new name to reach the disk.
      // A folder that refuses it leaves the commits to report that.
      (void)EnsureJournal(true);
      if (StateNeedsRepair(header_.State) || journal_.HeadLive()) {
        HeaderLock lock(*this, Err::kOpenLocked);
        ReadHeader();
        const JournalVerdict verdict = TakeBackInterruptedCommit();
        if (verdict == JournalVerdict::kTakenBack) ReadHeader();
        needs_repair = verdict == JournalVerdict::kUnexplained || StateNeedsRepair(header_.State) ||
                       !(header_.Version >= database_file::kLowestSoundVersion);
      }
    } else {
      // A process that may not write waits for one that may to take back a commit cut short:
      // state 1, or a journal recorded over exactly this header (a power cut can lose a
      // commit's state 1 and keep pages it wrote; a commit stopped before its state 1 leaves
      // one too).
      switch (TakeBackDeadCommit()) {
        case DeadCommitWait::kClean:
          needs_repair = !(header_.Version >= database_file::kLowestSoundVersion);
          break;
        case DeadCommitWait::kHotJournal:
          // Still there after the wait: refused rather than read half put back.
          RaiseHotJournalForReader();
        case DeadCommitWait::kLocked:
          SdbRaise(Err::kOpenLocked, "Database is locked");
        case DeadCommitWait::kOwn:
        case DeadCommitWait::kNotTakenBack:
          break;  // needs repair, as the header says
      }
    }
  } catch (...) {
    free_space_.reset();
    header_lock_count_ = 0;
    journal_.Close();
    file_.CloseFile();
    throw;
  }
}

int32_t TSDBDiskPageManager::CountPageRead(int32_t page_no) {
  if (page_no < 0 || page_no >= kCountedPageLimit) return kReadsBeforeView + 1;
  // Two bits a page: a first run reads pages all over the file, and every chunk it touches is
  // fresh memory.
  static_assert(kReadsBeforeView + 1 <= 3);
  const auto number = static_cast<size_t>(page_no);
  const size_t chunk = number / kReadCountChunk;
  if (chunk >= page_reads_.size()) page_reads_.resize(chunk + 1);
  std::unique_ptr<uint8_t[]>& counts = page_reads_[chunk];
  if (counts == nullptr) counts = std::make_unique<uint8_t[]>(kReadCountChunk / 4);  // zeroed
  uint8_t& byte = counts[number % kReadCountChunk / 4];
  const int shift = static_cast<int>(number % 4) * 2;
  int32_t count = (byte >> shift) & 3;
  if (count <= kReadsBeforeView) {
    ++count;
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (count << shift));
  }
  return count;
}

void TSDBDiskPageManager::CloseDatabaseFile() {
  page_reads_.clear();
  ForgetOwnCommits();
  free_space_.reset();
  header_lock_count_ = 0;
  journal_.Close();
  journal_refusal_.clear();
  interrupted_objects_.clear();
  interrupted_pages_.clear();
  if (file_.IsOpen()) file_.CloseFile();
}

// --- Fixed areas ---

void TSDBDiskPageManager::ReadArea(Err closed_code, Err read_code, int64_t offset, void* bytes,
                                   int32_t size) {
  if (!IsOpen()) SdbRaise(closed_code, kNotOpened);
  file_.ReadBufferOrRaise(bytes, read_code, offset, size);
}

void TSDBDiskPageManager::WriteArea(Err closed_code, Err write_code, int64_t offset,
                                    const void* bytes, int32_t size) {
  if (!IsOpen()) SdbRaise(closed_code, kNotOpened);
  file_.WriteBuffer(bytes, write_code, offset, size);
}

void TSDBDiskPageManager::ReadHeader() {
  uint8_t bytes[database_file::kHeaderSize];
  ReadArea(Err::kHeaderReadClosed, Err::kHeaderRead, database_start_, bytes, sizeof bytes);
  header_ = LoadDatabaseHeader(bytes);
}

void TSDBDiskPageManager::ReadHeaderForChange() {
  ReadHeader();
  // While this manager commits, state 1 on disk is its own.
  if (applying_) return;
  // A clean header with an empty journal (one read of its magic) is the common case.
  if (!StateNeedsRepair(header_.State) && !journal_.HeadLive()) return;
  const JournalVerdict verdict = TakeBackInterruptedCommit();
  if (verdict == JournalVerdict::kTakenBack) ReadHeader();
  if (verdict == JournalVerdict::kUnexplained && !journal_refusal_.empty())
    SdbRaise(Err::kDatabaseNeedsRepair, journal_refusal_);
  if (!StateNeedsRepair(header_.State)) return;
  if (header_.State == TSDBDatabaseState::kBeingWritten)
    SdbRaiseFmt(Err::kDatabaseNeedsRepair,
                "Database needs repair: a commit to '%s' was interrupted", {file_.FileName()});
  SdbRaiseFmt(Err::kDatabaseNeedsRepair, "Database needs repair: '%s' has the unknown state %d",
              {file_.FileName(), static_cast<int>(header_.State)});
}

void TSDBDiskPageManager::WriteHeader() {
  uint8_t bytes[database_file::kHeaderSize];
  StoreDatabaseHeader(bytes, header_);
  WriteArea(Err::kHeaderWriteClosed, Err::kDatabaseFileInUse, database_start_, bytes,
            sizeof bytes);
}

void TSDBDiskPageManager::WriteCleanHeader() {
  // Other processes load the counter and the state through their views with no lock, and a
  // write changing both at once can reach them out of order: the stores of one string copy
  // (the kernel's copy of a write) may become visible in any order, showing the clean state
  // over the old counter, a stamp unchanged for a changed file.  Stores of a later copy are
  // never seen before those of an earlier one: the header goes out whole under state 1, then
  // again with nothing changed but the state (and the commit mark beside it, which no stamp
  // reads).  The first write's mark says the pages are all written: a stop between the two is
  // finished by the next writer, never taken back, so that only a journal recorded at the
  // header's own counter and identity can ever count.  The new counter gets a new identity: a
  // copy of the file that goes on elsewhere from the same counter never shares it.
  header_.State = TSDBDatabaseState::kBeingWritten;
  header_.CommitMark = TSDBCommitMark::kPagesWritten;
  if (header_.FileIdentity == 0)
    header_.FileIdentity = NewIdentity();  // a file of an earlier build
  header_.ChangeIdentity = NewIdentity();
  WriteHeader();
  header_.State = TSDBDatabaseState::kClean;
  header_.CommitMark = TSDBCommitMark::kNone;
  WriteHeader();
}

void TSDBDiskPageManager::ReadPasswordBlock() {
  uint8_t bytes[database_file::kPasswordBlockSize];
  ReadArea(Err::kPasswordBlockReadClosed, Err::kPasswordBlockRead, password_block_offset_, bytes,
           sizeof bytes);
  password_block_ = LoadPasswordBlock(bytes);
}

void TSDBDiskPageManager::WritePasswordBlock() {
  uint8_t bytes[database_file::kPasswordBlockSize];
  StorePasswordBlock(bytes, password_block_);
  WriteArea(Err::kPasswordBlockWriteClosed, Err::kPasswordBlockWrite, password_block_offset_,
            bytes, sizeof bytes);
}

void TSDBDiskPageManager::ReadLockArea() {
  // Only the size word: the other bytes are lock bytes.
  uint8_t word[2];
  ReadArea(Err::kLockAreaReadClosed, Err::kLockAreaRead, lock_area_offset_, word, sizeof word);
  lock_area_.AreaSize = LoadLE<uint16_t>(word);
}

void TSDBDiskPageManager::WriteLockArea() {
  uint8_t bytes[database_file::kLockAreaSize];
  StoreLockArea(bytes, lock_area_);
  WriteArea(Err::kLockAreaWriteClosed, Err::kLockAreaWrite, lock_area_offset_, bytes,
            sizeof bytes);
}

// --- Pages on the file ---

int64_t TSDBDiskPageManager::GetPageOffset(int32_t page_no) const {
  if (page_no < 0) SdbRaiseFmt(Err::kInvalidPageNo, "Invalid PageNo = %d", {page_no});
  return page_zero_offset_ + static_cast<int64_t>(page_no) * PageSize;
}

int64_t TSDBDiskPageManager::PageBytesOffset(int32_t page_no, int32_t count,
                                             int32_t offset_in_page, Err range_code) const {
  if (offset_in_page < 0 || count < 0 ||
      static_cast<int64_t>(offset_in_page) + count > PageSize)
    SdbRaiseFmt(range_code, "Error - invalid page offset = %d, page size = %d",
                {offset_in_page, static_cast<int>(PageSize)});
  return GetPageOffset(page_no) + offset_in_page;
}

void TSDBDiskPageManager::ReadPageBytes(void* buffer, int32_t page_no, int32_t count,
                                        int32_t offset_in_page) {
  const int64_t offset =
      PageBytesOffset(page_no, count, offset_in_page, Err::kPageBytesReadOffset);
  file_.ReadBufferOrRaise(buffer, Err::kPageBytesRead, offset, count);
}

void TSDBDiskPageManager::WritePageBytes(const void* buffer, int32_t page_no, int32_t count,
                                         int32_t offset_in_page) {
  const int64_t offset =
      PageBytesOffset(page_no, count, offset_in_page, Err::kPageBytesWriteOffset);
  JournalBeforeWrite(page_no);
  file_.WriteBuffer(buffer, Err::kPageBytesWrite, offset, count);
}

int32_t TSDBDiskPageManager::ReadPageVersion(int32_t page_no) {
  if (!IsOpen() || page_no < 0) return kMaxVersion;
  uint8_t bytes[4];
  int32_t read = 0;
  const int64_t position = GetPageOffset(page_no) + page_header::kVersionOffset;
  if (file_.ReadMapped(bytes, position, 4, page_zero_offset_)) return LoadLE<int32_t>(bytes);
  // A page past the end of the file was cut off with the free tail: it is as removed.
  if (!file_.ReadBuffer(bytes, position, 4, &read) || read != 4) return kMaxVersion;
  return LoadLE<int32_t>(bytes);
}

bool TSDBDiskPageManager::ReadPageVersion(int32_t page_no, int32_t& version) {
  try {
    version = ReadPageVersion(page_no);
  } catch (const ESDBException&) {
    version = kMaxVersion;
  }
  return true;
}

void TSDBDiskPageManager::MapHeader() {
  // The file never ends inside its fixed areas: it is cut only at a page boundary after
  // page 0's offset (ExtendFile, RemoveLastPages), and compaction puts a new file in the
  // place of the name, leaving this one whole.  Where no view can be had the stamp is read.
  (void)file_.MapRegion(database_start_, database_file::kHeaderSize);
}

bool TSDBDiskPageManager::ReadStorageStamp(uint64_t& stamp) {
  if (!IsOpen()) return false;
  // The change counter and the state byte after it.
  static_assert(header_offset::kState == header_offset::kChangeCounter + 4);
  const int64_t position = database_start_ + header_offset::kChangeCounter;
  uint8_t bytes[5];
  // Clean is never zero: a load that met a page cut off the file by another program answers
  // zeros, which are no clean stamp even before the view's dead flag is seen.
  static_assert(static_cast<uint8_t>(TSDBDatabaseState::kClean) != 0);
  bool loaded = false;
  if (const platform::FileView* view = file_.MappedRegion(position, sizeof bytes)) {
    // Loads in place of a read.  Each byte is an acquire load, so no later load is taken
    // before it; the lock call before this one is a system call whose kernel locking orders
    // it after every access before.  A commit writes the counter and the state in one write
    // of the header, which another process's loads can meet half done: the counter is
    // loaded before and after the state, and a counter that changed in between, or a state
    // that is not clean, answers no stamp.  (A commit's first header write changes only the
    // state byte, which a load sees whole, old or new.)
    const uint64_t at = static_cast<uint64_t>(position);
    uint8_t again[4];
    view->Load(at, bytes, 4);
    view->Load(at + 4, bytes + 4, 1);
    view->Load(at, again, 4);
    // A dead view (the file was cut below the header) loaded zeros: the file answers instead,
    // now and from now on.
    loaded = !view->Dead();
    if (loaded && std::memcmp(bytes, again, sizeof again) != 0) return false;
  }
  if (!loaded) {
    int32_t read = 0;
    if (!file_.ReadBuffer(bytes, position, sizeof bytes, &read) ||
        read != static_cast<int32_t>(sizeof bytes))
      return false;
  }
  if (static_cast<TSDBDatabaseState>(bytes[4]) != TSDBDatabaseState::kClean) {
    switch (TakeBackDeadCommit()) {
      case DeadCommitWait::kClean:
        // The header read under the lock that the wait ended with is the stamp from then on.
        stamp = uint64_t{static_cast<uint32_t>(header_.ChangeCounter)} + 1;
        return true;
      case DeadCommitWait::kHotJournal:
        RaiseHotJournalForReader();
      case DeadCommitWait::kLocked:
        // Reading on would read the dead commit's pages, or pages half put back, and a
        // transaction built on them would write them again.
        SdbRaise(Err::kTakeBackLocked, "Database is locked");
      case DeadCommitWait::kOwn:
      case DeadCommitWait::kNotTakenBack:
        return false;
    }
  }
  stamp = uint64_t{LoadLE<uint32_t>(bytes)} + 1;
  return true;
}

void TSDBDiskPageManager::WritePageVersion(int32_t page_no, int32_t value) {
  uint8_t bytes[4];
  StoreLE<int32_t>(bytes, value);
  JournalBeforeWrite(page_no);
  file_.WriteBuffer(bytes, Err::kPageVersionWrite,
                    GetPageOffset(page_no) + page_header::kVersionOffset, sizeof bytes);
}

bool TSDBDiskPageManager::IsEncryptedPage(int32_t page_no, TSDBPageType page_type) const {
  if (header_.Encrypted != TSDBEncryption::kEncrypted) return false;
  if (free_space_ != nullptr && free_space_->IsMapPage(page_no)) return false;
  // The direct-access internal files are always stored plain.
  return page_type != ptActiveSessionList && page_type != ptTableLocks;
}

bool TSDBDiskPageManager::InternalRead(TSDBPage& page) {
  NotePageRead();
  // Every byte of the page is read or, failing that, zeroed below: a new buffer need not be
  // zeroed first (a first window's reads would zero each page for nothing).
  if (page.Buffer == nullptr) {
    if (page.GetPageSize() == PageSize)
      page.AllocBufferToFill();
    else
      page.AllocBuffer();
  }
  int32_t read = 0;
  const int64_t position = GetPageOffset(page.PageNo);
  // Through the file's view where the file holds the whole page (no system call, the same
  // bytes), else read: a page the view cannot vouch for reads as it always did.  A page read
  // fewer than kReadsBeforeView times is loaded through the view only where the view loaded
  // it before: a pass that reads a page once or twice (a window's first run over a table, a
  // cache too small for a scan) pays a read for it, not the dearer first load.
  const bool load_new = CountPageRead(page.PageNo) > kReadsBeforeView;
  if (!file_.ReadMapped(page.Buffer, position, PageSize, page_zero_offset_, load_new) &&
      (!file_.ReadBuffer(page.Buffer, position, PageSize, &read) || read != PageSize)) {
    // A page the file holds only in part (a file cut inside it) is as damaged as one it lacks:
    // read as zeros, its type is no type a caller wants, where its own header with a zero tail
    // would read as records or keys that were never stored.
    std::memset(page.Buffer, 0, PageSize);
    SetPageHeaderVersion(page.Buffer, kMaxVersion);
    return false;
  }
  if (IsEncryptedPage(page.PageNo, PageHeaderType(page.Buffer))) {
    const TSDBCryptoKind algorithm = PageHeaderCryptoAlgorithm(page.Buffer);
    const bool decrypted =
        DecryptPageData(algorithm, password_.Password, page.GetData(), page.GetDataSize());
    if (!decrypted || CRC32(0, page.GetData(), page.GetDataSize()) != PageHeaderCrc(page.Buffer))
      SdbRaiseFmt(Err::kPageDecryptCrc, "Decrypt page error. Check CRC failed. PageNo: %d",
                  {page.PageNo});
  }
  return true;
}

int32_t TSDBDiskPageManager::InternalReadRun(TSDBPage* const* pages, int32_t count) {
  if (header_.Encrypted == TSDBEncryption::kEncrypted) return 0;
  int32_t limit = 0;
  while (limit < count && !(free_space_ != nullptr && free_space_->IsMapPage(pages[limit]->PageNo)))
    ++limit;
  // A table's pages lie among its indexes' pages: a gap of a few pages is read through (into
  // one throwaway page) rather than ending the transfer, a system call costing more than the
  // copy of a few pages.
  constexpr int32_t kGapReadThrough = 4;
  std::vector<platform::ReadSpan> spans;
  spans.reserve(static_cast<size_t>(limit) * 2);
  int32_t first = 0;  // the first page of the run in `spans`
  int32_t done = 0;   // the pages from the first whose bytes are in
  // Reads the run in `spans` (pages `first` on, and the gaps between them); false when the
  // file did not hold all of it: the pages from the first short one on are left out.
  auto read_run = [&]() {
    if (spans.empty()) return true;
    int64_t read = 0;
    (void)file_.ReadSpans(GetPageOffset(pages[first]->PageNo), spans.data(), spans.size(), &read);
    const auto whole = static_cast<size_t>(std::min<int64_t>(read / PageSize, spans.size()));
    done = first;
    for (size_t i = 0; i < whole; ++i)
      if (spans[i].Buffer != read_sink_.data()) ++done;
    const bool all = whole == spans.size();
    spans.clear();
    return all;
  };
  for (int32_t i = 0; i < limit; ++i) {
    TSDBPage& page = *pages[i];
    if (!spans.empty()) {
      const int32_t gap = page.PageNo - pages[i - 1]->PageNo - 1;
      if (gap < 0 || gap > kGapReadThrough) {
        if (!read_run()) return done;
      } else if (gap > 0) {
        read_sink_.resize(static_cast<size_t>(PageSize));
        for (int32_t g = 0; g < gap; ++g)
          spans.push_back({read_sink_.data(), static_cast<size_t>(PageSize)});
      }
    }
    if (page.Buffer == nullptr) {
      if (page.GetPageSize() == PageSize)
        page.AllocBufferToFill();
      else
        page.AllocBuffer();
    }
    NotePageRead();
    const bool load_new = CountPageRead(page.PageNo) > kReadsBeforeView;
    if (file_.ReadMapped(page.Buffer, GetPageOffset(page.PageNo), PageSize, page_zero_offset_,
                         load_new)) {
      // Served by the view: a gap read through before it goes unread.
      while (!spans.empty() && spans.back().Buffer == read_sink_.data()) spans.pop_back();
      if (!read_run()) return done;
      done = i + 1;
      continue;
    }
    if (spans.empty()) first = i;
    spans.push_back({page.Buffer, static_cast<size_t>(PageSize)});
  }
  (void)read_run();
  return done;
}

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

TSDBDatabaseFreeSpaceManager& TSDBDiskPageManager::FreeSpaceManager() {
  if (free_space_ == nullptr)
    SdbRaiseFmt(Err::kFileClosed, "Cannot perform this operation (%s) on a closed file",
                {"FreeSpaceManager"});
  return *free_space_;
}

void TSDBDiskPageManager::InternalAddPage(TSDBPage& page) {
  TSDBDatabaseFreeSpaceManager& free_space = FreeSpaceManager();
  page.AllocBuffer();
  page.PageNo = free_space.AllocatePage();
}

void TSDBDiskPageManager::InternalRemovePage(int32_t page_no) {
  TSDBDatabaseFreeSpaceManager& free_space = FreeSpaceManager();
  HeaderLock lock(*this, Err::kFreeLocked);
  ReadHeaderForChange();
  // Other processes that cached the page see it changed and gone.
  WritePageVersion(page_no, kMaxVersion);
  free_space.FreePage(page_no);
}

void TSDBDiskPageManager::InternalRemovePages(const std::vector<int32_t>& pages) {
  if (pages.empty()) return;
  TSDBDatabaseFreeSpaceManager& free_space = FreeSpaceManager();
  HeaderLock lock(*this, Err::kFreeLocked);
  ReadHeaderForChange();
  // Every page is still used here, so inside the file: a cut of the tail comes only after.
  for (int32_t page_no : pages) WritePageVersion(page_no, kMaxVersion);
  free_space.FreePages(pages);
}

void TSDBDiskPageManager::CheckMapPage(int32_t page_no) const {
  if (free_space_ != nullptr) free_space_->CheckNotMapPage(page_no);
}

TSDBPage* TSDBDiskPageManager::GetPage(int32_t session_id, int32_t page_no,
                                       TSDBPageType page_type) {
  CheckMapPage(page_no);
  return TSDBPageManager::GetPage(session_id, page_no, page_type);
}

void TSDBDiskPageManager::RemovePage(int32_t session_id, int32_t page_no) {
  CheckMapPage(page_no);
  TSDBPageManager::RemovePage(session_id, page_no);
}

int32_t TSDBDiskPageManager::GetPageCount() {
  // Waits like every header read: a single try would fail whenever another process commits.
  HeaderLock lock(*this, Err::kPageCountLocked);
  ReadHeader();
  return header_.PageCount;
}

void TSDBDiskPageManager::SyncIfDurable() {
  if (durable_commit_) file_.FlushFileBuffers();
}

namespace {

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

std::vector<uint8_t> TSDBDiskPageManager::ReadRawPage(int32_t page_no) {
  std::vector<uint8_t> bytes(static_cast<size_t>(PageSize));
  file_.ReadBufferOrRaise(bytes.data(), Err::kPageBytesRead, GetPageOffset(page_no), PageSize);
  return bytes;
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
      NoteInterruptedCommit(journal_path + "' is missing", nullptr);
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
    UnlockOnExit unlock([&] { return UnlockHeader(); });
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
    // The content as before, under a write counter that neither the old copies nor the ones
    // the commit wrote carry: every cache reads the page afresh.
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
  if (!EnsureJournal(true))
    SdbRaiseFmt(Err::kJournalOpen,
                "Cannot save: the rollback journal '%s' cannot be opened or made. ErrorMessage: %s",
                {TSDBRollbackJournal::PathFor(file_.FileName()), journal_.OpenError()});

  // Every page the commit will overwrite, as the file holds it now.
  std::vector<int32_t> added = entry->AddedPages;
  std::sort(added.begin(), added.end());
  std::vector<int32_t> foreseen;
  for (int32_t i = 0; i < entry->DirtyPages.Count(); ++i) {
    const int32_t page_no = entry->DirtyPages.KeyAt(i);
    if (!std::binary_search(added.begin(), added.end(), page_no)) foreseen.push_back(page_no);
  }
  for (int32_t page_no : entry->RemovedPages) {
    foreseen.push_back(page_no);
    const int64_t pfs = page_no / free_space_->PFSInterval();
    const int64_t eam = page_no / free_space_->ExtentSize() / free_space_->ExtentsPerEAMPage();
    foreseen.push_back(static_cast<int32_t>(free_space_->PFSPageNo(pfs)));
    foreseen.push_back(static_cast<int32_t>(free_space_->EAMPageNo(eam)));
  }
  const size_t changed = foreseen.size();
  uint8_t original_bytes[database_file::kHeaderSize];
  StoreDatabaseHeader(original_bytes, original);
  journal_.Begin(original_bytes, PageSize, database_start_);
  std::vector<uint8_t> bytes(static_cast<size_t>(PageSize));
  for (size_t i = 0; i < foreseen.size(); ++i) {
    const int32_t page_no = foreseen[i];
    if (page_no < 0 || page_no >= original.PageCount || journal_.Holds(page_no)) continue;
    file_.ReadBufferOrRaise(bytes.data(), Err::kPageBytesRead, GetPageOffset(page_no), PageSize);
    // Each changed page's copy against the file (the rule in ChangedCopyIsCurrent).  Pages
    // the session added are not among them, removed pages without a copy are only given back.
    if (i < changed) {
      const TSDBPage* page = entry->DirtyPages.FindPage(page_no);
      const int32_t stored = PageHeaderVersion(bytes.data());
      int32_t copy = 0;
      if (page != nullptr && CopyVersion(*page, copy)) {
        if (!ChangedCopyIsCurrent(copy, stored))
          SdbRaiseFmt(Err::kCommitPageStale, ErrText(Err::kCommitPageStale), {page_no});
      }
    }
    journal_.Add(page_no, bytes.data());
  }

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
    for (int32_t page_no : entry->RemovedPages) FreePageInList(&entry->DirtyPages, page_no);
    WriteDirtyPages(*entry, true);
    ApplyRemovedPagesTogether(*entry);
    SyncIfDurable();
    header_.ChangeCounter = NextChangeCounter(header_.ChangeCounter);
    WriteCleanHeader();
    SyncIfDurable();
  } catch (const ESDBException& error) {
    const int os_error = journal_.LastErrorCode() != 0 ? journal_.LastErrorCode()
                                                       : file_.FailureCode();
    const std::string cause = CauseOf(error);
    // This process's copies of the pages involved hold what the commit wrote.
    std::vector<int32_t> involved = foreseen;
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
  journal_exempt_.clear();
  entry->AddedPages.clear();
  // The clean header ends the journal's life; emptying it only saves the next reader a look.
  if (journal_.Invalidate()) TrimJournal();
  // Only this commit wrote between the two stamps, and the cache holds what it wrote: pages
  // found current before it stay trusted after it (the header lock goes only after this).
  const uint64_t stamp_after = uint64_t{static_cast<uint32_t>(header_.ChangeCounter)} + 1;
  NoteOwnCommit(stamp_before, stamp_after);
}

void TSDBDiskPageManager::TrimJournal() {
  const int64_t file_size = page_zero_offset_ + int64_t{header_.PageCount} * PageSize;
  // Not cut to nothing: the next commits reuse its blocks without changing its size.
  (void)journal_.CutTo(std::max(kJournalKeptBytes, file_size / 16));
}

// --- Locks ---

bool TSDBDiskPageManager::LockTables() {
  return file_.LockByte(1, lock_area_offset_ + database_file::kTablesLockByte);
}

bool TSDBDiskPageManager::UnlockTables() {
  return file_.UnlockByte(1, lock_area_offset_ + database_file::kTablesLockByte);
}

bool TSDBDiskPageManager::LockHeader() {
  if (header_lock_count_ == 0) {
    const int64_t position = lock_area_offset_ + database_file::kHeaderLockByte;
    if (!file_.LockByte(1, position)) return false;
    header_lock_position_ = position;
  }
  ++header_lock_count_;
  return true;
}

bool TSDBDiskPageManager::UnlockHeader() {
  if (header_lock_count_ == 0) return false;
  if (--header_lock_count_ > 0) return true;
  return file_.IsOpen() && file_.UnlockByte(1, header_lock_position_);
}

bool TSDBDiskPageManager::LockNextObjectID() { return file_.LockByte(1, next_object_id_offset_); }

bool TSDBDiskPageManager::UnlockNextObjectID() {
  return file_.UnlockByte(1, next_object_id_offset_);
}

bool TSDBDiskPageManager::LockPageByte(int32_t page_no, int32_t offset_in_page) {
  return file_.LockByte(1, GetPageOffset(page_no) + offset_in_page);
}

bool TSDBDiskPageManager::UnlockPageByte(int32_t page_no, int32_t offset_in_page) {
  return file_.UnlockByte(1, GetPageOffset(page_no) + offset_in_page);
}

bool TSDBDiskPageManager::IsPageByteLocked(int32_t page_no, int32_t offset_in_page) {
  return file_.IsByteLocked(GetPageOffset(page_no) + offset_in_page);
}

bool TSDBDiskPageManager::IsPageRegionLocked(int32_t page_no, int32_t offset_in_page,
                                             int32_t count) {
  return file_.IsRegionLocked(count, GetPageOffset(page_no) + offset_in_page);
}

bool TSDBDiskPageManager::PageRegionsFreeInOneQuestion(int32_t page_no, const PageBytes* regions,
                                                       size_t count) {
  if (count == 0 || count > kMaxQuestionRegions) return false;
  const int64_t page_offset = GetPageOffset(page_no);
  platform::ByteRange ranges[kMaxQuestionRegions];
  for (size_t i = 0; i < count; ++i) {
    if (regions[i].OffsetInPage < 0 || regions[i].Count <= 0) return false;
    ranges[i] = {static_cast<uint64_t>(page_offset + regions[i].OffsetInPage),
                 static_cast<uint64_t>(regions[i].Count)};
  }
  return file_.RangesFreeInOneQuestion(ranges, count);
}

// --- Object ids ---

uint32_t TSDBDiskPageManager::GetNextObjectID() {
  if (!IsOpen()) SdbRaise(Err::kNextObjectIDClosed);
  if (!RetryLock(file_system_, kLockTries, kLockSleepMs, "object id lock, byte",
                 next_object_id_offset_, [&] { return LockNextObjectID(); }))
    SdbRaise(Err::kNextObjectIDLocked);
  UnlockOnExit unlock([&] { return UnlockNextObjectID(); });
  uint8_t bytes[4];
  file_.ReadBufferOrRaise(bytes, Err::kNextObjectIDRead, next_object_id_offset_, sizeof bytes);
  uint32_t id = LoadLE<uint32_t>(bytes) + 1;
  if (file_.IsReadOnly()) {
    id += static_cast<uint32_t>(DiskRandom(10000));
  } else {
    StoreLE<uint32_t>(bytes, id);
    file_.WriteBuffer(bytes, Err::kNextObjectIDWrite, next_object_id_offset_, sizeof bytes);
  }
  return id;
}

void TSDBDiskPageManager::InitNextObjectID() {
  if (!RetryLock(file_system_, kLockTries, kLockSleepMs, "object id lock, byte",
                 next_object_id_offset_, [&] { return LockNextObjectID(); }))
    SdbRaise(Err::kNextObjectIDInitLocked);
  UnlockOnExit unlock([&] { return UnlockNextObjectID(); });
  if (file_.IsReadOnly()) return;
  const uint8_t zero[4] = {0, 0, 0, 0};
  file_.WriteBuffer(zero, Err::kNextObjectIDInit, next_object_id_offset_, sizeof zero);
}

// --- Growth ---

void TSDBDiskPageManager::ExtendFile(int32_t pages) {
  if (pages <= 0) return;
  // The size follows from the page count, never from the file's size: data after an embedded
  // database, or a stretch left by an interrupted growth, is not counted twice.
  const int64_t count = static_cast<int64_t>(header_.PageCount) + pages;
  file_.SetSize(page_zero_offset_ + count * PageSize);
  header_.PageCount = static_cast<int32_t>(count);
}

void TSDBDiskPageManager::RemoveLastPages(int32_t pages) {
  if (pages <= 0 || pages > header_.PageCount) return;
  const int32_t count = header_.PageCount - pages;
  file_.SetSize(page_zero_offset_ + static_cast<int64_t>(count) * PageSize);
  header_.PageCount = count;
  WriteHeader();
}

void TSDBDiskPageManager::TruncateUnusedPages() {
  const int32_t unused = header_.PageCount - 1 - header_.LastUsedPage;
  if (unused > 0) RemoveLastPages(unused);
}

}  // namespace sdb
