// Internal files: the engine's own small files inside the database file, each a chain of linked
// pages of one page type, named by its first page.
//
// Stored form.  The pages are linked by the page header's NextPageNo (-1 ends the chain).  The
// first 10 data bytes of the first page are the internal file header:
//
//   offset  size  field
//        0     1  header size, 10
//        1     4  stored size: content bytes as stored (after compression), signed
//        5     4  uncompressed size (0 in direct-access files), signed
//        9     1  compression algorithm (TSDBCompressionAlgorithm; 0 none)
//
// Content position p lies in the file's page (p + 10) div D (counting from 0) at data offset
// (p + 10) mod D, D being the page data size: the content follows the header in the first page
// and fills the whole data part of every later page.  A file of n stored bytes has
// (n + 10) div D pages rounded up, at least one.
//
// Two access classes share the form:
//  - TSDBInternalDBTransactedAccessFile reads and writes through the page cache for a session,
//    so its changes reach the file (and other processes) when that session's page changes are
//    applied; its content may be compressed.  The system directory, the table list, and per
//    table the metadata and most-updated state files are such files.
//  - TSDBInternalDBDirectAccessFile reads and writes its content bytes in the file at once,
//    bypassing the cache, and locks them: the sessions file and the table lock files, which
//    other processes read and lock byte by byte.  Its pages are never encrypted.  Its users
//    serialise every sequence of byte operations with the whole-file lock (LockFile), byte 0
//    of its first page, which is why that byte is never read here.
//
// Not thread-safe: used under the owning database object's lock (the lock manager's critical
// section for table lock files), like the page manager they work through.  Errors are
// ESDBException with the codes named per call.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/pages/page_manager.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

class TSDBDiskPageManager;

// The internal file header, one member per stored field (see the table above); read and
// written by internal_file::LoadHeader and StoreHeader.
struct TSDBInternalFileHeader {
  uint8_t HeaderSize;
  int32_t StoredSize;
  int32_t UncompressedSize;
  TSDBCompressionAlgorithm Algorithm;
};

namespace internal_file {
inline constexpr int32_t kHeaderSize = 10;
inline constexpr int32_t kHeaderSizeOffset = 0;
inline constexpr int32_t kStoredSizeOffset = 1;
inline constexpr int32_t kUncompressedSizeOffset = 5;
inline constexpr int32_t kAlgorithmOffset = 9;
static_assert(kStoredSizeOffset == kHeaderSizeOffset + 1);
static_assert(kUncompressedSizeOffset == kStoredSizeOffset + 4);
static_assert(kAlgorithmOffset == kUncompressedSizeOffset + 4);
static_assert(kHeaderSize == kAlgorithmOffset + 1);
// The session id of the engine's own work on system files (applied at once, outside any
// transaction).
inline constexpr int32_t kSystemSession = -2;
// The header of a new file: header size 10, every other field 0.
TSDBInternalFileHeader InitialHeader();
TSDBInternalFileHeader LoadHeader(const uint8_t* data);
void StoreHeader(uint8_t* data, const TSDBInternalFileHeader& header);
// Pages a file of `stored_size` content bytes takes with data size `data_size`: at least 1.
int32_t PagesFor(int64_t stored_size, int32_t data_size);
// Where content position `position` lies: the page's index in the chain and the offset in
// the page's data part.
struct Location {
  int32_t PageIndex;
  int32_t DataOffset;
};
Location Locate(int64_t position, int32_t data_size);
// The `uncompressed_size` bytes that `stored_size` stored bytes compressed with `algorithm`
// decode to, into `out` (its first `count` bytes, count <= uncompressed_size).  The process
// remembers the last few small contents it decoded, by their stored bytes: a table's
// definitions read again by every new connection of the process are decoded once, and a
// stored byte changed anywhere is a different content.  Raises kTableFileDecompression for
// stored bytes that do not decode to exactly `uncompressed_size` bytes.  Thread safe.
void DecompressContent(TSDBCompressionAlgorithm algorithm, const uint8_t* stored,
                       int32_t stored_size, int32_t uncompressed_size, uint8_t* out, int32_t count);
// How many contents DecompressContent has decoded in the process (for tests).
uint64_t ContentsDecoded();
}  // namespace internal_file

class TSDBInternalDBTransactedAccessFile {
 public:
  // Closed.  `page_manager` is borrowed and must outlive the file object.
  TSDBInternalDBTransactedAccessFile(TSDBPageManager& page_manager, TSDBPageType page_type);
  TSDBInternalDBTransactedAccessFile(const TSDBInternalDBTransactedAccessFile&) = delete;
  TSDBInternalDBTransactedAccessFile& operator=(const TSDBInternalDBTransactedAccessFile&) = delete;

