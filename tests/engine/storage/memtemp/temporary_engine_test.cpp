// Labels: memengine
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/memtemp/temporary_database_data.h"
#include "engine/storage/memtemp/temporary_record_manager.h"
#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/pages/page.h"
#include "engine/storage/pages/temporary_page_manager.h"
#include "engine/storage/table/btree_record_index.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "memtemp_test_util.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using memtemp_test::AddField;
using memtemp_test::GetInt;
using memtemp_test::GetText;
using memtemp_test::ReadBlob;
using memtemp_test::SetInt;
using memtemp_test::SetText;
using memtemp_test::TableCursor;
using memtemp_test::UseTableCursors;
using memtemp_test::Walk;
using memtemp_test::WriteBlob;
using testing::CodeOf;
using AT = TSDBAdvancedFieldType;

// The file behind a stream's descriptor is private and has no name left in any folder.
void ExpectPrivateAndUnlinked(TSDBFileStream* file) {
  ASSERT_NE(file, nullptr);
  struct stat st {};
  ASSERT_EQ(fstat(file->Handle()->Descriptor(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);
}

// --- Record manager ------------------------------------------------------------------------------

TEST(TemporaryRecords, SpilledRecordsReadBackInOrderInEveryDirection) {
  constexpr int32_t kSize = 12;
  TSDBTemporaryRecordManager records(kSize, false, 4, 10);
  records.SetMemoryLimit(7);
  auto make = [](int32_t v) {
    std::vector<uint8_t> b(kSize, static_cast<uint8_t>(v));
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  constexpr int32_t kCount = 50;
  for (int32_t i = 0; i < kCount; ++i) {
    TSDBRecordID id;
    ASSERT_TRUE(records.InsertRecord(0, make(i).data(), id));
    EXPECT_EQ(TSDBTemporaryRecordManager::IDToNumber(id), static_cast<uint64_t>(i));
    EXPECT_EQ(records.File() != nullptr, i >= 7) << i;
  }
  ExpectPrivateAndUnlinked(records.File());
  uint8_t buffer[kSize];
  TSDBGetRecordRequest request;
  request.Buffer = buffer;
  request.Mode = grmNext;
  request.BOF = true;
  for (int32_t i = 0; i < kCount; ++i) {
    records.GetRecord(0, request);
    ASSERT_EQ(request.Result, grrRecord);
    ASSERT_EQ(std::vector<uint8_t>(buffer, buffer + kSize), make(i)) << i;
  }
  records.GetRecord(0, request);
  EXPECT_EQ(request.Result, grrEOF);  // next from the last
  request.BOF = false;
  request.EOF_ = true;
  request.Mode = grmPrior;
  for (int32_t i = kCount - 1; i >= 0; --i) {
    records.GetRecord(0, request);
    ASSERT_EQ(request.Result, grrRecord);
    ASSERT_EQ(std::vector<uint8_t>(buffer, buffer + kSize), make(i)) << i;
  }
  records.GetRecord(0, request);
  EXPECT_EQ(request.Result, grrBOF);  // prior from record 0
  // Current of a number beyond the records; update and delete refused.
  request.Mode = grmCurrent;
  request.BOF = false;
  request.RecordID = TSDBTemporaryRecordManager::NumberToID(kCount);
  records.GetRecord(0, request);
  EXPECT_EQ(request.Result, grrNotFound);
  EXPECT_FALSE(records.UpdateRecord(0, buffer, {1, 0}));
  EXPECT_FALSE(records.DeleteRecord(0, {1, 0}));
  EXPECT_EQ(records.EstimateRecordNo(0, {3, 0}), 4);
  EXPECT_EQ(records.EstimateRecordNo(0, {kCount, 0}), -1);
  records.DeleteAllRecords(0);
  EXPECT_EQ(records.File(), nullptr);
  request.Mode = grmNext;
  request.BOF = true;
  records.GetRecord(0, request);
  EXPECT_EQ(request.Result, grrEOF);
}

// Emptied and filled again (a working table each run): only the new records are there, none
// left from before, whether the emptied memory was kept or given back.
TEST(TemporaryRecords, EmptiedRecordsAreGoneAndNewOnesReadBack) {
  // Blocks kept, and one past what an emptied table keeps (3 records of 6 MB).
  for (const int32_t size : {16, 40000, 6000000}) {
    SCOPED_TRACE(size);
    TSDBTemporaryRecordManager records(size, true, 4, 10);
    auto fill = [&](int32_t count, uint8_t value) {
      for (int32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> b(static_cast<size_t>(size), value);
        TSDBRecordID id;
        ASSERT_TRUE(records.InsertRecord(0, b.data(), id));
      }
    };
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    auto read_all = [&] {
      std::vector<uint8_t> seen;
      TSDBGetRecordRequest request;
      request.Buffer = buffer.data();
      request.Mode = grmNext;
      request.BOF = true;
      for (records.GetRecord(0, request); request.Result == grrRecord;
           records.GetRecord(0, request))
        seen.push_back(buffer[0]);
      return seen;
    };
    fill(3, 7);
    records.DeleteAllRecords(0);
    EXPECT_EQ(records.RecordCount(), 0);
    EXPECT_TRUE(read_all().empty());
    TSDBGetRecordRequest current;
    current.Buffer = buffer.data();
    current.Mode = grmCurrent;
    current.RecordID = TSDBTemporaryRecordManager::NumberToID(1);
    records.GetRecord(0, current);
    EXPECT_NE(current.Result, grrRecord);
    fill(1, 9);
    EXPECT_EQ(read_all(), std::vector<uint8_t>{9});
    fill(5, 4);  // past the kept room
    EXPECT_EQ(read_all(), (std::vector<uint8_t>{9, 4, 4, 4, 4, 4}));
  }
}

// A working table of wide records starts with a small block, not a growth step's worth, and
// grows by doubling up to the step: every record reads back in order across the growths, in
// memory and past a memory limit that falls between two of them.
TEST(TemporaryRecords, WideRecordsStartInASmallBlockAndReadBackAcrossItsGrowths) {
  constexpr int32_t kSize = 400;
  constexpr int32_t kStep = 1000;
  for (const int64_t limit : {int64_t{0}, int64_t{700}}) {
    SCOPED_TRACE(limit);
    TSDBTemporaryRecordManager records(kSize, limit == 0, kStep, 10);
    if (limit != 0) records.SetMemoryLimit(limit);
    auto make = [](int32_t v) {
      std::vector<uint8_t> b(kSize, static_cast<uint8_t>(v * 7));
      std::memcpy(b.data(), &v, 4);
      return b;
    };
    const int64_t before = MemoryManager().AllocatedSize();
    TSDBRecordID id;
    ASSERT_TRUE(records.InsertRecord(0, make(0).data(), id));
    EXPECT_LE(MemoryManager().AllocatedSize() - before, int64_t{64} * kSize);
    constexpr int32_t kCount = 3100;
    for (int32_t i = 1; i < kCount; ++i) ASSERT_TRUE(records.InsertRecord(0, make(i).data(), id));
    std::vector<uint8_t> buffer(kSize);
    TSDBGetRecordRequest request;
    request.Buffer = buffer.data();
    request.Mode = grmNext;
    request.BOF = true;
    for (int32_t i = 0; i < kCount; ++i) {
      records.GetRecord(0, request);
      ASSERT_EQ(request.Result, grrRecord) << i;
      ASSERT_EQ(buffer, make(i)) << i;
    }
    records.GetRecord(0, request);
    EXPECT_EQ(request.Result, grrEOF);
  }
}

// Records of 100 000 bytes fill the first block and several further ones (a block holds
// about 8 MB): every record reads back forward, backward and by its number, also with a
// memory limit that falls inside a block (the rest spilled), after the last record is taken
// back at a block's edge, and after the table is emptied and filled again.
TEST(TemporaryRecords, RecordsAcrossSeveralBlocksReadBackInEveryDirection) {
  constexpr int32_t kSize = 100000;
  constexpr int32_t kCount = 300;
  auto make = [](int32_t v, int32_t round) {
    std::vector<uint8_t> b(kSize, static_cast<uint8_t>(v * 3 + round));
    std::memcpy(b.data(), &v, 4);
    std::memcpy(b.data() + kSize - 4, &round, 4);
    return b;
  };
  for (const int64_t limit : {int64_t{0}, int64_t{200}}) {
    SCOPED_TRACE(limit);
    TSDBTemporaryRecordManager records(kSize, limit == 0, 1000, 10);
    if (limit != 0) records.SetMemoryLimit(limit);
    std::vector<uint8_t> buffer(kSize);
    auto expect_all = [&](int32_t count, int32_t round) {
      TSDBGetRecordRequest request;
      request.Buffer = buffer.data();
      request.Mode = grmNext;
      request.BOF = true;
      for (int32_t i = 0; i < count; ++i) {
        records.GetRecord(0, request);
        ASSERT_EQ(request.Result, grrRecord) << i;
        ASSERT_TRUE(buffer == make(i, round)) << i;
      }
      records.GetRecord(0, request);
      EXPECT_EQ(request.Result, grrEOF);
      request.EOF_ = true;
      request.Mode = grmPrior;
      for (int32_t i = count - 1; i >= 0; --i) {
        records.GetRecord(0, request);
        ASSERT_EQ(request.Result, grrRecord) << i;
        ASSERT_TRUE(buffer == make(i, round)) << i;
      }
      request.Mode = grmCurrent;
      for (const int32_t i : {count - 1, 0, count / 2, 83, 84, 167, 166, count / 3}) {
        if (i >= count) continue;
        request.RecordID = TSDBTemporaryRecordManager::NumberToID(static_cast<uint64_t>(i));
        records.GetRecord(0, request);
        ASSERT_EQ(request.Result, grrRecord) << i;
        ASSERT_TRUE(buffer == make(i, round)) << i;
      }
    };
    TSDBRecordID id;
    for (int32_t i = 0; i < kCount; ++i)
      ASSERT_TRUE(records.InsertRecord(0, make(i, 0).data(), id));
    EXPECT_EQ(records.File() != nullptr, limit != 0);
    expect_all(kCount, 0);
    // Taken back down to a block's first record, then stored again over them.
    for (int32_t i = kCount - 1; i >= 166; --i) ASSERT_TRUE(records.RemoveLastRecord());
    for (int32_t i = 166; i < kCount; ++i)
      ASSERT_TRUE(records.InsertRecord(0, make(i, 0).data(), id));
    expect_all(kCount, 0);
    records.DeleteAllRecords(0);
    for (int32_t i = 0; i < kCount / 2; ++i)
      ASSERT_TRUE(records.InsertRecord(0, make(i, 1).data(), id));
    expect_all(kCount / 2, 1);
  }
}

// Emptying keeps the record block for the next fill while it is under 16 MB or still the
// first step's block (which the next first record would make again); a block grown beyond
// the first step past 16 MB is given back.
TEST(TemporaryRecords, EmptyingKeepsTheFirstStepsBlockAndGivesBackALargeGrownOne) {
  struct Case {
    int32_t record_size;
    int32_t filled;
    bool kept;
  };
  constexpr int32_t kStep = 4;
  const Case cases[] = {
      {16, 3, true},           {16, 100, true},           {40000, 3, true},
      {40000, kStep, true},    {40000, 5, true},          {3000000, kStep, true},
      {3000000, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record_size) + " bytes, " + std::to_string(c.filled));
    TSDBTemporaryRecordManager records(c.record_size, true, kStep, 10);
    std::vector<uint8_t> b(static_cast<size_t>(c.record_size), 5);
    TSDBRecordID id;
    for (int32_t i = 0; i < c.filled; ++i) ASSERT_TRUE(records.InsertRecord(0, b.data(), id));
    const int64_t before = MemoryManager().AllocatedSize();
    records.DeleteAllRecords(0);
    const int64_t after = MemoryManager().AllocatedSize();
    if (c.kept)
      EXPECT_EQ(after, before);
    else
      EXPECT_LT(after, before - int64_t{kStep} * c.record_size);
    ASSERT_TRUE(records.InsertRecord(0, b.data(), id));
    EXPECT_EQ(records.RecordCount(), 1);
  }
}

TEST(TemporaryRecords, InMemoryOnlyNeverMakesAFileAndZeroLimitSpillsEverything) {
  TSDBTemporaryRecordManager memory_only(8, true, 3, 10);
  memory_only.SetMemoryLimit(0);
  uint8_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  TSDBRecordID id;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(memory_only.InsertRecord(0, record, id));
  EXPECT_EQ(memory_only.File(), nullptr);

  TSDBTemporaryRecordManager spilling(8, false, 3, 0);
  spilling.SetMemoryLimit(0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(spilling.InsertRecord(0, record, id));
  EXPECT_NE(spilling.File(), nullptr);
  uint8_t out[8] = {};
  TSDBGetRecordRequest request;
  request.Buffer = out;
  request.RecordID = {1, 0};
  spilling.GetRecord(0, request);
  ASSERT_EQ(request.Result, grrRecord);
  EXPECT_EQ(std::memcmp(out, record, 8), 0);
  EXPECT_EQ(CodeOf([] { TSDBTemporaryRecordManager bad(0, false, 1, 1); }), 10124);
}

TEST(TemporaryRecords, TheMemoryLimitIsATenthOfTheFreeMemoryPerRecord) {
  TSDBMemoryManager& memory = MemoryManager();
  const int64_t limit = memory.AllocatedSize() + 1000000;
  memory.SetMemoryLimit(limit);
  TSDBTemporaryRecordManager records(100, false, 1000, 10);
  TSDBTemporaryPageManager pages(false);
  memory.SetMemoryLimit(0);
  EXPECT_EQ(records.MemoryLimit(), limit / 10 / 100);
  EXPECT_EQ(pages.MemoryLimit(), limit / 10 / 4096);
}

// A large table's full blocks go to the process's pool when it is emptied or goes, and the
// next large table takes them: its fill asks the system for no new block, and every record
// reads back as stored (none of the earlier table's bytes), in memory only, past a memory
// limit that falls inside a block, and with records too wide for a pooled block (made and
// freed as before).
TEST(TemporaryRecords, FullBlocksGoToThePoolAndTheNextLargeTableTakesThem) {
  struct Case {
    const char* name;
    int32_t record_size;
    int32_t count;
    int64_t limit;   // 0: in memory only
    bool emptied;    // the first table emptied and filled again, not destroyed
    int64_t pooled;  // bytes the first table leaves in the pool (a table in memory only
                     // makes its last block whole)
  };
  constexpr int64_t kBlock = TSDBTemporaryRecordManager::kBlockBytes;
  const Case cases[] = {
      {"three blocks and a part, destroyed", 200, 150000, 0, false, 4 * kBlock},
      {"three blocks and a part, emptied", 200, 150000, 0, true, 4 * kBlock},
      {"limit inside the third block", 1000, 30000, 20000, false, 2 * kBlock},
      {"records wider than a block's share", 3000000, 6, 0, false, 0},
  };
  std::mt19937_64 random(71);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSDBTemporaryRecordManager::ReleasePooledBlocks();
    auto fill = [&](TSDBTemporaryRecordManager& records, std::vector<uint8_t>& kept) {
      kept.resize(static_cast<size_t>(c.record_size) * static_cast<size_t>(c.count));
      for (size_t at = 0; at < kept.size(); at += 8) {
        const uint64_t bytes = random();
        std::memcpy(kept.data() + at, &bytes, std::min<size_t>(8, kept.size() - at));
      }
      TSDBRecordID id;
      for (int32_t i = 0; i < c.count; ++i)
        ASSERT_TRUE(records.InsertRecord(
            0, kept.data() + static_cast<size_t>(i) * static_cast<size_t>(c.record_size), id));
    };
    auto expect_all = [&](TSDBTemporaryRecordManager& records, const std::vector<uint8_t>& kept) {
      std::vector<uint8_t> buffer(static_cast<size_t>(c.record_size));
      TSDBGetRecordRequest request;
      request.Buffer = buffer.data();
      request.Mode = grmNext;
      request.BOF = true;
      for (int32_t i = 0; i < c.count; ++i) {
        records.GetRecord(0, request);
        ASSERT_EQ(request.Result, grrRecord) << i;
        ASSERT_EQ(std::memcmp(buffer.data(),
                              kept.data() + static_cast<size_t>(i) * buffer.size(), buffer.size()),
                  0)
            << i;
      }
      records.GetRecord(0, request);
      EXPECT_EQ(request.Result, grrEOF);
    };
    auto make = [&] {
      auto records = std::make_unique<TSDBTemporaryRecordManager>(c.record_size, c.limit == 0,
                                                                  1000, 10);
      if (c.limit != 0) records->SetMemoryLimit(c.limit);
      return records;
    };
    std::vector<uint8_t> first, second;
    auto records = make();
    fill(*records, first);
    expect_all(*records, first);
    EXPECT_EQ(TSDBTemporaryRecordManager::PooledBlocksBytes(), 0);
    if (c.emptied)
      records->DeleteAllRecords(0);
    else
      records = make();
    EXPECT_EQ(TSDBTemporaryRecordManager::PooledBlocksBytes(), c.pooled);
    const int64_t before = MemoryManager().AllocatedSize();
    fill(*records, second);
    expect_all(*records, second);
    const int64_t grown = MemoryManager().AllocatedSize() - before;
    if (c.pooled > 0) {
      // Only the part block (and the small first steps) are new; the full blocks are pooled.
      EXPECT_EQ(TSDBTemporaryRecordManager::PooledBlocksBytes(), 0);
      EXPECT_LT(grown, kBlock);
    } else {
      EXPECT_GE(grown, int64_t{c.count} * c.record_size);
    }
    records.reset();
  }
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
}

// The pool keeps blocks up to its bound and gives the rest back; with a memory limit set it
// keeps none (its blocks would count against the limit); released, its memory is gone.
TEST(TemporaryRecords, ThePoolKeepsBlocksUpToItsBoundAndNoneUnderAMemoryLimit) {
  constexpr int64_t kBlock = TSDBTemporaryRecordManager::kBlockBytes;
  constexpr int32_t kSize = 8192;
  const int32_t per_block = static_cast<int32_t>(kBlock / kSize);
  const int64_t blocks = TSDBTemporaryRecordManager::kPooledBlocksBytes / kBlock + 3;
  std::vector<uint8_t> record(kSize, 0x5A);
  TSDBMemoryManager& memory = MemoryManager();
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited);
    TSDBTemporaryRecordManager::ReleasePooledBlocks();
    {
      TSDBTemporaryRecordManager records(kSize, true, 1000, 10);
      TSDBRecordID id;
      for (int64_t i = 0; i < blocks * per_block; ++i)
        ASSERT_TRUE(records.InsertRecord(0, record.data(), id));
      if (limited) memory.SetMemoryLimit(memory.AllocatedSize() + kBlock);
    }
    memory.SetMemoryLimit(0);
    EXPECT_EQ(TSDBTemporaryRecordManager::PooledBlocksBytes(),
              limited ? 0 : TSDBTemporaryRecordManager::kPooledBlocksBytes);
    const int64_t before = memory.AllocatedSize();
    TSDBTemporaryRecordManager::ReleasePooledBlocks();
    EXPECT_EQ(TSDBTemporaryRecordManager::PooledBlocksBytes(), 0);
    EXPECT_EQ(before - memory.AllocatedSize(),
              limited ? 0 : TSDBTemporaryRecordManager::kPooledBlocksBytes);
  }
}

