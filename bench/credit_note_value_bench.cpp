// A credit note's figures on a four-year club file: what the credit-note window waits for each
// time it shows a note, after each line save or delete and at each print.
//
// The file (made once into the benchmarks' folder, SDB_BENCH_DIR, and used again by later runs;
// SDB_CREDIT_BENCH_SCALE=n divides every count by n, n up to 250): the data-file creator's
// data.sdb (every table and index of the program's schema as it stands when the file is made:
// the folder's name carries the count of invoice1's indexes, so a schema with another set of
// them makes a file of its own), with 100 000 VAT sale invoices of ten lines each, 1 000 000
// invoice1 lines, and after every 200 invoices a credit note of two lines against an invoice
// entered before.  The last note credits the same invoice as the first: its old value is that
// invoice's stored TOTAL less what the first note took back.  SQLite's file holds the same rows
// in tables of the program's columns and indexes (AUTO as the row id).
// Ours is opened as a window opens its database (several users) while a second process holds
// the file open.
//
// Cases, BM_<side>_CreditNoteFigures_<run>:
//   Engine  the credit-note core as the window runs it (TCreditNoteCore::Totals of the last
//           note: its lines by INV_NO, then OpenDocumentValue of the credited invoice, as for a
//           note saved before its lines kept that value, and its header)
//   Sqlite  the same statements on SQLite (defaults, journal DELETE, synchronous FULL), the
//           old value reckoned with the same line rules
// Runs:
//   First   in a process of its own (this program started again with --first-run): the time
//           runs from opening the database to the answer
//   Later   again on a connection left open
// And BM_Engine_StartupAddsIndex: the start-up's AddMissingPlainIndexes on a copy of the file
// whose invoice1 lacks the INV_REF index (dropped from the copy, untimed), as the first start-up
// after the upgrade finds a four-year file: what that start-up costs, once.
// Both sides check the old value and the credit value against the rows generated here.
//
// The machine may be busy: compare the two sides of one run, repetitions interleaved:
//   credit_note_value_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_core.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_totals.h"
#include "app/platform/money.h"
#include "app/shell/app_tables.h"
#include "app/shell/data_file_creator.h"
#include "app/shell/schema_indexes.h"
#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"
#include "shared_file_holder.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteExec;
using bench::SqlitePrepare;

int Scale() {
  const char* set = std::getenv("SDB_CREDIT_BENCH_SCALE");
  const int scale = set != nullptr ? std::atoi(set) : 1;
  return scale > 0 && scale <= 250 ? scale : 1;
}
int Invoices() { return 100000 / Scale(); }
constexpr int kLinesPerInvoice = 10;
constexpr int kInvoicesPerNote = 200;
constexpr int64_t kTicks = 10000;  // ten-thousandths per unit

// ---------------------------------------------------------------------------------------------
// The rows, the same for both files.

struct Line {
  std::string inv_no, inv_ref, pro_no;
  int qty;        // negative on a credit note
  int unit_baht;  // whole baht
};
struct Header {
  std::string inv_no, inv_type;
  int64_t total_satang;
};

struct Expected {
  std::string note;       // the measured note
  int64_t old_value = 0;  // satang
  int64_t credit = 0;     // satang
  std::string Answer() const { return std::to_string(old_value) + "/" + std::to_string(credit); }
};

