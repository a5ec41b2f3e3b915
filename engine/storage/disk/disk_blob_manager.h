// TSDBDiskBlobManager: the large field values (BLOB, MEMO, WIDEMEMO) of one disk table, and
// the per-record cache through which cursors read and write them.
//
// Stored values.  A value is the stored bytes of its compressed large-value stream (L bytes).
// With D the page data size, a value with L + 24 < D is small: an entry on a shared small-
// value page (small_blob_page.h), found through the table's large-value page index by free
// space; a larger one gets a run of pages of its own (large_blob_pages.h).  A record refers to
// its value through the field's reference (blob_page_format.h): {page, entry id}, the entry id
// -1 for a large value.  A reference with entry id 255 comes only from files of older writers
// (this manager never hands that id out): it is read, and freed, as either kind, the large
// reading first when its page count n and length L satisfy (n - 2) x D < L < n x D.
//
// Cache.  A value a cursor reads or writes sits in a cache entry until the record is stored
// or its buffer released.  The record buffer's reference carries the entry's handle: an id
// into this manager's table of live entries, never a pointer.  A handle is used only while it
// names a live entry made for the same field and the same stored reference, so a buffer copied,
// stale or damaged can never reach another value's entry or freed memory.
//
// Stored pages are hostile input: every count, length, offset and link is checked against the
// page and the value before it is used (kBlobPageDamaged; reading reports kBlobUnreadable),
// and values are checked whole before a page of them is removed.
//
// Every page change runs in the session's page changes.  No lock of its own: the table object
// calls it under the database object's lock (and, multi-user, the table locks).  The cache is
// private to this process.
//
// Errors (ESDBException), by catalogue name: kBlobStreamBlockSizeZero, kBlobSizeInvalid
// (opening a stream), kBlobCacheNotReleased, kBlobNoCacheEntry, kBlobUnreadable,
// kBlobEntryNotFound, kBlobNoFreeEntryID, kBlobPageFull, kBlobPageDamaged,
// kBlobStreamInvalid, kBlobStreamRead, kBlobIndexRootRead, kBlobIndexRootWrite; the page
// cache's, the page index's, the record manager's and the streams' errors pass through.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/disk/blob_page_format.h"
#include "engine/storage/disk/btree_page_index.h"
#include "engine/storage/disk/large_blob_pages.h"
#include "engine/storage/table/local_blob_stream.h"

namespace sdb {

class TSDBBaseFieldManager;
class TSDBCursor;
class TSDBDiskRecordManager;
class TSDBStream;
class TStream;
struct TSDBBLOBDescriptor;

class TSDBDiskBlobManager {
 public:
  // Entries whose stored length L satisfies L + kSmallValueMargin < D are small values.
  static constexpr int32_t kSmallValueMargin = 24;

  // Borrowed, and must outlive the manager: the database's page manager, the table's field
  // and record managers.
  TSDBDiskBlobManager(TSDBPageManager* page_manager, TSDBBaseFieldManager* field_manager,
                      TSDBDiskRecordManager* record_manager);
  // Frees whatever cache entries are left (CheckAllReleased tells the owner about them first).
  ~TSDBDiskBlobManager();
  TSDBDiskBlobManager(const TSDBDiskBlobManager&) = delete;
  TSDBDiskBlobManager& operator=(const TSDBDiskBlobManager&) = delete;

  // Raises kBlobCacheNotReleased "Blob cache not released" while a cache entry is live.  The
  // owner calls it before it frees the manager (a destructor cannot raise).
  void CheckAllReleased() const;

  // --- Cursor side ------------------------------------------------------------------------------
  // `stream` must be a TSDBLocalBLOBStream (else kBlobStreamInvalid).  Nothing when it was not
  // modified; otherwise the field's entry goes (also a modified one) and a new modified entry
  // holds the stream's stored bytes; the field is NULL when the value is empty.  Raises
  // kBlobStreamRead when the stored bytes cannot be read whole or pass 2 GB.
  void WriteBlobFromStream(uint8_t* buffer, int32_t field_no, TSDBStream* stream);
  // NULL field: block count and uncompressed size 0.  Otherwise the value's stored bytes into
  // `stream` (loaded into a cache entry first when the buffer has none: kBlobUnreadable when
  // that fails) and its block count and uncompressed size into `descriptor`.
  void ReadBlobToStream(int32_t session_id, uint8_t* buffer, TStream& stream,
                        TSDBBLOBDescriptor& descriptor, int32_t field_no);
  // Frees the field's cache entry and clears the handle; a modified entry stays unless `force`.
  void ReleaseBlob(uint8_t* buffer, int32_t field_no, bool force);
  // The stream a cursor opens on the field (mode 0 write, 1 read, 2 read and write): over an
  // empty value in mode 0, without a buffer or for a NULL field, else over the field's value.
  // `in_memory_only`: the table's DisableTempFiles.  Raises kBlobStreamBlockSizeZero for a
  // field without block size, kBlobSizeInvalid for a negative stored size; on a failure the
  // field's entry is released (forced).
  std::unique_ptr<TSDBStream> CreateBlobStream(int32_t session_id, uint8_t* buffer,
                                               int32_t field_no, TSDBBlobOpenMode mode,
                                               bool in_memory_only, TSDBCursor* cursor);

