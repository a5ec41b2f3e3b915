// Labels: creditnotes docmodel multiuser
// Credit notes on the document core: the credit line and the five totals in exact satang, the
// shared VAT-sale numbering, line saves and deletes that commit with the header totals or leave
// the file as it was, and VAT sale invoices that the credit-note rules never change; two
// workstations as real processes saving notes and sales get distinct numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_stock.h"
#include "tests/app/documents/core/document_test_util.h"
#include "tests/app/platform/child_workstation.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

constexpr int64_t kT = 10000;  // ten-thousandths per unit

// Holds only what a user enters; the amounts are filled in by ComputeCreditLine. Quantity, unit
// price, discount and tax rate are all in ten-thousandths, so 10 * kT as a discount is 10 %, while
// the computed price, tax and total are in satang.
TCreditLine Credit(int64_t credited_t, int64_t price_t, int64_t discount_t = 0,
                   int64_t rate_t = 7 * kT, const std::string& inv_ref = "") {
  TCreditLine line;
  line.Credited = credited_t;
  line.Line.UnitPrice = price_t;
  line.Line.Discount = discount_t;
  line.Line.TaxRate = rate_t;
  line.InvRef = inv_ref;
  return line;
}

// The credited quantity is entered as a positive number and turns negative in the line, with its
// amounts. Type "0" adds the tax to the price: 100.00 gives 7.00 and 107.00. Type "1" finds it
// inside: 107.00 × 7 / 107 = 7.00. Half a satang rounds away from zero: 0.125 becomes -13 satang,
// and 7 % of 1.50, which is 10.5 satang, becomes -11. An unknown type gives no tax.
TEST(CreditNoteAmountsTest, CreditLineTable) {
  struct Case {
    const char* name;
    const char* type_vat;
    TCreditLine line;
    int64_t quantity, price, tax, total;
  } cases[] = {
      {"prices without tax", "0", Credit(kT, 100 * kT), -kT, -10000, -700, -10700},
      {"prices with tax", "1", Credit(kT, 107 * kT), -kT, -10700, -700, -10700},
      {"rate 0 without", "0", Credit(kT, 100 * kT, 0, 0), -kT, -10000, 0, -10000},
      {"rate 0 with", "1", Credit(kT, 100 * kT, 0, 0), -kT, -10000, 0, -10000},
      {"three credited", "0", Credit(3 * kT, 10 * kT), -3 * kT, -3000, -210, -3210},
      {"discount 10 %", "0", Credit(2 * kT, 50 * kT, 10 * kT), -2 * kT, -9000, -630, -9630},
      {"discount -10 % raises", "0", Credit(2 * kT, 50 * kT, -10 * kT), -2 * kT, -11000, -770,
       -11770},
      {"half satang of the gross", "0", Credit(kT, 1250, 0, 0), -kT, -13, 0, -13},
      {"half satang of the tax", "0", Credit(kT, 15000), -kT, -150, -11, -161},
      {"unknown tax type", "", Credit(kT, 100 * kT), -kT, -10000, 0, -10000},
  };
  // Taken by reference, and not const, because the computation writes its results into the line it
  // is given.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComputeCreditLine(c.type_vat, c.line);
    EXPECT_EQ(c.line.Line.Quantity, c.quantity);
    EXPECT_EQ(c.line.Line.Price, c.price);
    EXPECT_EQ(c.line.Line.Tax, c.tax);
    EXPECT_EQ(c.line.Line.Total, c.total);
  }
}

