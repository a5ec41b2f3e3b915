// Labels: sqldml query multiuser locks
// Prepared INSERT, UPDATE and DELETE queries run inside a transaction keep the table they change
// open from one run to the next until the transaction ends.  Against a second process (the
// command child, lock_test_child.cpp) and a second session of this process that must change
// nothing: what they are refused or allowed mid-transaction is what they meet when every
// statement opens and closes its own table (an unprepared query); after a commit they read the
// committed rows and may open the table exclusively, after a rollback the rows as before; the
// session's own definition statements inside the transaction get the errors they get without
// kept tables; random mixes of the three statements over many transactions match a reference.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_statement_write.h"

namespace sdb::sql_test {
namespace {

class StatementTableTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    SetWriteLockTries({3, 40});
    ASSERT_EQ(Ask("db-open c T"), "ok");
  }
  void TearDown() override {
    for (TSDBQuery* q : {&insert_, &update_, &delete_}) q->UnPrepare();
    SetWriteLockTries({});
    SharedTableFixture::TearDown();
  }

  TSDBDatabase& Database() { return *query_.database; }

  // The three statements, prepared (their tables kept through a transaction) or not (each run
  // opens and closes its own table).
  void UseStatements(bool prepared) {
    const struct {
      TSDBQuery* query;
      const char* sql;
    } statements[] = {
        {&insert_, "insert into T (id, name) values (:i, :n)"},
        {&update_, "update T set name = :n where id = :i"},
        {&delete_, "delete from T where id = :i"},
    };
    for (const auto& s : statements) {
      s.query->UnPrepare();
      s.query->SetDatabaseName("club");
      s.query->SetSQL(s.sql);
      if (prepared) s.query->Prepare();
    }
  }
  int64_t Do(TSDBQuery& query, int32_t id, const std::string& name = {}) {
    query.ParamByName("i").SetAsInteger(id);
    if (&query != &delete_) query.ParamByName("n").SetAsString(name);
    query.ExecSQL();
    return query.RowsAffected();
  }
  // T's rows as this session reads them: "id|name" in key order.
  // The reading processor goes at once: its result would hold T open.
  std::string Rows() {
    const std::string rows = Text("select id, name from T order by id");
    processor_.reset();
    return rows;
  }
  void Exec(const std::string& sql) {
    Processor(sql);
    try {
      processor_->ExecuteAndOpen();
    } catch (...) {
      processor_.reset();
      throw;
    }
    processor_.reset();
  }
  static std::string Expected(const std::map<int32_t, std::string>& rows) {
    std::vector<std::string> text;
    for (const auto& [id, name] : rows) text.push_back(std::to_string(id) + "|" + name);
    return Joined(text);
  }

  // Whether the other process can open T exclusively, its own cursor closed meanwhile.
  bool ChildOpensAlone() {
    EXPECT_EQ(Ask("db-close c"), "ok");
    const bool alone = ChildOpensExclusively();
    EXPECT_EQ(Ask("db-open c T"), "ok");
    return alone;
  }
  // What the other process meets on T now, each probe undone again.
  std::string Probes() {
    std::string seen = "exclusive " + std::string(ChildOpensAlone() ? "yes" : "no");
    for (const char* type : {"1", "4"}) {
      const std::string locked = Ask(std::string("db-lock c ") + type + " 1");
      seen += std::string(" lock") + type + " " + locked;
      if (locked == "true") {
        EXPECT_EQ(Ask(std::string("db-unlock c ") + type), "true");
      }
    }
    return seen + " count " + Ask("db-count c");
  }

  TSDBQuery insert_{&window_};
  TSDBQuery update_{&window_};
  TSDBQuery delete_{&window_};
};