// Tables filled at once by several sessions' threads take blocks from, and give them back to,
// the one pool: each reads back only its own records, round after round.
TEST(TemporaryRecords, TablesFilledAtOnceInThreadsTakeAndGiveBackBlocksWithoutMixingThem) {
  constexpr int32_t kSize = 1000;
  constexpr int32_t kCount = 20000;  // two full blocks and a part
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int round = 0; round < 3; ++round) {
        TSDBTemporaryRecordManager records(kSize, true, 1000, 10);
        std::vector<uint8_t> record(kSize);
        TSDBRecordID id;
        for (int32_t i = 0; i < kCount; ++i) {
          std::memset(record.data(), t * 16 + round, kSize);
          std::memcpy(record.data(), &i, sizeof i);
          if (!records.InsertRecord(0, record.data(), id)) ++bad[t];
        }
        TSDBGetRecordRequest request;
        request.Buffer = record.data();
        request.Mode = grmNext;
        request.BOF = true;
        for (int32_t i = 0; i < kCount; ++i) {
          records.GetRecord(0, request);
          int32_t number = -1;
          std::memcpy(&number, record.data(), sizeof number);
          if (request.Result != grrRecord || number != i || record[kSize - 1] != t * 16 + round)
            ++bad[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
  EXPECT_LE(TSDBTemporaryRecordManager::PooledBlocksBytes(),
            TSDBTemporaryRecordManager::kPooledBlocksBytes);
  TSDBTemporaryRecordManager::ReleasePooledBlocks();
}

// --- Page manager --------------------------------------------------------------------------------

TEST(TemporaryPages, MemoryPagesReuseNumbersFilePagesDoNot) {
  TSDBTemporaryPageManager pages(false);
  pages.SetMemoryLimit(2);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 4; ++i) {
    TSDBPageGuard page = TSDBPageGuard::Add(pages, 0, ptUnknown);
    page->GetData()[0] = static_cast<uint8_t>(0xA0 + i);
    numbers.push_back(page->PageNo);
  }
  pages.ApplyChanges(0);
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3}));
  ExpectPrivateAndUnlinked(pages.File());
  for (int i = 0; i < 4; ++i) {
    TSDBPageGuard page = TSDBPageGuard::Get(pages, 0, i, kAnyPageType);
    EXPECT_EQ(page->GetData()[0], 0xA0 + i) << i;
  }
  pages.RemovePage(0, 3);
  pages.ApplyChanges(0);
  {
    TSDBPageGuard page = TSDBPageGuard::Add(pages, 0, ptUnknown);
    EXPECT_EQ(page->PageNo, 4);  // a file page number is never reused
  }
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.GetPageCount(), 4);
  EXPECT_EQ(CodeOf([&] { TSDBPageGuard::Get(pages, 0, 3, kAnyPageType); }), 10396);
}