// Calls `header` and `line` for every row, in the order the club entered them.
void ForEachRow(const std::function<void(const Header&)>& header,
                const std::function<void(const Line&)>& line, Expected* expected = nullptr) {
  int number = 0;
  std::vector<std::string> invoices;
  std::vector<int64_t> totals;
  const int notes = Invoices() / kInvoicesPerNote;
  int64_t first_note_total = 0;
  for (int i = 1; i <= Invoices(); ++i) {
    const std::string inv_no = Code("SALV2", ++number, 6);
    std::vector<Line> lines;
    int64_t total = 0;
    for (int l = 0; l < kLinesPerInvoice; ++l) {
      const int qty = 1 + (i * 7 + l * 3) % 9;
      const int unit = 20 + (i * 13 + l * 31) % 480;
      lines.push_back({inv_no, "", Code("P", (i * 17 + l * 101) % 20000, 6), qty, unit});
      total += int64_t{qty} * unit * 100;
    }
    invoices.push_back(inv_no);
    totals.push_back(total);
    header({inv_no, "1", total});
    for (const Line& l : lines) line(l);
    if (i % kInvoicesPerNote != 0) continue;
    const int k = i / kInvoicesPerNote;
    // The last note credits the first note's invoice again.
    const size_t credited = static_cast<size_t>(k == notes ? 50 : (k - 1) * kInvoicesPerNote + 50);
    const std::string note = Code("SALV2", ++number, 6);
    const Line a{note, invoices[credited], "P000001", -1 - k % 3, 25 + k % 40};
    const Line b{note, invoices[credited], "P000002", -1, 10 + k % 7};
    const int64_t note_total = (int64_t{a.qty} * a.unit_baht + int64_t{b.qty} * b.unit_baht) * 100;
    header({note, sdb::app::kCreditNoteType, note_total});
    line(a);
    line(b);
    if (k == 1) first_note_total = note_total;
    if (k == notes && expected != nullptr) {
      expected->note = note;
      expected->old_value = totals[credited] + first_note_total;
      expected->credit = note_total;
    }
  }
}

const Expected& TheExpected() {
  static const Expected expected = [] {
    Expected e;
    ForEachRow([](const Header&) {}, [](const Line&) {}, &e);
    return e;
  }();
  return expected;
}

// ---------------------------------------------------------------------------------------------
// Files.

const sdb::app::TTableDef& Lines() { return *sdb::app::FindAppTable("invoice1"); }

std::string Tag() {
  return std::to_string(Scale()) + "_ix" + std::to_string(Lines().Indexes.size());
}
std::string OursFolder() { return bench::BenchFile("credit_note_value_" + Tag()); }
std::string OursPath() { return OursFolder() + "/data.sdb"; }
std::string TheirsPath() { return bench::BenchFile("credit_note_value_" + Tag() + ".db"); }
std::string Done(const std::string& path) { return path + ".done"; }

sdb::TSDBDataAccess& Access() {
  static auto* access = [] {
    sdb::InstallSQLEngine();
    return new sdb::TSDBDataAccess();
  }();
  return *access;
}

void MakeOurs() {
  std::filesystem::remove_all(OursFolder());
  if (!sdb::app::CreateDataFolder(OursFolder())) std::abort();
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("fill");
  db.SetDatabaseFileName(OursPath());
  db.SilentMode = true;
  db.Open();
  db.StartTransaction();
  auto open = [&](const char* name) {
    sdb::TSDBTable& table = owner.Create<sdb::TSDBTable>();
    table.SetDatabaseName("fill");
    table.SetTableName(name);
    table.Open();
    return &table;
  };
  sdb::TSDBTable* headers = open("invoice");
  sdb::TSDBTable* lines = open("invoice1");
  int64_t rows = 0;
  auto commit_now_and_then = [&] {
    if (++rows % 50000 != 0) return;
    db.Commit(false);
    db.StartTransaction();
  };
  ForEachRow(
      [&](const Header& h) {
        headers->Append();
        headers->FieldByName("INV_NO").SetAsString(h.inv_no);
        headers->FieldByName("INV_TYPE").SetAsString(h.inv_type);
        headers->FieldByName("CUST_NO").SetAsString("0");
        headers->FieldByName("TOTAL").SetAsFloat(static_cast<double>(h.total_satang) / 100);
        headers->Post();
        commit_now_and_then();
      },
      [&](const Line& l) {
        lines->Append();
        lines->FieldByName("INV_NO").SetAsString(l.inv_no);
        if (!l.inv_ref.empty()) lines->FieldByName("INV_REF").SetAsString(l.inv_ref);
        lines->FieldByName("PRO_NO").SetAsString(l.pro_no);
        lines->FieldByName("PRO_QTY").SetAsFloat(l.qty);
        lines->FieldByName("UNIT_PRICE").SetAsFloat(l.unit_baht);
        lines->FieldByName("DISCOUNT").SetAsFloat(0);
        lines->FieldByName("STK_POST").SetAsFloat(l.inv_ref.empty() ? 1 : 8);
        lines->Post();
        commit_now_and_then();
      });
  db.Commit(true);
  owner.FreeComponents();
}

