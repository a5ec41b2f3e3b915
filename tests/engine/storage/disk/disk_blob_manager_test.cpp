// Labels: diskrecords
// Large field values of a disk table: small values sharing pages and large ones in page runs
// of their own, at the threshold between them and at page ends; entry ids; the pages a value
// takes and gives back; the per-record cache and the streams cursors open; values of older
// writers whose references say "either kind".
#include "engine/storage/disk/disk_blob_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/disk/large_blob_pages.h"
#include "engine/storage/disk/small_blob_page.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/table/local_blob_stream.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/disk/disk_records_harness.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CodeOf;
using testing::DiskRecordsHarness;
using table_test::AddField;

constexpr int32_t kSession = DiskRecordsHarness::kSession;
constexpr int32_t kPic = 1;  // the BLOB field

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// Text that compresses: words from a small list.
std::vector<uint8_t> Text(size_t size) {
  static const char* const kWords[] = {"member ", "deposit ", "sale ", "receipt ", "baht "};
  std::string text;
  for (uint32_t i = 0; text.size() < size; i = i * 7 + 3) text += kWords[i % 5];
  return {text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size)};
}

// ID (INTEGER) and PIC (BLOB).
class BlobTable {
 public:
  explicit BlobTable(int32_t page_size = 4096, TSDBCompressionAlgorithm algorithm = kCompAlgNone,
                     uint8_t mode = 0)
      : table_(
            [&](TSDBFieldDefs& defs) {
              AddField(defs, "ID", AT::kInteger);
              TSDBFieldDef* pic = AddField(defs, "PIC", AT::kBlob);
              pic->BlobCompressionAlgorithm = algorithm;
              pic->BlobCompressionMode = mode;
              pic->BlobBlockSize = 8192;
            },
            page_size) {}

  TSDBDiskBlobManager& Blobs() { return table_.Blobs(); }
  int32_t DataSize() { return table_.Pages().PageDataSize; }

  // The value written into the buffer's field through a write-mode stream, as a cursor does.
  void Write(std::vector<uint8_t>& buffer, const std::vector<uint8_t>& value) {
    auto stream = Blobs().CreateBlobStream(kSession, buffer.data(), kPic,
                                           TSDBBlobOpenMode::kWrite, true, nullptr);
    EXPECT_EQ(stream->Size(), 0);
    if (value.empty())
      stream->SetModified(true);
    else
      stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
    Blobs().WriteBlobFromStream(buffer.data(), kPic, stream.get());
  }
  // The field's value through a read-mode stream; the buffer's cache entry released after.
  std::vector<uint8_t> Read(std::vector<uint8_t>& buffer) {
    auto stream = Blobs().CreateBlobStream(kSession, buffer.data(), kPic,
                                           TSDBBlobOpenMode::kRead, true, nullptr);
    std::vector<uint8_t> value(static_cast<size_t>(stream->Size()));
    if (!value.empty()) stream->ReadBuffer(value.data(), static_cast<int32_t>(value.size()));
    stream.reset();
    Blobs().ReleaseBlob(buffer.data(), kPic, false);
    return value;
  }
  TSDBBlobReference RefOf(const std::vector<uint8_t>& buffer) {
    return TSDBBlobReference::Load(buffer.data() + table_.Fields().GetItem(kPic)->BufferOffset);
  }
  void SetRef(std::vector<uint8_t>& buffer, const TSDBBlobReference& ref) {
    ref.Store(buffer.data() + table_.Fields().GetItem(kPic)->BufferOffset);
    SetFieldNullFlag(buffer.data(), kPic, false);
  }
  // A new record holding `value`.
  TSDBRecordID InsertWith(const std::vector<uint8_t>& value) {
    auto buffer = table_.NewBuffer();
    Write(buffer, value);
    Blobs().StoreBlobs(kSession, buffer.data());
    TSDBRecordID id;
    EXPECT_TRUE(table_.Records().InsertRecord(kSession, buffer.data(), id));
    return id;
  }
  std::vector<uint8_t> Record(const TSDBRecordID& id) {
    auto buffer = table_.NewBuffer();
    TSDBGetRecordRequest request;
    request.RecordID = id;
    request.Buffer = buffer.data();
    table_.Records().GetRecord(kSession, request);
    EXPECT_EQ(request.Result, grrRecord);
    return buffer;
  }
  // A stored value written straight, as StoreBlob writes an entry's bytes.
  // (Block count 3, uncompressed size the length unless given.)
  TSDBBlobReference Store(const std::vector<uint8_t>& bytes,
                          std::optional<int64_t> uncompressed = std::nullopt) {
    TSDBBlobEntryHeader header;
    header.BlockCount = 3;
    header.StoredLength = static_cast<int64_t>(bytes.size());
    header.UncompressedSize = uncompressed.value_or(header.StoredLength);
    return Blobs().WriteValue(kSession, header, bytes.data());
  }
  std::vector<uint8_t> Load(const TSDBBlobReference& ref) {
    TSDBBlobEntryHeader header;
    return Load(ref, header);
  }
  std::vector<uint8_t> Load(const TSDBBlobReference& ref, TSDBBlobEntryHeader& header) {
    MemBlock bytes;
    Blobs().ReadValue(kSession, ref, header, bytes);
    const auto* data = bytes.data();
    return {data, data + header.StoredLength};
  }
  TSDBLargeBlobPages::Layout Layout(int32_t first_page) {
    return TSDBLargeBlobPages(table_.Pages(), kSession).ReadLayout(first_page, true);
  }