TEST(TemporaryPages, InMemoryOnlyKeepsEveryPageInMemory) {
  TSDBTemporaryPageManager pages(true);
  pages.SetMemoryLimit(0);
  for (int i = 0; i < 60; ++i) TSDBPageGuard::Add(pages, 0, ptUnknown);
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.File(), nullptr);
  pages.RemovePage(0, 5);
  pages.ApplyChanges(0);
  TSDBPageGuard page = TSDBPageGuard::Add(pages, 0, ptUnknown);
  EXPECT_EQ(page->PageNo, 5);  // memory page numbers come back
  page.Release();
  pages.ApplyChanges(0);
}

// --- Table ---------------------------------------------------------------------------------------

constexpr int32_t kID = 0, kName = 1, kNote = 2;

class TemporaryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTableCursors();
    db_ = std::make_unique<TSDBTemporaryDatabaseData>();
    db_->ConnectSession(&session_);
    AddField(fields_, "ID", AT::kInteger);
    AddField(fields_, "NAME", AT::kString, 30);
    AddField(fields_, "NOTE", AT::kBlob)->BlobCompressionAlgorithm = kCompAlgZlib;
  }
  void TearDown() override {
    cursor_.Close();
    db_->DisconnectSession(&session_);
    ASSERT_TRUE(db_->IsUnused());
    db_.reset();
    SetLocalCursorFactory({});
  }
  void Create(bool in_memory_only) {
    TableCursor creator;
    creator.TableName = "Work";
    creator.Session = &session_;
    creator.DisableTempFiles = in_memory_only;
    table_ = static_cast<TSDBTemporaryTableData*>(db_->GetTableData(&creator));
    table_->CreateTable(&creator, &fields_, nullptr, nullptr);
    table_->Records()->SetMemoryLimit(5);
    table_->Pages()->SetMemoryLimit(1);
    cursor_.Attach(*table_, &session_);
  }
  void Insert(int32_t id) {
    cursor_.BeginInsert();
    SetInt(cursor_, kID, id);
    SetText(cursor_, kName, "name " + std::to_string(id));
    ASSERT_TRUE(table_->InsertRecord(&cursor_));
  }
  // Through index BY_ID, the ids 0 .. count-1 in order, each once.
  void ExpectIdsInKeyOrder(int32_t count) {
    cursor_.SetIndexName("BY_ID");
    cursor_.First();
    const std::vector<int32_t> sorted = Walk(cursor_, kID, grmNext);
    ASSERT_EQ(sorted.size(), static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i);
  }

  TSDBBaseSession session_;
  std::unique_ptr<TSDBTemporaryDatabaseData> db_;
  TSDBFieldDefs fields_;
  TSDBTemporaryTableData* table_ = nullptr;
  TableCursor cursor_;
};

