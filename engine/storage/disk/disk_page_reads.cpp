// TSDBDiskPageManager's page reads: whole pages into the cache (through the file's view where
// it serves them, runs of pages in one transfer), write counters and the storage stamp, which
// a reader reads before it trusts a cached page.
#include "engine/storage/disk/disk_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

int32_t TSDBDiskPageManager::CountPageRead(int32_t page_no) {
  if (page_no < 0 || page_no >= kCountedPageLimit) return kReadsBeforeView + 1;
  // Two bits a page: a first run reads pages all over the file, and every chunk it touches is
  // fresh memory.
  static_assert(kReadsBeforeView + 1 <= 3);
  const auto number = static_cast<size_t>(page_no);
  const size_t chunk = number / kReadCountChunk;
  if (chunk >= page_reads_.size()) page_reads_.resize(chunk + 1);
  std::unique_ptr<uint8_t[]>& counts = page_reads_[chunk];
  if (counts == nullptr) counts = std::make_unique<uint8_t[]>(kReadCountChunk / 4);  // zeroed
  uint8_t& byte = counts[number % kReadCountChunk / 4];
  const int shift = static_cast<int>(number % 4) * 2;
  int32_t count = (byte >> shift) & 3;
  if (count <= kReadsBeforeView) {
    ++count;
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (count << shift));
  }
  return count;
}

int32_t TSDBDiskPageManager::ReadPageVersion(int32_t page_no) {
  if (!IsOpen() || page_no < 0) return kMaxVersion;
  uint8_t bytes[4];
  int32_t read = 0;
  const int64_t position = GetPageOffset(page_no) + page_header::kVersionOffset;
  if (file_.ReadMapped(bytes, position, 4, page_zero_offset_)) return LoadLE<int32_t>(bytes);
  // A page past the end of the file was cut off with the free tail: it is as removed.
  if (!file_.ReadBuffer(bytes, position, 4, &read) || read != 4) return kMaxVersion;
  return LoadLE<int32_t>(bytes);
}

bool TSDBDiskPageManager::ReadPageVersion(int32_t page_no, int32_t& version) {
  try {
    version = ReadPageVersion(page_no);
  } catch (const ESDBException&) {
    version = kMaxVersion;
  }
  return true;
}

void TSDBDiskPageManager::MapHeader() {
  // The file never ends inside its fixed areas: it is cut only at a page boundary after
  // page 0's offset (ExtendFile, RemoveLastPages), and compaction puts a new file in the
  // place of the name, leaving this one whole.  Where no view can be had the stamp is read.
  (void)file_.MapRegion(database_start_, database_file::kHeaderSize);
}

bool TSDBDiskPageManager::ReadStorageStamp(uint64_t& stamp) {
  if (!IsOpen()) return false;
  // The change counter and the state byte after it.
  static_assert(header_offset::kState == header_offset::kChangeCounter + 4);
  const int64_t position = database_start_ + header_offset::kChangeCounter;
  uint8_t bytes[5];
  // Clean is never zero: a load that met a page cut off the file by another program answers
  // zeros, which are no clean stamp even before the view's dead flag is seen.
  static_assert(static_cast<uint8_t>(TSDBDatabaseState::kClean) != 0);
  bool loaded = false;
  if (const platform::FileView* view = file_.MappedRegion(position, sizeof bytes)) {
    // Loads in place of a read.  Each byte is an acquire load, so no later load is taken
    // before it; the lock call before this one is a system call whose kernel locking orders
    // it after every access before.  A commit writes the counter and the state in one write
    // of the header, which another process's loads can meet half done: the counter is
    // loaded before and after the state, and a counter that changed in between, or a state
    // that is not clean, answers no stamp.  (A commit's first header write changes only the
    // state byte, which a load sees whole, old or new.)
    const uint64_t at = static_cast<uint64_t>(position);
    uint8_t again[4];
    view->Load(at, bytes, 4);
    view->Load(at + 4, bytes + 4, 1);
    view->Load(at, again, 4);
    // A dead view (the file was cut below the header) loaded zeros: the file answers instead,
    // now and from now on.
    loaded = !view->Dead();
    if (loaded && std::memcmp(bytes, again, sizeof again) != 0) return false;
  }
  if (!loaded) {
    int32_t read = 0;
    if (!file_.ReadBuffer(bytes, position, sizeof bytes, &read) ||
        read != static_cast<int32_t>(sizeof bytes))
      return false;
  }
  if (static_cast<TSDBDatabaseState>(bytes[4]) != TSDBDatabaseState::kClean) {
    switch (TakeBackDeadCommit()) {
      case DeadCommitWait::kClean:
        // The header read under the lock that the wait ended with is the stamp from then on.
        stamp = uint64_t{static_cast<uint32_t>(header_.ChangeCounter)} + 1;
        return true;
      case DeadCommitWait::kHotJournal:
        RaiseHotJournalForReader();
      case DeadCommitWait::kLocked:
        // Reading on would read the dead commit's pages, or pages half put back, and a
        // transaction built on them would write them again.
        SdbRaise(Err::kTakeBackLocked, "Database is locked");
      case DeadCommitWait::kOwn:
      case DeadCommitWait::kNotTakenBack:
        return false;
    }
  }
  stamp = uint64_t{LoadLE<uint32_t>(bytes)} + 1;
  return true;
}

bool TSDBDiskPageManager::IsEncryptedPage(int32_t page_no, TSDBPageType page_type) const {
  if (header_.Encrypted != TSDBEncryption::kEncrypted) return false;
  if (free_space_ != nullptr && free_space_->IsMapPage(page_no)) return false;
  // The direct-access internal files are always stored plain.
  return page_type != ptActiveSessionList && page_type != ptTableLocks;
}

