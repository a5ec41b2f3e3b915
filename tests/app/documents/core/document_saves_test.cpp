// Labels: docmodel documents
// The document core's amounts and saves on a real data file: line amounts and totals, the stock
// figure and the quantity limit, the account row of a sale, every save leaving the file as it
// was when any of its statements fails, and every kind of document keeping the VAT pricing it
// was issued under when the club's setting changes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "app/documents/core/document_vat_mode.h"
#include "tests/app/documents/core/document_test_util.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

// Quantities, prices, discounts and tax rates are given in these ticks, while the expected amounts
// are in satang, a hundredth of a unit. A quantity times a price is therefore divided by
// 1,000,000: 10000 x 1070000 gives 10700 satang, or 107.00.
constexpr int64_t kT = 10000;  // ten-thousandths per unit

// The discount and the tax rate are percentages in ticks, so 10 * kT means 10 % and the default
// rate is 7 %. The computed amounts are not set here, and neither are the product and the row
// number, which callers fill in when a save needs them.
TDocumentLine Line(int64_t quantity_t, int64_t price_t, int64_t discount_t = 0,
                   int64_t rate_t = 7 * kT) {
  TDocumentLine line;
  line.Quantity = quantity_t;
  line.UnitPrice = price_t;
  line.Discount = discount_t;
  line.TaxRate = rate_t;
  return line;
}

