// Files of the engine over POSIX descriptors.
//
// One File is one open file description (the engine's "file handle").  Reads and writes are
// positional (pread/pwrite loops that survive EINTR and partial transfers); a logical position
// serves the stream-style Read/Write/Seek.  Every descriptor is opened with O_CLOEXEC so that a
// process started by the program never inherits the engine's files or their locks.
//
// Failures are reported through return values and LastError(), never by exceptions: the
// engine's callers turn them into engine errors with codes of their own.  LastError().code is
// 0 after a call that succeeded.  The lock calls also hand their own result to the caller
// (their `error` argument): with several threads locking through one File, LastError may
// already tell another thread's call.
//
// Share modes.  The operating system has none, so every File holds a lock on a share token, a
// byte far above any data (kShareTokenOffset): a shared open holds a read lock on it, an
// exclusive open or a created file a write lock.  An open that cannot take its token fails with
// EBUSY and the text "sharing violation".
//
// Byte-range locks are advisory: they keep Files that lock from each other, but a read or write
// of a locked byte succeeds (the engine never reads or writes the bytes it uses as locks).
//
// Thread safety: one File is used by one thread at a time (the engine holds the database
// object's critical section), except that the lock calls (Lock, Unlock, IsLocked) and
// LastError may run on any thread at the same time as each other and as the other calls.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/platform/mutex.h"
#include "engine/platform/thread_annotations.h"

namespace sdb::platform {

// The last operating-system failure of a File: errno and its text.
struct OsError {
  int code = 0;
  std::string text;
};

// Result of a byte-range lock request.
enum class LockResult {
  kLocked,       // done: the range is now held (Lock) or released (Unlock) through this File
  kUnlocked = kLocked,  // the same value, for reading Unlock results
  kViolation,    // another File (in this or another process) holds part of it, or this File does
  kNotLocked,    // unlock of a range this File does not hold exactly
  kUnsupported,  // the file system has no byte-range locks (see File::LocksUnsupported)
  kError,        // any other failure (e.g. a zero length); see LastError()
};

enum class OpenAccess { kReadWrite, kReadOnly };

// `Length` bytes of a file from `Offset`.
struct ByteRange {
  uint64_t Offset = 0;
  uint64_t Length = 0;
};

// One buffer of a read into several (File::ReadSpansAt): `Count` bytes at `Buffer`.
struct ReadSpan {
  void* Buffer = nullptr;
  size_t Count = 0;
};

// How other Files may share this file: kShared lets every other shared open proceed; kExclusive
// is refused while any other File has the file open, and makes later opens fail.
enum class ShareMode { kShared, kExclusive };

// Whether an open goes through a symbolic link that the name ends in.  The folder a database
// file lies in is writable by every user of the file, so any of them can put a link in place of
// a file the engine makes beside it (its journal, the copy of a compaction): those are opened
// with kRefuse, and the link is refused (ELOOP) instead of followed into a file of someone else.
// kFollow for a file the user named himself.
enum class LinkUse { kFollow, kRefuse };

// Where a Seek counts from.
enum class SeekOrigin : int { kBeginning = 0, kCurrent = 1, kEnd = 2 };

// A read-only shared view of a stretch of a file (a PROT_READ, MAP_SHARED mapping): a load
// from it answers what a read of the file would answer at that moment, also bytes that another
// process writes, for Linux keeps one page cache for the mapping and the file's reads and
// writes.  It stays valid until it is destroyed, also after its File is closed.  A load from a
// byte that no longer lies inside the file (another program cut the file below it) would raise
// SIGBUS: the process's SIGBUS handler, installed with the first view, puts a page of zeros
// over the missing page, marks the view dead and lets the load finish with zeros.  A caller
// checks Dead() after its loads and reads the file instead once it is; a fault outside every
// view goes on to the handler that was there before (or kills the process as it would have).
//
// Thread safety: loads may run on any thread at any time while the view lives.
class FileView {
 public:
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // The stretch mapped: [Offset(), Offset() + Length()) of the file.
  uint64_t Offset() const { return offset_; }
  size_t Length() const { return length_; }
  // Whether `count` bytes at file offset `offset` lie inside the view.
  bool Covers(uint64_t offset, size_t count) const {
    return offset >= offset_ && count <= length_ && offset - offset_ <= length_ - count;
  }
  // Copies `count` bytes at file offset `offset` (Covers must hold) into `out`, one acquire
  // load a byte in ascending order, so loads of one call or of a later call are never taken
  // before an earlier one (the bytes are memory that other processes change).
  void Load(uint64_t offset, void* out, size_t count) const;
  // Copies `count` bytes at file offset `offset` (Covers must hold) with plain loads, for bytes
  // that a lock keeps unchanged while they are read, then loads the first byte of the system
  // page after the last byte copied.  True when that byte lies inside the view and the view is
  // alive after both: the file then still reached past the bytes copied, so it held them all
  // (a file cut anywhere before that byte leaves its page wholly past the end, and a load
  // there faults).  False otherwise; what was copied then tells nothing.
  bool CopyHeld(uint64_t offset, void* out, size_t count) const;
  // Whether every system page CopyHeld(offset, _, count) would load (the probed page
  // included) was loaded through this view before, as far as this view recorded it
  // (MarkLoaded); false for bytes outside the view.  The first load of a page through a view
  // costs the system far more than a read of the same bytes (the page is mapped into the
  // process then), the next ones only a copy: a reader reads what it has never loaded here.
  bool LoadedBefore(uint64_t offset, size_t count) const;
  // Records those pages as loaded: the next CopyHeld of them is a copy.
  void MarkLoaded(uint64_t offset, size_t count) const;
  // True once a load met a page that the file no longer holds (the loads since then, and the
  // one that met it, answered zeros).  It stays true.  Check it after the loads it must vouch
  // for (an acquire load, ordered after them).
  bool Dead() const;

