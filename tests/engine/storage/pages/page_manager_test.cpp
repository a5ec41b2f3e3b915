// Labels: pages
#include "engine/storage/pages/page_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::FakePageStore;

using testing::CodeOf;

uint8_t Fill(const TSDBPage* page) { return page->GetData()[0]; }

void Change(TSDBPage* page, uint8_t fill) {
  std::memset(page->GetData(), fill, static_cast<size_t>(page->GetDataSize()));
  page->IsDirty = true;
}

// What `session` reads on page `no` (taking and giving back the page).
uint8_t Read(TSDBPageManager& pm, int32_t session, int32_t no) {
  auto page = TSDBPageGuard::Get(pm, session, no, kAnyPageType);
  return Fill(page.get());
}

void Write(TSDBPageManager& pm, int32_t session, int32_t no, uint8_t fill) {
  auto page = TSDBPageGuard::Get(pm, session, no, kAnyPageType);
  Change(page.get(), fill);
}

class PageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t no = 0; no < 8; ++no) store.Put(no, static_cast<uint8_t>(0x10 + no));
  }
  FakePageStore store;
};

TEST_F(PageManagerTest, HoldingCountsAndOtherSessionRefused) {
  TSDBPage* a = store.GetPage(1, 3, kAnyPageType);
  TSDBPage* b = store.GetPage(1, 3, kAnyPageType);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->UseCount, 2);
  EXPECT_EQ(CodeOf([&] { store.GetPage(2, 3, kAnyPageType); }), 20090);
  store.PutPage(a);
  EXPECT_EQ(CodeOf([&] { store.GetPage(2, 3, kAnyPageType); }), 20090);
  store.PutPage(b);
  EXPECT_EQ(Read(store, 2, 3), 0x13);
  EXPECT_EQ(CodeOf([&] { store.GetPage(-1, 3, kAnyPageType); }), 20186);
}

TEST_F(PageManagerTest, ChangesStayPrivateUntilApplied) {
  Write(store, 1, 2, 0xA1);
  Write(store, 1, 5, 0xA2);
  EXPECT_EQ(Read(store, 1, 2), 0xA1);  // a session sees its own changes
  EXPECT_EQ(Read(store, 2, 2), 0x12);  // another reads the stored version
  EXPECT_EQ(Read(store, 2, 5), 0x15);
  EXPECT_TRUE(store.writes.empty());

  store.ApplyChanges(1);
  EXPECT_EQ((std::vector<int32_t>{2, 5}), store.writes);
  // Session 2 had cached the old versions; it must see the committed ones now.
  EXPECT_EQ(Read(store, 2, 2), 0xA1);
  EXPECT_EQ(Read(store, 2, 5), 0xA2);
  for (int32_t i = 1; i < store.CleanPages().Count(); ++i)
    EXPECT_LT(store.CleanPages().KeyAt(i - 1), store.CleanPages().KeyAt(i));  // one copy each
}

// A session's own changes applied leave the pages as it saw them: what it remembers of them
// holds on, however many of its applies follow one another.  Anything else that moves the
// epoch (another session's apply, a cancel) ends that, for every epoch seen
// before it.
TEST_F(PageManagerTest, OnlyASessionsOwnAppliesLeaveItsViewUnchanged) {
  struct Step {
    const char* what;
    std::function<void()> run;
    bool unchanged_for_1;
    bool unchanged_for_2;
  };
  const std::vector<Step> steps = {
      {"nothing", [] {}, true, true},
      {"own apply", [&] { Write(store, 1, 2, 0xA1); store.ApplyChanges(1); }, true, false},
      {"own applies in a row",
       [&] {
         for (uint8_t fill = 0xB0; fill < 0xB3; ++fill) {
           Write(store, 1, 3, fill);
           store.ApplyChanges(1);
         }
       },
       true, false},
      {"other session's apply", [&] { Write(store, 2, 4, 0xC1); store.ApplyChanges(2); }, false,
       true},
      {"own apply after another's",
       [&] {
         Write(store, 2, 4, 0xC2);
         store.ApplyChanges(2);
         Write(store, 1, 5, 0xC3);
         store.ApplyChanges(1);
       },
       false, false},
      {"own cancel", [&] { Write(store, 1, 6, 0xD1); store.CancelChanges(1); }, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    uint64_t seen = store.ContentEpoch();
    uint64_t seen_by_2 = seen;
    step.run();
    EXPECT_EQ(store.UnchangedForSession(1, seen), step.unchanged_for_1);
    if (step.unchanged_for_1) EXPECT_EQ(seen, store.ContentEpoch());  // moved on to now
    EXPECT_EQ(store.UnchangedForSession(2, seen_by_2), step.unchanged_for_2);
  }
}

TEST_F(PageManagerTest, CancelDropsEveryChangeAndReturnsAddedPages) {
  Write(store, 1, 1, 0xB1);
  Write(store, 1, 6, 0xB6);
  int32_t added_no;
  {
    auto added = TSDBPageGuard::Add(store, 1, ptTableRecord);
    added_no = added->PageNo;
    Change(added.get(), 0xBB);
  }
  store.RemovePage(1, 4);
  store.CancelChanges(1);

  EXPECT_EQ(Read(store, 1, 1), 0x11);
  EXPECT_EQ(Read(store, 1, 6), 0x16);
  EXPECT_EQ(std::vector<int32_t>{added_no}, store.removed);  // the new page went back
  EXPECT_EQ(Read(store, 1, 4), 0x14);                         // the removed one stayed
  EXPECT_TRUE(store.writes.empty());
  const TSDBPageSessionEntry* entry = store.SessionEntry(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->DirtyPages.Count(), 0);
  EXPECT_TRUE(entry->AddedPages.empty());
  EXPECT_TRUE(entry->RemovedPages.empty());
}

TEST_F(PageManagerTest, ApplyWritesInPageOrderAndRemovesFirst) {
  for (int32_t no : {7, 0, 5, 2}) Write(store, 1, no, static_cast<uint8_t>(0xC0 + no));
  int32_t added_no;
  {
    auto added = TSDBPageGuard::Add(store, 1, ptTableIndex);
    added_no = added->PageNo;
  }
  store.RemovePage(1, 5);  // changed, then freed: never written
  store.ApplyChanges(1);
  EXPECT_EQ((std::vector<int32_t>{0, 2, 7, added_no}), store.writes);
  EXPECT_EQ(std::vector<int32_t>{5}, store.removed);
  EXPECT_EQ(store.StoredFill(7), 0xC7);
  EXPECT_EQ(store.SessionEntry(1)->DirtyPages.Count(), 0);
  // Applying or cancelling a session that never used the manager does nothing.
  store.ApplyChanges(42);
  store.CancelChanges(42);
  EXPECT_EQ(store.SessionEntry(42), nullptr);
}

TEST_F(PageManagerTest, ChecksComeBeforeAnyChange) {
  Write(store, 1, 2, 0xD2);
  TSDBPage* held = store.GetPage(1, 3, kAnyPageType);
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(1); }), 20152);
  EXPECT_EQ(CodeOf([&] { store.CancelChanges(1); }), 20152);
  EXPECT_TRUE(store.writes.empty());
  store.PutPage(held);

  // A listed page still held (its own dirty page, taken again).
  TSDBPage* again = store.GetPage(1, 2, kAnyPageType);
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(1); }), 20086);
  EXPECT_EQ(CodeOf([&] { store.CancelChanges(1); }), 20088);
  again->IsDirty = false;
  store.PutPage(again);
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(1); }), 20085);
  EXPECT_EQ(CodeOf([&] { store.CancelChanges(1); }), 20087);
  EXPECT_TRUE(store.writes.empty());
  store.SessionEntry(1)->DirtyPages.PageAt(0)->IsDirty = true;
  store.ApplyChanges(1);
  EXPECT_EQ(store.StoredFill(2), 0xD2);
}