// Checks the header figures from unsaved lines, without a data file. The cases cover the cap on
// the bill discount, tax on top of or inside the price, and rounding on both sides of zero.
TEST(DocumentAmountsTest, TotalsTable) {
  struct Case {
    const char* name;
    int mode;
    const char* type_vat;
    int64_t bill_discount;
    std::vector<TDocumentLine> lines;
    int64_t total, discount, tax, sum_total;
  };
  // With tax inside the price, 100.00 holds 100 x 7 / 107 = 6.54, leaving a total of 93.46. A
  // price of 1250 ticks is 12.5 satang and rounds to 13, its negative to -13. The bill discount of
  // 20.00 counts in mode 1, limited to the lines' sum, but is ignored in the mode 2 case that
  // carries one.
  const std::vector<Case> cases = {
      {"flat with bill discount", 1, "0", 2000, {Line(kT, 100 * kT), Line(kT, 50 * kT)},
       15000, 2000, 0, 13000},
      {"flat before any line", 1, "0", 2000, {}, 0, 0, 0, 0},
      {"bill discount beyond the lines", 1, "0", 2000, {Line(kT, 10 * kT)}, 1000, 1000, 0, 0},
      {"bill discount equal to the lines", 1, "0", 1000, {Line(kT, 10 * kT)}, 1000, 1000, 0, 0},
      {"vat excluded", 2, "0", 2000, {Line(kT, 107 * kT)}, 10700, 0, 749, 11449},
      {"vat included", 2, "1", 0, {Line(kT, 107 * kT)}, 10000, 0, 700, 10700},
      {"vat included 100.00", 2, "1", 0, {Line(kT, 100 * kT)}, 9346, 0, 654, 10000},
      {"rate 0 adds no tax", 2, "0", 0, {Line(kT, 100 * kT, 0, 0)}, 10000, 0, 0, 10000},
      {"line discount 10 %", 1, "0", 0, {Line(3 * kT, 50 * kT, 10 * kT)}, 13500, 0, 0, 13500},
      {"1000 x 0.10", 1, "0", 0, {Line(1000 * kT, 1000)}, 10000, 0, 0, 10000},
      {"half a satang away from zero", 1, "0", 0, {Line(kT, 1250)}, 13, 0, 0, 13},
      {"negative half", 1, "0", 0, {Line(-kT, 1250)}, -13, 0, 0, -13},
      {"quotation vat", 8, "0", 0, {Line(kT, 107 * kT)}, 10700, 0, 749, 11449},
      {"unknown tax type taxes nothing", 2, "", 0, {Line(kT, 107 * kT)}, 10700, 0, 0, 10700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDocumentTotals t = TotalsOfLines(DocumentMode(c.mode), c.type_vat, c.bill_discount,
                                            c.lines);
    EXPECT_EQ(t.Total, c.total);
    EXPECT_EQ(t.BillDiscount, c.discount);
    EXPECT_EQ(t.Tax, c.tax);
    EXPECT_EQ(t.GrandTotal, c.sum_total);
  }
}

// A line's Price stays as entered even when the tax lies inside it: 107.00 keeps price 10700 with
// tax 700, whereas the document's total for the same line is 10000. Mode 7 puts no tax on the line
// although the setting is "1".
TEST(DocumentAmountsTest, LineAmountsTable) {
  struct Case {
    int mode;
    const char* type_vat;
    TDocumentLine line;
    int64_t price, tax, total;
  } cases[] = {
      {1, "0", Line(3 * kT, 50 * kT, 10 * kT), 13500, 0, 13500},
      {2, "0", Line(kT, 107 * kT), 10700, 749, 11449},
      {2, "1", Line(kT, 107 * kT), 10700, 700, 10700},
      {7, "1", Line(kT, 107 * kT), 10700, 0, 10700},
  };
  // The loop variable is a non-const reference because ComputeLineAmounts writes Price, Tax and
  // Total into the line it is given.
  for (Case& c : cases) {
    ComputeLineAmounts(DocumentMode(c.mode), c.type_vat, c.line);
    EXPECT_EQ(c.line.Price, c.price) << c.mode << c.type_vat;
    EXPECT_EQ(c.line.Tax, c.tax) << c.mode << c.type_vat;
    EXPECT_EQ(c.line.Total, c.total) << c.mode << c.type_vat;
  }
  // The key takes 69 and 03 from the due date's year and month, and the day 15 does not appear in
  // it.
  EXPECT_EQ(BillingKey("15/03/2569", "SALN1000001", "M0001"), "069031M0001");
  // The customer number is cut to its first five characters, so M000123456 and M0001 give the same
  // key for the same date and document.
  EXPECT_EQ(BillingKey("15/03/2569", "SALN1000001", "M000123456"), "069031M0001");
  EXPECT_EQ(TempDocumentNo(999998), "TEMP999998");
}

// Fixture for saves against the data file. It answers the core's questions without a person and
// keeps the messages shown, so a test can check both what was stored and what the user was told.
class DocumentSavesTest : public TDocumentCoreTest {
 protected:
  void SetUp() override {
    // Messages pile up in shown_ across saves. A test that wants those of a single save must clear
    // the list first.
    ui_.Show = [this](std::string_view text) { shown_.emplace_back(text); };
    // A core that asks for a first number gets 000001, which is the start that expected numbers
    // such as TQUO7000001 assume.
    ui_.AskFirstNumber = [] { return std::optional<std::string>("000001"); };
    ui_.Confirm = [](std::string_view) { return true; };
  }
  // The settings are read from the file on each call, so a test that changes one must create a new
  // core afterwards for the change to be picked up.
  std::unique_ptr<TDocumentCore> Core(int mode) {
    return std::make_unique<TDocumentCore>(database_, mode, ReadDocumentSettings(database_));
  }
  // Saves a new header under a temporary number. SaveHeader replaces InvNo in the caller's struct
  // with the number it assigned, so the returned header can be used for line saves, and repeated
  // calls with the same temporary number do not collide.
  TDocumentHeader SavedHeader(TDocumentCore& core, const std::string& cust_no = "0",
                              int64_t bill_discount = 0) {
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(7);
    header.CustNo = cust_no;
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    header.CustDisc = bill_discount;
    // The time given here is stored as inv_time. The check is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value, so a test continues with the header even after a
    // failed save.
    EXPECT_TRUE(core.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).ok());
    return header;
  }
  // The price is fixed at 10.00, so the quantity alone sets the amount: 5 * kT makes a line of
  // 50.00. For an edit, auto_no must be the row number returned when the line was added.
  TSaveOutcome SaveLine(TDocumentCore& core, const TDocumentHeader& header, const std::string& pro_no,
                        int64_t quantity_t, TEditState state = TEditState::kAdd,
                        int64_t auto_no = 0) {
    TDocumentLine line = Line(quantity_t, 10 * kT);
    line.Auto = auto_no;
    line.ProNo = pro_no;
    return core.SaveLine(line, state, header, "1", ui_);
  }
  // Gives whole units, as the integer division drops any fraction. When editing names a line's row
  // number, that line's own quantity is counted as still available.
  int64_t Figure(TDocumentCore& core, const std::string& pro_no, int64_t editing = 0) {
    return core.StockFigure(pro_no, editing) / kT;
  }

  TDocumentUi ui_;
  std::vector<std::string> shown_;
};

