/*
 * Moves large field values between cursor streams, an in-memory cache and the pages of a disk
 * table. A read runs from CreateBlobStream through ReadBlobToStream and LoadBlob to ReadValue, and
 * leaves an entry in the cache. A changed stream comes back through WriteBlobFromStream, which
 * touches only the cache and the record buffer; pages change when StoreBlob or DeleteBlob runs.
 * Both put a new reference into the buffer, so the record has to be saved after them. Buffer and
 * cache are tied together by a handle and a stored reference, which must change in the right
 * order.
 */
#include "engine/storage/disk/disk_blob_manager.h"

#include <cstring>
#include <utility>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_record_manager.h"
#include "engine/storage/disk/small_blob_page.h"
#include "engine/storage/pages/insert_page.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/streams/temporary_stream.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/local_blob_stream.h"

namespace sdb {

namespace {
// The entry id -1 also marks a large value, so it is the page number -1 that sets this pair apart.
constexpr TSDBBlobReference kNoValue{-1, -1};
}  // namespace

TSDBDiskBlobManager::TSDBDiskBlobManager(TSDBPageManager* page_manager,
                                         TSDBBaseFieldManager* field_manager,
                                         TSDBDiskRecordManager* record_manager)
    : page_manager_(page_manager),
      field_manager_(field_manager),
      record_manager_(record_manager),
      page_index_(page_manager) {}

TSDBDiskBlobManager::~TSDBDiskBlobManager() = default;

void TSDBDiskBlobManager::CheckAllReleased() const {
  // Entries made by plain reads count too: StoreBlob removes only modified ones, so a buffer that
  // merely had a value read must still be released before this passes.
  if (!cache_.empty()) SdbRaise(Err::kBlobCacheNotReleased);
}

bool TSDBDiskBlobManager::HasBlobFields() const { return field_manager_->FirstBlobField() >= 0; }

// --- Cache entries -------------------------------------------------------------------------------

uint8_t* TSDBDiskBlobManager::FieldBytes(uint8_t* buffer, int32_t field_no) const {
  return buffer + field_manager_->FieldDefs.GetItem(field_no)->BufferOffset;
}

TSDBDiskBlobManager::CacheEntry* TSDBDiskBlobManager::FindEntry(uint8_t* buffer,
                                                                int32_t field_no) {
  const uint8_t* field = FieldBytes(buffer, field_no);
  const uint32_t handle = TSDBBlobReference::LoadHandle(field);
  // AddEntry never hands out 0, so 0 in the buffer means the field has no entry.
  if (handle == 0) return nullptr;
  auto it = cache_.find(handle);
  if (it == cache_.end()) return nullptr;
  CacheEntry& entry = it->second;
  // A live handle alone proves nothing. If the entry was made for {7, 3} and a buffer with the
  // same handle now holds {9, 1}, the answer is null and the caller loads the value afresh.
  if (entry.FieldNo != field_no || !(entry.Reference == TSDBBlobReference::Load(field)))
    return nullptr;
  return &entry;
}

// Overwrites any handle the buffer carries without erasing the entry behind it, so callers first
// make sure that there is none: by RemoveEntry, or because FindEntry found nothing. The returned
// reference survives later insertions, as unordered_map does not move its elements, but not the
// removal of this entry.
TSDBDiskBlobManager::CacheEntry& TSDBDiskBlobManager::AddEntry(uint8_t* buffer,
                                                               int32_t field_no) {
  uint8_t* field = FieldBytes(buffer, field_no);
  // Handles are not reused soon (a copy of an old buffer may still carry one) and never 0.
  uint32_t handle;
  // The counter is unsigned: after 4294967295 it wraps to 0, which is skipped, and then passes
  // over numbers whose entries are still live.
  do {
    handle = next_handle_++;
  } while (handle == 0 || cache_.count(handle) != 0);
  CacheEntry& entry = cache_[handle];
  entry.FieldNo = field_no;
  entry.Reference = TSDBBlobReference::Load(field);
  TSDBBlobReference::StoreHandle(field, handle);
  return entry;
}

// The handle is cleared even when it matches no entry of this field; another buffer's entry is
// then left alone. Erasing comes first because it needs the handle.
void TSDBDiskBlobManager::RemoveEntry(uint8_t* buffer, int32_t field_no) {
  uint8_t* field = FieldBytes(buffer, field_no);
  if (FindEntry(buffer, field_no) != nullptr) cache_.erase(TSDBBlobReference::LoadHandle(field));
  TSDBBlobReference::StoreHandle(field, 0);
}

void TSDBDiskBlobManager::ReleaseBlob(uint8_t* buffer, int32_t field_no, bool force) {
  const CacheEntry* entry = FindEntry(buffer, field_no);
  // Until StoreBlob runs, a modified entry holds the only copy of the new value, so an unforced
  // release must not drop it.
  if (entry != nullptr && entry->Modified && !force) return;
  RemoveEntry(buffer, field_no);
}

TSDBDiskBlobManager::CacheEntry& TSDBDiskBlobManager::LoadBlob(int32_t session_id,
                                                               uint8_t* buffer,
                                                               int32_t field_no) {
  const TSDBBlobReference reference = TSDBBlobReference::Load(FieldBytes(buffer, field_no));
  TSDBBlobEntryHeader header;
  MemBlock bytes;
  // Reading comes before AddEntry, so a value that cannot be read leaves neither an entry in the
  // cache nor a handle in the buffer.
  if (reference.DesignatesValue()) ReadValue(session_id, reference, header, bytes);
  CacheEntry& entry = AddEntry(buffer, field_no);
  entry.BlockCount = header.BlockCount;
  entry.UncompressedSize = header.UncompressedSize;
  entry.Length = static_cast<int32_t>(header.StoredLength);
  entry.Data = std::move(bytes);
  return entry;
}

void TSDBDiskBlobManager::WriteEntryToStream(const CacheEntry* entry, TStream& stream) {
  if (entry == nullptr) SdbRaise(Err::kBlobNoCacheEntry);
  if (entry->Length > 0) stream.WriteBuffer(entry->Data.data(), entry->Length);
}

// --- Cursor side ---------------------------------------------------------------------------------

void TSDBDiskBlobManager::WriteBlobFromStream(uint8_t* buffer, int32_t field_no,
                                              TSDBStream* stream) {
  auto* local = dynamic_cast<TSDBLocalBLOBStream*>(stream);
  if (local == nullptr || local->CompressedStream() == nullptr ||
      local->UnderlyingStream() == nullptr)
    SdbRaise(Err::kBlobStreamInvalid);
  if (!local->Modified()) return;
  TSDBCompressedBLOBStream& compressed = *local->CompressedStream();
  TStream& underlying = *local->UnderlyingStream();
  const int64_t length = underlying.Size();
  // The entry keeps its length as int32_t, so 2147483647 bytes is the longest value accepted; the
  // check makes the casts below exact.
  if (length < 0 || length > INT32_MAX)
    SdbRaiseFmt(Err::kBlobStreamRead,
                "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                "Bytes Read = %d",
                {0, length, length, 0});
  // The bytes are read in full before the old entry goes, so a failed read leaves the field's
  // earlier cached value in place.
  MemBlock bytes;
  if (length > 0) {
    bytes = MemBlock(static_cast<int32_t>(length));
    underlying.SetPosition(0);
    ReadStreamChecked(bytes.data(), static_cast<int32_t>(length), underlying,
                      Err::kBlobStreamRead);
  }
  RemoveEntry(buffer, field_no);
  // The buffer still holds the reference of the value on disk, and the new entry records it.
  // StoreBlob relies on that to find the entry and to free the replaced value.
  CacheEntry& entry = AddEntry(buffer, field_no);
  entry.BlockCount = static_cast<uint32_t>(compressed.BlockCount());
  entry.UncompressedSize = compressed.UncompressedSize();
  entry.Length = static_cast<int32_t>(length);
  entry.Data = std::move(bytes);
  entry.Modified = true;
  // NULL follows the uncompressed size, not the stored length; StoreBlob uses the same measure to
  // decide whether a value is written at all.
  SetFieldNullFlag(buffer, field_no, entry.UncompressedSize == 0);
}

void TSDBDiskBlobManager::ReadBlobToStream(int32_t session_id, uint8_t* buffer, TStream& stream,
                                           TSDBBLOBDescriptor& descriptor, int32_t field_no) {
  if (GetFieldNullFlag(buffer, field_no)) {
    descriptor.BlockCount = 0;
    descriptor.UncompressedSize = 0;
    return;
  }
  // A modified entry is found here as well, so a cursor reads back its own unsaved value rather
  // than the one on disk.
  CacheEntry* entry = FindEntry(buffer, field_no);
  if (entry == nullptr) {
    try {
      entry = &LoadBlob(session_id, buffer, field_no);
    } catch (const ESDBException&) {
      SdbRaise(Err::kBlobUnreadable);
    }
  }
  WriteEntryToStream(entry, stream);
  descriptor.BlockCount = entry->BlockCount;
  descriptor.UncompressedSize = entry->UncompressedSize;
}

std::unique_ptr<TSDBStream> TSDBDiskBlobManager::CreateBlobStream(int32_t session_id,
                                                                  uint8_t* buffer,
                                                                  int32_t field_no, TSDBBlobOpenMode mode,
                                                                  bool in_memory_only,
                                                                  TSDBCursor* cursor) {
  TSDBBLOBDescriptor descriptor = TSDBBLOBDescriptor::ForField(
      *field_manager_->FieldDefs.GetItem(field_no), Err::kBlobStreamBlockSizeZero);
  auto underlying = std::make_unique<TSDBTemporaryStream>(in_memory_only);
  // The order of the tests matters: the null flag is read only once the buffer is known to exist.
  const bool is_new = mode == TSDBBlobOpenMode::kWrite || buffer == nullptr ||
                      GetFieldNullFlag(buffer, field_no);
  std::unique_ptr<TSDBCompressedBLOBStream> compressed;
  if (is_new) {
    compressed = std::make_unique<TSDBCompressedBLOBStream>(*underlying, false, true, descriptor);
  } else {
    try {
      ReadBlobToStream(session_id, buffer, *underlying, descriptor, field_no);
      // Filling the stream left its position behind the last byte, while the compressed stream has
      // to begin at the first.
      underlying->SetPosition(0);
      if (descriptor.UncompressedSize < 0) SdbRaise(Err::kBlobSizeInvalid);
      compressed =
          std::make_unique<TSDBCompressedBLOBStream>(*underlying, false, false, descriptor);
    } catch (...) {
      // Forced, so that a modified entry goes too; otherwise the next open would meet the same
      // unusable value in the cache.
      ReleaseBlob(buffer, field_no, true);
      throw;
    }
  }
  // Moving the pointers hands over ownership only. The underlying stream stays at its address, so
  // what the compressed stream was built on remains valid.
  return std::make_unique<TSDBLocalBLOBStream>(std::move(compressed), std::move(underlying),
                                               cursor, mode, field_no);
}

// --- Record side ---------------------------------------------------------------------------------

void TSDBDiskBlobManager::StoreBlobs(int32_t session_id, uint8_t* buffer) {
  const TSDBFieldDefs& fields = field_manager_->FieldDefs;
  // Fields are stored one at a time: if one raises, those before it already have their new
  // references in the buffer.
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsBlobBaseType(fields.GetItem(i)->BaseType)) StoreBlob(session_id, buffer, i);
}