// The old value counts each credited document once, the credit comes from the lines, and the rest
// follows: corrected = old + credit and net = credit + VAT, with credit and VAT negative. One line
// of 100.00 against 500.00 gives 50000, 40000, -10000, -700 and -10700.
TEST(CreditNoteAmountsTest, FiveTotalsTable) {
  // What the lookup answers for each document, in satang. The third stands for a credit note,
  // whose value is itself negative.
  const std::map<std::string, int64_t> values = {
      {"SALV2000001", 50000}, {"SALV2000002", 30000}, {"SALV2000003", -10700}};
  struct Case {
    const char* name;
    const char* type_vat;
    std::vector<TCreditLine> lines;
    TCreditNoteTotals totals;  // old, corrected, credit, vat, net
    // How often the lookup may be called; a document repeated in the lines, or one with a kept
    // value, must not add to it.
    int asked;
  };
  // A line without a VAT mode of its own is in the setting's (the case's type).
  auto line = [](const char* ref, int64_t price_t = 100 * kT, int64_t discount_t = 0,
                 int64_t rate_t = 7 * kT, const char* v_status = "") {
    // Computed as type "0" whatever the case's type, so the totals cannot simply add up the line's
    // own tax: the 107.00 line carries 7.49 from here, while its case under type "1" expects 7.00.
    TCreditLine l = Credit(kT, price_t, discount_t, rate_t, ref);
    ComputeCreditLine("0", l);
    // Set after the computation, so the case's own mode is what the line carries into the totals.
    l.Line.VStatus = v_status;
    return l;
  };
  // The kept 450.00 differs from the 500.00 the lookup would answer, so the result shows which of
  // the two was used.
  auto kept = [&line](const char* ref, int64_t issued_value) {
    TCreditLine l = line(ref);
    l.IssuedValue = issued_value;
    return l;
  };
  const std::vector<Case> cases = {
      {"no lines", "0", {}, {0, 0, 0, 0, 0}, 0},
      {"one line without tax", "0", {line("SALV2000001")}, {50000, 40000, -10000, -700, -10700}, 1},
      // Old and corrected before VAT: their difference is the credit value, not the credited
      // price with its tax.
      {"one line with tax",
       "1",
       {line("SALV2000001", 107 * kT)},
       {50000, 40000, -10000, -700, -10700},
       1},
      {"one invoice's two lines count it once",
       "0",
       {line("SALV2000001"), line("SALV2000001")},
       {50000, 30000, -20000, -1400, -21400},
       1},
      {"two invoices count both",
       "0",
       {line("SALV2000001"), line("SALV2000002")},
       {80000, 60000, -20000, -1400, -21400},
       2},
      {"empty INV_REF adds no old value", "0", {line("")}, {0, -10000, -10000, -700, -10700}, 0},
      {"a credit note credited",
       "0",
       {line("SALV2000003")},
       {-10700, -20700, -10000, -700, -10700},
       1},
      {"a negative discount is not in the totals",
       "0",
       {line("", 100 * kT, -10 * kT)},
       {0, -10000, -10000, -700, -10700},
       0},
      {"rate 0 adds no tax", "1", {line("", 100 * kT, 0, 0)}, {0, -10000, -10000, 0, -10000}, 0},
      // Each line in the mode it was saved under, whatever the setting: 100.00 without the
      // tax and 107.00 with it credit 100.00 and 7.00 of tax each.
      {"lines of both modes",
       "1",
       {line("", 100 * kT, 0, 7 * kT, "0"), line("", 107 * kT, 0, 7 * kT, "1")},
       {0, -20000, -20000, -1400, -21400},
       0},
      {"a line saved without the tax, the setting now with it",
       "1",
       {line("", 100 * kT, 0, 7 * kT, "0")},
       {0, -10000, -10000, -700, -10700},
       0},
      // The value a note's lines keep for a document is its old value: the document is not
      // asked again.
      {"a kept value",
       "0",
       {kept("SALV2000001", 45000), line("SALV2000001")},
       {45000, 25000, -20000, -1400, -21400},
       0},
      {"one document kept, one asked",
       "0",
       {kept("SALV2000001", 45000), line("SALV2000002")},
       {75000, 55000, -20000, -1400, -21400},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    // at() throws for a number that is not in the table, so asking for the empty INV_REF would
    // fail the test and not just raise the count.
    const TCreditNoteTotals t = CreditNoteTotals(c.type_vat, c.lines, [&](std::string_view ref) {
      ++asked;
      return values.at(std::string(ref));
    });
    EXPECT_EQ(t, c.totals) << t.OldValue << " " << t.Corrected << " " << t.Credit << " "
                           << t.Vat << " " << t.Net;
    EXPECT_EQ(asked, c.asked);
  }
}

// Each credited document is asked for once, whatever the order of the lines against it.
TEST(CreditNoteAmountsTest, EachDocumentIsAskedOnce) {
  std::vector<TCreditLine> lines;
  // Repeated documents are not next to each other, and the AUTO numbers do not follow the list
  // order. The expected order of questions is that of first appearance in the list: 2000002, then
  // 2000001. The line with an empty reference causes no question.
  for (const auto& [ref, auto_no] : {std::pair{"SALV2000002", 31}, std::pair{"SALV2000001", 40},
                                     std::pair{"SALV2000002", 12}, std::pair{"", 5},
                                     std::pair{"SALV2000001", 41}}) {
    TCreditLine line = Credit(kT, 100 * kT, 0, 7 * kT, ref);
    line.Line.Auto = auto_no;
    lines.push_back(line);
  }
  std::vector<std::string> asked;
  const TCreditNoteTotals t = CreditNoteTotals("1", lines, [&](std::string_view ref) {
    asked.emplace_back(ref);
    return int64_t{100000};
  });
  // Two documents at 1000.00 each make an old value of 2000.00, although four lines refer to them.
  EXPECT_EQ(asked, (std::vector<std::string>{"SALV2000002", "SALV2000001"}));
  EXPECT_EQ(t.OldValue, 200000);
  EXPECT_EQ(t.OldValue - t.Corrected, -t.Credit);
}

// Notes count earlier by their running number in the sequence they share with the invoices.
TEST(CreditNoteAmountsTest, IssueOrderIsTheRunningNumber) {
  // Only the running number decides, not the prefix: SALV2000003 comes before ABCD2000004 although
  // it sorts after it as text. The order is strict, so a number is not before itself.
  struct Case {
    const char *a, *b;
    bool before;
  } cases[] = {
      {"SALV2000001", "SALV2000002", true},  {"SALV2000010", "SALV2000009", false},
      {"SALV2000005", "SALV2000005", false}, {"ABCD2000003", "SALV2000004", true},
      {"SALV2000003", "ABCD2000004", true},  {"ZZZZ2000004", "AAAA2000003", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(IssuedBefore(c.a, c.b), c.before);
  }
}

TEST(CreditNoteAmountsTest, HeaderSaveRefusalsTable) {
  using V = std::vector<std::string>;
  // Entries are the date's validity, the term, the staff name and the member code. A bad date is
  // reported alone even when the other fields are empty, whereas an unknown term and a missing
  // member are reported together, in that order. A member code of blanks counts as missing.
  struct Case {
    THeaderEntry entry;
    V refusals;
  } cases[] = {
      {{true, "สด", "สมชาย", "M1"}, {}},
      {{true, "6 ด.", "สมชาย", "M1"}, {}},
      {{true, "สด", "สมชาย", ""}, {kMsgNoMember}},  // a new note before any lookup
      {{true, "สด", "สมชาย", "  "}, {kMsgNoMember}},
      {{true, "10 ว.", "สมชาย", "M1"}, {kMsgTermUnknown}},  // typed by hand
      {{true, "10 ว.", "สมชาย", ""}, {kMsgTermUnknown, kMsgNoMember}},
      {{false, "", "", ""}, {kMsgBadDate}},
      {{true, "", "สมชาย", "M1"}, {kMsgBadTerm}},
      {{true, "สด", "", "M1"}, {kMsgBadStaff}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeaderSaveRefusals(c.entry), c.refusals) << c.entry.Term << "|" << c.entry.CustNo;
}

// Runs the credit-note core against a real file with a scripted user: the callbacks in ui_ record
// what is shown or asked and answer from members that a test can change between calls. A note
// normally goes through NewNote, SaveNote and then SaveLine, because lines need a saved header to
// belong to.
class CreditNoteTest : public TDocumentCoreTest {
 protected:
  // Prices start as without tax (type "0") and the sale prefix as SALV. The member and the product
  // must exist before the tests save notes and lines that name them.
  void SetUp() override {
    Run("update tovansys set type_vat = :p0, prefix2 = :p1",
        {std::string("0"), std::string("SALV")});
    ui_.Show = [this](std::string_view text) { shown_.emplace_back(text); };
    // Counts the question and always gives an answer, so a test refuses a number by setting a bad
    // one, not by cancelling.
    ui_.AskFirstNumber = [this] {
      ++asked_;
      return std::optional<std::string>(first_number_);
    };
    // Every question in a test gets the same answer until answer_ is changed; the recorded
    // questions show whether the core asked at all.
    ui_.Confirm = [this](std::string_view question) {
      questions_.emplace_back(question);
      return answer_;
    };
    AddMember("M1");
    AddProduct("P1", "0", 0);
  }
  // The settings are read when the core is made, so a test that changes tovansys must do so before
  // calling this.
  std::unique_ptr<TCreditNoteCore> Notes() {
    return std::make_unique<TCreditNoteCore>(database_, ReadDocumentSettings(database_));
  }
  // A header as a window holds it before the first save, under a temporary number made from
  // `random`: 7 gives TEMP7. The credit term is converted because the core works with cp874 text.
  TDocumentHeader NewNote(int random = 7) {
    TDocumentHeader header = NewCreditNoteHeader(random, "15/03/2569");
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    return header;
  }
  // Changes the header it is given: after a successful save it carries the issued number, and
  // after a failed one it still has the temporary number and can be saved again.
  TSaveOutcome SaveNote(TCreditNoteCore& notes, TDocumentHeader& header) {
    return notes.SaveHeader(header, {TEditState::kAdd, "10:00:00"}, ui_);
  }
  // A VAT sale invoice through the document core, with one line of `quantity` x 100.00.
  TDocumentHeader SaleInvoice(double quantity = 2) {
    // Kind 2 is the VAT sale, which takes its number from the same sequence as the notes, so each
    // call moves que_inv_v on by one. Failures are reported with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    TDocumentCore sale(database_, 2, ReadDocumentSettings(database_));
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(1);
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    EXPECT_TRUE(sale.SaveHeader(header, {TEditState::kAdd, "09:00:00", 46000, "2"}, ui_).ok());
    TDocumentLine line;
    line.ProNo = "P1";
    line.Quantity = static_cast<int64_t>(quantity * kT);
    line.UnitPrice = 100 * kT;
    line.TaxRate = 7 * kT;
    EXPECT_TRUE(sale.SaveLine(line, TEditState::kAdd, header, "1", ui_).ok());
    return header;
  }
  // Credits product P1 at 100.00 and 7 %, the terms SaleInvoice sells it at, so a credited unit is
  // worth -100.00 before tax and -107.00 with it.
  TCreditLine CreditOf(const std::string& inv_ref, int64_t credited_t) {
    TCreditLine line = Credit(credited_t, 100 * kT, 0, 7 * kT, inv_ref);
    line.Line.ProNo = "P1";
    return line;
  }
  std::string Que() { return Text("select que_inv_v from que"); }
  // Everything a credit-note rule may write, as text.
  std::string State() {
    // Joined into one string so that a test can compare before and after in one step. The counts
    // reveal added or removed rows and the sums changed amounts, in the sequence, the headers, the
    // lines and the account rows.
    std::string state;
    for (const char* sql :
         {"select que_inv_v from que", "select count(*) from invoice",
          "select sum(total) from invoice", "select sum(tax) from invoice",
          "select sum(sum_total) from invoice", "select max(cust_no) from invoice",
          "select count(*) from invoice1", "select sum(pro_qty) from invoice1",
          "select sum(price) from invoice1", "select count(*) from bank",
          "select sum(amount) from bank"})
      state += Text(sql) + "|";
    return state;
  }

  // Its callbacks capture `this`, so they always see the present values of the members below.
  TDocumentUi ui_;
  std::vector<std::string> shown_;
  std::vector<std::string> questions_;
  // Six digits are a valid answer; the core puts the prefix and the kind digit in front.
  std::string first_number_ = "000001";
  int asked_ = 0;
  bool answer_ = true;
};

// A number is the prefix, the digit 2 and six running digits. The stored last number supplies the
// next one as long as its prefix matches the setting; with another prefix or an empty sequence the
// user is asked for the first number.
TEST_F(CreditNoteTest, NumberedInTheVatSaleSequence) {
  struct Case {
    const char* name;
    const char* stored;  // que_inv_v before ("" empty)
    const char* prefix2;
    const char* answer;  // the first-number box
    const char* number;  // the note's number, "" when refused
    int asked;
  } cases[] = {
      {"next after a sale", "SALV2000041", "SALV", "000001", "SALV2000042", 0},
      {"000999 runs on to 001000", "SALV2000999", "SALV", "000001", "SALV2001000", 0},
      {"a changed prefix asks", "SALV2000041", "CRDN", "001007", "CRDN2001007", 1},
      {"an empty sequence asks", "", "SALV", "000001", "SALV2000001", 1},
      {"five digits are refused", "", "SALV", "00042", "", 1},
      {"999999 has no successor", "SALV2999999", "SALV", "000001", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without headers, so the count of 0 and the selects without a condition
    // below speak of this case's note alone.
    Run("delete from invoice");
    Run("update que set que_inv_v = :p0", {std::string(c.stored)});
    Run("update tovansys set prefix2 = :p0", {std::string(c.prefix2)});
    first_number_ = c.answer;
    asked_ = 0;
    // Made only now, so that the core reads the prefix set for this case.
    auto notes = Notes();
    TDocumentHeader header = NewNote();
    const TSaveOutcome outcome = SaveNote(*notes, header);
    EXPECT_EQ(asked_, c.asked);
    // A refusal must leave no trace: no header and the sequence as it was. The full sequence is
    // refused without asking, the five-digit answer after asking once.
    if (*c.number == '\0') {
      EXPECT_EQ(outcome.Result, TSaveResult::kInvalid);
      EXPECT_EQ(Count("invoice"), 0);
      EXPECT_EQ(Que(), c.stored);
      continue;
    }
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(header.InvNo, c.number);
    EXPECT_EQ(Que(), c.number);
    // Kind "0" is what marks a credit note in the table it shares with the invoices.
    EXPECT_EQ(Text("select inv_type from invoice"), "0");
    EXPECT_EQ(Text("select tax_rate from invoice"), "7");
  }
}

TEST_F(CreditNoteTest, NotesAndTaxInvoicesTakeConsecutiveNumbers) {
  // Starts at 10 so that a sale, a note and another sale must take 11, 12 and 13; separate
  // sequences, or a gap, would show at once.
  Run("update que set que_inv_v = :p0", {std::string("SALV2000010")});
  const TDocumentHeader sale = SaleInvoice();
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  const TDocumentHeader next_sale = SaleInvoice();
  EXPECT_EQ(sale.InvNo, "SALV2000011");
  EXPECT_EQ(note.InvNo, "SALV2000012");
  EXPECT_EQ(next_sale.InvNo, "SALV2000013");
  EXPECT_EQ(Count("bank"), 2);  // the sales' account rows; a credit note has none
  EXPECT_EQ(Text("select count(*) from bank where inv_no = :p0", {note.InvNo}), "0");
}

TEST_F(CreditNoteTest, ANewNoteStartsItsNeverSetColumnsEmpty) {
  auto notes = Notes();
  TDocumentHeader header = NewNote();
  // As held after a sale invoice was shown.
  header.OfNo = "X";
  header.RefBill = "Y";
  header.GetMoney = "01/01/2569";
  header.FgMoney = 1;
  header.Earn = 5 * kT;
  header.Fp = "1";
  header.FgBye = "1";
  ASSERT_TRUE(SaveNote(*notes, header).ok());
  // One condition over the columns together: a single one that kept its held value would bring the
  // count down to 0.
  EXPECT_EQ(Text("select count(*) from invoice where of_no is null and ref_bill is null and "
                 "get_money is null and fg_money = 0 and earn = 0 and fp is null and "
                 "fg_bye is null"),
            "1");
}

// An edit takes the user's text but not the time or the rate held in the window, and it works out
// the totals from the stored lines. The test changes all of these in the held header and looks at
// which ones arrive in the file.
TEST_F(CreditNoteTest, AnEditRewritesTheHeaderButKeepsItsTimeAndRate) {
  const TDocumentHeader sale = SaleInvoice();
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  TCreditLine line = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(line, TEditState::kAdd, note, ui_).ok());
  TDocumentHeader held = *notes->Document().ReadHeader(note.InvNo);
  held.RefOrder = platform::Utf8ToCp874("สินค้าชำรุด");
  held.InvTime = "23:59:59";
  held.TaxRate = 0;
  held.Total = 0;  // stale totals are recomputed from the lines
  ASSERT_TRUE(notes->SaveHeader(held, {TEditState::kEdit}, ui_).ok());
  EXPECT_EQ(Text("select ref_order from invoice where inv_no = :p0", {note.InvNo}),
            "สินค้าชำรุด");
  EXPECT_EQ(Text("select inv_time from invoice where inv_no = :p0", {note.InvNo}), "10:00:00");
  EXPECT_EQ(Text("select tax_rate from invoice where inv_no = :p0", {note.InvNo}), "7");
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {note.InvNo}), -10700);
  // An edit issues no number, so the sequence still ends at this note.
  EXPECT_EQ(Que(), note.InvNo);
}

TEST_F(CreditNoteTest, AFailureAtTheHeaderInsertLeavesQue) {
  // Injects a failure at the insert, so that a number already taken for the note would have to be
  // given back.
  Run("update que set que_inv_v = :p0", {std::string("SALV2000041")});
  auto notes = Notes();
  notes->SetStatementHook([](std::string_view sql) {
    if (sql.find("insert into invoice") != std::string_view::npos)
      throw std::runtime_error("injected");
  });
  TDocumentHeader header = NewNote();
  EXPECT_EQ(SaveNote(*notes, header).Result, TSaveResult::kLocked);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgLocked});
  EXPECT_EQ(Que(), "SALV2000041");
  EXPECT_EQ(Count("invoice"), 0);
  // The caller's header gets its number only from a successful save. It is still temporary here,
  // so the same header can be saved again below, and it takes 42 without leaving a gap.
  EXPECT_EQ(header.InvNo, "TEMP7");
  notes->SetStatementHook({});
  ASSERT_TRUE(SaveNote(*notes, header).ok());
  EXPECT_EQ(header.InvNo, "SALV2000042");
}

