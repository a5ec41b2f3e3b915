// Labels: periodclose multiuser
// The period close on a creator-made file: the carried quantities, prices and tax of the
// opening-stock document, what it leaves alone, a failure at any statement undoing everything,
// a kill at a random moment, and the file held alone against other workstations and windows.
#include "app/shell/period_close/period_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/window_database.h"
#include "engine/platform/lock_waits.h"
#include "engine/platform/timing.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::AppFileSql;
using testing::TempDataFolder;

const std::vector<std::string> kTables = {"product",  "order0", "order1",     "invoice",
                                          "invoice1", "Tmpord", "Tmpord1",    "Quotation",
                                          "Quotation1", "bank", "PBILL",      "que"};

// Three products as the close's rules describe them: P1 bought 10, sold 4, 1 returned on a
// credit note (stored negative, it comes back in: 7 on hand); P2 without lines; P3 with 5 left in PRO_TOTAL by an earlier close.  Beside them a
// document of every kind the close must keep.
void AddFixture(const std::string& file) {
  AppFileSql sql(file);
  sql.Exec({
      "insert into product (pro_no, pro_name, pro_unit, pro_total, pro_bprice, tax_rate, "
      "cut_stock) values ('P1', 'Soap', 'pc', 0, 10, 7, '1')",
      "insert into product (pro_no, pro_name, pro_unit, pro_bprice, tax_rate, cut_stock) "
      "values ('P2', 'Rope', 'm', 12.5, 0, '0')",
      "insert into product (pro_no, pro_name, pro_unit, pro_total, pro_bprice, tax_rate, "
      "cut_stock) values ('P3', 'Oil', 'l', 5, 2.25, 7, '1')",
      "insert into order0 (inv_no, total) values ('B0001', 100)",
      "insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('B0001', 'P1', 6, 2)",
      "insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('B0001', 'P1', 4, 2)",
      "insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('B0001', 'P3', 10, 2)",
      "insert into invoice (inv_no, total) values ('S0001', 50)",
      "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('S0001', 'P1', 4, 1)",
      "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('S0001', 'P3', 4, 1)",
      "insert into invoice (inv_no, total) values ('R0001', 5)",
      "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('R0001', 'P1', -1, 8)",
      "insert into Tmpord (inv_no) values ('O0001')",
      "insert into Tmpord1 (inv_no, pro_no, pro_qty) values ('O0001', 'P1', 3)",
      "insert into Quotation (inv_no) values ('Q0001')",
      "insert into Quotation1 (inv_no, pro_no, pro_qty) values ('Q0001', 'P2', 2)",
      "insert into bank (cust_no, amount, fg_tran) values ('M001', 500, '0')",
      "insert into PBILL (p_bill, cust_no) values ('PB1', 'M001')",
  });
}

// Every table the close reads or must keep, as rows.
std::map<std::string, std::string> Snapshot(const std::string& file) {
  AppFileSql sql(file);
  std::map<std::string, std::string> tables;
  for (const std::string& table : kTables) tables[table] = sql.Rows("select * from " + table);
  return tables;
}

// Each product's stock on hand: PRO_TOTAL plus purchases less sales and returns.
std::string StockOnHand(const std::string& file) {
  AppFileSql sql(file);
  std::string stock;
  auto number = [&sql](const std::string& select) {
    const std::string text = sql.Rows(select);
    return text.empty() ? 0.0 : std::stod(text);
  };
  for (const std::string code : {"P1", "P2", "P3"}) {
    const std::string of = " where pro_no = '" + code + "'";
    stock += code + "=" +
             std::to_string(number("select pro_total from product" + of) +
                            number("select sum(pro_qty) from order1" + of + " and stk_post = 2") -
                            number("select sum(pro_qty) from invoice1" + of +
                                   " and (stk_post = 1 or stk_post = 8)")) +
             " ";
  }
  return stock;
}

