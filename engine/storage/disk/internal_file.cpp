/*
 * Stores small contents in chains of linked database pages, behind a fixed header in the first
 * page, and reads them back along two paths. The session path sizes the chain first and then
 * copies bytes through cached pages, compressing on write and decompressing on read; small decoded
 * contents are shared process-wide under a mutex. The direct path loads the chain's page numbers
 * once, at open or creation, and from then on turns a content position into a page and offset for
 * raw reads, writes and byte locks. Both must be created or opened before content operations, and
 * both rest on the same page-count arithmetic.
 */
#include "engine/storage/disk/internal_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

// --- Stored form ---

namespace internal_file {

TSDBInternalFileHeader InitialHeader() {
  TSDBInternalFileHeader header{};
  header.HeaderSize = kHeaderSize;
  return header;
}

// The fields are taken as they lie in the page and nothing is validated, so a size may come back
// negative. PagesFor, ReadAll and ReadContent each deal with that themselves. The loaded
// HeaderSize does not move the content: every offset is computed with kHeaderSize.
TSDBInternalFileHeader LoadHeader(const uint8_t* data) {
  TSDBInternalFileHeader header;
  header.HeaderSize = data[kHeaderSizeOffset];
  header.StoredSize = LoadLE<int32_t>(data + kStoredSizeOffset);
  header.UncompressedSize = LoadLE<int32_t>(data + kUncompressedSizeOffset);
  header.Algorithm = static_cast<TSDBCompressionAlgorithm>(data[kAlgorithmOffset]);
  return header;
}

void StoreHeader(uint8_t* data, const TSDBInternalFileHeader& header) {
  data[kHeaderSizeOffset] = header.HeaderSize;
  StoreLE<int32_t>(data + kStoredSizeOffset, header.StoredSize);
  StoreLE<int32_t>(data + kUncompressedSizeOffset, header.UncompressedSize);
  data[kAlgorithmOffset] = static_cast<uint8_t>(header.Algorithm);
}

// Rounds up by adding data_size - 1 before dividing. With a data size of 100, 90 stored bytes give
// (100 + 99) / 100 = 1 page, and 91 give (101 + 99) / 100 = 2. A negative size counts as 0 and so
// still yields one page, and the 64-bit sum cannot overflow for a 32-bit size.
int32_t PagesFor(int64_t stored_size, int32_t data_size) {
  const int64_t bytes = std::max<int64_t>(stored_size, 0) + kHeaderSize;
  return static_cast<int32_t>((bytes + data_size - 1) / data_size);
}

// With a data size of 100, position 89 maps to 99, the last byte of page 0, and position 90 maps
// to 100, which is page 1, offset 0.
Location Locate(int64_t position, int32_t data_size) {
  const int64_t at = position + kHeaderSize;
  return {static_cast<int32_t>(at / data_size), static_cast<int32_t>(at % data_size)};
}

namespace {

// Contents decoded lately, most recently used last.  Only small ones are kept (table
// definitions, the table list, the system directory), a few of them: the memory stays small
// and a lookup compares few bytes.
struct DecodedContent {
  TSDBCompressionAlgorithm algorithm;
  std::vector<uint8_t> stored;
  std::vector<uint8_t> plain;
};
// Together with the size limit this bounds the memory: 64 entries of at most 64 KiB stored and 64
// KiB plain bytes come to 8 MiB.
constexpr size_t kDecodedContents = 64;
constexpr int32_t kDecodedContentMaxSize = 64 * 1024;

// Guards the list of decoded contents. It is not held while a content is being decompressed, so a
// slow decode does not block other threads' lookups.
std::mutex g_decoded_mutex;
std::atomic<uint64_t> g_decoded_count{0};
// Never destroyed: a connection may still read while the process exits.
std::vector<DecodedContent>& DecodedContents() {
  static auto* contents = new std::vector<DecodedContent>;
  return *contents;
}

}  // namespace

// Looks for an entry with the same algorithm, sizes and stored bytes, and decodes only when there
// is none. Two threads that miss on the same content at once both decode it and both add an entry;
// the lookup then takes the newer one, and the other ages out.
void DecompressContent(TSDBCompressionAlgorithm algorithm, const uint8_t* stored,
                       int32_t stored_size, int32_t uncompressed_size, uint8_t* out,
                       int32_t count) {
  // From here on count is at most uncompressed_size, which keeps the two copies into `out` within
  // the decoded bytes.
  if (stored_size <= 0 || uncompressed_size < count) SdbRaise(Err::kTableFileDecompression);
  const bool small =
      stored_size <= kDecodedContentMaxSize && uncompressed_size <= kDecodedContentMaxSize;
  if (small) {
    std::lock_guard<std::mutex> guard(g_decoded_mutex);
    std::vector<DecodedContent>& contents = DecodedContents();
    for (auto it = contents.rbegin(); it != contents.rend(); ++it) {
      // The sizes are compared before the bytes, so memcmp runs only over buffers of equal length
      // and most mismatches cost no byte comparison.
      if (it->algorithm != algorithm || it->stored.size() != static_cast<size_t>(stored_size) ||
          it->plain.size() != static_cast<size_t>(uncompressed_size) ||
          std::memcmp(it->stored.data(), stored, it->stored.size()) != 0)
        continue;
      if (count > 0) std::memcpy(out, it->plain.data(), static_cast<size_t>(count));
      // it.base() - 1 is the forward iterator to the entry found, and the rotation moves that
      // entry to the end as the most recently used. With [A, B, C] and a hit on A, the list
      // becomes [B, C, A]. The reverse iterator no longer names the same entry afterwards, hence
      // the return at once.
      std::rotate(it.base() - 1, it.base(), contents.end());
      return;
    }
  }
  TSDBCompressionBuffer plain;
  // Starts as the expected size and is compared with it again after the call, so a decode that
  // reports another length is refused rather than copied.
  int32_t plain_size = uncompressed_size;
  if (!DecompressBuffer(algorithm, stored, stored_size, plain_size, plain) ||
      plain_size != uncompressed_size)
    SdbRaise(Err::kTableFileDecompression);
  // Reached only after a successful decode, so neither a hit in the list nor a failure is counted.
  g_decoded_count.fetch_add(1, std::memory_order_relaxed);
  if (count > 0) std::memcpy(out, plain.get(), static_cast<size_t>(count));
  if (!small) return;
  // Both copies are made before the mutex is taken, which leaves only the eviction and the move
  // under the lock.
  DecodedContent content{algorithm, std::vector<uint8_t>(stored, stored + stored_size),
                         std::vector<uint8_t>(plain.get(), plain.get() + plain_size)};
  std::lock_guard<std::mutex> guard(g_decoded_mutex);
  std::vector<DecodedContent>& contents = DecodedContents();
  // Hits are rotated to the back and new entries are appended there, so the front entry is the
  // least recently used one.
  if (contents.size() >= kDecodedContents) contents.erase(contents.begin());
  contents.push_back(std::move(content));
}

uint64_t ContentsDecoded() { return g_decoded_count.load(std::memory_order_relaxed); }

}  // namespace internal_file