  DiskRecordsHarness table_;
};

TEST(DiskBlobValues, SmallUpToTheThresholdLargeFromIt) {
  BlobTable t;
  ASSERT_EQ(t.DataSize(), 4056);
  for (size_t length : {size_t{0}, size_t{1}, size_t{4031}, size_t{4032}, size_t{4033}}) {
    SCOPED_TRACE(length);
    const auto bytes = Pattern(length, static_cast<uint32_t>(length));
    const TSDBBlobReference ref = t.Store(bytes);
    EXPECT_EQ(ref.EntryID == TSDBBlobReference::kLargeEntryID, length >= 4032);
    t.table_.Commit();
    TSDBBlobEntryHeader header;
    EXPECT_EQ(t.Load(ref, header), bytes);
    EXPECT_EQ(header.BlockCount, 3u);
    EXPECT_EQ(header.UncompressedSize, static_cast<int64_t>(length));
  }
}

TEST(DiskBlobValues, LargeRunsAndTheirPageLists) {
  // With D = 4056 the first page holds 4024 bytes, every further page 4056.
  struct Case {
    int64_t length;
    size_t data_pages, list_pages;
    bool list_on_last_data_page;
  } cases[] = {
      {4032, 2, 1, true},
      {8079, 2, 2, true},    // ends one byte before the page end: no number fits there
      {8080, 2, 1, false},   // ends exactly at the page end: the list starts a new page
      {8081, 3, 1, true},
      {4024 + 4056 * 5, 6, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    BlobTable t;
    const auto used_before = t.table_.UsedPages();
    const auto bytes = Pattern(static_cast<size_t>(c.length), 9);
    const TSDBBlobReference ref = t.Store(bytes);
    t.table_.Commit();
    const TSDBLargeBlobPages::Layout layout = t.Layout(ref.PageNo);
    EXPECT_EQ(layout.DataPages.size(), c.data_pages);
    EXPECT_EQ(layout.ListPages.size(), c.list_pages);
    EXPECT_EQ(layout.ListOnLastDataPage, c.list_on_last_data_page);
    EXPECT_EQ(layout.DataPages.front(), ref.PageNo);
    EXPECT_EQ(t.Load(ref), bytes);
    const size_t taken = c.data_pages + c.list_pages - (c.list_on_last_data_page ? 1 : 0);
    EXPECT_EQ(t.table_.UsedPages().size(), used_before.size() + taken);
    t.Blobs().FreeValue(kSession, ref);
    t.table_.Commit();
    EXPECT_EQ(t.table_.UsedPages(), used_before);
  }
}

TEST(DiskBlobValues, APageListSpanningSeveralLinkedPages) {
  // 256-byte pages: 184 bytes on the first page, 216 on the others, 54 list numbers a page.
  BlobTable t(256);
  const auto used_before = t.table_.UsedPages();
  const auto bytes = Pattern(184 + 216 * 130, 4);
  const TSDBBlobReference ref = t.Store(bytes);
  t.table_.Commit();
  const TSDBLargeBlobPages::Layout layout = t.Layout(ref.PageNo);
  EXPECT_EQ(layout.DataPages.size(), 131u);
  EXPECT_EQ(layout.ListPages.size(), 3u);
  EXPECT_EQ(t.Load(ref), bytes);
  t.table_.Reopen();
  EXPECT_EQ(t.Load(ref), bytes);
  t.Blobs().FreeValue(kSession, ref);
  t.table_.Commit();
  EXPECT_EQ(t.table_.UsedPages(), used_before);
}

TEST(DiskBlobValues, EntryIdsOnASharedPage) {
  BlobTable t;
  const auto used_before = t.table_.UsedPages();
  const auto a = Pattern(100, 1), b = Pattern(200, 2), c = Pattern(300, 3);
  const TSDBBlobReference ra = t.Store(a), rb = t.Store(b);
  EXPECT_EQ(ra.EntryID, 0);
  EXPECT_EQ(rb.EntryID, 1);
  EXPECT_EQ(rb.PageNo, ra.PageNo);
  t.Blobs().FreeValue(kSession, ra);
  const TSDBBlobReference rc = t.Store(c);
  EXPECT_EQ(rc.PageNo, ra.PageNo);
  EXPECT_EQ(rc.EntryID, 2);  // the search starts at the entry count, 1, which is taken
  const TSDBBlobReference ra2 = t.Store(a);
  EXPECT_EQ(ra2.EntryID, 3);

  // Freeing one of several moves the later ones down; they keep their ids.
  t.Blobs().FreeValue(kSession, rb);
  {
    TSDBPageGuard guard = TSDBPageGuard::Get(t.table_.Pages(), kSession, ra.PageNo, kAnyPageType);
    const TSDBSmallBlobPage page(guard.get());
    ASSERT_EQ(page.GetEntryCount(), 2);
    EXPECT_EQ(page.EntryHeader(0).EntryID, 2);
    EXPECT_EQ(page.EntryHeader(1).EntryID, 3);
    EXPECT_EQ(page.UsedBytes(), 22 + 300 + 22 + 100);
    TSDBKeyPath path;
    ASSERT_TRUE(t.Blobs().PageIndex().Find(kSession, ra.PageNo, path));
    EXPECT_EQ(t.Blobs().PageIndex().GetValue(kSession, path), page.UsedBytes());
  }
  EXPECT_EQ(t.Load(rc), c);
  EXPECT_EQ(t.Load(ra2), a);
  EXPECT_EQ(CodeOf([&] { t.Blobs().FreeValue(kSession, rb); }), 20171);

  // Freeing the last entries removes the page and its index entry.
  t.Blobs().FreeValue(kSession, rc);
  t.Blobs().FreeValue(kSession, ra2);
  t.table_.Commit();
  EXPECT_EQ(t.table_.UsedPages(), used_before);
  TSDBKeyPath path;
  EXPECT_FALSE(t.Blobs().PageIndex().Find(kSession, ra.PageNo, path));
}

TEST(DiskBlobValues, NewEntryIdsSkipTheMarksOfLargeAndEitherKind) {
  BlobTable t;
  TSDBPageGuard guard = TSDBPageGuard::Add(t.table_.Pages(), kSession, ptTableBlob);
  TSDBSmallBlobPage page(guard.get());
  TSDBBlobEntryHeader header;
  for (int16_t id : {int16_t(0), int16_t(2)}) {
    header.EntryID = id;
    page.AddBlob(header, nullptr);
  }
  // Entry count 2 is taken: 3 is next.
  EXPECT_EQ(page.NewEntryID(), 3);
  // 255 is never handed out: 128 entries with ids 127 .. 254 make the search run from 128
  // over them, past 255, to 256.
  TSDBPageGuard other = TSDBPageGuard::Add(t.table_.Pages(), kSession, ptTableBlob);
  TSDBSmallBlobPage full(other.get());
  for (int16_t id = 127; id < 255; ++id) {
    header.EntryID = id;
    full.AddBlob(header, nullptr);
  }
  EXPECT_EQ(full.NewEntryID(), 256);
  other.Release();
  guard.Release();
  t.table_.Pages().CancelChanges(kSession);
}

TEST(DiskBlobValues, EitherKindReferencesOfOlderWritersReadAndFreeAsWhatTheyAre) {
  BlobTable t;
  const auto used_before = t.table_.UsedPages();
  // A small entry with id 255, as an older writer could leave it.
  const auto small = Pattern(500, 6);
  int32_t small_page;
  {
    TSDBPageGuard guard = TSDBPageGuard::Add(t.table_.Pages(), kSession, ptTableBlob);
    small_page = guard->PageNo;
    TSDBSmallBlobPage page(guard.get());
    TSDBBlobEntryHeader header;
    header.EntryID = 255;
    header.BlockCount = 3;
    header.StoredLength = header.UncompressedSize = 500;
    page.AddBlob(header, small.data());
    t.Blobs().PageIndex().AddItem(kSession, 522, small_page);
  }
  const auto large = Pattern(9000, 7);
  const TSDBBlobReference large_ref = t.Store(large);
  t.table_.Commit();
  EXPECT_EQ(t.Load({small_page, 255}), small);
  EXPECT_EQ(t.Load({large_ref.PageNo, 255}), large);
  t.Blobs().FreeValue(kSession, {small_page, 255});
  t.Blobs().FreeValue(kSession, {large_ref.PageNo, 255});
  t.table_.Commit();
  EXPECT_EQ(t.table_.UsedPages(), used_before);
}

// --- Through records and streams -----------------------------------------------------------------

class BlobAlgorithms : public ::testing::TestWithParam<TSDBCompressionAlgorithm> {};

TEST_P(BlobAlgorithms, ValuesRoundTripThroughRecordsAndAReopenedFile) {
  const TSDBCompressionAlgorithm algorithm = GetParam();
  BlobTable t(4096, algorithm, algorithm == kCompAlgNone ? 0 : 1);
  const std::vector<std::vector<uint8_t>> values = {Text(50000), Pattern(60000, 3), Text(300),
                                                    Pattern(10, 1)};
  std::vector<TSDBRecordID> ids;
  for (const auto& value : values) ids.push_back(t.InsertWith(value));
  t.table_.Commit();
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 0u);
  t.table_.Reopen();
  for (size_t i = 0; i < values.size(); ++i) {
    auto buffer = t.Record(ids[i]);
    EXPECT_EQ(t.Read(buffer), values[i]) << i;
  }
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 0u);
  t.Blobs().CheckAllReleased();
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, BlobAlgorithms,
                         ::testing::Values(kCompAlgNone, kCompAlgZlib, kCompAlgBzip, kCompAlgPpm));