// Adds, edits and deletes one line, checking after each step that the header's stored totals moved
// with it. The invoice is 5 × 100.00, so 3 credited units give -300.00, -21.00 of tax and -321.00,
// and bring 500.00 down to 200.00.
TEST_F(CreditNoteTest, LinesCommitWithTheHeaderTotals) {
  const TDocumentHeader sale = SaleInvoice(5);
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());

  TCreditLine line = CreditOf(sale.InvNo, 3 * kT);
  const TSaveOutcome added = notes->SaveLine(line, TEditState::kAdd, note, ui_);
  ASSERT_TRUE(added.ok());
  // The table keeps the returned quantity as a negative number; ReadLines turns it back into the 3
  // the user entered.
  EXPECT_EQ(Text("select pro_qty from invoice1 where auto = :p0", {added.Auto}), "-3");
  EXPECT_EQ(Text("select stk_post from invoice1 where auto = :p0", {added.Auto}), "8");
  EXPECT_EQ(Text("select v_status from invoice1 where auto = :p0", {added.Auto}), "0");
  EXPECT_EQ(notes->ReadLines(note.InvNo).at(0).Credited, 3 * kT);  // shown 3 again in edit
  EXPECT_EQ(Satang("select total from invoice where inv_no = :p0", {note.InvNo}), -30000);
  EXPECT_EQ(Satang("select tax from invoice where inv_no = :p0", {note.InvNo}), -2100);
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {note.InvNo}), -32100);
  const TCreditNoteTotals totals = notes->Totals(note.InvNo);
  EXPECT_EQ(totals.OldValue, 50000);  // the whole invoice
  EXPECT_EQ(totals.Corrected, 20000);

  // The add wrote the new line's AUTO into `line`, so this edit finds the same row.
  line.Credited = kT;
  ASSERT_TRUE(notes->SaveLine(line, TEditState::kEdit, note, ui_).ok());
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {note.InvNo}), -10700);
  // The sale's line and the note's: the edit rewrote its row and did not add one.
  EXPECT_EQ(Count("invoice1"), 2);

  // With its last line gone, the note keeps its header, and the stored totals fall to 0.
  ASSERT_TRUE(notes->DeleteLine(added.Auto, note, ui_).ok());
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {note.InvNo}), "0");
  for (const char* column : {"total", "tax", "sum_total", "discount"})
    EXPECT_EQ(Satang(std::string("select ") + column + " from invoice where inv_no = :p0",
                     {note.InvNo}),
              0);

  // An edited line that is gone is saved against nothing.
  EXPECT_EQ(notes->SaveLine(line, TEditState::kEdit, note, ui_).Result, TSaveResult::kInvalid);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgNotFound});
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {note.InvNo}), "0");
}

