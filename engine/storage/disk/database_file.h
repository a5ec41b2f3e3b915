// TSDBDatabaseFile: the operating-system file that holds one database, reached through a
// platform::FileSystem (the POSIX one in the program, a fault-injecting one in tests).
//
// Open and share modes keep the stored meanings: access 0 read only, 1 read and write; share
// 0 none (an exclusive open, refused while anybody else has the file open and keeping everyone
// out after), 1 read and write, 2 read (both shared opens here).  The lock calls are the
// byte-range locks of file.h: a byte held through this file cannot be locked through any other
// handle, in this process or another, nor twice through this one.  A lock that cannot be had,
// for whatever reason, answers false: a file system without byte-range locks is refused when
// the file is opened or created, so that no lock ever answers true without excluding anyone.
//
// Every operation but the constructor requires an open file and raises kFileClosed naming the
// operation otherwise; CreateFile and OpenFile on an open file raise kFileOpened.  Other errors
// carry the errno and its text.
//
// Not thread-safe: used under the owning page manager's database lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/file_system.h"
#include "engine/storage/core/error_codes.h"

namespace sdb {

enum class TSDBFileAccess : uint8_t {
  kReadOnly = 0,
  kReadWrite = 1,
};

enum class TSDBFileShare : uint8_t {
  kNone = 0,       // exclusive
  kReadWrite = 1,
  kRead = 2,
};

class TSDBDatabaseFile {
 public:
  // The window of the signature search and its step: a signature cut by one window's end
  // lies whole in the next window.
  static constexpr int32_t kSearchWindow = 10000;
  static constexpr int32_t kSearchStep = kSearchWindow - 16;

  // `file_system` is borrowed and must outlive the file.
  explicit TSDBDatabaseFile(platform::FileSystem& file_system);
  ~TSDBDatabaseFile();
  TSDBDatabaseFile(const TSDBDatabaseFile&) = delete;
  TSDBDatabaseFile& operator=(const TSDBDatabaseFile&) = delete;

  // A new empty file for reading and writing, not shared, made by this call: a file of that
  // name is removed first.  Raises kBlankFileName for an empty name, kCannotCreateFile when it
  // cannot be made, also when another handle has the old file open (the file is then left as
  // it was), when a symbolic link holds the name (left as it is: nothing is made through it)
  // and when its file system has no byte-range locks (the empty file stays).
  void CreateFile(const std::string& file_name);
  // Raises kUnknownAccessMode / kUnknownShareMode for values outside the enums, and
  // kCannotOpenFile when it cannot be opened (missing, no permission, a sharing conflict, or a
  // file system without byte-range locks, each said in the text).
  void OpenFile(const std::string& file_name, TSDBFileAccess access, TSDBFileShare share);
  // Closes the file; its locks go with it.
  void CloseFile();

  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& FileName() const { return file_name_; }
  TSDBFileAccess Access() const { return access_; }
  TSDBFileShare Share() const { return share_; }
  // Writes are refused: opened with access 0.
  bool IsReadOnly() const { return access_ == TSDBFileAccess::kReadOnly; }

  // The logical file position (reported in error texts; transfers leave it after the bytes
  // they moved).  Seek answers false for a negative position; SetPosition raises
  // kCannotSetFilePosition for one.
  bool Seek(int64_t position);
  void SetPosition(int64_t position);
  int64_t GetPosition();
  // Raises kCannotSetFileSize (its text says whether the file was to grow or shrink) /
  // kCannotGetFileSize.
  void SetSize(int64_t size);
  int64_t GetSize();

  // Reads `count` bytes at `position`; true on success.  A short read at the end of the file
  // counts as success, the part beyond the end reading as zero; `bytes_read` (may be null)
  // tells how many bytes the file had.
  bool ReadBuffer(void* buffer, int64_t position, int32_t count, int32_t* bytes_read = nullptr);
  // ReadBuffer into several buffers, one after the other from `position`, in one transfer
  // where the system allows; the bytes the file had into `bytes_read` (may be null).
  bool ReadSpans(int64_t position, const platform::ReadSpan* spans, size_t count,
                 int64_t* bytes_read = nullptr);
  // ReadBuffer, once more after a failure; a second failure raises `error_code` with the
  // position, count, file position and size and the system's error.
  void ReadBufferOrRaise(void* buffer, Err error_code, int64_t position, int32_t count);
  // Writes `count` bytes at `position`, no second attempt; a failure (a short write too)
  // raises `error_code`.  A negative position raises `error_code`, or kCannotSetFilePosition
  // when it is kNone.
  void WriteBuffer(const void* buffer, Err error_code, int64_t position, int32_t count);
  // Data and size reach the device; raises kCannotFlushFile.  When nothing was written through
  // this file since its last flush that succeeded (ChangeMark unchanged), that flush already
  // made everything durable and no call is made: a durable commit's own last sync is not
  // followed by a second one that costs a device flush for nothing.
  void FlushFileBuffers();
  // Grows with every byte WriteBuffer moved (also of a write that then failed) and with every
  // size change done: equal readings before and after a step mean the step left the file's
  // content as it was.
  uint64_t ChangeMark() const { return change_mark_; }

