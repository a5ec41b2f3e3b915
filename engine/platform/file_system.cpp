/*
 * Carries the engine's file interface over to POSIX. The file system object opens, creates or
 * adopts a File and wraps it in a handle that passes each call on to it, while work on names goes
 * to the functions of file.h. The base class bodies send whatever a derived file system does not
 * override to the default one. One atomic pointer, shared by the whole process, decides which file
 * system the engine gets, and null there stands for the default.
 */
#include "engine/platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/platform/timing.h"

namespace sdb::platform {

namespace {

// Sole owner of its File, which goes away with the handle. It also overrides the calls that have a
// default body in FileHandle, so that span reads, mappings, the one-question lock test and the
// descriptor come from File and not from the fallbacks.
class PosixFileHandle final : public FileHandle {
 public:
  explicit PosixFileHandle(std::unique_ptr<File> file) : file_(std::move(file)) {}

  const std::string& Path() const override { return file_->Path(); }
  bool ReadOnly() const override { return file_->ReadOnly(); }
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return file_->ReadAt(offset, buffer, count);
  }
  size_t ReadSpansAt(uint64_t offset, const ReadSpan* spans, size_t count) override {
    return file_->ReadSpansAt(offset, spans, count);
  }
  size_t WriteAt(uint64_t offset, const void* buffer, size_t count) override {
    return file_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return file_->Size(); }
  bool SetSize(int64_t size) override { return file_->SetSize(size); }
  bool Flush() override { return file_->Flush(); }
  LockResult Lock(uint64_t offset, uint64_t length) override {
    return file_->Lock(offset, length);
  }
  LockResult Unlock(uint64_t offset, uint64_t length) override {
    return file_->Unlock(offset, length);
  }
  bool IsLocked(uint64_t offset, uint64_t length) override {
    return file_->IsLocked(offset, length);
  }
  bool RangesFreeInOneQuestion(const ByteRange* ranges, size_t count) override {
    return file_->RangesFreeInOneQuestion(ranges, count);
  }
  bool LocksUnsupported() const override { return file_->LocksUnsupported(); }
  OsError LastError() const override { return file_->LastError(); }
  int Descriptor() const override { return file_->Descriptor(); }
  std::unique_ptr<FileView> MapForReading(uint64_t offset, size_t length) override {
    return file_->MapForReading(offset, length);
  }
  std::shared_ptr<const FileView> MapKept(uint64_t offset, size_t length) override {
    return file_->MapKept(offset, length);
  }

 private:
  std::unique_ptr<File> file_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenAccess access, ShareMode share,
                                   OsError* error, LinkUse links) override {
    auto file = File::Open(path, access, share, error, links);
    // A null File must not be wrapped: the handle's methods use file_ without testing it. The same
    // test stands in Create, CreateTemporary and AdoptFile.
    if (!file) return nullptr;
    return std::make_unique<PosixFileHandle>(std::move(file));
  }
  std::unique_ptr<FileHandle> Create(const std::string& path, OsError* error) override {
    auto file = File::CreateNew(path, error);
    if (!file) return nullptr;
    return std::make_unique<PosixFileHandle>(std::move(file));
  }
  bool Exists(const std::string& path) override { return FileExists(path); }
  bool WritePermitted(const std::string& path) override {
    // access() judges by the real user and group ids of the process, not the effective ones. The
    // answer holds for the moment of the call only, so a later open can still fail.
    return ::access(path.c_str(), W_OK) == 0;
  }
  bool ShareConflict(const std::string& path, ShareMode share) override {
    return File::ShareConflict(path, share);
  }
  std::unique_ptr<FileHandle> CreateTemporary(const std::string& prefix,
                                              OsError* error) override {
    auto file = File::CreateTemporary(prefix, error);
    if (!file) return nullptr;
    return std::make_unique<PosixFileHandle>(std::move(file));
  }
  bool IsLink(const std::string& path) override { return IsSymbolicLink(path); }
  bool Delete(const std::string& path) override { return DeleteFile(path); }
  bool Replace(const std::string& from, const std::string& to) override {
    return ReplaceFile(from, to);
  }
  bool Link(const std::string& existing, const std::string& new_name) override {
    return LinkFile(existing, new_name);
  }
  // The qualifier is needed: a bare SyncFolderOf would find this member first and call itself
  // without end. Sleep below needs it for the same reason.
  bool SyncFolderOf(const std::string& path) override { return platform::SyncFolderOf(path); }
  bool TakePermissionsOf(const std::string& model, FileHandle& target) override {
    struct stat model_stat {};
    const int fd = target.Descriptor();
    // Both files are asked before anything is changed, so a false from here or from the fstat
    // below leaves the target as it was.
    if (fd < 0 || ::stat(model.c_str(), &model_stat) != 0) return false;
    struct stat own {};
    if (::fstat(fd, &own) != 0) return false;
    // The group first: a change of group may clear set-id bits, and the bits come after.
    bool done = true;
    // An owner of -1 tells fchown to leave the owner alone. A refused group change only marks the
    // result false; the mode bits are still set afterwards.
    if (own.st_gid != model_stat.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), model_stat.st_gid) != 0)
      done = false;
    // Read and write bits only: a journal is never run.
    const mode_t bits = model_stat.st_mode & 0666;
    // The target's full mode, with execute, set-id and sticky bits, is compared, so a stray one of
    // these also leads to the fchmod. For a model of 0755 the bits are 0644: a target at 0644 is
    // left alone, one at 0600 or 0755 is changed.
    if ((own.st_mode & 07777) != bits && ::fchmod(fd, bits) != 0) done = false;
    return done;
  }
  void Sleep(uint32_t milliseconds) override { platform::Sleep(milliseconds); }
};