namespace {

constexpr const char* kChainShortText =
    "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d";

}  // namespace

// --- Transacted access ---

TSDBInternalDBTransactedAccessFile::TSDBInternalDBTransactedAccessFile(
    TSDBPageManager& page_manager, TSDBPageType page_type)
    : page_manager_(page_manager), page_type_(page_type) {}

void TSDBInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
  if (!IsOpen())
    SdbRaiseFmt(Err::kInternalFileClosed,
                "Cannot perform this operation (%s) on closed internal file", {operation});
}

// first_page_ is set as the last step: if adding the page raises, the object stays closed and
// CreateFile can be called again.
void TSDBInternalDBTransactedAccessFile::CreateFile(int32_t session) {
  if (IsOpen())
    SdbRaiseFmt(Err::kInternalFileExists,
                "Cannot create Internal file. File already exists. StartPageNo=%d", {first_page_});
  TSDBPageGuard page = TSDBPageGuard::Add(page_manager_, session, page_type_);
  internal_file::StoreHeader(page->GetData(), internal_file::InitialHeader());
  page->IsDirty = true;
  first_page_ = page->PageNo;
}

// No page is read here. A wrong page number or page type shows up at the first operation that
// fetches the page.
void TSDBInternalDBTransactedAccessFile::OpenFile(int32_t first_page) {
  if (first_page != -1) first_page_ = first_page;
}