TPeriodCloseInput Input(std::string have_vat = "0", std::string type_vat = "0") {
  return {"MOUI", "3", std::move(have_vat), std::move(type_vat), "13/12/2569"};
}

class PeriodCloseTest : public testing::TDataFolderTest {
 protected:
  PeriodCloseTest() { AddFixture(File()); }
  std::string File() const { return data_.DatabaseFile(); }
  TDatabaseSettings Settings() const { return {File(), 5, true}; }

};

TEST_F(PeriodCloseTest, CarriesEveryProductIntoOneOpeningStockDocument) {
  const std::map<std::string, std::string> before = Snapshot(File());
  const std::string stock_before = StockOnHand(File());
  {
    TPeriodClose close(Settings());
    ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
    EXPECT_EQ(close.ModeDigit(), "3");
    EXPECT_EQ(close.OpenProducts(), 3);
    EXPECT_EQ(close.Movement("P1"), 7);
    EXPECT_EQ(close.Movement("P2"), 0);
    std::vector<int> rows;
    ASSERT_EQ(close.Run(Input("1", "0"), [&](int row) { rows.push_back(row); }),
              TPeriodCloseResult::kClosed)
        << close.LastError();
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(close.Movement("P3"), 11);  // what the list shows afterwards
    close.Close();
  }

  AppFileSql sql(File());
  // OF_NO "00001" is cut to its two characters; the amounts stay 0.
  EXPECT_EQ(sql.Rows("select inv_no, of_no, inv_date, inv_time, ref_order, cust_cre, money_ok, "
                     "fg_ok, total, tax, sum_total, cust_no from order0"),
            "MOUI3000001|00|13/12/2569|0|\xBB\xC3\xD1\xBA Stock|\xCA\xB4|0|0|0|0|0|");
  // quantity, unit price, price (buy price x quantity), tax and total at 7 % added (HAVE_VAT
  // "1", TYPE_VAT "0"; P2's rate is 0).
  EXPECT_EQ(sql.Rows("select inv_no, pro_no, pro_name, pro_unit, pro_qty, unit_price, price, "
                     "tax_rate, tax, total, cut_stock, stk_post, earn, cust_no from order1 "
                     "order by pro_no"),
            "MOUI3000001|P1|Soap|pc|7|10|70|7|4.9|74.9|1|2|0|;"
            "MOUI3000001|P2|Rope|m|0|12.5|0|0|0|0|0|2|0|;"
            "MOUI3000001|P3|Oil|l|11|2.25|24.75|7|1.73|26.48|1|2|0|");
  EXPECT_EQ(sql.Rows("select count(*) from invoice"), "0");
  EXPECT_EQ(sql.Rows("select count(*) from invoice1"), "0");
  EXPECT_EQ(sql.Rows("select pro_no, pro_total from product order by pro_no"), "P1|0;P2|0;P3|0");
  const std::map<std::string, std::string> after = Snapshot(File());
  for (const char* kept : {"Tmpord", "Tmpord1", "Quotation", "Quotation1", "bank", "PBILL", "que"})
    EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
  EXPECT_EQ(StockOnHand(File()), stock_before);
}

TEST(OpeningLineTaxTest, FollowsTheSettingsAndTheRate) {
  struct Case {
    std::string have_vat, type_vat;
    double rate;
    int64_t price, tax, total;
  } cases[] = {
      {"1", "1", 7, 10700, 700, 10700},  // held in the price
      {"1", "0", 7, 10000, 700, 10700},  // added to it
      {"1", "1", 7, 25000, 1636, 25000}, // rounded once, to the satang
      {"0", "0", 7, 10000, 0, 10000},    // no VAT system
      {"1", "0", 0, 10000, 0, 10000},    // a product without tax
      {"1", "", 7, 10000, 0, 10000},     // no tax type
  };
  for (const Case& c : cases) {
    const TOpeningLineTax tax = OpeningLineTax(c.price, c.rate, c.have_vat, c.type_vat);
    EXPECT_EQ(tax.Tax, c.tax) << c.have_vat << c.type_vat << c.price;
    EXPECT_EQ(tax.Total, c.total) << c.have_vat << c.type_vat << c.price;
  }
}

