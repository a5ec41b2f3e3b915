// Labels: diskrecords
// Records of a disk table in record pages: records per page, filling and emptying pages, slot
// reuse, storage order and its numbers, the ownership check of every page read or changed, a
// refused insert leaving nothing behind, and random changes against a reference across a
// reopen of the file.
#include "engine/storage/disk/disk_record_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/storage/disk/small_record_page.h"
#include "engine/storage/pages/page_header.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/disk/disk_records_harness.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CodeOf;
using testing::DiskRecordsHarness;
using table_test::AddField;

// Drives a disk table's record manager through a harness that owns the table and its page file,
// and checks ids, counts, index entries and raw page bytes. Most tests insert records through
// shared helpers, then read them back singly, by walking, or by number. Changes reach the file
// with a commit, so tests that look at stored bytes or reopen the table commit first. Error cases
// compare the code of a thrown engine error, with 0 standing for no error.
constexpr int32_t kSession = DiskRecordsHarness::kSession;

// Orders ids by page, then by slot within the page, which is the order a forward walk is expected
// to give. It serves both as a sort order and as the key order of the reference map.
struct IdLess {
  bool operator()(const TSDBRecordID& a, const TSDBRecordID& b) const {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.RecordNo < b.RecordNo;
  }
};

// ID (INTEGER) and DATA (BYTES of `data_size`): stored size 5 + data_size.
std::function<void(TSDBFieldDefs&)> IdAndData(int32_t data_size) {
  // The size is captured by value because the returned function outlives this call.
  return [data_size](TSDBFieldDefs& defs) {
    AddField(defs, "ID", AT::kInteger);
    AddField(defs, "DATA", AT::kBytes, data_size);
  };
}

// A table of 100-byte stored records: 40 to a 4096-byte page.
class RecordTableHelpers {
 public:
  // The 95 data bytes and the 5 bytes of overhead give the 100-byte stored size that the slot
  // numbers in the tests rest on.
  RecordTableHelpers() : table_(IdAndData(95)) {}

  // Builds a full record buffer using the table's own field offsets. Both null flags are cleared
  // explicitly, so the two fields count as holding values. The caller owns the vector; where its
  // data pointer is passed straight to a call, the temporary lives until that call ends.
  std::vector<uint8_t> Record(int32_t id, uint8_t fill) {
    auto buffer = table_.NewBuffer();
    const TSDBFieldDef& id_field = *table_.Fields().GetItem(0);
    const TSDBFieldDef& data_field = *table_.Fields().GetItem(1);
    std::memcpy(buffer.data() + id_field.BufferOffset, &id, 4);
    std::memset(buffer.data() + data_field.BufferOffset, fill, data_field.DataSize);
    SetFieldNullFlag(buffer.data(), 0, false);
    SetFieldNullFlag(buffer.data(), 1, false);
    return buffer;
  }
  int32_t IdOf(const std::vector<uint8_t>& buffer) {
    int32_t id;
    std::memcpy(&id, buffer.data() + table_.Fields().GetItem(0)->BufferOffset, 4);
    return id;
  }
  // A refused insert marks the test as failed but does not stop it, so the id returned then means
  // nothing.
  TSDBRecordID Insert(int32_t id, uint8_t fill = 1) {
    TSDBRecordID record_id;
    EXPECT_TRUE(Records().InsertRecord(kSession, Record(id, fill).data(), record_id));
    return record_id;
  }
  // Makes one request from scratch and hands it back after the call, so a test can check the
  // result, the id moved to and the edge flags together.
  TSDBGetRecordRequest Get(TSDBGetRecordMode mode, TSDBRecordID id, bool bof = false, bool eof = false,
                           uint8_t* buffer = nullptr) {
    TSDBGetRecordRequest request;
    request.Mode = mode;
    request.RecordID = id;
    request.BOF = bof;
    request.EOF_ = eof;
    request.Buffer = buffer;
    Records().GetRecord(kSession, request);
    return request;
  }
  // Ids in storage order, walking with `mode` from the matching edge.
  std::vector<TSDBRecordID> Walk(bool forward) {
    std::vector<TSDBRecordID> ids;
    TSDBGetRecordRequest request;
    request.Mode = forward ? grmNext : grmPrior;
    request.BOF = forward;
    request.EOF_ = !forward;
    for (;;) {
      // The same request is used throughout: each call leaves the found id in it and clears the
      // edge flag, so the next call moves on from there. A new request each time would find the
      // first record again.
      Records().GetRecord(kSession, request);
      if (request.Result != grrRecord) break;
      ids.push_back(request.RecordID);
    }
    // The loop stops on any result other than a record, so this tells a true end of the table from
    // a walk cut short, for example by a page that reads as not found.
    EXPECT_EQ(request.Result, forward ? grrEOF : grrBOF);
    return ids;
  }
  // Lists the pages in the order the index gives them. The current page is passed both as the
  // starting point and as the output of the step to the next one.
  std::vector<int32_t> IndexedPages() {
    std::vector<int32_t> pages;
    int32_t page = -1;
    for (bool at = Records().PageIndex().FirstPage(kSession, page); at;
         at = Records().PageIndex().NextPage(kSession, page, page))
      pages.push_back(page);
    return pages;
  }
  TSDBDiskRecordManager& Records() { return table_.Records(); }

