// Labels: diskrecords
// Damaged pages of a disk table: record pages, the record page index, small-value pages and the
// first and list pages of a large value, each damaged as a file could be, then read and freed.
// Every case ends in an engine error or the result "not found", nothing is read or written
// outside a page (the sanitizers watch), and a value that cannot be freed whole keeps all its
// pages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_blob_manager.h"
#include "engine/storage/disk/large_blob_pages.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/disk/disk_records_harness.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CodeOf;
using testing::DiskRecordsHarness;
using table_test::AddField;

constexpr int32_t kSession = DiskRecordsHarness::kSession;
constexpr int32_t kPic = 1;
constexpr int32_t kHeader = page_header::kSize;

// In 256-byte pages: 25 records of 11 stored bytes (19 to a page, so two record pages), three
// small values (two on the first small-value page), and a large value of 61 data pages whose
// list takes two pages of its own.
class DamagedTable {
 public:
  DamagedTable()
      : table_(
            [](TSDBFieldDefs& defs) {
              AddField(defs, "ID", AT::kInteger);
              AddField(defs, "PIC", AT::kBlob);
            },
            256) {
    for (int32_t i = 0; i < 25; ++i) {
      auto buffer = table_.NewBuffer();
      if (i < 4) {
        const size_t length = i < 3 ? 50 : 184 + 216 * 60;
        values_.push_back(std::vector<uint8_t>(length, static_cast<uint8_t>(i + 1)));
        TSDBBlobEntryHeader header;
        header.StoredLength = header.UncompressedSize = static_cast<int64_t>(length);
        refs_.push_back(table_.Blobs().WriteValue(kSession, header, values_.back().data()));
        refs_.back().Store(buffer.data() + table_.Fields().GetItem(kPic)->BufferOffset);
        SetFieldNullFlag(buffer.data(), kPic, false);
      }
      TSDBRecordID id;
      EXPECT_TRUE(table_.Records().InsertRecord(kSession, buffer.data(), id));
      ids_.push_back(id);
    }
    table_.Commit();
    large_ = TSDBLargeBlobPages(table_.Pages(), kSession).ReadLayout(refs_[3].PageNo, true);
  }

  int32_t RecordPage() const { return ids_[0].PageNo; }
  int32_t SmallPage() const { return refs_[0].PageNo; }
  int32_t LargeFirst() const { return refs_[3].PageNo; }
  int32_t ListPage(size_t i) const { return large_.ListPages[i]; }
  int32_t IndexRoot() { return table_.Records().PageIndex().RootPageNo(); }
  int32_t DataPage(size_t i) const { return large_.DataPages[i]; }

  // Bytes written at `offset` of a page straight into the file; everything opened again.
  void Damage(int32_t page_no, int32_t offset, const std::vector<uint8_t>& bytes) {
    table_.Pages().WritePageBytes(bytes.data(), page_no, static_cast<int32_t>(bytes.size()),
                                  offset);
    table_.Reopen();
  }

  DiskRecordsHarness table_;
  std::vector<TSDBRecordID> ids_;
  std::vector<TSDBBlobReference> refs_;
  std::vector<std::vector<uint8_t>> values_;
  TSDBLargeBlobPages::Layout large_;
};

template <typename T>
std::vector<uint8_t> LE(T value) {
  std::vector<uint8_t> bytes(sizeof(T));
  StoreLE<T>(bytes.data(), value);
  return bytes;
}

// A page type as its two stored bytes.
std::vector<uint8_t> LE(TSDBPageType type) { return LE<uint16_t>(static_cast<uint16_t>(type)); }

struct Corruption {
  const char* what;
  std::function<void(DamagedTable&)> damage;
  int32_t value;       // the value read and freed (0..3), or -1 for the record cases
  int32_t read_code;   // records: of a walk in storage order, 0 = it ends in "not found"
  int32_t free_code;   // records: 0 = delete answers false
  TSDBGetRecordResult current = grrNotFound;  // records: reading the first record by its id
};

