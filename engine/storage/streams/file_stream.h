// TSDBFileStream: a stream over one operating-system file, and GetTemporaryFileName.
//
// The engine uses file streams only for its private temporary files (CreateTemporary), made
// through the engine's file system (platform::EngineFileSystem), which tests replace.  Such a
// file is created with mode 0600 and removed from its folder at once; it lives on only through
// the stream's handle, so it disappears when the stream is destroyed (or the process ends)
// and no other process can open it by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/file.h"
#include "engine/platform/file_system.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

// Open modes of TSDBFileStream.  fmCreate creates the file; any other value opens an
// existing one: an access mode (the low two bits) and a sharing mode (0xF0) combined with |.
// The enumerators are visible in the namespace (fmCreate) but convert to no number.
enum class TSDBFileMode : uint16_t {
  fmCreate = 0xFFFF,
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
};
using enum TSDBFileMode;

constexpr TSDBFileMode operator|(TSDBFileMode a, TSDBFileMode b) {
  return static_cast<TSDBFileMode>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
// The access part and the sharing part of an open mode.
constexpr TSDBFileMode AccessOf(TSDBFileMode mode) {
  return static_cast<TSDBFileMode>(static_cast<uint16_t>(mode) & 0x03);
}
constexpr TSDBFileMode SharingOf(TSDBFileMode mode) {
  return static_cast<TSDBFileMode>(static_cast<uint16_t>(mode) & 0xF0);
}

class TSDBFileStream : public TSDBStream {
 public:
  // Mode fmCreate creates `file_name` for reading and writing (private mode 0600 and removed from
  // its folder at once when `delete_on_close`); raises Err::kCreateFile when that fails.  Any other
  // mode opens the existing file (fmOpenRead gives read-only access, fmShareExclusive refuses other
  // opens); raises Err::kOpenFile when that fails.
  TSDBFileStream(const std::string& file_name, bool delete_on_close, TSDBFileMode mode);
  // Closes the file (a delete-on-close file is gone with it).
  ~TSDBFileStream() override;

  // A new private temporary file in the system's temporary folder, made by the engine's file
  // system (EngineFileSystem().CreateTemporary), its name beginning with "DAV": created
  // exclusively with mode 0600 and removed from the folder in the same step,
  // so that not even a crash can leave it behind.  FileName is its name, DeleteOnClose true,
  // Mode fmCreate.  Raises Err::kCreateFile (with the folder's name pattern) when the file cannot
  // be made.  The safe form of TSDBFileStream(GetTemporaryFileName(), true, fmCreate).
  static std::unique_ptr<TSDBFileStream> CreateTemporary();

  platform::FileHandle* Handle() const { return handle_.get(); }
  const std::string& FileName() const { return file_name_; }
  TSDBFileMode Mode() const { return mode_; }
  bool DeleteOnClose() const { return delete_on_close_; }

  // -1 when the operating system cannot tell.
  int64_t GetSize() override;
  // Sets the end of the file at new_size (growing with zero bytes); the position is lowered
  // to new_size when it lay beyond.  Raises EOSError when the end cannot be set.
  void SetSize(int64_t new_size) override;
  // Failed calls move 0 bytes.
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Returns the new position, or -1 (position unchanged) when it would be negative.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  TSDBFileStream(std::unique_ptr<platform::FileHandle> handle, const std::string& file_name);

  std::unique_ptr<platform::FileHandle> handle_;
  int64_t position_ = 0;  // where Read and Write go next
  std::string file_name_;
  TSDBFileMode mode_;
  bool delete_on_close_;
};

// A new file name in the system's temporary folder, beginning with "DAV".  As the platform's
// temporary-name service does, it creates the empty file (mode 0600) so that the name stays
// reserved for the caller, who creates it again with TSDBFileStream (fmCreate).  When the file
// cannot be made, the name returned is the folder's name pattern, on which that create then
// fails with Err::kCreateFile.
std::string GetTemporaryFileName();

}  // namespace sdb
