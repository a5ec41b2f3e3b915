// Labels: locks multiuser
// The hold a connection has on the database file against other processes' connections (the
// command child, lock_test_child.cpp): a multi-user connection keeps exclusive opens out from
// its connect to its disconnect and lets single-user ones only read; an exclusive one keeps
// every other out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform/timing.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::CommandChild;
using testing::DiskDatabaseDriver;
using testing::SessionMode;

constexpr double kScale = 0.0001;  // a 90-second wait takes 9 ms

std::string Code(Err code) { return "error " + std::to_string(ErrNumber(code)); }
bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

class ConnectionModesMultiUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSleepScale(kScale);
    testing::CreateDiskDatabase(path_, 4);
  }
  void TearDown() override { platform::SetSleepScale(1.0); }

  // A child connected in `mode`; its answer to the connect in `answer`.
  std::unique_ptr<CommandChild> Child(const std::string& mode, std::string& answer) {
    auto child = std::make_unique<CommandChild>(kScale);
    answer = child->Ask("db-connect " + path_ + " " + mode);
    return child;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_F(ConnectionModesMultiUserTest, AMultiUserConnectionKeepsExclusiveOpensOut) {
  std::string answer;
  DiskDatabaseDriver driver;
  ASSERT_EQ(driver.Connect(path_, SessionMode::kMultiUser), 0);
  EXPECT_FALSE(driver.Session().ReadOnly);
  auto exclusive = Child("exclusive", answer);
  EXPECT_TRUE(StartsWith(answer, Code(Err::kCannotOpenFile))) << answer;
  auto single = Child("single", answer);
  EXPECT_EQ(answer, "0");
  EXPECT_EQ(single->Ask("db-readonly"), "true");
  auto multi = Child("multi", answer);
  EXPECT_EQ(answer, "1");
  EXPECT_EQ(multi->Ask("db-readonly"), "false");

  // The connection's hold goes with it; the other processes still hold the file.
  driver.Disconnect();
  answer = exclusive->Ask("db-connect " + path_ + " exclusive");
  EXPECT_TRUE(StartsWith(answer, Code(Err::kCannotOpenFile))) << answer;
  ASSERT_EQ(multi->Ask("db-disconnect"), "ok");
  ASSERT_EQ(single->Ask("db-disconnect"), "ok");
  EXPECT_EQ(exclusive->Ask("db-connect " + path_ + " exclusive"), "0");

  // An exclusive holder keeps a multi-user connect out, in this process and in another.
  DiskDatabaseDriver refused;
  EXPECT_EQ(CodeOf([&] { refused.Connect(path_, SessionMode::kMultiUser); }),
            ErrNumber(Err::kCannotOpenFile));
  auto late = Child("multi", answer);
  EXPECT_TRUE(StartsWith(answer, Code(Err::kCannotOpenFile))) << answer;
  ASSERT_EQ(exclusive->Ask("db-disconnect"), "ok");
  DiskDatabaseDriver after;
  EXPECT_EQ(after.Connect(path_, SessionMode::kMultiUser), 0);
  EXPECT_FALSE(after.Session().ReadOnly);
  EXPECT_EQ(late->Ask("db-connect " + path_ + " multi"), "1");
  EXPECT_EQ(late->Ask("db-readonly"), "false");
}

}  // namespace
}  // namespace sdb
