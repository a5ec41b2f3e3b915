/*
 * Keeps a read/write offset of its own over one platform file handle, so each transfer names its
 * place in the file instead of relying on a system file pointer. Both ways of building a stream,
 * by name or through CreateTemporary, end with a non-null handle or an exception, so the other
 * methods use the handle unchecked. Read, Write, Seek and SetSize share that one offset.
 */
#include "engine/storage/streams/file_stream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// Every temporary file of the engine begins with this.
constexpr const char* kTemporaryPrefix = "DAV";

}  // namespace

TSDBFileStream::TSDBFileStream(const std::string& file_name, bool delete_on_close,
                               TSDBFileMode mode)
    : file_name_(file_name), mode_(mode), delete_on_close_(delete_on_close) {
  platform::OsError error;
  platform::FileSystem& files = platform::EngineFileSystem();
  if (mode == fmCreate) {
    handle_ = platform::AdoptFile(
        platform::File::Create(file_name, /*private_mode=*/delete_on_close, &error));
    // Delete-on-close: the file leaves its folder at once and lives on through the handle
    // alone.  A file that cannot be removed would outlive the stream: treat it as a failure.
    if (handle_ != nullptr && delete_on_close && !files.Delete(file_name)) handle_.reset();
    // Also reached when the file was made but could not be deleted, because the reset above
    // emptied the handle.
    if (handle_ == nullptr)
      SdbRaiseFmt(Err::kCreateFile, "Cannot create file. FileName = %s", {file_name});
  } else {
    // Any access part other than fmOpenRead opens for both reading and writing. For example
    // fmOpenWrite | fmShareExclusive is 0x0011: access 0x01 gives kReadWrite and sharing 0x10
    // gives kExclusive, while fmShareDenyWrite (0x20) falls to kShared.
    const auto access = AccessOf(mode) == fmOpenRead ? platform::OpenAccess::kReadOnly
                                                     : platform::OpenAccess::kReadWrite;
    const auto share = SharingOf(mode) == fmShareExclusive ? platform::ShareMode::kExclusive
                                                           : platform::ShareMode::kShared;
    handle_ = files.Open(file_name, access, share, &error, platform::LinkUse::kFollow);
    if (handle_ != nullptr && delete_on_close && !files.Delete(file_name)) handle_.reset();
    if (handle_ == nullptr)
      SdbRaiseFmt(Err::kOpenFile, "Cannot open file. FileName = %s, Mode = %d",
                  {file_name, static_cast<int>(mode)});
  }
}

TSDBFileStream::TSDBFileStream(std::unique_ptr<platform::FileHandle> handle,
                               const std::string& file_name)
    : handle_(std::move(handle)), file_name_(file_name), mode_(fmCreate), delete_on_close_(true) {}

TSDBFileStream::~TSDBFileStream() = default;

std::unique_ptr<TSDBFileStream> TSDBFileStream::CreateTemporary() {
  platform::OsError error;
  auto file = platform::EngineFileSystem().CreateTemporary(kTemporaryPrefix, &error);
  if (file == nullptr)
    SdbRaiseFmt(Err::kCreateFile, "Cannot create file. FileName = %s",
                {platform::TemporaryFolder() + "/" + kTemporaryPrefix + "XXXXXX"});
  // Taken before the move below, since a call's arguments have no fixed order and `file` could
  // already be empty when its path was asked for.
  const std::string name = file->Path();
  return std::unique_ptr<TSDBFileStream>(new TSDBFileStream(std::move(file), name));
}

int64_t TSDBFileStream::GetSize() { return handle_->Size(); }

void TSDBFileStream::SetSize(int64_t new_size) {
  if (!handle_->SetSize(new_size)) {
    const platform::OsError error = handle_->LastError();
    throw EOSError(error.code, error.text);
  }
  // Runs only after the size was set, so a failure leaves the position alone. Shrinking to 40
  // moves position 100 to 40 but keeps position 10.
  position_ = std::min(position_, new_size);
}

int32_t TSDBFileStream::Read(void* buffer, int32_t count) {
  // Keeps negative values from turning into huge unsigned ones in the casts below.
  if (count < 1 || position_ < 0) return 0;
  const size_t moved =
      handle_->ReadAt(static_cast<uint64_t>(position_), buffer, static_cast<size_t>(count));
  // Advances by what was really moved, so after a short read the next call goes on at the first
  // missing byte.
  position_ += static_cast<int64_t>(moved);
  return static_cast<int32_t>(moved);
}

int32_t TSDBFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1 || position_ < 0) return 0;
  const size_t moved =
      handle_->WriteAt(static_cast<uint64_t>(position_), buffer, static_cast<size_t>(count));
  position_ += static_cast<int64_t>(moved);
  return static_cast<int32_t>(moved);
}

int64_t TSDBFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      break;
    case TSeekOrigin::soCurrent:
      base = position_;
      break;
    case TSeekOrigin::soEnd:
      base = handle_->Size();
      // An unknown size gives no end to count from.
      if (base < 0) return -1;
      break;
    default:
      return -1;
  }
  int64_t target = 0;
  // A sum beyond 64 bits is refused like a negative one, before position_ changes: from position
  // 10, an offset of -11 returns -1 and stays at 10. A target past the end is accepted.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = target;
  return position_;
}

std::string GetTemporaryFileName() {
  std::string pattern = platform::TemporaryFolder() + "/" + kTemporaryPrefix + "XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy;
  // `pattern` stays unchanged for the failure return.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates the file exclusively (O_EXCL) with mode 0600: the name is ours until
  // the caller creates its stream on it.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return pattern;
  // Only the descriptor is released; the empty file stays and holds the name.
  close(fd);
  return std::string(name.data());
}

}  // namespace sdb
