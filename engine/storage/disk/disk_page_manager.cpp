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
#include "engine/storage/disk/unlock_on_exit.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/table/disk_engine_hooks.h"

namespace sdb {

namespace {

constexpr const char* kNotOpened = "Error - database file is not opened.";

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

void TSDBDiskPageManager::WritePageVersion(int32_t page_no, int32_t value) {
  uint8_t bytes[4];
  StoreLE<int32_t>(bytes, value);
  JournalBeforeWrite(page_no);
  file_.WriteBuffer(bytes, Err::kPageVersionWrite,
                    GetPageOffset(page_no) + page_header::kVersionOffset, sizeof bytes);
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
  TSDBUnlockOnExit unlock([&] { return UnlockNextObjectID(); });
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
  TSDBUnlockOnExit unlock([&] { return UnlockNextObjectID(); });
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
