// Labels: dataset sqljoin
// The process's lock order on two threads: one runs statements whose subqueries open tables
// while a filtered walk or a statement holds a MEMORY table's lock, the other opens and closes
// a database on MEMORY in a session of its own (session list, database list, then the
// database object's lock).  Under ThreadSanitizer a lock taken in the other order is reported;
// elsewhere the two threads could wait for each other for ever.
#include "engine/access/opening_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class OpeningLocksTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateTable("m", {{"K", AT::kInteger}, {"NAME", AT::kString, 10}});
    CreateTable("s", {{"K", AT::kInteger}, {"V", AT::kInteger}});
    Fill("m", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    Fill("s", {{1, 10}, {1, 30}, {3, 20}, {5, 40}});
  }
};

TEST_F(OpeningLocksTest, SubqueriesUnderATableLockAndOpeningADatabaseRunOnTwoThreads) {
  // The opener's session makes a database component for every open and frees it at the
  // close, so each round connects to the MEMORY object and leaves it again.
  TSDBSession opener_session(nullptr);
  opener_session.SetSessionName("opener");
  opener_session.SetKeepConnections(false);
  opener_session.SetActive(true);
  TSDBTable opened(nullptr);
  opened.SetSessionName("opener");
  opened.SetDatabaseName("MEMORY");
  opened.SetTableName("m");

  // Each statement opens tables while the lock of a table it reads is held: a correlated
  // subquery in a filter, IN and EXISTS in a filter, a value of UPDATE under its table lock.
  const std::vector<std::pair<std::string, std::string>> statements = {
      {"select name from m where (select max(v) from s where s.k = m.k) > 25", "a"},
      {"select name from m where k in (select k from s)", "a c"},
      {"select k from s where exists (select k from m where m.k = s.k)", "1 1 3"},
      {"update s set v = (select max(k) from m) * 10 where k = 5", ""},
  };
  // The program's filter handler may do the same: this one opens the sales to look each
  // member up while the members' walk holds their table's lock.
  TSDBTable members(nullptr);
  members.SetDatabaseName("MEMORY");
  members.SetTableName("m");
  members.SetOnFilterRecord([](TSDBDataSetBase& sender, bool& accept) {
    TSDBTable sales(nullptr);
    sales.SetDatabaseName("MEMORY");
    sales.SetTableName("s");
    sales.Open();
    accept = sales.Locate("K", {sender.FieldByName("K").AsInteger()}, {});
  });
  members.SetFiltered(true);
  auto handler_rows = [&] {
    std::string names;
    members.Open();
    for (members.First(); !members.Eof(); members.Next())
      names += members.FieldByName("NAME").AsString();
    members.Close();
    return names;
  };

  // A first run makes the default session's database components of MEMORY and TEMP, which
  // the statements then keep: the opener looks among them without the session list's lock.
  for (const auto& [sql, rows] : statements) ASSERT_EQ(Text(sql), rows) << sql;
  ASSERT_EQ(handler_rows(), "ac");
  constexpr int kRounds = 12;
  std::atomic<bool> done{false};
  std::atomic<int> opened_count{0};
  std::atomic<bool> opener_failed{false};
  std::string opener_error;  // read after the join
  std::thread opener([&] {
    try {
      while (!done.load()) {
        opened.Open();
        opened.Close();
        opened_count.fetch_add(1);
      }
    } catch (const std::exception& e) {
      opener_error = e.what();
      opener_failed.store(true);
    }
  });
  std::vector<std::string> wrong;
  try {
    for (int round = 0; round < kRounds; ++round) {
      for (const auto& [sql, rows] : statements)
        if (Text(sql) != rows) wrong.push_back(sql);
      if (handler_rows() != "ac") wrong.push_back("the filter handler");
    }
  } catch (...) {
    done.store(true);
    opener.join();
    throw;
  }
  // However the threads were scheduled, the opener has taken its locks.
  while (opened_count.load() < 2 && !opener_failed.load()) std::this_thread::yield();
  done.store(true);
  opener.join();
  EXPECT_EQ(opener_error, "");
  EXPECT_TRUE(wrong.empty()) << Joined(wrong, "; ");
  EXPECT_EQ(Text("select v from s where k = 5"), "40");
}

}  // namespace
}  // namespace sdb::sql_test
