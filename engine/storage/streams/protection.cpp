/*
 * Drives data from a buffer, stream, file or string through BeginAction, ProcessBlock and
 * EndAction. In this base class those three only forward along the chain of links, so the
 * transformation itself comes from overrides. ProcessFile opens the files and hands over to
 * ProcessStream, which works in chunks, while ProcessString converts the text and goes through
 * ProcessBuffer. ProcessBlock changes the bytes where they lie, so the same memory serves as input
 * and result.
 */
#include "engine/storage/streams/protection.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "engine/storage/streams/protection_utils.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/streams/string_format.h"

namespace sdb {

namespace {
constexpr int32_t kChunkSize = 4096;
}  // namespace

TProtection::TProtection(std::shared_ptr<TProtection> link) : linked_(std::move(link)) {}

void TProtection::SetLinkedProtection(std::shared_ptr<TProtection> link) {
  // The walk starts at the new link itself, so linking an object to itself is refused too. It runs
  // before the assignment, which keeps chains free of loops and lets this walk and the forwarding
  // calls below come to an end.
  for (const TProtection* p = link.get(); p != nullptr; p = p->linked_.get()) {
    if (p == this) {
      throw EProtection("Circular Protection detected, Protection Object is invalid.");
    }
  }
  linked_ = std::move(link);
}

// An override has to call this base version for the linked protection to take part, and the place
// of that call decides which of the two runs first.
void TProtection::BeginAction(TPAction action) {
  if (linked_) linked_->BeginAction(action);
}

void TProtection::EndAction(TPAction action) {
  if (linked_) linked_->EndAction(action);
}

void TProtection::ProcessBlock(void* buffer, int32_t size, TPAction action) {
  if (linked_) linked_->ProcessBlock(buffer, size, action);
}

int32_t TProtection::ProcessBuffer(void* buffer, int32_t size, TPAction action) {
  BeginAction(action);
  try {
    ProcessBlock(buffer, size, action);
  } catch (...) {
    EndAction(action);
    throw;
  }
  EndAction(action);
  return size;
}

void TProtection::ProcessStream(std::iostream* source, std::iostream* dest, int64_t size,
                                TPAction action) {
  if (source == nullptr) return;
  if (dest == nullptr) dest = source;
  std::streamoff source_pos;
  if (size < 0) {
    source->clear();
    source->seekg(0, std::ios::end);
    size = static_cast<int64_t>(source->tellg());
    source_pos = 0;
    // A file stream has one position for reading and writing, so when it is processed in place
    // this rewind also makes the tellp below start at 0.
    source->seekg(0);
  } else {
    // With a size given, work starts at the current position; a failed tellg gives -1 and counts
    // as 0.
    source_pos = source->tellg();
    if (source_pos < 0) source_pos = 0;
  }
  std::streamoff dest_pos = dest->tellp();
  if (dest_pos < 0) dest_pos = 0;

  BeginAction(action);
  DoProgress(this, 0, size);
  std::vector<char> buffer(kChunkSize, 0);
  try {
    int64_t done = 0;
    while (done < size) {
      // A size of 10000 asks for 4096, 4096 and then 1808 bytes.
      const auto want = static_cast<std::streamsize>(std::min<int64_t>(kChunkSize, size - done));
      // A short read sets the eof and fail bits, which would make later operations fail. The
      // explicit seek is needed because an in-place write moves a file's shared position.
      source->clear();
      source->seekg(source_pos);
      source->read(buffer.data(), want);
      const std::streamsize got = source->gcount();
      // A source shorter than size ends the loop without an error.
      if (got <= 0) break;
      source_pos += got;
      ProcessBlock(buffer.data(), static_cast<int32_t>(got), action);
      if (action != TPAction::kDigest) {
        dest->clear();
        dest->seekp(dest_pos);
        dest->write(buffer.data(), got);
        if (!*dest) throw EWriteError();
        dest_pos += got;
      }
      done += got;
      DoProgress(this, done, size);
    }
  } catch (...) {
    DoProgress(this, 0, 0);
    // The chunk may still hold plain text, so it is overwritten before the vector frees it.
    SecureFill(buffer.data(), 0, buffer.size());
    EndAction(action);
    throw;
  }
  DoProgress(this, 0, 0);
  SecureFill(buffer.data(), 0, buffer.size());
  EndAction(action);
}

void TProtection::ProcessFile(const std::string& source, const std::string& dest,
                              TPAction action) {
  // Names are compared as the file system sees them: on a case-sensitive system two names that
  // differ in case are two files, and processing the source in place would lose the
  // destination.
  std::error_code ec;
  const bool blank_dest = dest.find_first_not_of(" \t") == std::string::npos;
  // With an error code, equivalent returns false instead of throwing when dest does not exist yet.
  // The test must precede the truncating open below, which would empty a source that is the same
  // file.
  const bool in_place = (blank_dest && action != TPAction::kDigest) ||
                        (!blank_dest && std::filesystem::equivalent(source, dest, ec));
  if (in_place) {
    std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) throw EStreamError("Cannot open file " + source);
    ProcessStream(&file, nullptr, -1, action);
    return;
  }
  std::fstream in(source, std::ios::in | std::ios::binary);
  if (!in) throw EStreamError("Cannot open file " + source);
  if (action == TPAction::kDigest) {
    ProcessStream(&in, nullptr, -1, action);
    return;
  }
  // A new destination file is written from its start and so ends at its final position.
  std::fstream out(dest, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out) throw EStreamError("Cannot create file " + dest);
  ProcessStream(&in, &out, -1, action);
}

std::string TProtection::ProcessString(std::string_view text, TPAction action,
                                       int32_t format_id) {
  if (text.empty()) return std::string();
  std::string bytes = action == TPAction::kDecrypt
                          ? ConvertFromStringFormat(format_id, text.data(),
                                                    static_cast<int32_t>(text.size()))
                          : std::string(text);
  // Decoding can yield no bytes, and then no action is begun.
  if (bytes.empty()) return bytes;
  ProcessBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), action);
  if (action == TPAction::kDecrypt) return bytes;
  return ConvertToStringFormat(format_id, bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace sdb
