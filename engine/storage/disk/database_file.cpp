#include "engine/storage/disk/database_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/database_header.h"

namespace sdb {

namespace {

constexpr const char* kNoLocksText =
    "the file system offers no byte-range locks, so the file cannot be shared safely";

platform::OpenAccess ToOpenAccess(TSDBFileAccess access) {
  switch (access) {
    case TSDBFileAccess::kReadOnly: return platform::OpenAccess::kReadOnly;
    case TSDBFileAccess::kReadWrite: return platform::OpenAccess::kReadWrite;
  }
  SdbRaiseFmt(Err::kUnknownAccessMode, "Unknown Access mode: '%d'",
              {static_cast<int>(access)});
}

platform::ShareMode ToShareMode(TSDBFileShare share) {
  switch (share) {
    case TSDBFileShare::kNone: return platform::ShareMode::kExclusive;
    case TSDBFileShare::kReadWrite:
    case TSDBFileShare::kRead: return platform::ShareMode::kShared;
  }
  SdbRaiseFmt(Err::kUnknownShareMode, "Unknown Share mode: '%d'", {static_cast<int>(share)});
}

}  // namespace

TSDBDatabaseFile::TSDBDatabaseFile(platform::FileSystem& file_system)
    : file_system_(file_system) {}

TSDBDatabaseFile::~TSDBDatabaseFile() = default;

void TSDBDatabaseFile::CheckOpen(const char* operation) const {
  if (handle_ == nullptr)
    SdbRaiseFmt(Err::kFileClosed, "Cannot perform this operation (%s) on a closed file",
                {operation});
}

platform::OsError TSDBDatabaseFile::LastError() const {
  return handle_ != nullptr ? handle_->LastError() : platform::OsError{};
}

void TSDBDatabaseFile::CreateFile(const std::string& file_name) {
  if (handle_ != nullptr)
    SdbRaiseFmt(Err::kFileOpened, "Cannot perform this operation (%s) on a opened file",
                {"CreateFile"});
  if (file_name.empty()) SdbRaise(Err::kBlankFileName);
  platform::OsError error;
  // A file of that name (an earlier database, or the copy a compaction cut short left) is
  // removed while held alone, and the new one is made by this call: never a file someone put
  // under the name, and never through a link in its place, which stays as it is.
  if (!file_system_.IsLink(file_name) && file_system_.Exists(file_name)) {
    auto held =
        file_system_.Open(file_name, platform::OpenAccess::kReadOnly,
                          platform::ShareMode::kExclusive, &error, platform::LinkUse::kRefuse);
    if (held == nullptr)
      SdbRaiseFmt(Err::kCannotCreateFile,
                  "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                  {file_name, error.code, error.text});
    (void)file_system_.Delete(file_name);  // one that stays refuses the make below
  }
  auto handle = file_system_.Create(file_name, &error);
  if (handle != nullptr && handle->LocksUnsupported()) {
    handle.reset();
    error = {ENOLCK, kNoLocksText};
  }
  if (handle == nullptr)
    SdbRaiseFmt(Err::kCannotCreateFile, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                {file_name, error.code, error.text});
  Take(std::move(handle), file_name, TSDBFileAccess::kReadWrite, TSDBFileShare::kNone);
}

void TSDBDatabaseFile::OpenFile(const std::string& file_name, TSDBFileAccess access,
                                TSDBFileShare share) {
  if (handle_ != nullptr)
    SdbRaiseFmt(Err::kFileOpened, "Cannot perform this operation (%s) on a opened file",
                {"OpenFile"});
  const platform::OpenAccess open_access = ToOpenAccess(access);
  const platform::ShareMode share_mode = ToShareMode(share);
  platform::OsError error;
  // The database file goes by the name the user gave, which may be a link he made on purpose.
  auto handle =
      file_system_.Open(file_name, open_access, share_mode, &error, platform::LinkUse::kFollow);
  if (handle != nullptr && handle->LocksUnsupported()) {
    handle.reset();
    error = {ENOLCK, kNoLocksText};
  }
  if (handle == nullptr)
    SdbRaiseFmt(Err::kCannotOpenFile, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                {file_name, error.code, error.text});
  Take(std::move(handle), file_name, access, share);
}

void TSDBDatabaseFile::Take(std::unique_ptr<platform::FileHandle> handle,
                            const std::string& file_name, TSDBFileAccess access,
                            TSDBFileShare share) {
  handle_ = std::move(handle);
  flushed_ = false;
  file_name_ = file_name;
  access_ = access;
  share_ = share;
  position_ = 0;
}

void TSDBDatabaseFile::CloseFile() {
  CheckOpen("CloseFile");
  view_.reset();
  pages_view_.reset();
  pages_view_misses_ = 0;
  // Closing a descriptor cannot fail in a way that leaves it open; its locks go with it.
  handle_.reset();
  flushed_ = false;
  position_ = 0;
}

bool TSDBDatabaseFile::Seek(int64_t position) {
  CheckOpen("Seek");
  if (position < 0) return false;
  position_ = position;
  return true;
}

void TSDBDatabaseFile::SetPosition(int64_t position) {
  CheckOpen("SetPosition");
  if (!Seek(position))
    SdbRaiseFmt(Err::kCannotSetFilePosition,
                "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                {position, file_name_, position_, handle_->Size()});
}

int64_t TSDBDatabaseFile::GetPosition() {
  CheckOpen("GetPosition");
  return position_;
}

void TSDBDatabaseFile::SetSize(int64_t size) {
  CheckOpen("SetSize");
  if (!handle_->SetSize(size)) {
    const platform::OsError error = LastError();
    failure_code_ = error.code;
    // A failed size change leaves the size as it was: a larger target was a growth (a full
    // disk, a file size limit), which the text must not call a truncation.
    const bool growth = size > handle_->Size();
    SdbRaiseFmt(Err::kCannotSetFileSize,
                growth ? "Cannot Extend File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s"
                       : "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                {file_name_, size, error.code, error.text});
  }
  ++change_mark_;
}

int64_t TSDBDatabaseFile::GetSize() {
  CheckOpen("GetSize");
  const int64_t size = handle_->Size();
  if (size < 0) {
    const platform::OsError error = LastError();
    SdbRaiseFmt(Err::kCannotGetFileSize,
                "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                {file_name_, error.code, error.text});
  }
  return size;
}

bool TSDBDatabaseFile::ReadBuffer(void* buffer, int64_t position, int32_t count,
                                  int32_t* bytes_read) {
  CheckOpen("ReadBuffer");
  if (bytes_read != nullptr) *bytes_read = 0;
  if (position < 0 || count < 0) return false;
  const size_t done =
      handle_->ReadAt(static_cast<uint64_t>(position), buffer, static_cast<size_t>(count));
  position_ = position + static_cast<int64_t>(done);
  if (bytes_read != nullptr) *bytes_read = static_cast<int32_t>(done);
  return done == static_cast<size_t>(count) || LastError().code == 0;
}

bool TSDBDatabaseFile::ReadSpans(int64_t position, const platform::ReadSpan* spans,
                                 size_t count, int64_t* bytes_read) {
  CheckOpen("ReadSpans");
  if (bytes_read != nullptr) *bytes_read = 0;
  if (position < 0) return false;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += spans[i].Count;
  const size_t done = handle_->ReadSpansAt(static_cast<uint64_t>(position), spans, count);
  position_ = position + static_cast<int64_t>(done);
  if (bytes_read != nullptr) *bytes_read = static_cast<int64_t>(done);
  return done == total || LastError().code == 0;
}

void TSDBDatabaseFile::RaiseTransferError(Err code, const char* format, int64_t position,
                                          int32_t count) {
  const platform::OsError error = LastError();
  failure_code_ = error.code;
  SdbRaiseFmt(code, format,
              {file_name_, position, count, position_, handle_->Size(), error.code, error.text});
}

void TSDBDatabaseFile::ReadBufferOrRaise(void* buffer, Err error_code, int64_t position,
                                         int32_t count) {
  if (ReadBuffer(buffer, position, count)) return;
  // A region another handle holds may refuse a read on some systems: look (which changes no
  // lock) and try once more.
  if (position >= 0 && count > 0) (void)IsRegionLocked(count, position);
  if (ReadBuffer(buffer, position, count)) return;
  RaiseTransferError(error_code,
                     "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                     "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                     position, count);
}

void TSDBDatabaseFile::WriteBuffer(const void* buffer, Err error_code, int64_t position,
                                   int32_t count) {
  CheckOpen("WriteBuffer");
  if (position < 0 || count < 0)
    SdbRaiseFmt(error_code == Err::kNone ? Err::kCannotSetFilePosition : error_code,
                "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                {position, file_name_, position_, handle_->Size()});
  const size_t done =
      handle_->WriteAt(static_cast<uint64_t>(position), buffer, static_cast<size_t>(count));
  position_ = position + static_cast<int64_t>(done);
  change_mark_ += done;
  if (done != static_cast<size_t>(count))
    RaiseTransferError(error_code,
                       "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                       "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                       position, count);
}

void TSDBDatabaseFile::FlushFileBuffers() {
  CheckOpen("FlushFileBuffers");
  if (flushed_ && flushed_mark_ == change_mark_) return;
  if (!handle_->Flush()) {
    const platform::OsError error = LastError();
    failure_code_ = error.code;
    SdbRaiseFmt(Err::kCannotFlushFile,
                "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                {file_name_, error.code, error.text});
  }
  flushed_ = true;
  flushed_mark_ = change_mark_;
}

bool TSDBDatabaseFile::MapRegion(int64_t position, int32_t count) {
  CheckOpen("MapRegion");
  view_.reset();
  if (position < 0 || count <= 0) return false;
  view_ = handle_->MapKept(static_cast<uint64_t>(position), static_cast<size_t>(count));
  return view_ != nullptr;
}

namespace {
std::atomic<bool> g_mapped_reads{true};
}  // namespace

void TSDBDatabaseFile::SetMappedReads(bool on) { g_mapped_reads.store(on); }
bool TSDBDatabaseFile::MappedReads() { return g_mapped_reads.load(std::memory_order_relaxed); }

bool TSDBDatabaseFile::ReadMapped(void* buffer, int64_t position, int32_t count, int64_t from,
                                  bool load_new) {
  CheckOpen("ReadMapped");
  if (!MappedReads()) {
    pages_view_.reset();
    return false;
  }
  // A handle without a descriptor (a test's stand-in) never maps: ask it nothing.
  if (position < from || from < 0 || count <= 0 || handle_->Descriptor() < 0) return false;
  for (int attempt = 0;; ++attempt) {
    // A dead view (the file was cut below it) only waits to be mapped again: no copy.
    if (pages_view_ != nullptr && !pages_view_->Dead()) {
      const auto at = static_cast<uint64_t>(position);
      const auto bytes = static_cast<size_t>(count);
      const bool loaded = pages_view_->LoadedBefore(at, bytes);
      if (!loaded && !load_new && pages_view_->Covers(at, bytes)) return false;
      if (pages_view_->CopyHeld(at, buffer, bytes)) {
        if (!loaded) pages_view_->MarkLoaded(at, bytes);
        position_ = position + count;
        return true;
      }
    }
    if (attempt > 0 || pages_view_misses_++ % kRemapAfterMisses != 0) return false;
    pages_view_.reset();
    const int64_t size = handle_->Size();
    if (size <= from) return false;
    pages_view_ = handle_->MapKept(static_cast<uint64_t>(from), static_cast<size_t>(size - from));
    if (pages_view_ == nullptr) return false;
  }
}

bool TSDBDatabaseFile::LockByte(int64_t count, int64_t position) {
  CheckOpen("LockByte");
  if (count <= 0 || position < 0) return false;
  return handle_->Lock(static_cast<uint64_t>(position), static_cast<uint64_t>(count)) ==
         platform::LockResult::kLocked;
}

bool TSDBDatabaseFile::UnlockByte(int64_t count, int64_t position) {
  CheckOpen("UnlockByte");
  if (count <= 0 || position < 0) return false;
  return handle_->Unlock(static_cast<uint64_t>(position), static_cast<uint64_t>(count)) ==
         platform::LockResult::kUnlocked;
}

bool TSDBDatabaseFile::IsByteLocked(int64_t position) { return IsRegionLocked(1, position); }

bool TSDBDatabaseFile::IsRegionLocked(int64_t count, int64_t position) {
  CheckOpen("IsRegionLocked");
  if (count <= 0 || position < 0) return false;
  return handle_->IsLocked(static_cast<uint64_t>(position), static_cast<uint64_t>(count));
}

bool TSDBDatabaseFile::RangesFreeInOneQuestion(const platform::ByteRange* ranges, size_t count) {
  CheckOpen("RangesFreeInOneQuestion");
  return handle_->RangesFreeInOneQuestion(ranges, count);
}

bool TSDBDatabaseFile::FindDatabaseStart(int64_t& start, uint8_t* header, bool* header_read) {
  CheckOpen("FindDatabaseStart");
  using database_file::kSignature;
  using database_file::kSignatureSize;
  const int64_t saved_position = position_;
  start = 0;
  if (header_read != nullptr) *header_read = false;
  // A signature followed by the header size word: the size word may lie past the bytes read,
  // then it is read on its own.
  auto is_start = [&](const uint8_t* signature, int64_t offset, int64_t bytes_after) {
    if (std::memcmp(signature, kSignature.data(), kSignatureSize) != 0) return false;
    uint8_t word[2];
    if (bytes_after >= kSignatureSize + 2) {
      std::memcpy(word, signature + kSignatureSize, 2);
    } else if (!ReadBuffer(word, offset + kSignatureSize, 2)) {
      return false;
    }
    return LoadLE<uint16_t>(word) == database_file::kHeaderSize;
  };
  bool found = false;
  uint8_t first[kSignatureSize + database_file::kHeaderSize];
  int32_t first_read = 0;  // a file shorter than `first` reads fewer bytes, and succeeds
  if (ReadBuffer(first, 0, sizeof first, &first_read) && first_read >= kSignatureSize &&
      is_start(first, 0, first_read)) {
    found = true;
    // The header of a file that begins with the database came with the first read.
    if (header != nullptr && header_read != nullptr && first_read >= database_file::kHeaderSize) {
      std::memcpy(header, first, database_file::kHeaderSize);
      *header_read = true;
    }
  } else {
    const int64_t size = GetSize();
    std::vector<uint8_t> window(kSearchWindow);
    for (int64_t base = 0; !found && base < size; base += kSearchStep) {
      const int32_t length =
          static_cast<int32_t>(std::min<int64_t>(kSearchWindow, size - base));
      if (!ReadBuffer(window.data(), base, length)) break;
      for (int32_t i = 0; i + kSignatureSize <= length; ++i) {
        if (window[i] == static_cast<uint8_t>(kSignature[0]) &&
            is_start(&window[i], base + i, length - i)) {
          start = base + i;
          found = true;
          break;
        }
      }
    }
  }
  position_ = saved_position;
  return found;
}

bool TSDBDatabaseFile::IsFileReadOnly(const std::string& file_name, bool& multi_user,
                                      bool keep_open) {
  if (!file_system_.WritePermitted(file_name)) {
    multi_user = false;
    return true;
  }
  {
    auto trial =
        file_system_.Open(file_name, platform::OpenAccess::kReadWrite, platform::ShareMode::kShared,
                          nullptr, platform::LinkUse::kFollow);
    if (trial == nullptr) return true;
    // The trial's shared token refuses every exclusive opener while it is held, which is all
    // a multi-user open asks of the others: the trial is that open already, and asking again
    // through a second and a third descriptor would only cost system calls.  (A file system
    // without locks is left to OpenFile, which refuses it.)
    if (keep_open && multi_user && handle_ == nullptr && !trial->LocksUnsupported()) {
      Take(std::move(trial), file_name, TSDBFileAccess::kReadWrite, TSDBFileShare::kReadWrite);
      return false;
    }
  }
  // A single-user open wants nobody else in the file; a multi-user one only no exclusive
  // holder.
  return file_system_.ShareConflict(
      file_name, multi_user ? platform::ShareMode::kShared : platform::ShareMode::kExclusive);
}

}  // namespace sdb