TEST_F(PageManagerTest, FailedWriteKeepsTheRestUncommitted) {
  for (int32_t no : {1, 3, 6}) Write(store, 1, no, 0xE0);
  store.fail_write_of = 3;
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(1); }), 99003);
  EXPECT_EQ(std::vector<int32_t>{1}, store.writes);
  const TSDBSortedPageList& dirty = store.SessionEntry(1)->DirtyPages;
  ASSERT_EQ(dirty.Count(), 2);
  EXPECT_EQ(dirty.KeyAt(0), 3);
  EXPECT_EQ(Read(store, 2, 3), 0x13);  // not yet committed
  store.ApplyChanges(1);
  EXPECT_EQ((std::vector<int32_t>{1, 3, 6}), store.writes);
  EXPECT_EQ(Read(store, 2, 6), 0xE0);
}

TEST_F(PageManagerTest, FailedReadIsNeverCached) {
  store.fail_read_of = 4;
  EXPECT_EQ(CodeOf([&] { store.GetPage(1, 4, kAnyPageType); }), 99001);
  EXPECT_EQ(store.CleanPages().IndexOf(4), -1);
  EXPECT_EQ(Read(store, 1, 4), 0x14);
  EXPECT_EQ(CodeOf([&] { store.GetPage(1, 99, kAnyPageType); }), 99002);
  EXPECT_EQ(store.CleanPages().IndexOf(99), -1);
}

TEST_F(PageManagerTest, PageTypeCheck) {
  store.Put(9, 0x99, ptTableBlob);
  EXPECT_EQ(CodeOf([&] { store.GetPage(1, 9, ptTableIndex); }), 20153);
  TSDBPage* cached = store.CleanPages().FindPage(9);
  ASSERT_NE(cached, nullptr);  // stays cached, unheld
  EXPECT_EQ(cached->UseCount, 0);
  EXPECT_EQ(CodeOf([&] { Read(store, 1, 9); }), 0);  // any type
  { auto ok = TSDBPageGuard::Get(store, 1, 9, ptTableBlob); }
  FakePageStore headerless(256, 0);
  headerless.Put(0, 0x42);
  { auto any = TSDBPageGuard::Get(headerless, 1, 0, ptTableIndex); }  // never checked
}

TEST_F(PageManagerTest, NewPageHeader) {
  auto page = TSDBPageGuard::Add(store, 3, ptTableIndex);
  const TSDBPageHeader h = LoadPageHeader(page->Buffer);
  EXPECT_EQ(std::string(h.Signature, 4), "DORO");
  EXPECT_EQ(TSDBPageType{h.PageType}, ptTableIndex);
  EXPECT_EQ(+h.NextPageNo, -1);
  EXPECT_EQ(+h.ObjectID, -1);
  EXPECT_EQ(+h.Reserved26, -1);
  EXPECT_EQ(+h.Crc, 0u);
  EXPECT_GE(+h.Version, 0);
  EXPECT_LT(+h.Version, 0x3FFFFFFF);
  EXPECT_TRUE(page->IsDirty);
  EXPECT_EQ(page->UseCount, 1);
  EXPECT_EQ(page->OwnerList, &store.SessionEntry(3)->DirtyPages);
  for (int i = 32; i < 40; ++i) EXPECT_EQ(page->Buffer[i], 0) << i;
  page.Release();
  store.ApplyChanges(3);
}

TEST_F(PageManagerTest, GuardGivesBackOnException) {
  try {
    auto page = TSDBPageGuard::Get(store, 1, 2, kAnyPageType);
    Change(page.get(), 0x77);
    throw std::runtime_error("caller failed");
  } catch (const std::runtime_error&) {
  }
  // Released (dirty, so now in the session's list); nothing held, so apply works.
  EXPECT_EQ(store.SessionEntry(1)->DirtyPages.Count(), 1);
  store.ApplyChanges(1);
  EXPECT_EQ(store.StoredFill(2), 0x77);
}

// With MaxCleanPages 0 every release evicts the least recently used unheld page.
TEST_F(PageManagerTest, EvictionNeverFreesHeldPages) {
  store.SetMaxCleanPages(0);
  { auto a = TSDBPageGuard::Get(store, 1, 0, kAnyPageType); }
  EXPECT_EQ(store.CleanPages().Count(), 0);  // the released page itself

  TSDBPage* held = store.GetPage(1, 1, kAnyPageType);   // oldest, held
  { auto b = TSDBPageGuard::Get(store, 1, 2, kAnyPageType); }
  EXPECT_EQ(store.CleanPages().Count(), 2);  // the oldest is held: nothing evicted
  EXPECT_EQ(Fill(held), 0x11);
  store.PutPage(held);
  EXPECT_EQ(store.CleanPages().Count(), 1);  // page 2 (now the oldest) evicted
  EXPECT_NE(store.CleanPages().FindPage(1), nullptr);
}