TEST(DiskBlobStreams, AnEmptyStreamStoresNullAndFreesTheOldValue) {
  BlobTable t;
  const auto used_before = t.table_.UsedPages();
  const TSDBRecordID id = t.InsertWith(Pattern(20000, 1));
  t.table_.Commit();
  auto buffer = t.Record(id);
  ASSERT_TRUE(t.RefOf(buffer).DesignatesValue());
  t.Write(buffer, {});
  EXPECT_TRUE(GetFieldNullFlag(buffer.data(), kPic));
  t.Blobs().StoreBlobs(kSession, buffer.data());
  EXPECT_EQ(t.RefOf(buffer), (TSDBBlobReference{-1, -1}));
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 0u);
  ASSERT_TRUE(t.table_.Records().UpdateRecord(kSession, buffer.data(), id));
  t.table_.Commit();
  // Only the record page is left of what the record took.
  EXPECT_EQ(t.table_.UsedPages().size(), used_before.size() + 1);
  auto stored = t.Record(id);
  EXPECT_TRUE(GetFieldNullFlag(stored.data(), kPic));
}

TEST(DiskBlobStreams, AWriteStreamStartsEmptyAndTheOldValueStaysUntilTheRecordIsStored) {
  BlobTable t;
  const auto old_value = Pattern(7000, 1), new_value = Pattern(300, 2);
  const TSDBRecordID id = t.InsertWith(old_value);
  t.table_.Commit();
  auto buffer = t.Record(id);
  const TSDBBlobReference old_ref = t.RefOf(buffer);
  t.Write(buffer, new_value);  // checks the stream starts empty
  // Not stored yet: the stored value and the stored record are unchanged.
  EXPECT_EQ(t.Load(old_ref), old_value);
  auto other = t.Record(id);
  EXPECT_EQ(t.Read(other), old_value);
  // The buffer reads what was written.
  EXPECT_EQ(t.Read(buffer), new_value);  // a modified entry survives a release without force
  t.Blobs().StoreBlobs(kSession, buffer.data());
  ASSERT_TRUE(t.table_.Records().UpdateRecord(kSession, buffer.data(), id));
  t.table_.Commit();
  auto stored = t.Record(id);
  EXPECT_EQ(t.Read(stored), new_value);
  EXPECT_NE(t.RefOf(stored), old_ref);
  EXPECT_NE(CodeOf([&] { t.Blobs().FreeValue(kSession, old_ref); }), 0);
}