TEST(DiskRecordsDamage, EveryCorruptionEndsInAnEngineErrorOrNotFound) {
  const Corruption cases[] = {
      // Record pages and their index.
      {"record page of another table", [](DamagedTable& t) {
         t.Damage(t.RecordPage(), page_header::kObjectIDOffset, LE<int32_t>(12345)); }, -1, 0, 0},
      {"record page of another type", [](DamagedTable& t) {
         t.Damage(t.RecordPage(), page_header::kPageTypeOffset, LE(ptTableIndex)); },
       -1, 0, 0},
      {"record page freed", [](DamagedTable& t) {
         t.Damage(t.RecordPage(), page_header::kVersionOffset, LE<int32_t>(0x7FFFFFFF)); },
       -1, 0, 0},
      {"record page flipped to all bits", [](DamagedTable& t) {
         t.Damage(t.RecordPage(), page_header::kVersionOffset, {0xFF, 0xFF, 0xFF, 0xFF}); },
       -1, 0, 0},
      {"record page without records", [](DamagedTable& t) {
         t.Damage(t.RecordPage(), kHeader, {0, 0, 0}); }, -1, 20143, 0},
      {"index entry naming a value page", [](DamagedTable& t) {
         t.Damage(t.IndexRoot(), kHeader + 18, LE<int32_t>(t.SmallPage())); }, -1, 0, 20111,
       grrRecord},
      {"index entry count out of range", [](DamagedTable& t) {
         t.Damage(t.IndexRoot(), kHeader + 14, LE<uint16_t>(0xFFFF)); }, -1, 20028, 20028,
       grrRecord},
      // Small-value pages.
      {"small page entry count out of range", [](DamagedTable& t) {
         t.Damage(t.SmallPage(), kHeader, LE<uint16_t>(0xFFFF)); }, 1, 20162, 20163},
      {"small entry length negative", [](DamagedTable& t) {
         t.Damage(t.SmallPage(), kHeader + 2 + 6, LE<int64_t>(-3)); }, 1, 20162, 20163},
      {"small entry length past the page", [](DamagedTable& t) {
         t.Damage(t.SmallPage(), kHeader + 2 + 6, LE<int64_t>(500)); }, 0, 20162, 20163},
      {"small entry length far out", [](DamagedTable& t) {
         t.Damage(t.SmallPage(), kHeader + 2 + 6, LE<int64_t>(INT64_MAX)); }, 1, 20162, 20163},
      {"small entry id the reference lacks", [](DamagedTable& t) {
         t.Damage(t.SmallPage(), kHeader + 2, LE<int16_t>(77)); }, 0, 20162, 20171},
      {"small page of another type", [](DamagedTable& t) {
         t.Damage(t.SmallPage(), page_header::kPageTypeOffset, LE(ptTableRecord)); },
       1, 20162, 20163},
      // Large values: the first page.
      {"large entry id not 0", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader, LE<int16_t>(5)); }, 3, 20162, 20163},
      {"large length negative", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 6, LE<int64_t>(-1)); }, 3, 20162, 20163},
      {"large length far out", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 6, LE<int64_t>(int64_t{1} << 40)); }, 3, 20162,
       20163},
      {"large length of another page count", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 6, LE<int64_t>(184 + 216 * 61 + 1)); }, 3, 20162,
       20163},
      {"large page count", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 28, LE<int32_t>(0x7FFFFFFF)); }, 3, 20162, 20163},
      {"large list offset", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 26, LE<uint16_t>(100)); }, 3, 20162, 20163},
      {"large list page none", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 22, LE<int32_t>(-1)); }, 3, 20162, 20163},
      {"large list page a data page", [](DamagedTable& t) {
         t.Damage(t.LargeFirst(), kHeader + 22, LE<int32_t>(t.DataPage(7))); }, 3, 20162,
       20163},
      // Large values: the list.
      {"list link pointing back", [](DamagedTable& t) {
         t.Damage(t.ListPage(1), page_header::kNextPageNoOffset, LE<int32_t>(t.ListPage(0))); },
       3, 0, 0},
      {"list link to itself", [](DamagedTable& t) {
         t.Damage(t.ListPage(0), page_header::kNextPageNoOffset, LE<int32_t>(t.ListPage(0))); },
       3, 20162, 20163},
      {"list link cut", [](DamagedTable& t) {
         t.Damage(t.ListPage(0), page_header::kNextPageNoOffset, LE<int32_t>(-1)); }, 3, 20162,
       20163},
      {"list naming a page twice", [](DamagedTable& t) {
         t.Damage(t.ListPage(0), kHeader + 4 * 9, LE<int32_t>(t.DataPage(8))); }, 3, 20162,
       20163},
      {"list naming a record page", [](DamagedTable& t) {
         t.Damage(t.ListPage(0), kHeader + 4 * 9, LE<int32_t>(t.RecordPage())); }, 3, 20162,
       20163},
      {"list not starting at the first page", [](DamagedTable& t) {
         t.Damage(t.ListPage(0), kHeader, LE<int32_t>(t.DataPage(1))); }, 3, 20162, 20163},
      {"list naming a page past the file", [](DamagedTable& t) {
         t.Damage(t.ListPage(1), kHeader + 4, LE<int32_t>(1000000)); }, 3, 20162, 20163},
      {"data page flipped to another type", [](DamagedTable& t) {
         t.Damage(t.DataPage(30), page_header::kPageTypeOffset, LE(ptEmpty)); }, 3,
       20162, 20163},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    DamagedTable t;
    c.damage(t);
    if (c.value < 0) {
      auto buffer = t.table_.NewBuffer();
      TSDBGetRecordRequest current;
      current.RecordID = t.ids_[0];
      current.Buffer = buffer.data();
      t.table_.Records().GetRecord(kSession, current);
      EXPECT_EQ(current.Result, c.current);
      // A walk in storage order ends in an error or "not found" at the damaged page.
      int32_t walk_code = 0;
      TSDBGetRecordResult result = grrRecord;
      TSDBGetRecordRequest walk;
      walk.BOF = true;
      walk.Mode = grmNext;
      for (int steps = 0; steps < 100 && walk_code == 0 && result == grrRecord; ++steps) {
        walk_code = CodeOf([&] { t.table_.Records().GetRecord(kSession, walk); });
        result = walk.Result;
      }
      if (c.read_code != 0) {
        EXPECT_EQ(walk_code, c.read_code);
      } else {
        EXPECT_TRUE(walk_code == 0 && result == grrNotFound) << walk_code << " " << static_cast<int>(result);
      }
      bool deleted = true;
      const int32_t code =
          CodeOf([&] { deleted = t.table_.Records().DeleteRecord(kSession, t.ids_[0]); });
      EXPECT_EQ(code, c.free_code);
      if (code == 0) {
        EXPECT_FALSE(deleted);
      }
    } else {
      const TSDBBlobReference ref = t.refs_[c.value];
      TSDBBlobEntryHeader header;
      MemBlock bytes;
      const int32_t read =
          CodeOf([&] { t.table_.Blobs().ReadValue(kSession, ref, header, bytes); });
      if (c.read_code != 0) {
        EXPECT_TRUE(read == 20162 || read == 20163) << read;
      } else {
        // A link behind the list's last number is never followed.
        EXPECT_EQ(read, 0);
        EXPECT_EQ(std::vector<uint8_t>(bytes.data(), bytes.data() + header.StoredLength),
                  t.values_[c.value]);
      }
      // Through a record buffer, as a cursor reads it.
      auto buffer = t.table_.NewBuffer();
      ref.Store(buffer.data() + t.table_.Fields().GetItem(kPic)->BufferOffset);
      SetFieldNullFlag(buffer.data(), kPic, false);
      TSDBMemoryStream sink;
      TSDBBLOBDescriptor descriptor;
      EXPECT_EQ(CodeOf([&] {
                  t.table_.Blobs().ReadBlobToStream(kSession, buffer.data(), sink, descriptor,
                                                    kPic);
                }),
                c.read_code);
      t.table_.Blobs().ReleaseBlob(buffer.data(), kPic, true);
      const int32_t freed = CodeOf([&] { t.table_.Blobs().FreeValue(kSession, ref); });
      EXPECT_EQ(freed, c.free_code);
      if (freed != 0) {
        const TSDBPageSessionEntry* entry = t.table_.Pages().SessionEntry(kSession);
        EXPECT_TRUE(entry == nullptr || entry->RemovedPages.empty()) << "a page went";
      }
    }
    t.table_.Pages().CancelChanges(kSession);
  }
}

}  // namespace
}  // namespace sdb