TEST_F(PeriodCloseTest, APrefixNotOfFourCharactersRunsNothing) {
  TPeriodClose close(Settings());
  ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
  for (const char* prefix : {"", "ABC", "  AB  ", "ABCDE"}) {
    TPeriodCloseInput input = Input();
    input.Prefix = prefix;
    EXPECT_EQ(close.Run(input), TPeriodCloseResult::kBadPrefix) << prefix;
    EXPECT_EQ(close.StatementCount(), 0);
  }
  EXPECT_EQ(OpeningStockNumber(" AB1 ", "4"), "AB14000001");
  EXPECT_TRUE(ValidClosePrefix(" ABCD "));
}

// A failure at the first statement, one in the middle and the last: every table as it was.
TEST(PeriodCloseFailureTest, AFailedStatementLeavesEveryTableAsItWas) {
  TSDBDataAccess access;
  InstallSQLEngine();
  // 1 product read, 2 sums, 4 deletes, 1 header, 3 lines, 3 updates.
  constexpr int kStatements = 14;
  for (int failing : {0, 3, kStatements / 2, kStatements - 1}) {
    TempDataFolder data;
    AddFixture(data.DatabaseFile());
    const std::map<std::string, std::string> before = Snapshot(data.DatabaseFile());
    {
      TPeriodClose close({data.DatabaseFile(), 5, true});
      ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
      close.BeforeStatement = [failing](int statement) {
        if (statement == failing) throw std::runtime_error("injected");
      };
      EXPECT_EQ(close.Run(Input()), TPeriodCloseResult::kFailed) << failing;
      EXPECT_EQ(close.LastError(), "injected");
      EXPECT_EQ(close.StatementCount(), failing);
      close.BeforeStatement = nullptr;
      EXPECT_EQ(close.Movement("P1"), 7) << failing;
      close.Close();
    }
    EXPECT_EQ(Snapshot(data.DatabaseFile()), before) << failing;
  }
  {
    // The count above is the whole close.
    TempDataFolder data;
    AddFixture(data.DatabaseFile());
    TPeriodClose close({data.DatabaseFile(), 5, true});
    ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
    EXPECT_EQ(close.Run(Input()), TPeriodCloseResult::kClosed);
    EXPECT_EQ(close.StatementCount(), kStatements);
    close.Close();
  }
  ReleaseSQLEngine();
}

TEST_F(PeriodCloseTest, AFileWithoutProductsIsLeftAlone) {
  {
    AppFileSql sql(File());
    sql.Exec({"delete from product"});
  }
  const std::map<std::string, std::string> before = Snapshot(File());
  {
    TPeriodClose close(Settings());
    ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
    EXPECT_EQ(close.Run(Input()), TPeriodCloseResult::kClosed);
    close.Close();
  }
  EXPECT_EQ(Snapshot(File()), before);
}