// A miss after an eviction reads into the buffer the cache let go of: the page shows its own
// bytes, never the evicted page's, and a buffer of a page size no longer current is never
// handed out (ASan catches a read past a smaller one).
TEST_F(PageManagerTest, EvictedBuffersServeLaterMisses) {
  store.SetMaxCleanPages(1);
  uint8_t* first_buffer = nullptr;
  {
    auto a = TSDBPageGuard::Get(store, 1, 0, kAnyPageType);
    first_buffer = a->Buffer;
  }
  { auto b = TSDBPageGuard::Get(store, 1, 1, kAnyPageType); }  // page 0 evicted
  {
    auto c = TSDBPageGuard::Get(store, 1, 2, kAnyPageType);  // page 1 evicted after
    EXPECT_EQ(c->Buffer, first_buffer);
    EXPECT_EQ(Fill(c.get()), 0x12);
  }
  // Every page read back over recycled buffers, many times round.
  for (int round = 0; round < 3; ++round)
    for (int32_t no = 0; no < 8; ++no) ASSERT_EQ(Read(store, 1 + round % 2, no), 0x10 + no);

  // The storage's page size grows (a file opened anew): the spare buffers are too small.
  FakePageStore wider(512);
  wider.SetMaxCleanPages(1);
  for (int32_t no = 0; no < 3; ++no) wider.Put(no, static_cast<uint8_t>(0x30 + no));
  EXPECT_EQ(Read(wider, 1, 0), 0x30);
  EXPECT_EQ(Read(wider, 1, 1), 0x31);  // page 0's buffer kept
  wider.PageSize = 1024;
  wider.PageDataSize = 1024 - 40;
  for (int32_t no = 0; no < 3; ++no) wider.Put(no, static_cast<uint8_t>(0x40 + no));
  auto page = TSDBPageGuard::Get(wider, 1, 2, kAnyPageType);
  EXPECT_EQ(MemoryManager().GetMemSize(page->Buffer), 1024);
  EXPECT_EQ(page->GetData()[1024 - 41], 0x42);
}

// Random traffic of two sessions against a reference of what each must see, with a small
// cache: held pages keep their contents (ASan catches a freed one), commits become visible,
// cancels vanish.
TEST_F(PageManagerTest, RandomTrafficAgainstReference) {
  std::mt19937 rng(12345);
  store.SetMaxCleanPages(3);
  std::map<int32_t, uint8_t> committed;
  for (int32_t no = 0; no < 8; ++no) committed[no] = static_cast<uint8_t>(0x10 + no);
  std::map<int32_t, uint8_t> pending[2];
  for (int step = 0; step < 3000; ++step) {
    const int32_t s = static_cast<int32_t>(rng() % 2);
    const int32_t no = static_cast<int32_t>(rng() % 8);
    auto expect = [&](int32_t session, int32_t page_no) {
      auto it = pending[session].find(page_no);
      return it != pending[session].end() ? it->second : committed[page_no];
    };
    switch (rng() % 6) {
      case 0:
      case 1: {
        // The other session must not hold a page this one changes in its list; keep the two
        // sessions' changed pages apart, as table locks do.
        if (pending[1 - s].count(no)) break;
        auto page = TSDBPageGuard::Get(store, s, no, kAnyPageType);
        ASSERT_EQ(Fill(page.get()), expect(s, no));
        const auto fill = static_cast<uint8_t>(rng());
        Change(page.get(), fill);
        pending[s][no] = fill;
        break;
      }
      case 2:
      case 3: {
        auto first = TSDBPageGuard::Get(store, s, no, kAnyPageType);
        const int32_t other = static_cast<int32_t>(rng() % 8);
        if (other != no && store.CleanPages().FindPage(other) == nullptr) {
          // Hold two pages at once while the cache trims.
          auto second = TSDBPageGuard::Get(store, s, other, kAnyPageType);
          ASSERT_EQ(Fill(second.get()), expect(s, other));
        }
        ASSERT_EQ(Fill(first.get()), expect(s, no));
        break;
      }
      case 4:
        store.ApplyChanges(s);
        for (auto [k, v] : pending[s]) committed[k] = v;
        pending[s].clear();
        break;
      case 5:
        store.CancelChanges(s);
        pending[s].clear();
        break;
    }
  }
  store.ApplyChanges(0);
  store.ApplyChanges(1);
  EXPECT_EQ(store.DetachedCount(), 0);
}

TEST_F(PageManagerTest, HeldStaleCopySurvivesCommitOfOthers) {
  Write(store, 1, 2, 0xF2);
  TSDBPage* old_copy = store.GetPage(2, 2, kAnyPageType);
  EXPECT_EQ(Fill(old_copy), 0x12);
  store.ApplyChanges(1);                // replaces the cached copy session 2 still holds
  EXPECT_EQ(store.DetachedCount(), 1);
  EXPECT_EQ(Fill(old_copy), 0x12);      // still valid for its holder
  // Still held by session 2, so that session cannot commit; session 1 can.
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(2); }), 20152);
  store.ApplyChanges(1);
  store.PutPage(old_copy);
  EXPECT_EQ(store.DetachedCount(), 0);
  store.ApplyChanges(2);
  EXPECT_EQ(Read(store, 2, 2), 0xF2);
}

// Applying and cancelling refuse while the session still holds a page, however the page is
// held: a cached page, the same page taken twice, a copy superseded by another session's
// commit; and they work again once everything is given back.
TEST_F(PageManagerTest, HeldPagesAreFoundInEveryPlace) {
  TSDBPage* cached = store.GetPage(2, 4, kAnyPageType);
  TSDBPage* twice = store.GetPage(2, 4, kAnyPageType);
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(2); }), 20152);
  store.PutPage(cached);
  EXPECT_EQ(CodeOf([&] { store.CancelChanges(2); }), 20152);
  store.PutPage(twice);
  store.ApplyChanges(2);

  Write(store, 1, 5, 0xA5);
  TSDBPage* stale = store.GetPage(2, 5, kAnyPageType);
  store.ApplyChanges(1);  // session 2's copy is superseded while held
  ASSERT_EQ(store.DetachedCount(), 1);
  EXPECT_EQ(CodeOf([&] { store.ApplyChanges(2); }), 20152);
  store.ApplyChanges(3);  // another session is not held up
  TSDBPage* other = store.GetPage(2, 6, kAnyPageType);
  store.PutPage(stale);
  EXPECT_EQ(CodeOf([&] { store.CancelChanges(2); }), 20152);
  Change(other, 0xB6);  // a held page that changed moves to the dirty list on release
  store.PutPage(other);
  store.ApplyChanges(2);
  EXPECT_EQ(store.StoredFill(6), 0xB6);
  EXPECT_EQ(Read(store, 1, 5), 0xA5);
}