void TSDBInternalDBTransactedAccessFile::DeleteFile(int32_t session, int32_t first_page) {
  const int32_t start = first_page != -1 ? first_page : first_page_;
  if (start == -1) return;
  // The chain is read whole before anything is removed, and never beyond the pages its size
  // needs: a damaged link cannot make the walk run for ever or free foreign pages.
  std::vector<int32_t> pages;
  int32_t page_no = start;
  // One page is allowed until the first page has been read; its stored size then sets the real
  // limit. A chain that ends before that limit is no error here: the pages found are removed.
  int32_t limit = 1;
  while (page_no != -1 && static_cast<int32_t>(pages.size()) < limit) {
    TSDBPageGuard page = TSDBPageGuard::Get(page_manager_, session, page_no, page_type_);
    if (pages.empty())
      limit = internal_file::PagesFor(internal_file::LoadHeader(page->GetData()).StoredSize,
                                      page->GetDataSize());
    pages.push_back(page_no);
    page_no = PageHeaderNextPageNo(page->Buffer);
  }
  for (int32_t removed : pages) page_manager_.RemovePage(session, removed);
  // The object is closed even when `first_page` named another file than the one it was open on.
  first_page_ = -1;
}

// The closed-file error names "GetSize" for each caller that comes through here,
// GetUncompressedSize included.
TSDBInternalFileHeader TSDBInternalDBTransactedAccessFile::GetHeader(int32_t session) {
  CheckOpen("GetSize");
  TSDBPageGuard page = TSDBPageGuard::Get(page_manager_, session, first_page_, page_type_);
  return internal_file::LoadHeader(page->GetData());
}

void TSDBInternalDBTransactedAccessFile::GetSize(int32_t session, int32_t& stored_size,
                                                 TSDBCompressionAlgorithm& algorithm,
                                                 int32_t& uncompressed_size) {
  const TSDBInternalFileHeader header = GetHeader(session);
  stored_size = header.StoredSize;
  algorithm = header.Algorithm;
  uncompressed_size = header.UncompressedSize;
}

int32_t TSDBInternalDBTransactedAccessFile::GetUncompressedSize(int32_t session) {
  return GetHeader(session).UncompressedSize;
}

// The page is held only while its link is read. The callers walk a known number of steps, so
// meeting -1 here means that the chain is shorter than its stored size claims.
int32_t TSDBInternalDBTransactedAccessFile::NextPage(int32_t session, int32_t page_no,
                                                     int64_t file_size, int64_t wanted) {
  TSDBPageGuard page = TSDBPageGuard::Get(page_manager_, session, page_no, page_type_);
  const int32_t next = PageHeaderNextPageNo(page->Buffer);
  if (next == -1)
    SdbRaiseFmt(Err::kInternalFileChainShort, kChainShortText, {file_size, wanted, wanted});
  return next;
}