bool TSDBDiskPageManager::InternalRead(TSDBPage& page) {
  NotePageRead();
  // Every byte of the page is read or, failing that, zeroed below: a new buffer need not be
  // zeroed first (a first window's reads would zero each page for nothing).
  if (page.Buffer == nullptr) {
    if (page.GetPageSize() == PageSize)
      page.AllocBufferToFill();
    else
      page.AllocBuffer();
  }
  int32_t read = 0;
  const int64_t position = GetPageOffset(page.PageNo);
  // Through the file's view where the file holds the whole page (no system call, the same
  // bytes), else read: a page the view cannot vouch for reads as it always did.  A page read
  // fewer than kReadsBeforeView times is loaded through the view only where the view loaded
  // it before: a pass that reads a page once or twice (a window's first run over a table, a
  // cache too small for a scan) pays a read for it, not the dearer first load.
  const bool load_new = CountPageRead(page.PageNo) > kReadsBeforeView;
  if (!file_.ReadMapped(page.Buffer, position, PageSize, page_zero_offset_, load_new) &&
      (!file_.ReadBuffer(page.Buffer, position, PageSize, &read) || read != PageSize)) {
    // A page the file holds only in part (a file cut inside it) is as damaged as one it lacks:
    // read as zeros, its type is no type a caller wants, where its own header with a zero tail
    // would read as records or keys that were never stored.
    std::memset(page.Buffer, 0, PageSize);
    SetPageHeaderVersion(page.Buffer, kMaxVersion);
    return false;
  }
  if (IsEncryptedPage(page.PageNo, PageHeaderType(page.Buffer))) {
    const TSDBCryptoKind algorithm = PageHeaderCryptoAlgorithm(page.Buffer);
    const bool decrypted =
        DecryptPageData(algorithm, password_.Password, page.GetData(), page.GetDataSize());
    if (!decrypted || CRC32(0, page.GetData(), page.GetDataSize()) != PageHeaderCrc(page.Buffer))
      SdbRaiseFmt(Err::kPageDecryptCrc, "Decrypt page error. Check CRC failed. PageNo: %d",
                  {page.PageNo});
  }
  return true;
}

int32_t TSDBDiskPageManager::InternalReadRun(TSDBPage* const* pages, int32_t count) {
  if (header_.Encrypted == TSDBEncryption::kEncrypted) return 0;
  int32_t limit = 0;
  while (limit < count && !(free_space_ != nullptr && free_space_->IsMapPage(pages[limit]->PageNo)))
    ++limit;
  // A table's pages lie among its indexes' pages: a gap of a few pages is read through (into
  // one throwaway page) rather than ending the transfer, a system call costing more than the
  // copy of a few pages.
  constexpr int32_t kGapReadThrough = 4;
  std::vector<platform::ReadSpan> spans;
  spans.reserve(static_cast<size_t>(limit) * 2);
  int32_t first = 0;  // the first page of the run in `spans`
  int32_t done = 0;   // the pages from the first whose bytes are in
  // Reads the run in `spans` (pages `first` on, and the gaps between them); false when the
  // file did not hold all of it: the pages from the first short one on are left out.
  auto read_run = [&]() {
    if (spans.empty()) return true;
    int64_t read = 0;
    (void)file_.ReadSpans(GetPageOffset(pages[first]->PageNo), spans.data(), spans.size(), &read);
    const auto whole = static_cast<size_t>(std::min<int64_t>(read / PageSize, spans.size()));
    done = first;
    for (size_t i = 0; i < whole; ++i)
      if (spans[i].Buffer != read_sink_.data()) ++done;
    const bool all = whole == spans.size();
    spans.clear();
    return all;
  };
  for (int32_t i = 0; i < limit; ++i) {
    TSDBPage& page = *pages[i];
    if (!spans.empty()) {
      const int32_t gap = page.PageNo - pages[i - 1]->PageNo - 1;
      if (gap < 0 || gap > kGapReadThrough) {
        if (!read_run()) return done;
      } else if (gap > 0) {
        read_sink_.resize(static_cast<size_t>(PageSize));
        for (int32_t g = 0; g < gap; ++g)
          spans.push_back({read_sink_.data(), static_cast<size_t>(PageSize)});
      }
    }
    if (page.Buffer == nullptr) {
      if (page.GetPageSize() == PageSize)
        page.AllocBufferToFill();
      else
        page.AllocBuffer();
    }
    NotePageRead();
    const bool load_new = CountPageRead(page.PageNo) > kReadsBeforeView;
    if (file_.ReadMapped(page.Buffer, GetPageOffset(page.PageNo), PageSize, page_zero_offset_,
                         load_new)) {
      // Served by the view: a gap read through before it goes unread.
      while (!spans.empty() && spans.back().Buffer == read_sink_.data()) spans.pop_back();
      if (!read_run()) return done;
      done = i + 1;
      continue;
    }
    if (spans.empty()) first = i;
    spans.push_back({page.Buffer, static_cast<size_t>(PageSize)});
  }
  (void)read_run();
  return done;
}

std::vector<uint8_t> TSDBDiskPageManager::ReadRawPage(int32_t page_no) {
  std::vector<uint8_t> bytes(static_cast<size_t>(PageSize));
  file_.ReadBufferOrRaise(bytes.data(), Err::kPageBytesRead, GetPageOffset(page_no), PageSize);
  return bytes;
}

}  // namespace sdb