TEST_F(StatementTableTest, OthersMeetWhatTheyMeetWithoutKeptTablesAndTheEndReleasesThem) {
  std::map<std::string, std::string> seen;  // by "prepared/step"
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "unprepared");
    UseStatements(prepared);
    for (const bool commit : {false, true}) {
      const std::string before = Rows();
      Database().StartTransaction();
      EXPECT_EQ(Do(insert_, 5, "five"), 1);
      EXPECT_EQ(Do(update_, 1, "uno"), 1);
      EXPECT_EQ(Do(insert_, 6, "six"), 1);
      EXPECT_EQ(Do(delete_, 2), 1);
      EXPECT_EQ(Do(update_, 5, "fuenf"), 1);
      EXPECT_EQ(Rows(), "1|uno 5|fuenf 6|six");
      seen[std::string(prepared ? "p" : "u") + (commit ? "c" : "r")] = Probes();
      if (commit) {
        Database().Commit(true);
        EXPECT_EQ(Ask("db-rows c"), "1|uno;5|fuenf;6|six");
      } else {
        Database().Rollback();
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(Ask("db-count c"), "2");
      }
      // Nothing of the transaction is held any more, though the queries stay prepared.
      EXPECT_EQ(Probes(),
                "exclusive yes lock1 true lock4 true count " + std::string(commit ? "3" : "2"));
      if (commit) {
        // Back to the two rows for the next round.
        Database().StartTransaction();
        EXPECT_EQ(Do(delete_, 5) + Do(delete_, 6), 2);
        EXPECT_EQ(Do(update_, 1, "one") + Do(insert_, 2, "two"), 2);
        Database().Commit(false);
      }
      EXPECT_EQ(Rows(), "1|one 2|two");
    }
  }
  EXPECT_EQ(seen["ur"], "exclusive no lock1 true lock4 false count 2") << seen["ur"];
  EXPECT_EQ(seen["pr"], seen["ur"]);
  EXPECT_EQ(seen["pc"], seen["uc"]);
  EXPECT_NE(seen["pc"].find("count"), std::string::npos);
}

// The session's own definition statements and exclusive opens inside a transaction: the same
// outcome with tables kept as without, and the transaction goes on with the kept tables reopened.
TEST_F(StatementTableTest, DefinitionsInsideTheTransactionGiveTheirErrorsAsWithoutKeptTables) {
  UseStatements(true);
  const auto exclusive_open = [&] {
    TSDBTable table(&window_);
    table.SetDatabaseName("club");
    table.SetTableName("T");
    table.SetExclusive(true);
    table.Open();
    table.Close();
  };
  const struct {
    const char* what;
    std::function<void()> run;
  } definitions[] = {
      {"truncate", [&] { Exec("truncate T"); }},
      {"drop", [&] { Exec("drop table T"); }},
      {"add a column", [&] { Exec("alter table T add x integer"); }},
      {"drop a column", [&] { Exec("alter table T drop name"); }},
      {"add an index", [&] { Exec("create index byname on T (name)"); }},
      {"open exclusively", exclusive_open},
  };
  for (const auto& definition : definitions) {
    SCOPED_TRACE(definition.what);
    Database().StartTransaction();
    // The outcome: the error's text, empty when it went through.
    const std::string alone = MessageOf(definition.run);
    Database().Rollback();

    Database().StartTransaction();
    EXPECT_EQ(Do(insert_, 7, "seven"), 1);
    EXPECT_EQ(Do(update_, 7, "sieben"), 1);
    EXPECT_EQ(Do(delete_, 1), 1);
    EXPECT_EQ(MessageOf(definition.run), alone);
    EXPECT_EQ(Do(update_, 7, "sept"), 1);
    EXPECT_EQ(Do(insert_, 8, "eight"), 1);
    EXPECT_EQ(Rows(), "2|two 7|sept 8|eight");
    Database().Rollback();
    EXPECT_EQ(Rows(), "1|one 2|two");
    EXPECT_TRUE(ChildOpensAlone());
  }
  // Outside a transaction a definition statement runs after the prepared queries ran.
  EXPECT_EQ(Do(insert_, 9, "nine"), 1);
  ASSERT_EQ(Ask("db-close c"), "ok");
  Exec("create index byname on T (name)");
  EXPECT_EQ(Do(update_, 9, "neun"), 1);
  EXPECT_EQ(Rows(), "1|one 2|two 9|neun");
}