TEST_F(TemporaryTableTest, RecordsAndIndexPagesSpillPastTheMemoryLimitAndReadBackInOrder) {
  Create(false);
  EXPECT_EQ(db_->DatabaseName, "TEMP");
  constexpr int32_t kCount = 3000;
  for (int32_t i = 0; i < kCount; ++i) Insert((i * 7919) % kCount);
  ASSERT_NE(table_->Records()->File(), nullptr);
  ExpectPrivateAndUnlinked(table_->Records()->File());
  // Storage order is insertion order.
  cursor_.First();
  const std::vector<int32_t> stored = Walk(cursor_, kID, grmNext);
  ASSERT_EQ(stored.size(), static_cast<size_t>(kCount));
  for (int32_t i = 0; i < kCount; ++i)
    ASSERT_EQ(stored[static_cast<size_t>(i)], (i * 7919) % kCount);
  cursor_.Last();
  ASSERT_EQ(cursor_.GetRecord(grmPrior), grrRecord);
  EXPECT_EQ(GetText(cursor_, kName), "name " + std::to_string(((kCount - 1) * 7919) % kCount));

  // An index added afterwards puts its pages into the file too and reads back sorted.
  TSDBIndexDef def;
  def.Name = "BY_ID";
  def.SetColumns({"ID"}, {""}, {""});
  table_->AddIndex(def, &cursor_);
  ASSERT_NE(table_->Pages()->File(), nullptr);
  ExpectPrivateAndUnlinked(table_->Pages()->File());
  cursor_.IndexDefs->Assign(table_->IndexManager->IndexDefs);
  ExpectIdsInKeyOrder(kCount);

  // Physical numbers; update and delete refused.
  table_->SetPhysicalRecNo(&cursor_, 0);
  EXPECT_EQ(cursor_.RecordID.PageNo, 0);
  table_->SetPhysicalRecNo(&cursor_, 2001);
  EXPECT_EQ(table_->GetPhysicalRecNo(&cursor_), 2001);
  EXPECT_FALSE(table_->UpdateRecord(&cursor_));
  EXPECT_FALSE(table_->DeleteRecord(&cursor_));
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), kCount);
}

