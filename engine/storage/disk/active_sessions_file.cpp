/*
 * Manages connection slots as byte locks on an internal file, so that holding the lock of byte n
 * is what being connected as slot n means. CreateFile works on a temporary file object, and
 * OpenFile must follow before slots can be locked. The slot operations try for the whole-file
 * lock, change the byte locks, and then call Release themselves instead of leaving it to the
 * guard, so that a failed release can be raised. Locks taken on the way are given back before an
 * error leaves.
 */
#include "engine/storage/disk/active_sessions_file.h"

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/pages/page_header.h"

namespace sdb {

using SessionsFileLock = TSDBFileLockGuard<TSDBInternalDBDirectAccessFile>;

TSDBActiveSessionsFile::TSDBActiveSessionsFile(TSDBDiskPageManager& page_manager)
    : page_manager_(page_manager) {}

TSDBActiveSessionsFile::~TSDBActiveSessionsFile() { CloseFile(); }

int32_t TSDBActiveSessionsFile::CreateFile(int32_t max_connections) {
  TSDBInternalDBDirectAccessFile file(page_manager_, ptActiveSessionList);
  file.CreateFile(max_connections);
  slot_count_ = max_connections;
  return file.FirstPage();
}

void TSDBActiveSessionsFile::OpenFile(int32_t first_page) {
  CloseFile();
  auto file = std::make_unique<TSDBInternalDBDirectAccessFile>(page_manager_, ptActiveSessionList);
  // Opened through a local pointer, so that an exception leaves the object closed rather than
  // holding a file that failed to open.
  file->OpenFile(first_page);
  slot_count_ = file->Size();
  file_ = std::move(file);
}

void TSDBActiveSessionsFile::CloseFile() { file_.reset(); }

TSDBInternalDBDirectAccessFile& TSDBActiveSessionsFile::File(const char* operation) {
  if (file_ == nullptr)
    SdbRaiseFmt(Err::kDirectFileClosed,
                "Cannot perform this operation (%s) on closed internal file", {operation});
  return *file_;
}

bool TSDBActiveSessionsFile::LockWholeFile(TSDBInternalDBDirectAccessFile& file) {
  return RetryLock(page_manager_.FileSystem(), kLockTries, kLockSleepMs,
                   "connection slots whole-file lock, page", file.FirstPage(),
                   [&] { return file.LockFile(); });
}

void TSDBActiveSessionsFile::UnlockSlots(TSDBInternalDBDirectAccessFile& file, int32_t count) {
  // Results are dropped on purpose: one slot that cannot be unlocked must not keep the others from
  // being freed.
  for (int32_t slot = 0; slot < count; ++slot) (void)file.UnlockByte(slot);
}

int32_t TSDBActiveSessionsFile::ConnectSession() {
  // Tested before File(), so outside multi-user mode no open file is needed.
  if (!page_manager_.MultiUser) return 0;
  TSDBInternalDBDirectAccessFile& file = File("ConnectSession");
  // Without the whole-file lock the search still runs: a slot byte is exclusive by itself,
  // the lock only keeps two searches from interleaving.
  SessionsFileLock lock(file, LockWholeFile(file));
  int32_t slot = -1;
  for (int32_t n = 0; n < slot_count_ && slot < 0; ++n)
    if (file.LockByte(n)) slot = n;
  if (!lock.Release()) {
    // The caller never learns the slot number when this raises, so nobody else could free it.
    if (slot >= 0) (void)file.UnlockByte(slot);
    SdbRaise(Err::kSessionsFileUnlockConnect);
  }
  if (slot < 0) SdbRaise(Err::kMaxConnectionsExceeded);
  return slot;
}

void TSDBActiveSessionsFile::DisconnectSession(int32_t slot) {
  if (!page_manager_.MultiUser) return;
  TSDBInternalDBDirectAccessFile& file = File("DisconnectSession");
  SessionsFileLock lock(file, LockWholeFile(file));
  // Only remembered here, so that the whole-file lock is let go before either error is raised. If
  // both fail, the failed release is the one reported.
  const bool freed = file.UnlockByte(slot);
  if (!lock.Release()) SdbRaise(Err::kSessionsFileUnlockDisconnect);
  if (!freed) SdbRaise(Err::kCannotDisconnectSession);
}

bool TSDBActiveSessionsFile::LockAllSlots() {
  TSDBInternalDBDirectAccessFile& file = File("LockAllSlots");
  SessionsFileLock lock(file, LockWholeFile(file));
  bool all = false;
  if (!file.IsRegionLocked(0, slot_count_)) {
    int32_t taken = 0;
    try {
      while (taken < slot_count_ && file.LockByte(taken)) ++taken;
    } catch (...) {
      // Counts completed locks only, so the byte whose lock threw is not unlocked.
      UnlockSlots(file, taken);
      throw;
    }
    // A slot can still be lost to a process that connected without the whole-file lock.
    all = taken == slot_count_;
    // With ten slots and slot 4 lost, taken is 4 and slots 0 to 3 are given back.
    if (!all) UnlockSlots(file, taken);
  }
  if (!lock.Release()) {
    if (all) UnlockSlots(file, slot_count_);
    SdbRaise(Err::kSessionsFileUnlockLockAll);
  }
  return all;
}

void TSDBActiveSessionsFile::UnlockAllSlots() {
  TSDBInternalDBDirectAccessFile& file = File("UnlockAllSlots");
  SessionsFileLock lock(file, LockWholeFile(file));
  // Done before the whole-file lock is released, so that a search waiting for that lock does not
  // see a half-freed set.
  UnlockSlots(file, slot_count_);
  if (!lock.Release()) SdbRaise(Err::kSessionsFileUnlockUnlockAll);
}

}  // namespace sdb
