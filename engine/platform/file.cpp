#include "engine/platform/file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace sdb::platform {

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

std::string ErrorText(int code) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not live in `buffer`.
  return strerror_r(code, buffer, sizeof buffer);
}

void Report(OsError* error, int code, std::string text) {
  if (error != nullptr) {
    error->code = code;
    error->text = std::move(text);
  }
}

void Report(OsError* error, int code) { Report(error, code, ErrorText(code)); }

constexpr const char* kSharingViolation = "sharing violation";
constexpr const char* kLinkInPlace = "a symbolic link is in its place";

// File systems without open-file-description locks answer with one of these.
bool LocksUnsupportedError(int code) {
  return code == ENOLCK || code == EOPNOTSUPP || code == ENOTSUP || code == EINVAL;
}

// A lock description of `type` on the byte range, as OFD locks take it.
struct flock LockRange(short type, uint64_t offset, uint64_t length) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by OFD locks
  return lock;
}

int LockOp(int fd, int command, short type, uint64_t offset, uint64_t length) {
  struct flock lock = LockRange(type, offset, length);
  int rc;
  do {
    rc = fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// Asks whether another description holds a lock of a kind that conflicts with `type` on the
// range.  Returns 0 and sets *held, or the errno of the query.
int ProbeLock(int fd, short type, uint64_t offset, uint64_t length, bool* held) {
  struct flock lock = LockRange(type, offset, length);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return errno;
  *held = lock.l_type != F_UNLCK;
  return 0;
}

void WarnLocksUnsupported(const std::string& path, int code) {
  std::fprintf(stderr,
               "WARNING: the file system of '%s' offers no byte-range locks (%s); the file is "
               "NOT protected against other processes.\n",
               path.c_str(), ErrorText(code).c_str());
}

// The failure of an open that did not follow a link: a link in the name's place said so.
void ReportOpenFailure(OsError* error, int code, const std::string& path) {
  if (code == ELOOP && IsSymbolicLink(path)) {
    Report(error, ELOOP, kLinkInPlace);
  } else {
    Report(error, code);
  }
}

int OpenDescriptor(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsFolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the share token of a fresh descriptor.  Returns 0, EBUSY on a conflict, or another
// errno; *unsupported tells that the file system has no locks (the open then proceeds
// unprotected).
int TakeShareToken(int fd, bool exclusive, bool writable_fd, bool* unsupported) {
  short type = (exclusive && writable_fd) ? F_WRLCK : F_RDLCK;
  int code = LockOp(fd, F_OFD_SETLK, type, File::kShareTokenOffset, 1);
  *unsupported = false;
  if (code == 0) return 0;
  if (code == EAGAIN || code == EACCES) return EBUSY;
  if (LocksUnsupportedError(code)) {
    *unsupported = true;
    return 0;
  }
  return code;
}

}  // namespace

File::File(int fd, std::string path, bool read_only, bool writable_fd)
    : fd_(fd), path_(std::move(path)), read_only_(read_only), writable_fd_(writable_fd) {}

File::~File() {
  // Closing the description releases its locks, the share token with them.
  if (fd_ >= 0) ::close(fd_);
}

void File::SetError(int code) {
  // "No error" over no error changes nothing.  Against a failure stored by another thread at
  // the same moment this is the order in which that failure came last, which either order
  // of two racing calls allows.
  if (code == 0 && !error_held_.load(std::memory_order_acquire)) return;
  std::string text = code == 0 ? std::string() : ErrorText(code);
  MutexLock guard(error_mutex_);
  last_error_.code = code;
  last_error_.text = std::move(text);
  error_held_.store(code != 0, std::memory_order_release);
}

OsError File::LastError() const {
  MutexLock guard(error_mutex_);
  return last_error_;
}

void File::ReportLockError(int code, OsError* error) {
  SetError(code);
  if (error != nullptr) {
    error->code = code;
    error->text = code == 0 ? std::string() : ErrorText(code);
  }
}

std::unique_ptr<File> File::Open(const std::string& path, OpenAccess access, ShareMode share,
                                 OsError* error, LinkUse links) {
  bool read_only = access == OpenAccess::kReadOnly;
  bool writable_fd = true;
  const int no_link = links == LinkUse::kRefuse ? O_NOFOLLOW : 0;
  int fd = OpenDescriptor(path, O_RDWR | no_link, 0);
  if (fd < 0 && read_only && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable_fd = false;
    fd = OpenDescriptor(path, O_RDONLY | no_link, 0);
  }
  if (fd < 0) {
    ReportOpenFailure(error, errno, path);
    return nullptr;
  }
  if (IsFolder(fd)) {
    ::close(fd);
    Report(error, EISDIR);
    return nullptr;
  }
  return Held(fd, path, share == ShareMode::kExclusive, read_only, writable_fd, error);
}

std::unique_ptr<File> File::Held(int fd, const std::string& path, bool exclusive, bool read_only,
                                 bool writable_fd, OsError* error) {
  bool unsupported = false;
  const int code = TakeShareToken(fd, exclusive, writable_fd, &unsupported);
  if (code != 0) {
    ::close(fd);
    if (code == EBUSY) {
      Report(error, EBUSY, kSharingViolation);
    } else {
      Report(error, code);
    }
    return nullptr;
  }
  Report(error, 0, "");
  auto file = std::unique_ptr<File>(new File(fd, path, read_only, writable_fd));
  if (unsupported) file->MarkLocksUnsupported(ENOLCK);
  return file;
}

std::unique_ptr<File> File::Create(const std::string& path, bool private_mode, OsError* error) {
  mode_t mode = private_mode ? 0600 : 0666;
  // Open (or make) the file without emptying it, take the token exclusively, and only then
  // empty it: a file that another File has open is never touched, and no other File can open
  // it between the check and the truncation.  Never through a link (O_NOFOLLOW: ELOOP).
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_NOFOLLOW, mode);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    // A write-protected file: replace it with a new one when nobody has it open.  (Another
    // process could open it between the look and the removal; such a writer is not protected.)
    int refused = errno;
    int probe = OpenDescriptor(path, O_RDONLY | O_NOFOLLOW, 0);
    if (probe < 0) {
      Report(error, refused);
      return nullptr;
    }
    bool held = false;
    int code = ProbeLock(probe, F_WRLCK, kShareTokenOffset, 1, &held);
    ::close(probe);
    if (code == 0 && held) {
      Report(error, EBUSY, kSharingViolation);
      return nullptr;
    }
    if (::unlink(path.c_str()) != 0) {
      Report(error, refused);
      return nullptr;
    }
    fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  }
  if (fd < 0) {
    ReportOpenFailure(error, errno, path);
    return nullptr;
  }
  auto fail = [&](int code, const char* text) -> std::unique_ptr<File> {
    ::close(fd);
    if (text != nullptr) {
      Report(error, code, text);
    } else {
      Report(error, code);
    }
    return nullptr;
  };
  if (IsFolder(fd)) return fail(EISDIR, nullptr);
  bool unsupported = false;
  int code = TakeShareToken(fd, true, true, &unsupported);
  if (code == EBUSY) return fail(EBUSY, kSharingViolation);
  if (code != 0) return fail(code, nullptr);
  if (::ftruncate(fd, 0) != 0) return fail(errno, nullptr);
  if (private_mode && ::fchmod(fd, 0600) != 0) return fail(errno, nullptr);
  Report(error, 0, "");
  auto file = std::unique_ptr<File>(new File(fd, path, false, true));
  file->size_changed_ = true;
  if (unsupported) file->MarkLocksUnsupported(ENOLCK);
  return file;
}

