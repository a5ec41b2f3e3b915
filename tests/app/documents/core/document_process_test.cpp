// Labels: docmodel creditnotes multiuser
// Workstations as real processes saving sales through the document core on one data file: every
// sale gets its own number, the numbers run on without a gap, and two workstations cannot both
// sell the last units.  Two workstations on one document: a line saved for a document the other
// deleted, a delete racing a line save, a bill discount changed under an open window, a header
// edit racing a line save; five workstations saving headers.  After each the books agree:
// header totals equal their lines, no line or account row without its header, each account row
// and member balance equal the sales.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_core.h"
#include "app/documents/core/document_mode.h"
#include "engine/access/component.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "tests/app/documents/core/document_test_util.h"
#include "tests/app/platform/child_workstation.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

// The core's child program as a second workstation.
class Workstation : public testing::TChildWorkstation {
 public:
  explicit Workstation(std::vector<std::string> args)
      : TChildWorkstation(SDB_DOCUMENT_TEST_CHILD, std::move(args)) {}
  std::string Ask(const std::string& line) {
    Send(line);
    return ReadLine();
  }
};

class DocumentProcessTest : public TDocumentCoreTest {
 protected:
  std::unique_ptr<Workstation> Start(std::vector<std::string> args) {
    args.insert(args.begin(), {file_.Path(), "0.01"});
    return std::make_unique<Workstation>(std::move(args));
  }
  // A second workstation of `mode` taking commands; its waits for locks long enough to outlast
  // a hold of this process.
  std::unique_ptr<Workstation> Commands(int mode) {
    return std::make_unique<Workstation>(
        std::vector<std::string>{file_.Path(), "0.1", "commands", std::to_string(mode)});
  }
  std::unique_ptr<TDocumentCore> Core(int mode) {
    return std::make_unique<TDocumentCore>(database_, mode, ReadDocumentSettings(database_));
  }
  // A saved header of `mode` for M1 with bill discount `discount` (satang).
  TDocumentHeader Header(TDocumentCore& core, int64_t discount = 0) {
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(3);
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    header.CustDisc = discount;
    EXPECT_TRUE(core.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).ok());
    return header;
  }
  TSaveOutcome AddLine(TDocumentCore& core, const TDocumentHeader& header, int64_t quantity) {
    TDocumentLine line;
    line.ProNo = "P1";
    line.Quantity = quantity * TCurrency::kTicksPerUnit;
    line.UnitPrice = 100 * TCurrency::kTicksPerUnit;
    line.TaxRate = 7 * TCurrency::kTicksPerUnit;
    return core.SaveLine(line, TEditState::kAdd, header, "1", ui_);
  }

  // The books agree: every header's totals are those of its stored lines with its stored bill
  // discount, and its lines' taxes and totals add up to it; every line and account row has its
  // header; each sale has one account row with its party and SUM_TOTAL; the stock moved is
  // that of the lines on file; M1's balance is that of the sales.
  void ExpectBooksAgree(const std::string& pro_no, int64_t stock_before) {
    const TDocumentSettings settings = ReadDocumentSettings(database_);
    EXPECT_EQ(Text("select count(*) from invoice1 where inv_no not in (select inv_no from "
                   "invoice)"),
              "0")
        << "a line without its header";
    EXPECT_EQ(Text("select count(*) from bank where inv_no not in (select inv_no from invoice)"),
              "0")
        << "an account row without its header";
    TSDBComponentOwner owner;
    TSDBQuery& headers = owner.Create<TSDBQuery>();
    headers.SetDatabaseName(database_.DatabaseName());
    headers.SetSQL("select inv_no, inv_type, cust_no from invoice");
    headers.Open();
    int64_t sales = 0;
    for (; !headers.Eof(); headers.Next()) {
      const std::string inv_no = headers.Fields(0).AsString();
      const int mode = std::stoi(headers.Fields(1).AsString());
      SCOPED_TRACE(inv_no);
      const std::unique_ptr<TDocumentCore> core = Core(mode == 0 ? 2 : mode);
      const std::optional<TDocumentHeader> header = core->ReadHeader(inv_no);
      ASSERT_TRUE(header);
      const std::vector<TDocumentLine> lines = core->ReadLines(inv_no);
      if (mode == 1 || mode == 2) {
        const TDocumentTotals totals =
            TotalsOfLines(DocumentMode(mode), settings.TypeVat, header->CustDisc, lines);
        EXPECT_EQ(header->Total, totals.Total);
        EXPECT_EQ(header->Discount, totals.BillDiscount);
        EXPECT_EQ(header->Tax, totals.Tax);
        EXPECT_EQ(header->SumTotal, totals.GrandTotal);
        EXPECT_GE(header->SumTotal, 0);
        int64_t line_taxes = 0;
        for (const TDocumentLine& line : lines) line_taxes += line.Tax;
        EXPECT_EQ(line_taxes, header->Tax);
        EXPECT_EQ(Text("select count(*) from bank where inv_no = :p0", {inv_no}), "1");
        EXPECT_EQ(Satang("select amount from bank where inv_no = :p0", {inv_no}),
                  header->SumTotal);
        EXPECT_EQ(Text("select cust_no from bank where inv_no = :p0", {inv_no}), header->CustNo);
        if (header->CustNo == "M1") sales += header->SumTotal;
      }
    }
    headers.Close();
    const std::unique_ptr<TDocumentCore> core = Core(1);
    int64_t sold = 0;
    for (const std::string& inv_no : Column("select inv_no from invoice"))
      for (const TDocumentLine& line : core->ReadLines(inv_no))
        if (line.ProNo == pro_no && line.StkPost == 1) sold += line.Quantity;
    EXPECT_EQ(core->StockFigure(pro_no), stock_before - sold) << "stock moved by a line not on file";
    EXPECT_EQ(core->AccountBalance("M1").ToSatang(), -sales);
  }
  std::vector<std::string> Column(const std::string& sql) {
    TSDBComponentOwner owner;
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database_.DatabaseName());
    query.SetSQL(sql);
    query.Open();
    std::vector<std::string> values;
    for (; !query.Eof(); query.Next()) values.push_back(query.Fields(0).AsString());
    return values;
  }

  TDocumentUi ui_;
};

