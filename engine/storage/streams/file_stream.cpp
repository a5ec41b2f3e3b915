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
  if (mode == fmCreate) {
    handle_ = platform::File::Create(file_name, /*private_mode=*/delete_on_close, &error);
    // Delete-on-close: the file leaves its folder at once and lives on through the handle
    // alone.  A file that cannot be removed would outlive the stream: treat it as a failure.
    if (handle_ != nullptr && delete_on_close && !platform::DeleteFile(file_name)) handle_.reset();
    if (handle_ == nullptr)
      SdbRaiseFmt(Err::kCreateFile, "Cannot create file. FileName = %s", {file_name});
  } else {
    const auto access = AccessOf(mode) == fmOpenRead ? platform::OpenAccess::kReadOnly
                                                     : platform::OpenAccess::kReadWrite;
    const auto share = SharingOf(mode) == fmShareExclusive ? platform::ShareMode::kExclusive
                                                           : platform::ShareMode::kShared;
    handle_ = platform::File::Open(file_name, access, share, &error);
    if (handle_ != nullptr && delete_on_close && !platform::DeleteFile(file_name)) handle_.reset();
    if (handle_ == nullptr)
      SdbRaiseFmt(Err::kOpenFile, "Cannot open file. FileName = %s, Mode = %d",
                  {file_name, static_cast<int>(mode)});
  }
}

TSDBFileStream::TSDBFileStream(std::unique_ptr<platform::File> handle, const std::string& file_name)
    : handle_(std::move(handle)), file_name_(file_name), mode_(fmCreate), delete_on_close_(true) {}

TSDBFileStream::~TSDBFileStream() = default;

std::unique_ptr<TSDBFileStream> TSDBFileStream::CreateTemporary() {
  platform::OsError error;
  auto file = platform::File::CreateTemporary(kTemporaryPrefix, &error);
  if (file == nullptr)
    SdbRaiseFmt(Err::kCreateFile, "Cannot create file. FileName = %s",
                {platform::TemporaryFolder() + "/" + kTemporaryPrefix + "XXXXXX"});
  const std::string name = file->Path();
  return std::unique_ptr<TSDBFileStream>(new TSDBFileStream(std::move(file), name));
}

int64_t TSDBFileStream::GetSize() { return handle_->Size(); }

void TSDBFileStream::SetSize(int64_t new_size) {
  const int64_t position = handle_->Position();
  if (!handle_->SetSize(new_size)) {
    const platform::OsError& error = handle_->LastError();
    throw EOSError(error.code, error.text);
  }
  handle_->Seek(std::min(position, new_size), platform::SeekOrigin::kBeginning);
}

int32_t TSDBFileStream::Read(void* buffer, int32_t count) {
  if (count < 1) return 0;
  return static_cast<int32_t>(handle_->Read(buffer, static_cast<size_t>(count)));
}

int32_t TSDBFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  return static_cast<int32_t>(handle_->Write(buffer, static_cast<size_t>(count)));
}

int64_t TSDBFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The two numberings agree; a value that is none of the three stays one for the file.
  return handle_->Seek(offset, static_cast<platform::SeekOrigin>(static_cast<int>(origin)));
}

std::string GetTemporaryFileName() {
  std::string pattern = platform::TemporaryFolder() + "/" + kTemporaryPrefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates the file exclusively (O_EXCL) with mode 0600: the name is ours until
  // the caller creates its stream on it.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return pattern;
  close(fd);
  return std::string(name.data());
}

}  // namespace sdb
