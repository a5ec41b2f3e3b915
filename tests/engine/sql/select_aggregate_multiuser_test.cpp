// Labels: sqlselect multiuser
// Statements that read a whole disk table shared with other processes (the command child,
// lock_test_child.cpp): a statement holds the table's read lock for its whole read and reads
// the table's state once under it, so the aggregates and copies it makes are of one committed
// state of the table, while the other processes' commits meanwhile are refused and tried again.
// Aggregates over a shared table, with NULLs, an empty table and deleted rows, against a
// reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/timing.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {
namespace {

// The processes' waits: 0.5 to 1 ms a table-lock try.
constexpr double kScale = 0.01;

std::string SortedRows(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return Joined(rows);
}

std::vector<std::string> Split(const std::string& row) {
  std::vector<std::string> parts;
  std::istringstream in(row);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  return parts;
}

// A disk database "club" opened for several users, with a child process connected.
class AggregateMultiUserTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(kScale);
    testing::CreateDiskDatabase(path_, 8);
    UseDiskDatabase(path_);
  }
  void TearDown() override {
    children_.clear();
    platform::SetSleepScale(1);
    SqlFixture::TearDown();
  }

  // Table `name` (ID INTEGER unique, then `fields` of type INTEGER, then PAD STRING(200)).
  void CreateShared(const std::string& name, const std::vector<std::string>& fields) {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName(name);
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    for (const std::string& field : fields) t.FieldDefs().Add(field, TFieldType::ftInteger);
    t.FieldDefs().Add("PAD", TFieldType::ftString, 200);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
  }
  testing::CommandChild& StartChild() {
    children_.push_back(std::make_unique<testing::CommandChild>(kScale));
    testing::CommandChild& child = *children_.back();
    EXPECT_NE(child.Ask("db-connect " + path_ + " multi").rfind("error", 0), 0u);
    EXPECT_EQ(child.Ask("db-durable 0"), "ok");
    return child;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::vector<std::unique_ptr<testing::CommandChild>> children_;
};

// Two processes add to counters of one table in transactions (a counter and the total in
// record 0, together), while this process reads the whole table again and again: an aggregate,
// a grouping and a plain copy.  Every result is of one committed state (the total equals the
// sum of the counters); a run refused because a writer held the table is tried again, and so is
// every commit refused because a run held it; no increment is lost.
TEST_F(AggregateMultiUserTest, WritersDuringWholeTableReadsNeverTearAResult) {
  constexpr int kCounters = 120;  // records 1..120, over several pages
  constexpr int kIncrements = 250;
  CreateShared("C", {"VAL"});
  {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("C");
    t.Open();
    for (int id = 0; id <= kCounters; ++id) t.AppendRecord({id, 0, std::string(150, 'p')});
    t.Close();
  }
  for (int i = 0; i < 2; ++i) {
    testing::CommandChild& child = StartChild();
    ASSERT_EQ(child.Ask("db-open c C"), "ok");
  }
  for (size_t i = 0; i < children_.size(); ++i)
    children_[i]->Send("db-counters c " + std::to_string(kIncrements) + " " +
                       std::to_string(kCounters) + " 1 " + std::to_string(77 + i));

  // Each statement's check of one result: the total (record 0) equals the others' sum.
  struct Statement {
    const char* sql;
    std::function<bool(const std::vector<std::string>&)> holds;
  };
  const auto total_of_rows = [](const std::vector<std::string>& rows) {
    if (rows.size() != kCounters + 1) return false;
    long long total = -1, sum = 0;
    for (const std::string& row : rows) {
      const std::vector<std::string> parts = Split(row);
      if (parts.size() != 2) return false;
      const long long value = std::stoll(parts[1]);
      if (parts[0] == "0")
        total = value;
      else
        sum += value;
    }
    return total == sum;
  };
  const std::vector<Statement> statements = {
      {"select count(*) as n, sum(val) as s, max(val) as m from C",
       [](const std::vector<std::string>& rows) {
         if (rows.size() != 1) return false;
         const std::vector<std::string> parts = Split(rows[0]);
         return parts.size() == 3 && std::stoll(parts[0]) == kCounters + 1 &&
                std::stoll(parts[1]) == 2 * std::stoll(parts[2]);
       }},
      // Every aggregate of the counters at once: COUNT, SUM and AVG of one state.
      {"select count(val) as n, sum(val) as s, avg(val) as a, min(val) as lo, max(id) as hi "
       "from C",
       [](const std::vector<std::string>& rows) {
         if (rows.size() != 1) return false;
         const std::vector<std::string> parts = Split(rows[0]);
         if (parts.size() != 5) return false;
         const long long n = std::stoll(parts[0]), sum = std::stoll(parts[1]);
         return n == kCounters + 1 && sum % 2 == 0 && sum <= 4 * kIncrements &&
                std::abs(std::stod(parts[2]) * n - static_cast<double>(sum)) < 1e-6 &&
                std::stoll(parts[3]) >= 0 && std::stoll(parts[4]) == kCounters;
       }},
      {"select id, sum(val) as s from C group by id", total_of_rows},
      {"select id, val from C", total_of_rows},
  };
  int refused = 0;
  int runs = 0;
  for (int round = 0; round < 40; ++round) {
    for (const Statement& statement : statements) {
      SCOPED_TRACE(statement.sql);
      std::vector<std::string> rows;
      try {
        rows = Run(statement.sql).rows;
      } catch (const ESDBException& e) {
        // A writer held the table at the open or at the read lock: tried again next round.
        EXPECT_TRUE(e.Code() == Err::kBaseTableOpen ||
                    e.Code() == Err::kSelectTableLocked)
            << e.what();
        ++refused;
        processor_.reset();
        continue;
      }
      processor_.reset();
      ++runs;
      EXPECT_TRUE(statement.holds(rows)) << Joined(rows);
    }
  }
  EXPECT_GT(runs, 0);
  for (auto& child : children_) {
    // "done <count> retries <refused and tried again> longest <us>"
    const std::string answer = child->ReadLine();
    EXPECT_EQ(answer.rfind("done " + std::to_string(kIncrements) + " ", 0), 0u) << answer;
    std::printf("writer: %s\n", answer.c_str());
    EXPECT_EQ(child->Ask("exit"), "bye");
  }
  children_.clear();
  EXPECT_EQ(Text("select val from C where id = 0"), std::to_string(2 * kIncrements));
  processor_.reset();
  std::printf("%d runs, %d refused and tried again\n", runs, refused);
}