// Three lines of 0.10 at 7 % have a note tax of 2 satang (once over 0.30), while each line
// alone rounds to 1: the stored lines carry shares of the note's tax that add up to it, after
// every add, edit and delete.
TEST_F(CreditNoteTest, LineTaxesAndTotalsAddUpToTheNotes) {
  for (const char* type_vat : {"0", "1"}) {
    SCOPED_TRACE(type_vat);
    // Set before Notes(), because the core reads the type when it is made.
    Run("update tovansys set type_vat = :p0", {std::string(type_vat)});
    auto notes = Notes();
    TDocumentHeader note = NewNote();
    ASSERT_TRUE(SaveNote(*notes, note).ok());
    // Run after each step, because adding, editing or deleting one line changes the note's tax and
    // with it the shares that the remaining lines must carry.
    auto check = [&](const char* step) {
      SCOPED_TRACE(step);
      EXPECT_EQ(Satang("select sum(tax) from invoice1 where inv_no = :p0", {note.InvNo}),
                Satang("select tax from invoice where inv_no = :p0", {note.InvNo}));
      if (std::string(type_vat) == "0")
        EXPECT_EQ(Satang("select sum(total) from invoice1 where inv_no = :p0", {note.InvNo}),
                  Satang("select sum_total from invoice where inv_no = :p0", {note.InvNo}));
    };
    std::vector<int64_t> autos;
    for (int i = 0; i < 3; ++i) {
      TCreditLine line = Credit(kT, 1000);
      line.Line.ProNo = "P1";
      const TSaveOutcome saved = notes->SaveLine(line, TEditState::kAdd, note, ui_);
      ASSERT_TRUE(saved.ok());
      autos.push_back(saved.Auto);
      // The save hands the stored share back to the caller, so the line on screen shows the tax in
      // the file and not its own rounding.
      EXPECT_EQ(line.Line.Tax, Satang("select tax from invoice1 where auto = :p0", {saved.Auto}));
    }
    check("three added");
    // Without tax, 7 % of 0.30 is 2.1 satang; with the tax inside, 0.30 × 7 / 107 is 1.96. Both
    // round to 2, so one figure serves both types.
    EXPECT_EQ(Satang("select tax from invoice where inv_no = :p0", {note.InvNo}), -2);
    TCreditLine edited = notes->ReadLines(note.InvNo).at(1);
    // The note now credits 0.40, whose tax rounds to 3 satang in either mode; deleting a line of
    // 0.10 brings it back to 2. The shares must follow both changes.
    edited.Credited = 2 * kT;
    ASSERT_TRUE(notes->SaveLine(edited, TEditState::kEdit, note, ui_).ok());
    check("one edited");
    ASSERT_TRUE(notes->DeleteLine(autos[0], note, ui_).ok());
    check("one deleted");
    // The second type starts without the first one's lines and headers.
    Run("delete from invoice1");
    Run("delete from invoice");
  }
}