  // One committed record, then its page's header field at `offset` overwritten in the file.
  TSDBRecordID Damaged(int32_t offset, const void* bytes, int32_t count) {
    const TSDBRecordID id = Insert(7, 0x5A);
    table_.Commit();
    table_.Pages().WritePageBytes(bytes, id.PageNo, count, offset);
    // Reopening comes after the overwrite, so the checks that follow start from a newly opened
    // table and the changed header.
    table_.Reopen();
    return id;
  }
  // Reads a whole page, header included, without going through the record manager. The length is
  // fixed at 4096, so it fits only tables with pages of that size.
  std::vector<uint8_t> RawPage(int32_t page_no) {
    std::vector<uint8_t> bytes(4096);
    table_.Pages().ReadPageBytes(bytes.data(), page_no, 4096, 0);
    return bytes;
  }

  DiskRecordsHarness table_;
};

// The helpers are kept apart from the fixture so that a test can also create a new table for each
// of its cases.
class RecordTable : public ::testing::Test, public RecordTableHelpers {};

TEST(DiskRecordSizes, RecordsPerPageAtThePageEdge) {
  DiskRecordsHarness table(IdAndData(10));
  struct Case {
    int32_t stored_size;
    int32_t per_page;  // 0: refused
  } cases[] = {{4054, 1}, {4055, 0}, {100, 40}, {1, 3604}};
  for (const Case& c : cases) {
    // Each size gets a manager of its own, so the limits can be tried without building a table
    // whose fields add up to that size.
    TSDBDiskRecordManager records(&table.Pages(), 5, &table.FieldManager(), nullptr);
    const int32_t code = CodeOf([&] { records.SetRecordSizes(c.stored_size, c.stored_size, 1); });
    EXPECT_EQ(code, c.per_page == 0 ? 20174 : 0) << c.stored_size;
    if (c.per_page > 0) {
      EXPECT_EQ(records.RecordsPerPage(), c.per_page) << c.stored_size;
      EXPECT_EQ(records.PageIndex().MaxRecordsPerPage, c.per_page);
      // The slot bitmap and the records share 4056 bytes of the page. A 4054-byte record leaves 2
      // bytes for the bitmap, and one byte more is refused.
      EXPECT_LE(TSDBSmallRecordPage::BitmapSize(c.per_page) + c.per_page * c.stored_size, 4056);
    }
  }
}

TEST_F(RecordTable, IdsNumbersAndEstimates) {
  ASSERT_EQ(Records().RecordsPerPage(), 40);
  // A record number is the page number times the records per page, plus the slot: 3 * 40 + 7 =
  // 127. The next line takes the same number apart again.
  EXPECT_EQ(Records().RecordIDToRecordNo({3, 7}), 127);
  EXPECT_EQ(Records().RecordNoToRecordID(127), (TSDBRecordID{3, 7}));
  EXPECT_EQ(Records().CompareRecordIDs({5, 1}, {5, 2}), -1);
  EXPECT_EQ(Records().CompareRecordIDs({6, 0}, {5, 9}), 1);
  // A negative page number sorts before a real page, whatever the slot.
  EXPECT_EQ(Records().CompareRecordIDs({-1, 0}, {5, 9}), -1);
  EXPECT_EQ(Records().CompareRecordIDs({5, 9}, {5, 9}), 0);
  EXPECT_EQ(Records().GetRecordNoBound(kSession), 0);
  for (int32_t i = 0; i < 11; ++i) Insert(i);
  EXPECT_EQ(Records().EstimateRecordNo(kSession, {123, 4}), 5);
  // The bound is one past the highest number a slot on the last indexed page could have, so it
  // counts whole pages and not the 11 records.
  EXPECT_EQ(Records().GetRecordNoBound(kSession), (IndexedPages().back() + 1) * 40);
}