// COUNT, SUM, MIN, MAX and AVG over the whole table and per group, on a table shared with
// another process: empty, with NULLs in the values and the groups, after deletes and inserts
// between the runs (this process's and the other's), against a reference.
TEST_F(AggregateMultiUserTest, AggregatesOfASharedTableAgainstAReference) {
  CreateShared("A", {"G", "V"});
  testing::CommandChild& other = StartChild();
  ASSERT_EQ(other.Ask("db-open c A"), "ok");
  struct Row {
    std::optional<int> g, v;
  };
  std::map<int, Row> rows;  // by ID
  std::mt19937 random(3011);
  const auto show = [](const std::optional<long long>& v) {
    return v ? std::to_string(*v) : std::string("~");
  };
  const auto expected_whole = [&] {
    long long count_v = 0, sum = 0;
    std::optional<long long> min, max;
    for (const auto& [id, row] : rows) {
      if (!row.v) continue;
      ++count_v;
      sum += *row.v;
      min = min ? std::min<long long>(*min, *row.v) : *row.v;
      max = max ? std::max<long long>(*max, *row.v) : *row.v;
    }
    return std::to_string(rows.size()) + "|" + std::to_string(count_v) + "|" +
           show(count_v > 0 ? std::optional<long long>(sum) : std::nullopt) + "|" + show(min) +
           "|" + show(max);
  };
  const auto expected_groups = [&] {
    std::map<std::optional<int>, std::vector<std::optional<int>>> groups;
    for (const auto& [id, row] : rows) groups[row.g].push_back(row.v);
    std::vector<std::string> out;
    for (const auto& [g, values] : groups) {
      long long count_v = 0, sum = 0;
      std::optional<long long> max;
      for (const auto& v : values) {
        if (!v) continue;
        ++count_v;
        sum += *v;
        max = max ? std::max<long long>(*max, *v) : *v;
      }
      out.push_back(show(g ? std::optional<long long>(*g) : std::nullopt) + "|" +
                    std::to_string(values.size()) + "|" +
                    show(count_v > 0 ? std::optional<long long>(sum) : std::nullopt) + "|" +
                    show(max));
    }
    return SortedRows(out);
  };
  const auto value_text = [](const std::optional<int>& v) {
    return v ? std::to_string(*v) : std::string("-");
  };
  int next_id = 1;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Text("select count(*), count(v), sum(v), min(v), max(v) from A"), expected_whole());
    processor_.reset();
    EXPECT_EQ(SortedRows(Run("select g, count(*), sum(v), max(v) from A group by g").rows),
              expected_groups());
    processor_.reset();
    // AVG over the rows that have a value.
    const Rows avg = Run("select sum(v), count(v), avg(v) from A");
    processor_.reset();
    ASSERT_EQ(avg.rows.size(), 1u);
    const std::vector<std::string> parts = Split(avg.rows[0]);
    ASSERT_EQ(parts.size(), 3u);
    if (parts[1] == "0") {
      EXPECT_EQ(parts[2], "~");
    } else {
      // The result shows 15 significant digits.
      const double mean = std::stod(parts[0]) / std::stod(parts[1]);
      EXPECT_NEAR(std::stod(parts[2]), mean, 1e-12 * std::max(1.0, std::abs(mean)));
    }
    // Inserts by the other process, then by this one; some deletes by this one.
    for (int i = 0; i < 25; ++i) {
      Row row;
      if (random() % 5 != 0) row.g = static_cast<int>(random() % 4);
      if (random() % 4 != 0) row.v = static_cast<int>(random() % 200) - 50;
      const int id = next_id++;
      if (i % 2 == 0) {
        ASSERT_EQ(other.Ask("db-insert c " + std::to_string(id) + " " + value_text(row.g) + " " +
                            value_text(row.v) + " x"),
                  "0");
      } else {
        std::string sql = "insert into A (id, g, v, pad) values (" + std::to_string(id) + ", " +
                          (row.g ? std::to_string(*row.g) : "null") + ", " +
                          (row.v ? std::to_string(*row.v) : "null") + ", 'y')";
        Run(sql);
        processor_.reset();
      }
      rows[id] = row;
    }
    for (int i = 0; i < 8 && !rows.empty(); ++i) {
      auto at = rows.begin();
      std::advance(at, static_cast<long>(random() % rows.size()));
      Run("delete from A where id = " + std::to_string(at->first));
      processor_.reset();
      rows.erase(at);
    }
  }
  ASSERT_EQ(other.Ask("db-close c"), "ok");
}

}  // namespace
}  // namespace sdb::sql_test
