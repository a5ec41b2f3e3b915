// The second process of the database file tests, started by them with fork and exec.
//
//   disk_test_child readonly PATH
//       opens PATH multi-user, not asking for read only, and prints
//       "ro=R mu=M ids=A,B,C stored=S" (three object ids, then the stored counter);
//   disk_test_child alloc PATH COUNT
//       opens PATH multi-user, prints "ready", waits for one byte on stdin, then adds COUNT
//       pages in one session (committing every 25) and prints their numbers, one per line.
//   disk_test_child save PATH
//       opens PATH multi-user, adds and commits one page and prints "saved ro=R" (R: whether
//       the file opened read only);
//   disk_test_child fill PATH PAGE BYTE
//       opens PATH multi-user, sets every data byte of page PAGE to BYTE, commits and prints
//       "filled";
// Any engine error prints "error CODE MESSAGE" and exits with 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/timing.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"

namespace {

using sdb::TSDBDiskPageManager;

int ReadOnly(const std::string& path) {
  // A read-only open that meets a commit cut short waits for a writer to take it back before it
  // refuses: 90 ms here, not 90 s.
  sdb::platform::SetSleepScale(0.001);
  TSDBDiskPageManager manager;
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = false;
  manager.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  const uint32_t a = manager.GetNextObjectID();
  const uint32_t b = manager.GetNextObjectID();
  const uint32_t c = manager.GetNextObjectID();
  uint8_t stored[4];
  manager.DatabaseFile().ReadBufferOrRaise(stored, sdb::Err::kNextObjectIDRead,
                                           manager.NextObjectIDOffset(), 4);
  std::printf("ro=%d mu=%d ids=%u,%u,%u stored=%u\n", read_only ? 1 : 0, multi_user ? 1 : 0, a,
              b, c, sdb::LoadLE<uint32_t>(stored));
  return 0;
}

int Allocate(const std::string& path, int count) {
  // Waits for the other process must not take the test's time: 1 ms a try, 4.5 s at most.
  sdb::platform::SetSleepScale(0.05);
  TSDBDiskPageManager manager;
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = false;
  manager.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  std::puts("ready");
  std::fflush(stdout);
  char go = 0;
  if (read(0, &go, 1) != 1) return 2;
  constexpr int32_t kSession = 1;
  std::string numbers;
  for (int i = 0; i < count; ++i) {
    sdb::TSDBPageGuard page = sdb::TSDBPageGuard::Add(manager, kSession, sdb::ptTableRecord);
    numbers += std::to_string(page->PageNo) + "\n";
    page.Release();
    if ((i + 1) % 25 == 0) manager.ApplyChanges(kSession);
    // A pause between pages, so that the other process's retries find the header lock free
    // and the two really take turns.
    usleep(200);
  }
  manager.ApplyChanges(kSession);
  std::fputs(numbers.c_str(), stdout);
  return 0;
}

int Save(const std::string& path) {
  TSDBDiskPageManager manager;
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = false;
  manager.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  constexpr int32_t kSession = 1;
  {
    sdb::TSDBPageGuard page = sdb::TSDBPageGuard::Add(manager, kSession, sdb::ptTableRecord);
    page->IsDirty = true;
  }
  manager.ApplyChanges(kSession);
  std::printf("saved ro=%d\n", read_only ? 1 : 0);
  return 0;
}

int Fill(const std::string& path, int32_t page_no, int value) {
  TSDBDiskPageManager manager;
  bool multi_user = true;
  bool needs_repair = false;
  bool read_only = false;
  manager.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  constexpr int32_t kSession = 1;
  {
    sdb::TSDBPageGuard page =
        sdb::TSDBPageGuard::Get(manager, kSession, page_no, sdb::kAnyPageType);
    std::memset(page->GetData(), value, static_cast<size_t>(page->GetDataSize()));
    page->IsDirty = true;
  }
  manager.ApplyChanges(kSession);
  std::puts("filled");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  try {
    if (mode == "readonly") return ReadOnly(argv[2]);
    if (mode == "save") return Save(argv[2]);
    if (mode == "fill" && argc >= 5) return Fill(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "alloc" && argc >= 4) return Allocate(argv[2], std::atoi(argv[3]));
  } catch (const sdb::ESDBException& e) {
    std::printf("error %d %s\n", e.NativeError(), e.Message().c_str());
    return 1;
  }
  return 2;
}