TEST_F(RecordTable, AFullPageOpensASecondAndAnEmptiedPageGoesWithItsEntry) {
  std::vector<TSDBRecordID> first_page;
  for (int32_t i = 0; i < 40; ++i) first_page.push_back(Insert(i));
  // Record ids are packed: their fields are copied before they are compared.
  const int32_t page1 = first_page[0].PageNo;
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(first_page[i], (TSDBRecordID{page1, uint16_t(i)}));
  const TSDBRecordID second = Insert(40);
  const int32_t page2 = second.PageNo;
  EXPECT_NE(page2, page1);
  EXPECT_EQ(second, (TSDBRecordID{page2, 0}));
  table_.Commit();
  EXPECT_EQ(IndexedPages(), (std::vector<int32_t>{page1, page2}));

  // Deleting the last record on the page must take away the index entry and the page itself, which
  // is why both the index and the used pages are checked after the commit.
  for (const TSDBRecordID& id : first_page) EXPECT_TRUE(Records().DeleteRecord(kSession, id));
  table_.Commit();
  EXPECT_EQ(IndexedPages(), (std::vector<int32_t>{page2}));
  const auto used = table_.UsedPages();
  EXPECT_EQ(std::count(used.begin(), used.end(), page1), 0);
  EXPECT_EQ(Records().RecordCount(), 1);

  // The next insert goes to the page with room, into its lowest free slots.
  EXPECT_EQ(Insert(41), (TSDBRecordID{page2, 1}));
  // These take slots 2, 3 and 4. Slots 3 and 1 are then freed in that order, yet the next inserts
  // fill 1, then 3, then 5: the lowest free slot wins, not the one freed last.
  for (int32_t i = 42; i < 45; ++i) Insert(i);
  EXPECT_TRUE(Records().DeleteRecord(kSession, {page2, 3}));
  EXPECT_TRUE(Records().DeleteRecord(kSession, {page2, 1}));
  // Deleting a slot that is already free answers false and must not disturb the slots around it.
  EXPECT_FALSE(Records().DeleteRecord(kSession, {page2, 1}));
  EXPECT_EQ(Insert(45), (TSDBRecordID{page2, 1}));
  EXPECT_EQ(Insert(46), (TSDBRecordID{page2, 3}));
  EXPECT_EQ(Insert(47), (TSDBRecordID{page2, 5}));
}

TEST_F(RecordTable, MovingThroughPagesAndAtBothEnds) {
  // Every mode on an empty table gives 2.
  for (TSDBGetRecordMode mode : {grmCurrent, grmNext, grmPrior})
    for (auto [bof, eof] : {std::pair{false, false}, {true, false}, {false, true}})
      EXPECT_EQ(Get(mode, {2, 0}, bof, eof).Result, grrEOF) << static_cast<int>(mode) << bof << eof;

  std::vector<TSDBRecordID> ids;
  for (int32_t i = 0; i < 100; ++i) ids.push_back(Insert(i));
  // Removes 34 of the 100 records, among them the very first, so walks must skip holes inside
  // pages and at the start. The live ids begin 1, 2, 4, 5, 7, 8.
  for (int32_t i = 0; i < 100; i += 3) ASSERT_TRUE(Records().DeleteRecord(kSession, ids[i]));
  std::vector<TSDBRecordID> live;
  for (int32_t i = 0; i < 100; ++i)
    if (i % 3 != 0) live.push_back(ids[i]);
  std::sort(live.begin(), live.end(), IdLess());
  EXPECT_EQ(Walk(true), live);
  std::vector<TSDBRecordID> backwards = Walk(false);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, live);

  EXPECT_EQ(Get(grmNext, live.back()).Result, grrEOF);
  EXPECT_EQ(Get(grmPrior, live.front()).Result, grrBOF);
  // With an edge flag set, the move starts from that edge and not from the id, so going further
  // outwards finds nothing.
  EXPECT_EQ(Get(grmPrior, {}, true).Result, grrBOF);
  EXPECT_EQ(Get(grmNext, {}, false, true).Result, grrEOF);
  // The id names a live record, but a request standing at either edge has no current record.
  EXPECT_EQ(Get(grmCurrent, live[0], true).Result, grrNotFound);
  EXPECT_EQ(Get(grmCurrent, live[0], false, true).Result, grrNotFound);
  EXPECT_EQ(Get(grmCurrent, ids[0]).Result, grrNotFound);  // deleted

  // A move fills the buffer when there is one; the flags are cleared on a record.
  auto buffer = table_.NewBuffer();
  TSDBGetRecordRequest moved = Get(grmNext, {}, true, false, buffer.data());
  EXPECT_EQ(moved.Result, grrRecord);
  EXPECT_FALSE(moved.BOF);
  EXPECT_EQ(IdOf(buffer), 1);
  TSDBGetRecordRequest current = Get(grmCurrent, live[5], false, false, buffer.data());
  EXPECT_EQ(current.Result, grrRecord);
  // Entry 5 of the live list, counting from 0, is the record with ID 8.
  EXPECT_EQ(IdOf(buffer), 8);
}

