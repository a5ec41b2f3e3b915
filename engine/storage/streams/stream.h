// Byte streams of the engine.
//
// TStream is the abstract byte stream every engine stream derives from: a size, a position
// and the four virtual transfers (GetSize, SetSize, Read, Write, Seek).  TSDBStream adds the
// engine's block-wise copies between streams (SaveToStream, LoadFromStream,
// LoadFromStreamPart) with progress reporting, a lock for callers that share a stream, and
// the Modified flag of field streams.
//
// The three helpers at the end turn a short read, a short write or an unreachable position
// into an ESDBException carrying the caller's native error code; the engine's serialisers
// (values, definitions, bit arrays, in-memory tables) use them.
//
// Threads: a stream is used by one thread at a time; Lock/Unlock are offered to callers that
// share one (the engine itself never calls them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/platform/critical_section.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// Origin of a Seek: from the beginning, from the current position, from the end.
enum class TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Failures of the stream base itself: engine errors without a native code (the checked helpers
// below raise native ones instead).
class EStreamError : public ESDBException {
 public:
  explicit EStreamError(const std::string& message) : ESDBException(Err::kNone, message) {}
};
// ReadBuffer moved fewer bytes than asked: "Stream read error".
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};
// WriteBuffer moved fewer bytes than asked: "Stream write error".
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
};
// An operating-system call behind a stream failed (e.g. the end of a file could not be set).
// Message: "System Error.  Code: <errno>.\n<text>".
class EOSError : public EStreamError {
 public:
  EOSError(int code, const std::string& text);
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// The abstract byte stream.  Sizes and positions are 64-bit; one transfer moves at most
// 2^31 - 1 bytes.
class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Size in bytes.  The default asks Seek (remembers the position, seeks to the end, goes back).
  virtual int64_t GetSize();
  // Sets the size; the position is lowered to the new size when it lay beyond it.
  virtual void SetSize(int64_t new_size) = 0;
  // Copies up to `count` bytes from the position into `buffer`; returns the bytes copied (0 at
  // or past the end, or for count < 1) and advances the position by that much.  Never raises
  // for a short transfer.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes `count` bytes at the position, growing the stream as needed; returns the bytes
  // written and advances the position by that much.  Never raises for a short transfer.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position; returns the new position (streams do not clamp it to the size).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Size() { return GetSize(); }

  // Read/Write of exactly `count` bytes; raise EReadError / EWriteError when fewer moved
  // (the position has then advanced by the bytes that did move).
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
};

class TSDBStream;
// Progress of a copy: the stream that copies and the percent done, 0 to 100.
using TSDBProgressEvent = std::function<void(TSDBStream& sender, double percent)>;

class TSDBStream : public TStream {
 public:
  static constexpr int32_t kDefaultBlockSize = 102400;

  TSDBStream() = default;

  // Chunk size of SaveToStream / LoadFromStreamPart; 102400 at creation.
  int32_t BlockSize() const { return block_size_; }
  void SetBlockSize(int32_t block_size) { block_size_ = block_size; }

  // Optional; called with 0 before, after each chunk, and with 100 after a copy.
  const TSDBProgressEvent& OnProgress() const { return on_progress_; }
  void SetOnProgress(TSDBProgressEvent on_progress) { on_progress_ = std::move(on_progress); }

  // False at creation; the streams of the engine never set it.  Field streams of the SQL
  // side set it to tell that a value was written.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  // The stream's own re-entrant lock, for callers that share a stream between threads.
  virtual void Lock() ACQUIRE(lock_) { lock_.Enter(); }
  virtual void Unlock() RELEASE(lock_) { lock_.Leave(); }

  // Writes the whole content of this stream into `dest` at dest's position, in chunks of
  // BlockSize.  Both positions are as before afterwards.
  // Raises Err::kSaveToStreamBlockSize when BlockSize < 1 (neither stream touched),
  // Err::kSaveToStreamRead on a short read from this stream, Err::kSaveToStreamWrite on a short
  // write to dest; after such a failure both positions stay where the failure left them.
  // REQUIRES: dest is not this stream.
  void SaveToStream(TStream& dest);
  // LoadFromStreamPart(source, source.Size(), 0).
  void LoadFromStream(TStream& source);
  // Replaces the whole content of this stream by `count` bytes of `source` from `offset`, in
  // chunks of BlockSize.  Both positions are as before afterwards (this stream's position is
  // restored as it was, even when it now lies beyond the new end).  Progress reports the
  // share of the whole source that has been read.
  // Raises Err::kLoadFromStreamBlockSize when BlockSize < 1 (neither stream touched),
  // Err::kLoadFromStreamRead on a short read from source (offset + count beyond its end),
  // Err::kLoadFromStreamWrite on a short write to this stream.
  // REQUIRES: source is not this stream.
  void LoadFromStreamPart(TStream& source, int64_t count, int64_t offset);

 protected:
  // Calls OnProgress when set.
  void DoProgress(double percent);

 private:
  platform::CriticalSection lock_;
  int32_t block_size_ = kDefaultBlockSize;
  TSDBProgressEvent on_progress_;
  bool modified_ = false;
};

// Writes `count` bytes at the stream's position.  When fewer were written raises `code` with
// "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d"
// (position before the write, the stream's size, count, bytes written).
void WriteStreamChecked(const void* buffer, int32_t count, TStream& stream, Err code);
// Reads `count` bytes from the stream's position.  When fewer were read raises `code` with "Cannot
// read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d" (position
// before the read, the stream's size, count, bytes read).
void ReadStreamChecked(void* buffer, int32_t count, TStream& stream, Err code);
// A stored number as its sizeof(T) little-endian bytes (byte_coding.h), with the errors of
// WriteStreamChecked / ReadStreamChecked.  The width is the declared type of the variable
// named (a temporary, whose type a promotion may have chosen, is refused).  A failed read
// leaves `value` as it was.
template <FixedWidthNumber T>
void WriteLEChecked(TStream& stream, const T& value, Err code) {
  uint8_t bytes[sizeof(T)];
  StoreLE<T>(bytes, value);
  WriteStreamChecked(bytes, sizeof(T), stream, code);
}
template <FixedWidthNumber T>
void WriteLEChecked(TStream& stream, const T&& value, Err code) = delete;
template <FixedWidthNumber T>
void ReadLEChecked(TStream& stream, T& value, Err code) {
  uint8_t bytes[sizeof(T)];
  ReadStreamChecked(bytes, sizeof(T), stream, code);
  value = LoadLE<T>(bytes);
}
// Sets the stream's position.  When the position afterwards differs from `position` raises `code`
// with "Cannot set stream position to %d. Position = %d, Size = %d" (the position asked, the
// position before, the stream's size).
void SeekStreamChecked(TStream& stream, Err code, int64_t position);

}  // namespace sdb