std::unique_ptr<File> File::CreateNew(const std::string& path, OsError* error) {
  // O_EXCL makes the file or fails: a link in its place is not followed, even a dangling one.
  const int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int code = errno;
    ReportOpenFailure(error, code == EEXIST && IsSymbolicLink(path) ? ELOOP : code, path);
    return nullptr;
  }
  // Another File may open the new name in the moment before the token is taken.
  auto file = Held(fd, path, true, false, true, error);
  if (file != nullptr) file->size_changed_ = true;
  return file;
}

std::unique_ptr<File> File::CreateTemporary(const std::string& prefix, OsError* error) {
  if (prefix.find('/') != std::string::npos) {
    Report(error, EINVAL);
    return nullptr;
  }
  std::string name = TemporaryFolder() + "/" + prefix + "XXXXXX";
  std::vector<char> templ(name.begin(), name.end());
  templ.push_back('\0');
  // mkostemp creates the file with O_EXCL and mode 0600.
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    Report(error, errno);
    return nullptr;
  }
  name.assign(templ.data());
  // Gone from the folder at once: the data lives until the descriptor is closed, even when
  // the process dies.
  if (::unlink(name.c_str()) != 0) {
    int code = errno;
    ::close(fd);
    Report(error, code);
    return nullptr;
  }
  Report(error, 0, "");
  return std::unique_ptr<File>(new File(fd, name, false, true));
}