void TSDBDiskBlobManager::DeleteBlobs(int32_t session_id, uint8_t* buffer) {
  const TSDBFieldDefs& fields = field_manager_->FieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsBlobBaseType(fields.GetItem(i)->BaseType)) DeleteBlob(session_id, buffer, i);
}

void TSDBDiskBlobManager::StoreBlob(int32_t session_id, uint8_t* buffer, int32_t field_no) {
  CacheEntry* entry = FindEntry(buffer, field_no);
  // An unmodified entry merely mirrors what the pages already hold, so there is nothing to write
  // and the entry stays.
  if (entry == nullptr || !entry->Modified) return;
  uint8_t* field = FieldBytes(buffer, field_no);
  const TSDBBlobReference old = TSDBBlobReference::Load(field);
  TSDBBlobReference fresh = kNoValue;
  if (entry->UncompressedSize > 0) {
    TSDBBlobEntryHeader header;
    header.BlockCount = entry->BlockCount;
    header.StoredLength = entry->Length;
    header.UncompressedSize = entry->UncompressedSize;
    fresh = WriteValue(session_id, header, entry->Data.data());
  }
  // The new value is written before the old one goes, so that a failure on either side leaves
  // the record with a value that exists.
  if (old.DesignatesValue()) {
    try {
      FreeValue(session_id, old);
    } catch (...) {
      if (fresh.DesignatesValue()) {
        DropFailure([&] { FreeValue(session_id, fresh); });
      }
      // Buffer and entry are still untouched here: the field keeps its old reference and the entry
      // stays modified, so the store can be tried again.
      throw;
    }
  }
  // Must come before the new reference is stored. FindEntry compares the buffer's reference with
  // the entry's: with {9, 1} already written over {7, 3} it would find nothing, and the entry
  // would stay in the cache with its handle gone.
  RemoveEntry(buffer, field_no);
  fresh.Store(field);
}