TEST_F(RecordTable, PhysicalRecordNumbersBothWaysOverPagesWithHoles) {
  std::vector<TSDBRecordID> ids;
  for (int32_t i = 0; i < 130; ++i) ids.push_back(Insert(i));
  // Leaves 69 of 130 records. The first page filled keeps 30, and the second only its last two
  // slots, so numbering has to add up uneven pages and not multiply by 40.
  for (int32_t i = 0; i < 130; ++i)
    if (i % 4 == 1 || (i >= 40 && i < 78)) {
      ASSERT_TRUE(Records().DeleteRecord(kSession, ids[i]));
    }
  const std::vector<TSDBRecordID> live = Walk(true);
  ASSERT_EQ(static_cast<int64_t>(live.size()), Records().RecordCount());
  for (size_t i = 0; i < live.size(); ++i) {
    // Physical numbers start at 1 and count live records only, so they match positions in the walk
    // plus one. Both directions are checked for each record.
    EXPECT_EQ(Records().PhysicalRecNoToID(kSession, static_cast<int64_t>(i) + 1), live[i]);
    EXPECT_EQ(Records().IDToPhysicalRecNo(kSession, live[i]), static_cast<int64_t>(i) + 1);
  }
  const auto count = static_cast<int64_t>(live.size());
  // The valid range is 1 to the record count; one past it and 0 are both refused with the same
  // code.
  EXPECT_EQ(CodeOf([&] { Records().PhysicalRecNoToID(kSession, count + 1); }), 20113);
  EXPECT_EQ(CodeOf([&] { Records().PhysicalRecNoToID(kSession, 0); }), 20113);
  EXPECT_EQ(CodeOf([&] { Records().IDToPhysicalRecNo(kSession, {12345, 0}); }), 20114);
}

// --- Ownership -----------------------------------------------------------------------------------

using RecordOwnership = RecordTable;

TEST(RecordOwnershipCases, APageThatIsNotTheTablesReadsAsNotFoundAndIsNeverChanged) {
  const int32_t other_table = 78;
  const int32_t removed = 0x7FFFFFFF;
  const TSDBPageType blob_type = ptTableBlob;
  struct Case {
    const char* what;
    int32_t offset;
    const void* bytes;
    int32_t count;
    bool passes_with_flag;  // the free-space flag (or an old file) lets it through
  } cases[] = {
      {"another table", page_header::kObjectIDOffset, &other_table, 4, true},
      {"a removed page", page_header::kVersionOffset, &removed, 4, true},
      {"another page type", page_header::kPageTypeOffset, &blob_type, 2, false},
  };
  // Each case spoils one header field of a page that otherwise holds a good record, so a refusal
  // can come only from that field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordTableHelpers fresh;
    const TSDBRecordID id = fresh.Damaged(c.offset, c.bytes, c.count);
    const auto before = fresh.RawPage(id.PageNo);
    auto buffer = fresh.table_.NewBuffer();
    EXPECT_EQ(fresh.Get(grmCurrent, id, false, false, buffer.data()).Result, grrNotFound);
    // The index still lists the page, so a walk arrives at it and answers not found, not end of
    // table.
    EXPECT_EQ(fresh.Get(grmNext, {}, true).Result, grrNotFound);
    EXPECT_EQ(fresh.Get(grmPrior, {}, false, true).Result, grrNotFound);
    EXPECT_FALSE(fresh.Records().UpdateRecord(kSession, fresh.Record(8, 1).data(), id));
    EXPECT_FALSE(fresh.Records().DeleteRecord(kSession, id));
    // The commit gives any change made by the refused update or delete the chance to reach the
    // file before the page is compared byte for byte.
    fresh.table_.Commit();
    EXPECT_EQ(fresh.RawPage(int32_t{id.PageNo}), before);
    EXPECT_EQ(fresh.Records().RecordCount(), 1);

    fresh.table_.FreeSpaceFlag().value = true;
    EXPECT_EQ(fresh.Get(grmCurrent, id, false, false, buffer.data()).Result,
              c.passes_with_flag ? grrRecord : grrNotFound);
    // The flag is switched off again so that the next check depends on the file version alone.
    fresh.table_.FreeSpaceFlag().value = false;
    fresh.table_.Pages().GetHeader().Version = 2.5;
    EXPECT_EQ(fresh.Get(grmCurrent, id, false, false, buffer.data()).Result,
              c.passes_with_flag ? grrRecord : grrNotFound);
  }
}

