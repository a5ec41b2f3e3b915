// Labels: docmodel creditnotes multiuser
// A save another workstation was in the way of is made again whole: refused by the engine for
// a page written meanwhile (the commit's page check) or for a lock not had, the transaction is
// rolled back and the save made again from what was typed, so the file holds it once (header,
// lines, stock and account as one).  Refused every time: the Thai message, nothing written, the
// caller's data as typed.  Any other error is told as before, at once.  One case goes through a
// real refusal: another process holds a read lock on the lines' table, the commit's write lock
// is not had (20233), the workstation lets go and the next try commits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_core.h"
#include "app/platform/save_retry.h"
#include "engine/platform/codepage.h"
#include "engine/platform/timing.h"
#include "engine/storage/core/sdb_exception.h"
#include "tests/app/documents/core/document_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

constexpr int64_t kT = 10000;  // ten-thousandths per unit

class SaveRetryTest : public TDocumentCoreTest {
 protected:
  SaveRetryTest()
      : waits_scope_([this](int refused, uint32_t milliseconds) {
          waits_.emplace_back(refused, milliseconds);
          if (on_wait_) on_wait_();
        }) {}
  void SetUp() override {
    ui_.Show = [this](std::string_view text) { shown_.emplace_back(text); };
    ui_.AskFirstNumber = [this] {
      ++asked_;
      return std::optional<std::string>("000001");
    };
    ui_.Confirm = [](std::string_view) { return true; };
    AddMember("M1");
    AddProduct("P1", "1", 100);
  }
  // What a save can change.
  std::string State() {
    std::string state;
    for (const char* sql :
         {"select que_inv_v from que", "select que_srv_v from que",
          "select count(*) from invoice", "select sum(sum_total) from invoice",
          "select count(*) from invoice1", "select sum(pro_qty) from invoice1",
          "select count(*) from bank", "select sum(amount) from bank"})
      state += Text(sql) + "|";
    return state;
  }
  // A statement seam that raises the engine's refusal of a commit for a page written meanwhile
  // at the save's statement holding `marker` (the last before its commit), `refusals` times.
  std::function<void(std::string_view)> Refusing(std::string marker, int refusals) {
    return [this, marker = std::move(marker), refusals](std::string_view sql) {
      if (sql.find(marker) == std::string_view::npos || refused_ >= refusals) return;
      ++refused_;
      throw ESDBException::CreateFmt(Err::kCommitPageStale, ErrText(Err::kCommitPageStale), {54});
    };
  }
  TDocumentHeader NewSale() {
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(7);
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("เชื่อ");
    header.DueDate = "15/03/2569";
    return header;
  }
  TDocumentLine SaleLine(int64_t quantity) {
    TDocumentLine line;
    line.ProNo = "P1";
    line.Quantity = quantity * kT;
    line.UnitPrice = 100 * kT;
    line.TaxRate = 7 * kT;
    return line;
  }
  // A sale of mode 2 saved as a copy of two lines: header, lines, account row in one save.
  TSaveOutcome SaveCopiedSale(TDocumentCore& sale, TDocumentHeader& header) {
    THeaderSaveContext context{TEditState::kAdd, "10:00:00", 46000, "2"};
    context.CopiedLines = std::vector<TDocumentLine>{SaleLine(2), SaleLine(3)};
    for (TDocumentLine& line : *context.CopiedLines) line.Price = line.Quantity / kT * 10000;
    return sale.SaveHeader(header, context, ui_);
  }

  TDocumentUi ui_;
  std::vector<std::string> shown_;
  int asked_ = 0;
  int refused_ = 0;
  std::vector<std::pair<int, uint32_t>> waits_;
  std::function<void()> on_wait_;
  TScopedSaveRetryWait waits_scope_;
};