void TSDBDiskBlobManager::DeleteBlob(int32_t session_id, uint8_t* buffer, int32_t field_no) {
  if (GetFieldNullFlag(buffer, field_no)) return;
  // Looked up before the reference changes, as afterwards it would no longer match.
  CacheEntry* entry = FindEntry(buffer, field_no);
  uint8_t* field = FieldBytes(buffer, field_no);
  const TSDBBlobReference reference = TSDBBlobReference::Load(field);
  // Freed while the buffer still names the value, so a failure leaves the reference as it was.
  if (reference.DesignatesValue()) FreeValue(session_id, reference);
  kNoValue.Store(field);
  if (entry != nullptr) {
    entry->Modified = false;
    // Kept equal to the buffer's reference, or a later ReleaseBlob could not find the entry.
    entry->Reference = kNoValue;  // still the buffer's entry, to be released with it
  }
}

void TSDBDiskBlobManager::DeleteAllBlobs(int32_t session_id) {
  if (!HasBlobFields()) return;
  MemBlock scratch(field_manager_->FieldDefs.GetRecordSize(), true);
  TSDBGetRecordRequest request;
  request.BOF = true;
  request.Mode = grmNext;
  request.Buffer = scratch.data();
  // Storage order moves to ever higher pages and slots, so the walk ends.
  for (;;) {
    record_manager_->GetRecord(session_id, request);
    if (request.Result != grrRecord) break;
    // Only the scratch copy has its references cleared; nothing here writes them back, so values
    // must not be read through the stored records afterwards.
    DeleteBlobs(session_id, scratch.data());
  }
  // Comes after the walk, because FreeSmall takes each small value out of this index as it goes.
  page_index_.Empty(session_id);
}

