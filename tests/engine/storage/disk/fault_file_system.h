// FaultFileSystem: a platform::FileSystem for tests that counts the writes, syncs and size
// changes made through it and, at the k-th, fails it (ENOSPC, EIO, ...) or "crashes":
//  - process death: what was written so far stays on disk, nothing after;
//  - power cut: everything written since the last sync is undone, all of it or a random
//    subset (each pending write or size change kept or lost on its own, the kept ones applied
//    in their order over the state of the last sync).
// A crash closes every handle it made (their locks go) and throws SimulatedCrash, which is
// not an engine error; afterwards every call of those handles fails with EIO.
//
// Syncs are counted but, while armed for a power cut, not passed to the device: the
// simulation decides what a sync made durable, and thousands of runs need no real fsync.
//
// Byte-range lock calls can be watched and failed one by one (SetLockFault).  Installed as the
// engine's file system (platform::TScopedEngineFileSystem) it also fails temporary files
// (SetTemporaryFault) and the rename that puts a compacted copy in place (SetReplaceFault), and
// records the engine's waits instead of sleeping them (RecordSleeps).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/file.h"
#include "engine/platform/file_system.h"

namespace sdb::testing {

struct SimulatedCrash {
  int64_t at = 0;  // the operation that did not happen
};

enum class FaultKind { kCount, kFail, kProcessDeath, kPowerCut };

struct FaultPlan {
  FaultKind kind = FaultKind::kCount;
  int64_t at = 0;         // 1-based number of the operation hit
  int error = ENOSPC;     // kFail: the errno of the failed operation
  bool undo_all = true;   // kPowerCut: undo every pending change, else a random subset
  uint32_t seed = 0;      // kPowerCut with a subset
};

class FaultFileSystem : public platform::FileSystem {
 public:
  enum class OpKind : char { kWrite = 'W', kSync = 'S', kSize = 'T' };
  struct Op {
    OpKind kind;
    uint64_t offset = 0;  // write: where; size change: the new size
    std::vector<uint8_t> bytes;
    std::string path;  // the file's name
  };

  // Counting (and the power-cut bookkeeping of `path`'s file) starts now.  REQUIRES for a
  // power cut: the file's present content is its durable state (the test synced it).
  void Arm(const FaultPlan& plan, const std::string& path = "") {
    plan_ = plan;
    count_ = 0;
    ops_.clear();
    pending_.clear();
    durable_.clear();
    path_ = path;
    armed_ = true;
    if (!path.empty()) durable_ = ReadWhole(path);
  }
  void Disarm() { armed_ = false; }
  int64_t Count() const { return count_; }
  bool Crashed() const { return crashed_; }
  // Every counted operation since Arm, in order.
  const std::vector<Op>& Ops() const { return ops_; }
  // Handles made from now on say their file system has no byte-range locks.
  void SetLocksUnsupported(bool value) { locks_unsupported_ = value; }
  // Every Lock and Unlock call is shown to `fault` first (`unlock` tells which, `offset` where)
  // and fails when it answers true: a lock as held by another handle (kViolation), an unlock
  // with kError.  An empty function ends it.  It may count the calls and answer false.
  using LockFault = std::function<bool(bool unlock, uint64_t offset)>;
  void SetLockFault(LockFault fault) { lock_fault_ = std::move(fault); }
  // Every IsLocked call (a question, whether the handle's own map or the system answers it) is
  // shown to `watch` first.  An empty function ends it.
  using ProbeWatch = std::function<void(uint64_t offset, uint64_t length)>;
  void SetProbeWatch(ProbeWatch watch) { probe_watch_ = std::move(watch); }

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenAccess access,
                                             platform::ShareMode share, platform::OsError* error,
                                             platform::LinkUse links) override {
    auto inner = platform::DefaultFileSystem().Open(path, access, share, error, links);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(this, std::move(inner));
  }
  std::unique_ptr<platform::FileHandle> Create(const std::string& path,
                                               platform::OsError* error) override {
    auto inner = platform::DefaultFileSystem().Create(path, error);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(this, std::move(inner));
  }
  bool Exists(const std::string& path) override {
    return platform::DefaultFileSystem().Exists(path);
  }
  bool WritePermitted(const std::string& path) override {
    return platform::DefaultFileSystem().WritePermitted(path);
  }
  bool ShareConflict(const std::string& path, platform::ShareMode share) override {
    return platform::DefaultFileSystem().ShareConflict(path, share);
  }

