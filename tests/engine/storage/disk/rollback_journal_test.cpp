// Labels: dbfile
// The rollback journal's stored form: what a commit writes reads back whole, and every kind of
// damage a crash or a disk can leave reads as damaged, or (an append cut short, bytes an older
// journal left behind) ends the journal where its sound part ends.  A commit of many pages
// writes its records as they come and its head last: until the head is there they vouch for
// nothing, also over a head an older commit left live.
#include "engine/storage/disk/rollback_journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb {
namespace {

constexpr int32_t kPageSize = 256;
constexpr size_t kRecord = kPageSize + TSDBRollbackJournal::kRecordExtra;

std::vector<uint8_t> Page(uint8_t fill) { return std::vector<uint8_t>(kPageSize, fill); }

std::vector<uint8_t> ReadAll(TSDBRollbackJournal& journal) {
  auto file = platform::File::Open(journal.Path(), platform::OpenAccess::kReadOnly,
                                   platform::ShareMode::kShared, nullptr);
  std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
  file->ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

class RollbackJournalTest : public ::testing::Test {
 protected:
  // A journal of pages 4 and 9 written with its head, page 2 appended, page 4 offered again.
  std::vector<uint8_t> Written(TSDBRollbackJournal& journal) {
    EXPECT_TRUE(journal.Open(folder_ / "data.sdb", true));
    uint8_t header[database_file::kHeaderSize];
    StoreDatabaseHeader(header, InitialDatabaseHeader());
    journal.Begin(header, kPageSize, 0);
    journal.Add(4, Page(4).data());
    journal.Add(9, Page(9).data());
    journal.Add(4, Page(44).data());  // held already: the first copy counts
    journal.Write(true);
    journal.Append(2, Page(2).data(), true);
    journal.Append(9, Page(99).data(), true);
    return ReadAll(journal);
  }

  platform::ScratchFolder folder_;
};

TEST_F(RollbackJournalTest, WhatACommitWritesReadsBackWhole) {
  TSDBRollbackJournal journal(platform::DefaultFileSystem());
  const std::vector<uint8_t> bytes = Written(journal);
  EXPECT_EQ(journal.Path(), std::string(folder_ / "data.sdb") + "-journal");
  EXPECT_EQ(bytes.size(), TSDBRollbackJournal::kHeadSize + 3 * kRecord);
  TSDBJournalContent content;
  ASSERT_EQ(journal.Read(content), TSDBJournalState::kSound);
  ASSERT_EQ(content.Pages.size(), 3u);
  EXPECT_EQ(content.PageSize, kPageSize);
  EXPECT_EQ(content.Pages[0].PageNo, 4);
  EXPECT_EQ(content.Pages[0].Bytes, Page(4));
  EXPECT_EQ(content.Pages[1].Bytes, Page(9));
  EXPECT_EQ(content.Pages[2].PageNo, 2);
  uint8_t header[database_file::kHeaderSize];
  StoreDatabaseHeader(header, InitialDatabaseHeader());
  EXPECT_EQ(std::memcmp(content.Original, header, sizeof header), 0);
  // Emptied, it is empty; the next commit's journal starts afresh over an older longer one.
  ASSERT_TRUE(journal.Invalidate());
  EXPECT_EQ(journal.Read(content), TSDBJournalState::kEmpty);
  journal.Begin(header, kPageSize, 0);
  journal.Add(5, Page(5).data());
  journal.Write(false);
  ASSERT_EQ(journal.Read(content), TSDBJournalState::kSound);
  ASSERT_EQ(content.Pages.size(), 1u);
  EXPECT_EQ(content.Pages[0].PageNo, 5);
}

TEST_F(RollbackJournalTest, DamageReadsAsDamagedAndACutAppendEndsTheJournal) {
  TSDBRollbackJournal journal(platform::DefaultFileSystem());
  const std::vector<uint8_t> whole = Written(journal);
  const size_t head = TSDBRollbackJournal::kHeadSize;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> harm;
    TSDBJournalState state;
    size_t pages;
  };
  const Case cases[] = {
      {"unharmed", [](auto&) {}, TSDBJournalState::kSound, 3},
      {"cut inside the head", [&](auto& b) { b.resize(head - 1); }, TSDBJournalState::kDamaged, 0},
      {"magic", [](auto& b) { b[0] ^= 1; }, TSDBJournalState::kDamaged, 0},
      {"head byte", [](auto& b) { b[60] ^= 0x80; }, TSDBJournalState::kDamaged, 0},
      {"counted page byte", [&](auto& b) { b[head + 100] ^= 1; }, TSDBJournalState::kDamaged, 0},
      {"counted page cut", [&](auto& b) { b.resize(head + kRecord + 10); },
       TSDBJournalState::kDamaged, 0},
      {"appended page cut", [&](auto& b) { b.resize(head + 2 * kRecord + 10); },
       TSDBJournalState::kSound, 2},
      {"appended page byte", [&](auto& b) { b[head + 2 * kRecord + 7] ^= 1; },
       TSDBJournalState::kSound, 2},
      {"bytes of an older journal after it",
       [&](auto& b) {
         std::vector<uint8_t> old(b.begin() + head, b.begin() + head + kRecord);
         old[0] = 11;  // another page, summed with the same salt would pass: the sum fails
         b.insert(b.end(), old.begin(), old.end());
       },
       TSDBJournalState::kSound, 3},
      {"page count beyond the bytes",
       [&](auto& b) {
         // A sound head that claims more counted pages than the file holds.
         StoreLE<uint32_t>(b.data() + 24, 0x7FFFFFFF);
         StoreLE<uint32_t>(b.data() + 104, CRC32(0, b.data(), 104));
       },
       TSDBJournalState::kDamaged, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = whole;
    c.harm(bytes);
    TSDBJournalContent content;
    EXPECT_EQ(TSDBRollbackJournal::Parse(bytes.data(), bytes.size(), content), c.state);
    EXPECT_EQ(content.Pages.size(), c.pages);
  }
}

TEST_F(RollbackJournalTest, ManyPagesReadBackOnlyOnceTheHeadIsWritten) {
  TSDBRollbackJournal journal(platform::DefaultFileSystem());
  const std::vector<uint8_t> older = Written(journal);  // its head stays live
  uint8_t header[database_file::kHeaderSize];
  StoreDatabaseHeader(header, InitialDatabaseHeader());
  // Enough records for several writes of the records gathered.
  constexpr int32_t kPages = 3000;
  auto fill = [](int32_t page_no) {
    std::vector<uint8_t> page(kPageSize);
    for (int32_t i = 0; i < kPageSize; ++i) page[i] = static_cast<uint8_t>(page_no * 7 + i);
    return page;
  };
  journal.Begin(header, kPageSize, 0);
  for (int32_t page_no = 0; page_no < kPages; ++page_no) journal.Add(page_no, fill(page_no).data());
  journal.Add(17, Page(1).data());  // held already
  // Cut short before the head: what the older head counted is overwritten, so it vouches for
  // nothing, and the new records count for nothing without theirs.
  TSDBJournalContent content;
  EXPECT_EQ(journal.Read(content), TSDBJournalState::kDamaged);
  EXPECT_GT(ReadAll(journal).size(), older.size());
  journal.Write(true);
  ASSERT_EQ(journal.Read(content), TSDBJournalState::kSound);
  ASSERT_EQ(content.Pages.size(), static_cast<size_t>(kPages));
  for (int32_t page_no = 0; page_no < kPages; ++page_no) {
    EXPECT_EQ(content.Pages[page_no].PageNo, page_no);
    EXPECT_EQ(content.Pages[page_no].Bytes, fill(page_no)) << page_no;
  }
  journal.Append(kPages, fill(kPages).data(), false);
  ASSERT_EQ(journal.Read(content), TSDBJournalState::kSound);
  EXPECT_EQ(content.Pages.size(), static_cast<size_t>(kPages) + 1);
  // Without a file to write to, the commit's journal fails at Write.
  journal.Close();
  journal.Begin(header, kPageSize, 0);
  journal.Add(1, fill(1).data());
  EXPECT_THROW(journal.Write(false), ESDBException);
}

}  // namespace
}  // namespace sdb