// The pick list offers the lines of VAT sale invoices only: neither a flat-rate sale nor a
// credit note, which shares the invoices' digit but is no sale to credit.
TEST_F(CreditNoteTest, ThePickListHoldsOnlyVatSaleInvoices) {
  // Stores one document of each sort in the shared table: a VAT sale of 4, a flat-rate sale of
  // kind 1 and a note against the first. The list must pick out the sale's line from the three.
  const TDocumentHeader sale = SaleInvoice(4);
  TDocumentCore flat(database_, 1, ReadDocumentSettings(database_));
  TDocumentHeader flat_sale;
  flat_sale.InvNo = TempDocumentNo(2);
  flat_sale.CustNo = "M1";
  ASSERT_TRUE(flat.SaveHeader(flat_sale, {TEditState::kAdd, "09:00:00", 46000, "2"}, ui_).ok());
  TDocumentLine flat_line;
  flat_line.ProNo = "P1";
  flat_line.Quantity = kT;
  ASSERT_TRUE(flat.SaveLine(flat_line, TEditState::kAdd, flat_sale, "1", ui_).ok());
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  TCreditLine line = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(line, TEditState::kAdd, note, ui_).ok());

  const std::vector<TPickLine> all = notes->ReadPickList();
  ASSERT_EQ(all.size(), 1u);  // the sale's line, neither the note's nor the flat-rate sale's
  EXPECT_EQ(all[0].InvNo, sale.InvNo);
  EXPECT_EQ(all[0].Quantity, 4 * kT);
  EXPECT_EQ(all[0].Price, 40000);
  EXPECT_EQ(notes->ReadPickList(sale.InvNo).size(), 1u);
  // Asking for an unsuitable document by its number must not get round the filter.
  EXPECT_TRUE(notes->ReadPickList(note.InvNo).empty());
  EXPECT_TRUE(notes->ReadPickList(flat_sale.InvNo).empty());
  // A sale whose kind was stored empty is still a sale.
  Run("update invoice set inv_type = :p0 where inv_no = :p1", {std::string(), sale.InvNo});
  EXPECT_EQ(notes->ReadPickList().size(), 1u);
  EXPECT_TRUE(notes->ReadPickList("SALV2999999").empty());
  // The product code matches whatever its case. An empty invoice number finds nothing, even for a
  // product that has been sold.
  EXPECT_TRUE(notes->FindPickLine(sale.InvNo, "p1"));
  EXPECT_FALSE(notes->FindPickLine(sale.InvNo, "P2"));
  EXPECT_FALSE(notes->FindPickLine("", "P1"));
}

TEST_F(CreditNoteTest, TheEmployeeCodeFollowsTheName) {
  // Two employees share a name that differs only in case, and the higher code is inserted first.
  // The lookup ignores case and takes the lowest code, so the answer is S1 whatever the order of
  // insertion.
  for (const auto& [no, name] : std::vector<std::pair<std::string, std::string>>{
           {"S2", "Somchai"}, {"S1", "somchai"}, {"S3", "สมหญิง"}})
    Run("insert into sale (sale_no, sale_name) values (:p0, :p1)", {no, name});
  auto notes = Notes();
  EXPECT_EQ(notes->SaleNoOfName("SOMCHAI"), "S1");
  // The Thai name is converted first because the core compares names in cp874.
  EXPECT_EQ(notes->SaleNoOfName(platform::Utf8ToCp874("สมหญิง")), "S3");
  // An unknown name gives no value at all, which differs from an empty code.
  EXPECT_EQ(notes->SaleNoOfName("Nobody"), std::nullopt);
}