bool File::ShareConflict(const std::string& path, ShareMode share) {
  int fd = OpenDescriptor(path, O_RDONLY, 0);
  if (fd < 0) return false;
  bool held = false;
  short type = share == ShareMode::kExclusive ? F_WRLCK : F_RDLCK;
  int code = ProbeLock(fd, type, kShareTokenOffset, 1, &held);
  ::close(fd);
  return code == 0 && held;
}

size_t File::ReadAt(uint64_t offset, void* buffer, size_t count) {
  ClearError();
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  if (offset > kMaxOffset) {
    SetError(EINVAL);
  } else {
    while (done < count) {
      ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n == 0) {
        break;  // end of file
      } else if (errno != EINTR) {
        SetError(errno);
        break;
      }
    }
  }
  if (done < count) std::memset(out + done, 0, count - done);
  return done;
}

size_t File::ReadSpansAt(uint64_t offset, const ReadSpan* spans, size_t count) {
  ClearError();
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += spans[i].Count;
  size_t done = 0;
  if (offset > kMaxOffset || total > kMaxOffset - offset) {
    SetError(EINVAL);
  } else {
    // The spans from the first one not yet filled; a partial transfer goes on from the byte
    // where it stopped.
    std::vector<iovec> vectors;
    vectors.reserve(std::min<size_t>(count, IOV_MAX));
    size_t span = 0;
    size_t into = 0;  // bytes of spans[span] already filled
    while (span < count) {
      vectors.clear();
      for (size_t i = span; i < count && vectors.size() < IOV_MAX; ++i) {
        const size_t skip = i == span ? into : 0;
        if (spans[i].Count > skip)
          vectors.push_back({static_cast<char*>(spans[i].Buffer) + skip, spans[i].Count - skip});
      }
      if (vectors.empty()) break;
      const ssize_t n = ::preadv(fd_, vectors.data(), static_cast<int>(vectors.size()),
                                 static_cast<off_t>(offset + done));
      if (n == 0) break;  // end of file
      if (n < 0) {
        if (errno == EINTR) continue;
        SetError(errno);
        break;
      }
      done += static_cast<size_t>(n);
      for (size_t moved = static_cast<size_t>(n); moved > 0 && span < count;) {
        const size_t left = spans[span].Count - into;
        if (moved < left) {
          into += moved;
          moved = 0;
        } else {
          moved -= left;
          ++span;
          into = 0;
        }
      }
    }
  }
  // What could not be read reads as zeros, as ReadAt leaves it.
  for (size_t i = 0, at = 0; i < count; at += spans[i].Count, ++i) {
    if (at + spans[i].Count <= done) continue;
    const size_t from = done > at ? done - at : 0;
    std::memset(static_cast<char*>(spans[i].Buffer) + from, 0, spans[i].Count - from);
  }
  return done;
}