TEST_F(PageManagerTest, MultiUserRefresh) {
  store.MultiUser = true;
  store.versions_readable = true;
  EXPECT_EQ(Read(store, 1, 3), 0x13);
  const int reads = store.reads;
  EXPECT_EQ(Read(store, 1, 3), 0x13);
  EXPECT_EQ(store.reads, reads);  // same stored version: served from the cache

  // Another process rewrites the page.
  store.Put(3, 0x33);
  SetPageHeaderVersion(store.stored[3].data(), 5);
  EXPECT_EQ(Read(store, 1, 3), 0x33);

  // A failed version read marks the cached header; the next good check reloads.
  store.version_read_fails = true;
  EXPECT_EQ(Read(store, 1, 3), 0x33);
  EXPECT_EQ(PageHeaderVersion(store.CleanPages().FindPage(3)->Buffer), 0x7FFFFFFF);
  store.version_read_fails = false;
  const int before = store.reads;
  EXPECT_EQ(Read(store, 1, 3), 0x33);
  EXPECT_EQ(store.reads, before + 1);

  // A reload that fails drops the page instead of serving a half-read buffer.
  store.Put(3, 0x34);
  SetPageHeaderVersion(store.stored[3].data(), 9);
  store.fail_read_of = 3;
  EXPECT_EQ(CodeOf([&] { Read(store, 1, 3); }), 99001);
  EXPECT_EQ(store.CleanPages().IndexOf(3), -1);
  EXPECT_EQ(Read(store, 1, 3), 0x34);

  // A page its holder has in hand is not reloaded under it.
  auto held = TSDBPageGuard::Get(store, 1, 3, kAnyPageType);
  store.Put(3, 0x35);
  SetPageHeaderVersion(store.stored[3].data(), 11);
  auto again = TSDBPageGuard::Get(store, 1, 3, kAnyPageType);
  EXPECT_EQ(Fill(again.get()), 0x34);
}

