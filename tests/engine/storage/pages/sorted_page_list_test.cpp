// Labels: pages
#include "engine/storage/pages/sorted_page_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