TEST_F(DocumentSavesTest, StockFigureAndTheQuantityLimit) {
  AddProduct("P1", "1", 10);
  AddPurchase("P1", 5);
  AddSale("P1", 12);
  AddProduct("FREE", "0", 0);
  auto sale = Core(1);
  const TDocumentHeader header = SavedHeader(*sale);
  // 10 at the start plus 5 purchased less 12 sold leaves 3.
  EXPECT_EQ(Figure(*sale, "P1"), 3);

  // Four units against a figure of 3 are refused with one message, and no line row is written.
  // Exactly 3 is then accepted, so the limit includes the figure itself.
  EXPECT_EQ(SaveLine(*sale, header, "P1", 4 * kT).Result, TSaveResult::kNotEnough);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgNotEnoughStock});
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {header.InvNo}), "0");
  const TSaveOutcome saved = SaveLine(*sale, header, "P1", 3 * kT);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(Figure(*sale, "P1"), 0);
  EXPECT_EQ(Figure(*sale, "P1", saved.Auto), 3);  // the edited line sees its own 3
  // The edit is measured against 3, its own quantity given back, and not against the current
  // figure of 0. That is why 4 fails here while saving 3 again succeeds.
  EXPECT_EQ(SaveLine(*sale, header, "P1", 4 * kT, TEditState::kEdit, saved.Auto).Result,
            TSaveResult::kNotEnough);
  EXPECT_TRUE(SaveLine(*sale, header, "P1", 3 * kT, TEditState::kEdit, saved.Auto).ok());
  EXPECT_TRUE(SaveLine(*sale, header, "FREE", 1000 * kT).ok());  // CUT_STOCK "0": no limit
  // A product without a limit still gets the sale's stock code 1; only the quantity check is left
  // out.
  EXPECT_EQ(Text("select stk_post from invoice1 where pro_no = :p0", {std::string("FREE")}), "1");

  // A quotation has no limit, stock code 4 and no account row.
  auto quote = Core(7);
  const TDocumentHeader quotation = SavedHeader(*quote);
  EXPECT_EQ(quotation.InvNo, "TQUO7000001");
  // Fifty units go through while the figure is 0, and the figure read afterwards is still 0, so a
  // quotation neither checks nor moves stock.
  EXPECT_TRUE(SaveLine(*quote, quotation, "P1", 50 * kT).ok());
  EXPECT_EQ(Text("select stk_post from quotation1"), "4");
  EXPECT_EQ(Text("select count(*) from bank where inv_no = :p0", {quotation.InvNo}), "0");
  EXPECT_EQ(Figure(*sale, "P1"), 0);
}

// Follows one sale from its header to its deletion and checks the account row after each save. The
// balance is the negative of what the member owes, and the row is kept equal to the sale's
// SUM_TOTAL.
TEST_F(DocumentSavesTest, TheAccountRowFollowsTheSaleAndNeverCredits) {
  AddMember("M1");
  AddMember("M2");
  AddProduct("P1", "0", 0);
  auto sale = Core(1);
  TDocumentHeader header = SavedHeader(*sale, "M1", 2000);
  // A discount of 20.00 with no lines must give 0. A total of -20.00 would put a credit on the
  // member's account.
  EXPECT_EQ(header.SumTotal, 0);
  EXPECT_EQ(Satang("select sum_total from invoice"), 0);
  EXPECT_EQ(Satang("select amount from bank"), 0);  // no credit from a discount alone
  EXPECT_EQ(Text("select fg_tran from bank"), "2");
  EXPECT_EQ(Text("select fg_ok from invoice"), "1");
  // A customer number shorter than five characters goes into the key without padding.
  EXPECT_EQ(Text("select p_bill from invoice"), "069031M1");
  EXPECT_EQ(Text("select inv_time from invoice"), "10:00:00");

  ASSERT_TRUE(SaveLine(*sale, header, "P1", 5 * kT).ok());  // 50.00 - 20.00
  EXPECT_EQ(Satang("select amount from bank"), 3000);
  EXPECT_EQ(sale->AccountBalance("M1").ToSatang(), -3000);

  // An edit moves the row to the new member.
  header.CustNo = "M2";
  ASSERT_TRUE(sale->SaveHeader(header, {TEditState::kEdit}, ui_).ok());
  EXPECT_EQ(Text("select cust_no from bank"), "M2");
  EXPECT_EQ(sale->AccountBalance("M1").ToSatang(), 0);
  EXPECT_EQ(Text("select cust_no from invoice1"), "M1");  // a line keeps the party it had

  // Deleting the last line takes the account amount back to 0; a document with a line stays.
  const int64_t auto_no = std::stoll(Text("select auto from invoice1"));
  // The refusal protects the line: the document can be deleted only after its last line is gone,
  // and its account row then goes with it.
  EXPECT_EQ(sale->DeleteDocument(header.InvNo, ui_).Result, TSaveResult::kHasLines);
  ASSERT_TRUE(sale->DeleteLine(auto_no, header, ui_).ok());
  EXPECT_EQ(Satang("select amount from bank"), 0);
  EXPECT_EQ(Satang("select sum_total from invoice"), 0);
  EXPECT_EQ(sale->DeleteDocument(header.InvNo, ui_).Result, TSaveResult::kSaved);
  EXPECT_EQ(Count("bank"), 0);
}

TEST_F(DocumentSavesTest, ABillDiscountNeverTakesASaleBelowZero) {
  // A flat-rate sale with a bill discount of 20.00, line by line: the document and the account
  // row agree at every step.
  AddMember("M1");
  AddProduct("P1", "0", 0);
  auto sale = Core(1);
  TDocumentHeader header = SavedHeader(*sale, "M1", 2000);
  struct Step {
    int64_t quantity_t;  // a new line of quantity x 10.00; 0 the header alone
    int64_t discount, sum_total;
  };
  // The lines accumulate. With 10.00 on file only 10.00 of the discount applies, with 20.00 all of
  // it does and the sale is still 0, and the last 30.00 makes 50.00 - 20.00 = 30.00.
  const Step steps[] = {{0, 0, 0}, {kT, 1000, 0}, {kT, 2000, 0}, {3 * kT, 2000, 3000}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.quantity_t);
    if (step.quantity_t != 0) ASSERT_TRUE(SaveLine(*sale, header, "P1", step.quantity_t).ok());
    EXPECT_EQ(Satang("select discount from invoice"), step.discount);
    EXPECT_EQ(Satang("select sum_total from invoice"), step.sum_total);
    EXPECT_EQ(Satang("select amount from bank"), step.sum_total);
    // The typed discount is stored apart from the applied one. If the capped 10.00 replaced it
    // after the first line, the later lines could no longer take the full 20.00.
    EXPECT_EQ(Satang("select cust_disc from invoice"), 2000);  // the discount as typed stays
  }
}