// The program's columns and indexes of invoice and invoice1 (AUTO as the row id).
std::string SqliteSchema() {
  std::string sql;
  for (const char* name : {"invoice", "invoice1"}) {
    const sdb::app::TTableDef& def = *sdb::app::FindAppTable(name);
    sql += "CREATE TABLE " + def.Name + "(";
    for (size_t c = 0; c < def.Columns.size(); ++c) {
      const sdb::app::TColumnDef& column = def.Columns[c];
      sql += (c == 0 ? "" : ", ") + column.Name;
      if (column.Type == sdb::app::TColumnType::kAutoInc)
        sql += " INTEGER PRIMARY KEY";
      else if (column.Type == sdb::app::TColumnType::kText)
        sql += " CHAR(" + std::to_string(column.Size) + ")";
      else
        sql += " DOUBLE";
    }
    sql += ");";
    for (const sdb::app::TTableIndexDef& index : def.Indexes) {
      if (index.Column == "AUTO") continue;
      sql += std::string("CREATE ") + (index.Unique ? "UNIQUE " : "") + "INDEX " + index.Name +
             " ON " + def.Name + "(" + index.Column + ");";
    }
  }
  return sql;
}

sqlite3* OpenTheirs() {
  sqlite3* db = nullptr;
  if (sqlite3_open(TheirsPath().c_str(), &db) != SQLITE_OK) std::abort();
  SqliteExec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  return db;
}

void MakeTheirs() {
  std::remove(TheirsPath().c_str());
  sqlite3* db = OpenTheirs();
  SqliteExec(db, SqliteSchema().c_str());
  SqliteExec(db, "BEGIN");
  sqlite3_stmt* h =
      SqlitePrepare(db, "INSERT INTO invoice(INV_NO, INV_TYPE, CUST_NO, TOTAL) VALUES(?,?,'0',?)");
  sqlite3_stmt* l = SqlitePrepare(
      db,
      "INSERT INTO invoice1(INV_NO, INV_REF, PRO_NO, PRO_QTY, UNIT_PRICE, DISCOUNT, STK_POST) "
      "VALUES(?,?,?,?,?,0,?)");
  ForEachRow(
      [&](const Header& row) {
        bench::SqliteBindText(h, 1, row.inv_no);
        bench::SqliteBindText(h, 2, row.inv_type);
        sqlite3_bind_double(h, 3, static_cast<double>(row.total_satang) / 100);
        bench::SqliteStepDone(h);
      },
      [&](const Line& row) {
        bench::SqliteBindText(l, 1, row.inv_no);
        if (row.inv_ref.empty())
          sqlite3_bind_null(l, 2);
        else
          bench::SqliteBindText(l, 2, row.inv_ref);
        bench::SqliteBindText(l, 3, row.pro_no);
        sqlite3_bind_double(l, 4, row.qty);
        sqlite3_bind_double(l, 5, row.unit_baht);
        sqlite3_bind_double(l, 6, row.inv_ref.empty() ? 1 : 8);
        bench::SqliteStepDone(l);
      });
  sqlite3_finalize(h);
  sqlite3_finalize(l);
  SqliteExec(db, "COMMIT; ANALYZE");
  sqlite3_close(db);
}

// ---------------------------------------------------------------------------------------------
// The figures on each side.

// Ours: the window's database component and its credit-note core.
struct OursWindow {
  OursWindow() {
    Access();
    bench::OpenShared(db, "d_credit", OursPath());
    core = std::make_unique<sdb::app::TCreditNoteCore>(db, sdb::app::ReadDocumentSettings(db));
  }
  ~OursWindow() {
    core.reset();
    owner.FreeComponents();
  }
  std::string Run() {
    const sdb::app::TCreditNoteTotals t = core->Totals(TheExpected().note);
    return std::to_string(t.OldValue) + "/" + std::to_string(t.Credit);
  }
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  std::unique_ptr<sdb::app::TCreditNoteCore> core;
};