constexpr int64_t kStock = 1000 * TCurrency::kTicksPerUnit;

TEST_F(DocumentProcessTest, ALineIsNotSavedForADocumentTheOtherWorkstationDeleted) {
  // A flat-rate sale and a credit note, each shown here with no lines and deleted there.
  AddMember("M1");
  AddProduct("P1", "1", 1000);
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    TDocumentHeader shown;
    TCreditNoteCore notes(database_, ReadDocumentSettings(database_));
    const std::unique_ptr<TDocumentCore> core = Core(1);
    if (mode == 1) {
      shown = Header(*core);
    } else {
      shown = NewCreditNoteHeader(5, "15/03/2569");
      shown.CustNo = "M1";
      shown.CustCre = platform::Utf8ToCp874("สด");
      ASSERT_TRUE(notes.SaveHeader(shown, {TEditState::kAdd, "10:00:00"}, ui_).ok());
    }
    auto other = Commands(mode);
    ASSERT_EQ(other->Ask("delete " + shown.InvNo), "saved");
    TSaveResult result;
    if (mode == 1) {
      result = AddLine(*core, shown, 2).Result;
    } else {
      TCreditLine line;
      line.Line.ProNo = "P1";
      line.Credited = TCurrency::kTicksPerUnit;
      line.Line.UnitPrice = 100 * TCurrency::kTicksPerUnit;
      line.Line.TaxRate = 7 * TCurrency::kTicksPerUnit;
      line.InvRef = "SALV2000001";
      result = notes.SaveLine(line, TEditState::kAdd, shown, ui_).Result;
    }
    EXPECT_EQ(result, TSaveResult::kMissing);
    EXPECT_EQ(Count("invoice1"), 0);
    ExpectBooksAgree("P1", kStock);
  }
}

TEST_F(DocumentProcessTest, ADeleteRacingALineSaveNeverLeavesALineWithoutItsHeader) {
  AddMember("M1");
  AddProduct("P1", "1", 1000);
  const std::unique_ptr<TDocumentCore> core = Core(1);
  const TDocumentHeader header = Header(*core);
  auto other = Commands(1);
  ASSERT_EQ(other->Ask("show " + header.InvNo), "ok");
  // Held just before the header's delete, the other workstation saves a line meanwhile.
  bool held = false;
  core->SetStatementHook([&](std::string_view sql) {
    if (held || sql.find("delete from invoice ") == std::string_view::npos) return;
    held = true;
    other->Send("line P1 2");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  });
  const TSaveOutcome deleted = core->DeleteDocument(header.InvNo, ui_);
  core->SetStatementHook({});
  const std::string line = other->ReadLine();
  ASSERT_TRUE(held);
  // Either the delete went first and the line found no header, or the line went first and
  // kept the document.
  if (deleted.ok()) {
    EXPECT_EQ(line, "missing");
  } else {
    EXPECT_EQ(deleted.Result, TSaveResult::kHasLines);
    EXPECT_EQ(line, "saved");
  }
  ExpectBooksAgree("P1", kStock);
}

TEST_F(DocumentProcessTest, ALineSaveTakesTheBillDiscountAsStored) {
  AddMember("M1");
  AddProduct("P1", "1", 1000);
  const std::unique_ptr<TDocumentCore> core = Core(1);
  const TDocumentHeader shown = Header(*core, 500);  // 5.00 shown here
  ASSERT_TRUE(AddLine(*core, shown, 1).ok());
  auto other = Commands(1);
  ASSERT_EQ(other->Ask("show " + shown.InvNo), "ok");
  ASSERT_EQ(other->Ask("disc 2000"), "saved");  // 20.00 there
  const TSaveOutcome saved = AddLine(*core, shown, 3);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.Totals.GrandTotal, 38000);
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {shown.InvNo}), 38000);
  ExpectBooksAgree("P1", kStock);
}

