/*
 * Copies bytes between streams in blocks and turns incomplete transfers into exceptions. Both copy
 * directions follow one path: remember the two positions, go to the start of the data, move one
 * chunk at a time through a heap buffer, then put the positions back and report 100 percent. The
 * loops rely on Read and Write advancing the position by the count they return. The free helpers
 * at the end apply the same checks to single transfers and seeks, with the caller's error code.
 */
#include "engine/storage/streams/stream.h"

#include <algorithm>
#include <memory>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

constexpr const char* kReadFailed =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* kWriteFailed =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

}  // namespace

EOSError::EOSError(int code, const std::string& text)
    : EStreamError("System Error.  Code: " + std::to_string(code) + ".\n" + text), code_(code) {}

// The last Seek undoes the move to the end; the copy loops and error messages depend on this when
// they ask for a size midway.
int64_t TStream::GetSize() {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  // A count of 0 skips the virtual call. A negative count raises, because Read returns 0 for it.
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

void TSDBStream::DoProgress(double percent) {
  if (on_progress_) on_progress_(*this, percent);
}

void TSDBStream::SaveToStream(TStream& dest) {
  if (block_size_ <= 0) SdbRaise(Err::kSaveToStreamBlockSize);

  const int64_t own_position = Position();
  const int64_t dest_position = dest.Position();
  SetPosition(0);
  DoProgress(0);
  // Taken once, so the loop stops at this size even if the stream grows during the copy.
  const int64_t total = GetSize();
  // One chunk buffer; no larger than the whole copy, so short copies stay cheap.
  const int32_t chunk =
      static_cast<int32_t>(std::min<int64_t>(block_size_, std::max<int64_t>(total, 1)));
  // The buffer starts uninitialised; only the n bytes just read are passed on. With 250000 bytes
  // and the default block size the chunks are 102400, 102400 and 45200.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunk));

  int64_t copied = 0;
  while (copied < total) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(chunk, total - copied));
    const int64_t read_at = Position();
    const int32_t got = Read(buffer.get(), n);
    if (got != n) SdbRaiseFmt(Err::kSaveToStreamRead, kReadFailed, {read_at, GetSize(), n, got});
    const int64_t write_at = dest.Position();
    const int32_t put = dest.Write(buffer.get(), n);
    if (put != n)
      SdbRaiseFmt(Err::kSaveToStreamWrite, kWriteFailed, {write_at, dest.GetSize(), n, put});
    copied += n;
    DoProgress(static_cast<double>(copied) / static_cast<double>(total) * 100.0);
  }

  buffer.reset();
  SetPosition(own_position);
  dest.SetPosition(dest_position);
  DoProgress(100);
}

void TSDBStream::LoadFromStream(TStream& source) {
  LoadFromStreamPart(source, source.GetSize(), 0);
}

void TSDBStream::LoadFromStreamPart(TStream& source, int64_t count, int64_t offset) {
  if (block_size_ <= 0) SdbRaise(Err::kLoadFromStreamBlockSize);

  // Must be read before SetSize(0), which lowers a position beyond the new size.
  const int64_t own_position = Position();
  const int64_t source_position = source.Position();
  source.SetPosition(offset);
  SetSize(0);
  SetPosition(0);
  DoProgress(0);
  // A negative count acts as 0: the loop is skipped and this stream ends up empty.
  const int64_t end = offset + std::max<int64_t>(count, 0);
  const int32_t chunk =
      static_cast<int32_t>(std::min<int64_t>(block_size_, std::max<int64_t>(end - offset, 1)));
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunk));
  const double source_size = static_cast<double>(source.GetSize());

  int64_t at = source.Position();
  while (at < end) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(chunk, end - at));
    const int32_t got = source.Read(buffer.get(), n);
    if (got != n)
      SdbRaiseFmt(Err::kLoadFromStreamRead, kReadFailed, {at, source.GetSize(), n, got});
    const int64_t write_at = Position();
    const int32_t put = Write(buffer.get(), n);
    if (put != n)
      SdbRaiseFmt(Err::kLoadFromStreamWrite, kWriteFailed, {write_at, GetSize(), n, put});
    at = source.Position();
    // For a 1000-byte source, offset 200, count 500 and block size 250, the loop reports 45 and
    // 70; the call after it reports 100.
    DoProgress(source_size > 0 ? static_cast<double>(at) / source_size * 100.0 : 100.0);
  }

  buffer.reset();
  SetPosition(own_position);
  source.SetPosition(source_position);
  DoProgress(100);
}

void WriteStreamChecked(const void* buffer, int32_t count, TStream& stream, Err code) {
  const int64_t position = stream.Position();
  const int32_t written = stream.Write(buffer, count);
  if (written != count)
    SdbRaiseFmt(code, kWriteFailed, {position, stream.GetSize(), count, written});
}

void ReadStreamChecked(void* buffer, int32_t count, TStream& stream, Err code) {
  // The position is asked only for the message: a read moves it by what it read, and loading
  // a table's definitions reads thousands of small values.
  const int32_t read = stream.Read(buffer, count);
  if (read != count) {
    // Recovers the starting position: a read of 3 out of 8 bytes from 100 leaves 103, and 103 - 3
    // = 100. A negative result counts as no movement.
    const int64_t position = stream.Position() - std::max(read, 0);
    SdbRaiseFmt(code, kReadFailed, {position, stream.GetSize(), count, read});
  }
}

void SeekStreamChecked(TStream& stream, Err code, int64_t position) {
  const int64_t before = stream.Position();
  stream.SetPosition(position);
  // SetPosition drops the result of Seek, so the position is asked again to see where the stream
  // really is.
  if (stream.Position() != position)
    SdbRaiseFmt(code, "Cannot set stream position to %d. Position = %d, Size = %d",
                {position, before, stream.GetSize()});
}

}  // namespace sdb