size_t File::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  ClearError();
  if (read_only_) {
    SetError(EBADF);
    return 0;
  }
  if (offset > kMaxOffset) {
    SetError(EINVAL);
    return 0;
  }
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      SetError(ENOSPC);
      break;
    } else if (errno != EINTR) {
      SetError(errno);
      break;
    }
  }
  return done;
}

size_t File::Read(void* buffer, size_t count) {
  size_t done = ReadAt(static_cast<uint64_t>(position_), buffer, count);
  position_ += static_cast<int64_t>(done);
  return done;
}

size_t File::Write(const void* buffer, size_t count) {
  size_t done = WriteAt(static_cast<uint64_t>(position_), buffer, count);
  position_ += static_cast<int64_t>(done);
  return done;
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  ClearError();
  int64_t base;
  switch (origin) {
    case SeekOrigin::kBeginning:
      base = 0;
      break;
    case SeekOrigin::kCurrent:
      base = position_;
      break;
    case SeekOrigin::kEnd:
      base = Size();
      if (base < 0) return -1;
      break;
    default:
      SetError(EINVAL);
      return -1;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    SetError(EINVAL);
    return -1;
  }
  position_ = target;
  return position_;
}

namespace {

// File systems whose mapped pages are the very pages every process's reads and writes of the
// file go through (one page cache on this machine).  Others (network file systems, FUSE)
// may let a mapping lag behind writes that a read already sees.
bool MapsCoherently(int fd) {
  constexpr long kZfsMagic = 0x2FC12FC1;
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case kZfsMagic:
      return true;
    default:
      return false;
  }
}

// The live views, for the SIGBUS handler: a fixed array it can search without a lock or an
// allocation.  A view takes an entry before its first load and gives it back before munmap.
// An entry's range is written under a sequence count (odd while it changes) so that the
// handler never trusts a range half written; its dead flag is the view's.
constexpr int kViewEntries = 64;

struct ViewEntry {
  std::atomic<bool> taken{false};
  std::atomic<uint32_t> sequence{0};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> dead{false};
};
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<uintptr_t>::is_always_lock_free,
              "the SIGBUS handler may only touch lock-free atomics");

ViewEntry g_views[kViewEntries];
struct sigaction g_previous_bus_action;  // written once, before the handler is installed
uintptr_t g_page_size = 0;                // likewise

// Only the entry's owner writes its range.  Sequentially consistent throughout (no fences,
// which ThreadSanitizer cannot follow): a reader that sees the same even count before and
// after its loads saw no store of a change in between.  Rare (a view made or dropped, a
// fault), so the cost does not matter.
void SetRange(ViewEntry& entry, uintptr_t begin, uintptr_t end) {
  const uint32_t sequence = entry.sequence.load();
  entry.sequence.store(sequence + 1);
  entry.begin.store(begin);
  entry.end.store(end);
  entry.sequence.store(sequence + 2);
}

bool ReadRange(const ViewEntry& entry, uintptr_t& begin, uintptr_t& end) {
  const uint32_t before = entry.sequence.load();
  if ((before & 1) != 0) return false;
  begin = entry.begin.load();
  end = entry.end.load();
  return entry.sequence.load() == before;
}