// Compares the page counts of the old and the new size, then extends the chain, cuts it, or leaves
// it alone when they are equal. Content bytes are not cleared or moved; WriteFile overwrites them
// afterwards.
void TSDBInternalDBTransactedAccessFile::SetSize(int32_t session, int32_t stored_size,
                                                 TSDBCompressionAlgorithm algorithm,
                                                 int32_t uncompressed_size) {
  // Checked here although GetHeader checks too, so that the error names SetSize and not GetSize.
  CheckOpen("SetSize");
  const int32_t data_size = page_manager_.PageDataSize;
  TSDBInternalFileHeader header = GetHeader(session);
  const int32_t old_pages = internal_file::PagesFor(header.StoredSize, data_size);
  const int32_t new_pages = internal_file::PagesFor(stored_size, data_size);

  if (new_pages > old_pages) {
    int32_t last = first_page_;
    // Takes old_pages - 1 steps to the last page: with three old pages the loop runs for i = 1 and
    // 2 and ends on the third.
    for (int32_t i = 1; i < old_pages; ++i)
      last = NextPage(session, last, header.StoredSize, stored_size);
    // The current last page stays held while its successor is added, because the link can be
    // written only once the new page's number is known. The new page then becomes `previous` for
    // the next round.
    TSDBPageGuard previous = TSDBPageGuard::Get(page_manager_, session, last, page_type_);
    for (int32_t i = old_pages; i < new_pages; ++i) {
      TSDBPageGuard added = TSDBPageGuard::Add(page_manager_, session, page_type_);
      SetPageHeaderNextPageNo(previous->Buffer, added->PageNo);
      previous->IsDirty = true;
      previous = std::move(added);
    }
  } else if (new_pages < old_pages) {
    int32_t last = first_page_;
    // Stops on the page that will be the last one. With new_pages = 2 it takes one step, with
    // new_pages = 1 none, and the first page itself becomes the end.
    for (int32_t i = 1; i < new_pages; ++i)
      last = NextPage(session, last, header.StoredSize, stored_size);
    int32_t cut = -1;
    {
      TSDBPageGuard page = TSDBPageGuard::Get(page_manager_, session, last, page_type_);
      // The link is saved before it is overwritten with -1, since it is the only way to the pages
      // being cut off.
      cut = PageHeaderNextPageNo(page->Buffer);
      SetPageHeaderNextPageNo(page->Buffer, -1);
      page->IsDirty = true;
    }
    // The pages cut off go back to the free space with the session's other changes.
    for (int32_t i = new_pages; i < old_pages && cut != -1; ++i) {
      int32_t next = -1;
      {
        // The next link has to be read before the page is removed. The inner scope releases the
        // page first, so it is not held here when RemovePage gets it.
        TSDBPageGuard page = TSDBPageGuard::Get(page_manager_, session, cut, page_type_);
        next = PageHeaderNextPageNo(page->Buffer);
      }
      page_manager_.RemovePage(session, cut);
      cut = next;
    }
  }

  header.HeaderSize = internal_file::kHeaderSize;
  header.StoredSize = stored_size;
  header.UncompressedSize = uncompressed_size;
  header.Algorithm = algorithm;
  // The header is written after the chain has its new length, and also when the number of pages
  // did not change, as the sizes or the algorithm may still differ.
  TSDBPageGuard first = TSDBPageGuard::Get(page_manager_, session, first_page_, page_type_);
  internal_file::StoreHeader(first->GetData(), header);
  first->IsDirty = true;
}

// Compression comes first, because the chain is sized by the compressed length. If compression
// fails, the pages and the header have not been touched yet.
void TSDBInternalDBTransactedAccessFile::WriteFile(int32_t session, const void* buffer,
                                                   uint8_t compression_mode,
                                                   TSDBCompressionAlgorithm algorithm,
                                                   int32_t count) {
  CheckOpen("WriteFile");
  count = std::max(count, 0);
  const uint8_t* stored = static_cast<const uint8_t*>(buffer);
  int32_t stored_size = count;
  // Owns the bytes that `stored` points to after compression, so it must live until CopyStored has
  // finished.
  TSDBCompressionBuffer compressed;
  // Empty content has nothing to compress and is stored plain.
  if (algorithm == kCompAlgNone || count == 0) {
    algorithm = kCompAlgNone;
  } else {
    if (!CompressBuffer(algorithm, compression_mode, buffer, count, compressed, stored_size))
      SdbRaise(Err::kTableFileCompression);
    stored = compressed.get();
  }
  // CopyStored follows existing links and adds no pages, so the chain must have its full length
  // before the copy. `count` is recorded as the uncompressed size, which is equal to the stored
  // size for plain content.
  SetSize(session, stored_size, algorithm, count);

  CopyStored(session, stored_size, stored_size, stored, nullptr);
}