// The storage stamp of a span spares the checks of pages checked under the same stamp in an
// earlier span of the same lock; a stamp that moved, or none (a commit being written), or a
// span of another lock trusts nothing from before.  A span of a new lock reads the stamp anew
// (the stamp may have moved before that lock was had), an inner span of a lock held already
// does not, and a resumed stretch goes on with the stamp it ended with.
TEST_F(PageManagerTest, StorageStampSparesChecksWhileNothingWasWritten) {
  store.MultiUser = true;
  store.versions_readable = true;
  store.stamp = 5;
  EXPECT_EQ(Read(store, 1, 3), 0x13);
  int a = 0;
  int b = 0;
  std::vector<std::unique_ptr<TSDBStableSpan>> spans;
  struct Step {
    const char* what;
    std::function<void()> act;
    int stamp_reads;    // by the step's act
    int version_reads;  // by its read of page 3
  };
  const auto open = [&](const void* lock) {
    spans.push_back(std::make_unique<TSDBStableSpan>(store, lock));
  };
  const auto reopen = [&](const void* lock) {
    spans.clear();
    open(lock);
  };
  const std::vector<Step> steps = {
      {"a span checks once", [&] { open(&a); }, 1, 1},
      {"a later span, same stamp", [&] { reopen(&a); }, 1, 0},
      {"another process committed", [&] { store.stamp = 6; reopen(&a); }, 1, 1},
      {"nothing since", [&] { reopen(&a); }, 1, 0},
      {"nothing since, but a span of another lock: it does not keep the page", [&] { reopen(&b); },
       1, 1},
      {"a commit being written", [&] { store.stamp = 0; reopen(&a); }, 1, 1},
      {"and its end", [&] { store.stamp = 7; reopen(&a); }, 1, 1},
      {"an inner span of the same lock", [&] { open(&a); }, 0, 0},
      {"an inner span of another lock reads it anew", [&] { store.stamp = 8; open(&b); }, 1, 0},
      {"whose end starts a stretch: checked under the new stamp",
       [&] {
         spans.pop_back();
         spans.pop_back();
       },
       0, 1},
      {"which a later span trusts", [&] { reopen(&a); }, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int stamps = store.stamp_reads;
    step.act();
    EXPECT_EQ(store.stamp_reads - stamps, step.stamp_reads);
    const int versions = store.version_reads;
    (void)Read(store, 1, 3);
    EXPECT_EQ(store.version_reads - versions, step.version_reads);
  }
  spans.clear();
  // A resumed stretch keeps its stamp without reading it again; outside spans every read
  // checks.
  store.BeginStableSpan(&a);
  const uint64_t stamp = store.StableSpanStamp();
  const uint64_t ended = store.EndStableSpan();
  EXPECT_EQ(stamp, 8u);
  const int stamps = store.stamp_reads;
  store.BeginStableSpan(&a, ended, stamp);
  EXPECT_EQ(store.stamp_reads, stamps);
  EXPECT_EQ(store.StableSpanStamp(), 8u);
  (void)store.EndStableSpan();
  const int versions = store.version_reads;
  (void)Read(store, 1, 3);
  EXPECT_EQ(store.version_reads - versions, 1);
}

// A commit of the manager's own that found the stamp its last own commit left (or the stamp
// of the spans' checks) keeps those checks trusted under the stamp it leaves: nothing but its
// own pages, which the cache holds as written, changed in between.  A stamp another process
// moved on, a commit that started elsewhere, a commit without a stamp or a counter that
// wrapped trusts nothing from before; so does a span whose stamp is not the last own one.
// (The wrapped case stands the stamp back where the forgotten run ended.)
TEST_F(PageManagerTest, OwnCommitsKeepChecksOfTheStampsTheyMovedOn) {
  store.MultiUser = true;
  store.versions_readable = true;
  EXPECT_EQ(Read(store, 1, 3), 0x13);  // cached, outside any span
  int lock = 0;
  struct Step {
    const char* what;
    std::function<void()> act;
    int version_reads;  // by a read of page 3 in a new span after the act
  };
  const auto own = [&](uint64_t before, uint64_t after) {
    store.NoteOwnCommit(before, after);
    store.stamp = after;
  };
  const std::vector<Step> steps = {
      {"checked under stamp 5", [&] { store.stamp = 5; }, 1},
      {"an own commit 5 -> 6", [&] { own(5, 6); }, 0},
      {"and 6 -> 7", [&] { own(6, 7); }, 0},
      {"another process's commit 7 -> 8", [&] { store.stamp = 8; }, 1},
      {"another's 8 -> 9, then an own 9 -> 10: the check under 8 is not kept",
       [&] {
         store.stamp = 9;
         own(9, 10);
       },
       1},
      {"checked under 10, own 10 -> 11", [&] { own(10, 11); }, 0},
      {"an own commit that did not start at 11 (someone wrote 11 -> 12)", [&] { own(12, 13); },
       1},
      {"checked under 13; a span under a later stamp that is not the own one",
       [&] {
         own(13, 14);
         store.stamp = 15;
       },
       1},
      {"an own commit without a stamp before it forgets the run",
       [&] {
         own(15, 16);
         store.NoteOwnCommit(0, 16);
       },
       1},
      {"a wrapped counter forgets it",
       [&] {
         own(16, 17);
         own(0x80000000u, 1);
         store.stamp = 17;
       },
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    TSDBStableSpan span(store, &lock);
    const int before = store.version_reads;
    (void)Read(store, 1, 3);
    EXPECT_EQ(store.version_reads - before, step.version_reads);
  }
}

// Inside a stable span a cached page's write counter is asked for once; a span of another
// lock that ends, the end of the outermost span and a failed check make it asked again.
TEST_F(PageManagerTest, StableSpanChecksEachPageOnce) {
  store.MultiUser = true;
  store.versions_readable = true;
  EXPECT_EQ(Read(store, 1, 3), 0x13);  // cached, outside any span
  int a = 0;
  int b = 0;
  struct Step {
    const char* what;
    std::function<void()> act;
    int32_t page;
    int version_reads;  // the reads of stored write counters the step's read makes
  };
  std::vector<std::unique_ptr<TSDBStableSpan>> spans;
  const auto open = [&](const void* lock) {
    spans.push_back(std::make_unique<TSDBStableSpan>(store, lock));
  };
  const auto close = [&] { spans.pop_back(); };
  const std::vector<Step> steps = {
      {"outside: every read checks", [] {}, 3, 1},
      {"outside again", [] {}, 3, 1},
      {"first read in a span checks", [&] { open(&a); }, 3, 1},
      {"then it is trusted", [] {}, 3, 0},
      {"a page read afresh in the span", [] {}, 4, 0},
      {"is trusted too", [] {}, 4, 0},
      {"an inner span of the same lock", [&] { open(&a); }, 3, 0},
      {"that ends keeps the checks", [&] { close(); }, 3, 0},
      {"an inner span of another lock", [&] { open(&b); }, 3, 0},
      {"reads page 5 afresh under it", [] {}, 5, 0},
      {"its end drops every check", [&] { close(); }, 5, 1},
      {"page 3 as well", [] {}, 3, 1},
      {"checked again, trusted again", [] {}, 3, 0},
      {"after the outermost end", [&] { close(); }, 3, 1},
      {"a new span trusts nothing from before", [&] { open(&a); }, 4, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const int before = store.version_reads;
    (void)Read(store, 1, step.page);
    EXPECT_EQ(store.version_reads - before, step.version_reads);
  }
  // A failed check is no check: asked again at the next read of the span.
  store.version_read_fails = true;
  (void)Read(store, 1, 3);
  int before = store.version_reads;
  (void)Read(store, 1, 3);
  EXPECT_EQ(store.version_reads - before, 1);
  store.version_read_fails = false;
  close();
  // A page found changed is read again in the span, and the copy read is then trusted.
  EXPECT_EQ(Read(store, 1, 7), 0x17);
  store.Put(7, 0x78);
  SetPageHeaderVersion(store.stored[7].data(), 4);
  open(&a);
  EXPECT_EQ(Read(store, 1, 7), 0x78);
  before = store.version_reads;
  EXPECT_EQ(Read(store, 1, 7), 0x78);
  EXPECT_EQ(store.version_reads - before, 0);
  close();
  EXPECT_FALSE(store.InStableSpan());

  // Resuming: a span goes on with the stretch an earlier end answered, also after spans of
  // other locks (the caller proves its lock was held in between); an inner end of the same
  // lock answers 0 (nothing ended).  The other span's checks are never trusted by a resumed
  // stretch or by a later one.
  store.BeginStableSpan(&a);
  (void)Read(store, 1, 3);
  uint64_t ended = store.EndStableSpan();
  EXPECT_NE(ended, 0u);
  const auto checks = [&] {
    const int at = store.version_reads;
    (void)Read(store, 1, 3);
    return store.version_reads - at;
  };
  store.BeginStableSpan(&a, ended);
  EXPECT_EQ(checks(), 0);
  ended = store.EndStableSpan();
  store.BeginStableSpan(&b);
  const auto checks_of = [&](int32_t page) {
    const int at = store.version_reads;
    (void)Read(store, 1, page);
    return store.version_reads - at;
  };
  EXPECT_EQ(checks_of(5), 1);
  const uint64_t other = store.EndStableSpan();
  EXPECT_NE(other, ended);
  store.BeginStableSpan(&a, ended);
  EXPECT_EQ(checks(), 0);
  EXPECT_EQ(checks_of(5), 1);  // checked under b's stretch only
  store.BeginStableSpan(&a);
  EXPECT_EQ(store.EndStableSpan(), 0u);
  EXPECT_EQ(checks(), 0);
  const uint64_t resumed = store.EndStableSpan();
  EXPECT_EQ(resumed, ended);
  // Later stretches are new numbers: neither b's checks nor a's are trusted in them.
  for (int span = 0; span < 3; ++span) {
    store.BeginStableSpan(&b);
    EXPECT_EQ(checks(), 1);
    (void)store.EndStableSpan();
  }
  EXPECT_EQ(Read(store, 1, 5), 0x15);

  // A span of no lock inside a's: a page a checked stays trusted, a page read in it is marked
  // under no lock and checked at every read, there and in a's span after it; its end starts no
  // stretch, and reads no stamp at its start.
  store.BeginStableSpan(&a);
  EXPECT_EQ(checks(), 1);
  const int stamps = store.stamp_reads;
  store.BeginStableSpan(nullptr);
  EXPECT_EQ(store.stamp_reads, stamps);
  EXPECT_EQ(checks(), 0);
  EXPECT_EQ(Read(store, 1, 6), 0x16);
  EXPECT_EQ(checks_of(6), 1);
  EXPECT_EQ(checks_of(6), 1);
  EXPECT_EQ(store.EndStableSpan(), 0u);
  EXPECT_EQ(checks_of(6), 1);  // now marked under a
  EXPECT_EQ(checks_of(6), 0);
  EXPECT_EQ(checks(), 0);
  (void)store.EndStableSpan();
}

TEST_F(PageManagerTest, ReusedNumberReplacesStaleCopy) {
  EXPECT_EQ(Read(store, 2, 6), 0x16);  // cached
  store.RemovePage(1, 6);
  EXPECT_EQ(Read(store, 2, 6), 0x16);  // still readable until the commit
  store.ApplyChanges(1);
  EXPECT_EQ(store.CleanPages().IndexOf(6), -1);
  auto added = TSDBPageGuard::Add(store, 1, ptTableRecord);
  EXPECT_EQ(added->PageNo, 6);  // the store reuses the lowest free number
  Change(added.get(), 0x66);
  added.Release();
  store.ApplyChanges(1);
  EXPECT_EQ(Read(store, 2, 6), 0x66);
}

TEST_F(PageManagerTest, AddPageWithoutNumber) {
  store.assign_no_number = true;
  EXPECT_EQ(CodeOf([&] { store.AddPage(1, ptTableRecord); }), 20064);
  EXPECT_EQ(store.SessionEntry(1)->DirtyPages.Count(), 0);
  EXPECT_TRUE(store.SessionEntry(1)->AddedPages.empty());
}

// A full cache frees the committed page instead of caching it, and must still drop the older
// copy another session had cached.
TEST_F(PageManagerTest, CommitIntoAFullCache) {
  store.SetMaxCleanPages(1);
  Write(store, 1, 3, 0x93);
  // Session 2 holds two pages (so nothing can be evicted) and caches the old page 3.
  auto four = TSDBPageGuard::Get(store, 2, 4, kAnyPageType);
  auto five = TSDBPageGuard::Get(store, 2, 5, kAnyPageType);
  EXPECT_EQ(Read(store, 2, 3), 0x13);
  ASSERT_EQ(store.CleanPages().Count(), 3);
  store.ApplyChanges(1);
  EXPECT_EQ(store.CleanPages().IndexOf(3), -1);  // committed page not kept, old copy gone
  EXPECT_EQ(Read(store, 2, 3), 0x93);
}

// Another process's commit of page `no`: new bytes under the next write counter.
void WriteElsewhere(FakePageStore& store, int32_t no, uint8_t fill) {
  const int32_t version = PageHeaderVersion(store.stored.at(no).data());
  store.Put(no, fill);
  SetPageHeaderVersion(store.stored[no].data(), version + 1);
}

// Reads every page of `pages` (the cache, two pages, lets each go before its next read).
void ReadAll(FakePageStore& store, const std::vector<int32_t>& pages) {
  for (int32_t no : pages) (void)Read(store, 1, no);
}

// Where other processes may write, the content epoch moves on when a page read afresh is not
// the copy last let go of (its write counter moved, it was freed, or its bytes are not known
// by their counter) or a cached page is read again; reading pages again as they were does not
// move it, however often the small cache lets them go.
TEST_F(PageManagerTest, PagesReadAgainAsTheyWereLeaveTheEpoch) {
  store.MultiUser = true;
  store.versions_readable = true;
  store.SetMaxCleanPages(2);
  constexpr int32_t kFar = TSDBPageManager::kServedPageLimit;
  store.Put(kFar, 0x77);
  const std::vector<int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
  struct Step {
    const char* what;
    std::function<void()> act;
    bool moves;
  };
  const std::vector<Step> steps = {
      {"first reads of every page", [&] { ReadAll(store, all); }, false},
      {"every page read again, let go of meanwhile", [&] { ReadAll(store, all); }, false},
      {"and again, in the other order", [&] { ReadAll(store, {7, 6, 5, 4, 3, 2, 1, 0}); },
       false},
      {"a page let go of was written elsewhere",
       [&] {
         WriteElsewhere(store, 0, 0x50);
         ReadAll(store, {6, 7});  // page 0 is not cached
         EXPECT_EQ(store.CleanPages().IndexOf(0), -1);
         EXPECT_EQ(Read(store, 1, 0), 0x50);
       },
       true},
      {"that page read again as written", [&] { ReadAll(store, {1, 2, 0, 3, 4, 0}); }, false},
      {"a cached page was written elsewhere",
       [&] {
         ReadAll(store, {5});
         WriteElsewhere(store, 5, 0x55);
         EXPECT_EQ(Read(store, 1, 5), 0x55);
       },
       true},
      {"own commit, then read again after it was let go of",
       [&] {
         Write(store, 1, 3, 0x33);
         store.ApplyChanges(1);
       },
       true},
      {"the committed page read afresh", [&] { ReadAll(store, {1, 2, 4, 3, 3}); }, false},
      {"a freed page read twice (its counter says nothing of its bytes)",
       [&] {
         SetPageHeaderVersion(store.stored[6].data(), page_header::kFailedVersion);
         ReadAll(store, {6, 1, 2});
         const uint64_t between = store.ContentEpoch();
         ReadAll(store, {6});
         EXPECT_NE(store.ContentEpoch(), between);
       },
       true},
      {"a page past the numbers kept, read again", [&] { ReadAll(store, {kFar, 1, 2, kFar}); },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t before = store.ContentEpoch();
    const int reads = store.reads;
    step.act();
    EXPECT_EQ(store.ContentEpoch() != before, step.moves);
    EXPECT_GT(store.reads, reads);  // the storage was read: nothing was served only from memory
  }
}

// The write counters recorded of pages whose numbers lie far apart (the first and last of a
// large file, either side of every thousand-page boundary, the highest number kept): each is
// compared with its own page's only, first reads in any order tell nothing new, and a page
// written elsewhere moves the epoch when read afresh, whichever page was recorded beside it.
TEST_F(PageManagerTest, CountersOfPagesFarApartAreKeptApart) {
  store.MultiUser = true;
  store.versions_readable = true;
  store.SetMaxCleanPages(1);
  constexpr int32_t kLast = TSDBPageManager::kServedPageLimit - 1;
  const std::vector<int32_t> pages = {kLast, 3,    1023,  1024,  1025,   2047,
                                      2048,  4096, 65535, 65536, 999999, kLast - 1};
  for (int32_t no : pages) store.Put(no, static_cast<uint8_t>(no * 7));
  struct Step {
    const char* what;
    std::vector<int32_t> reads;
    int32_t written = -1;  // the page another process writes first (-1: none)
    bool moves;
  };
  const std::vector<Step> steps = {
      {"first reads, highest number first", pages, -1, false},
      {"read again as they were, in the other order",
       {kLast - 1, 999999, 65536, 65535, 4096, 2048, 2047, 1025, 1024, 1023, 3, kLast},
       -1,
       false},
      {"a page on a chunk's first number written elsewhere", {1023, 1024, 1025}, 1024, true},
      {"its neighbours and itself read again", {1023, 1025, 1024, 2047, 2048}, -1, false},
      {"the highest page kept written elsewhere", {kLast - 1, kLast}, kLast, true},
      {"a page never read before, between recorded ones", {1500}, -1, false},
      {"the last page of a chunk written elsewhere", {65536, 65535}, 65535, true},
      {"everything read again", pages, -1, false},
  };
  store.Put(1500, 0x15);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.written >= 0) {
      ReadAll(store, {3});  // the page written is not the one cached
      WriteElsewhere(store, step.written, 0x42);
    }
    const uint64_t before = store.ContentEpoch();
    for (int32_t no : step.reads) EXPECT_EQ(Read(store, 1, no), store.StoredFill(no)) << no;
    EXPECT_EQ(store.ContentEpoch() != before, step.moves);
  }
}

// Random traffic of this process's reads and commits against another process's commits and
// page reuses, through a cache smaller than the pages: whenever the epoch stands where it stood
// at a page's last read, the page reads as it did then; and reads alone move it far less often
// than they read the storage.
TEST_F(PageManagerTest, EpochStandsOnlyWhilePagesReadAsBefore) {
  store.MultiUser = true;
  store.versions_readable = true;
  store.SetMaxCleanPages(3);
  constexpr int32_t kPages = 12;
  for (int32_t no = 8; no < kPages; ++no) store.Put(no, static_cast<uint8_t>(0x10 + no));
  std::mt19937 rng(2024);
  struct Seen {
    uint64_t epoch = 0;
    uint8_t fill = 0;
    bool any = false;
  };
  std::vector<Seen> seen(kPages);
  int foreign_writes = 0, own_commits = 0;
  const uint64_t start = store.ContentEpoch();
  for (int step = 0; step < 4000; ++step) {
    const auto no = static_cast<int32_t>(rng() % kPages);
    switch (rng() % 10) {
      case 0:  // another process commits the page
        WriteElsewhere(store, no, static_cast<uint8_t>(rng()));
        ++foreign_writes;
        break;
      case 1: {  // another process frees the page and makes it again: a new random counter
        store.Put(no, static_cast<uint8_t>(rng()));
        SetPageHeaderVersion(store.stored[no].data(),
                             static_cast<int32_t>(rng() % page_header::kNewVersionLimit));
        ++foreign_writes;
        break;
      }
      case 2:  // this process commits the page
        Write(store, 1, no, static_cast<uint8_t>(rng()));
        store.ApplyChanges(1);
        ++own_commits;
        break;
      default: {
        const uint8_t fill = Read(store, 1, no);
        const uint64_t epoch = store.ContentEpoch();
        if (seen[no].any && seen[no].epoch == epoch) ASSERT_EQ(fill, seen[no].fill) << step;
        ASSERT_EQ(fill, store.StoredFill(no));
        seen[no] = {epoch, fill, true};
      }
    }
  }
  // Each foreign commit moves it at most once when met, each own commit once.
  EXPECT_LE(store.ContentEpoch() - start, static_cast<uint64_t>(foreign_writes + own_commits));
}

// Storage reads of one pass over pages first .. first + count - 1, each read and given back.
int ReadsOfPass(FakePageStore& pm, int32_t first, int32_t count) {
  const int before = pm.reads;
  for (int32_t no = first; no < first + count; ++no) {
    auto page = TSDBPageGuard::Get(pm, 1, no, kAnyPageType);
    EXPECT_EQ(Fill(page.get()), static_cast<uint8_t>(no));
  }
  return pm.reads - before;
}

// Every cached page is in one part of the policy, and the cache keeps to its size (`over`
// more while a held page held the others back).
void ExpectCacheConsistent(FakePageStore& pm, int32_t over = 0) {
  EXPECT_EQ(pm.CachePolicy().HotCount() + pm.CachePolicy().ColdCount(), pm.CleanPages().Count());
  EXPECT_LE(pm.CleanPages().Count(), pm.GetMaxCleanPages() + over);
  EXPECT_LE(pm.CachePolicy().RememberedCount(), std::max(pm.GetMaxCleanPages(), 1));
}

class PageCachePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.SetMaxCleanPages(100);
    for (int32_t no = 0; no < 3000; ++no) store.Put(no, static_cast<uint8_t>(no));
  }
  FakePageStore store;
};