void TSDBDiskBlobManager::DropAllBlobs(int32_t session_id) {
  if (!HasBlobFields()) return;
  DeleteAllBlobs(session_id);
  page_index_.Drop(session_id);
}

void TSDBDiskBlobManager::CreatePageIndex() { page_index_.CreateRoot(-2); }

void TSDBDiskBlobManager::LoadFromStream(TStream& stream) {
  page_index_.LoadRootFromStream(stream, Err::kBlobIndexRootRead);
}

void TSDBDiskBlobManager::SaveToStream(TStream& stream) const {
  page_index_.SaveRootToStream(stream, Err::kBlobIndexRootWrite);
}

// --- Stored values -------------------------------------------------------------------------------

TSDBBlobReference TSDBDiskBlobManager::WriteValue(int32_t session_id,
                                                  const TSDBBlobEntryHeader& header,
                                                  const uint8_t* bytes) {
  // With a page data size of 4000, a value of 3975 bytes is small (3999 < 4000) and one of 3976 is
  // large.
  if (header.StoredLength + kSmallValueMargin < page_manager_->PageDataSize)
    return WriteSmall(session_id, header, bytes);
  TSDBLargeBlobPages pages(*page_manager_, session_id);
  return {pages.Write(header, bytes), TSDBBlobReference::kLargeEntryID};
}