// Each save refused 1 to kSaveTries - 1 times is made again and stored once.
TEST_F(SaveRetryTest, ASaveRefusedIsMadeAgainAndStoredOnce) {
  for (int refusals = 1; refusals < kSaveTries; ++refusals) {
    SCOPED_TRACE(refusals);
    auto sale = std::make_unique<TDocumentCore>(database_, 2, ReadDocumentSettings(database_));
    const int64_t headers = Count("invoice"), lines = Count("invoice1"), rows = Count("bank");
    const int64_t stock = sale->StockFigure("P1");
    refused_ = 0;
    waits_.clear();
    asked_ = 0;
    // Header, two lines and the account row: refused at the account row, the last of them.
    sale->SetStatementHook(Refusing("insert into bank", refusals));
    TDocumentHeader header = NewSale();
    const TSaveOutcome saved = SaveCopiedSale(*sale, header);
    ASSERT_TRUE(saved.ok()) << saved.Error;
    EXPECT_EQ(refused_, refusals);
    EXPECT_TRUE(shown_.empty());
    EXPECT_LE(asked_, 1);  // the first-number box, if at all, once
    ASSERT_EQ(waits_.size(), static_cast<size_t>(refusals));
    for (int i = 0; i < refusals; ++i)
      EXPECT_EQ(waits_[i], std::make_pair(i + 1, kSaveRetryWaitMs << i));
    EXPECT_EQ(Count("invoice"), headers + 1);
    EXPECT_EQ(Count("invoice1"), lines + 2);
    EXPECT_EQ(Count("bank"), rows + 1);
    EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {header.InvNo}), "2");
    EXPECT_EQ(Satang("select amount from bank where inv_no = :p0", {header.InvNo}),
              saved.Totals.GrandTotal);
    EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {header.InvNo}),
              saved.Totals.GrandTotal);
    EXPECT_EQ(sale->StockFigure("P1"), stock - 5 * kT);
    EXPECT_EQ(Text("select que_inv_v from que"), header.InvNo);

    // A line of the same sale: the line, the totals and the account amount, refused at the
    // account amount.
    refused_ = 0;
    waits_.clear();
    sale->SetStatementHook(Refusing("update bank", refusals));
    TDocumentLine line = SaleLine(4);
    const TSaveOutcome line_saved = sale->SaveLine(line, TEditState::kAdd, header, "1", ui_);
    ASSERT_TRUE(line_saved.ok()) << line_saved.Error;
    EXPECT_EQ(refused_, refusals);
    EXPECT_EQ(waits_.size(), static_cast<size_t>(refusals));
    EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {header.InvNo}), "3");
    EXPECT_EQ(Satang("select amount from bank where inv_no = :p0", {header.InvNo}),
              line_saved.Totals.GrandTotal);
    EXPECT_EQ(sale->StockFigure("P1"), stock - 9 * kT);
    sale->SetStatementHook({});
  }
  EXPECT_TRUE(shown_.empty());
}

// A credit note's line: the line and the note's totals, made again as one.
TEST_F(SaveRetryTest, ACreditNoteLineRefusedOnceIsStoredOnce) {
  TCreditNoteCore notes(database_, ReadDocumentSettings(database_));
  TDocumentHeader note = NewCreditNoteHeader(7, "15/03/2569");
  note.CustNo = "M1";
  note.CustCre = platform::Utf8ToCp874("สด");
  note.DueDate = "15/03/2569";
  ASSERT_TRUE(notes.SaveHeader(note, {TEditState::kAdd, "10:00:00"}, ui_).ok());
  TCreditLine line;
  line.Credited = 2 * kT;
  line.Line.ProNo = "P1";
  line.Line.UnitPrice = 100 * kT;
  line.Line.TaxRate = 7 * kT;
  notes.SetStatementHook(Refusing("update invoice set total", 1));
  const TSaveOutcome saved = notes.SaveLine(line, TEditState::kAdd, note, ui_);
  ASSERT_TRUE(saved.ok()) << saved.Error;
  EXPECT_EQ(refused_, 1);
  EXPECT_EQ(waits_.size(), 1u);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {note.InvNo}), "1");
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {note.InvNo}),
            -21400);
}

