// Labels: sqldml query multiuser dbfile
// Prepared UPDATEs in durable transactions on two shared disk tables, with a second process
// (the command child, lock_test_child.cpp) incrementing the same counters between the
// transactions and probing them during one.  Pages this process found current stay trusted
// while its transaction-write locks keep other writers out, and across its own commits while
// nothing else was written; so an increment read from a page another process changed
// meanwhile would be lost here.  Every total must come out exactly, the other process must
// read only committed values during a transaction and be refused the write lock on a table the
// transaction changed, as it always was.  A writer killed in the middle of its transactions
// leaves totals whole, and this process's next transactions count on from what it committed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb::sql_test {
namespace {

constexpr int kRows = 40;  // counters 1..kRows; row 0 holds their total

class TransactionPagesTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"A", "B"}) {
      TSDBTable t(&window_);
      t.SetDatabaseName("club");
      t.SetTableName(name);
      t.FieldDefs().Add("ID", TFieldType::ftInteger);
      t.FieldDefs().Add("VAL", TFieldType::ftInteger);
      t.FieldDefs().Add("PAD", TFieldType::ftString, 200);  // rows over several pages
      t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
      t.CreateTable();
      t.Open();
      for (int id = 0; id <= kRows; ++id) t.AppendRecord({id, 0, std::string(150, 'p')});
      t.Close();
      const std::string cursor(1, static_cast<char>(name[0] - 'A' + 'a'));
      ASSERT_EQ(Ask("db-open " + cursor + " " + name), "ok");
      ASSERT_EQ(Ask("db-durable 0"), "ok");
      auto q = std::make_unique<TSDBQuery>(&window_);
      q->SetDatabaseName("club");
      q->SetSQL(std::string("update ") + name + " set val = val + 1 where id = :i");
      q->Prepare();
      add_[name] = std::move(q);
    }
  }
  void TearDown() override {
    for (auto& [name, q] : add_) q->UnPrepare();
    SharedTableFixture::TearDown();
  }

  TSDBDatabase& Database() { return *query_.database; }
  void Add(const std::string& table, int id) {
    TSDBQuery& q = *add_.at(table);
    q.ParamByName("i").SetAsInteger(id);
    q.ExecSQL();
    ASSERT_EQ(q.RowsAffected(), 1);
  }
  // "total sum" of `table` as this process reads it: row 0, and rows 1..kRows added up.
  std::string Totals(const std::string& table) {
    const std::string total = Text("select val from " + table + " where id = 0");
    processor_.reset();
    const std::string sum = Text("select sum(val) from " + table + " where id > 0");
    processor_.reset();
    return total + " " + sum;
  }
  // The total as the other process reads it.
  std::string ChildTotal(const std::string& cursor) {
    const std::string row = Ask("db-find " + cursor + " 0 0");
    std::istringstream fields(row.substr(row.find(' ') + 1));
    std::string id, val;
    std::getline(fields, id, '|');
    std::getline(fields, val, '|');
    return val;
  }

  std::map<std::string, std::unique_ptr<TSDBQuery>> add_;
};