TSDBBlobReference TSDBDiskBlobManager::WriteSmall(int32_t session_id,
                                                  const TSDBBlobEntryHeader& header,
                                                  const uint8_t* bytes) {
  // Header and bytes together. FreeSmall works out the same sum, and the amount added to the index
  // has to equal the amount removed later.
  const auto needed = static_cast<int32_t>(TSDBBlobEntryHeader::kSize + header.StoredLength);
  int32_t page_no = -1;
  TSDBPageGuard found;
  if (page_index_.FindPageWithRoom(session_id, needed, page_no))
    found = GetBlobPage(*page_manager_, session_id, page_no);
  TSDBInsertPage page(*page_manager_, session_id, std::move(found), ptTableBlob);
  TSDBSmallBlobPage entries(page.get());
  TSDBBlobEntryHeader entry = header;
  entry.EntryID = entries.NewEntryID();
  entries.AddBlob(entry, bytes);
  try {
    page_index_.AddItem(session_id, needed, page.PageNo());
  } catch (...) {
    // Takes back the entry just added, which relies on AddBlob putting a new entry last on the
    // page.
    entries.DeleteBlob(entries.GetEntryCount() - 1);
    throw;
  }
  page.Keep();
  // The reference carries the entry's id, not its index; FindEntry turns the id into an index at
  // each use.
  return {page.PageNo(), entry.EntryID};
}

void TSDBDiskBlobManager::ReadSmall(int32_t session_id, const TSDBBlobReference& reference,
                                    TSDBBlobEntryHeader& header, MemBlock& bytes) {
  TSDBPageGuard guard = GetBlobPage(*page_manager_, session_id, reference.PageNo);
  const TSDBSmallBlobPage page(guard.get());
  int32_t index;
  if (!page.FindEntry(reference.EntryID, index)) SdbRaise(Err::kBlobUnreadable);
  header = page.EntryHeader(index);
  const auto length = static_cast<int32_t>(header.StoredLength);
  if (length > 0) {
    bytes = MemBlock(length);
    // Copied out while the guard still holds the page, so the caller's block does not depend on
    // it.
    std::memcpy(bytes.data(), page.EntryData(index), static_cast<size_t>(length));
  }
  guard.Release();
}

void TSDBDiskBlobManager::ReadLarge(int32_t session_id, int32_t page_no,
                                    TSDBBlobEntryHeader& header, MemBlock& bytes) {
  TSDBLargeBlobPages pages(*page_manager_, session_id);
  const TSDBLargeBlobPages::Layout layout = pages.ReadLayout(page_no, false);
  header = layout.Header;
  if (header.StoredLength > 0) {
    bytes = MemBlock(static_cast<int32_t>(header.StoredLength));
    pages.ReadData(layout, bytes.data());
  }
}

TSDBDiskBlobManager::Kind TSDBDiskBlobManager::FirstGuess(int32_t session_id, int32_t page_no) {
  try {
    TSDBPageGuard guard = GetBlobPage(*page_manager_, session_id, page_no);
    const uint8_t* data = guard->GetData();
    const int64_t length = LoadLE<int64_t>(data + TSDBBlobEntryHeader::kStoredLengthOffset);
    const int64_t count = LoadLE<int32_t>(data + TSDBLargeBlobPages::kPageCountOffset);
    guard.Release();
    const int64_t data_size = page_manager_->PageDataSize;
    // With a data size of 4000 and a count of 3, lengths from 4001 to 11999 suggest a large value.
    // On a small-value page these offsets hold other data, so this is only a guess. The arithmetic
    // is 64-bit, so a wild count cannot overflow it.
    return (count - 2) * data_size < length && length < count * data_size ? Kind::kLarge
                                                                           : Kind::kSmall;
  } catch (const ESDBException&) {
    // Either answer would do for an unreadable page: the callers try both kinds and raise their
    // own error when both fail.
    return Kind::kSmall;
  }
}