// Pages read over and over in a cycle: one a little larger than the cache keeps most of them
// (the least-recently-used order it replaces read every page again each round); cycles that
// fit are read once; a cycle far larger keeps some.
TEST_F(PageCachePolicyTest, RepeatedCyclesKeepMostPages) {
  struct Case {
    int32_t pages;
    int most_reads_per_round;
  };
  for (const Case& c : {Case{50, 0}, Case{100, 0}, Case{110, 15}, Case{150, 55}, Case{400, 305}}) {
    FakePageStore pm;
    pm.SetMaxCleanPages(100);
    for (int32_t no = 0; no < c.pages; ++no) pm.Put(no, static_cast<uint8_t>(no));
    EXPECT_EQ(ReadsOfPass(pm, 0, c.pages), c.pages) << c.pages;
    for (int round = 1; round < 6; ++round)
      EXPECT_LE(ReadsOfPass(pm, 0, c.pages), c.most_reads_per_round) << c.pages << " " << round;
    ExpectCacheConsistent(pm);
  }
}

// A one-off pass over many pages leaves pages used over and over in the cache; once the pass is
// over, pages that come back replace hot pages no longer used.
TEST_F(PageCachePolicyTest, LongPassLeavesTheHotPagesCached) {
  for (int round = 0; round < 3; ++round) ReadsOfPass(store, 0, 80);
  EXPECT_EQ(ReadsOfPass(store, 1000, 2000), 2000);
  EXPECT_EQ(ReadsOfPass(store, 0, 80), 0);  // all still cached
  ExpectCacheConsistent(store);

  // Pages 200..289 used again and again from now on: from the third round they stay, and the
  // pages 0..79 no longer used give way.
  for (int round = 0; round < 2; ++round) ReadsOfPass(store, 200, 90);
  EXPECT_LE(ReadsOfPass(store, 200, 90), 5);
  EXPECT_LE(ReadsOfPass(store, 200, 90), 5);
  EXPECT_GE(ReadsOfPass(store, 0, 80), 70);
  ExpectCacheConsistent(store);
}

