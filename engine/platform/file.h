// Files of the engine over POSIX descriptors.
//
// One File is one open file description (the engine's "file handle").  Reads and writes are
// positional (pread/pwrite loops that survive EINTR and partial transfers); a logical position
// serves the stream-style Read/Write/Seek.  Every descriptor is opened with O_CLOEXEC so that a
// process started by the program never inherits the engine's files or their locks.
//
// Failures are reported through return values and LastError(), never by exceptions: the
// engine's callers turn them into engine errors with codes of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdb::platform {

// The last operating-system failure of a File: errno and its text.
struct OsError {
  int code = 0;
  std::string text;
};

// Result of a byte-range lock request.
enum class LockResult {
  kLocked,       // the range is now held through this File
  kViolation,    // another File (in this or another process) holds part of it, or this File does
  kNotLocked,    // unlock of a range this File does not hold
  kUnsupported,  // the file system has no byte-range locks (see File::LocksUnsupported)
  kError,        // any other failure; see LastError()
};

enum class OpenAccess { kReadWrite, kReadOnly };

// How other Files may share this file: kShared lets every other open proceed; kExclusive
// refuses while any other File has it open, and makes later shared opens fail.
enum class ShareMode { kShared, kExclusive };

class File {
 public:
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file.  Returns null on failure with `error` filled.
  static std::unique_ptr<File> Open(const std::string& path, OpenAccess access, ShareMode share,
                                    OsError* error);

  // Creates a file, replacing an existing one only when no other File has it open (a file in
  // use is reported as a sharing violation, EBUSY).  `private_mode` creates it with mode 0600.
  static std::unique_ptr<File> Create(const std::string& path, bool private_mode, OsError* error);

  // Creates a new private temporary file (mode 0600, O_EXCL, removed from its folder at once)
  // in the system's temporary folder, its name beginning with `prefix`.  Its name stays known
  // for messages.  Null on failure.
  static std::unique_ptr<File> CreateTemporary(const std::string& prefix, OsError* error);

  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }

  // Positional transfer; returns the bytes moved (short only at end of file or on error).
  size_t ReadAt(uint64_t offset, void* buffer, size_t count);
  size_t WriteAt(uint64_t offset, const void* buffer, size_t count);

  // Stream-style transfer at the logical position, which advances by the bytes moved.
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  // origin 0 = beginning, 1 = current, 2 = end.  Returns the new position, or -1 when the
  // result would be negative (the position is then unchanged).
  int64_t Seek(int64_t offset, int origin);
  int64_t Position() const { return position_; }

  // Size of the file in bytes, -1 on failure.
  int64_t Size();
  // Sets the end of the file at `size` (grows with zero bytes).
  bool SetSize(int64_t size);
  // Flushes data (and the size after a size change) to the device.
  bool Flush();

  // Byte-range locks with Windows handle semantics over OFD locks:
  //  - a byte held by one File cannot be locked through another File, in any process;
  //  - the same File cannot lock a byte it already holds (locks are not re-entrant);
  //  - unlocking a range that this File does not hold exactly fails with kNotLocked;
  //  - locks may lie beyond the end of the file;
  //  - locks vanish when the File is closed or its process ends.
  LockResult Lock(uint64_t offset, uint64_t length);
  LockResult Unlock(uint64_t offset, uint64_t length);
  // True when any byte of the range is held, by this File or any other; asks without
  // taking a lock.
  bool IsLocked(uint64_t offset, uint64_t length);

  // True once a lock call found that the file system offers no byte-range locks.  The
  // condition is also reported once on standard error: from then on the file is unprotected.
  bool LocksUnsupported() const { return locks_unsupported_; }

  const OsError& LastError() const { return last_error_; }

 private:
  File(int fd, std::string path);
  void SetError(int code);
  bool HoldsOverlap(uint64_t offset, uint64_t length) const;

  int fd_;
  std::string path_;
  int64_t position_ = 0;
  OsError last_error_;
  bool locks_unsupported_ = false;
  // Ranges held through this File: [offset, offset + length).
  struct Range {
    uint64_t offset;
    uint64_t length;
  };
  mutable std::mutex held_mutex_;
  std::vector<Range> held_;  // guarded by held_mutex_
};

// The system's temporary folder, ending without a separator.
std::string TemporaryFolder();

// Removes a file by name; false when it could not be removed.
bool DeleteFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace sdb::platform