 private:
  friend class File;
  FileView(void* base, size_t mapped_length, const uint8_t* first, uint64_t offset, size_t length,
           int slot);
  // The system pages of the mapping that CopyHeld of `count` bytes at `offset` loads, as
  // indexes from the mapping's first page; false when the bytes leave the view.
  bool LoadRange(uint64_t offset, size_t count, size_t& first, size_t& last) const;

  void* base_;            // what mmap answered (a page boundary)
  size_t mapped_length_;  // what munmap is given
  const uint8_t* first_;  // the byte at offset_
  uint64_t offset_;
  size_t length_;
  int slot_;  // its entry in the registry of live views the SIGBUS handler looks up
  // A bit per system page of the mapping: loaded through this view (MarkLoaded).  Any thread
  // may set bits; a bit lost or seen late only costs a read or a first load.
  std::unique_ptr<std::atomic<uint64_t>[]> loaded_;
  size_t loaded_words_ = 0;
};

class File {
 public:
  // The share token byte: above the largest offset any database page can reach.
  static constexpr uint64_t kShareTokenOffset = 0x7FFFFFFFFFFFFF00ull;

  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file.  Returns null on failure with `error` (may be null) filled; a file
  // held by another File in a conflicting share mode gives EBUSY "sharing violation".
  // A read-only open still uses a writable descriptor when the system grants one (so that its
  // locks exclude other Files), and refuses writes itself; where write access is denied it
  // falls back to a read-only descriptor whose locks are shared locks: two such Files do not
  // exclude each other (writers still see them), and an exclusive open then only keeps out
  // writers and other exclusive opens.  With LinkUse::kRefuse a name that is a symbolic link
  // is not opened (ELOOP).
  static std::unique_ptr<File> Open(const std::string& path, OpenAccess access, ShareMode share,
                                    OsError* error, LinkUse links = LinkUse::kFollow);

  // Creates a file for reading and writing, not shared (like an exclusive open), empty.  An
  // existing file is emptied and reused only when no other File has it open; a file in use is
  // left alone and reported as EBUSY "sharing violation".  A symbolic link in its place is never
  // followed: it is left alone and refused (ELOOP).  `private_mode` gives mode 0600 (also to an
  // existing file it replaces); otherwise 0666 less the umask.
  static std::unique_ptr<File> Create(const std::string& path, bool private_mode, OsError* error);
  // Creates a new file that this call makes (O_EXCL), for reading and writing, not shared:
  // nothing that has the name already is opened, emptied or followed.  A name taken gives
  // EEXIST, or ELOOP "a symbolic link is in its place" when a symbolic link (dangling or not)
  // holds it.  Mode 0666 less the umask.
  static std::unique_ptr<File> CreateNew(const std::string& path, OsError* error);

  // Creates a new private temporary file (mode 0600, O_EXCL, removed from its folder at once)
  // in TemporaryFolder(), its name beginning with `prefix`.  Its name stays known for
  // messages.  Null on failure.
  static std::unique_ptr<File> CreateTemporary(const std::string& prefix, OsError* error);