// SQLite: the core's statements, the old value reckoned with the same line rules.
struct TheirsWindow {
  TheirsWindow() : db(OpenTheirs()) {
    header = SqlitePrepare(db, "SELECT INV_TYPE, TOTAL FROM invoice WHERE INV_NO = ?1");
    note_lines = SqlitePrepare(db,
                               "SELECT INV_REF, AUTO, PRO_QTY, UNIT_PRICE, DISCOUNT FROM invoice1 "
                               "WHERE INV_NO = ?1 ORDER BY INV_REF, AUTO");
    by_ref = SqlitePrepare(db,
                           "SELECT INV_NO, AUTO, PRO_QTY, UNIT_PRICE, DISCOUNT FROM invoice1 "
                           "WHERE INV_REF = ?1");
    by_no =
        SqlitePrepare(db, "SELECT PRO_QTY, UNIT_PRICE, DISCOUNT FROM invoice1 WHERE INV_NO = ?1");
  }
  ~TheirsWindow() {
    for (sqlite3_stmt* s : {header, note_lines, by_ref, by_no}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  static int64_t Ticks(sqlite3_stmt* s, int column) {
    return std::llround(sqlite3_column_double(s, column) * kTicks);
  }
  static int64_t Net(sqlite3_stmt* s, int first) {
    sdb::app::TDocumentLine line;
    line.Quantity = Ticks(s, first);
    line.UnitPrice = Ticks(s, first + 1);
    line.Discount = Ticks(s, first + 2);
    return sdb::app::LineAmounts(sdb::app::TotalsLineOf(line)).Net;
  }
  bool Header(const std::string& inv_no, std::string& type, int64_t& total) {
    bench::SqliteBindText(header, 1, inv_no);
    const bool found = sqlite3_step(header) == SQLITE_ROW;
    if (found) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(header, 0));
      type = text != nullptr ? text : "";
      total = std::llround(sqlite3_column_double(header, 1) * 100);
    }
    sqlite3_reset(header);
    return found;
  }
  std::string Run() {
    const std::string& note = TheExpected().note;
    std::set<std::string> refs;
    bench::SqliteBindText(note_lines, 1, note);
    while (sqlite3_step(note_lines) == SQLITE_ROW) {
      const auto* ref = reinterpret_cast<const char*>(sqlite3_column_text(note_lines, 0));
      if (ref != nullptr) refs.insert(ref);
    }
    sqlite3_reset(note_lines);
    // The credit as the note's header stores it.
    std::string note_type;
    int64_t credit = 0;
    Header(note, note_type, credit);
    int64_t old_value = 0;
    for (const std::string& ref : refs) {
      std::string type;
      int64_t value = 0;
      Header(ref, type, value);
      std::map<std::string, int64_t> earlier;  // nets against `ref` by note
      bench::SqliteBindText(by_ref, 1, ref);
      while (sqlite3_step(by_ref) == SQLITE_ROW) {
        const std::string inv_no = reinterpret_cast<const char*>(sqlite3_column_text(by_ref, 0));
        if (inv_no == note || !sdb::app::IssuedBefore(inv_no, note)) continue;
        earlier[inv_no] += Net(by_ref, 2);
      }
      sqlite3_reset(by_ref);
      for (const auto& [inv_no, these] : earlier) {
        int64_t note_total = 0;
        if (!Header(inv_no, type, note_total) || type != sdb::app::kCreditNoteType) continue;
        int64_t all = 0;
        bench::SqliteBindText(by_no, 1, inv_no);
        while (sqlite3_step(by_no) == SQLITE_ROW) all += Net(by_no, 0);
        sqlite3_reset(by_no);
        if (these == all)
          value += note_total;
        else if (all != 0)
          value += sdb::app::MulDivRound(note_total, these, all);
      }
      old_value += value;
    }
    return std::to_string(old_value) + "/" + std::to_string(credit);
  }
  sqlite3* db;
  sqlite3_stmt *header, *note_lines, *by_ref, *by_no;
};

