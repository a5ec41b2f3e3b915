// Labels: sqldml multiuser
// A conditional UPDATE or DELETE holds between processes.  A statement that selected a row and
// then waited for another process's lock tests the row again as committed.  Several processes
// taking values of one table by compare-and-set ("update Q set N = :new where ID = :id and
// N = :old", now and then a conditional DELETE instead) for a few seconds, in transactions and
// without, take every value once, and the table ends as the changes they counted say.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/sql_processor.h"
#include "engine/access/table.h"
#include "engine/sql/sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

// One process of the test: the child program, its standard input and output on pipes.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    args.insert(args.begin(), SDB_CONDITIONAL_CHANGE_CHILD);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execv(argv[0], argv.data());
      _exit(4);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Process() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void Send(const std::string& line) { (void)!write(to_, (line + "\n").data(), line.size() + 1); }
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  std::string Ask(const std::string& line) {
    Send(line);
    return ReadLine();
  }
  // Every line until the child ends its output.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> lines(1);
    char c;
    while (read(from_, &c, 1) == 1) {
      if (c == '\n')
        lines.emplace_back();
      else
        lines.back() += c;
    }
    lines.pop_back();
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

class ConditionalChangeTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    testing::CreateDiskDatabase(path_, 8);
    UseDiskDatabase(path_);
    TSDBTable q(&window_);
    q.SetDatabaseName("club");
    q.SetTableName("Q");
    q.FieldDefs().Add("ID", TFieldType::ftInteger);
    q.FieldDefs().Add("N", TFieldType::ftInteger);
    q.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    q.CreateTable();
    q.Open();
    for (int id = 1; id <= 12; ++id) q.AppendRecord({id, 0});
    q.Close();
    query_.database->Close();
  }

  void Exec(const std::string& sql) { Processor(sql).ExecuteAndOpen(); }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

TEST_F(ConditionalChangeTest, AStatementWaitingForAnotherTransactionTestsTheRowAgain) {
  // A holds a change of row 1 in its transaction; B's statement selects row 1 as committed,
  // then waits for A's lock; A commits.  B changes the row only when it still satisfies B's
  // condition, with the values A committed.
  struct Case {
    const char* statement;
    bool in_transaction;
    const char* rows;   // B's answer
    const char* after;  // row 1's N afterwards ("" gone)
  };
  const Case cases[] = {
      {"update Q set N = 1 where ID = 1 and N = 0", false, "rows 0", "1"},
      {"update Q set N = 1 where ID = 1 and N = 0", true, "rows 0", "1"},
      {"delete from Q where ID = 1 and N = 0", false, "rows 0", "1"},
      {"delete from Q where ID = 1 and N = 0", true, "rows 0", "1"},
      {"update Q set N = N + 10 where ID = 1 and N < 5", false, "rows 1", "11"},
      {"update Q set N = N + 10 where ID = 1 and N < 5", true, "rows 1", "11"},
      {"delete from Q where ID = 1 and N < 5", false, "rows 1", ""},
      {"delete from Q where ID = 1 and N < 5", true, "rows 1", ""},
  };
  query_.database->Open();
  Process a({path_, "1", "commands"});
  Process b({path_, "1", "commands"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + (c.in_transaction ? " in a transaction" : ""));
    Exec("delete from Q where ID = 1");
    Exec("insert into Q (ID, N) values (1, 0)");
    ASSERT_EQ(a.Ask("begin"), "ok");
    ASSERT_EQ(a.Ask("exec update Q set N = 1 where ID = 1 and N = 0"), "rows 1");
    if (c.in_transaction) ASSERT_EQ(b.Ask("begin"), "ok");
    b.Send(std::string("exec ") + c.statement);
    // B selects at once and then waits for A's lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(a.Ask("commit"), "ok");
    EXPECT_EQ(b.ReadLine(), c.rows);
    if (c.in_transaction) EXPECT_EQ(b.Ask("commit"), "ok");
    EXPECT_EQ(Text("select N from Q where ID = 1"), c.after);
  }
}

TEST_F(ConditionalChangeTest, EveryValueIsTakenOnceAndTheTableAgrees) {
  // Processes 0 and 2 change inside transactions, 1 and 3 through the statements' own write
  // lock.
  std::vector<std::unique_ptr<Process>> processes;
  for (int i = 0; i < 4; ++i)
    processes.push_back(std::make_unique<Process>(
        std::vector<std::string>{path_, "0.01", "3", std::to_string(11 + i),
                                 std::to_string(i % 2 == 0 ? 1 : 0)}));
  std::set<std::pair<int, int>> taken;        // (id, old) of every change that held
  std::map<int, int> updates;                 // per id
  std::set<int> deleted;
  int64_t counted_changes = 0;
  int64_t counted_rows = 0;
  for (auto& process : processes) {
    int64_t own = 0;
    bool done = false;
    for (const std::string& line : process->ReadAll()) {
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      if (kind == "done") {
        int64_t changes = 0;
        int64_t rows = 0;
        in >> changes >> rows;
        EXPECT_EQ(changes, own);
        EXPECT_EQ(rows, changes) << "a change counted rows it did not take";
        counted_changes += changes;
        counted_rows += rows;
        done = true;
        continue;
      }
      int id = 0;
      int old = 0;
      in >> id >> old;
      ASSERT_TRUE(kind == "U" || kind == "D") << line;
      ++own;
      EXPECT_TRUE(taken.insert({id, old}).second) << "value " << old << " of row " << id
                                                  << " taken twice";
      if (kind == "U") ++updates[id];
      if (kind == "D") EXPECT_TRUE(deleted.insert(id).second) << "row " << id << " deleted twice";
    }
    EXPECT_TRUE(done) << "a process ended without its count";
  }
  processes.clear();
  EXPECT_GT(counted_changes, 20) << "the processes hardly ran";
  EXPECT_EQ(counted_rows, counted_changes);
  query_.database->Open();
  // A surviving row holds as many increments as were taken of it, and every value below; a
  // deleted row went at the value its increments had reached.
  for (int id = 1; id <= 12; ++id) {
    SCOPED_TRACE("row " + std::to_string(id));
    const std::string stored =
        Text("select N from Q where ID = :id", [&](TSDBSQLParams& p) { IntParam(p, "id", id); });
    for (int value = 0; value < updates[id]; ++value)
      EXPECT_TRUE(taken.count({id, value})) << "increment from " << value << " missing";
    if (deleted.count(id)) {
      EXPECT_EQ(stored, "");
      EXPECT_TRUE(taken.count({id, updates[id]}));
    } else {
      EXPECT_EQ(stored, std::to_string(updates[id]));
    }
  }
}

}  // namespace
}  // namespace sdb::sql_test