// Refused at every try: the Thai message once, nothing written, the typed data as it was; the
// number box asked once.
TEST_F(SaveRetryTest, ASaveRefusedEveryTimeShowsTheMessageAndWritesNothing) {
  auto sale = std::make_unique<TDocumentCore>(database_, 2, ReadDocumentSettings(database_));
  TDocumentHeader saved_header = NewSale();
  ASSERT_TRUE(sale->SaveHeader(saved_header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).ok());
  const std::string before = State();
  asked_ = 0;
  struct Case {
    const char* name;
    const char* marker;
    std::function<TSaveOutcome()> save;
  };
  TDocumentHeader typed = NewSale();
  TDocumentLine typed_line = SaleLine(3);
  const std::vector<Case> cases = {
      {"copied sale", "insert into bank", [&] { return SaveCopiedSale(*sale, typed); }},
      {"line", "update bank",
       [&] { return sale->SaveLine(typed_line, TEditState::kAdd, saved_header, "1", ui_); }},
      {"header edit", "update bank",
       [&] {
         TDocumentHeader edited = saved_header;
         edited.CustDisc = 500;
         return sale->SaveHeader(edited, {TEditState::kEdit}, ui_);
       }},
      {"document delete", "rederive", [&] { return sale->DeleteDocument(saved_header.InvNo, ui_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    waits_.clear();
    refused_ = 0;
    sale->SetStatementHook(Refusing(c.marker, 1000));
    const TSaveOutcome outcome = c.save();
    EXPECT_EQ(outcome.Result, TSaveResult::kLocked);
    EXPECT_NE(outcome.Error.find("20271"), std::string::npos) << outcome.Error;
    EXPECT_EQ(shown_, std::vector<std::string>{kMsgSaveConflict});
    EXPECT_EQ(refused_, kSaveTries);
    EXPECT_EQ(waits_.size(), static_cast<size_t>(kSaveTries - 1));
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(database_.IsInTransaction());
  }
  EXPECT_EQ(typed.InvNo, TempDocumentNo(7));  // what the window holds stays as typed
  EXPECT_EQ(typed_line.Auto, 0);
  EXPECT_LE(asked_, 1);
  // Any other error is told as before, at once.
  shown_.clear();
  waits_.clear();
  sale->SetStatementHook([](std::string_view sql) {
    if (sql.find("update bank") != std::string_view::npos) throw std::runtime_error("injected");
  });
  EXPECT_EQ(sale->SaveLine(typed_line, TEditState::kAdd, saved_header, "1", ui_).Result,
            TSaveResult::kLocked);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgLocked});
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(State(), before);
  // A refusal that comes when the patience is spent (a lock refused after the engine's own
  // wait) is told at once: no further try.
  shown_.clear();
  refused_ = 0;
  const uint32_t patience = SetSavePatience(0);
  sale->SetStatementHook(Refusing("update bank", 1000));
  EXPECT_EQ(sale->SaveLine(typed_line, TEditState::kAdd, saved_header, "1", ui_).Result,
            TSaveResult::kLocked);
  SetSavePatience(patience);
  EXPECT_EQ(refused_, 1);
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgSaveConflict});
  EXPECT_EQ(State(), before);
}

// A real refusal: another workstation reads the lines' table under a read lock, so the
// commit's write lock is not had (20233); it lets go while the save waits, and the next try
// commits the line once.
TEST_F(SaveRetryTest, ACommitRefusedForAnotherWorkstationsReadLockIsMadeAgain) {
  const double scale = platform::SleepScale();
  platform::SetSleepScale(0.001);  // the engine's 90 s wait for the commit's lock
  auto sale = std::make_unique<TDocumentCore>(database_, 2, ReadDocumentSettings(database_));
  TDocumentHeader header = NewSale();
  ASSERT_TRUE(sale->SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).ok());
  {
    sdb::testing::CommandChild other(0.001);
    other.Ask("db-connect " + file_.Path() + " multi");
    ASSERT_EQ(other.Ask("db-open c invoice1"), "ok");
    ASSERT_EQ(other.Ask("db-lock c 1 1"), "true");  // a read lock, held
    on_wait_ = [&] { EXPECT_EQ(other.Ask("db-unlock c 1"), "true"); };
    TDocumentLine line = SaleLine(2);
    const TSaveOutcome saved = sale->SaveLine(line, TEditState::kAdd, header, "1", ui_);
    on_wait_ = {};
    EXPECT_TRUE(saved.ok()) << saved.Error;
    EXPECT_EQ(waits_.size(), 1u);
    EXPECT_TRUE(shown_.empty());
  }
  platform::SetSleepScale(scale);
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {header.InvNo}), "1");
  EXPECT_EQ(Satang("select amount from bank where inv_no = :p0", {header.InvNo}), 21400);
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {header.InvNo}), 21400);
}

}  // namespace
}  // namespace sdb::app