// Each kind of line save is failed once at its first statement and once at its second. The second
// is the telling case: the line has been written by then, and it must be undone because the totals
// did not follow.
TEST_F(CreditNoteTest, AFailureAtAnyLineStatementChangesNothing) {
  const TDocumentHeader sale = SaleInvoice();
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  TCreditLine kept = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(kept, TEditState::kAdd, note, ui_).ok());

  // Each attempt works on a fresh copy of its line, so a failed save cannot alter `kept`, which
  // the later attempts still need.
  const std::vector<std::pair<const char*, std::function<TSaveResult()>>> saves = {
      {"add", [&] {
         TCreditLine line = CreditOf(sale.InvNo, 2 * kT);
         return notes->SaveLine(line, TEditState::kAdd, note, ui_).Result;
       }},
      {"edit", [&] {
         TCreditLine line = kept;
         line.Credited = 2 * kT;
         return notes->SaveLine(line, TEditState::kEdit, note, ui_).Result;
       }},
      {"delete", [&] { return notes->DeleteLine(kept.Line.Auto, note, ui_).Result; }},
  };
  for (const auto& [name, save] : saves) {
    for (int fail_at = 0; fail_at < 2; ++fail_at) {  // the line's statement, the totals'
      SCOPED_TRACE(std::string(name) + " " + std::to_string(fail_at));
      const std::string before = State();
      int seen = 0;
      // The hook refers to variables of this loop pass, so it is removed right after the save,
      // before they go out of scope.
      notes->SetStatementHook([&](std::string_view) {
        if (seen++ == fail_at) throw std::runtime_error("injected");
      });
      shown_.clear();
      EXPECT_EQ(save(), TSaveResult::kLocked);
      notes->SetStatementHook({});
      EXPECT_EQ(shown_, std::vector<std::string>{kMsgLocked});
      // Taken anew before each attempt and compared after it: the sequence, the row counts and the
      // sums must all be as they were.
      EXPECT_EQ(State(), before);
    }
  }
}

// The refusal has to rest on the kind stored in the file: the header passed in claims to be a
// note, and still neither it, a new line, the existing line nor the document may be changed or
// deleted.
TEST_F(CreditNoteTest, AVatSaleInvoiceIsNeverChanged) {
  const TDocumentHeader sale = SaleInvoice();
  auto notes = Notes();
  // The sale's line is the only one in the file at this point, so the select needs no condition.
  const int64_t sale_line = std::stoll(Text("select auto from invoice1"));
  const std::string before = State();
  TDocumentHeader shown = *notes->Document().ReadHeader(sale.InvNo);
  shown.InvType = "0";  // as a window holding it would pass it
  EXPECT_EQ(notes->SaveHeader(shown, {TEditState::kEdit}, ui_).Result, TSaveResult::kInvalid);
  TCreditLine line = CreditOf(sale.InvNo, kT);
  EXPECT_EQ(notes->SaveLine(line, TEditState::kAdd, shown, ui_).Result, TSaveResult::kInvalid);
  line.Line.Auto = sale_line;
  EXPECT_EQ(notes->SaveLine(line, TEditState::kEdit, shown, ui_).Result, TSaveResult::kInvalid);
  EXPECT_EQ(notes->DeleteLine(sale_line, shown, ui_).Result, TSaveResult::kInvalid);
  EXPECT_EQ(notes->DeleteDocument(sale.InvNo, ui_).Result, TSaveResult::kInvalid);
  EXPECT_EQ(State(), before);
  // The refusal comes before any confirmation, so the user is never asked about a document that
  // cannot be deleted.
  EXPECT_TRUE(questions_.empty());

  // Nor is a line of another document edited through a note.
  TDocumentHeader note = NewNote();
  // The header is now a real note, but the AUTO in `line` belongs to the sale. The line's own
  // document is checked too, and the sale's quantity stays 2.
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  EXPECT_EQ(notes->SaveLine(line, TEditState::kEdit, note, ui_).Result, TSaveResult::kInvalid);
  EXPECT_EQ(Text("select pro_qty from invoice1 where auto = :p0", {sale_line}), "2");
}

// The other way round: the sale rules, whose window never lists a credit note, refuse one
// passed to them as a document not found and change nothing of it.
TEST_F(CreditNoteTest, ACreditNoteIsNeverChangedByTheSaleRules) {
  const TDocumentHeader sale = SaleInvoice();
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  TCreditLine credit = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(credit, TEditState::kAdd, note, ui_).ok());
  const int64_t note_line = credit.Line.Auto;
  // A note without lines, so that its deletion below is refused for what it is and not because
  // lines still hang on it.
  TDocumentHeader empty_note = NewNote(8);
  ASSERT_TRUE(SaveNote(*notes, empty_note).ok());
  const std::string before = State();

  TDocumentCore sales(database_, 2, ReadDocumentSettings(database_));
  // The sale core can still read a note; it is the saving and deleting that it refuses.
  TDocumentHeader shown = *sales.ReadHeader(note.InvNo);
  shown.RefOrder = "changed";
  TDocumentLine line;
  line.ProNo = "P1";
  line.Quantity = 3 * kT;
  line.UnitPrice = 100 * kT;
  shown_.clear();
  // The order matters: the new line is tried while `line` has no AUTO, and the entry after it sets
  // one.
  const std::vector<std::pair<const char*, std::function<TSaveOutcome()>>> saves = {
      {"header", [&] { return sales.SaveHeader(shown, {TEditState::kEdit}, ui_); }},
      {"new line", [&] { return sales.SaveLine(line, TEditState::kAdd, shown, "1", ui_); }},
      {"edited line",
       [&] {
         line.Auto = note_line;
         return sales.SaveLine(line, TEditState::kEdit, shown, "1", ui_);
       }},
      {"deleted line", [&] { return sales.DeleteLine(note_line, shown, ui_); }},
      {"deleted note", [&] { return sales.DeleteDocument(empty_note.InvNo, ui_); }},
  };
  for (const auto& [what, save] : saves) {
    SCOPED_TRACE(what);
    shown_.clear();
    // These rules answer with kMissing, where the credit-note rules answer kInvalid for a sale
    // passed to them.
    EXPECT_EQ(save().Result, TSaveResult::kMissing);
    EXPECT_EQ(shown_, std::vector<std::string>{kMsgDocumentNotFound});
    EXPECT_EQ(State(), before);
  }
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(Text("select stk_post from invoice1 where auto = :p0", {note_line}), "8");
  // The sale itself is still the sale rules' own.
  TDocumentHeader own = sale;
  // The same kind of edit on the sale itself goes through, so the refusals above depend on the
  // document and not on the change.
  own.RefOrder = "changed";
  EXPECT_TRUE(sales.SaveHeader(own, {TEditState::kEdit}, ui_).ok());
}

