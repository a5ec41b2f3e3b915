// Labels: query sqlselect multiuser
// A prepared lookup (one TSDBQuery run again and again with new parameter values) on a disk
// table shared with another process (the command child, lock_test_child.cpp, waits scaled
// down).  Between runs the table stays loaded in this process but nothing of it is held: the
// other process's changes (rows, a page split, emptying, a drop, a change of the table's
// fields) are seen at the next run, and its drop, change or exclusive open goes ahead while
// the query is idle, as does a drop by another session of this process; its commits while
// the query runs meet the runs only through the table's locks.
#include "engine/access/query/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/session.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_cursor_command.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {
namespace {

// The child's lock type numbers (TSDBTableLockType).
constexpr const char* kWriteLock = "4";

// Table T shared with the child (its fixture), looked up by a prepared query.
class PreparedQueryMultiUserTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    lookup_.SetDatabaseName("club");
    lookup_.SetSQL("select * from T where id = :k");
    lookup_.Prepare();
  }
  void TearDown() override {
    lookup_.Close();
    lookup_.UnPrepare();
    SharedTableFixture::TearDown();
  }

  // One run of the prepared lookup: the rows' fields joined by "|", rows by " ".
  std::string Find(int32_t id) {
    lookup_.Close();
    lookup_.ParamByName("k").SetAsInteger(id);
    lookup_.Open();
    const std::string rows = OpenRows();
    lookup_.Close();
    return rows;
  }
  // The open lookup's rows from where it stands: fields joined by "|", rows by " ".
  std::string OpenRows() {
    std::vector<std::string> rows;
    for (; !lookup_.Eof(); lookup_.Next()) {
      std::string row;
      for (int32_t i = 0; i < lookup_.FieldCount(); ++i)
        row += (i > 0 ? "|" : "") + lookup_.Fields(i).AsString();
      rows.push_back(row);
    }
    return Joined(rows);
  }
  TSDBQuery lookup_{&window_};
};