// The tax is rounded once for the document and then shared among the lines, because rounding each
// line by itself can miss the document's tax. Every case also checks that the shares add up to the
// tax RecalcTotals gives.
TEST(DocumentAmountsTest, LineTaxesAddUpToTheDocument) {
  struct Case {
    const char* name;
    int kind;
    const char* type_vat;
    std::vector<TDocumentLine> lines;
    std::vector<int64_t> taxes;
  };
  // Each line gets its tax rounded down, and the satang left over go to the largest remainders,
  // the earlier line first on a tie. Three lines of 0.10 owe 0.7 satang each, 2.1 in all, rounded
  // to 2, giving 1, 1, 0. For returned lines, rounding down gives -1 each, or -3 against -2, so
  // the first line gets one back.
  const std::vector<Case> cases = {
      {"three 0.10 at 7 %", 2, "0", {Line(kT, 1000), Line(kT, 1000), Line(kT, 1000)}, {1, 1, 0}},
      {"three 1.00 inside the price", 2, "1",
       {Line(kT, 10000), Line(kT, 10000), Line(kT, 10000)}, {7, 7, 6}},
      {"the greatest rests take the satang", 2, "0",
       {Line(kT, 500), Line(kT, 1200), Line(kT, 1000)}, {0, 1, 1}},
      {"a line at 0 % takes none", 2, "0", {Line(kT, 1000, 0, 0), Line(kT, 1000)}, {0, 1}},
      {"flat rate has no tax", 1, "0", {Line(kT, 1000), Line(kT, 1000)}, {0, 0}},
      {"unknown tax type", 2, "", {Line(kT, 1000)}, {0}},
      {"a returned line", 2, "0", {Line(-kT, 1000), Line(-kT, 1000), Line(-kT, 1000)}, {0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TTotalsLine> lines;
    for (const TDocumentLine& line : c.lines) lines.push_back(TotalsLineOf(line));
    const std::vector<int64_t> taxes = LineTaxes(c.kind, c.type_vat, lines);
    EXPECT_EQ(taxes, c.taxes);
    int64_t sum = 0;
    for (int64_t tax : taxes) sum += tax;
    EXPECT_EQ(sum, RecalcTotals(c.kind, c.type_vat, 0, lines).Tax);
  }
}

TEST_F(DocumentSavesTest, StoredLineTaxesAndTotalsAddUpToTheDocument) {
  AddMember("M1");
  AddProduct("P1", "0", 0);
  auto sale = Core(2);
  const TDocumentHeader header = SavedHeader(*sale, "M1");
  // Returns the new line's row number, which the test needs to delete the middle line later.
  auto add = [&](int64_t price_t) {
    TDocumentLine line = Line(kT, price_t);
    line.ProNo = "P1";
    const TSaveOutcome saved = sale->SaveLine(line, TEditState::kAdd, header, "1", ui_);
    EXPECT_TRUE(saved.ok());
    return saved.Auto;
  };
  // The stored lines must add up to the stored header in both tax and total, since reports on
  // either table would otherwise disagree.
  auto expect_sums = [&](int64_t tax, int64_t sum_total) {
    EXPECT_EQ(Satang("select tax from invoice"), tax);
    EXPECT_EQ(Satang("select sum_total from invoice"), sum_total);
    EXPECT_EQ(Satang("select sum(tax) from invoice1"), tax);
    EXPECT_EQ(Satang("select sum(total) from invoice1"), sum_total);
  };
  add(1000);
  const int64_t second = add(1000);
  add(1000);
  // Three lines of 10 satang carry 2.1 of tax, stored as 2, so the sum is 32. Rounded line by line
  // the tax would be 3. With one line gone, 1.4 is stored as 1 and the sum is 21.
  expect_sums(2, 32);
  ASSERT_TRUE(sale->DeleteLine(second, header, ui_).ok());
  expect_sums(1, 21);
}

TEST_F(DocumentSavesTest, ANumberAlreadyOnFileTakesTheNext) {
  // `que` behind the documents on file: the save takes the first number free, with no message.
  AddMember("M1");
  auto sale = Core(1);
  SavedHeader(*sale, "M1");
  SavedHeader(*sale, "M1");
  // Sets the counter back below the two documents just saved, so the next numbers in turn, 000001
  // and 000002, are both taken and the save must go on to 000003.
  Run("update que set que_inv_n = :p0", {std::string("SALN1000000")});
  shown_.clear();
  const TDocumentHeader third = SavedHeader(*sale, "M1");
  EXPECT_EQ(third.InvNo, "SALN1000003");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Text("select que_inv_n from que"), "SALN1000003");
  // The account row must carry the number finally taken, not one of those tried before it.
  EXPECT_EQ(Text("select count(*) from bank where inv_no = :p0", {third.InvNo}), "1");
}

TEST_F(DocumentSavesTest, SavesOfADocumentNoLongerOnFileAreRefused) {
  AddMember("M1");
  AddProduct("P1", "0", 0);
  auto sale = Core(1);
  TDocumentHeader header = SavedHeader(*sale, "M1");
  // The rows are removed directly in the tables, as another workstation's delete would do, while
  // the header struct in this test still describes the document.
  Run("delete from invoice where inv_no = :p0", {header.InvNo});
  Run("delete from bank where inv_no = :p0", {header.InvNo});
  // The three saves run in the order written, and each must report the document missing and show
  // its own message, which is why three equal messages are expected.
  const TSaveResult results[] = {SaveLine(*sale, header, "P1", kT).Result,
                                 sale->DeleteLine(1, header, ui_).Result,
                                 sale->SaveHeader(header, {TEditState::kEdit}, ui_).Result};
  for (TSaveResult result : results) EXPECT_EQ(result, TSaveResult::kMissing);
  EXPECT_EQ(shown_, std::vector<std::string>(3, kMsgDocumentNotFound));
  EXPECT_EQ(Count("invoice"), 0);
  EXPECT_EQ(Count("invoice1"), 0);
  EXPECT_EQ(Count("bank"), 0);
}

// Adds fault injection to the save fixture: a statement hook throws at a chosen point, and a
// digest of the tables shows whether anything was left behind.
class DocumentFaultTest : public DocumentSavesTest {
 protected:
  // Joins counts, sums and greatest values of the tables that a save touches. The counts show
  // added or removed rows, sum(pro_qty) shows an edited quantity, and max(cust_no) shows a change
  // of member that leaves counts and amounts alone.
  std::string State() {
    std::string state;
    for (const char* sql :
         {"select que_inv_n from que", "select count(*) from invoice",
          "select sum(sum_total) from invoice", "select max(cust_no) from invoice",
          "select count(*) from invoice1", "select sum(pro_qty) from invoice1",
          "select count(*) from bank", "select sum(amount) from bank",
          "select max(cust_no) from bank"})
      state += Text(sql) + "|";
    return state;
  }
  // Runs `save` failing at its first, second, ... statement until it runs through: each failure
  // leaves the file as it was and shows the lock message (or `message`).
  void EveryStatementFails(TDocumentCore& core, const std::function<TSaveResult()>& save,
                           const char* message = kMsgLocked) {
    int statements = 0;
    // The loop has no upper limit and ends with the first run in which nothing was thrown. A save
    // of three statements fails at 0, 1 and 2 and succeeds at 3, so the save must be repeatable
    // and is left done once at the end.
    for (int fail_at = 0;; ++fail_at) {
      SCOPED_TRACE(fail_at);
      const std::string before = State();
      int seen = 0;
      core.SetStatementHook([&](std::string_view) {
        // The count goes up even when the statement throws, so after an injected failure seen is
        // greater than fail_at. The check after the save relies on this to tell a failed run from
        // a complete one.
        if (seen++ == fail_at) throw std::runtime_error("injected");
      });
      shown_.clear();
      const TSaveResult result = save();
      // The hook refers to local variables of this pass and must be removed before they go out of
      // scope.
      core.SetStatementHook({});
      if (seen <= fail_at) {
        EXPECT_EQ(result, TSaveResult::kSaved);
        statements = seen;
        break;
      }
      EXPECT_NE(result, TSaveResult::kSaved);
      // Exactly one message may appear for a failure, so an error reported at two levels would be
      // caught here.
      EXPECT_EQ(shown_, std::vector<std::string>{message});
      EXPECT_EQ(State(), before);
    }
    // Guards against a hook that is never called: the first run would then succeed at once and the
    // test would pass without one injected failure.
    EXPECT_GE(statements, 2);
  }
};

// Takes one document through adding, editing and deleting, both header and line, with every
// statement of each save failing once. Each step builds on the successful last run of the step
// before.
TEST_F(DocumentFaultTest, AFailureAtAnyStatementWritesNothing) {
  AddMember("M1");
  AddMember("M2");
  AddProduct("P1", "1", 10);
  auto sale = Core(2);
  // A second window, with its own connection to the file, stays usable throughout.
  TSDBComponentOwner second_owner;
  // Uses a database name of its own, which keeps this connection separate from the fixture's.
  TSDBDatabase& second_database =
      testing::OpenDocumentDatabase(second_owner, file_.Path(), "d_doc_second");
  auto second = std::make_unique<TDocumentCore>(second_database, 2,
                                                ReadDocumentSettings(second_database));
  TDocumentHeader header;
  EveryStatementFails(*sale, [&] {
    // The header is built anew for every attempt, because a save can change the struct it is given
    // and a retry must start again from a temporary number.
    header = TDocumentHeader();
    header.InvNo = TempDocumentNo(1);
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    return sale->SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).Result;
  });
  // The failed attempts before this used up no number, so the first successful save still gets
  // 000001.
  EXPECT_EQ(header.InvNo, "SALV2000001");
  int64_t auto_no = 0;
  EveryStatementFails(*sale, [&] {
    TDocumentLine line = Line(2 * kT, 10 * kT);
    line.ProNo = "P1";
    const TSaveOutcome outcome = sale->SaveLine(line, TEditState::kAdd, header, "1", ui_);
    // Overwritten on each attempt; the value that remains is the row number from the run that
    // succeeded, and the edit and the delete below use it.
    auto_no = outcome.Auto;
    return outcome.Result;
  });
  EveryStatementFails(*sale, [&] {
    TDocumentLine line = Line(3 * kT, 10 * kT);
    line.ProNo = "P1";
    line.Auto = auto_no;
    return sale->SaveLine(line, TEditState::kEdit, header, "1", ui_).Result;
  });
  header.CustNo = "M2";
  EveryStatementFails(*sale, [&] {
    return sale->SaveHeader(header, {TEditState::kEdit}, ui_).Result;
  });
  EveryStatementFails(*sale, [&] { return sale->DeleteLine(auto_no, header, ui_).Result; });
  // A failed delete of a document shows its own message instead of the lock message, so the
  // expected text is passed in.
  EveryStatementFails(
      *sale, [&] { return sale->DeleteDocument(header.InvNo, ui_).Result; }, kMsgCannotDelete);
  EXPECT_EQ(Count("invoice"), 0);
  // The second connection sees all 10 units again after the line's deletion and can then save a
  // header, so the failures left no lock that blocks it. The deleted document's number is not
  // given out again.
  EXPECT_EQ(second->StockFigure("P1") / kT, 10);
  TDocumentHeader next;
  next.InvNo = TempDocumentNo(2);
  next.CustNo = "0";
  EXPECT_EQ(second->SaveHeader(next, {TEditState::kAdd, "11:00:00", 46000, "2"}, ui_).Number,
            "SALV2000002");
}