  // Holds a read-only view of `count` bytes at `position` (platform::FileView) until the file
  // closes or another region is mapped; the view is one the process keeps for the next open of
  // the same file (platform::File::MapKept), so that a database opened again neither maps nor
  // faults its header in anew nor unmaps it at its close.  False, nothing held, where the file
  // system or its handle cannot map (the reads then go on as reads).  The caller promises that the
  // file never loses those bytes while it is open here; where another program cuts them off all the
  // same, the view goes dead (zeros loaded, MappedRegion null from then on) rather than the
  // process.
  bool MapRegion(int64_t position, int32_t count);
  // The view held when it covers `count` bytes at `position`; null otherwise, and null for
  // good once the view is dead (another program cut the file below it: FileView::Dead).
  const platform::FileView* MappedRegion(int64_t position, int32_t count) const {
    if (view_ == nullptr || position < 0 || count < 0 || view_->Dead() ||
        !view_->Covers(static_cast<uint64_t>(position), static_cast<size_t>(count)))
      return nullptr;
    return view_.get();
  }

  // Reads `count` bytes at `position` (at or after `from`) through a read-only view of the
  // file from `from` to its end, without a system call, for bytes that a lock keeps unchanged
  // while they are read.  True when done: the file held every byte read
  // (FileView::CopyHeld).  False, and the caller reads with ReadBuffer, where the handle
  // cannot map, the bytes lie past the view (the file grew since it was mapped) or the file
  // no longer holds them (cut by another process: the view is dead); and, unless `load_new`,
  // for bytes never loaded through the view (FileView::LoadedBefore): the first load of a
  // page through a view costs several times a read of it, later ones only a copy, so a caller
  // that may read a page only once reads it.  A view that misses is
  // mapped again at the file's size now, once every kRemapAfterMisses misses: mapping costs
  // system calls of its own.  The view is one the process keeps for the next open of the same
  // file (platform::File::MapKept): a database opened again reads through pages already
  // mapped.  The bytes read leave the file position as ReadBuffer would.
  static constexpr uint32_t kRemapAfterMisses = 64;
  bool ReadMapped(void* buffer, int64_t position, int32_t count, int64_t from,
                  bool load_new = true);
  // Whether ReadMapped holds a live view (for tests).
  bool HasMappedPages() const { return pages_view_ != nullptr && !pages_view_->Dead(); }
  // Whether ReadMapped may read through views at all, in this process: on unless a test
  // turns it off to compare with plain reads.  A file whose ReadMapped finds it off lets its
  // view go.
  static void SetMappedReads(bool on);
  static bool MappedReads();

  // The system's error code of the last transfer, size change or flush that raised (0 when
  // none did since ClearFailureCode).
  int FailureCode() const { return failure_code_; }
  void ClearFailureCode() { failure_code_ = 0; }

  // Byte-range locks on `count` bytes at `position`; true when done.  Unlock answers false for
  // a range this file does not hold exactly.
  bool LockByte(int64_t count, int64_t position);
  bool UnlockByte(int64_t count, int64_t position);
  // Whether a byte is held by anyone (this file included); asks without locking, so it never
  // disturbs a lock of this file.
  bool IsByteLocked(int64_t position);
  bool IsRegionLocked(int64_t count, int64_t position);
  // True when no byte of `ranges` (ascending, disjoint) is held by anyone, shown by one
  // question over their span; false where that does not show it: then IsRegionLocked must be
  // asked range by range (platform::File::RangesFreeInOneQuestion).
  bool RangesFreeInOneQuestion(const platform::ByteRange* ranges, size_t count);

  // The offset at which the signature followed by the header size word 76 first appears
  // (offset 0 tried first, then windows of kSearchWindow bytes every kSearchStep bytes).
  // False when there is none; `start` is then 0.  The file position is kept.
  // `header` (kHeaderSize bytes) receives the header where the first read brought it along (a
  // file that begins with the database); `header_read` tells whether it did.
  bool FindDatabaseStart(int64_t& start, uint8_t* header = nullptr, bool* header_read = nullptr);

  // Whether a database file must be opened read only.  True, clearing `multi_user`, when this
  // process may not write it (no write permission, a read-only file system: the file counts as
  // write-protected); true when a trial read-write open is refused; true when another handle has
  // it open in a way that conflicts with a multi-user open (`multi_user` set) or with any
  // other open (single-user).  Changes no file attribute.  Needs no open file.
  // `keep_open`: a multi-user answer of false leaves this file open read-write and shared, as
  // OpenFile(file_name, kReadWrite, kReadWrite) would (the file must be closed then).
  bool IsFileReadOnly(const std::string& file_name, bool& multi_user, bool keep_open = false);

 private:
  void CheckOpen(const char* operation) const;
  // The file is now `handle`, opened as `access` and `share`, positioned at its start.
  void Take(std::unique_ptr<platform::FileHandle> handle, const std::string& file_name,
            TSDBFileAccess access, TSDBFileShare share);
  platform::OsError LastError() const;
  [[noreturn]] void RaiseTransferError(Err code, const char* format, int64_t position,
                                       int32_t count);

  platform::FileSystem& file_system_;
  std::string file_name_;
  TSDBFileAccess access_ = TSDBFileAccess::kReadWrite;
  TSDBFileShare share_ = TSDBFileShare::kNone;
  std::unique_ptr<platform::FileHandle> handle_;  // null while closed
  std::shared_ptr<const platform::FileView> view_;        // MapRegion's; null while closed
  std::shared_ptr<const platform::FileView> pages_view_;  // ReadMapped's; null while closed
  uint32_t pages_view_misses_ = 0;  // reads ReadMapped could not serve since the file opened
  int64_t position_ = 0;
  uint64_t change_mark_ = 0;
  int failure_code_ = 0;
  bool flushed_ = false;       // a flush succeeded since the file was opened
  uint64_t flushed_mark_ = 0;  // change_mark_ at that flush
};

}  // namespace sdb