// Records of a page read one by one (the page taken and given back for each) within a pass do
// not make the pass's pages hot.
TEST_F(PageCachePolicyTest, ManyUsesInARowDoNotMakeAPageHot) {
  for (int round = 0; round < 3; ++round) ReadsOfPass(store, 0, 98);
  for (int32_t no = 1000; no < 1500; ++no)
    for (int record = 0; record < 5; ++record) EXPECT_EQ(Read(store, 1, no), static_cast<uint8_t>(no));
  EXPECT_EQ(ReadsOfPass(store, 0, 98), 0);
}

// Held pages and pages a session changed are never let go of, whatever passes go by; a changed
// page goes back into the cache at the commit and counts as used.
TEST_F(PageCachePolicyTest, HeldAndChangedPagesStay) {
  store.SetMaxCleanPages(10);
  TSDBPage* held = store.GetPage(2, 7, kAnyPageType);
  Write(store, 2, 8, 0xA8);
  for (int round = 0; round < 3; ++round) {
    ReadsOfPass(store, 100, 300);
    // Page 7, first in line, holds the others back only up to a bound.
    EXPECT_LE(store.CleanPages().Count(), 10 + 16);
  }
  EXPECT_EQ(Fill(held), 7);
  EXPECT_NE(store.CleanPages().FindPage(7), nullptr);
  EXPECT_EQ(Read(store, 2, 8), 0xA8);  // the session's own copy
  EXPECT_EQ(Read(store, 1, 8), 8);
  store.PutPage(held);
  store.ApplyChanges(2);
  EXPECT_EQ(store.StoredFill(8), 0xA8);
  EXPECT_EQ(Read(store, 1, 8), 0xA8);
  ExpectCacheConsistent(store, 16);

  // Random traffic of two sessions over a small cache: every read right, the policy always
  // covering exactly the cached pages.
  std::mt19937 rng(99);
  std::map<int32_t, uint8_t> committed;
  for (int32_t no = 0; no < 40; ++no) committed[no] = no == 8 ? 0xA8 : static_cast<uint8_t>(no);
  std::map<int32_t, uint8_t> pending;  // session 1's changes
  for (int step = 0; step < 4000; ++step) {
    const auto no = static_cast<int32_t>(rng() % 40);
    switch (rng() % 8) {
      case 0: {
        auto page = TSDBPageGuard::Get(store, 1, no, kAnyPageType);
        const auto fill = static_cast<uint8_t>(rng());
        Change(page.get(), fill);
        pending[no] = fill;
        break;
      }
      case 1:
        store.ApplyChanges(1);
        for (auto [k, v] : pending) committed[k] = v;
        pending.clear();
        break;
      case 2:
        store.CancelChanges(1);
        pending.clear();
        break;
      case 3:
        store.SetMaxCleanPages(static_cast<int32_t>(rng() % 12));
        break;
      default:
        if (pending.count(no)) {
          ASSERT_EQ(Read(store, 1, no), pending[no]);
        } else {
          ASSERT_EQ(Read(store, 1 + static_cast<int32_t>(rng() % 2), no), committed[no]);
        }
    }
    if (step % 50 == 0) {
      EXPECT_EQ(store.CachePolicy().HotCount() + store.CachePolicy().ColdCount(),
                store.CleanPages().Count());
    }
  }
  store.ApplyChanges(1);
  EXPECT_EQ(store.DetachedCount(), 0);
}