TEST_F(PreparedQueryMultiUserTest, EachRunSeesWhatAnotherProcessChangedWhileItWasIdle) {
  ASSERT_EQ(Find(1), "1|one");
  // Idle between runs, the query holds nothing of the table.
  EXPECT_TRUE(ChildOpensExclusively());
  ASSERT_EQ(Ask("db-open c T"), "ok");
  struct Step {
    const char* what;
    // The other process's, between two runs ("db-find CURSOR FIELD VALUE": field 1 is NAME).
    std::vector<std::string> commands;
    int32_t id;
    std::string found;
  };
  const std::vector<Step> steps = {
      {"unchanged", {}, 1, "1|one"},
      {"a record added", {"db-insert c 7 seven"}, 7, "7|seven"},
      {"the record changed", {"db-find c 1 one", "db-edit c", "db-set c 1 uno", "db-post c"}, 1,
       "1|uno"},
      {"the record deleted", {"db-find c 1 seven", "db-delete c"}, 7, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const std::string& command : step.commands) {
      const std::string answer = Ask(command);
      EXPECT_TRUE(answer == "ok" || answer == "0" || answer.rfind("rec ", 0) == 0)
          << command << ": " << answer;
    }
    EXPECT_EQ(Find(step.id), step.found);
    EXPECT_EQ(Find(step.id), step.found);  // and again with nothing changed
  }
  // Enough commits to split the index and record pages the runs keep cached.
  for (int32_t id = 10; id < 400; ++id) {
    ASSERT_EQ(Ask("db-insert c " + std::to_string(id) + " n" + std::to_string(id)), "0");
    if (id % 97 == 0) {
      EXPECT_EQ(Find(id), std::to_string(id) + "|n" + std::to_string(id));
    }
  }
  for (int32_t id : {10, 205, 399, 2}) {
    EXPECT_EQ(Find(id), std::to_string(id) + "|" + (id == 2 ? "two" : "n" + std::to_string(id)));
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
  // Emptied by the other process (which opens it exclusively for that).
  ASSERT_EQ(Ask("empty " + path_ + " T"), "ok");
  EXPECT_EQ(Find(2), "");
  ASSERT_EQ(Ask("db-open c T"), "ok");
  ASSERT_EQ(Ask("db-insert c 2 again"), "0");
  ASSERT_EQ(Ask("db-close c"), "ok");
  EXPECT_EQ(Find(2), "2|again");
}

// A prepared sorted query keeps its result table and sort index between runs; each run sorts
// what the table holds then: the other process's inserts, changes of the sorted column and
// deletes between two runs, against a reference of the table's rows (ties in NAME included).
TEST_F(PreparedQueryMultiUserTest, ASortedRunSortsWhatAnotherProcessChangedWhileItWasIdle) {
  TSDBQuery sorted(&window_);
  sorted.SetDatabaseName("club");
  sorted.SetSQL("select id, name from T where id >= :lo order by name desc, id");
  sorted.Prepare();
  std::map<int32_t, std::string> rows = {{1, "one"}, {2, "two"}};
  auto run = [&](int32_t lo) {
    sorted.Close();
    sorted.ParamByName("lo").SetAsInteger(lo);
    sorted.Open();
    std::vector<std::string> found;
    for (; !sorted.Eof(); sorted.Next())
      found.push_back(sorted.Fields(0).AsString() + "|" + sorted.Fields(1).AsString());
    sorted.Close();
    return Joined(found);
  };
  auto expected = [&](int32_t lo) {
    std::vector<std::pair<std::string, int32_t>> order;
    for (const auto& [id, name] : rows)
      if (id >= lo) order.emplace_back(name, id);
    std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : x.second < y.second;
    });
    std::vector<std::string> text;
    for (const auto& [name, id] : order) text.push_back(std::to_string(id) + "|" + name);
    return Joined(text);
  };
  ASSERT_EQ(run(0), expected(0));
  ASSERT_EQ(Ask("db-open c T"), "ok");
  const std::vector<std::string> names = {"a", "ab", "b", "one", "zz"};
  std::mt19937 random(907);
  int32_t next_id = 3;
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    const std::string name = names[random() % names.size()];
    const int what = static_cast<int>(random() % 3);
    if (what == 0 || rows.size() < 2) {
      const int32_t id = next_id++;
      ASSERT_EQ(Ask("db-insert c " + std::to_string(id) + " " + name), "0");
      rows[id] = name;
    } else {
      auto it = rows.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(random() % rows.size()));
      ASSERT_EQ(Ask("db-find c 0 " + std::to_string(it->first)).rfind("rec ", 0), 0u);
      if (what == 1) {
        EXPECT_EQ(Ask("db-edit c"), "0");
        EXPECT_EQ(Ask("db-set c 1 " + name), "ok");
        EXPECT_EQ(Ask("db-post c"), "0");
        it->second = name;
      } else {
        EXPECT_EQ(Ask("db-delete c"), "0");
        rows.erase(it);
      }
    }
    const int32_t lo = static_cast<int32_t>(random() % 8);
    EXPECT_EQ(run(lo), expected(lo));
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
  // Idle between runs, the sorted query holds nothing of the table either.
  EXPECT_TRUE(ChildOpensExclusively());
  sorted.UnPrepare();
}

TEST_F(PreparedQueryMultiUserTest, AnotherProcessChangesOrDropsTheTableWhileTheQueryIsIdle) {
  ASSERT_EQ(Find(2), "2|two");
  // A change of the table's fields (made through a copy of the table that takes its name).
  ASSERT_EQ(Ask("restructure " + path_ + " T -1"), "true");
  EXPECT_EQ(Find(2), "2|two|");
  ASSERT_EQ(Ask("restructure " + path_ + " T -1"), "true");
  EXPECT_EQ(Find(2), "2|two");
  // Dropped: the next run cannot open the table, as a statement never run before.
  ASSERT_EQ(Ask("drop " + path_ + " T"), "ok");
  const testing::Raised raised = RaisedBy([&] { Find(2); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kBaseTableOpen));
  EXPECT_EQ(raised.message, "Cannot open table T, InMemory = 0 - Native error: 10303");
}

TEST_F(PreparedQueryMultiUserTest, AnotherSessionOfTheProcessDropsTheTableWhileTheQueryIsIdle) {
  ASSERT_EQ(Find(1), "1|one");
  OtherSession other(path_, "club2");
  TSDBDatabase& other_db = other.database;
  {
    TSDBTable t(nullptr);
    t.SetSessionName("other");
    t.SetDatabaseName("club2");
    t.SetTableName("T");
    t.DeleteTable();
    // Made again with other rows: the next run reads the new table.
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
    t.Open();
    t.AppendRecord({1, "new"});
    t.Close();
  }
  EXPECT_EQ(Find(1), "1|new");
  {
    TSDBTable t(nullptr);
    t.SetSessionName("other");
    t.SetDatabaseName("club2");
    t.SetTableName("T");
    t.DeleteTable();
  }
  EXPECT_EQ(CodeOf([&] { Find(1); }), ErrNumber(Err::kBaseTableOpen));
  other_db.Close();
}

