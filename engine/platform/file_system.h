// FileSystem and FileHandle: the one door through which the disk engine reaches its files.
//
// The database file code never calls the operating system itself: it asks a FileSystem to open
// or create a file and works on the FileHandle it gets (positional reads and writes, size,
// flush, byte-range locks).  The same door serves the engine's private temporary files, the
// file checks of compaction and repair (exists, is a link, remove, rename, link) and the sleeps
// of its bounded retry waits.  The program uses DefaultFileSystem(), which is File (file.h) over
// POSIX; tests hand in one that fails the k-th write or stops as a crash would, stands in for
// another process, fails a temporary file or records the waits instead of sleeping.
//
// Where no database object hands the engine a file system (temporary files, compaction and
// repair, the waits of the SQL layer, a database file opened by name) it uses
// EngineFileSystem(): DefaultFileSystem() unless a test installed another.
//
// The contract is File's: failures come back as results and LastError(), never as exceptions
// (a test implementation may throw to simulate the death of the process; the engine lets that
// pass).  Lock semantics are the Windows handle semantics described in file.h: a byte held
// through one handle cannot be locked through another, nor twice through the same one, and
// unlocking a range not held exactly fails.
//
// Thread safety: as File.  A FileSystem object is shared by every handle it made and must
// outlive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/file.h"

namespace sdb::platform {

class FileHandle {
 public:
  virtual ~FileHandle() = default;

  virtual const std::string& Path() const = 0;
  // True when the handle refuses writes (opened with OpenAccess::kReadOnly).
  virtual bool ReadOnly() const = 0;

  // Bytes moved; short only at the end of the file or on an error (LastError tells).  ReadAt
  // zeroes what it could not fill.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
  // ReadAt of consecutive bytes into several buffers (File::ReadSpansAt); by default (a test's
  // stand-in, a fault-injecting handle) one ReadAt a span, stopping at the first short one.
  virtual size_t ReadSpansAt(uint64_t offset, const ReadSpan* spans, size_t count);
  virtual size_t WriteAt(uint64_t offset, const void* buffer, size_t count) = 0;
  // -1 on failure.
  virtual int64_t Size() = 0;
  virtual bool SetSize(int64_t size) = 0;
  // Data (and a changed size) reach the device before it answers true.
  virtual bool Flush() = 0;

  virtual LockResult Lock(uint64_t offset, uint64_t length) = 0;
  virtual LockResult Unlock(uint64_t offset, uint64_t length) = 0;
  // True when another handle, or this one, holds a byte of the range; takes nothing.
  virtual bool IsLocked(uint64_t offset, uint64_t length) = 0;
  // True when no byte of `ranges` is held, shown by one question over their span
  // (File::RangesFreeInOneQuestion); false where that does not show it, and by default (a
  // handle that cannot ask so): the caller then asks IsLocked range by range.
  virtual bool RangesFreeInOneQuestion(const ByteRange* ranges, size_t count) {
    (void)ranges;
    (void)count;
    return false;
  }
  // True when the file system turned out to have no byte-range locks.
  virtual bool LocksUnsupported() const = 0;