// A line of the pricing table: V_STATUS and stored PRICE, TAX and TOTAL in satang.
TDocumentLine Stored(const char* v_status, int64_t price, int64_t tax, int64_t total) {
  // Quantity and unit price are not set, since the pricing has to be recognised from V_STATUS and
  // the three stored amounts alone.
  TDocumentLine line;
  line.VStatus = v_status;
  line.Price = price;
  line.Tax = tax;
  line.Total = total;
  return line;
}

// Checks how a stored document's pricing is recognised: "1" means the tax is inside the price, "0"
// that it is on top. Lines are tried in order, and today's setting decides only when none of them
// tells.
TEST(DocumentVatModeTest, TheFirstLineThatTellsGivesTheDocumentsPricing) {
  struct Case {
    const char* name;
    int mode;
    std::vector<TDocumentLine> lines;
    const char* today;
    const char* pricing;
  };
  const TDocumentLine inside = Stored("0", 10700, 700, 10700);  // tax held in the price
  const TDocumentLine added = Stored("0", 10700, 749, 11449);   // tax on top of the price
  const TDocumentLine untaxed = Stored("0", 10000, 0, 10000);
  // A sale's recorded "0" wins over its figures, while the same line in a purchase of mode 4 is
  // read from them and gives "1". The figures are compared by distance: for price 1070, tax 70 and
  // total 1071, the total is 1 from the price but 69 from price plus tax, so the tax is inside.
  const std::vector<Case> cases = {
      {"a new document takes today's", 2, {}, "1", "1"},
      {"a sale keeps its lines' V_STATUS", 2, {Stored("1", 10700, 749, 11449)}, "0", "1"},
      {"a sale under 0 after a switch to 1", 2, {Stored("0", 10700, 700, 10700)}, "1", "0"},
      {"mixed lines of an older file: the first",
       2,
       {Stored("1", 0, 0, 0), Stored("0", 0, 0, 0)},
       "0",
       "1"},
      {"mixed the other way round", 1, {Stored("0", 0, 0, 0), Stored("1", 0, 0, 0)}, "1", "0"},
      {"a sale line without V_STATUS tells by its figures",
       2,
       {Stored("", 10700, 700, 10700)},
       "0",
       "1"},
      {"an older purchase's 0 is read from its figures", 4, {inside}, "0", "1"},
      {"with the tax on top", 4, {added}, "1", "0"},
      {"an untaxed line tells nothing", 6, {untaxed, inside}, "0", "1"},
      {"no line tells", 8, {untaxed}, "1", "1"},
      {"a purchase line recorded 1", 4, {Stored("1", 10000, 0, 10000)}, "0", "1"},
      {"unrounded older amounts: the nearer sum", 4, {Stored("0", 1070, 70, 1071)}, "0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DocumentVatMode(DocumentMode(c.mode), c.lines, c.today), c.pricing);
  }
}

// Every kind of document issued under TYPE_VAT "0" or "1" and the setting then left or
// changed: a header saved again keeps every stored amount and the account row, a line added
// follows the document's pricing, deleting it gives the document back as it was, and only a
// new document takes the new setting.
class DocumentPricingTest : public DocumentSavesTest {
 protected:
  // Writes the setting to the file only. The tests create a new core after each change so that it
  // is read again.
  void TypeVat(const std::string& type_vat) {
    Run("update tovansys set type_vat = :p0", {type_vat});
  }
  // Every row of `sql` (one parameter), its fields separated by "|", rows by ";".
  std::string Rows(const std::string& sql, const std::string& param) {
    // The separators keep neighbouring values apart in the comparison, so fields 1 and 23 cannot
    // look like 12 and 3.
    TSDBComponentOwner owner;
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database_.DatabaseName());
    query.SetSQL(sql);
    query.ParamByName("p0").SetAsString(param);
    query.Open();
    std::string rows;
    for (; !query.Eof(); query.Next()) {
      for (int i = 0; i < query.FieldCount(); ++i) rows += query.Fields(i).AsString() + "|";
      rows += ";";
    }
    return rows;
  }
  // Every amount stored with document `no` of `mode`: the header's, each line's and the
  // account row's.
  std::string Amounts(const TDocumentMode& mode, const std::string& no) {
    // Lines are ordered by row number so that two snapshots of an unchanged document are equal as
    // text. V_STATUS is included, which means saving a header again may not change a line's
    // recorded pricing either. Without an account row the last part is empty.
    return Rows(std::string("select total, discount, tax, sum_total from ") + mode.HeaderTable +
                    " where inv_no = :p0",
                no) +
           Rows(std::string("select price, tax, total, v_status from ") + mode.LineTable +
                    " where inv_no = :p0 order by auto",
                no) +
           Rows("select amount from bank where inv_no = :p0", no);
  }
  // The header's TOTAL, TAX and SUM_TOTAL in satang.
  std::vector<int64_t> Totals(const TDocumentMode& mode, const std::string& no) {
    std::vector<int64_t> totals;
    for (const char* column : {"total", "tax", "sum_total"})
      totals.push_back(Satang(
          std::string("select ") + column + " from " + mode.HeaderTable + " where inv_no = :p0",
          {no}));
    return totals;
  }
  // Unlike the fixture's SaveLine, this takes the price as a parameter, as the amounts must be
  // large enough for the pricings and their rounding to differ clearly.
  TSaveOutcome Add(TDocumentCore& core, const TDocumentHeader& header, int64_t quantity_t,
                   int64_t price_t) {
    TDocumentLine line = Line(quantity_t, price_t);
    line.ProNo = "P1";
    return core.SaveLine(line, TEditState::kAdd, header, "1", ui_);
  }
};