  // A new empty file for `session`: one page of the file's type with a header of stored size
  // 0, algorithm 0; the file object is then open on it.  Raises kInternalFileExists when a file
  // is open, and what AddPage raises.
  void CreateFile(int32_t session);
  // Opens the file whose first page is `first_page`; -1 leaves the object as it is.
  void OpenFile(int32_t first_page);
  void CloseFile() { first_page_ = -1; }
  // Gives every page of the file (from `first_page`, or from the open file's first page when
  // -1) to RemovePage for `session` and closes the object.  Nothing happens when there is no
  // page to start from.  Raises what GetPage raises (a page of another type: the cache's
  // wrong-type error); then nothing was removed.
  void DeleteFile(int32_t session, int32_t first_page = -1);

  bool IsOpen() const { return first_page_ != -1; }
  int32_t FirstPage() const { return first_page_; }
  TSDBPageType PageType() const { return page_type_; }

  // The header as `session` sees it.  Raises kInternalFileClosed ("GetSize") on a closed file.
  TSDBInternalFileHeader GetHeader(int32_t session);
  void GetSize(int32_t session, int32_t& stored_size, TSDBCompressionAlgorithm& algorithm,
               int32_t& uncompressed_size);
  int32_t GetUncompressedSize(int32_t session);

  // Sizes the chain for `stored_size` bytes and writes the header.  Pages needed beyond the
  // old chain are added for `session`; pages no longer needed are cut off (the new last page
  // links to -1) and given to RemovePage for `session`, so they are free once the session's
  // changes are applied.  Raises kInternalFileClosed ("SetSize"), kInternalFileChainShort
  // when the chain ends before its stored size, and what the page manager raises.
  void SetSize(int32_t session, int32_t stored_size, TSDBCompressionAlgorithm algorithm,
               int32_t uncompressed_size);
  // Stores `count` bytes of `buffer` as the whole content: compressed with `algorithm` (not 0)
  // at `compression_mode`, else as they are.  Raises kInternalFileClosed ("WriteFile"),
  // kTableFileCompression when the compression fails, and what SetSize raises.
  void WriteFile(int32_t session, const void* buffer, uint8_t compression_mode,
                 TSDBCompressionAlgorithm algorithm, int32_t count);
  // Reads the first `count` bytes of the (uncompressed) content into `buffer`.  Raises
  // kInternalFileClosed ("ReadFile"), kInternalFileReadBeyondSize when the content is shorter
  // than `count`, kInternalFileChainShort when the pages end early, and
  // kTableFileDecompression when compressed content does not decompress to its size.
  void ReadFile(int32_t session, void* buffer, int32_t count);
  // The whole (uncompressed) content, or nothing (and nothing read) when its size is outside
  // 0 .. `max_size`.  The first page is fetched once for the header and the content, so a
  // multi-user cache checks its version once (the table state is read this way before every
  // move of a cursor).  Raises what ReadFile raises.
  std::optional<std::vector<uint8_t>> ReadAll(int32_t session, int32_t max_size);

 private:
  void CheckOpen(const char* operation) const;
  // The page that follows `page_no` in the chain; kInternalFileChainShort at the chain's end.
  int32_t NextPage(int32_t session, int32_t page_no, int64_t file_size, int64_t wanted);
  // Copies `count` stored bytes, from the content start on, from `write_from` into the pages
  // (marked dirty) or, when it is null, from the pages into `read_into`; `first`, when given,
  // is the first page already fetched for `session`.  Raises kInternalFileChainShort when the
  // chain ends first (`file_size` is reported).
  void CopyStored(int32_t session, int32_t count, int64_t file_size, const uint8_t* write_from,
                  uint8_t* read_into, TSDBPage* first = nullptr);
  // ReadFile's work on the fetched first page and the header read from it.
  void ReadContent(int32_t session, TSDBPage& first, const TSDBInternalFileHeader& header,
                   void* buffer, int32_t count);

  TSDBPageManager& page_manager_;
  int32_t first_page_ = -1;
  TSDBPageType page_type_;
};

class TSDBInternalDBDirectAccessFile {
 public:
  // Closed.  `page_manager` is borrowed and must outlive the file object.
  TSDBInternalDBDirectAccessFile(TSDBDiskPageManager& page_manager, TSDBPageType page_type);
  TSDBInternalDBDirectAccessFile(const TSDBInternalDBDirectAccessFile&) = delete;
  TSDBInternalDBDirectAccessFile& operator=(const TSDBInternalDBDirectAccessFile&) = delete;

  // A new file of `size` zero content bytes, its pages added for the system session -2 (they
  // reach the file when -2's changes are applied), linked, and never encrypted; the object is
  // then open on it.  Raises kDirectFileExists when a file is open, and what AddPage raises.
  void CreateFile(int32_t size);
  // Gives the pages of the file (from `first_page`, or the open file's when -1) to RemovePage
  // for session -2, reading their headers from the file, and closes the object.  Raises
  // kDirectFilePageType for a page of another type (nothing is removed then), and file errors.
  void DeleteFile(int32_t first_page = -1);
  // Opens the file at `first_page`: reads its size and the page numbers of its chain straight
  // from the file.  Raises kDirectFilePageType for a page of another type in the chain,
  // kInternalFileChainShort when the chain ends before the size, and file errors; the object
  // is closed after a failure.
  void OpenFile(int32_t first_page);
  void CloseFile();