// Both directions share one walk. With a page data size of 100, copying 250 bytes takes 90 from
// the first page, after the 10-byte header, then 100, then 60.
void TSDBInternalDBTransactedAccessFile::CopyStored(int32_t session, int32_t count,
                                                    int64_t file_size, const uint8_t* write_from,
                                                    uint8_t* read_into, TSDBPage* first) {
  const int32_t data_size = page_manager_.PageDataSize;
  int32_t page_no = first_page_;
  int32_t offset = internal_file::kHeaderSize;
  int32_t done = 0;
  while (done < count) {
    // Tested only while bytes are still missing, so the -1 that ends a complete chain raises
    // nothing.
    if (page_no == -1)
      SdbRaiseFmt(Err::kInternalFileChainShort, kChainShortText, {file_size, done, count});
    TSDBPageGuard fetched;
    TSDBPage* page = first;
    // A first page handed in by the caller is used without another fetch; the caller's guard must
    // keep it held during the call. Later pages are held by `fetched` for one round each.
    if (page == nullptr || page_no != first_page_) {
      fetched = TSDBPageGuard::Get(page_manager_, session, page_no, page_type_);
      page = fetched.get();
    }
    const int32_t n = std::min(count - done, data_size - offset);
    uint8_t* data = page->GetData() + offset;
    if (write_from != nullptr) {
      std::memcpy(data, write_from + done, static_cast<size_t>(n));
      page->IsDirty = true;
    } else {
      std::memcpy(read_into + done, data, static_cast<size_t>(n));
    }
    done += n;
    offset = 0;
    // Read while the page is still held, as `fetched` lets it go at the end of this round.
    page_no = PageHeaderNextPageNo(page->Buffer);
  }
}

void TSDBInternalDBTransactedAccessFile::ReadFile(int32_t session, void* buffer, int32_t count) {
  CheckOpen("ReadFile");
  // This guard must outlive ReadContent, which works on the page by reference.
  TSDBPageGuard first = TSDBPageGuard::Get(page_manager_, session, first_page_, page_type_);
  ReadContent(session, *first.get(), internal_file::LoadHeader(first->GetData()), buffer, count);
}

std::optional<std::vector<uint8_t>> TSDBInternalDBTransactedAccessFile::ReadAll(
    int32_t session, int32_t max_size) {
  CheckOpen("ReadFile");
  TSDBPageGuard first = TSDBPageGuard::Get(page_manager_, session, first_page_, page_type_);
  const TSDBInternalFileHeader header = internal_file::LoadHeader(first->GetData());
  // A negative size has to be turned away before the cast to size_t below, which would make it a
  // huge allocation. A size of 0 passes and gives an empty vector, which callers can tell from
  // nullopt.
  if (header.UncompressedSize < 0 || header.UncompressedSize > max_size) return std::nullopt;
  std::vector<uint8_t> content(static_cast<size_t>(header.UncompressedSize));
  ReadContent(session, *first.get(), header, content.data(),
              static_cast<int32_t>(content.size()));
  return content;
}

// Plain content is copied straight into `buffer`, touching only the pages that `count` bytes need.
// Compressed content is read whole, however small `count` is, because it is decoded as one unit.
void TSDBInternalDBTransactedAccessFile::ReadContent(int32_t session, TSDBPage& first,
                                                     const TSDBInternalFileHeader& header,
                                                     void* buffer, int32_t count) {
  if (header.UncompressedSize < count)
    SdbRaiseFmt(Err::kInternalFileReadBeyondSize,
                "Cannot Read internal file. FileSize=%d. ReadSize=%d",
                {header.UncompressedSize, count});
  if (count <= 0) return;
  if (header.Algorithm == kCompAlgNone) {
    CopyStored(session, count, header.StoredSize, nullptr, static_cast<uint8_t*>(buffer),
               &first);
    return;
  }
  // Checked before the size is used to allocate the block for the stored bytes.
  if (header.StoredSize <= 0) SdbRaise(Err::kTableFileDecompression);
  MemBlock stored(header.StoredSize);
  CopyStored(session, header.StoredSize, header.StoredSize, nullptr, stored.data(), &first);
  internal_file::DecompressContent(header.Algorithm, stored.data(), header.StoredSize,
                                   header.UncompressedSize, static_cast<uint8_t*>(buffer), count);
}

// --- Direct access ---

TSDBInternalDBDirectAccessFile::TSDBInternalDBDirectAccessFile(TSDBDiskPageManager& page_manager,
                                                               TSDBPageType page_type)
    : page_manager_(page_manager), page_type_(page_type) {}

void TSDBInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
  if (!IsOpen())
    SdbRaiseFmt(Err::kDirectFileClosed,
                "Cannot perform this operation (%s) on closed internal file", {operation});
}

