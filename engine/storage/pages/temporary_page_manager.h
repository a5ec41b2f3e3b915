// TSDBTemporaryPageManager: page storage of temporary tables (and of disk tables' temporary
// indexes).  Pages are 4096 bytes without a page header.  Page numbers below the memory limit
// (a tenth of the free memory in pages, fixed at creation) live in an inner
// TSDBMemoryPageManager, which lends its buffers and reuses freed numbers while new pages still
// go to memory; the others live in a private temporary file at page number * 4096, each with a
// buffer of its own, and their numbers are never reused.  In-memory-only managers never make a
// file.
//
// The file holds index keys unencrypted, even for an encrypted database: it is private (mode
// 0600) and removed from its folder at once (TSDBFileStream::CreateTemporary).
//
// Errors: Err::kTempPageReadUnallocated reading and kTempPageWriteUnallocated writing a page
// number that is not allocated; Err::kTempPageNoFile reading a file page without a file;
// Err::kTempPageRead / kTempPageWrite on a short read / write of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/pages/memory_page_manager.h"
#include "engine/storage/pages/page_manager.h"
#include "engine/storage/streams/file_stream.h"

namespace sdb {

class TSDBTemporaryPageManager : public TSDBPageManager {
 public:
  static constexpr int32_t kPageSize = 4096;

  explicit TSDBTemporaryPageManager(bool in_memory_only);
  ~TSDBTemporaryPageManager() override;

  int64_t MemoryLimit() const { return memory_limit_; }
  // Replaces the limit fixed at creation (tests spill with a few pages).  REQUIRES: no page
  // handed out yet.
  void SetMemoryLimit(int64_t pages) { memory_limit_ = pages < 0 ? 0 : pages; }
  bool IsAllocated(int32_t page_no) const;
  bool IsMemoryPage(int32_t page_no) const { return in_memory_only_ || page_no < memory_limit_; }
  TSDBFileStream* File() const { return file_.get(); }

 protected:
  void InternalAddPage(TSDBPage& page) override;
  void InternalRemovePage(int32_t page_no) override;
  bool InternalRead(TSDBPage& page) override;
  void InternalWrite(TSDBPage& page) override;

 private:
  // The inner store, with its storage operations callable from here.
  class MemoryPages : public TSDBMemoryPageManager {
   public:
    using TSDBMemoryPageManager::InternalAddPage;
    using TSDBMemoryPageManager::InternalRead;
    using TSDBMemoryPageManager::InternalRemovePage;
    using TSDBMemoryPageManager::InternalWrite;
  };

  void SetBit(int32_t page_no, bool value);
  void GrowBits(int32_t next_page);

  int64_t memory_limit_;  // pages kept in memory at most
  bool in_memory_only_;
  std::unique_ptr<MemoryPages> memory_pages_;
  int32_t next_page_ = 0;             // one above the highest number handed out
  std::vector<uint8_t> allocation_;   // bit n of byte n / 8: page n in use
  std::unique_ptr<TSDBFileStream> file_;
};

}  // namespace sdb