  // --- Record side ------------------------------------------------------------------------------
  // StoreBlob / DeleteBlob for every large field of the record.
  void StoreBlobs(int32_t session_id, uint8_t* buffer);
  void DeleteBlobs(int32_t session_id, uint8_t* buffer);
  // Only for a field with a modified entry: the entry's value is written (none when empty),
  // the value the reference named before is freed, the reference names the new value (or
  // {-1, -1}) and the entry goes.  When freeing the old value fails, the new one is freed
  // again and the reference kept.
  void StoreBlob(int32_t session_id, uint8_t* buffer, int32_t field_no);
  // A non-NULL field's stored value is freed and the reference becomes {-1, -1}; an entry
  // loses its modified flag.
  void DeleteBlob(int32_t session_id, uint8_t* buffer, int32_t field_no);
  // Every record in storage order loses its values; the page index is emptied (root kept).
  // Nothing when the table has no large field.
  void DeleteAllBlobs(int32_t session_id);
  // DeleteAllBlobs, then the page index goes (root -1).
  void DropAllBlobs(int32_t session_id);
  // A new empty page index (engine-internal session -2).
  void CreatePageIndex();
  // The page index root, 4 bytes of the table metadata.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // --- Stored values ----------------------------------------------------------------------------
  // Writes a value as small or large (by its length) and answers its reference.  A failure
  // leaves nothing behind.
  TSDBBlobReference WriteValue(int32_t session_id, const TSDBBlobEntryHeader& header,
                               const uint8_t* bytes);
  // Frees a stored value whole after checking it; kBlobEntryNotFound for a small entry its
  // page lacks (or a value of either kind that is neither), kBlobPageDamaged.
  void FreeValue(int32_t session_id, const TSDBBlobReference& reference);
  // Header and stored bytes of a stored value; raises (kBlobUnreadable for a small entry its
  // page lacks, kBlobPageDamaged) rather than reading outside a page.
  void ReadValue(int32_t session_id, const TSDBBlobReference& reference,
                 TSDBBlobEntryHeader& header, MemBlock& bytes);

  bool HasBlobFields() const;
  size_t LiveCacheEntries() const { return cache_.size(); }
  TSDBBTreeBlobPageIndex& PageIndex() { return page_index_; }

 private:
  struct CacheEntry {
    uint32_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    bool Modified = false;
    MemBlock Data;  // the stored bytes (none for an empty value)
    int32_t Length = 0;
    // What the entry was made for: the field and the reference its buffer held.
    int32_t FieldNo = -1;
    TSDBBlobReference Reference;
  };
  enum class Kind { kSmall, kLarge };

  uint8_t* FieldBytes(uint8_t* buffer, int32_t field_no) const;
  // The live entry the buffer's handle names for this field and reference; null otherwise.
  CacheEntry* FindEntry(uint8_t* buffer, int32_t field_no);
  // A new entry for the field, its handle written into the buffer.
  CacheEntry& AddEntry(uint8_t* buffer, int32_t field_no);
  void RemoveEntry(uint8_t* buffer, int32_t field_no);
  // The value the buffer's reference names, loaded into a new cache entry.
  CacheEntry& LoadBlob(int32_t session_id, uint8_t* buffer, int32_t field_no);
  void WriteEntryToStream(const CacheEntry* entry, TStream& stream);

  TSDBBlobReference WriteSmall(int32_t session_id, const TSDBBlobEntryHeader& header,
                               const uint8_t* bytes);
  void ReadSmall(int32_t session_id, const TSDBBlobReference& reference,
                 TSDBBlobEntryHeader& header, MemBlock& bytes);
  void ReadLarge(int32_t session_id, int32_t page_no, TSDBBlobEntryHeader& header,
                 MemBlock& bytes);
  // Checks that the small entry exists (kBlobEntryNotFound otherwise), then frees it.
  void FreeSmall(int32_t session_id, const TSDBBlobReference& reference, bool check_only);
  // The order in which a reference of either kind is tried.
  Kind FirstGuess(int32_t session_id, int32_t page_no);

  TSDBPageManager* const page_manager_;
  TSDBBaseFieldManager* const field_manager_;
  TSDBDiskRecordManager* const record_manager_;
  TSDBBTreeBlobPageIndex page_index_;
  std::unordered_map<uint32_t, CacheEntry> cache_;
  uint32_t next_handle_ = 1;
};

}  // namespace sdb