TEST_F(TransactionPagesTest, IncrementsOfBothProcessesAllCountInRandomRounds) {
  std::mt19937 random(6113);
  std::map<std::string, int> committed = {{"A", 0}, {"B", 0}};
  const std::vector<std::string> tables = {"A", "B"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // This process: a transaction over A, B or both, committed (durably) or rolled back.
    const int which = 1 + static_cast<int>(random() % 3);  // 1 A, 2 B, 3 both
    const bool commit = random() % 5 != 0;
    std::map<std::string, int> added;
    Database().StartTransaction();
    for (int t = 0; t < 2; ++t) {
      if ((which & (1 << t)) == 0) continue;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < count; ++i) {
        Add(tables[t], 1 + static_cast<int>(random() % kRows));
        Add(tables[t], 0);
      }
      added[tables[t]] = count;
    }
    // During it the other process reads the committed totals, may take a read lock on either
    // table, and is refused the write lock on a table the transaction changed.
    for (int t = 0; t < 2; ++t) {
      const std::string cursor(1, static_cast<char>('a' + t));
      EXPECT_EQ(ChildTotal(cursor), std::to_string(committed[tables[t]]));
      EXPECT_EQ(Ask("db-lock " + cursor + " 1 1"), "true");
      EXPECT_EQ(Ask("db-unlock " + cursor + " 1"), "true");
      const bool changed = added.count(tables[t]) != 0;
      const std::string write = Ask("db-lock " + cursor + " 4 1");
      EXPECT_EQ(write, changed ? "false" : "true") << tables[t];
      if (write == "true") {
        EXPECT_EQ(Ask("db-unlock " + cursor + " 4"), "true");
      }
    }
    if (commit) {
      Database().Commit(true);
      for (const auto& [table, count] : added) committed[table] += count;
    } else {
      Database().Rollback();
    }
    // Between transactions the other process adds to either table or both, in transactions
    // of its own.
    const int theirs = static_cast<int>(random() % 4);  // 0 none, 1 A, 2 B, 3 both
    for (int t = 0; t < 2; ++t) {
      if ((theirs & (1 << t)) == 0) continue;
      const int count = 1 + static_cast<int>(random() % 3);
      const std::string cursor(1, static_cast<char>('a' + t));
      const std::string answer = Ask("db-counters " + cursor + " " + std::to_string(count) + " " +
                                     std::to_string(kRows) + " 1 " + std::to_string(round * 2 + t));
      ASSERT_EQ(answer.rfind("done " + std::to_string(count) + " ", 0), 0u) << answer;
      committed[tables[t]] += count;
    }
    for (const std::string& table : tables) {
      const std::string want = std::to_string(committed[table]);
      EXPECT_EQ(Totals(table), want + " " + want) << table;
    }
  }
}

TEST_F(TransactionPagesTest, AWriterKilledAmidItsTransactionsLeavesTotalsWhole) {
  std::mt19937 random(912);
  // This process's own commits in a row first, so that its checks carry over between them.
  for (int i = 0; i < 3; ++i) {
    Database().StartTransaction();
    Add("A", 1 + i);
    Add("A", 0);
    Database().Commit(true);
  }
  EXPECT_EQ(Totals("A"), "3 3");
  // The other process adds in transactions of its own until it is killed, wherever it is.
  child_->Send("db-counters a 1000000 " + std::to_string(kRows) + " 1 77");
  // Killed only once it has committed twice (a slow machine may take a while to get there), then
  // at a random moment of the transactions that follow.
  for (int wait = 0; wait < 3000; ++wait) {
    try {
      const std::string total = Text("select val from A where id = 0");
      processor_.reset();
      if (std::stoi(total) > 4) break;
    } catch (const ESDBException&) {
      processor_.reset();  // refused while the other process commits: ask again
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(random() % 90));
  child_->Kill();
  const auto one = [&] {
    Database().StartTransaction();
    Add("A", 1 + static_cast<int>(random() % kRows));
    Add("A", 0);
    Database().Commit(true);
  };
  try {
    one();
  } catch (const ESDBException& e) {
    // Killed inside a commit: the file says so, and repair is the way on, as before.
    Database().Rollback();
    EXPECT_EQ(e.Code(), Err::kDatabaseNeedsRepair) << e.Message();
    return;
  }
  const std::string after_kill = Totals("A");
  const std::string total = after_kill.substr(0, after_kill.find(' '));
  EXPECT_EQ(after_kill, total + " " + total);
  EXPECT_GT(std::stoi(total), 4) << "the other process committed nothing before the kill";
  for (int i = 0; i < 10; ++i) one();
  const std::string want = std::to_string(std::stoi(total) + 10);
  EXPECT_EQ(Totals("A"), want + " " + want);
}

}  // namespace
}  // namespace sdb::sql_test
