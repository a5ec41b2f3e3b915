// TSDBTemporaryStream: working data that stays in memory while small and moves itself into a
// private temporary file once it grows past MemoryLimit (1 MB).
//
// The first write that would make the memory content exceed MemoryLimit moves the stream: a
// private delete-on-close file is created in the system's temporary folder with a "DAV" name
// (TSDBFileStream::CreateTemporary: mode 0600, gone from the folder at once), the content is
// copied into it, the position carried over, and the memory freed.  The move happens at
// most once; the stream never returns to memory.  With InMemoryOnly it never moves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/streams/file_stream.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

class TSDBTemporaryStream : public TSDBStream {
 public:
  static constexpr int32_t kDefaultMemoryLimit = 1048576;

  explicit TSDBTemporaryStream(bool in_memory_only = false);
  // Frees the memory or closes (and so deletes) the file.
  ~TSDBTemporaryStream() override;

  int32_t MemoryLimit() const { return memory_limit_; }
  // Takes effect for later writes.
  void SetMemoryLimit(int32_t limit) { memory_limit_ = limit; }
  bool InMemory() const { return in_memory_; }
  bool InMemoryOnly() const { return in_memory_only_; }
  // Empty until the stream has moved into a file.
  const std::string& FileName() const { return file_name_; }
  // The inner stream holding the data (null for the one that does not exist).
  TSDBMemoryStream* MemoryStream() const { return memory_stream_.get(); }
  TSDBFileStream* FileStream() const { return file_stream_.get(); }

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  // May move the stream into a file first (see above); raises Err::kCreateFile when the file cannot
  // be created and the copy's errors (Err::kLoadFromStreamRead / kLoadFromStreamWrite) when moving
  // fails.  A failed move leaves the stream in memory, unchanged.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  void MoveToFile();
  TSDBStream& Inner() const;

  int32_t memory_limit_ = kDefaultMemoryLimit;
  std::unique_ptr<TSDBMemoryStream> memory_stream_;  // while in memory
  std::unique_ptr<TSDBFileStream> file_stream_;      // after the move
  std::string file_name_;
  bool in_memory_ = true;
  bool in_memory_only_;
};

}  // namespace sdb
