// Labels: multiuser
// Eight processes (the command child, lock_test_child.cpp) incrementing shared counters of one
// disk table at once through their local cursors, in transactions and with single Edit/Post
// outside them: whatever a process is refused (a lock it waited for in vain, a record changed
// meanwhile, a commit that could not have its write locks) it rolls back or cancels and tries
// again, so no increment may be lost and none counted twice.  Every wait of the engine is
// bounded by its tries, so every child answers; the longest single call is reported.
//
// SDB_MULTIUSER_INCREMENTS sets the increments per process (default 1000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/access/disk_database_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CommandChild;
using testing::DiskDatabaseDriver;
using testing::SessionMode;

constexpr int kProcesses = 8;
constexpr int kCounters = 3;  // few, so that the processes meet on them
// The children's waits: 0.5 to 1 ms a table-lock try, at most about a second a wait.
constexpr double kChildScale = 0.01;

int Increments() {
  const char* text = std::getenv("SDB_MULTIUSER_INCREMENTS");
  const int count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1000;
}

struct LoadCase {
  const char* name;
  bool transactions;
};

// The case's name in test lists.
void PrintTo(const LoadCase& load, std::ostream* out) { *out << load.name; }

class CountersTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CountersTest, EightProcessesLoseNoIncrement) {
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 16);
  {
    DiskDatabaseDriver creator;
    creator.Connect(path, SessionMode::kMultiUser);
    testing::TableShape shape;
    shape.Field("ID", AT::kInteger);
    shape.Field("VAL", AT::kInteger);
    shape.Index("PK", "ID", true);
    shape.Create(creator.Session(), "C");
    creator.Open("c", "C");
    for (int id = 0; id <= kCounters; ++id)
      ASSERT_EQ(creator.Append("c", {std::to_string(id), "0"}), 0);
  }
  const int count = Increments();
  std::vector<std::unique_ptr<CommandChild>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<CommandChild>(kChildScale));
    ASSERT_NE(children.back()->Ask("db-connect " + path + " multi").rfind("error", 0), 0u);
    ASSERT_EQ(children.back()->Ask("db-durable 0"), "ok");
    ASSERT_EQ(children.back()->Ask("db-open c C"), "ok");
  }
  for (int i = 0; i < kProcesses; ++i)
    children[i]->Send("db-counters c " + std::to_string(count) + " " +
                      std::to_string(kCounters) + " " + (GetParam().transactions ? "1" : "0") +
                      " " + std::to_string(1000 + i));
  int64_t retries = 0;
  int64_t longest_us = 0;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string answer = children[i]->ReadLine();
    std::istringstream words(answer);
    std::string state, retries_word, longest_word;
    int done = 0;
    int64_t child_retries = 0, child_longest = 0;
    words >> state >> done >> retries_word >> child_retries >> longest_word >> child_longest;
    ASSERT_EQ(state, "done") << "process " << i << ": " << answer;
    EXPECT_EQ(done, count);
    retries += child_retries;
    longest_us = std::max(longest_us, child_longest);
  }
  for (auto& child : children) EXPECT_EQ(child->Ask("exit"), "bye");

  DiskDatabaseDriver reader;
  reader.Connect(path, SessionMode::kMultiUser);
  reader.Open("c", "C");
  int64_t sum = 0;
  for (int id = 1; id <= kCounters; ++id) {
    ASSERT_TRUE(reader.Find("c", 0, std::to_string(id)));
    sum += std::stoll(reader.Field("c", 1));
  }
  ASSERT_TRUE(reader.Find("c", 0, "0"));
  EXPECT_EQ(sum, int64_t{kProcesses} * count);
  EXPECT_EQ(std::stoll(reader.Field("c", 1)), int64_t{kProcesses} * count);  // the total
  std::printf("%s: %d x %d increments, %lld refused and retried, longest call %.3f s\n",
              GetParam().name, kProcesses, count, static_cast<long long>(retries),
              static_cast<double>(longest_us) / 1e6);
  RecordProperty("retries", static_cast<int>(retries));
  RecordProperty("longest_wait_us", static_cast<int>(longest_us));
}

INSTANTIATE_TEST_SUITE_P(Loads, CountersTest,
                         ::testing::Values(LoadCase{"Transactions", true},
                                           LoadCase{"EditPost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sdb