TEST_F(RecordOwnership, IdsThatNameNoRecordAreRefused) {
  const TSDBRecordID id = Insert(1);
  // Slot 39 is valid but empty, 40 is one past the last slot, 65535 is the largest slot number an
  // id can hold, and the last id has a negative page.
  for (const TSDBRecordID& bad : {TSDBRecordID{id.PageNo, 39}, TSDBRecordID{id.PageNo, 40},
                                  TSDBRecordID{id.PageNo, 65535}, TSDBRecordID{-5, 0}}) {
    EXPECT_EQ(Get(grmCurrent, bad, false, false, table_.NewBuffer().data()).Result, grrNotFound);
    EXPECT_FALSE(Records().UpdateRecord(kSession, Record(2, 2).data(), bad));
    EXPECT_FALSE(Records().DeleteRecord(kSession, bad));
  }
  EXPECT_EQ(Records().RecordCount(), 1);
}

// --- Failure and persistence ---------------------------------------------------------------------

TEST(DiskRecordInsert, ARefusedInsertLeavesNothingBehind) {
  // 256-byte pages and records of one to a page: the index's root leaf holds 33 entries, so
  // the 34th record's page makes the index split.  Every write of that insert is made to
  // fail in turn: the insert answers false, and after the commit every record page in the
  // file is in the index and holds what the index says.
  for (int64_t fail_at = 1;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    // Declared before the table, so it is destroyed after it. Each round starts with new files, so
    // one round's failure cannot affect the next.
    testing::FaultFileSystem files;
    DiskRecordsHarness table(IdAndData(150), 256, files);
    ASSERT_EQ(table.Records().RecordsPerPage(), 1);
    auto buffer = table.NewBuffer();
    TSDBRecordID id;
    for (int32_t i = 0; i < 33; ++i) {
      ASSERT_TRUE(table.Records().InsertRecord(kSession, buffer.data(), id));
    }
    table.Commit();
    const int32_t stamp = table.Records().Stamp();

    // Armed only after the 33 records are committed, so the failing write falls within the 34th
    // insert.
    files.Arm({testing::FaultKind::kFail, fail_at});
    const bool inserted = table.Records().InsertRecord(kSession, buffer.data(), id);
    const int64_t writes = files.Count();
    files.Disarm();
    if (inserted) {
      // If the insert makes N writes, rounds 1 to N must fail and round N + 1 succeeds and ends
      // the loop. Success with a smaller number means an error was swallowed.
      EXPECT_GT(fail_at, writes) << "a failed write went unnoticed";
      break;
    }
    EXPECT_EQ(table.Records().RecordCount(), 33);
    EXPECT_EQ(table.Records().Stamp(), stamp);
    // Committing and reopening after the failure shows whether a page taken by the refused insert
    // was left behind in the file.
    table.Commit();
    table.Reopen();
    std::set<int32_t> indexed;
    int32_t page = -1;
    for (bool at = table.Records().PageIndex().FirstPage(kSession, page); at;
         at = table.Records().PageIndex().NextPage(kSession, page, page))
      indexed.insert(page);
    EXPECT_EQ(indexed.size(), 33u);
    for (int32_t used : table.UsedPages()) {
      if (table.Pages().FreeSpaceManager().IsMapPage(used)) continue;
      // Any page type is accepted here because the used pages also include those of the index; the
      // type is then read from the header to pick out record pages.
      TSDBPageGuard guard = TSDBPageGuard::Get(table.Pages(), kSession, used, kAnyPageType);
      if (PageHeaderType(guard->GetBuffer()) == ptTableRecord) {
        EXPECT_EQ(indexed.count(used), 1u) << "record page " << used << " is not indexed";
      }
    }
    EXPECT_EQ(table.StoredRecords().size(), 33u);
    // Keeps the loop from running on without end should the insert never succeed.
    ASSERT_LT(fail_at, 200);
  }
}