TEST(DiskBlobStreams, CacheEntriesAndTheirHandles) {
  BlobTable t;
  const auto value = Pattern(500, 1);
  const TSDBRecordID id = t.InsertWith(value);
  auto buffer = t.Record(id);
  auto descriptor = TSDBBLOBDescriptor{};
  TSDBMemoryStream sink;
  t.Blobs().ReadBlobToStream(kSession, buffer.data(), sink, descriptor, kPic);
  EXPECT_EQ(descriptor.UncompressedSize, 500);
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 1u);
  EXPECT_EQ(CodeOf([&] { t.Blobs().CheckAllReleased(); }), 20150);

  // A copy of the buffer shares the entry until one of them releases it; the other's handle
  // then names nothing and the value is loaded again.
  auto copy = buffer;
  t.Blobs().ReleaseBlob(buffer.data(), kPic, false);
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 0u);
  EXPECT_EQ(t.Read(copy), value);
  // A handle moved into another record's reference is not used for it.
  const TSDBRecordID id2 = t.InsertWith(Pattern(600, 2));
  auto second = t.Record(id2);
  TSDBMemoryStream sink2;
  t.Blobs().ReadBlobToStream(kSession, buffer.data(), sink2, descriptor, kPic);
  std::memcpy(second.data() + t.table_.Fields().GetItem(kPic)->BufferOffset + 6,
              buffer.data() + t.table_.Fields().GetItem(kPic)->BufferOffset + 6, 4);
  EXPECT_EQ(t.Read(second), Pattern(600, 2));
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 1u);

  // A modified entry stays through a release without force, and goes with force.
  t.Blobs().ReleaseBlob(buffer.data(), kPic, false);
  t.Write(buffer, Pattern(50, 3));
  t.Blobs().ReleaseBlob(buffer.data(), kPic, false);
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 1u);
  t.Blobs().ReleaseBlob(buffer.data(), kPic, true);
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 0u);
  t.Blobs().CheckAllReleased();
}

