// Labels: sqlselect multiuser
// The page cache's content epoch with another process on the file (the command child): reading
// the same pages again, however often a small cache lets them go, is no sign that anything
// changed and moves it on nowhere; a commit of the other process between two runs of a kept
// statement is seen by the next run, whether the pages it wrote were still cached here or had
// been let go of, and the page read afresh with the new bytes moves the epoch on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/sql/shared_table_fixture.h"

namespace sdb::sql_test {
namespace {

constexpr int kRows = 1500;

class SelectEpochMultiUserTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.Open();
    // Rows 3 .. kRows: record and index pages far more than the small caches below hold.
    query_.database->StartTransaction();
    for (int id = 3; id <= kRows; ++id) t.AppendRecord({id, "n" + std::to_string(id)});
    query_.database->Commit(true);
    t.Close();
    ASSERT_EQ(Ask("db-open c T"), "ok");
  }
  TSDBDiskPageManager& Pages() {
    return dynamic_cast<TSDBDiskDatabaseData&>(*query_.database->LocalSession()->GetDatabase())
        .DiskPages();
  }
  std::string Run(TSDBSQLProcessor& processor, int lo, int hi) {
    SetParams(processor.Params(), {"lo", "hi"},
              {{"lo", {ParamValue::kInteger, lo, ""}}, {"hi", {ParamValue::kInteger, hi, ""}}},
              TSDBBaseFieldType::kInteger);
    return Outcome(processor);
  }
  std::string FreshRun(const std::string& sql, int lo, int hi) {
    return Fresh(sql, {"lo", "hi"},
                 {{"lo", {ParamValue::kInteger, lo, ""}}, {"hi", {ParamValue::kInteger, hi, ""}}});
  }
};

const std::vector<std::string> kStatements = {
    "select id, name from T where id >= :lo and id <= :hi",
    "select name, id from T where id >= :lo and id <= :hi order by id desc",
    "select count(*) as c, min(name) as m from T where id between :lo and :hi",
};

TEST_F(SelectEpochMultiUserTest, ReadingThePagesAgainMovesNoEpoch) {
  for (int32_t cache : {4, 1000}) {
    SCOPED_TRACE(cache);
    Pages().SetMaxCleanPages(cache);
    for (const std::string& sql : kStatements) {
      SCOPED_TRACE(sql);
      TSDBSQLProcessor processor(&query_);
      processor.SetSQLText(sql);
      const std::string first = Run(processor, 1, kRows);
      ASSERT_EQ(first.rfind("error", 0), std::string::npos) << first;
      // The first runs read the pages once; from here on they are read again only.
      const uint64_t epoch = Pages().ContentEpoch();
      const uint64_t moves = TSDBPageManager::ContentEpochMovesInProcess();
      for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Run(processor, 1, kRows), first);
        EXPECT_EQ(FreshRun(sql, 1, kRows), first);
      }
      EXPECT_EQ(Pages().ContentEpoch(), epoch);
      EXPECT_EQ(TSDBPageManager::ContentEpochMovesInProcess(), moves);
    }
  }
}

TEST_F(SelectEpochMultiUserTest, AnotherProcessCommitBetweenTwoRunsIsSeenByTheNext) {
  struct Change {
    const char* what;
    std::vector<std::string> commands;  // the child's, each answering "ok" or "0"
    int lo, hi;                         // the range the kept statement reads
    std::string shows;                  // what the run after it shows
  };
  const std::vector<Change> changes = {
      {"a name changed inside the range",
       {"db-find c 0 700", "db-edit c", "db-set c 1 changed700", "db-post c"},
       650, 750, "changed700"},
      {"a row added inside the range (a key between two kept)",
       {"db-find c 0 701", "db-delete c", "db-insert c 701 again701"},
       650, 750, "again701"},
      {"a row deleted at the range's start", {"db-find c 0 650", "db-delete c"}, 650, 750, ""},
      {"many rows added, splitting leaves",
       {"db-start", "db-insert c 5001 far", "db-insert c 5002 far", "db-commit"},
       1, 6000, "5002"},
  };
  for (int32_t cache : {4, 1000}) {
    Pages().SetMaxCleanPages(cache);
    for (const std::string& sql : kStatements) {
      TSDBSQLProcessor processor(&query_);
      processor.SetSQLText(sql);
      for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.what) + " / " + sql + " / cache " +
                     std::to_string(cache));
        const std::string before = Run(processor, change.lo, change.hi);
        ASSERT_EQ(before, FreshRun(sql, change.lo, change.hi));
        // Read once more, then other reads let the pages go where the cache is small.
        ASSERT_EQ(Run(processor, change.lo, change.hi), before);
        (void)FreshRun(kStatements[0], 1, kRows);
        const uint64_t epoch = Pages().ContentEpoch();
        for (const std::string& command : change.commands) {
          const std::string answer = Ask(command);
          ASSERT_TRUE(answer == "ok" || answer == "0" || answer.rfind("rec ", 0) == 0)
              << command << ": " << answer;
        }
        const std::string after = Run(processor, change.lo, change.hi);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, FreshRun(sql, change.lo, change.hi));
        if (!change.shows.empty() && sql.find("count") == std::string::npos)
          EXPECT_NE(after.find(change.shows), std::string::npos) << after;
        EXPECT_NE(Pages().ContentEpoch(), epoch);
      }
      // The child's changes undone for the next statement: the rows as SetUp left them.
      for (const std::string& command :
           {"db-find c 0 700", "db-edit c", "db-set c 1 n700", "db-post c", "db-find c 0 701",
            "db-edit c", "db-set c 1 n701", "db-post c", "db-insert c 650 n650",
            "db-find c 0 5001", "db-delete c", "db-find c 0 5002", "db-delete c"}) {
        const std::string answer = Ask(command);
        ASSERT_TRUE(answer == "ok" || answer == "0" || answer.rfind("rec ", 0) == 0)
            << command << ": " << answer;
      }
    }
  }
}

}  // namespace
}  // namespace sdb::sql_test