// The entry taken for [begin, end), -1 when all are taken.
int TakeEntry(uintptr_t begin, uintptr_t end) {
  for (int i = 0; i < kViewEntries; ++i) {
    bool expected = false;
    if (!g_views[i].taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
      continue;
    g_views[i].dead.store(false, std::memory_order_relaxed);
    SetRange(g_views[i], begin, end);
    return i;
  }
  return -1;
}

void GiveBackEntry(int index) {
  SetRange(g_views[index], 0, 0);
  g_views[index].taken.store(false, std::memory_order_release);
}

// Hands a fault this handler does not answer to what was there before, as if this handler
// had never been installed: a handler of the program or a sanitizer is called as it asked to
// be; with none the signal's default action ends the process, raised again (delivered once
// this handler returns, or at once when the fault repeats).
void PassOnBusFault(int signal_number, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous_bus_action;
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal_number, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  // The kernel overrides an ignored fault signal too: ignoring is no way on.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  ::raise(signal_number);
}

// A load from a view whose page the file no longer holds (another program cut the file):
// a page of zeros takes the missing page's place, so that the load, run again when this
// returns, reads zeros, and the view is marked dead for its owner to see.  Only lock-free
// atomics and system calls here.  mmap is called as a system call of its own, past the
// sanitizers' wrappers, which may not be safe in a signal handler.
void OnBusFault(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (info != nullptr && info->si_code > 0) {  // from the kernel: a fault, not a kill
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (ViewEntry& entry : g_views) {
      uintptr_t begin = 0;
      uintptr_t end = 0;
      if (!ReadRange(entry, begin, end) || address < begin || address >= end) continue;
      const uintptr_t page = address & ~(g_page_size - 1);
      const long zeros = ::syscall(SYS_mmap, page, g_page_size, PROT_READ,
                                   MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (zeros != static_cast<long>(page)) break;
      entry.dead.store(true, std::memory_order_release);
      errno = saved_errno;
      return;
    }
  }
  errno = saved_errno;
  PassOnBusFault(signal_number, info, context);
}

// Installs OnBusFault, keeping the action before it; false when it did not take (a
// sanitizer may keep SIGBUS to itself): no view is made then.
bool InstallBusHandler() {
  g_page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (::sigaction(SIGBUS, nullptr, &g_previous_bus_action) != 0) return false;
  struct sigaction ours {};
  ours.sa_sigaction = OnBusFault;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  if (::sigaction(SIGBUS, &ours, nullptr) != 0) return false;
  struct sigaction now {};
  return ::sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 &&
         now.sa_sigaction == OnBusFault;
}

}  // namespace

FileView::~FileView() {
  GiveBackEntry(slot_);
  ::munmap(base_, mapped_length_);
}

bool FileView::Dead() const {
  // The handler runs on the thread whose load faulted: keep the loads before this check.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return g_views[slot_].dead.load(std::memory_order_acquire);
}

void FileView::Load(uint64_t offset, void* out, size_t count) const {
  const uint8_t* from = first_ + (offset - offset_);
  auto* to = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) to[i] = __atomic_load_n(from + i, __ATOMIC_ACQUIRE);
}

FileView::FileView(void* base, size_t mapped_length, const uint8_t* first, uint64_t offset,
                   size_t length, int slot)
    : base_(base),
      mapped_length_(mapped_length),
      first_(first),
      offset_(offset),
      length_(length),
      slot_(slot) {
  const size_t pages = (mapped_length + g_page_size - 1) / g_page_size;
  loaded_words_ = (pages + 63) / 64;
  loaded_ = std::make_unique<std::atomic<uint64_t>[]>(loaded_words_);
  for (size_t i = 0; i < loaded_words_; ++i) loaded_[i].store(0, std::memory_order_relaxed);
}

bool FileView::LoadRange(uint64_t offset, size_t count, size_t& first, size_t& last) const {
  if (count == 0 || !Covers(offset, count)) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
  const uintptr_t from = reinterpret_cast<uintptr_t>(first_ + (offset - offset_));
  first = (from - base) / g_page_size;
  // CopyHeld also loads the first byte of the page after the bytes copied.
  last = std::min((from + count - 1 - base) / g_page_size + 1, loaded_words_ * 64 - 1);
  return true;
}

bool FileView::LoadedBefore(uint64_t offset, size_t count) const {
  size_t first = 0;
  size_t last = 0;
  if (!LoadRange(offset, count, first, last)) return false;
  for (size_t page = first; page <= last; ++page)
    if ((loaded_[page / 64].load(std::memory_order_relaxed) & (uint64_t{1} << (page % 64))) == 0)
      return false;
  return true;
}