// The policy's memory of page numbers that left the cache, against a model of a ring of
// `capacity` entries (the oldest overwritten first, a number read back forgotten): numbers
// wrap around its table and are taken out of the middle of runs thousands of times.  A second
// round after the policy was emptied fills the ring again from its start.
TEST(PageCachePolicyMemoryTest, RemembersAsARingOfTheCacheSize) {
  FakePageStore store;
  for (const int32_t capacity : {1, 7, 64}) {
    TSDBPageCachePolicy policy;
    policy.SetCapacity(capacity);
    std::vector<std::unique_ptr<TSDBPage>> pages;
    for (int32_t no = 0; no < 4 * capacity + 3; ++no) {
      pages.push_back(std::make_unique<TSDBPage>(&store));
      pages.back()->PageNo = no * 977;  // spread over the table's slots
    }
    struct Entry {
      int32_t no = -1;
      bool live = false;
    };
    std::vector<Entry> ring(static_cast<size_t>(capacity));
    size_t next = 0;
    auto live_index = [&](int32_t no) {
      for (size_t i = 0; i < ring.size(); ++i)
        if (ring[i].live && ring[i].no == no) return static_cast<int>(i);
      return -1;
    };
    std::vector<int> in_cache(pages.size(), 0);  // 0: out, 1: in without a last use, 2: with
    std::mt19937 rng(static_cast<uint32_t>(capacity));
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        policy.Clear();
        ring.assign(ring.size(), Entry{});
        next = 0;
        in_cache.assign(in_cache.size(), 0);
      }
      for (int step = 0; step < 6000; ++step) {
        const size_t k = rng() % pages.size();
        TSDBPage* page = pages[k].get();
        if (in_cache[k] == 0) {
          const int at = live_index(page->PageNo);
          if (at >= 0) ring[static_cast<size_t>(at)].live = false;
          policy.Admit(page);
          in_cache[k] = at >= 0 ? 2 : 1;
        } else if (rng() % 3 == 0) {
          policy.Use(page);
          in_cache[k] = 2;
        } else {
          policy.Forget(page);
          if (in_cache[k] == 2) {
            ring[next] = Entry{page->PageNo, true};
            next = (next + 1) % ring.size();
          }
          in_cache[k] = 0;
        }
        int live = 0;
        for (const Entry& e : ring) live += e.live ? 1 : 0;
        ASSERT_EQ(policy.RememberedCount(), live) << capacity << " " << step;
        ASSERT_EQ(policy.HotCount() + policy.ColdCount(),
                  static_cast<int32_t>(std::count_if(in_cache.begin(), in_cache.end(),
                                                     [](int v) { return v != 0; })));
      }
    }
    policy.Clear();
    EXPECT_EQ(policy.RememberedCount(), 0);
    EXPECT_EQ(policy.FirstToGo(), nullptr);
  }
}

TEST(PageTest, HeaderlessBufferStaysZero) {
  testing::FakePageStore headerless(64, 0);
  TSDBPage page(&headerless);
  page.AllocBuffer();
  for (int i = 0; i < 64; ++i) ASSERT_EQ(page.Buffer[i], 0) << i;
}

TEST_F(PageManagerTest, CheckAllCommitted) {
  Write(store, 1, 1, 0x01);
  EXPECT_EQ(CodeOf([&] { store.CheckAllCommitted(); }), 20097);
  store.CancelChanges(1);
  EXPECT_EQ(CodeOf([&] { store.CheckAllCommitted(); }), 0);
}

}  // namespace
}  // namespace sdb