TEST(DiskRecordChanges, RandomChangesMatchAReferenceAfterCommitAndReopen) {
  DiskRecordsHarness table(IdAndData(60));  // 65-byte records, 61 to a page
  const TSDBFieldDef& data_field = *table.Fields().GetItem(1);
  // The fixed seed repeats the same sequence of changes on every run.
  std::mt19937 random(5);
  std::map<TSDBRecordID, std::vector<uint8_t>, IdLess> reference;
  // Fills DATA with bytes counting up from seed * 31, cut to 8 bits: seed 2 gives 62, 63, 64 and
  // so on. ID is left as the new buffer has it.
  auto make = [&](uint32_t seed) {
    auto buffer = table.NewBuffer();
    SetFieldNullFlag(buffer.data(), 1, false);
    for (int32_t i = 0; i < data_field.DataSize; ++i)
      buffer[data_field.BufferOffset + i] = static_cast<uint8_t>(seed * 31 + i);
    return buffer;
  };
  for (int step = 0; step < 2000; ++step) {
    const uint32_t op = random() % 10;
    // About half the steps insert, a fifth update and the rest delete. An empty reference forces
    // an insert, which also keeps the remainder by its size below from dividing by zero.
    if (op < 5 || reference.empty()) {
      auto buffer = make(random());
      TSDBRecordID id;
      ASSERT_TRUE(table.Records().InsertRecord(kSession, buffer.data(), id));
      // A freed slot may be given out again, but an id that is still live must not be.
      ASSERT_EQ(reference.count(id), 0u);
      reference[id] = buffer;
    } else {
      auto it = reference.begin();
      std::advance(it, random() % reference.size());
      if (op < 7) {
        auto buffer = make(random());
        ASSERT_TRUE(table.Records().UpdateRecord(kSession, buffer.data(), it->first));
        it->second = buffer;
      } else {
        ASSERT_TRUE(table.Records().DeleteRecord(kSession, it->first));
        // Erased only after the delete, which still reads the id through this iterator.
        reference.erase(it);
      }
    }
    // Commits are spread out so that many changes are made on top of uncommitted ones.
    if (step % 250 == 0) table.Commit();
  }
  table.Commit();
  const int32_t stamp = table.Records().Stamp();
  // Each step makes exactly one successful change, and each change adds one to the counter.
  EXPECT_EQ(stamp, 2000);
  table.Reopen();
  EXPECT_EQ(table.Records().RecordCount(), static_cast<int64_t>(reference.size()));
  EXPECT_EQ(table.Records().Stamp(), stamp);
  std::vector<std::vector<uint8_t>> expected;
  // The map runs in page and slot order, so the buffers line up with the stored records without
  // sorting.
  for (const auto& [id, buffer] : reference) expected.push_back(buffer);
  EXPECT_EQ(table.StoredRecords(), expected);
}

TEST(DiskRecordState, StateAndRootRoundTripAndAShortStateIsRefused) {
  DiskRecordsHarness table(IdAndData(10));
  // Change counter -7, record count 0x80000001, after 4 bytes of something else.
  const uint8_t stored[12] = {9, 9, 9, 9, 0xF9, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80};
  // Reading starts at the given offset and moves it past the 8 bytes of state, from 4 to 12.
  int32_t offset = 4;
  table.Records().ReadState(stored, 12, offset);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(table.Records().Stamp(), -7);
  EXPECT_EQ(table.Records().RecordCount(), -0x7FFFFFFFLL);  // the low 32 bits, sign-extended
  uint8_t block[12] = {9, 9, 9, 9};
  offset = 4;
  table.Records().WriteState(block, offset);
  EXPECT_EQ(offset, 12);
  // The whole block is compared, so this also shows that the 4 bytes before the offset were not
  // touched.
  EXPECT_EQ(std::memcmp(block, stored, 12), 0);
  // From offset 5 only 7 of the 12 bytes remain, one short of the state's 8.
  offset = 5;
  EXPECT_EQ(CodeOf([&] { table.Records().ReadState(block, 12, offset); }), 20207);
  TSDBMemoryStream empty;
  EXPECT_EQ(CodeOf([&] { table.Records().LoadFromStream(empty); }), 20185);
}

}  // namespace
}  // namespace sdb
