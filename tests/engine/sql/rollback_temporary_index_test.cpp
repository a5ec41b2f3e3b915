// Labels: diskdb sqlselect sqljoin
// A ROLLBACK takes a table back to its committed rows, and the temporary indexes the engine
// built over it for a UNION, an INTERSECT, a join, a DISTINCT or a table's index for fields
// (CreateIndexForFields) are taken back with it, on a file opened single-user, exclusively or
// shared alike; so is the record bitmap that keeps a filtered table's count.  Each case reads
// every statement once before its transactions, so that those indexes exist, keeps table
// components with an index for fields and with a filter open throughout, then runs
// transactions that delete, update and insert and end in ROLLBACK or COMMIT.  After each,
// every answer (rows or error) must be what the same statements give on a new file holding
// only the rows committed so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

struct FileMode {
  const char* name;
  bool multi_user;
  bool exclusive;
};

void PrintTo(const FileMode& mode, std::ostream* os) { *os << mode.name; }

const FileMode kFileModes[] = {
    {"SingleUser", false, false}, {"Exclusive", true, true}, {"Shared", true, false}};

const std::vector<std::string> kTables = {
    "create table t2 (A integer)",
    "create table m (ID integer, G varchar(8))",
    "create table n (ID integer, V integer)",
    "create table u (ID integer, N integer)",
    "create unique index KEY1 on u (ID)",
};
const std::vector<std::string> kRows = {
    "insert into t2 values (1)",     "insert into t2 values (2)",
    "insert into t2 values (3)",     "insert into m values (1, 'a')",
    "insert into m values (2, 'b')", "insert into m values (3, 'a')",
    "insert into n values (1, 10)",  "insert into n values (3, 30)",
    "insert into n values (3, 31)",  "insert into u values (1, 5)",
    "insert into u values (2, 5)",
};

// What is compared; each also runs before the transactions, building its indexes.  The
// first is refused (a key u holds), with nothing read before it since the transaction ended.
const std::vector<std::string> kReads = {
    "insert into u values (1, 6)",
    "select distinct N from u",
    "select A from t2 where A = 1",
    "select A from t2 where A = 5",
    "select A from t2",
    "select distinct A from t2",
    "select A from t2 union select A from t2",
    "select A from t2 intersect select A from t2",
    "select count(*) as C from t2",
    "select distinct G from m",
    "select m.ID, m.G, n.V from m inner join n on m.ID = n.ID",
    "select m.ID, m.G, n.V from m left join n on m.ID = n.ID",
    "select m.G, count(*) as C from m inner join n on m.ID = n.ID group by m.G",
    "select ID from m union select ID from n",
    "select ID from m intersect select ID from n",
};

// A transaction that deletes, updates and inserts on every table, and smaller ones.
const std::vector<std::string> kDeleteUpdateInsert = {
    "delete from t2 where A = 1",        "update t2 set A = 5 where A = 2",
    "insert into t2 values (7)",         "delete from n where ID = 1",
    "update m set G = 'z' where ID = 3", "insert into m values (9, 'q')",
    "insert into n values (9, 90)",      "insert into u values (3, 7)",
    "delete from u where ID = 2",
};
const std::vector<std::string> kDeletes = {"delete from t2 where A = 1",
                                           "delete from m where G = 'a'"};
const std::vector<std::string> kInserts = {
    "insert into t2 values (1)", "insert into m values (4, 'a')", "insert into n values (2, 20)"};
const std::vector<std::string> kUpdates = {"update t2 set A = A + 10 where A > 1",
                                           "update n set ID = 2 where V = 30"};

struct Transaction {
  std::vector<std::string> changes;
  bool commit = false;
  bool read_inside = false;  // every read runs again before the transaction ends
  // Before the changes, the filtered component of t2 deletes the first row it shows (only in
  // transactions rolled back).
  bool delete_shown = false;
  bool read_after = true;  // the answers are compared after the transaction
};

struct Case {
  const char* name;
  std::vector<Transaction> transactions;
};

const std::vector<Case> kCases = {
    {"rollback", {{kDeleteUpdateInsert}}},
    {"rollback of reads inside", {{kDeleteUpdateInsert, false, true}}},
    {"second rollback", {{kDeleteUpdateInsert}, {kDeleteUpdateInsert, false, true}}},
    {"commit after rollback", {{kDeleteUpdateInsert}, {kDeleteUpdateInsert, true}}},
    {"same delete after its rollback", {{kDeletes}, {kDeletes, true}, {kInserts}}},
    {"dml after rolled back inserts", {{kInserts}, {kUpdates, true}, {kDeletes, true}}},
    {"rollback after commit", {{kInserts, true}, {kDeleteUpdateInsert, false, true}}},
    {"rollback of a component's delete",
     {{kDeletes, false, true, true}, {kInserts, true}, {{}, false, false, true}}},
    {"one change committed after a component's rolled back delete",
     {{{}, false, false, true, false}, {{"insert into t2 values (8)"}, true}}},
    {"rollback of updates", {{kUpdates}, {kUpdates, false, true}, {kInserts, true}}}};