void FileView::MarkLoaded(uint64_t offset, size_t count) const {
  size_t first = 0;
  size_t last = 0;
  if (!LoadRange(offset, count, first, last)) return;
  for (size_t page = first; page <= last; ++page)
    loaded_[page / 64].fetch_or(uint64_t{1} << (page % 64), std::memory_order_relaxed);
}

bool FileView::CopyHeld(uint64_t offset, void* out, size_t count) const {
  if (count == 0 || !Covers(offset, count)) return false;
  // Views start at a system page boundary of the file, so file offsets and addresses agree
  // on where pages begin.
  const uint64_t probe = ((offset + count - 1) / g_page_size + 1) * g_page_size;
  if (!Covers(probe, 1)) return false;
  std::memcpy(out, first_ + (offset - offset_), count);
  (void)__atomic_load_n(first_ + (probe - offset_), __ATOMIC_ACQUIRE);
  return !Dead();
}

namespace {

// Maps `length` bytes at `offset` of the file open as `fd` (of `size` bytes now) for a view;
// null, with `error` set, where it cannot be had.
std::unique_ptr<FileView> MapView(int fd, int64_t size, uint64_t offset, size_t length, int& error,
                                  std::unique_ptr<FileView> (*make)(void*, size_t, const uint8_t*,
                                                                    uint64_t, size_t, int)) {
  error = 0;
  if (length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) {
    error = EINVAL;
    return nullptr;
  }
  if (!MapsCoherently(fd)) return nullptr;
  static const bool handled = InstallBusHandler();  // once, by the first view
  if (!handled) return nullptr;
  if (size < 0 || offset + length > static_cast<uint64_t>(size)) return nullptr;
  const uint64_t page = g_page_size;  // set when the handler was installed
  const uint64_t start = offset / page * page;
  const size_t mapped_length = static_cast<size_t>(offset - start) + length;
  void* base = ::mmap(nullptr, mapped_length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  if (base == MAP_FAILED) {
    error = errno;
    return nullptr;
  }
  const auto begin = reinterpret_cast<uintptr_t>(base);
  const int slot = TakeEntry(begin, begin + mapped_length);
  if (slot < 0) {
    ::munmap(base, mapped_length);
    return nullptr;
  }
  const uint8_t* first = static_cast<const uint8_t*>(base) + (offset - start);
  return make(base, mapped_length, first, offset, length, slot);
}

// The views kept for the next File on the same file, most recently used last; each maps
// through a read-only description of its own, so that no File's locks live in it.
struct KeptView {
  dev_t device;
  ino_t inode;
  std::string path;  // the name it was made under: another file there lets it go
  std::shared_ptr<const FileView> view;
};
constexpr size_t kKeptViews = 8;  // a few files' headers and pages
std::mutex g_kept_mutex;
// Never destroyed: a view may be let go by a File closed while the process exits.
std::vector<KeptView>& KeptViews() {
  static auto* kept = new std::vector<KeptView>;
  return *kept;
}

// Whether `kept` still maps the file its name leads to, alive.
bool StillKept(const KeptView& kept) {
  struct stat now {};
  return !kept.view->Dead() && ::stat(kept.path.c_str(), &now) == 0 && now.st_dev == kept.device &&
         now.st_ino == kept.inode;
}

}  // namespace

std::unique_ptr<FileView> File::MapForReading(uint64_t offset, size_t length) {
  ClearError();
  int error = 0;
  auto view = MapView(fd_, Size(), offset, length, error, &File::MakeView);
  if (error != 0) SetError(error);
  return view;
}

std::unique_ptr<FileView> File::MakeView(void* base, size_t mapped_length, const uint8_t* first,
                                         uint64_t offset, size_t length, int slot) {
  return std::unique_ptr<FileView>(
      new FileView(base, mapped_length, first, offset, length, slot));
}

std::shared_ptr<const FileView> File::MapKept(uint64_t offset, size_t length) {
  ClearError();
  struct stat mine {};
  if (::fstat(fd_, &mine) != 0) {
    SetError(errno);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_kept_mutex);
  std::vector<KeptView>& kept = KeptViews();
  // Views of files deleted or replaced under their name go, so that no kept mapping holds a
  // deleted file's space for long.  This File's own file needs no look at its name: it is open,
  // its space held whatever name it has.
  std::erase_if(kept, [&](const KeptView& k) {
    if (k.device == mine.st_dev && k.inode == mine.st_ino) return k.view->Dead();
    return !StillKept(k);
  });
  // A file keeps a view for each place asked for (a database its header and its pages); one
  // asked for at the same place with another length replaces the old one.
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->device != mine.st_dev || it->inode != mine.st_ino || it->view->Offset() != offset)
      continue;
    if (it->view->Length() == length) {
      std::rotate(it, it + 1, kept.end());
      return kept.back().view;
    }
    kept.erase(it);  // the file grew or shrank since: mapped again below
    break;
  }
  // A description of its own: the mapping holds its description open as long as it lives,
  // and this File's locks must go when this File closes.
  char own_name[64];
  std::snprintf(own_name, sizeof own_name, "/proc/self/fd/%d", fd_);
  const int own = ::open(own_name, O_RDONLY | O_CLOEXEC);
  if (own < 0) {
    SetError(errno);
    return nullptr;
  }
  struct stat same {};
  std::shared_ptr<const FileView> view;
  int error = 0;
  if (::fstat(own, &same) == 0 && same.st_dev == mine.st_dev && same.st_ino == mine.st_ino)
    view = MapView(own, static_cast<int64_t>(same.st_size), offset, length, error, &File::MakeView);
  ::close(own);  // no lock lives in it; the mapping keeps what it needs
  if (error != 0) SetError(error);
  if (view == nullptr) return nullptr;
  if (kept.size() >= kKeptViews) kept.erase(kept.begin());
  kept.push_back(KeptView{mine.st_dev, mine.st_ino, path_, view});
  return view;
}