// Borrowed, never deleted here; whoever installs an object keeps it alive while it is in use.
std::atomic<FileSystem*> engine_file_system{nullptr};

}  // namespace

// Keeps the bytes consecutive by reading each span at offset plus what is done so far. With three
// spans of 4 bytes and 6 bytes left in the file, the reads give 4 and 2, the loop stops, the third
// span is zeroed and 6 is returned.
size_t FileHandle::ReadSpansAt(uint64_t offset, const ReadSpan* spans, size_t count) {
  size_t done = 0;
  size_t i = 0;
  for (; i < count; ++i) {
    const size_t read = ReadAt(offset + done, spans[i].Buffer, spans[i].Count);
    done += read;
    if (read < spans[i].Count) break;  // ReadAt zeroed the rest of this span
  }
  // The extra step skips the short span, whose tail is already zeroed. When no read was short, i
  // is already count and the loop does nothing.
  for (++i; i < count; ++i) std::memset(spans[i].Buffer, 0, spans[i].Count);
  return done;
}

// PosixFileSystem has to override each call that is forwarded like this one: DefaultFileSystem()
// is itself such an object, and a missing override would recurse without end.
std::unique_ptr<FileHandle> FileSystem::CreateTemporary(const std::string& prefix,
                                                        OsError* error) {
  return DefaultFileSystem().CreateTemporary(prefix, error);
}
bool FileSystem::IsLink(const std::string& path) { return DefaultFileSystem().IsLink(path); }
bool FileSystem::Delete(const std::string& path) { return DefaultFileSystem().Delete(path); }
bool FileSystem::Replace(const std::string& from, const std::string& to) {
  return DefaultFileSystem().Replace(from, to);
}
bool FileSystem::Link(const std::string& existing, const std::string& new_name) {
  return DefaultFileSystem().Link(existing, new_name);
}
bool FileSystem::SyncFolderOf(const std::string& path) {
  return DefaultFileSystem().SyncFolderOf(path);
}
bool FileSystem::TakePermissionsOf(const std::string& model, FileHandle& target) {
  return DefaultFileSystem().TakePermissionsOf(model, target);
}
void FileSystem::Sleep(uint32_t milliseconds) { DefaultFileSystem().Sleep(milliseconds); }

FileSystem& DefaultFileSystem() {
  static PosixFileSystem system;
  return system;
}

FileSystem& EngineFileSystem() {
  // Acquire pairs with the exchange in SetEngineFileSystem, so a thread that sees a new pointer
  // also sees the object behind it fully built.
  FileSystem* installed = engine_file_system.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : DefaultFileSystem();
}

FileSystem* SetEngineFileSystem(FileSystem* file_system) {
  FileSystem* previous = engine_file_system.exchange(file_system, std::memory_order_acq_rel);
  // Answers the default's address instead of null, so the result can be used directly or handed
  // back later to restore the former state.
  return previous != nullptr ? previous : &DefaultFileSystem();
}

std::unique_ptr<FileHandle> AdoptFile(std::unique_ptr<File> file) {
  if (!file) return nullptr;
  return std::make_unique<PosixFileHandle>(std::move(file));
}

// The prefixes keep the two kinds of answer from ever comparing equal, so a name's identity
// changes once its file is created or removed. The colon between the numbers keeps device 1, inode
// 23 apart from device 12, inode 3.
std::string FileIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return "inode:" + std::to_string(static_cast<uint64_t>(info.st_dev)) + ":" +
           std::to_string(static_cast<uint64_t>(info.st_ino));
  // The error_code overloads report a failure here instead of throwing. Each step falls back to
  // the best name so far: the path as given, then the absolute path tidied as text only, without
  // following links.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return "path:" + path;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return "path:" + (error ? absolute.lexically_normal() : canonical).string();
}

}  // namespace sdb::platform