// The page list is built in a local vector and the members are set at the end, so the object stays
// closed when adding a page raises. Only the stored size is filled in; the uncompressed size and
// the algorithm stay 0.
void TSDBInternalDBDirectAccessFile::CreateFile(int32_t size) {
  if (IsOpen())
    SdbRaiseFmt(Err::kDirectFileExists,
                "Cannot create Internal file. File already exists. StartPageNo=%d", {first_page_});
  size = std::max(size, 0);
  const int32_t pages = internal_file::PagesFor(size, page_manager_.PageDataSize);
  std::vector<int32_t> list;
  TSDBPageGuard previous =
      TSDBPageGuard::Add(page_manager_, internal_file::kSystemSession, page_type_);
  // Content bytes are later read and written in the file by offset, around the cache, so the bytes
  // on disk must be the plain ones. Each added page below needs the same setting.
  previous->EncryptOnWrite = false;
  TSDBInternalFileHeader header = internal_file::InitialHeader();
  header.StoredSize = size;
  internal_file::StoreHeader(previous->GetData(), header);
  list.push_back(previous->PageNo);
  for (int32_t i = 1; i < pages; ++i) {
    TSDBPageGuard added =
        TSDBPageGuard::Add(page_manager_, internal_file::kSystemSession, page_type_);
    added->EncryptOnWrite = false;
    SetPageHeaderNextPageNo(previous->Buffer, added->PageNo);
    list.push_back(added->PageNo);
    previous = std::move(added);
  }
  first_page_ = list.front();
  size_ = size;
  page_list_ = std::move(list);
}

TSDBInternalFileHeader TSDBInternalDBDirectAccessFile::ReadHeader(int32_t first_page) {
  uint8_t bytes[internal_file::kHeaderSize];
  // The file header is the start of the page's data part, which follows the page header of
  // page_header::kSize bytes.
  page_manager_.ReadPageBytes(bytes, first_page, sizeof bytes, page_header::kSize);
  return internal_file::LoadHeader(bytes);
}

std::vector<int32_t> TSDBInternalDBDirectAccessFile::ReadChain(int32_t first_page, int32_t size,
                                                               const uint8_t* first_header) {
  const int32_t pages = internal_file::PagesFor(size, page_manager_.PageDataSize);
  std::vector<int32_t> list;
  list.reserve(static_cast<size_t>(std::max(pages, 0)));
  int32_t page_no = first_page;
  // The size fixes the number of rounds, so a circular link cannot keep the walk going. A link
  // below 0 before that number is reached raises.
  for (int32_t i = 0; i < pages; ++i) {
    if (page_no < 0) SdbRaiseFmt(Err::kInternalFileChainShort, kChainShortText, {size, i, pages});
    // Byte 0 is left out: another process may hold it as the whole-file lock.
    uint8_t header[page_header::kSize];
    // Slot 0 of `header` stays unset on both paths, and the bytes go in from index 1, so each
    // field sits at its true page offset.
    if (i == 0 && first_header != nullptr)
      std::memcpy(header + 1, first_header, page_header::kSize - 1);
    else
      page_manager_.ReadPageBytes(header + 1, page_no, page_header::kSize - 1, 1);
    const TSDBPageType type = PageHeaderType(header);
    if (type != page_type_)
      SdbRaiseFmt(Err::kDirectFilePageType, "Invalid PageType found: %d but wanted: %d",
                  {static_cast<int>(type), static_cast<int>(page_type_)});
    list.push_back(page_no);
    page_no = PageHeaderNextPageNo(header);
  }
  return list;
}

void TSDBInternalDBDirectAccessFile::DeleteFile(int32_t first_page) {
  const int32_t start = first_page != -1 ? first_page : first_page_;
  if (start == -1) return;
  // The whole chain is read and its page types checked before the first removal, so an error on
  // the way leaves every page in place.
  const std::vector<int32_t> pages = ReadChain(start, ReadHeader(start).StoredSize);
  for (int32_t page_no : pages) page_manager_.RemovePage(internal_file::kSystemSession, page_no);
  CloseFile();
}

