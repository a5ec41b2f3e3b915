#include "engine/storage/streams/temporary_stream.h"

#include <utility>

namespace sdb {

TSDBTemporaryStream::TSDBTemporaryStream(bool in_memory_only)
    : memory_stream_(std::make_unique<TSDBMemoryStream>()), in_memory_only_(in_memory_only) {}

TSDBTemporaryStream::~TSDBTemporaryStream() = default;

TSDBStream& TSDBTemporaryStream::Inner() const {
  if (in_memory_) return *memory_stream_;
  return *file_stream_;
}

int64_t TSDBTemporaryStream::GetSize() { return Inner().GetSize(); }

void TSDBTemporaryStream::SetSize(int64_t new_size) { Inner().SetSize(new_size); }

int32_t TSDBTemporaryStream::Read(void* buffer, int32_t count) {
  return Inner().Read(buffer, count);
}

int64_t TSDBTemporaryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return Inner().Seek(offset, origin);
}

int32_t TSDBTemporaryStream::Write(const void* buffer, int32_t count) {
  if (in_memory_ && !in_memory_only_ &&
      memory_stream_->GetSize() + static_cast<int64_t>(count) > memory_limit_)
    MoveToFile();
  return Inner().Write(buffer, count);
}

void TSDBTemporaryStream::MoveToFile() {
  // A private file that has left its folder already: nothing of it can outlive the stream.
  std::unique_ptr<TSDBFileStream> file = TSDBFileStream::CreateTemporary();
  // Until the content is in the file, the stream stays in memory unchanged.
  file->LoadFromStream(*memory_stream_);
  file->SetPosition(memory_stream_->Position());
  file_name_ = file->FileName();
  file_stream_ = std::move(file);
  memory_stream_.reset();
  in_memory_ = false;
}

}  // namespace sdb