// A credit note's returned line takes the goods back into the stock on hand, once.
TEST_F(CreditNoteTest, AReturnedLineCountsBackIntoTheStockOnHandOnce) {
  // 10 bought less 4 sold leaves 6, and 1 credited brings it to 7. A return counted twice would
  // give 8.
  AddPurchase("P1", 10);
  const TDocumentHeader sale = SaleInvoice(4);
  EXPECT_EQ(StockOnHandOfEveryProduct(database_, "P1"), 6 * kT);
  auto notes = Notes();
  TDocumentHeader note = NewNote();
  ASSERT_TRUE(SaveNote(*notes, note).ok());
  TCreditLine credit = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(credit, TEditState::kAdd, note, ui_).ok());
  EXPECT_EQ(StockOnHandOfEveryProduct(database_, "P1"), 7 * kT);
  // A stock-counted product's figure in the line editor follows.
  Run("update product set cut_stock = '1' where pro_no = 'P1'");
  // The same 7 by the other route: the figure that the sale core gives for a product under stock
  // control.
  TDocumentCore sales(database_, 2, ReadDocumentSettings(database_));
  EXPECT_EQ(sales.StockFigure("P1"), 7 * kT);
}

// Goes through the three outcomes of a deletion: refused because of lines, declined by the user,
// and done. Numbers are never taken back, so the sequence keeps the number of a deleted note.
TEST_F(CreditNoteTest, DeleteRules) {
  const TDocumentHeader sale = SaleInvoice();
  auto notes = Notes();
  TDocumentHeader first = NewNote();
  ASSERT_TRUE(SaveNote(*notes, first).ok());
  TDocumentHeader highest = NewNote();
  ASSERT_TRUE(SaveNote(*notes, highest).ok());
  EXPECT_EQ(highest.InvNo, "SALV2000003");

  // With lines: nothing deleted, nothing re-derived.
  TCreditLine line = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(line, TEditState::kAdd, first, ui_).ok());
  // A marker that no derivation would produce: it stays while the numbers are not derived again
  // and is gone as soon as they are.
  Run("update que set que_ord_v = :p0", {std::string("garbage")});
  EXPECT_EQ(notes->DeleteDocument(first.InvNo, ui_).Result, TSaveResult::kHasLines);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgHasLines});
  EXPECT_EQ(Count("invoice"), 3);
  EXPECT_EQ(Text("select que_ord_v from que"), "garbage");

  // No to the second question keeps the note and still re-derives.
  answer_ = false;
  // Declining keeps the note, but the derivation has run by then, so the marker has given way to
  // an empty value.
  EXPECT_EQ(notes->DeleteDocument(highest.InvNo, ui_).Result, TSaveResult::kDeclined);
  EXPECT_EQ(Count("invoice"), 3);
  EXPECT_EQ(Text("select que_ord_v from que"), "");

  // The highest note deleted: its number is not issued again.
  answer_ = true;
  EXPECT_EQ(notes->DeleteDocument(highest.InvNo, ui_).Result, TSaveResult::kSaved);
  EXPECT_EQ(Count("invoice"), 2);
  // The highest number still in the file is 2000002, yet the sequence stays at 2000003, so the
  // next note becomes 2000004 and no number stands for two documents.
  EXPECT_EQ(Que(), "SALV2000003");
  TDocumentHeader next = NewNote();
  ASSERT_TRUE(SaveNote(*notes, next).ok());
  EXPECT_EQ(next.InvNo, "SALV2000004");
}

