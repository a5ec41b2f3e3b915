// Labels: sysfiles
// The table list: name rules (a..z case only, Thai bytes exact, names cut to 255 before they
// are compared), order kept by deletions, the stored entries, and two processes changing the
// list in turn, each opened before the other's changes.
#include "engine/storage/disk/table_list_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::SystemDatabase;

// Thai names in code page 874: "สมาชิก" and the same with its last letter changed.
const std::string kThaiMembers = "\xca\xc1\xd2\xaa\xd4\xa1";
const std::string kThaiMembers2 = "\xca\xc1\xd2\xaa\xd4\xa2";

class TableListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_scale_ = platform::SleepScale();
    platform::SetSleepScale(0.001);
    testing::CreateSystemDatabase(path_, 5);
    database_.Open(path_);
  }
  void TearDown() override { platform::SetSleepScale(saved_scale_); }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    database_.tables.ListTables(names);
    return names;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  double saved_scale_ = 1.0;
  SystemDatabase database_;
};

TEST_F(TableListFileTest, NameRulesAndOrder) {
  const std::string long_name = std::string(255, 'q') + std::string(45, 'x');
  const std::string other_long_name = std::string(255, 'q') + std::string(45, 'y');
  struct Step {
    const char* what;
    std::function<void(TSDBTableListFile&)> change;
    Err error;  // kNone: the change is made
  };
  int32_t id = 100;
  auto add = [&](const std::string& name) {
    return [&, name](TSDBTableListFile& tables) { tables.AddTable(++id, name, 7, 8, 9); };
  };
  const Step steps[] = {
      {"first table", add("customer"), Err::kNone},
      {"second table", add("invoice"), Err::kNone},
      {"third table", add("invoice1"), Err::kNone},
      {"a name differing only in a..z case", add("CUSTOMER"), Err::kTableListNameExists},
      {"mixed case too", add("Invoice"), Err::kTableListNameExists},
      {"a Thai name", add(kThaiMembers), Err::kNone},
      {"a Thai name differing in one byte", add(kThaiMembers2), Err::kNone},
      {"the first of the list deleted", [](TSDBTableListFile& t) { t.DeleteTable("Customer"); },
       Err::kNone},
      {"a 300-character name", add(long_name), Err::kNone},
      {"another name the same in its first 255", add(other_long_name), Err::kTableListNameExists},
      {"renamed under its long name",
       [&](TSDBTableListFile& t) { t.RenameTable(long_name, "que"); }, Err::kNone},
      {"finding a missing table",
       [](TSDBTableListFile& t) {
         int32_t a, b, c, d;
         t.FindTable("customer", a, b, c, d);
       },
       Err::kTableNotExistsFind},
      {"deleting a missing table", [](TSDBTableListFile& t) { t.DeleteTable("customer"); },
       Err::kTableNotExistsDelete},
      {"renaming a missing table", [](TSDBTableListFile& t) { t.RenameTable("customer", "x"); },
       Err::kTableNotExistsRename},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int32_t code = CodeOf([&] { database_.ChangeTables(step.change); });
    EXPECT_EQ(code, ErrNumber(step.error));
  }
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"invoice", "invoice1", kThaiMembers, kThaiMembers2, "que"}));

  // The long name is kept cut to 255 and found again under the name it was given.
  database_.ChangeTables([&](TSDBTableListFile& t) { t.AddTable(1, long_name, 2, 3, 4); });
  TSDBTableListFile& tables = database_.tables;
  EXPECT_EQ(tables.IndexOfTable(long_name), 5);
  EXPECT_EQ(tables.Entries()[5].Name, long_name.substr(0, 255));
  EXPECT_TRUE(tables.TableExists(long_name.substr(0, 255)));
  EXPECT_FALSE(tables.TableExists(long_name.substr(0, 254)));

  // The stored entry as another process reads it.
  SystemDatabase other;
  other.Open(path_);
  int32_t table_id = 0, locks = 0, most_updated = 0, metadata = 0;
  other.tables.FindTable("INVOICE1", table_id, locks, most_updated, metadata);
  EXPECT_EQ(table_id, 103);
  EXPECT_EQ(locks, 7);
  EXPECT_EQ(most_updated, 8);
  EXPECT_EQ(metadata, 9);
  EXPECT_EQ(other.tables.IndexOfTable(long_name), 5);
  EXPECT_EQ(CodeOf([&] { other.tables.OpenFile(2); }), ErrNumber(Err::kTableListOpened));
}

TEST_F(TableListFileTest, TwoProcessesChangingTheListInTurnKeepEveryChange) {
  testing::CommandChild child(platform::SleepScale());
  ASSERT_EQ(child.Ask("open " + path_ + " multi"), "ok");
  auto parent = [&](std::function<void(TSDBTableListFile&)> change) {
    return [this, change] { database_.ChangeTables(change); };
  };
  auto by_child = [&](const std::string& command) {
    return [&child, command] { EXPECT_EQ(child.Ask(command), "ok") << command; };
  };
  // Nobody lists the tables between the changes: each change must find the other's.
  const std::function<void()> steps[] = {
      parent([](TSDBTableListFile& t) { t.AddTable(1, "product", -1, -1, -1); }),
      by_child("table-add sale 2"),
      parent([](TSDBTableListFile& t) { t.RenameTable("sale", "sales"); }),
      by_child("table-rename product goods"),
      parent([](TSDBTableListFile& t) { t.AddTable(3, "supply", -1, -1, -1); }),
      by_child("table-add bank 4"),
      parent([](TSDBTableListFile& t) { t.DeleteTable("BANK"); }),
      by_child("table-drop sales"),
      parent([](TSDBTableListFile& t) { t.AddTable(5, "customer", -1, -1, -1); }),
  };
  for (const auto& step : steps) step();
  const std::string expected = "goods|supply|customer";
  EXPECT_EQ(child.Ask("tables"), expected);
  std::string seen;
  for (const std::string& name : Names()) seen += (seen.empty() ? "" : "|") + name;
  EXPECT_EQ(seen, expected);
  // A table made by the other process after this one read the list is known at once.
  EXPECT_EQ(child.Ask("table-add CUSTOMER 9")
                .rfind("error " + std::to_string(ErrNumber(Err::kTableListNameExists)), 0),
            0u);
}

}  // namespace
}  // namespace sdb