void TSDBDiskBlobManager::ReadValue(int32_t session_id, const TSDBBlobReference& reference,
                                    TSDBBlobEntryHeader& header, MemBlock& bytes) {
  if (reference.PageNo < 0) RaiseBlobPageDamaged(reference.PageNo);
  if (reference.EntryID == TSDBBlobReference::kLargeEntryID) {
    ReadLarge(session_id, reference.PageNo, header, bytes);
    return;
  }
  if (reference.EntryID != TSDBBlobReference::kEitherKindEntryID) {
    ReadSmall(session_id, reference, header, bytes);
    return;
  }
  const Kind first = FirstGuess(session_id, reference.PageNo);
  // Each kind is tried once, the likelier first. An engine error in one reading only moves on to
  // the other; other exceptions pass through.
  for (const Kind kind : {first, first == Kind::kLarge ? Kind::kSmall : Kind::kLarge}) {
    try {
      if (kind == Kind::kLarge)
        ReadLarge(session_id, reference.PageNo, header, bytes);
      else
        ReadSmall(session_id, reference, header, bytes);
      return;
    } catch (const ESDBException&) {
    }
  }
  SdbRaise(Err::kBlobUnreadable);
}

void TSDBDiskBlobManager::FreeSmall(int32_t session_id, const TSDBBlobReference& reference,
                                    bool check_only) {
  TSDBPageGuard guard = GetBlobPage(*page_manager_, session_id, reference.PageNo);
  TSDBSmallBlobPage page(guard.get());
  int32_t index;
  if (!page.FindEntry(reference.EntryID, index)) SdbRaise(Err::kBlobEntryNotFound);
  // Lets FreeValue learn whether the entry exists without changing the page or the index.
  if (check_only) return;
  const auto size =
      static_cast<int32_t>(TSDBBlobEntryHeader::kSize + page.EntryHeader(index).StoredLength);
  // The index first: when it refuses, the page is still as it was.
  page_index_.RemoveItem(session_id, size, reference.PageNo);
  page.DeleteBlob(index);
  // Asked while the guard still holds the page; the page itself is removed only after the guard
  // has let go of it.
  const bool now_empty = page.GetEntryCount() == 0;
  guard.Release();
  if (now_empty) page_manager_->RemovePage(session_id, reference.PageNo);
}

void TSDBDiskBlobManager::FreeValue(int32_t session_id, const TSDBBlobReference& reference) {
  if (!reference.DesignatesValue()) return;
  if (reference.PageNo < 0) RaiseBlobPageDamaged(reference.PageNo);
  TSDBLargeBlobPages pages(*page_manager_, session_id);
  if (reference.EntryID == TSDBBlobReference::kLargeEntryID) {
    // ReadLayout goes over the whole value first, so a damaged one raises before Free gives up a
    // page.
    pages.Free(pages.ReadLayout(reference.PageNo, true));
    return;
  }
  if (reference.EntryID != TSDBBlobReference::kEitherKindEntryID) {
    FreeSmall(session_id, reference, false);
    return;
  }
  // Either kind: a reading is checked whole before anything of it is removed.
  const Kind first = FirstGuess(session_id, reference.PageNo);
  for (const Kind kind : {first, first == Kind::kLarge ? Kind::kSmall : Kind::kLarge}) {
    TSDBLargeBlobPages::Layout layout;
    // Only the check sits inside the try. Once freeing has begun, a failure goes to the caller
    // instead of leading to a second attempt as the other kind on a value already partly removed.
    try {
      if (kind == Kind::kLarge)
        layout = pages.ReadLayout(reference.PageNo, true);
      else
        FreeSmall(session_id, reference, true);
    } catch (const ESDBException&) {
      continue;
    }
    if (kind == Kind::kLarge)
      pages.Free(layout);
    else
      FreeSmall(session_id, reference, false);
    return;
  }
  SdbRaise(Err::kBlobEntryNotFound);
}

}  // namespace sdb