// Carrying over creates a new note with copies of the old note's lines and sets the old lines to
// zero, in one transaction. The old header and its lines remain, so the test checks both sides:
// what moves, what is left behind and what is dropped.
TEST_F(CreditNoteTest, CarryOverMovesTheLinesToANewNote) {
  const TDocumentHeader sale = SaleInvoice(5);
  auto notes = Notes();
  TDocumentHeader old = NewNote();
  // The discount here and the old total on the first line are there to be dropped: neither may
  // turn up in the new note.
  old.CustDisc = 500;
  ASSERT_TRUE(SaveNote(*notes, old).ok());
  TDocumentHeader empty = NewNote();
  ASSERT_TRUE(SaveNote(*notes, empty).ok());
  TCreditLine first = CreditOf(sale.InvNo, 2 * kT);
  first.OldTotal = 10000;
  ASSERT_TRUE(notes->SaveLine(first, TEditState::kAdd, old, ui_).ok());
  TCreditLine second = CreditOf(sale.InvNo, kT);
  ASSERT_TRUE(notes->SaveLine(second, TEditState::kAdd, old, ui_).ok());
  const TCarryOverContext context{5, "20/04/2569", "20/04/2569", "11:30:00"};

  // No changes nothing.
  answer_ = false;
  std::string before = State();
  EXPECT_EQ(notes->CarryOver(old.InvNo, context, ui_).Result, TSaveResult::kDeclined);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgCarryOverCancelled});
  EXPECT_EQ(State(), before);
  answer_ = true;

  // A VAT sale invoice is not carried over.
  EXPECT_EQ(notes->CarryOver(sale.InvNo, context, ui_).Result, TSaveResult::kInvalid);
  EXPECT_EQ(State(), before);

  // A failure at any statement leaves both notes as they were; then it runs through.
  int statements = 0;
  TSaveOutcome carried;
  // Fails the first statement, then the second and so on, without knowing beforehand how many
  // there are; the loop ends with the first run that needs no more statements than were let
  // through.
  for (int fail_at = 0;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    before = State();
    int seen = 0;
    notes->SetStatementHook([&](std::string_view) {
      if (seen++ == fail_at) throw std::runtime_error("injected");
    });
    shown_.clear();
    carried = notes->CarryOver(old.InvNo, context, ui_);
    notes->SetStatementHook({});
    // `seen` is raised before the throw, so a run that failed has seen fail_at + 1. With 8
    // statements, passes 0 to 7 fail, and pass 8 sees only 8 and completes.
    if (seen <= fail_at) {
      statements = seen;
      break;
    }
    EXPECT_EQ(carried.Result, TSaveResult::kLocked);
    EXPECT_EQ(shown_, std::vector<std::string>{kMsgLocked});
    EXPECT_EQ(State(), before);
  }
  EXPECT_EQ(statements, 8);  // que, header, two copies, two clearings, two totals
  ASSERT_TRUE(carried.ok());
  const std::string fresh = carried.Number;
  // The sale and the two notes have 1 to 3. The eight failed attempts used up no number, so the
  // new note gets 4.
  EXPECT_EQ(fresh, "SALV2000004");
  const auto header = notes->Document().ReadHeader(fresh);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->RefOrder, old.InvNo);
  EXPECT_EQ(header->InvType, "0");
  EXPECT_EQ(header->InvDate, "20/04/2569");
  EXPECT_EQ(header->DueDate, "20/04/2569");
  EXPECT_EQ(header->InvTime, "11:30:00");
  // Built from the new due month and the member: 0, year 69, month 04, digit 2 and M1.
  EXPECT_EQ(header->PBill, "069042M1");
  EXPECT_EQ(header->CustNo, "M1");
  EXPECT_EQ(header->CustDisc, 0);  // the old note's bill discount stays with it
  // The two lines of 2 and 1 units at 100.00 make -300.00, with -21.00 of tax on it.
  EXPECT_EQ(header->Total, -30000);
  EXPECT_EQ(header->Tax, -2100);
  EXPECT_EQ(header->SumTotal, -32100);

  const std::vector<TCreditLine> moved = notes->ReadLines(fresh);
  const std::vector<TCreditLine> cleared = notes->ReadLines(old.InvNo);
  ASSERT_EQ(moved.size(), 2u);
  ASSERT_EQ(cleared.size(), 2u);
  // The copies lose their reference to the invoice and their old total. The old lines have
  // quantity and price set to 0 but keep tax and total, as a record of what was moved.
  for (size_t i = 0; i < moved.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(moved[i].Line.StkPost, 8);
    EXPECT_TRUE(moved[i].InvRef.empty());
    EXPECT_EQ(moved[i].OldTotal, 0);
    EXPECT_EQ(cleared[i].Line.Quantity, 0);
    EXPECT_EQ(cleared[i].Line.Price, 0);
    EXPECT_EQ(cleared[i].Line.Tax, moved[i].Line.Tax);  // TAX and TOTAL kept
    EXPECT_EQ(cleared[i].Line.Total, moved[i].Line.Total);
    EXPECT_EQ(cleared[i].Line.StkPost, 8);
  }
  // Checked as a sum, -2 and -1, which holds in whichever order the two lines are read.
  EXPECT_EQ(moved[0].Line.Quantity + moved[1].Line.Quantity, -3 * kT);
  // The new lines name no invoice, so there is no old value for them to count against.
  EXPECT_EQ(notes->Totals(fresh).OldValue, 0);
  // The old lines still name the invoice, so its 500.00 remains the old value; with nothing
  // credited any more, the corrected value equals it and the tax is 0, although the lines
  // themselves keep theirs.
  EXPECT_EQ(notes->Totals(old.InvNo), TCreditNoteTotals({50000, 50000, 0, 0, 0}));
  for (const char* column : {"total", "tax", "sum_total"})
    EXPECT_EQ(Satang(std::string("select ") + column + " from invoice where inv_no = :p0",
                     {old.InvNo}),
              0);

  // A note without lines gives a header with totals 0.
  const TSaveOutcome bare = notes->CarryOver(empty.InvNo, context, ui_);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {bare.Number}), "0");
  EXPECT_EQ(Satang("select sum_total from invoice where inv_no = :p0", {bare.Number}), 0);
}

// The credit-note child program as a second workstation saving `count` notes or sales.
class Workstation : public testing::TChildWorkstation {
 public:
  // The child gets the data file's path, the kind to save and how many as its arguments, the count
  // as text.
  Workstation(const std::string& file, const std::string& kind, int count)
      : TChildWorkstation(SDB_CREDIT_NOTE_TEST_CHILD, {file, "0.01", kind, std::to_string(count)}) {}
};

// Both processes draw on one sequence at the same time. Twenty saves must give exactly the numbers
// 1 to 20: two equal ones would mean that both had read the same last number, and a gap that one
// had been lost.
TEST_F(CreditNoteTest, TwoProcessesSavingNotesAndSalesGetDistinctNumbers) {
  Run("update que set que_inv_v = :p0", {std::string("SALV2000000")});
  database_.Close();  // the children have the file to themselves
  Workstation notes(file_.Path(), "note", 10);
  Workstation sales(file_.Path(), "sale", 10);
  // Both children are started before either is told to begin, so that their saves can overlap.
  notes.Send("go");
  sales.Send("go");
  std::vector<std::string> numbers;
  for (Workstation* station : {&notes, &sales}) {
    const std::vector<std::string> lines = station->ReadAll();
    // Ten numbers and the closing "done"; fewer lines would mean that a child stopped early.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.back(), "done");
    // The loop leaves out the closing line, and substr(2) drops the two characters in front of
    // each number.
    for (size_t i = 0; i + 1 < lines.size(); ++i) numbers.push_back(lines[i].substr(2));
  }
  // Which process gets which number is left open, so the numbers are compared in sorted order.
  std::sort(numbers.begin(), numbers.end());
  for (int i = 0; i < 20; ++i) {
    const std::string running = std::to_string(i + 1);
    // Pads the running number to six digits: 7 becomes 000007 and 12 becomes 000012.
    EXPECT_EQ(numbers[static_cast<size_t>(i)],
              "SALV2" + std::string(6 - running.size(), '0') + running);
  }
  // This connection was closed for the children, so it must be opened again before the checks on
  // the file.
  database_.Open();
  EXPECT_EQ(Que(), "SALV2000020");
  EXPECT_EQ(Text("select count(*) from invoice where inv_type = :p0", {std::string("0")}), "10");
  EXPECT_EQ(Text("select count(*) from invoice where inv_type = :p0", {std::string("2")}), "10");
  // Account rows exist for the ten sales alone, so the notes wrote none here either.
  EXPECT_EQ(Count("bank"), 10);
}

}  // namespace
}  // namespace sdb::app