  // Temporary files: with `error` set, making one fails with it (`at_creation`), or every
  // write to one made from now on does; 0 ends it.  Their writes are never counted.
  void SetTemporaryFault(int error, bool at_creation) {
    temporary_fault_ = error;
    temporary_fault_at_creation_ = at_creation;
  }
  std::unique_ptr<platform::FileHandle> CreateTemporary(const std::string& prefix,
                                                        platform::OsError* error) override {
    if (temporary_fault_ != 0 && temporary_fault_at_creation_) {
      if (error != nullptr) *error = {temporary_fault_, std::strerror(temporary_fault_)};
      return nullptr;
    }
    auto inner = platform::DefaultFileSystem().CreateTemporary(prefix, error);
    if (!inner) return nullptr;
    auto handle = std::make_unique<Handle>(this, std::move(inner));
    handle->FailWrites(temporary_fault_);
    return handle;
  }
  // While set, Replace fails (EIO) and changes nothing.
  void SetReplaceFault(bool on) { replace_fault_ = on; }
  bool Replace(const std::string& from, const std::string& to) override {
    return !replace_fault_ && platform::DefaultFileSystem().Replace(from, to);
  }
  // While on, every Sleep is recorded (Sleeps) and returns at once.
  void RecordSleeps(bool on) {
    std::lock_guard<std::mutex> lock(sleeps_mutex_);
    record_sleeps_ = on;
    sleeps_.clear();
  }
  // Called with the number of sleeps recorded so far, after each recorded sleep (null: none).
  void SetSleepHook(std::function<void(size_t recorded)> hook) { sleep_hook_ = std::move(hook); }
  std::vector<uint32_t> Sleeps() const {
    std::lock_guard<std::mutex> lock(sleeps_mutex_);
    return sleeps_;
  }
  void Sleep(uint32_t milliseconds) override {
    size_t recorded = 0;
    {
      std::lock_guard<std::mutex> lock(sleeps_mutex_);
      if (record_sleeps_) {
        sleeps_.push_back(milliseconds);
        recorded = sleeps_.size();
      }
    }
    if (recorded == 0) {
      platform::DefaultFileSystem().Sleep(milliseconds);
    } else if (sleep_hook_) {
      sleep_hook_(recorded);
    }
  }

  static std::vector<uint8_t> ReadWhole(const std::string& path) {
    auto file = platform::File::Open(path, platform::OpenAccess::kReadOnly,
                                     platform::ShareMode::kShared, nullptr);
    std::vector<uint8_t> bytes;
    if (!file) return bytes;
    bytes.resize(static_cast<size_t>(file->Size()));
    file->ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }

 private:
  class Handle : public platform::FileHandle {
   public:
    Handle(FaultFileSystem* owner, std::unique_ptr<platform::FileHandle> inner)
        : owner_(owner), inner_(std::move(inner)), path_(inner_->Path()) {
      owner_->handles_.push_back(this);
    }
    ~Handle() override {
      auto& all = owner_->handles_;
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == this) {
          all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    }

    const std::string& Path() const override { return path_; }
    bool ReadOnly() const override { return inner_ ? inner_->ReadOnly() : true; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
      if (!inner_) return Dead(buffer, count);
      const size_t done = inner_->ReadAt(offset, buffer, count);
      error_ = inner_->LastError();
      return done;
    }
    size_t WriteAt(uint64_t offset, const void* buffer, size_t count) override {
      if (!inner_) return Dead(nullptr, 0);
      if (fail_writes_ != 0) {
        Fail(fail_writes_);
        return 0;
      }
      Op op{OpKind::kWrite, offset, {}, {}};
      const auto* in = static_cast<const uint8_t*>(buffer);
      op.bytes.assign(in, in + count);
      if (!owner_->Step(this, op)) return 0;
      const size_t done = inner_->WriteAt(offset, buffer, count);
      error_ = inner_->LastError();
      return done;
    }
    int64_t Size() override {
      if (!inner_) return Dead(nullptr, 0), -1;
      const int64_t size = inner_->Size();
      error_ = inner_->LastError();
      return size;
    }
    bool SetSize(int64_t size) override {
      if (!inner_) return Dead(nullptr, 0) != 0;
      if (!owner_->Step(this, Op{OpKind::kSize, static_cast<uint64_t>(size), {}, {}})) return false;
      const bool ok = inner_->SetSize(size);
      error_ = inner_->LastError();
      return ok;
    }
    bool Flush() override {
      if (!inner_) return Dead(nullptr, 0) != 0;
      if (!owner_->Step(this, Op{OpKind::kSync, 0, {}, {}})) return false;
      if (owner_->armed_ && owner_->plan_.kind == FaultKind::kPowerCut) return true;
      const bool ok = inner_->Flush();
      error_ = inner_->LastError();
      return ok;
    }
    platform::LockResult Lock(uint64_t offset, uint64_t length) override {
      if (!inner_) return Dead(nullptr, 0), platform::LockResult::kError;
      if (owner_->lock_fault_ && owner_->lock_fault_(false, offset))
        return platform::LockResult::kViolation;
      return inner_->Lock(offset, length);
    }
    platform::LockResult Unlock(uint64_t offset, uint64_t length) override {
      if (!inner_) return Dead(nullptr, 0), platform::LockResult::kError;
      if (owner_->lock_fault_ && owner_->lock_fault_(true, offset))
        return platform::LockResult::kError;
      return inner_->Unlock(offset, length);
    }
    bool IsLocked(uint64_t offset, uint64_t length) override {
      if (owner_->probe_watch_) owner_->probe_watch_(offset, length);
      return inner_ ? inner_->IsLocked(offset, length) : false;
    }
    // One question over the ranges' span: the watch sees the span.
    bool RangesFreeInOneQuestion(const platform::ByteRange* ranges, size_t count) override {
      if (!inner_ || count == 0) return false;
      if (owner_->probe_watch_)
        owner_->probe_watch_(ranges[0].Offset,
                             ranges[count - 1].Offset + ranges[count - 1].Length - ranges[0].Offset);
      return inner_->RangesFreeInOneQuestion(ranges, count);
    }
    bool LocksUnsupported() const override {
      return owner_->locks_unsupported_ || (inner_ && inner_->LocksUnsupported());
    }
    platform::OsError LastError() const override { return error_; }

