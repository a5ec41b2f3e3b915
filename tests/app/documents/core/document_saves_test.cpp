// Labels: docmodel
// The document core's amounts and saves on a real data file: line amounts and totals, the stock
// figure and the quantity limit, the account row of a sale, and every save leaving the file as
// it was when any of its statements fails.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "tests/app/documents/core/document_test_util.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

constexpr int64_t kT = 10000;  // ten-thousandths per unit

TDocumentLine Line(int64_t quantity_t, int64_t price_t, int64_t discount_t = 0,
                   int64_t rate_t = 7 * kT) {
  TDocumentLine line;
  line.Quantity = quantity_t;
  line.UnitPrice = price_t;
  line.Discount = discount_t;
  line.TaxRate = rate_t;
  return line;
}

TEST(DocumentAmountsTest, TotalsTable) {
  struct Case {
    const char* name;
    int mode;
    const char* type_vat;
    int64_t bill_discount;
    std::vector<TDocumentLine> lines;
    int64_t total, discount, tax, sum_total;
  };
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
  for (Case& c : cases) {
    ComputeLineAmounts(DocumentMode(c.mode), c.type_vat, c.line);
    EXPECT_EQ(c.line.Price, c.price) << c.mode << c.type_vat;
    EXPECT_EQ(c.line.Tax, c.tax) << c.mode << c.type_vat;
    EXPECT_EQ(c.line.Total, c.total) << c.mode << c.type_vat;
  }
  EXPECT_EQ(BillingKey("15/03/2569", "SALN1000001", "M0001"), "069031M0001");
  EXPECT_EQ(BillingKey("15/03/2569", "SALN1000001", "M000123456"), "069031M0001");
  EXPECT_EQ(TempDocumentNo(999998), "TEMP999998");
}

class DocumentSavesTest : public TDocumentCoreTest {
 protected:
  void SetUp() override {
    ui_.Show = [this](std::string_view text) { shown_.emplace_back(text); };
    ui_.AskFirstNumber = [] { return std::optional<std::string>("000001"); };
    ui_.Confirm = [](std::string_view) { return true; };
  }
  std::unique_ptr<TDocumentCore> Core(int mode) {
    return std::make_unique<TDocumentCore>(database_, mode, ReadDocumentSettings(database_));
  }
  TDocumentHeader SavedHeader(TDocumentCore& core, const std::string& cust_no = "0",
                              int64_t bill_discount = 0) {
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(7);
    header.CustNo = cust_no;
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    header.CustDisc = bill_discount;
    EXPECT_TRUE(core.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).ok());
    return header;
  }
  TSaveOutcome SaveLine(TDocumentCore& core, const TDocumentHeader& header, const std::string& pro_no,
                        int64_t quantity_t, TEditState state = TEditState::kAdd,
                        int64_t auto_no = 0) {
    TDocumentLine line = Line(quantity_t, 10 * kT);
    line.Auto = auto_no;
    line.ProNo = pro_no;
    return core.SaveLine(line, state, header, "1", ui_);
  }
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
  EXPECT_EQ(Figure(*sale, "P1"), 3);

  EXPECT_EQ(SaveLine(*sale, header, "P1", 4 * kT).Result, TSaveResult::kNotEnough);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgNotEnoughStock});
  EXPECT_EQ(Text("select count(*) from invoice1 where inv_no = :p0", {header.InvNo}), "0");
  const TSaveOutcome saved = SaveLine(*sale, header, "P1", 3 * kT);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(Figure(*sale, "P1"), 0);
  EXPECT_EQ(Figure(*sale, "P1", saved.Auto), 3);  // the edited line sees its own 3
  EXPECT_EQ(SaveLine(*sale, header, "P1", 4 * kT, TEditState::kEdit, saved.Auto).Result,
            TSaveResult::kNotEnough);
  EXPECT_TRUE(SaveLine(*sale, header, "P1", 3 * kT, TEditState::kEdit, saved.Auto).ok());
  EXPECT_TRUE(SaveLine(*sale, header, "FREE", 1000 * kT).ok());  // CUT_STOCK "0": no limit
  EXPECT_EQ(Text("select stk_post from invoice1 where pro_no = :p0", {std::string("FREE")}), "1");

  // A quotation has no limit, stock code 4 and no account row.
  auto quote = Core(7);
  const TDocumentHeader quotation = SavedHeader(*quote);
  EXPECT_EQ(quotation.InvNo, "TQUO7000001");
  EXPECT_TRUE(SaveLine(*quote, quotation, "P1", 50 * kT).ok());
  EXPECT_EQ(Text("select stk_post from quotation1"), "4");
  EXPECT_EQ(Text("select count(*) from bank where inv_no = :p0", {quotation.InvNo}), "0");
  EXPECT_EQ(Figure(*sale, "P1"), 0);
}

TEST_F(DocumentSavesTest, TheAccountRowFollowsTheSaleAndNeverCredits) {
  AddMember("M1");
  AddMember("M2");
  AddProduct("P1", "0", 0);
  auto sale = Core(1);
  TDocumentHeader header = SavedHeader(*sale, "M1", 2000);
  EXPECT_EQ(header.SumTotal, 0);
  EXPECT_EQ(Satang("select sum_total from invoice"), 0);
  EXPECT_EQ(Satang("select amount from bank"), 0);  // no credit from a discount alone
  EXPECT_EQ(Text("select fg_tran from bank"), "2");
  EXPECT_EQ(Text("select fg_ok from invoice"), "1");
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
  const Step steps[] = {{0, 0, 0}, {kT, 1000, 0}, {kT, 2000, 0}, {3 * kT, 2000, 3000}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.quantity_t);
    if (step.quantity_t != 0) ASSERT_TRUE(SaveLine(*sale, header, "P1", step.quantity_t).ok());
    EXPECT_EQ(Satang("select discount from invoice"), step.discount);
    EXPECT_EQ(Satang("select sum_total from invoice"), step.sum_total);
    EXPECT_EQ(Satang("select amount from bank"), step.sum_total);
    EXPECT_EQ(Satang("select cust_disc from invoice"), 2000);  // the discount as typed stays
  }
}