TEST_F(DocumentProcessTest, AHeaderEditRacingALineSaveKeepsTheLineInTheTotals) {
  AddMember("M1");
  AddProduct("P1", "1", 1000);
  const std::unique_ptr<TDocumentCore> core = Core(1);
  TDocumentHeader header = Header(*core);
  ASSERT_TRUE(AddLine(*core, header, 2).ok());
  auto other = Commands(1);
  ASSERT_EQ(other->Ask("show " + header.InvNo), "ok");
  // Held at the header's own update (after its lines were read), the other workstation saves
  // a line meanwhile.
  bool held = false;
  core->SetStatementHook([&](std::string_view sql) {
    if (held || sql.find("set inv_no=:pinv_no") == std::string_view::npos) return;
    held = true;
    other->Send("line P1 2");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  });
  header = *core->ReadHeader(header.InvNo);
  header.CustName = platform::Utf8ToCp874("สมาชิก ใหม่");
  THeaderSaveContext edit;
  edit.State = TEditState::kEdit;
  EXPECT_TRUE(core->SaveHeader(header, edit, ui_).ok());
  core->SetStatementHook({});
  EXPECT_EQ(other->ReadLine(), "saved");
  ASSERT_TRUE(held);
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {header.InvNo}), 40000);
  ExpectBooksAgree("P1", kStock);
}

TEST_F(DocumentProcessTest, FiveWorkstationsSavingHeadersAreNeverRefused) {
  AddMember("M1");
  database_.Close();
  std::vector<std::unique_ptr<Workstation>> stations;
  // The lock waits as the program has them: a save waits for the others rather than giving up.
  for (int i = 0; i < 5; ++i)
    stations.push_back(std::make_unique<Workstation>(
        std::vector<std::string>{file_.Path(), "1", "headers", "1", "12"}));
  for (auto& station : stations) station->Send("go");
  std::set<std::string> numbers;
  for (auto& station : stations)
    for (const std::string& line : station->ReadAll()) {
      ASSERT_EQ(line.rfind("N ", 0), 0u) << line;
      EXPECT_TRUE(numbers.insert(line.substr(2)).second) << line << " twice";
    }
  stations.clear();
  ASSERT_EQ(numbers.size(), 60u);
  EXPECT_EQ(*numbers.rbegin(), "SALN1000060");
  database_.Open();
  EXPECT_EQ(Text("select que_inv_n from que"), "SALN1000060");
  ExpectBooksAgree("P1", 0);
}

TEST_F(DocumentProcessTest, FourProcessesSellHundredWithConsecutiveNumbers) {
  AddMember("M1");
  AddProduct("P1", "1", 1000);
  database_.Close();  // the children have the file to themselves
  std::vector<std::unique_ptr<Workstation>> stations;
  for (int i = 0; i < 4; ++i) stations.push_back(Start({"sell", "25", "M1", "P1", "1"}));
  for (auto& station : stations) station->Send("go");
  std::vector<std::string> numbers;
  for (auto& station : stations) {
    for (std::string line = station->ReadLine(); !line.empty(); line = station->ReadLine()) {
      if (line.rfind("N ", 0) == 0)
        numbers.push_back(line.substr(2));
      else
        EXPECT_EQ(line, "done 25 25 0");
    }
  }
  stations.clear();
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    const std::string running = std::to_string(i + 1);
    EXPECT_EQ(numbers[static_cast<size_t>(i)],
              "SALN1" + std::string(6 - running.size(), '0') + running);
  }
  database_.Open();
  EXPECT_EQ(Text("select que_inv_n from que"), "SALN1000100");
  EXPECT_EQ(Count("invoice"), 100);
  EXPECT_EQ(Count("invoice1"), 100);
  EXPECT_EQ(Count("bank"), 100);
  EXPECT_EQ(Satang("select sum(amount) from bank"), 100000);
  TDocumentCore core(database_, 1, ReadDocumentSettings(database_));
  EXPECT_EQ(core.StockFigure("P1"), 900 * TCurrency::kTicksPerUnit);
  EXPECT_EQ(core.AccountBalance("M1").ToSatang(), -100000);
}

TEST_F(DocumentProcessTest, TwoProcessesSellingTheLastThreeUnits) {
  AddMember("M1");
  AddProduct("P3", "1", 3);
  database_.Close();
  auto first = Start({"last", "M1", "P3", "3"});
  auto second = Start({"last", "M1", "P3", "3"});
  ASSERT_EQ(first->ReadLine(), "ready");
  ASSERT_EQ(second->ReadLine(), "ready");
  first->Send("go");
  second->Send("go");
  std::multiset<std::string> results = {first->ReadLine(), second->ReadLine()};
  EXPECT_EQ(results, (std::multiset<std::string>{"notenough", "saved"}));
  first.reset();
  second.reset();
  database_.Open();
  EXPECT_EQ(Count("invoice1"), 1);
  TDocumentCore core(database_, 1, ReadDocumentSettings(database_));
  EXPECT_EQ(core.StockFigure("P3"), 0);
}

}  // namespace
}  // namespace sdb::app