  // True when an Open of `path` with `share` would now be refused because another File has
  // the file open (kExclusive: any other File; kShared: an exclusive one).  False when the file
  // cannot be opened to look, or the file system has no locks.
  static bool ShareConflict(const std::string& path, ShareMode share);

  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }
  bool ReadOnly() const { return read_only_; }

  // Positional transfer; returns the bytes moved (short only at end of file or on error:
  // LastError().code tells which).  ReadAt zeroes the part of `buffer` it could not fill.
  // WriteAt on a read-only File moves nothing (EBADF).
  size_t ReadAt(uint64_t offset, void* buffer, size_t count);
  // ReadAt of the spans' bytes, one after the other from `offset`, in as few system calls as
  // the system allows (a scan reading a run of pages pays one call, not one a page); returns
  // the bytes moved and zeroes what it could not fill, as ReadAt.
  size_t ReadSpansAt(uint64_t offset, const ReadSpan* spans, size_t count);
  size_t WriteAt(uint64_t offset, const void* buffer, size_t count);

  // Stream-style transfer at the logical position, which advances by the bytes moved.
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  // Returns the new position, or -1 when the result would be negative or the origin is none
  // of the three (the position is then unchanged).
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Position() const { return position_; }

  // A view of `length` bytes at `offset` (see FileView); null when it cannot be had: a zero
  // length, a stretch that does not lie wholly inside the file now, a file system whose
  // mapped pages may disagree with another process's writes (anything but a local disk or
  // memory file system: on a network file system another machine's writes reach reads and
  // mappings at different times), a process whose SIGBUS handler cannot be installed (a
  // sanitizer keeping the signal), 64 views alive already, or a failed mmap (LastError tells).
  // The caller then reads.
  std::unique_ptr<FileView> MapForReading(uint64_t offset, size_t length);
  // A view as MapForReading's, made over a read-only description of the file of its own (no
  // lock of any File lives in it), that the process keeps after its holders let it go: the
  // next File on the same file asking for the same stretch gets the same view, its pages
  // already mapped, instead of mapping and faulting them in again and unmapping them at its
  // close (a window opened again).  A file keeps one view for each offset asked for (a view
  // asked for at that offset with another length takes the old one's place); a few views are
  // kept, the least recently asked for going first; a view that died, or whose file was
  // deleted or replaced under its name, goes at the next ask.  Null where MapForReading would
  // answer null.
  std::shared_ptr<const FileView> MapKept(uint64_t offset, size_t length);
  // Lets every kept view go (each unmapped once its last holder lets it go).
  static void LetKeptViewsGo();

  // Size of the file in bytes, -1 on failure.
  int64_t Size();
  // Sets the end of the file at `size` (grows with zero bytes).  False on a read-only File.
  bool SetSize(int64_t size);
  // Flushes data (and the size after a size change) to the device.
  bool Flush();

  // Byte-range locks with Windows handle semantics over OFD locks:
  //  - a byte held by one File cannot be locked through another File, in any process;
  //  - the same File cannot lock a byte it already holds (locks are not re-entrant);
  //  - unlocking a range that this File does not hold exactly fails with kNotLocked;
  //  - locks may lie beyond the end of the file;
  //  - locks vanish when the File is closed or its process ends.
  // `length` must be at least 1 and offset + length at most 2^63 - 1 (else kError, EINVAL).
  // Once the file system has been found without locks, Lock and Unlock of a range not held
  // answer kUnsupported.
  // `error` (may be null) receives this call's own failure (code 0 on success); LastError is
  // set as well.
  LockResult Lock(uint64_t offset, uint64_t length, OsError* error = nullptr)
      LOCKS_EXCLUDED(held_mutex_, error_mutex_);
  LockResult Unlock(uint64_t offset, uint64_t length, OsError* error = nullptr)
      LOCKS_EXCLUDED(held_mutex_, error_mutex_);
  // True when any byte of the range is held, by this File or any other; asks without
  // taking a lock, so it changes nothing.  False when the file system cannot tell (`error`
  // and LastError say why).
  bool IsLocked(uint64_t offset, uint64_t length, OsError* error = nullptr)
      LOCKS_EXCLUDED(held_mutex_, error_mutex_);
  // True when no byte of `ranges` (ascending, disjoint, each at least one byte) is held, found
  // with one question of the system over the span from the first range's start to the last's
  // end: this File holds no byte of the ranges and no other File holds any byte of the span.
  // False when that does not show it (a byte of the span held, the system cannot tell, ranges
  // not as required): then IsLocked must be asked range by range.  Like IsLocked it takes
  // nothing.
  bool RangesFreeInOneQuestion(const ByteRange* ranges, size_t count, OsError* error = nullptr)
      LOCKS_EXCLUDED(held_mutex_, error_mutex_);