    void Fail(int code) { error_ = {code, std::strerror(code)}; }
    // Every write fails with `code` (0: none does), uncounted.
    void FailWrites(int code) { fail_writes_ = code; }
    platform::FileHandle* Inner() { return inner_.get(); }
    // The process is gone: the descriptor closes and its locks with it.
    void Kill() { inner_.reset(); }

   private:
    size_t Dead(void* buffer, size_t count) {
      if (buffer != nullptr) std::memset(buffer, 0, count);
      Fail(EIO);
      return 0;
    }

    FaultFileSystem* owner_;
    std::unique_ptr<platform::FileHandle> inner_;
    std::string path_;
    platform::OsError error_;
    int fail_writes_ = 0;
  };

  // Counts one operation; false when it must fail (the handle's error is set).  Throws
  // SimulatedCrash at a crash.
  bool Step(Handle* handle, const Op& op) {
    if (!armed_) return true;
    ++count_;
    ops_.push_back(op);
    ops_.back().path = handle->Path();
    if (plan_.kind != FaultKind::kCount && count_ == plan_.at) {
      switch (plan_.kind) {
        case FaultKind::kFail:
          handle->Fail(plan_.error);
          return false;
        case FaultKind::kPowerCut:
          CutPower(handle);
          [[fallthrough]];
        case FaultKind::kProcessDeath:
          crashed_ = true;
          armed_ = false;
          for (Handle* h : handles_) h->Kill();
          throw SimulatedCrash{count_};
        case FaultKind::kCount:
          break;
      }
    }
    if (plan_.kind == FaultKind::kPowerCut && handle->Path() == path_) {
      if (op.kind == OpKind::kSync) {
        // Everything so far is durable now.
        durable_ = Replay(durable_, pending_, nullptr);
        pending_.clear();
      } else {
        pending_.push_back(op);
      }
    }
    return true;
  }

  static std::vector<uint8_t> Replay(std::vector<uint8_t> image, const std::vector<Op>& ops,
                                     std::mt19937* keep) {
    for (const Op& op : ops) {
      if (keep != nullptr && (*keep)() % 2 == 0) continue;
      if (op.kind == OpKind::kSize) {
        image.resize(op.offset, 0);
      } else if (op.kind == OpKind::kWrite) {
        if (image.size() < op.offset + op.bytes.size()) image.resize(op.offset + op.bytes.size(), 0);
        std::memcpy(image.data() + op.offset, op.bytes.data(), op.bytes.size());
      }
    }
    return image;
  }

  // Puts the file of `path_` in the state a power cut now would leave.
  void CutPower(Handle* handle) {
    std::vector<uint8_t> image = durable_;
    if (!plan_.undo_all) {
      std::mt19937 keep(plan_.seed);
      image = Replay(durable_, pending_, &keep);
    }
    platform::FileHandle* file = nullptr;
    for (Handle* h : handles_)
      if (h->Path() == path_ && h->Inner() != nullptr && !h->ReadOnly()) file = h->Inner();
    if (file == nullptr) file = handle->Inner();
    file->SetSize(static_cast<int64_t>(image.size()));
    file->WriteAt(0, image.data(), image.size());
  }

  FaultPlan plan_;
  bool armed_ = false;
  bool crashed_ = false;
  bool locks_unsupported_ = false;
  LockFault lock_fault_;
  ProbeWatch probe_watch_;
  int64_t count_ = 0;
  std::vector<Op> ops_;
  std::string path_;
  std::vector<uint8_t> durable_;
  std::vector<Op> pending_;
  std::vector<Handle*> handles_;
  int temporary_fault_ = 0;
  bool temporary_fault_at_creation_ = false;
  bool replace_fault_ = false;
  mutable std::mutex sleeps_mutex_;
  bool record_sleeps_ = false;
  std::vector<uint32_t> sleeps_;
  std::function<void(size_t)> sleep_hook_;
};

}  // namespace sdb::testing