void TSDBInternalDBDirectAccessFile::OpenFile(int32_t first_page) {
  // Closing first means that a failed read or a bad chain leaves the object closed, not still open
  // on the former file.
  CloseFile();
  // The first page's header and the file's header lie side by side (byte 0 left out, as in
  // ReadChain): one read brings both.
  uint8_t bytes[page_header::kSize - 1 + internal_file::kHeaderSize];
  page_manager_.ReadPageBytes(bytes, first_page, sizeof bytes, 1);
  // The buffer begins at page byte 1, so the file header, at page offset page_header::kSize, sits
  // at index page_header::kSize - 1.
  const int32_t size = internal_file::LoadHeader(bytes + page_header::kSize - 1).StoredSize;
  page_list_ = ReadChain(first_page, size, bytes);
  size_ = size;
  // Set last, because IsOpen goes by this member and the operations it admits rely on the page
  // list and the size.
  first_page_ = first_page;
}

// Resets the object's own state only; a byte lock taken through it is not let go here.
void TSDBInternalDBDirectAccessFile::CloseFile() {
  first_page_ = -1;
  size_ = 0;
  page_list_.clear();
}

// size_ is not updated by this read, so the range checks go on using the size from open or
// creation.
int32_t TSDBInternalDBDirectAccessFile::GetSize() {
  CheckOpen("GetSize");
  return ReadHeader(first_page_).StoredSize;
}

// With a page data size of 100, position 95 becomes 105: the second page in the list, 5 bytes past
// its page header. The index is not checked, and position == size_ can fall one past the list, for
// instance size 90 with a single page, so callers come here only for a byte that exists.
TSDBInternalDBDirectAccessFile::Place TSDBInternalDBDirectAccessFile::PlaceOf(
    int32_t position) const {
  const internal_file::Location at = internal_file::Locate(position, page_manager_.PageDataSize);
  return {page_list_[static_cast<size_t>(at.PageIndex)], page_header::kSize + at.DataOffset};
}

TSDBInternalDBDirectAccessFile::Place TSDBInternalDBDirectAccessFile::BytePlace(
    const char* operation, int32_t position) const {
  // The open check must come first: a closed file has size 0, and CheckByte would report a seek
  // error in its place.
  CheckOpen(operation);
  CheckByte(position);
  return PlaceOf(position);
}

void TSDBInternalDBDirectAccessFile::CheckByte(int32_t position) const {
  if (position < 0 || position >= size_)
    SdbRaiseFmt(Err::kDirectFileSeekBeyondSize,
                "Seek position bigger then file size. FileSize=%d. Position=%d", {size_, position});
}

void TSDBInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count,
                                                      int32_t position) {
  CheckOpen("DirectReadBuffer");
  // position may equal size_ when nothing is to be read. The count is compared with the space
  // left, not added to position, so a large count cannot overflow.
  if (position < 0 || position > size_ || (count > 0 && count > size_ - position))
    SdbRaiseFmt(Err::kDirectFileSeekBeyondSize,
                "Seek position bigger then file size. FileSize=%d. Position=%d", {size_, position});
  auto* out = static_cast<uint8_t*>(buffer);
  // One past the last byte of a page, counted from the page start like OffsetInPage.
  const int32_t page_end = page_manager_.PageDataSize + page_header::kSize;
  // One read per page touched. With a page data size of 100, 20 bytes from position 85 are split
  // into 5, up to the end of the first page, and 15 from the start of the next one's data.
  while (count > 0) {
    const Place at = PlaceOf(position);
    const int32_t n = std::min(count, page_end - at.OffsetInPage);
    page_manager_.ReadPageBytes(out, at.PageNo, n, at.OffsetInPage);
    out += n;
    position += n;
    count -= n;
  }
}

void TSDBInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count,
                                                       int32_t position) {
  CheckOpen("DirectWriteBuffer");
  // The sum is taken in 64 bits so that it cannot wrap. This test precedes the position check, so
  // a write starting past the end reports kDirectFileWriteBeyondEnd; a write never extends the
  // file.
  if (count > 0 && static_cast<int64_t>(position) + count > size_)
    SdbRaiseFmt(Err::kDirectFileWriteBeyondEnd,
                "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                {size_, position, count});
  if (position < 0 || position > size_)
    SdbRaiseFmt(Err::kDirectFileSeekBeyondSize,
                "Seek position bigger then file size. FileSize=%d. Position=%d", {size_, position});
  const auto* in = static_cast<const uint8_t*>(buffer);
  const int32_t page_end = page_manager_.PageDataSize + page_header::kSize;
  while (count > 0) {
    const Place at = PlaceOf(position);
    const int32_t n = std::min(count, page_end - at.OffsetInPage);
    // A range that crosses pages goes out as separate writes, so another process can see a part of
    // it unless both sides hold the whole-file lock.
    page_manager_.WritePageBytes(in, at.PageNo, n, at.OffsetInPage);
    in += n;
    position += n;
    count -= n;
  }
}

bool TSDBInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  // Page byte 0 belongs to the page header. Content locks start at page_header::kSize or later, so
  // the whole-file lock never collides with a LockByte position.
  return page_manager_.LockPageByte(first_page_, 0);
}

bool TSDBInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return page_manager_.UnlockPageByte(first_page_, 0);
}

bool TSDBInternalDBDirectAccessFile::IsFileLocked() {
  CheckOpen("IsFileLocked");
  return page_manager_.IsPageByteLocked(first_page_, 0);
}

bool TSDBInternalDBDirectAccessFile::LockByte(int32_t position) {
  const Place at = BytePlace("LockByte", position);
  return page_manager_.LockPageByte(at.PageNo, at.OffsetInPage);
}

bool TSDBInternalDBDirectAccessFile::UnlockByte(int32_t position) {
  const Place at = BytePlace("UnlockByte", position);
  return page_manager_.UnlockPageByte(at.PageNo, at.OffsetInPage);
}

bool TSDBInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
  const Place at = BytePlace("IsByteLocked", position);
  return page_manager_.IsPageByteLocked(at.PageNo, at.OffsetInPage);
}

bool TSDBInternalDBDirectAccessFile::FileLockAndRegionsFreeInOneQuestion(const Region* regions,
                                                                         size_t count) {
  CheckOpen("FileLockAndRegionsFreeInOneQuestion");
  using PageBytes = TSDBDiskPageManager::PageBytes;
  // One slot is taken by the whole-file lock, so `count` regions need count + 1. False here means
  // that the single question cannot answer, not that something is locked.
  if (count + 1 > TSDBDiskPageManager::kMaxQuestionRegions) return false;
  PageBytes bytes[TSDBDiskPageManager::kMaxQuestionRegions];
  bytes[0] = {0, 1};  // the whole-file lock
  for (size_t i = 0; i < count; ++i) {
    const Region& region = regions[i];
    // The sign of Position is tested before the subtraction, which therefore cannot overflow.
    // Passing also guarantees that the last byte computed below lies within the content.
    if (region.Count <= 0 || region.Position < 0 || region.Count > size_ - region.Position)
      return false;
    const Place first = PlaceOf(region.Position);
    const Place last = PlaceOf(region.Position + region.Count - 1);
    // Content is contiguous within a page, so when a region's first and last bytes are on the
    // first page, the bytes between them are too.
    if (first.PageNo != first_page_ || last.PageNo != first_page_) return false;
    bytes[i + 1] = {first.OffsetInPage, region.Count};
  }
  return page_manager_.PageRegionsFreeInOneQuestion(first_page_, bytes, count + 1);
}

bool TSDBInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
  CheckOpen("IsRegionLocked");
  // Must come before the range checks: with count 0 the second one would test position - 1 and
  // raise for position 0.
  if (count <= 0) return false;
  CheckByte(position);
  CheckByte(position + count - 1);
  const int32_t page_end = page_manager_.PageDataSize + page_header::kSize;
  // The pages are asked one after another, and the first held part ends the search. False
  // therefore means that each part was free when it was asked, not that all were free at one
  // moment, unless the callers serialise with the whole-file lock.
  while (count > 0) {
    const Place at = PlaceOf(position);
    const int32_t n = std::min(count, page_end - at.OffsetInPage);
    if (page_manager_.IsPageRegionLocked(at.PageNo, at.OffsetInPage, n)) return true;
    position += n;
    count -= n;
  }
  return false;
}

}  // namespace sdb