  // True once a lock call (or the share token at open) found that the file system offers no
  // byte-range locks.  The
  // condition is also reported once on standard error: from then on the file is unprotected.
  bool LocksUnsupported() const { return locks_unsupported_; }

  // The failure of the last call on this File (a copy: a lock call on another thread may
  // replace it at any time).
  OsError LastError() const LOCKS_EXCLUDED(error_mutex_);

 private:
  File(int fd, std::string path, bool read_only, bool writable_fd);
  // The File of the open descriptor `fd` once its share token is taken (`exclusive` or shared);
  // else the descriptor closed, the failure (a sharing violation for EBUSY) in `error`, null.
  static std::unique_ptr<File> Held(int fd, const std::string& path, bool exclusive,
                                    bool read_only, bool writable_fd, OsError* error);
  void SetError(int code) LOCKS_EXCLUDED(error_mutex_);
  void ClearError() LOCKS_EXCLUDED(error_mutex_) { SetError(0); }
  // The result of a lock call: into LastError and into the caller's `error`.
  void ReportLockError(int code, OsError* error) LOCKS_EXCLUDED(error_mutex_);
  void MarkLocksUnsupported(int code);
  bool HoldsOverlap(uint64_t offset, uint64_t length) const EXCLUSIVE_LOCKS_REQUIRED(held_mutex_);

  static std::unique_ptr<FileView> MakeView(void* base, size_t mapped_length, const uint8_t* first,
                                            uint64_t offset, size_t length, int slot);

  int fd_;
  std::string path_;
  bool read_only_;       // writes refused by this File
  bool writable_fd_;     // the descriptor allows writing (write locks possible)
  bool size_changed_ = false;  // since the last Flush
  int64_t position_ = 0;
  // Every call writes the error state, and lock calls may run on several threads at once.
  mutable Mutex error_mutex_;
  OsError last_error_ GUARDED_BY(error_mutex_);
  // Whether last_error_ holds a failure; written under error_mutex_ with it.  A call that
  // succeeds while there is none (nearly every call) then stores nothing and takes no lock.
  std::atomic<bool> error_held_{false};
  std::atomic<bool> locks_unsupported_{false};
  // Ranges held through this File, by first byte: offset -> end (exclusive).  They never
  // overlap each other.
  mutable Mutex held_mutex_ ACQUIRED_BEFORE(error_mutex_);
  std::map<uint64_t, uint64_t> held_ GUARDED_BY(held_mutex_);
  // Entries of released ranges, taken again by the next locks: a lock taken and released
  // again and again (a table's open byte) allocates nothing.
  using HeldEntry = std::map<uint64_t, uint64_t>::node_type;
  static constexpr size_t kSpareHeldEntries = 4;
  std::array<HeldEntry, kSpareHeldEntries> spare_held_ GUARDED_BY(held_mutex_);
  size_t spare_held_count_ GUARDED_BY(held_mutex_) = 0;
};

// The system's temporary folder (TMPDIR when it names a folder, else /tmp), ending without a
// separator.
std::string TemporaryFolder();

// Removes a file by name; false when it could not be removed.
bool DeleteFile(const std::string& path);
// True when `path` names something that is not a folder.
bool FileExists(const std::string& path);
// True when `path` itself is a symbolic link (whether or not it leads anywhere).
bool IsSymbolicLink(const std::string& path);
// Puts `from` in the place of `to` in one step (an existing `to` is replaced; a crash leaves
// one of the two files under `to`).  False on failure, nothing changed.
bool ReplaceFile(const std::string& from, const std::string& to);
// A second name `new_name` for the existing file `existing` (a hard link).  False on failure.
bool LinkFile(const std::string& existing, const std::string& new_name);
// The folder holding `path` reaches the device (names made, replaced or removed in it stay
// after a power cut).  False on failure.
bool SyncFolderOf(const std::string& path);

}  // namespace sdb::platform