// A close of thousands of lines: every line goes and the stock still holds, and the folder is
// left with a journal cut back after the commit (1 MB or a sixteenth of the file), not one
// holding the pages of the whole period beside the file.
TEST_F(PeriodCloseTest, AClosedPeriodLeavesTheFolderAboutTheFileItself) {
  {
    AppFileSql sql(File());
    // Each pass doubles the lines, Thai names and NULL quantities among them.
    sql.Exec(
        {"insert into invoice1 (inv_no, pro_no, pro_name, stk_post) values ('S0002', 'P2', "
         "'\xCA\xBA\xD9\xE8', 1)"});
    for (int pass = 0; pass < 11; ++pass)
      sql.Exec(
          {"insert into invoice1 (inv_no, pro_no, pro_name, pro_qty, stk_post) select "
           "inv_no, pro_no, pro_name, pro_qty, stk_post from invoice1",
           "insert into order1 (inv_no, pro_no, pro_qty, stk_post) select inv_no, pro_no, "
           "pro_qty, stk_post from order1"});
    ASSERT_EQ(sql.Rows("select count(*) from invoice1"), "8192");
  }
  const std::string stock_before = StockOnHand(File());
  {
    TPeriodClose close(Settings());
    ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
    ASSERT_EQ(close.Run(Input()), TPeriodCloseResult::kClosed) << close.LastError();
    close.Close();
  }
  AppFileSql sql(File());
  EXPECT_EQ(sql.Rows("select count(*) from invoice1"), "0");
  EXPECT_EQ(sql.Rows("select count(*), min(inv_no) from order1"), "3|MOUI3000001");
  EXPECT_EQ(StockOnHand(File()), stock_before);

  namespace fs = std::filesystem;
  const uintmax_t file = fs::file_size(File());
  uintmax_t folder = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data_.DataFolder()))
    if (entry.is_regular_file()) folder += entry.file_size();
  const std::string journal = File() + "-journal";
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_LE(fs::file_size(journal), std::max<uintmax_t>(1 << 20, file / 16));
  EXPECT_LT(folder, 2 * file);
}

// --- Other processes -----------------------------------------------------------------------------

// The child program with its input and output on pipes; killed or waited for when it goes.
class Child {
 public:
  Child(const std::string& file, const std::string& mode) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {SDB_PERIOD_CLOSE_TEST_CHILD, file, mode};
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
  ~Child() { Wait(); }
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (to_ >= 0) (void)!write(to_, text.data(), text.size());
  }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  void Wait() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    to_ = from_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

TEST_F(PeriodCloseTest, AnotherWorkstationOnTheFileRefusesTheClose) {
  const std::map<std::string, std::string> before = Snapshot(File());
  {
    Child workstation(File(), "hold");
    ASSERT_EQ(workstation.ReadLine(), "held");
    TPeriodClose close(Settings());
    EXPECT_EQ(close.Open(), TPeriodCloseOpen::kInUse);
    EXPECT_FALSE(close.Opened());
    EXPECT_THROW(close.Run(Input()), std::logic_error);
  }
  EXPECT_EQ(Snapshot(File()), before);
  // The workstation gone, the close may open.
  TPeriodClose close(Settings());
  EXPECT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
  close.Close();
}

TEST_F(PeriodCloseTest, AnotherWindowOfThisWorkstationRefusesTheClose) {
  const std::map<std::string, std::string> before = Snapshot(File());
  {
    AppFileSql window(File());
    window.Rows("select count(*) from product");
    TPeriodClose close(Settings());
    EXPECT_EQ(close.Open(), TPeriodCloseOpen::kInUse);
  }
  EXPECT_EQ(Snapshot(File()), before);
}

TEST_F(PeriodCloseTest, TheCloseKeepsOtherWorkstationsOutUntilItCloses) {
  TPeriodClose close(Settings());
  ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
  {
    Child workstation(File(), "write");
    EXPECT_EQ(workstation.ReadLine(), "refused");
  }
  ASSERT_EQ(close.Run(Input()), TPeriodCloseResult::kClosed);
  close.Close();
  Child workstation(File(), "write");
  EXPECT_EQ(workstation.ReadLine(), "written");
}

