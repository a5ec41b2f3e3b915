// Labels: pages
#include "engine/storage/pages/sorted_page_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/pages/page.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::CodeOf;

class SortedPageListTest : public ::testing::Test {
 protected:
  TSDBPage* AddNo(int32_t no) {
    auto page = std::make_unique<TSDBPage>(&store);
    page->PageNo = no;
    return list.Add(std::move(page));
  }
  testing::FakePageStore store;
  TSDBSortedPageList list;
};

TEST_F(SortedPageListTest, KeepsPageOrderAndFinds) {
  for (int32_t no : {50, 10, 30, 20, 40}) AddNo(no);
  ASSERT_EQ(list.Count(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list.KeyAt(i), 10 * (i + 1));
  struct Case {
    int32_t no, search, index;
  } cases[] = {{5, 0, -1}, {10, 0, 0}, {25, 2, -1}, {50, 4, 4}, {60, 5, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.Search(c.no), c.search) << c.no;
    EXPECT_EQ(list.IndexOf(c.no), c.index) << c.no;
    EXPECT_EQ(list.FindPage(c.no) != nullptr, c.index >= 0) << c.no;
  }
  TSDBSortedPageList empty;
  EXPECT_EQ(empty.Search(7), 0);
}

// The list owns what it lists: pages taken out live on with their taker, the rest are freed by
// whichever of DeleteAt, DeleteRange, Clear or the destructor removes them (the sanitizers
// catch a leak or a double free), while the others keep their places.
TEST_F(SortedPageListTest, OwnsListedPagesUntilTakenOut) {
  for (int32_t no = 1; no <= 8; ++no) AddNo(no * 10);
  std::unique_ptr<TSDBPage> taken = list.TakeAt(2);  // 30
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->PageNo, 30);
  EXPECT_EQ(list.PageAt(2), nullptr);
  list.DeleteRange(1, 3);  // 20, the emptied 30, 40
  list.DeleteAt(0);        // 10
  std::unique_ptr<TSDBPage> deleted = list.Delete(60);
  EXPECT_EQ(deleted->PageNo, 60);
  ASSERT_EQ(list.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.PageAt(i)->PageNo, list.KeyAt(i));
  EXPECT_EQ(list.KeyAt(0), 50);
  EXPECT_EQ(list.KeyAt(2), 80);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  AddNo(5);  // freed by the destructor
}