// ---------------------------------------------------------------------------------------------
// Runs.

void Prepare() {
  static bool ready = false;
  if (ready) return;
  Access();
  if (!std::filesystem::exists(Done(OursPath()))) {
    std::fprintf(stderr, "making %s\n", OursPath().c_str());
    MakeOurs();
    std::ofstream(Done(OursPath())) << "made\n";
  }
  if (!std::filesystem::exists(Done(TheirsPath()))) {
    std::fprintf(stderr, "making %s\n", TheirsPath().c_str());
    MakeTheirs();
    std::ofstream(Done(TheirsPath())) << "made\n";
  }
  bench::StartHolder(OursPath());
  ready = true;
}

// A first run in this program started for it ("--first-run Engine|Sqlite"): writes
// "<seconds> <answer>".
int FirstRun(const std::string& side) {
  if (side == "Engine") Access();
  TheExpected();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string answer;
  if (side == "Engine") {
    OursWindow window;
    answer = window.Run();
  } else {
    TheirsWindow window;
    answer = window.Run();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.9f %s\n", seconds, answer.c_str());
  std::fflush(stdout);
  return 0;
}

bool SpawnFirstRun(const char* side, double& seconds, std::string& answer) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    const char* self = std::getenv("SDB_BENCH_SELF");
    if (self == nullptr || *self == '\0') self = "/proc/self/exe";
    ::execl(self, self, "--first-run", side, static_cast<char*>(nullptr));
    ::_exit(4);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::istringstream in(text);
  return static_cast<bool>(in >> seconds >> answer) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

template <typename Window>
void Later(benchmark::State& state) {
  Prepare();
  Window window;
  const std::string expected = TheExpected().Answer();
  Check(state, window.Run() == expected, "old value or credit differs");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = window.Run();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    Check(state, answer == expected, "old value or credit differs");
  }
  state.SetItemsProcessed(state.iterations());
}

void First(benchmark::State& state, const char* side) {
  Prepare();
  const std::string expected = TheExpected().Answer();
  for (auto _ : state) {
    double seconds = 0;
    std::string answer;
    Check(state, SpawnFirstRun(side, seconds, answer), "first run failed");
    Check(state, answer == expected, "old value or credit differs");
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Engine_StartupAddsIndex(benchmark::State& state) {
  Prepare();
  const std::string folder = bench::BenchFile("credit_note_value_old_" + Tag());
  const std::string path = folder + "/data.sdb";
  for (auto _ : state) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(OursPath(), path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(path + "-journal");
    sdb::TSDBComponentOwner owner;
    sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
    bench::OpenShared(db, "d_old", path);
    {
      sdb::TSDBQuery& drop = owner.Create<sdb::TSDBQuery>();
      drop.SetDatabaseName("d_old");
      drop.SetSQL("drop index invoice1.invoice1_INV_REF");
      drop.ExecSQL();
    }
    const auto start = std::chrono::steady_clock::now();
    const sdb::app::TSchemaIndexesOutcome outcome = sdb::app::AddMissingPlainIndexes(db);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    Check(state, outcome.Added.size() == 1 && outcome.Skipped.empty(), "index not added");
    owner.FreeComponents();
  }
}

void BM_Engine_CreditNoteFigures_First(benchmark::State& state) { First(state, "Engine"); }
void BM_Sqlite_CreditNoteFigures_First(benchmark::State& state) { First(state, "Sqlite"); }
void BM_Engine_CreditNoteFigures_Later(benchmark::State& state) { Later<OursWindow>(state); }
void BM_Sqlite_CreditNoteFigures_Later(benchmark::State& state) { Later<TheirsWindow>(state); }

BENCHMARK(BM_Engine_CreditNoteFigures_First)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_CreditNoteFigures_First)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_CreditNoteFigures_Later)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_CreditNoteFigures_Later)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_StartupAddsIndex)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold-file") == 0) return bench::HoldFile(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--first-run") == 0) return FirstRun(argv[2]);
  return bench::RunWithRatios(argc, argv);
}