// Round after round another workstation opens the file, reads a table or two and goes: by
// closing everything, by ending with the file open, or killed.  What it held goes with it: the
// next save of this workstation and the period close after it start without a single wait on
// a lock (the engine's waits are counted, not timed).
TEST_F(PeriodCloseTest, NothingWaitsOnAWorkstationThatHasGone) {
  const double scale = platform::SleepScale();
  platform::SetSleepScale(0.01);  // a wait, should one come, is counted all the same
  TSDBComponentOwner owner;
  TSDBDatabase& window = MakeWindowDatabase(owner, "w", Settings());
  TSDBQuery& insert = owner.Create<TSDBQuery>();
  insert.SetDatabaseName(window.DatabaseName());
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      Child workstation(File(), "read");
      ASSERT_EQ(workstation.ReadLine(), "read");
      switch (round % 3) {
        case 0: workstation.Send("close"); break;
        case 1: workstation.Send("leave"); break;
        case 2: workstation.Kill(); break;
      }
    }  // gone once waited for
    platform::ResetLockWaits();
    {
      TTransaction save(window);
      insert.SetSQL("insert into bank (cust_no, amount, fg_tran) values ('W" +
                    std::to_string(round) + "', 1, '0')");
      insert.ExecSQL();
      save.Commit(true);
    }
    window.Close();
    EXPECT_EQ(platform::LockWaitCount(), 0u) << "the save: " << platform::LockWaitReport();
    platform::ResetLockWaits();
    {
      TPeriodClose close(Settings());
      ASSERT_EQ(close.Open(), TPeriodCloseOpen::kOpened);
      EXPECT_EQ(close.Run(Input()), TPeriodCloseResult::kClosed) << close.LastError();
    }
    EXPECT_EQ(platform::LockWaitCount(), 0u) << "the close: " << platform::LockWaitReport();
  }
  owner.FreeComponents();
  platform::SetSleepScale(scale);
}

// The close in a child killed at random moments: the file opens with the close wholly done or
// not at all, or (killed while committing) asks for repair.
TEST_F(PeriodCloseTest, CrashAtARandomMomentClosesWhollyOrNotAtAll) {
  {
    // Enough products that a kill falls inside the close's statements.
    AppFileSql sql(File());
    for (int i = 0; i < 20; ++i) {
      const std::string code = "X" + std::to_string(100 + i);
      sql.Exec({"insert into product (pro_no, pro_name, pro_total, pro_bprice) values ('" + code +
                    "', 'x', 1, 1)",
                "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('S0001', '" +
                    code + "', 1, 1)"});
    }
  }
  const std::string original = File() + ".original";
  std::filesystem::copy_file(File(), original);
  const std::map<std::string, std::string> before = Snapshot(File());

  // An undisturbed run gives the whole close and its length.
  int64_t length = 0;
  {
    Child child(File(), "close");
    ASSERT_EQ(child.ReadLine(), "opened");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(child.ReadLine(), "closed");
    length = std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now() - start).count();
  }
  const std::map<std::string, std::string> closed = Snapshot(File());
  ASSERT_NE(closed, before);

  const unsigned seed = std::random_device{}();
  std::printf("seed %u, close %lld us\n", seed, static_cast<long long>(length));
  std::mt19937 random(seed);
  int wholly = 0, nothing = 0, repair = 0;
  for (int run = 0; run < 4; ++run) {
    std::filesystem::copy_file(original, File(), std::filesystem::copy_options::overwrite_existing);
    const int64_t delay = std::uniform_int_distribution<int64_t>(0, length)(random);
    {
      Child child(File(), "close");
      ASSERT_EQ(child.ReadLine(), "opened");
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      child.Kill();
    }
    bool asked = false;
    {
      TSDBComponentOwner owner;
      TSDBDatabase& database = owner.Create<TSDBDatabase>();
      database.SetDatabaseName("after_kill");
      database.SetDatabaseFileName(File());
      database.MultiUser = true;
      database.OnNeedRepair = [&asked](TSDBDatabase&, bool& do_repair) {
        asked = true;
        do_repair = false;
      };
      database.Open();
      database.Close();
      owner.FreeComponents();
    }
    if (asked) {
      ++repair;
      continue;
    }
    const std::map<std::string, std::string> after = Snapshot(File());
    if (after == before) {
      ++nothing;
    } else {
      // The close wholly done (its header dated as the child dates it).
      EXPECT_EQ(after, closed) << "seed " << seed << " delay " << delay;
      ++wholly;
    }
  }
  std::printf("wholly %d, not at all %d, repair asked %d\n", wholly, nothing, repair);
}

}  // namespace
}  // namespace sdb::app
