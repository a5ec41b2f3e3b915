#include "engine/platform/file_system.h"

#include <unistd.h>

namespace sdb::platform {

namespace {

class PosixFileHandle final : public FileHandle {
 public:
  explicit PosixFileHandle(std::unique_ptr<File> file) : file_(std::move(file)) {}

  const std::string& Path() const override { return file_->Path(); }
  bool ReadOnly() const override { return file_->ReadOnly(); }
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return file_->ReadAt(offset, buffer, count);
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
  bool LocksUnsupported() const override { return file_->LocksUnsupported(); }
  OsError LastError() const override { return file_->LastError(); }

 private:
  std::unique_ptr<File> file_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenAccess access, ShareMode share,
                                   OsError* error) override {
    auto file = File::Open(path, access, share, error);
    if (!file) return nullptr;
    return std::make_unique<PosixFileHandle>(std::move(file));
  }
  std::unique_ptr<FileHandle> Create(const std::string& path, OsError* error) override {
    auto file = File::Create(path, false, error);
    if (!file) return nullptr;
    return std::make_unique<PosixFileHandle>(std::move(file));
  }
  bool Exists(const std::string& path) override { return FileExists(path); }
  bool WritePermitted(const std::string& path) override {
    return ::access(path.c_str(), W_OK) == 0;
  }
  bool ShareConflict(const std::string& path, ShareMode share) override {
    return File::ShareConflict(path, share);
  }
};

}  // namespace

FileSystem& DefaultFileSystem() {
  static PosixFileSystem system;
  return system;
}

}  // namespace sdb::platform