TEST(DocumentAmountsTest, LineTaxesAddUpToTheDocument) {
  struct Case {
    const char* name;
    int kind;
    const char* type_vat;
    std::vector<TDocumentLine> lines;
    std::vector<int64_t> taxes;
  };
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
  auto add = [&](int64_t price_t) {
    TDocumentLine line = Line(kT, price_t);
    line.ProNo = "P1";
    const TSaveOutcome saved = sale->SaveLine(line, TEditState::kAdd, header, "1", ui_);
    EXPECT_TRUE(saved.ok());
    return saved.Auto;
  };
  auto expect_sums = [&](int64_t tax, int64_t sum_total) {
    EXPECT_EQ(Satang("select tax from invoice"), tax);
    EXPECT_EQ(Satang("select sum_total from invoice"), sum_total);
    EXPECT_EQ(Satang("select sum(tax) from invoice1"), tax);
    EXPECT_EQ(Satang("select sum(total) from invoice1"), sum_total);
  };
  add(1000);
  const int64_t second = add(1000);
  add(1000);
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
  Run("update que set que_inv_n = :p0", {std::string("SALN1000000")});
  shown_.clear();
  const TDocumentHeader third = SavedHeader(*sale, "M1");
  EXPECT_EQ(third.InvNo, "SALN1000003");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Text("select que_inv_n from que"), "SALN1000003");
  EXPECT_EQ(Text("select count(*) from bank where inv_no = :p0", {third.InvNo}), "1");
}

TEST_F(DocumentSavesTest, SavesOfADocumentNoLongerOnFileAreRefused) {
  AddMember("M1");
  AddProduct("P1", "0", 0);
  auto sale = Core(1);
  TDocumentHeader header = SavedHeader(*sale, "M1");
  Run("delete from invoice where inv_no = :p0", {header.InvNo});
  Run("delete from bank where inv_no = :p0", {header.InvNo});
  const TSaveResult results[] = {SaveLine(*sale, header, "P1", kT).Result,
                                 sale->DeleteLine(1, header, ui_).Result,
                                 sale->SaveHeader(header, {TEditState::kEdit}, ui_).Result};
  for (TSaveResult result : results) EXPECT_EQ(result, TSaveResult::kMissing);
  EXPECT_EQ(shown_, std::vector<std::string>(3, kMsgDocumentNotFound));
  EXPECT_EQ(Count("invoice"), 0);
  EXPECT_EQ(Count("invoice1"), 0);
  EXPECT_EQ(Count("bank"), 0);
}

class DocumentFaultTest : public DocumentSavesTest {
 protected:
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
    for (int fail_at = 0;; ++fail_at) {
      SCOPED_TRACE(fail_at);
      const std::string before = State();
      int seen = 0;
      core.SetStatementHook([&](std::string_view) {
        if (seen++ == fail_at) throw std::runtime_error("injected");
      });
      shown_.clear();
      const TSaveResult result = save();
      core.SetStatementHook({});
      if (seen <= fail_at) {
        EXPECT_EQ(result, TSaveResult::kSaved);
        statements = seen;
        break;
      }
      EXPECT_NE(result, TSaveResult::kSaved);
      EXPECT_EQ(shown_, std::vector<std::string>{message});
      EXPECT_EQ(State(), before);
    }
    EXPECT_GE(statements, 2);
  }
};

TEST_F(DocumentFaultTest, AFailureAtAnyStatementWritesNothing) {
  AddMember("M1");
  AddMember("M2");
  AddProduct("P1", "1", 10);
  auto sale = Core(2);
  // A second window, with its own connection to the file, stays usable throughout.
  TSDBComponentOwner second_owner;
  TSDBDatabase& second_database =
      testing::OpenDocumentDatabase(second_owner, file_.Path(), "d_doc_second");
  auto second = std::make_unique<TDocumentCore>(second_database, 2,
                                                ReadDocumentSettings(second_database));
  TDocumentHeader header;
  EveryStatementFails(*sale, [&] {
    header = TDocumentHeader();
    header.InvNo = TempDocumentNo(1);
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    return sale->SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui_).Result;
  });
  EXPECT_EQ(header.InvNo, "SALV2000001");
  int64_t auto_no = 0;
  EveryStatementFails(*sale, [&] {
    TDocumentLine line = Line(2 * kT, 10 * kT);
    line.ProNo = "P1";
    const TSaveOutcome outcome = sale->SaveLine(line, TEditState::kAdd, header, "1", ui_);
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
  EveryStatementFails(
      *sale, [&] { return sale->DeleteDocument(header.InvNo, ui_).Result; }, kMsgCannotDelete);
  EXPECT_EQ(Count("invoice"), 0);
  EXPECT_EQ(second->StockFigure("P1") / kT, 10);
  TDocumentHeader next;
  next.InvNo = TempDocumentNo(2);
  next.CustNo = "0";
  EXPECT_EQ(second->SaveHeader(next, {TEditState::kAdd, "11:00:00", 46000, "2"}, ui_).Number,
            "SALV2000002");
}

}  // namespace
}  // namespace sdb::app
