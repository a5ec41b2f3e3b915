// Labels: diskrecords
// Damaged pages of a disk table: record pages, small-value pages and large-value runs with
// their page lists (and whatever else the file holds: the page indexes, the free-space maps).
// A table is built once in a database file of 256-byte pages; every input damages bytes of its
// pages, the file is opened again, and the table's records and values are read, walked,
// counted, changed and freed.  Each step may fail with an engine error; none may read or write
// outside a page, walk without end, or leave a page held.
//
// Input: damages of 4 bytes each: page (taken modulo the file's pages), offset in the page
// (2 bytes, little-endian, modulo the page size), the byte written there.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/database_header.h"
#include "engine/storage/disk/disk_blob_manager.h"
#include "engine/storage/disk/disk_record_manager.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "fuzz/fuzz_util.h"
#include "tests/engine/storage/disk/disk_records_harness.h"

namespace sdb::fuzz {
namespace {

using sdb::testing::DiskRecordsHarness;

constexpr int32_t kSession = DiskRecordsHarness::kSession;
constexpr int32_t kPageSize = 256;
constexpr int32_t kPic = 1;
// Far more steps than the table has records: a walk that needs them does not end.
constexpr int32_t kWalkLimit = 10000;

struct Table {
  std::unique_ptr<DiskRecordsHarness> harness;
  std::vector<uint8_t> image;  // the file as committed
  std::vector<TSDBRecordID> ids;
  std::vector<TSDBBlobReference> refs;
};

// 40 records of 11 stored bytes (two record pages), a small value in each of the first ten
// (two small-value pages), and two large values, one of them with a page list of three pages.
Table& Built() {
  static Table* table = [] {
    auto* t = new Table;
    t->harness = std::make_unique<DiskRecordsHarness>(
        [](TSDBFieldDefs& defs) {
          table_test::AddField(defs, "ID", TSDBAdvancedFieldType::kInteger);
          table_test::AddField(defs, "PIC", TSDBAdvancedFieldType::kBlob);
        },
        kPageSize);
    DiskRecordsHarness& h = *t->harness;
    for (int32_t i = 0; i < 40; ++i) {
      auto buffer = h.NewBuffer();
      std::memcpy(buffer.data() + h.Fields().GetItem(0)->BufferOffset, &i, 4);
      SetFieldNullFlag(buffer.data(), 0, false);
      if (i < 12) {
        const size_t length = i < 10 ? 30 + 5 * i : (i == 10 ? 700 : 184 + 216 * 130);
        std::vector<uint8_t> value(length, static_cast<uint8_t>(i));
        TSDBBlobEntryHeader header;
        header.BlockCount = 1;
        header.StoredLength = header.UncompressedSize = static_cast<int64_t>(length);
        const TSDBBlobReference ref = h.Blobs().WriteValue(kSession, header, value.data());
        ref.Store(buffer.data() + h.Fields().GetItem(kPic)->BufferOffset);
        SetFieldNullFlag(buffer.data(), kPic, false);
        t->refs.push_back(ref);
      }
      TSDBRecordID id;
      if (!h.Records().InsertRecord(kSession, buffer.data(), id)) Finding("setup", "insert");
      t->ids.push_back(id);
    }
    h.Commit();
    std::ifstream in(h.Path(), std::ios::binary);
    t->image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return t;
  }();
  return *table;
}

void Damage(Table& t, const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = t.image;
  const int64_t pages =
      (static_cast<int64_t>(bytes.size()) - database_file::kPageZeroOffset) / kPageSize;
  Input input(data, size);
  while (input.Left() >= 4 && pages > 0) {
    const int64_t page = input.Byte() % pages;
    const int64_t offset = input.Number<uint16_t>() % kPageSize;
    bytes[static_cast<size_t>(database_file::kPageZeroOffset + page * kPageSize + offset)] =
        input.Byte();
  }
  std::ofstream out(t.harness->Path(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Moves from the edge to the other end; a walk longer than the limit is a finding.
void Walk(DiskRecordsHarness& h, bool forward, uint8_t* buffer) {
  TSDBGetRecordRequest request;
  request.Mode = forward ? grmNext : grmPrior;
  request.BOF = forward;
  request.EOF_ = !forward;
  request.Buffer = buffer;
  for (int32_t steps = 0;; ++steps) {
    if (steps > kWalkLimit) Finding("a walk in storage order", "does not end");
    h.Records().GetRecord(kSession, request);
    if (request.Result != grrRecord) return;
  }
}

void Exercise(Table& t) {
  DiskRecordsHarness& h = *t.harness;
  auto buffer = h.NewBuffer();
  uint8_t* field = buffer.data() + h.Fields().GetItem(kPic)->BufferOffset;
  TSDBDiskRecordManager& records = h.Records();
  TSDBDiskBlobManager& blobs = h.Blobs();

  Refused([&] { Walk(h, true, buffer.data()); });
  Refused([&] { Walk(h, false, nullptr); });
  for (const TSDBRecordID& id : t.ids) {
    Refused([&] {
      TSDBGetRecordRequest request;
      request.RecordID = id;
      request.Buffer = buffer.data();
      records.GetRecord(kSession, request);
      if (request.Result != grrRecord) return;
      // The value the record names, as a cursor reads it.
      TSDBMemoryStream sink;
      TSDBBLOBDescriptor descriptor;
      Refused([&] { blobs.ReadBlobToStream(kSession, buffer.data(), sink, descriptor, kPic); });
      blobs.ReleaseBlob(buffer.data(), kPic, true);
    });
    Refused([&] { records.IDToPhysicalRecNo(kSession, id); });
  }
  for (int64_t n = 0; n <= static_cast<int64_t>(t.ids.size()) + 1; n += 7)
    Refused([&] { records.PhysicalRecNoToID(kSession, n); });
  Refused([&] { records.GetRecordNoBound(kSession); });

  for (const TSDBBlobReference& ref : t.refs) {
    for (const TSDBBlobReference& as : {ref, TSDBBlobReference{ref.PageNo, 255}}) {
      Refused([&] {
        TSDBBlobEntryHeader header;
        MemBlock bytes;
        blobs.ReadValue(kSession, as, header, bytes);
      });
    }
  }
  // Changes: a new record and values, then records and values freed.
  Refused([&] {
    auto fresh = h.NewBuffer();
    TSDBRecordID id;
    records.InsertRecord(kSession, fresh.data(), id);
  });
  for (size_t length : {size_t{40}, size_t{3000}}) {
    Refused([&] {
      std::vector<uint8_t> value(length, 9);
      TSDBBlobEntryHeader header;
      header.StoredLength = header.UncompressedSize = static_cast<int64_t>(length);
      blobs.WriteValue(kSession, header, value.data());
    });
  }
  for (size_t i = 0; i < t.refs.size(); i += 2) {
    const TSDBBlobReference ref = i % 4 == 0 ? TSDBBlobReference{t.refs[i].PageNo, 255}
                                             : t.refs[i];
    Refused([&] { blobs.FreeValue(kSession, ref); });
  }
  for (size_t i = 1; i < t.ids.size(); i += 3) {
    Refused([&] {
      records.UpdateRecord(kSession, buffer.data(), t.ids[i]);
      records.DeleteRecord(kSession, t.ids[i]);
    });
  }
  TSDBBlobReference{-1, -1}.Store(field);
  Refused([&] { blobs.DeleteAllBlobs(kSession); });
  Refused([&] { records.DeleteAllRecords(kSession); });
  if (blobs.LiveCacheEntries() != 0) Finding("the value cache", "entries left");
}

}  // namespace
}  // namespace sdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Table& t = Built();
  Damage(t, data, size);
  // Opening may refuse a file whose header pages were damaged: nothing more to do then.
  if (Refused([&] { t.harness->Reopen(); })) return 0;
  Exercise(t);
  // Every page a step took has gone back: the session's changes can be dropped.
  try {
    t.harness->Pages().CancelChanges(kSession);
    t.harness->Pages().CancelChanges(-2);
  } catch (const ESDBException& e) {
    // Giving back the pages added may meet damaged free-space maps; a page still held is ours.
    if (e.NativeError() == 20152) Finding("pages left held", e.Message());
  }
  return 0;
}