// The statement's read lock is taken with the table's open and goes, with the open lock, as
// soon as the result no longer needs the table: whatever the shape of the result, the other
// process can write while the result is browsed, a result that reads the table in place keeps
// it open (no exclusive open goes ahead), and a closed query holds nothing.  Two references of
// one table (two cursors of one session) give back every taking.
TEST_F(PreparedQueryMultiUserTest, ARunHoldsTheReadLockOnlyWhileItReadsAndTheTableOnlyWhileOpen) {
  // The other process's write lock, had at once and given back.
  const auto child_writes = [&] {
    EXPECT_EQ(Ask("db-open c T"), "ok");
    const bool locked = Ask(std::string("db-lock c ") + kWriteLock + " 1") == "true";
    if (locked) {
      EXPECT_EQ(Ask(std::string("db-unlock c ") + kWriteLock), "true");
    }
    EXPECT_EQ(Ask("db-close c"), "ok");
    return locked;
  };
  struct Shape {
    const char* sql;
    bool live;  // a live result reads the table in place
    std::string one, two;  // the rows for :k = 1 and :k = 2
  };
  const std::vector<Shape> shapes = {
      {"select * from T where id = :k", false, "1|one", "2|two"},
      {"select * from T where id = :k", true, "1|one", "2|two"},
      {"select name from T where id = :k", false, "one", "two"},
      {"select name from T where id = :k", true, "one", "two"},
      {"select name, id from T where id >= :k order by name desc", false, "two|2 one|1", "two|2"},
      {"select a.name, b.id from T a, T b where a.id = b.id and a.id = :k", false, "one|1",
       "two|2"},
      {"select count(*) from T where id <> :k", false, "1", "1"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::string(shape.sql) + (shape.live ? " (live)" : ""));
    lookup_.Close();
    lookup_.UnPrepare();
    lookup_.SetSQL(shape.sql);
    lookup_.RequestLive = shape.live;
    lookup_.Prepare();
    for (int32_t id : {1, 2, 1}) {
      lookup_.Close();
      lookup_.ParamByName("k").SetAsInteger(id);
      lookup_.Open();
      // Browsing holds no read lock: the other process's write lock is granted at once.
      EXPECT_TRUE(child_writes());
      const bool in_place = lookup_.Cursor() != nullptr && lookup_.Cursor()->TableName == "T";
      EXPECT_EQ(in_place, shape.live);
      EXPECT_EQ(ChildOpensExclusively(), !in_place);
      EXPECT_EQ(OpenRows(), id == 1 ? shape.one : shape.two);
      lookup_.Close();
      EXPECT_TRUE(ChildOpensExclusively());
    }
  }
}

