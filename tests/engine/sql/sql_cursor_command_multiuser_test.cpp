// Labels: sqlselect multiuser
// A SELECT over a disk table shared with another process (the command child,
// lock_test_child.cpp, with the waits scaled down).  Opening the table reads its first records
// under a read lock, so the other process's write lock refuses the run already at the open
// ("Cannot open table", before any round of read locks; the rounds that end in "Table is
// locked" are shown with the scripted disk engine in sql_cursor_command_test.cpp).  A run that
// fails, at the open of its table or while it fills its result, leaves the table neither
// locked nor open.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_cursor_command.h"
#include "shared_table_fixture.h"
#include "sql_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/access/disk_database_test_util.h"

namespace sdb::sql_test {
namespace {

constexpr const char* kWrite = "4";  // the child's write lock (TSDBTableLockType::kWrite)

std::string SortedRows(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return Joined(rows);
}

// Table T shared with the child, queried through the database component "club"; the child's
// cursor on T is "c".
class SelectMultiUserTest : public SharedTableFixture {};

TEST_F(SelectMultiUserTest, AnotherProcesssWriteLockRefusesTheRunAtTheOpen) {
  ASSERT_EQ(Ask("db-open c T"), "ok");
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    query_.request_live = live;
    ASSERT_EQ(Ask(std::string("db-lock c ") + kWrite + " 1"), "true");
    const testing::Raised raised = RaisedBy([&] { Run("select name from T"); });
    EXPECT_EQ(raised.code, ErrNumber(Err::kBaseTableOpen));
    EXPECT_EQ(raised.message, "Cannot open table T, InMemory = 0 - Native error: 10303");
    processor_.reset();
    // Once the other process lets go, the same statement runs.
    ASSERT_EQ(Ask(std::string("db-unlock c ") + kWrite), "true");
    EXPECT_EQ(Text("select name from T order by id desc"), "two one");
    processor_.reset();
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
  EXPECT_TRUE(ChildOpensExclusively());
}

TEST_F(SelectMultiUserTest, AFailedRunLeavesTheTableNeitherLockedNorOpen) {
  // The open fails: the other process has the table to itself.
  ASSERT_EQ(Ask("db-open x T exclusive"), "ok");
  EXPECT_EQ(CodeOf([&] { Run("select name from T"); }), ErrNumber(Err::kBaseTableOpen));
  ASSERT_EQ(Ask("db-close x"), "ok");
  EXPECT_EQ(Text("select id from T order by id"), "1 2");
  processor_.reset();
  // The fill fails: a division by zero in the second record, with the read lock held.
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    query_.request_live = live;
    EXPECT_EQ(CodeOf([&] { Run("select 2 / (2 - id) from T"); }),
              ErrNumber(Err::kDivisionError));
    // The processor still stands: what the failed run held is gone all the same.
    EXPECT_TRUE(ChildOpensExclusively());
    ASSERT_EQ(Ask("db-open c T"), "ok");
    EXPECT_EQ(Ask(std::string("db-lock c ") + kWrite + " 1"), "true");
    EXPECT_EQ(Ask(std::string("db-unlock c ") + kWrite), "true");
    ASSERT_EQ(Ask("db-close c"), "ok");
    processor_.reset();
  }
}

// One processor run again and again, as a prepared lookup is, while the other process commits
// between two runs: every run sees what was committed before it, however much of the table the
// earlier runs left cached (index pages split by many inserts included).  Also while a table
// component of ours keeps T open, so that the runs do not load the table afresh.
TEST_F(SelectMultiUserTest, EachRunSeesWhatAnotherProcessCommittedBeforeIt) {
  ASSERT_EQ(Ask("db-open c T"), "ok");
  struct Round {
    bool live;
    bool kept_open;
  };
  for (const Round round : {Round{false, false}, Round{true, false}, Round{false, true}}) {
    const bool live = round.live;
    SCOPED_TRACE(std::string(live ? "live" : "read-only") + (round.kept_open ? ", kept open" : ""));
    query_.request_live = live;
    TSDBTable holder(&window_);
    holder.SetDatabaseName("club");
    holder.SetTableName("T");
    if (round.kept_open) holder.Open();
    TSDBSQLProcessor& lookup = Processor("select name from T where id = :k");
    const auto find = [&](int32_t id) {
      lookup.Params().Clear();
      IntParam(lookup.Params(), "k", id);
      return Joined(ReadResult(lookup, lookup.ExecuteAndOpen()).rows);
    };
    const int32_t added = live ? 1000 : 3;  // keys the other process adds in this round
    struct Step {
      const char* what;
      std::vector<std::string> commands;  // the other process's, each answered as done
      int32_t id;
      std::string name;
    };
    const std::string key = std::to_string(added);
    const std::vector<Step> steps = {
        {"unchanged", {}, 1, "one"},
        {"a record added", {"db-insert c " + key + " new"}, added, "new"},
        {"a record changed",
         {"db-find c 1 one", "db-edit c", "db-set c 1 uno", "db-post c"},
         1,
         "uno"},
        {"a record deleted", {"db-find c 1 new", "db-delete c"}, added, ""},
        {"changed back", {"db-find c 1 uno", "db-edit c", "db-set c 1 one", "db-post c"}, 1,
         "one"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      EXPECT_EQ(find(step.id), find(step.id));  // a run right after a run: the same answer
      for (const std::string& command : step.commands) {
        const std::string answer = Ask(command);
        EXPECT_TRUE(answer == "ok" || answer == "0" || answer.rfind("rec ", 0) == 0)
            << command << ": " << answer;
      }
      EXPECT_EQ(find(step.id), step.name);
    }
    // Many commits, enough to split the index and record pages the runs have cached.
    const int32_t first = added + 1;
    for (int32_t id = first; id < first + 300; ++id) {
      ASSERT_EQ(Ask("db-insert c " + std::to_string(id) + " n" + std::to_string(id)), "0");
      if (id % 60 == 0) {
        EXPECT_EQ(find(id), "n" + std::to_string(id));
      }
    }
    for (int32_t id : {first, first + 150, first + 299, 2, 1})
      EXPECT_EQ(find(id), id == 1 ? "one" : id == 2 ? "two" : "n" + std::to_string(id));
    EXPECT_EQ(Text("select count(*) from T"), "302");
    processor_.reset();
    // Cleared again by the other process for the next round.
    ASSERT_EQ(Ask("db-close c"), "ok");
    Run("delete from T where id > 2");
    processor_.reset();
    EXPECT_EQ(Text("select count(*) from T"), "2");
    processor_.reset();
    holder.Close();
    ASSERT_EQ(Ask("db-open c T"), "ok");
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
}

// A statement reads two tables in turn under both read locks (a join restricted on one side,
// its other side reached through its index), run again and again while the other process
// commits to either table between runs: each run sees every commit made before it, however the
// pages checked in the earlier runs and the turns between the tables fell.  While the other
// process holds a write lock a run is refused, and once it lets go the run goes through.
TEST_F(SelectMultiUserTest, ARunOverTwoTablesSeesEveryCommitBeforeIt) {
  {
    TSDBTable u(&window_);
    u.SetDatabaseName("club");
    u.SetTableName("U");
    u.FieldDefs().Add("T_ID", TFieldType::ftInteger);
    u.FieldDefs().Add("QTY", TFieldType::ftString, 20);
    u.IndexDefs().Add("BYT", "T_ID", {});
    u.CreateTable();
    u.Open();
    for (int32_t i = 0; i < 200; ++i) u.AppendRecord({i % 7, "q" + std::to_string(i)});
    u.Close();
  }
  ASSERT_EQ(Ask("db-open c T"), "ok");
  ASSERT_EQ(Ask("db-open d U"), "ok");
  std::map<int32_t, std::string> names = {{1, "one"}, {2, "two"}};
  std::multimap<int32_t, std::string> lines;
  for (int32_t i = 0; i < 200; ++i) lines.emplace(i % 7, "q" + std::to_string(i));
  TSDBSQLProcessor& join =
      Processor("select T.name, U.qty from T, U where T.id = U.t_id and T.name like 'n%'");
  const auto expected = [&] {
    std::vector<std::string> rows;
    for (const auto& [id, name] : names) {
      if (name.rfind("n", 0) != 0) continue;
      auto [from, to] = lines.equal_range(id);
      for (auto it = from; it != to; ++it) rows.push_back(name + "|" + it->second);
    }
    return SortedRows(rows);
  };
  for (int32_t round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int32_t id = 10 + round;
    const std::string name = "n" + std::to_string(id);
    if (round % 3 != 1) {
      ASSERT_EQ(Ask("db-insert c " + std::to_string(id) + " " + name), "0");
      names[id] = name;
    }
    if (round % 3 != 2) {
      const int32_t target = round % 3 == 0 ? id : 10 + round / 2;
      const std::string qty = "r" + std::to_string(round);
      ASSERT_EQ(Ask("db-insert d " + std::to_string(target) + " " + qty), "0");
      lines.emplace(target, qty);
    }
    EXPECT_EQ(SortedRows(ReadResult(join, join.ExecuteAndOpen()).rows), expected());
  }
  // A write lock of the other process refuses the run; released, the run goes through.
  ASSERT_EQ(Ask(std::string("db-lock d ") + kWrite + " 1"), "true");
  EXPECT_THROW(join.ExecuteAndOpen(), ESDBException);
  ASSERT_EQ(Ask(std::string("db-unlock d ") + kWrite), "true");
  EXPECT_EQ(SortedRows(ReadResult(join, join.ExecuteAndOpen()).rows), expected());
  processor_.reset();
  ASSERT_EQ(Ask("db-close c"), "ok");
  ASSERT_EQ(Ask("db-close d"), "ok");
}

}  // namespace
}  // namespace sdb::sql_test