// A table made with an index starts with it empty, without a reader cursor looking for rows
// the new table cannot have; an index added to a table with rows reads them.  Either way the
// index then gives every row in key order.
TEST_F(TemporaryTableTest, AnIndexMadeWithTheTableReadsNoRowsAndAnAddedOneReadsThem) {
  TSDBIndexDefs indexes;
  TSDBIndexDef* by_id = indexes.AddIndexDef();
  by_id->Name = "BY_ID";
  by_id->SetColumns({"ID"}, {""}, {""});
  TableCursor creator;
  creator.TableName = "Indexed";
  creator.Session = &session_;
  table_ = static_cast<TSDBTemporaryTableData*>(db_->GetTableData(&creator));
  const int64_t reads_before = TSDBBTreeRecordIndex::RecordReadingBuilds();
  table_->CreateTable(&creator, &fields_, &indexes, nullptr);
  EXPECT_EQ(TSDBBTreeRecordIndex::RecordReadingBuilds(), reads_before);
  cursor_.Attach(*table_, &session_);
  constexpr int32_t kCount = 500;
  for (int32_t i = 0; i < kCount; ++i) Insert((i * 7) % kCount);
  TSDBIndexDef by_name;
  by_name.Name = "BY_NAME";
  by_name.SetColumns({"NAME"}, {""}, {""});
  table_->AddIndex(by_name, &cursor_);
  EXPECT_EQ(TSDBBTreeRecordIndex::RecordReadingBuilds(), reads_before + 1);
  cursor_.IndexDefs->Assign(table_->IndexManager->IndexDefs);
  ExpectIdsInKeyOrder(kCount);
  cursor_.SetIndexName("BY_NAME");
  std::vector<std::string> names;
  for (cursor_.First(); cursor_.GetRecord(grmNext) == grrRecord;)
    names.push_back(GetText(cursor_, kName));
  ASSERT_EQ(names.size(), static_cast<size_t>(kCount));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(TemporaryTableTest, InMemoryOnlyTableNeverMakesAFile) {
  Create(true);
  TSDBIndexDef def;
  def.Name = "BY_ID";
  def.SetColumns({"ID"}, {""}, {""});
  table_->AddIndex(def, &cursor_);
  for (int32_t i = 0; i < 2000; ++i) Insert(i);
  EXPECT_EQ(table_->Records()->File(), nullptr);
  EXPECT_EQ(table_->Pages()->File(), nullptr);
}

TEST_F(TemporaryTableTest, LargeValuesAppendAndEmptyValuesAreNull) {
  Create(false);
  const std::vector<std::string> values = {std::string(50000, 'x') + "end", "", "small"};
  for (size_t i = 0; i < values.size(); ++i) {
    cursor_.BeginInsert();
    SetInt(cursor_, kID, static_cast<int32_t>(i));
    const int64_t before = table_->BlobStream()->Size();
    WriteBlob(table_, cursor_, kNote, values[i]);
    if (values[i].empty()) {
      EXPECT_EQ(table_->BlobStream()->Size(), before);  // untouched
    }
    ASSERT_TRUE(table_->InsertRecord(&cursor_));
  }
  cursor_.First();
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(cursor_.GetRecord(grmNext), grrRecord);
    EXPECT_EQ(GetFieldNullFlag(cursor_.RecordBuffer, kNote), values[i].empty());
    EXPECT_EQ(ReadBlob(table_, cursor_, kNote), values[i]);
  }
  // The new-record flag opens an empty stream on a field that holds a value.
  EXPECT_EQ(table_->CreateBLOBStream(&cursor_, true, kNote, TSDBBlobOpenMode::kReadWrite)->Size(),
            0);
  // After emptying, new values can be written again.
  table_->EmptyTable(&cursor_);
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), 0);
  cursor_.BeginInsert();
  WriteBlob(table_, cursor_, kNote, "again");
  ASSERT_TRUE(table_->InsertRecord(&cursor_));
  cursor_.First();
  ASSERT_EQ(cursor_.GetRecord(grmNext), grrRecord);
  EXPECT_EQ(ReadBlob(table_, cursor_, kNote), "again");
}