// A write lock the other process holds at the start of a run refuses the read lock the open
// tries along: the open goes on as before and, its reads refused after their tries, fails as
// it always did, holding nothing afterwards; once the lock goes the next run reads.
TEST_F(PreparedQueryMultiUserTest, AWriteLockHeldElsewhereRefusesTheRunWhichThenHoldsNothing) {
  ASSERT_EQ(Find(1), "1|one");
  ASSERT_EQ(Ask("db-open c T"), "ok");
  for (const char* sql : {"select * from T where id = :k", "select name from T where id = :k"}) {
    SCOPED_TRACE(sql);
    lookup_.Close();
    lookup_.UnPrepare();
    lookup_.SetSQL(sql);
    lookup_.Prepare();
    ASSERT_EQ(Ask(std::string("db-lock c ") + kWriteLock + " 1"), "true");
    EXPECT_EQ(CodeOf([&] { Find(1); }), ErrNumber(Err::kBaseTableOpen));
    EXPECT_FALSE(lookup_.Active());
    EXPECT_EQ(Ask(std::string("db-unlock c ") + kWriteLock), "true");
    // Nothing of the failed run is left: the table can be had exclusively.
    ASSERT_EQ(Ask("db-close c"), "ok");
    EXPECT_TRUE(ChildOpensExclusively());
    ASSERT_EQ(Ask("db-open c T"), "ok");
    EXPECT_EQ(Find(2), std::string(sql).find('*') != std::string::npos ? "2|two" : "two");
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
}

// The other process adds to counters in transactions (a counter and the total in record 0,
// together) while this process runs a prepared range lookup again and again with new values.
// A run and a commit meet only through the table's locks: a run refused while a commit holds
// the table fails as a run always did and is tried again, a commit refused while a run reads
// is rolled back and tried again; every run shows one committed state (for :k = 0 the total
// equals the counters' sum), and no increment is lost.
TEST_F(PreparedQueryMultiUserTest, RunsAndAnotherProcessesCommitsMeetOnlyThroughTheLocks) {
  constexpr int kCounters = 40;
  constexpr int kIncrements = 150;
  {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("C");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("VAL", TFieldType::ftInteger);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
    t.Open();
    for (int id = 0; id <= kCounters; ++id) t.AppendRecord({id, 0});
    t.Close();
  }
  lookup_.Close();
  lookup_.UnPrepare();
  lookup_.SetSQL("select id, val from C where id >= :k");
  lookup_.Prepare();
  ASSERT_EQ(Ask("db-open c C"), "ok");
  ASSERT_EQ(Ask("db-durable 0"), "ok");
  child_->Send("db-counters c " + std::to_string(kIncrements) + " " + std::to_string(kCounters) +
               " 1 11");
  // One run for `from`: its rows as (id, val), or nothing when the table was refused.
  const auto run = [&](int32_t from, std::vector<std::pair<int64_t, int64_t>>& rows) {
    rows.clear();
    lookup_.Close();
    lookup_.ParamByName("k").SetAsInteger(from);
    try {
      lookup_.Open();
    } catch (const ESDBException& e) {
      EXPECT_TRUE(e.Code() == Err::kBaseTableOpen || e.Code() == Err::kSelectTableLocked)
          << e.what();
      lookup_.Close();
      return false;
    }
    for (; !lookup_.Eof(); lookup_.Next())
      rows.emplace_back(lookup_.Fields(0).AsInteger(), lookup_.Fields(1).AsInteger());
    lookup_.Close();
    return true;
  };
  std::mt19937 random(5);
  int runs = 0;
  std::vector<std::pair<int64_t, int64_t>> rows;
  for (int round = 0; round < 300; ++round) {
    const int32_t from = round % 3 == 0 ? 0 : static_cast<int32_t>(random() % (kCounters + 2));
    if (!run(from, rows)) continue;
    ++runs;
    ASSERT_EQ(rows.size(), static_cast<size_t>(std::max(0, kCounters + 1 - from))) << from;
    int64_t sum = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, from + static_cast<int64_t>(i));
      EXPECT_GE(rows[i].second, 0);
      if (rows[i].first > 0) sum += rows[i].second;
    }
    if (from == 0) {
      EXPECT_EQ(rows[0].second, sum) << "round " << round;
    }
  }
  const std::string done = child_->ReadLine();
  EXPECT_EQ(done.rfind("done " + std::to_string(kIncrements), 0), 0u) << done;
  EXPECT_GT(runs, 0);
  ASSERT_TRUE(run(0, rows));
  ASSERT_EQ(rows.size(), static_cast<size_t>(kCounters + 1));
  int64_t sum = 0;
  for (size_t i = 1; i < rows.size(); ++i) sum += rows[i].second;
  EXPECT_EQ(rows[0].second, kIncrements);
  EXPECT_EQ(sum, kIncrements);
  ASSERT_EQ(Ask("db-close c"), "ok");
  EXPECT_TRUE(ChildOpensExclusively());
}

TEST_F(PreparedQueryMultiUserTest, ARunWithParametersOfOtherTypesIsParsedForThem) {
  lookup_.Close();
  lookup_.UnPrepare();
  lookup_.SetSQL("select name from T where id = :k or name = :n");
  lookup_.Prepare();
  const auto run = [&](auto set) {
    lookup_.Close();
    set();
    lookup_.Open();
    std::vector<std::string> names;
    for (; !lookup_.Eof(); lookup_.Next()) names.push_back(lookup_.Fields(0).AsString());
    lookup_.Close();
    return Joined(names);
  };
  EXPECT_EQ(run([&] {
              lookup_.ParamByName("k").SetAsInteger(1);
              lookup_.ParamByName("n").SetAsString("two");
            }),
            "one two");
  EXPECT_EQ(run([&] {
              lookup_.ParamByName("k").SetAsString("2");
              lookup_.ParamByName("n").SetAsString("none");
            }),
            "two");
  EXPECT_EQ(run([&] {
              lookup_.ParamByName("k").SetAsFloat(1.0);
              lookup_.ParamByName("n").Clear();
            }),
            "one");
}

}  // namespace
}  // namespace sdb::sql_test
