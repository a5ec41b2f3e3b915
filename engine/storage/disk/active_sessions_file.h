// TSDBActiveSessionsFile: the connection slots of a database, one byte each.
//
// A direct-access internal file (internal_file.h) of page type 5 whose content is one byte per
// connection slot, slot n at content position n; the number of bytes is the connection limit
// fixed when the database was created.  The bytes' values mean nothing; their locks do.  A
// multi-user session holds the lock of its slot byte for as long as it is connected, so its
// slot number is its identity towards every other session, in this process or another (two
// sessions of one process are two slots on the one file handle, and exclude each other as two
// processes do).  A single-user open holds every slot byte.  The whole-file lock serialises the
// slot search of connecting processes.
//
// Locks of a process that ends, or closes the database file, go with it: its slots are free
// again.
//
// Not thread-safe: used under the database object's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/disk/internal_file.h"

namespace sdb {

class TSDBDiskPageManager;

class TSDBActiveSessionsFile {
 public:
  // Closed.  `page_manager` is borrowed and must outlive the object.
  explicit TSDBActiveSessionsFile(TSDBDiskPageManager& page_manager);
  ~TSDBActiveSessionsFile();
  TSDBActiveSessionsFile(const TSDBActiveSessionsFile&) = delete;
  TSDBActiveSessionsFile& operator=(const TSDBActiveSessionsFile&) = delete;

  // Creates the file of `max_connections` slot bytes for session -2 (its pages reach the file
  // when -2's changes are applied) and answers its first page; the object stays closed.
  int32_t CreateFile(int32_t max_connections);
  // Opens the file at `first_page`; the slot count is its size.  Raises what opening a
  // direct-access file raises.
  void OpenFile(int32_t first_page);
  void CloseFile();
  bool IsOpen() const { return file_ != nullptr; }
  int32_t SlotCount() const { return slot_count_; }

  // The slot of a new multi-user session: the first slot whose byte this handle can lock,
  // searched under the whole-file lock (waited for kLockTries x kLockSleepMs; the search goes
  // on without it when it cannot be had).  0 without any lock when the page manager is not in
  // multi-user mode.  Raises kMaxConnectionsExceeded when every slot is held (by other
  // processes, by other sessions of this one, or by a single-user open), and
  // kSessionsFileUnlockConnect when the whole-file lock cannot be let go (the slot is given
  // back first).  Raises kDirectFileClosed on a closed file.
  int32_t ConnectSession();
  // Frees `slot` (multi-user mode only; nothing otherwise), under the whole-file lock as above.
  // Raises kCannotDisconnectSession when this handle did not hold the slot,
  // kSessionsFileUnlockDisconnect when the whole-file lock cannot be let go.
  void DisconnectSession(int32_t slot);
  // Single-user open: under the whole-file lock as above, when no slot byte is held by anyone
  // locks them all and answers true; false when some slot is held (nothing is then locked).
  // Raises kSessionsFileUnlockLockAll when the whole-file lock cannot be let go (the slots
  // are given back first).
  bool LockAllSlots();
  // Lets every slot byte go, under the whole-file lock as above.  Raises
  // kSessionsFileUnlockUnlockAll when the whole-file lock cannot be let go.
  void UnlockAllSlots();

 private:
  TSDBInternalDBDirectAccessFile& File(const char* operation);
  // Takes the whole-file lock with the engine's wait; false when it could not be had.
  bool LockWholeFile(TSDBInternalDBDirectAccessFile& file);
  void UnlockSlots(TSDBInternalDBDirectAccessFile& file, int32_t count);

  TSDBDiskPageManager& page_manager_;
  std::unique_ptr<TSDBInternalDBDirectAccessFile> file_;  // null while closed
  int32_t slot_count_ = 0;
};

}  // namespace sdb