  // A read-only view of `length` bytes at `offset` (FileView, file.h); null where the handle
  // cannot map (the default: a test's stand-in, a fault-injecting file system) or File's
  // MapForReading refuses.  A caller that gets null reads with ReadAt instead.
  virtual std::unique_ptr<FileView> MapForReading(uint64_t offset, size_t length) {
    (void)offset;
    (void)length;
    return nullptr;
  }
  // A view kept in the process for the next handle on the same file (File::MapKept); by
  // default none is kept: MapForReading's view, held by the caller alone.
  virtual std::shared_ptr<const FileView> MapKept(uint64_t offset, size_t length) {
    return MapForReading(offset, length);
  }
  // The failure of the last call (code 0 after a success).
  virtual OsError LastError() const = 0;
  // The operating system's descriptor of the file; -1 for a handle that has none (a test's
  // stand-in).
  virtual int Descriptor() const { return -1; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // An existing file; null with `error` filled on failure (EBUSY "sharing violation" while
  // another handle has it open in a conflicting share mode).  `links` as File::Open: with
  // LinkUse::kRefuse a symbolic link in the file's place is refused (ELOOP), not followed.
  virtual std::unique_ptr<FileHandle> Open(const std::string& path, OpenAccess access,
                                           ShareMode share, OsError* error, LinkUse links) = 0;
  // A new, empty file for reading and writing, not shared, made by this call (File::CreateNew):
  // a name already taken is refused (EEXIST; ELOOP when a symbolic link takes it), never
  // opened, emptied or followed.  A caller that replaces an older file removes it first.
  virtual std::unique_ptr<FileHandle> Create(const std::string& path, OsError* error) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // True when this process may write the file: it has write permission and the file system is
  // not mounted read-only.  Asks the system; changes nothing (no chmod).
  virtual bool WritePermitted(const std::string& path) = 0;
  // True when an Open with `share` would now be refused because another handle has the file
  // open (see File::ShareConflict).
  virtual bool ShareConflict(const std::string& path, ShareMode share) = 0;

  // The calls below have a body that passes them to DefaultFileSystem(): a test file system
  // overrides those it fakes.

  // A new private temporary file (mode 0600) in the system's temporary folder, its name
  // beginning with `prefix` (no '/'), already removed from the folder: it lives only as long
  // as the handle, whatever happens to the process.  Path() tells the name it had.  Null with
  // `error` filled on failure.
  virtual std::unique_ptr<FileHandle> CreateTemporary(const std::string& prefix,
                                                      OsError* error);
  // True when `path` itself is a symbolic link (IsSymbolicLink, file.h).
  virtual bool IsLink(const std::string& path);
  // Removes the file `path` (a symbolic link itself, not what it leads to); false when it
  // could not be removed.
  virtual bool Delete(const std::string& path);
  // Puts `from` in the place of `to` in one step (an existing `to` is replaced; a crash leaves
  // one of the two files under `to`).  False on failure, nothing changed.
  virtual bool Replace(const std::string& from, const std::string& to);
  // A second name `new_name` for the existing file `existing` (a hard link).  False on failure.
  virtual bool Link(const std::string& existing, const std::string& new_name);
  // The folder holding `path` reaches the device.  False on failure.
  virtual bool SyncFolderOf(const std::string& path);
  // Gives the file open as `target` the read and write bits (of owner, group and others) and
  // the group of the file `model`: a file made beside a shared file serves the
  // same users.  False when `model` cannot be asked, `target` has no descriptor or the system
  // refuses (a group this user is not in); what was done stays.
  virtual bool TakePermissionsOf(const std::string& model, FileHandle& target);
  // One wait of a bounded retry loop: `milliseconds` times the process's sleep scale
  // (platform::Sleep, timing.h).
  virtual void Sleep(uint32_t milliseconds);
};

// The POSIX file system over File; lives as long as the process.
FileSystem& DefaultFileSystem();

// The file system of the engine's work that no caller hands one (see above).
FileSystem& EngineFileSystem();
// Makes `file_system` (borrowed: it must stay until it is replaced again) the engine's file
// system; null gives back DefaultFileSystem().  Answers the one it replaced.  Meant for tests
// (TScopedEngineFileSystem); work already under way keeps the file system it started with.
FileSystem* SetEngineFileSystem(FileSystem* file_system);

// Installs a file system as the engine's for a scope and gives back the one before.
class TScopedEngineFileSystem {
 public:
  explicit TScopedEngineFileSystem(FileSystem& file_system)
      : previous_(SetEngineFileSystem(&file_system)) {}
  ~TScopedEngineFileSystem() { SetEngineFileSystem(previous_); }
  TScopedEngineFileSystem(const TScopedEngineFileSystem&) = delete;
  TScopedEngineFileSystem& operator=(const TScopedEngineFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// A FileHandle over a File of this process (what DefaultFileSystem's handles are), for code
// that opened the file itself.
std::unique_ptr<FileHandle> AdoptFile(std::unique_ptr<File> file);

// What names the file at `path` itself, so that two names of one file compare equal: its
// device and inode number while it exists (hard links, symbolic links and "a/../b" included),
// else its absolute path with "." and ".." resolved and the symbolic links of its existing
// part followed.  Names that differ only in letter case name different files.  Never fails.
std::string FileIdentity(const std::string& path);

}  // namespace sdb::platform