void File::LetKeptViewsGo() {
  std::vector<KeptView> going;
  {
    std::lock_guard<std::mutex> guard(g_kept_mutex);
    going.swap(KeptViews());
  }
}

int64_t File::Size() {
  ClearError();
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    SetError(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool File::SetSize(int64_t size) {
  ClearError();
  if (read_only_) {
    SetError(EBADF);
    return false;
  }
  if (size < 0) {
    SetError(EINVAL);
    return false;
  }
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    SetError(errno);
    return false;
  }
  size_changed_ = true;
  return true;
}

bool File::Flush() {
  ClearError();
  if (!writable_fd_) return true;  // nothing of ours to write
  // A changed size is metadata that fdatasync may leave behind; fsync takes it along.
  int rc = size_changed_ ? ::fsync(fd_) : ::fdatasync(fd_);
  if (rc != 0) {
    SetError(errno);
    return false;
  }
  size_changed_ = false;
  return true;
}

bool File::HoldsOverlap(uint64_t offset, uint64_t length) const {
  uint64_t end = offset + length;
  auto it = held_.lower_bound(end);  // first range starting at or after our end
  if (it == held_.begin()) return false;
  --it;  // the last range starting before our end; held ranges never overlap, so it
         // has the largest end of all of them
  return it->second > offset;
}

void File::MarkLocksUnsupported(int code) {
  if (!locks_unsupported_.exchange(true)) WarnLocksUnsupported(path_, code);
}

LockResult File::Lock(uint64_t offset, uint64_t length, OsError* error) {
  if (length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) {
    ReportLockError(EINVAL, error);
    return LockResult::kError;
  }
  int code;
  {
    MutexLock guard(held_mutex_);
    // The same File may not lock a byte twice: OFD locks would merge silently, and the first
    // Unlock would then free the byte for both holders.
    if (HoldsOverlap(offset, length)) {
      code = EAGAIN;
    } else {
      code = LockOp(fd_, F_OFD_SETLK, writable_fd_ ? F_WRLCK : F_RDLCK, offset, length);
      if (code == 0) {
        if (spare_held_count_ > 0) {
          HeldEntry entry = std::move(spare_held_[--spare_held_count_]);
          entry.key() = offset;
          entry.mapped() = offset + length;
          held_.insert(std::move(entry));
        } else {
          held_.emplace(offset, offset + length);
        }
      }
    }
  }
  ReportLockError(code, error);
  if (code == 0) return LockResult::kLocked;
  if (code == EAGAIN || code == EACCES) return LockResult::kViolation;
  if (LocksUnsupportedError(code)) {
    MarkLocksUnsupported(code);
    return LockResult::kUnsupported;
  }
  return LockResult::kError;
}

LockResult File::Unlock(uint64_t offset, uint64_t length, OsError* error) {
  bool held = false;
  int code = 0;
  {
    MutexLock guard(held_mutex_);
    auto it = held_.find(offset);
    held = it != held_.end() && length != 0 && it->second - it->first == length;
    if (held) {
      code = LockOp(fd_, F_OFD_SETLK, F_UNLCK, offset, length);
      if (code == 0) {
        HeldEntry entry = held_.extract(it);
        if (spare_held_count_ < kSpareHeldEntries)
          spare_held_[spare_held_count_++] = std::move(entry);
      }
    }
  }
  if (!held) {
    if (locks_unsupported_) {
      ReportLockError(0, error);
      return LockResult::kUnsupported;
    }
    ReportLockError(ENOLCK, error);
    return LockResult::kNotLocked;
  }
  ReportLockError(code, error);
  return code == 0 ? LockResult::kLocked : LockResult::kError;
}

bool File::IsLocked(uint64_t offset, uint64_t length, OsError* error) {
  if (length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) {
    ReportLockError(EINVAL, error);
    return false;
  }
  {
    MutexLock guard(held_mutex_);
    if (HoldsOverlap(offset, length)) {
      ReportLockError(0, error);
      return true;
    }
  }
  // A write-lock probe conflicts with every lock of another description, read or write.
  bool held = false;
  int code = ProbeLock(fd_, F_WRLCK, offset, length, &held);
  ReportLockError(code, error);
  if (code != 0) {
    if (LocksUnsupportedError(code)) MarkLocksUnsupported(code);
    return false;
  }
  return held;
}

bool File::RangesFreeInOneQuestion(const ByteRange* ranges, size_t count, OsError* error) {
  bool well_formed = count > 0;
  for (size_t i = 0; well_formed && i < count; ++i) {
    const ByteRange& range = ranges[i];
    well_formed = range.Length > 0 && range.Offset <= kMaxOffset &&
                  range.Length <= kMaxOffset - range.Offset &&
                  (i == 0 || ranges[i - 1].Offset + ranges[i - 1].Length <= range.Offset);
  }
  if (!well_formed) {
    ReportLockError(EINVAL, error);
    return false;
  }
  {
    MutexLock guard(held_mutex_);
    for (size_t i = 0; i < count; ++i) {
      if (HoldsOverlap(ranges[i].Offset, ranges[i].Length)) {
        ReportLockError(0, error);
        return false;
      }
    }
  }
  // This File's own locks in the span between the ranges never conflict with its probe.
  const uint64_t first = ranges[0].Offset;
  const uint64_t end = ranges[count - 1].Offset + ranges[count - 1].Length;
  bool held = false;
  const int code = ProbeLock(fd_, F_WRLCK, first, end - first, &held);
  ReportLockError(code, error);
  if (code != 0) {
    if (LocksUnsupportedError(code)) MarkLocksUnsupported(code);
    return false;
  }
  return !held;
}

}  // namespace sdb::platform