TEST_F(DocumentPricingTest, EveryKindKeepsThePricingItWasIssuedUnder) {
  AddMember("M1");
  AddProduct("P1", "0", 0);
  // The figures of 13,411.59 + 3 x 10.00, and with 107.00 more, by pricing: TOTAL, TAX,
  // SUM_TOTAL.
  struct Figures {
    std::vector<int64_t> issued, added;
  };
  // The lines add up to 13,441.59. Inside the price, the tax is 1344159 x 7 / 107 = 87936 satang
  // and the total is the remaining 1256223; on top it is 7 % or 94091, giving 1438250. Adding
  // 107.00 brings the lines to 1354859, and the tax is worked out again from that sum.
  const Figures inside = {{1256223, 87936, 1344159}, {1266223, 88636, 1354859}};
  const Figures on_top = {{1344159, 94091, 1438250}, {1354859, 94840, 1449699}};
  const Figures flat = {{1344159, 0, 1344159}, {1354859, 0, 1354859}};
  for (int kind = 1; kind <= 8; ++kind) {
    const TDocumentMode& mode = DocumentMode(kind);
    // Kinds with an account row are saved for a member so that the row has someone to belong to;
    // the others use customer "0".
    const std::string party = mode.AccountRow ? "M1" : "0";
    for (const std::string issued : {"0", "1"}) {
      for (const std::string now : {"0", "1"}) {
        SCOPED_TRACE("mode " + std::to_string(kind) + " issued " + issued + " now " + now);
        // Kinds without VAT expect the flat figures under both settings, so for them a change of
        // setting must have no effect at all.
        const Figures& expected = !mode.Vat ? flat : issued == "1" ? inside : on_top;
        TypeVat(issued);
        auto before = Core(kind);
        const TDocumentHeader header = SavedHeader(*before, party);
        ASSERT_TRUE(Add(*before, header, kT, 134115900).ok());
        ASSERT_TRUE(Add(*before, header, 3 * kT, 10 * kT).ok());
        EXPECT_EQ(Totals(mode, header.InvNo), expected.issued);
        // This snapshot is compared twice: after the header is saved again, and after a line has
        // been added and deleted.
        const std::string issued_amounts = Amounts(mode, header.InvNo);

        // A window opened after the setting changed (or not): it shows the stored figures,
        // and saving the header again with a changed remark changes no amount.
        TypeVat(now);
        auto after = Core(kind);
        const TDocumentTotals shown = after->RecalcTotals(header.InvNo, 0);
        EXPECT_EQ((std::vector<int64_t>{shown.Total, shown.Tax, shown.GrandTotal}),
                  expected.issued);
        // The edit starts from the header as stored, so the remark is the only thing changed and a
        // difference in the amounts can come only from the save.
        TDocumentHeader edited = *after->ReadHeader(header.InvNo);
        edited.RefOrder = "remark";
        ASSERT_TRUE(after->SaveHeader(edited, {TEditState::kEdit}, ui_).ok());
        EXPECT_EQ(
            Text(std::string("select ref_order from ") + mode.HeaderTable + " where inv_no = :p0",
                 {header.InvNo}),
            "remark");
        EXPECT_EQ(Amounts(mode, header.InvNo), issued_amounts);

        // A line added now is priced as the document's other lines, and records it.
        const TSaveOutcome added = Add(*after, header, kT, 107 * kT);
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(Totals(mode, header.InvNo), expected.added);
        EXPECT_EQ(
            Satang("select sum(total) from " + std::string(mode.LineTable) + " where inv_no = :p0",
                   {header.InvNo}),
            mode.Vat ? expected.added[2] : expected.added[0]);
        if (mode.AccountRow) {
          EXPECT_EQ(Satang("select amount from bank where inv_no = :p0", {header.InvNo}),
                    expected.added[2]);
        }
        if (mode.AccountRow || mode.Vat) {
          // The new line must record the pricing the document was issued under, not the current
          // setting. Otherwise one document would hold lines that disagree about where their tax
          // lies.
          EXPECT_EQ(
              Text("select v_status from " + std::string(mode.LineTable) + " where auto = :p0",
                   {added.Auto}),
              issued);
        }
        // Deleting the added line must also restore each remaining line's share of the tax, since
        // the snapshot compares the lines one by one and not just their sums.
        ASSERT_TRUE(after->DeleteLine(added.Auto, header, ui_).ok());
        EXPECT_EQ(Amounts(mode, header.InvNo), issued_amounts);

        // A new document takes the setting of today.
        const TDocumentHeader fresh = SavedHeader(*after, party);
        ASSERT_TRUE(Add(*after, fresh, kT, 134115900).ok());
        ASSERT_TRUE(Add(*after, fresh, 3 * kT, 10 * kT).ok());
        EXPECT_EQ(Totals(mode, fresh.InvNo), (!mode.Vat    ? flat
                                              : now == "1" ? inside
                                                           : on_top)
                                                 .issued);
      }
    }
  }
}