TEST_F(TemporaryTableTest, FreeingAfterChangesInATransaction) {
  Create(false);
  TSDBIndexDef def;
  def.Name = "BY_ID";
  def.SetColumns({"ID"}, {""}, {""});
  table_->AddIndex(def, &cursor_);
  session_.InTransaction = true;
  for (int32_t i = 0; i < 500; ++i) Insert(i);
  cursor_.Close();
  EXPECT_NO_THROW(table_->DeleteTable(nullptr, false));
  session_.InTransaction = false;
  TableCursor creator;
  creator.TableName = "Empty";
  TSDBTableData* table = db_->GetTableData(&creator);
  TSDBFieldDefs none;
  EXPECT_EQ(CodeOf([&] { table->CreateTable(&creator, &none, nullptr, nullptr); }), 10132);
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// An index that cannot take the new key (here: memory runs out for a new index page) must not
// leave the record behind: it would be found in storage order but never through the index.
TEST_F(TemporaryTableTest, AnInsertWhoseKeysFailLeavesNoRecordBehind) {
  Create(true);
  TSDBIndexDef def;
  def.Name = "BY_NAME";
  def.SetColumns({"NAME"}, {""}, {""});
  table_->AddIndex(def, &cursor_);
  Insert(0);  // the record block now has room for many records
  TSDBMemoryManager& memory = MemoryManager();
  const int64_t old_limit = memory.MemoryLimit();
  int64_t count = table_->GetStoredRecordCount(&cursor_);
  bool failed = false;
  memory.SetMemoryLimit(memory.AllocatedSize());
  for (int32_t i = 1; i < 900 && !failed; ++i) {
    cursor_.BeginInsert();
    SetInt(cursor_, kID, i);
    SetText(cursor_, kName, std::string(25, static_cast<char>('a' + i % 26)) + std::to_string(i));
    try {
      ASSERT_TRUE(table_->InsertRecord(&cursor_));
      ++count;
    } catch (const ESDBException&) {
      failed = true;
    }
  }
  memory.SetMemoryLimit(old_limit);
  ASSERT_TRUE(failed) << "no index page was needed";
  EXPECT_EQ(table_->GetStoredRecordCount(&cursor_), count);
  cursor_.First();
  EXPECT_EQ(Walk(cursor_, kID, grmNext).size(), static_cast<size_t>(count));
  cursor_.IndexDefs->Assign(table_->IndexManager->IndexDefs);
  cursor_.SetIndexName("BY_NAME");
  cursor_.First();
  EXPECT_EQ(Walk(cursor_, kID, grmNext).size(), static_cast<size_t>(count));
  // The table goes on: the next record gets the number the failed one would have had.
  cursor_.SetIndexName("");
  Insert(1000);
  EXPECT_EQ(TSDBTemporaryRecordManager::IDToNumber(cursor_.RecordID),
            static_cast<uint64_t>(count));
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// The record stored last can be taken back wherever it went: memory, the write buffer, or
// the file after a read flushed it.  The next insert takes its number and place.
TEST(TemporaryRecords, TakingBackTheLastRecordFromMemoryBufferOrFile) {
  constexpr int32_t kSize = 8;
  TSDBTemporaryRecordManager records(kSize, false, 4, 10);
  records.SetMemoryLimit(3);
  auto make = [](int32_t v) {
    std::vector<uint8_t> b(kSize, static_cast<uint8_t>(v));
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  uint8_t buffer[kSize];
  auto read = [&](int64_t n) {
    TSDBGetRecordRequest request;
    request.Buffer = buffer;
    request.Mode = grmCurrent;
    request.RecordID = TSDBTemporaryRecordManager::NumberToID(static_cast<uint64_t>(n));
    records.GetRecord(0, request);
    EXPECT_EQ(request.Result, grrRecord) << n;
    int32_t v = 0;
    std::memcpy(&v, buffer, 4);
    return v;
  };
  auto insert = [&](int32_t v) {
    TSDBRecordID id;
    EXPECT_TRUE(records.InsertRecord(0, make(v).data(), id));
    return TSDBTemporaryRecordManager::IDToNumber(id);
  };
  EXPECT_FALSE(records.RemoveLastRecord());
  insert(0);
  insert(1);
  ASSERT_TRUE(records.RemoveLastRecord());  // from memory
  EXPECT_EQ(insert(11), 1u);
  insert(2);
  insert(3);
  insert(4);                                // 3 and 4 spilled, 4 still buffered
  ASSERT_TRUE(records.RemoveLastRecord());  // from the write buffer
  EXPECT_EQ(insert(14), 4u);
  EXPECT_EQ(read(4), 14);                   // flushes it to the file
  ASSERT_TRUE(records.RemoveLastRecord());  // from the file
  EXPECT_EQ(records.RecordCount(), 4);
  EXPECT_EQ(insert(24), 4u);
  insert(5);
  const std::vector<int32_t> expected = {0, 11, 2, 3, 24, 5};
  for (size_t n = 0; n < expected.size(); ++n)
    EXPECT_EQ(read(static_cast<int64_t>(n)), expected[n]);
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// Rows posted in an insert run (a result being filled) leave their index pages unapplied
// until the run ends, or until the changed pages reach kInsertRunPages; whichever order the
// keys come in, the table then reads as if every insert had been applied at once.
TEST_F(TemporaryTableTest, AnInsertRunAppliesItsIndexPagesWhenItEndsOrTheyPileUp) {
  struct Case {
    const char* name;
    bool in_memory_only;
    int32_t (*key)(int32_t i, int32_t count);
  };
  const Case cases[] = {
      {"ascending, spilling", false, [](int32_t i, int32_t) { return i; }},
      {"descending, in memory", true, [](int32_t i, int32_t n) { return n - 1 - i; }},
      {"ascending with every 97th out of order", false,
       [](int32_t i, int32_t n) { return i % 97 == 0 ? n - 1 - i : i; }},
  };
  constexpr int32_t kCount = 6000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create(c.in_memory_only);
    TSDBIndexDef def;
    def.Name = "BY_NAME";
    def.SetColumns({"NAME"}, {""}, {""});
    table_->AddIndex(def, &cursor_);
    const int32_t session_id = SessionIDOf(&cursor_);
    auto dirty = [&] {
      const TSDBPageSessionEntry* entry = table_->Pages()->SessionEntry(session_id);
      return entry != nullptr ? entry->DirtyPages.Count() : 0;
    };
    std::vector<std::string> names;
    int32_t most_dirty = 0;
    table_->BeginInsertRun();
    table_->BeginInsertRun();  // runs nest: only the outermost end applies
    for (int32_t i = 0; i < kCount; ++i) {
      char name[32];  // long keys: the leaves they fill outnumber kInsertRunPages
      std::snprintf(name, sizeof name, "k%06d.....................", c.key(i, kCount));
      names.push_back(name);
      cursor_.BeginInsert();
      SetInt(cursor_, kID, i);
      SetText(cursor_, kName, name);
      ASSERT_TRUE(table_->InsertRecord(&cursor_));
      most_dirty = std::max(most_dirty, dirty());
    }
    EXPECT_GT(most_dirty, 1);  // the run held its changes ...
    EXPECT_LE(most_dirty, TSDBTemporaryTableData::kInsertRunPages);  // ... but not all of them
    table_->EndInsertRun(session_id);
    EXPECT_GT(dirty(), 0);
    table_->EndInsertRun(session_id);
    EXPECT_EQ(dirty(), 0);
    // Storage order is the inserts' order; the index gives the names sorted.
    cursor_.First();
    const std::vector<int32_t> stored = Walk(cursor_, kID, grmNext);
    ASSERT_EQ(stored.size(), static_cast<size_t>(kCount));
    for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(stored[static_cast<size_t>(i)], i);
    cursor_.IndexDefs->Assign(table_->IndexManager->IndexDefs);
    cursor_.SetIndexName("BY_NAME");
    std::sort(names.begin(), names.end());
    std::vector<std::string> sorted;
    for (cursor_.First(); cursor_.GetRecord(grmNext) == grrRecord;)
      sorted.push_back(GetText(cursor_, kName));
    EXPECT_EQ(sorted, names);
    std::vector<std::string> backward;
    for (cursor_.Last(); cursor_.GetRecord(grmPrior) == grrRecord;)
      backward.push_back(GetText(cursor_, kName));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, names);
    // After the run every insert applies at once again.
    cursor_.SetIndexName("");
    Insert(kCount);
    EXPECT_EQ(dirty(), 0);
    cursor_.Close();
    table_->DeleteTable(nullptr, false);
  }
}


// The index pages of rows posted in an insert run (the last leaf kept from one insert to the
// next, a full last leaf split without a descent, the pages applied when they pile up) are
// byte for byte those of the same rows inserted each with a descent from the root and applied
// at once: keys in order, equal (long texts that tie on the stored prefix), reversed, in
// runs, NULLs first, and at random.  The reference makes each insert descend by deleting an
// entry the tree does not hold first (the tree's version moves on, nothing else).
TEST_F(TemporaryTableTest, AnInsertRunLeavesTheIndexPagesOfInsertsAppliedOneByOne) {
  struct Case {
    const char* name;
    int32_t count;  // rows; the ascending run is long enough to split a node
    std::optional<int32_t> (*key)(int32_t i);
  };
  const Case cases[] = {
      {"ascending", 24000, [](int32_t i) { return std::optional<int32_t>(i); }},
      {"equal", 3000, [](int32_t) { return std::optional<int32_t>(7); }},
      {"descending", 3000, [](int32_t i) { return std::optional<int32_t>(3000 - i); }},
      {"runs of equal keys", 3000, [](int32_t i) { return std::optional<int32_t>(i / 9); }},
      {"NULLs first, then ascending", 3000,
       [](int32_t i) { return i < 400 ? std::nullopt : std::optional<int32_t>(i); }},
      {"random", 3000,
       [](int32_t i) { return std::optional<int32_t>((i * 7919) % 3001); }},
  };
  auto pages_after = [&](const Case& c, const std::vector<std::string>& columns, bool in_run) {
    Create(false);
    const int32_t session_id = SessionIDOf(&cursor_);
    TSDBIndexDef def;
    def.Name = "BY_NAME";
    def.SetColumns(columns, std::vector<std::string>(columns.size()),
                   std::vector<std::string>(columns.size()));
    table_->AddIndex(def, &cursor_);
    TSDBIndex& index = *table_->GetIndex(def.ObjectID);
    if (in_run) table_->BeginInsertRun();
    for (int32_t i = 0; i < c.count; ++i) {
      cursor_.BeginInsert();
      SetInt(cursor_, kID, i);
      if (const std::optional<int32_t> key = c.key(i)) {
        char name[32];  // the stored key keeps 20 characters: equal ones tie on it
        std::snprintf(name, sizeof name, "k%06d......................", *key);
        SetText(cursor_, kName, name);
      }
      if (!in_run) {
        cursor_.RecordID = TSDBRecordID{INT32_MAX, 0};
        EXPECT_EQ(CodeOf([&] { index.DeleteRecordKey(&cursor_); }), 20027);
      }
      EXPECT_TRUE(table_->InsertRecord(&cursor_));
    }
    if (in_run) table_->EndInsertRun(session_id);
    std::vector<std::vector<uint8_t>> pages;
    TSDBTemporaryPageManager& manager = *table_->Pages();
    for (int32_t n = 0; manager.IsAllocated(n); ++n) {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, session_id, n, kAnyPageType);
      pages.emplace_back(page->Buffer, page->Buffer + TSDBTemporaryPageManager::kPageSize);
    }
    cursor_.Close();
    table_->DeleteTable(nullptr, false);
    return pages;
  };
  // Leaves of 140 entries whose tail has room for part of a key, and of 119 (an odd count:
  // the split's halves differ) whose tail holds a key and part of a record id.
  const std::vector<std::vector<std::string>> layouts = {{"NAME"}, {"NAME", "ID"}};
  for (const auto& columns : layouts)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(columns.size()) + " column(s)");
      const auto reference = pages_after(c, columns, false);
      const auto posted = pages_after(c, columns, true);
      EXPECT_GT(reference.size(), 20u);
      ASSERT_EQ(posted.size(), reference.size());
      for (size_t n = 0; n < reference.size(); ++n) EXPECT_EQ(posted[n], reference[n]) << n;
    }
}

}  // namespace
}  // namespace sdb