// Outside a transaction a prepared insert into a disk table keeps nothing between its runs:
// the other process inserts between them, opens the table exclusively, and the rows of both
// are there; a taken key fails and the next run goes on.
TEST_F(StatementTableTest, OutsideATransactionEachRunLeavesTheDiskTableToOthers) {
  UseStatements(true);
  std::map<int32_t, std::string> rows = {{1, "one"}, {2, "two"}};
  for (int32_t id = 3; id < 9; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Do(insert_, id, "n" + std::to_string(id)), 1);
    rows[id] = "n" + std::to_string(id);
    EXPECT_TRUE(ChildOpensAlone());
    ASSERT_EQ(Ask("db-insert c " + std::to_string(100 + id) + " kid"), "0");
    rows[100 + id] = "kid";
    if (id % 3 == 0) {
      EXPECT_NE(MessageOf([&] { Do(insert_, 100 + id, "dup"); }), "");
    }
    EXPECT_EQ(Ask("db-count c"), std::to_string(rows.size()));
  }
  EXPECT_EQ(Rows(), Expected(rows));
}

// Random inserts, updates (of present and absent rows), deletes and refused duplicate keys in
// transactions committed or rolled back at random, with the other process inserting and
// deleting rows of its own between them: each state against a reference.
TEST_F(StatementTableTest, RandomMixesInTransactionsMatchAReference) {
  UseStatements(true);
  std::map<int32_t, std::string> committed = {{1, "one"}, {2, "two"}};
  std::mt19937 random(4821);
  const std::vector<std::string> names = {"a", "bb", "ccc", "d d", "zz"};
  int32_t child_id = 1000;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    if (random() % 3 == 0) {
      // The other process changes T between two transactions.
      ASSERT_EQ(Ask("db-insert c " + std::to_string(child_id) + " kid"), "0");
      committed[child_id++] = "kid";
      if (random() % 2 == 0) {
        const int32_t id = child_id - 1;
        ASSERT_EQ(Ask("db-find c 0 " + std::to_string(id)).rfind("rec ", 0), 0u);
        ASSERT_EQ(Ask("db-delete c"), "0");
        committed.erase(id);
      }
    }
    std::map<int32_t, std::string> rows = committed;
    Database().StartTransaction();
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int step = 0; step < steps; ++step) {
      const int32_t id = 1 + static_cast<int32_t>(random() % 12);
      const std::string& name = names[random() % names.size()];
      switch (random() % 3) {
        case 0:
          if (rows.count(id) != 0) {
            EXPECT_NE(MessageOf([&] { Do(insert_, id, name); }), "");
          } else {
            EXPECT_EQ(Do(insert_, id, name), 1);
            rows[id] = name;
          }
          break;
        case 1:
          EXPECT_EQ(Do(update_, id, name), rows.count(id) != 0 ? 1 : 0);
          if (rows.count(id) != 0) rows[id] = name;
          break;
        default:
          EXPECT_EQ(Do(delete_, id), rows.count(id) != 0 ? 1 : 0);
          rows.erase(id);
      }
    }
    EXPECT_EQ(Rows(), Expected(rows));
    if (random() % 3 == 0) {
      Database().Rollback();
    } else {
      Database().Commit(false);
      committed = rows;
    }
    EXPECT_EQ(Rows(), Expected(committed));
    EXPECT_EQ(Ask("db-count c"), std::to_string(committed.size()));
  }
  EXPECT_TRUE(ChildOpensAlone());
}

}  // namespace
}  // namespace sdb::sql_test