// A purchase of an older file entered with the tax inside its prices: its lines say "0" as
// such lines always did, their figures hold the tax inside.  Saved again under either
// setting, it keeps 100.00 + 7.00 = 107.00.
TEST_F(DocumentPricingTest, AnOlderPurchaseIsReadFromItsFigures) {
  const TDocumentMode& mode = DocumentMode(4);
  // Written directly to the tables because a line saved through the core could record a different
  // V_STATUS. The amounts here are in whole units, while the expected values further down are in
  // satang.
  Run("insert into order0 (inv_no, inv_type, cust_no, tax_rate, total, discount, tax, "
      "sum_total) values ('BUYV4000001', '4', '0', 7, 100, 0, 7, 107)");
  Run("insert into order1 (inv_no, pro_no, pro_qty, unit_price, discount, v_status, price, "
      "tax_rate, tax, total, stk_post) values ('BUYV4000001', 'P1', 1, 107, 0, '0', 107, 7, 7, "
      "107, 2)");
  // The second pass works on the document as the first one saved it, so the first save must not
  // have disturbed the figures from which the pricing is read.
  for (const std::string type_vat : {"1", "0"}) {
    SCOPED_TRACE(type_vat);
    TypeVat(type_vat);
    auto core = Core(4);
    TDocumentHeader header = *core->ReadHeader("BUYV4000001");
    ASSERT_TRUE(core->SaveHeader(header, {TEditState::kEdit}, ui_).ok());
    // The line's total equals its price of 107, which shows the tax is inside. Taking its "0" at
    // face value would put 7.49 on top and give 114.49.
    EXPECT_EQ(Totals(mode, "BUYV4000001"), (std::vector<int64_t>{10000, 700, 10700}));
  }
}

}  // namespace
}  // namespace sdb::app