  bool IsOpen() const { return first_page_ != -1; }
  int32_t FirstPage() const { return first_page_; }
  TSDBPageType PageType() const { return page_type_; }
  // The stored size read at open (or given at creation).
  int32_t Size() const { return size_; }

  // The stored size, read from the file now.  Raises kDirectFileClosed ("GetSize").
  int32_t GetSize();
  // Moves `count` bytes between `buffer` and the content at `position`.  Raise
  // kDirectFileClosed; kDirectFileSeekBeyondSize for a negative position or bytes beyond the
  // size (read); kDirectFileWriteBeyondEnd when position + count passes the size (write);
  // kPageBytesRead / kPageBytesWrite on file errors.  A count of 0 or less moves nothing.
  void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
  void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);

  // The whole-file lock (byte 0 of the first page); true when done.
  bool LockFile();
  bool UnlockFile();
  // Whether any handle, this one included, holds the whole-file lock; asks without locking.
  // Raises kDirectFileClosed.
  bool IsFileLocked();
  // The lock of the content byte at `position` (0 .. size - 1); true when done.  Raise
  // kDirectFileClosed, and kDirectFileSeekBeyondSize for a position outside the content.
  bool LockByte(int32_t position);
  bool UnlockByte(int32_t position);
  // Whether any handle, this one included, holds the byte; asks without locking.
  bool IsByteLocked(int32_t position);
  // Whether any content byte of the range is held by any handle (pages crossed one by one);
  // false for count <= 0.  Raises as LockByte for a range outside the content.
  bool IsRegionLocked(int32_t position, int32_t count);
  // `Count` content bytes from `Position`.
  struct Region {
    int32_t Position;
    int32_t Count;
  };
  // True when neither the whole-file lock nor a byte of `regions` (ascending, disjoint, on the
  // first page, at most TSDBDiskPageManager::kMaxQuestionRegions - 1) is held by any handle,
  // shown by one question over the span from the whole-file byte to the last region's end.
  // False where that does not show it (a byte of the span held, regions outside the first
  // page or the content): IsFileLocked and IsRegionLocked must then be asked.  Raises
  // kDirectFileClosed.
  bool FileLockAndRegionsFreeInOneQuestion(const Region* regions, size_t count);

 private:
  void CheckOpen(const char* operation) const;
  // Where a content byte lies: its page and its offset in the page (page header included).
  struct Place {
    int32_t PageNo;
    int32_t OffsetInPage;
  };
  // REQUIRES: 0 <= position < size.
  Place PlaceOf(int32_t position) const;
  // PlaceOf for a byte operation, after the checks of an open file and a byte of the content.
  Place BytePlace(const char* operation, int32_t position) const;
  void CheckByte(int32_t position) const;
  // The 10-byte header of the file at `first_page`, read from the file.
  TSDBInternalFileHeader ReadHeader(int32_t first_page);
  // The chain from `first_page`, as many pages as `size` needs, each header checked for the
  // page type.
  // `first_header`, when given: bytes 1.. of the first page's header, read already.
  std::vector<int32_t> ReadChain(int32_t first_page, int32_t size,
                                 const uint8_t* first_header = nullptr);

  TSDBDiskPageManager& page_manager_;
  int32_t first_page_ = -1;
  TSDBPageType page_type_;
  int32_t size_ = 0;
  std::vector<int32_t> page_list_;  // the pages of the chain, in order; filled at open
};

// Holds a whole-file lock its owner took (or tried to take) and lets it go when the scope
// ends, also during unwinding, unless Release let it go before.  `FileT` is a file with
// UnlockFile() (a direct-access file, a table lock file).
template <typename FileT>
class TSDBFileLockGuard {
 public:
  TSDBFileLockGuard(FileT& file, bool held) : file_(file), held_(held) {}
  ~TSDBFileLockGuard() {
    if (!held_) return;
    try {
      (void)file_.UnlockFile();
    } catch (...) {
      // A destructor cannot report it; the lock goes with the file handle at the latest.
    }
  }
  TSDBFileLockGuard(const TSDBFileLockGuard&) = delete;
  TSDBFileLockGuard& operator=(const TSDBFileLockGuard&) = delete;

  bool Held() const { return held_; }
  // Lets the lock go now; true when it was let go or was never held.
  bool Release() {
    if (!held_) return true;
    held_ = false;
    return file_.UnlockFile();
  }
  // The lock stays held beyond the scope (an exclusive table lock).
  void Keep() { held_ = false; }

 private:
  FileT& file_;
  bool held_;
};

}  // namespace sdb