TEST(DiskBlobStreams, StreamsRefuseFieldsWithoutBlockSizeAndNegativeSizes) {
  BlobTable t;
  auto buffer = t.table_.NewBuffer();
  t.SetRef(buffer, t.Store(Pattern(100, 1), -5));
  const int code = CodeOf([&] {
    t.Blobs().CreateBlobStream(kSession, buffer.data(), kPic, TSDBBlobOpenMode::kRead,
                               true, nullptr);
  });
  EXPECT_EQ(code, 20248);
  EXPECT_EQ(t.Blobs().LiveCacheEntries(), 0u);
  t.table_.Fields().GetItem(kPic)->BlobBlockSize = 0;
  EXPECT_EQ(CodeOf([&] {
              t.Blobs().CreateBlobStream(kSession, buffer.data(), kPic,
                                         TSDBBlobOpenMode::kWrite, true, nullptr);
            }),
            20149);
  TSDBMemoryStream plain;
  EXPECT_EQ(CodeOf([&] { t.Blobs().WriteBlobFromStream(buffer.data(), kPic, nullptr); }), 20178);
}

TEST(DiskBlobStreams, EmptyingAndDroppingGiveBackEveryValuePage) {
  BlobTable t;
  t.table_.Commit();
  const auto used_before = t.table_.UsedPages();
  for (uint32_t i = 0; i < 30; ++i) t.InsertWith(Pattern(i % 3 == 0 ? 9000 : 700, i));
  t.table_.Commit();
  EXPECT_GT(t.table_.UsedPages().size(), used_before.size() + 30);
  t.Blobs().DeleteAllBlobs(kSession);
  t.table_.Records().DeleteAllRecords(kSession);
  t.table_.Commit();
  EXPECT_EQ(t.table_.UsedPages(), used_before);
  EXPECT_NE(t.Blobs().PageIndex().RootPageNo(), -1);

  const int32_t roots[] = {t.Blobs().PageIndex().RootPageNo(),
                           t.table_.Records().PageIndex().RootPageNo()};
  t.Blobs().DropAllBlobs(kSession);
  t.table_.Records().DropAllRecords(kSession);
  t.table_.Commit();
  EXPECT_EQ(t.Blobs().PageIndex().RootPageNo(), -1);
  EXPECT_EQ(t.table_.Records().PageIndex().RootPageNo(), -1);
  const auto used = t.table_.UsedPages();
  for (int32_t root : roots) EXPECT_EQ(std::count(used.begin(), used.end(), root), 0);
}

}  // namespace
}  // namespace sdb