TEST_F(SortedPageListTest, DeleteAndTouchErrors) {
  EXPECT_EQ(CodeOf([&] { (void)list.Delete(1); }), 20165);
  AddNo(1);
  // A one-entry list refuses a number it does not hold (it must not drop the wrong page).
  EXPECT_EQ(CodeOf([&] { (void)list.Delete(2); }), 20166);
  AddNo(3);
  EXPECT_EQ(CodeOf([&] { (void)list.Delete(2); }), 20166);
  TSDBPage absent(&store);
  absent.PageNo = 2;
  EXPECT_EQ(CodeOf([&] { list.Touch(&absent); }), 20167);
  std::unique_ptr<TSDBPage> taken = list.Delete(1);
  EXPECT_EQ(taken->PageNo, 1);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(SortedPageListTest, OldestByStamp) {
  TSDBPage* a = AddNo(5);
  TSDBPage* b = AddNo(2);
  AddNo(9);
  EXPECT_EQ(list.FindOldestPage(), a);
  EXPECT_EQ(list.FindOlderPage(), nullptr);
  list.Touch(a);
  EXPECT_EQ(list.FindOldestPage(), b);
  TSDBSortedPageList empty;
  EXPECT_EQ(empty.FindOldestPage(), nullptr);
}

// Long lists against a simple reference (numbers in order, each with its stamp): adds, deletes,
// touches and takings anywhere (the taken entries removed with their range or alone), in runs
// that fill and empty the list, so entries move between and across the list's chunks.  Order,
// lookups by number and by position, and the oldest page must agree after every step; with
// unique numbers (as the page manager keeps them) and with numbers listed twice.
class SortedPageListRunTest : public SortedPageListTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(SortedPageListRunTest, AgreesWithAReferenceThroughLongRuns) {
  const bool duplicates = GetParam();
  struct Ref {
    int32_t no;
    TSDBPage* page;
    int64_t stamp;
  };
  std::vector<Ref> ref;  // in list order
  int64_t clock = 0;
  std::mt19937 random(17);
  auto check = [&](int step) {
    ASSERT_EQ(list.Count(), static_cast<int32_t>(ref.size())) << step;
    const TSDBPage* oldest = nullptr;
    int64_t oldest_stamp = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      ASSERT_EQ(list.KeyAt(static_cast<int32_t>(i)), ref[i].no) << step << " at " << i;
      ASSERT_EQ(list.PageAt(static_cast<int32_t>(i)), ref[i].page) << step << " at " << i;
      if (i == 0 || ref[i - 1].no != ref[i].no) {
        ASSERT_EQ(list.FindPage(ref[i].no), ref[i].page) << step << " at " << i;
      }
      ASSERT_EQ(list.FindPage(ref[i].no + 3000), nullptr) << step;
      ASSERT_TRUE(list.Holds(ref[i].no)) << step;
      ASSERT_FALSE(list.Holds(ref[i].no + 3000)) << step;
      if (oldest == nullptr || ref[i].stamp < oldest_stamp) {
        oldest = ref[i].page;
        oldest_stamp = ref[i].stamp;
      }
    }
    ASSERT_EQ(list.FindOldestPage(), oldest) << step;
    ASSERT_EQ(list.FindOlderPage(), nullptr) << step;
  };
  size_t longest = 0;
  for (int step = 0; step < 6000; ++step) {
    // Long stretches of growth, then of shrinking.
    const bool growing = (step / 1500) % 2 == 0;
    const uint32_t action = random() % 100;
    const int32_t no = static_cast<int32_t>(random() % 3000);
    const uint32_t adds = growing ? 70 : 25, deletes = growing ? 15 : 60, touches = 14;
    const bool listed = std::any_of(ref.begin(), ref.end(),
                                    [no](const Ref& r) { return r.no == no; });
    if (ref.empty() || (action < adds && (duplicates || !listed))) {
      TSDBPage* page = AddNo(no);
      auto at = std::upper_bound(ref.begin(), ref.end(), no,
                                 [](int32_t n, const Ref& r) { return n < r.no; });
      ref.insert(at, Ref{no, page, ++clock});
    } else if (action < adds + deletes) {
      const size_t at = random() % ref.size();
      // Delete takes the first entry of its number.
      size_t lowest = at;
      while (lowest > 0 && ref[lowest - 1].no == ref[at].no) --lowest;
      ASSERT_EQ(list.IndexOf(ref[at].no), static_cast<int32_t>(lowest));
      std::unique_ptr<TSDBPage> page = list.Delete(ref[at].no);
      ASSERT_EQ(page.get(), ref[lowest].page);
      ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(lowest));
    } else if (!growing && action == adds + deletes && step % 7 == 0) {
      // Now and then everything goes at once, as a commit empties its dirty list: no number
      // is found any more, and the list fills again from nothing.
      std::vector<int32_t> listed_numbers;
      for (const Ref& r : ref) listed_numbers.push_back(r.no);
      list.Clear();
      ref.clear();
      for (int32_t gone : listed_numbers) {
        ASSERT_EQ(list.FindPage(gone), nullptr) << step;
        ASSERT_FALSE(list.Holds(gone)) << step;
      }
    } else if (action < adds + deletes + touches) {
      const size_t at = random() % ref.size();
      size_t lowest = at;
      while (lowest > 0 && ref[lowest - 1].no == ref[at].no) --lowest;
      list.Touch(ref[at].page);
      ref[lowest].stamp = ++clock;
    } else {
      // Take a run out and remove it, as a commit does with a dirty list: the whole run, or
      // (a commit stopped by a failed write) only the entries taken.
      const size_t first = random() % ref.size();
      const size_t count = 1 + random() % std::min<size_t>(ref.size() - first, 20);
      const bool only_taken = random() % 2 == 0;
      std::vector<bool> taken(count, false);
      for (size_t k = first; k < first + count; ++k) {
        if (random() % 2 == 0) {
          ASSERT_EQ(list.TakeAt(static_cast<int32_t>(k)).get(), ref[k].page);
          taken[k - first] = true;
          if (!duplicates) {
            ASSERT_EQ(list.FindPage(ref[k].no), nullptr);
          }
          ASSERT_TRUE(list.Holds(ref[k].no));  // emptied, still listed
        }
      }
      if (only_taken) {
        list.RemoveTaken();
        for (size_t k = first + count; k-- > first;)
          if (taken[k - first]) ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        list.DeleteRange(static_cast<int32_t>(first), static_cast<int32_t>(count));
        ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(first),
                  ref.begin() + static_cast<std::ptrdiff_t>(first + count));
      }
    }
    longest = std::max(longest, ref.size());
    if (step % 50 == 0 || ref.size() < 5) check(step);
    if (HasFatalFailure()) return;
  }
  check(-1);
  EXPECT_GT(longest, 500u);  // many chunks' worth
}

INSTANTIATE_TEST_SUITE_P(Numbers, SortedPageListRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Twice" : "Unique"; });

TEST_F(SortedPageListTest, StorageGrowsInStepsAndIsReleasedWhenEmpty) {
  for (int32_t no = 0; no < 2000; ++no) AddNo(no);
  EXPECT_EQ(list.Capacity(), 2000);
  AddNo(2000);
  EXPECT_EQ(list.Capacity(), 6000);
  for (int32_t no = 0; no <= 2000; ++no) (void)list.Delete(no);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

}  // namespace
}  // namespace sdb