class RollbackTemporaryIndexTest : public SqlFixture,
                                   public ::testing::WithParamInterface<FileMode> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    InstallLocalEngines();
  }

  // A database component over a new file at `file` in the test's mode, made the statements'.
  TSDBDatabase& NewDatabase(const std::string& file) {
    const std::string path = folder_ / file;
    testing::CreateDiskDatabase(path, 4);
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName(file);
    db.SetDatabaseFileName(path);
    db.MultiUser = GetParam().multi_user;
    db.Exclusive = GetParam().exclusive;
    Use(db);
    return db;
  }
  void Use(TSDBDatabase& db) {
    processor_.reset();
    query_.database_name = db.DatabaseName();
    query_.in_memory = false;
    query_.database = &db;
  }

  // Open components of the statements' database: t2 and m showing one row per A and per G
  // through an index for those fields, and t2 filtered (its count is kept in a bitmap).
  struct Components {
    TSDBTable* t2_by_a;
    TSDBTable* m_by_g;
    TSDBTable* t2_filtered;
    void Close() {
      for (TSDBTable* table : {t2_by_a, m_by_g, t2_filtered}) table->Close();
    }
  };
  Components OpenComponents() {
    auto table = [&](const char* name) -> TSDBTable& {
      TSDBTable& table = window_.Create<TSDBTable>();
      table.SetDatabaseName(query_.database_name);
      table.SetTableName(name);
      return table;
    };
    Components open{&table("t2"), &table("m"), &table("t2")};
    open.t2_by_a->Open();
    open.t2_by_a->CreateIndexForFields({"A"}, {"ASC"}, {"CASE"});
    open.m_by_g->Open();
    open.m_by_g->CreateIndexForFields({"G"}, {"ASC"}, {"CASE"});
    open.t2_filtered->SetFilter("A > 0");
    open.t2_filtered->SetFiltered(true);
    open.t2_filtered->Open();
    return open;
  }
  // The outcome of `read`: its rows (sorted) or any error it raises.
  std::string Answer(const std::function<Rows()>& read) {
    std::string text;
    try {
      text = Outcome(read);
    } catch (const std::exception& e) {
      text = std::string("error ") + e.what();
    }
    processor_.reset();
    return text;
  }
  std::string Shown(TSDBTable& table) {
    return Answer([&] {
      Rows rows;
      rows.columns.push_back(std::to_string(table.RecordCount()));
      for (table.First(); !table.Eof(); table.Next()) {
        std::vector<std::string> values;
        for (int32_t i = 0; i < table.FieldCount(); ++i)
          values.push_back(table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString());
        rows.rows.push_back(Joined(values, "|"));
      }
      return rows;
    });
  }

  // Every read's outcome (rows sorted), then what the components show.
  std::vector<std::string> Answers(const Components& open) {
    std::vector<std::string> answers;
    for (const std::string& read : kReads)
      answers.push_back(read + "\n" + Answer([&] {
                          Rows rows = Run(read);
                          std::sort(rows.rows.begin(), rows.rows.end());
                          return rows;
                        }));
    answers.push_back("t2 by A\n" + Shown(*open.t2_by_a));
    answers.push_back("m by G\n" + Shown(*open.m_by_g));
    answers.push_back("t2 where A > 0\n" + Shown(*open.t2_filtered));
    return answers;
  }

  // The tables, then `rows` in one transaction (one commit: each is written to the disk).
  void Fill(const std::vector<std::string>& rows) {
    RunAll(kTables);
    RunAll({"start transaction"});
    RunAll(rows);
    RunAll({"commit"});
  }

  void RunAll(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(Answer([&] { return Run(sql); }), "\n");
    }
  }

  platform::ScratchFolder folder_;
};

TEST_P(RollbackTemporaryIndexTest, AnswersAfterEachTransactionAreThoseOfTheCommittedRows) {
  // The answers on a new file, by the statements that made its rows.
  std::map<std::vector<std::string>, std::vector<std::string>> references;
  int files = 0;
  auto reference = [&](const std::vector<std::string>& committed) {
    auto [at, made] = references.try_emplace(committed);
    if (!made) return at->second;
    TSDBDatabase& fresh = NewDatabase("fresh" + std::to_string(++files) + ".sdb");
    Fill(committed);
    Components open = OpenComponents();
    at->second = Answers(open);
    open.Close();
    fresh.Close();
    return at->second;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TSDBDatabase& work = NewDatabase("work" + std::to_string(++files) + ".sdb");
    Fill(kRows);
    Components open = OpenComponents();
    (void)Answers(open);
    std::vector<std::string> committed = kRows;
    int step = 0;
    for (const Transaction& transaction : c.transactions) {
      SCOPED_TRACE("transaction " + std::to_string(++step));
      RunAll({"start transaction"});
      if (transaction.delete_shown) {
        open.t2_filtered->First();
        open.t2_filtered->Delete();
      }
      RunAll(transaction.changes);
      if (transaction.read_inside) (void)Answers(open);
      RunAll({transaction.commit ? "commit" : "rollback"});
      if (transaction.commit)
        committed.insert(committed.end(), transaction.changes.begin(), transaction.changes.end());
      if (!transaction.read_after) continue;
      const std::vector<std::string> answers = Answers(open);
      const std::vector<std::string> expected = reference(committed);
      EXPECT_EQ(answers, expected);
      Use(work);
    }
    open.Close();
    work.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RollbackTemporaryIndexTest, ::testing::ValuesIn(kFileModes),
                         [](const ::testing::TestParamInfo<FileMode>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sdb::sql_test
